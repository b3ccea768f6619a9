#pragma once

#include "Main/accounting/base.h"
#include "Main/errors.h"
#include "Main/logs.h"

#include "support/fakehttp.h"
#include "support/testenv.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the tests of the accounting services' clients share: the services
// and the bank on servers of the test's own, an invoice to send, and the
// checks of failures and of the log.
namespace testenv {

// A service on a server of the test's own, its API address in the setting
// `variable` the client reads, at `path` until useAddress() moves it.
class FakeService {
public:
    FakeService(const char* variable, const QString& path);

    void useAddress(const QString& address);
    QString url(const QString& path) const { return server.url(path).toString(); }
    QList<FakeHttpServer::Request> requests() const { return server.requests(); }

protected:
    ScopedEnv noProxy{"no_proxy", QByteArray("127.0.0.1")};
    FakeHttpServer server;

private:
    const char* variable;
    std::unique_ptr<ScopedEnv> base;
};

// The National Bank of Poland on a server of the test's own.
struct FakeBank {
    ScopedEnv noProxy{"no_proxy", QByteArray("127.0.0.1")};
    FakeHttpServer server;
    ScopedEnv address{"ZEQ_NBP_BASE_URL", server.url("/").toString().toUtf8()};
};

// An address no request reaches, with the HTTP client's text of the failure.
struct Unreachable {
    const char* what;
    QString base;
    QString text;
};
// `http_address`, of a host elsewhere over plain http, and `path` at a port
// of this computer that nothing listens on.
QList<Unreachable> unreachable_addresses(const QString& http_address, const QString& path);

// The keys of a JSON object, in their order.
QStringList keys_of(const nlohmann::ordered_json& object);

// A line of sworn translation charged VAT at `rate`, with its PKWiU code.
accounting::base::InvoiceLine vat_line(double quantity, double price, std::optional<double> rate);

// An unnumbered invoice to `buyer` in złoty, paid by transfer: 2 pages at
// 50.0 with 23 % VAT, issued 2024-03-05 for 2024-03-04, due 2024-03-19.
accounting::base::InvoiceDocument sample_invoice(const accounting::base::InvoiceClient& buyer);

// `invoice` after `change`.
accounting::base::InvoiceDocument
changed(accounting::base::InvoiceDocument invoice,
        const std::function<void(accounting::base::InvoiceDocument&)>& change);

// `start` padded with blanks to `size` bytes.
QByteArray padded(const QByteArray& start, qsizetype size);

// The message of the service's failure or of the settings' refusal
// ("InvalidValue: " and its text) that `call` ends in; "no failure" when it
// ends in none.
template <typename Call> QString failure(Call call)
{
    try {
        call();
    } catch (const accounting::base::AccountingProviderError& error) {
        return error.message();
    } catch (const errors::InvalidValue& error) {
        return QStringLiteral("InvalidValue: ") + error.message();
    }
    return QStringLiteral("no failure");
}

// Fails for each record whose message or trace holds one of `secrets`,
// either as it is or as a request body escapes it.
void expect_no_secret_logged(const std::vector<logs::Record>& records, QStringList secrets);

} // namespace testenv
