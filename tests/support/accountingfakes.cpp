/*
 * Builds what the accounting client tests need: a local server whose address is put in an
 * environment variable, addresses that fail, sample invoices and a log check. The invoice helpers
 * build on each other: sample_invoice() takes its line from vat_line(), and changed() varies the
 * finished invoice for a single test.
 */
#include "support/accountingfakes.h"

#include "Main/accounting/client.h"

#include <gtest/gtest.h>

namespace testenv {

using accounting::base::InvoiceClient;
using accounting::base::InvoiceDocument;
using accounting::base::InvoiceLine;

// The server member is already running its constructor's result here, so url() can be asked for
// the address in the body.
FakeService::FakeService(const char* variable, const QString& path)
    : variable(variable)
{
    useAddress(url(path));
}

void FakeService::useAddress(const QString& address)
{
    base.reset(); // first, or it would restore the variable after the new one set it
    base = std::make_unique<ScopedEnv>(variable, address.toUtf8());
}

QList<Unreachable> unreachable_addresses(const QString& http_address, const QString& path)
{
    // The first fails on its scheme, the second only when connecting, to a port obtained from
    // closedPort().
    return {
        {"an http address", http_address,
         QStringLiteral("Adres usługi musi zaczynać się od https://.")},
        {"a closed port", QStringLiteral("http://127.0.0.1:%1").arg(closedPort()) + path,
         QStringLiteral("Nie można połączyć się z serwerem 127.0.0.1.")},
    };
}

QStringList keys_of(const nlohmann::ordered_json& object)
{
    QStringList keys;
    for (const auto& item : object.items())
        keys.append(QString::fromStdString(item.key()));
    return keys;
}

InvoiceLine vat_line(double quantity, double price, std::optional<double> rate)
{
    InvoiceLine line{rate,     quantity, price, "Tłumaczenie przysięgłe", "Sworn translation",
                     "strona", "page"};
    line.using_VAT = true;
    line.pkwiu = "74.30.11.0";
    return line;
}

InvoiceDocument sample_invoice(const InvoiceClient& buyer)
{
    // Three dates follow one another and would compile in any order: issue, service, then payment.
    // The net amount is 2 × 50 = 100.
    return {buyer,
            {vat_line(2, 50.0, 0.23)},
            QDate(2024, 3, 5),
            QDate(2024, 3, 4),
            QDate(2024, 3, 19),
            "przelew",
            "PLN"};
}

InvoiceDocument changed(InvoiceDocument invoice,
                        const std::function<void(InvoiceDocument&)>& change)
{
    // Works on the by-value parameter, so the caller's invoice stays as it was.
    change(invoice);
    return invoice;
}

QByteArray padded(const QByteArray& start, qsizetype size)
{
    // "{}" padded to 5 gets three blanks; a start already that long is returned unchanged.
    return start + QByteArray(size - start.size(), ' ');
}

void expect_no_secret_logged(const std::vector<logs::Record>& records, QStringList secrets)
{
    // Loops over a copy because the body appends to `secrets`. The encoded form loses its outer
    // quotes, so a"b is also searched for as a\"b. No secret may be empty, as each text contains
    // the empty string.
    for (const QString& value : QStringList(secrets))
        secrets.append(QString::fromLatin1(accounting::client::json_body(value.toStdString()))
                           .mid(1)
                           .chopped(1));
    for (const logs::Record& record : records) {
        for (const QString& secret : secrets) {
            EXPECT_FALSE(record.message.contains(secret)) << record.message.toStdString();
            EXPECT_FALSE(record.trace.contains(secret)) << record.trace.toStdString();
        }
    }
}

} // namespace testenv
