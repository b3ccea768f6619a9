#include "support/fakeservices.h"

#include "Main/accounting/base.h"
#include "Main/accounting/ifirma.h"
#include "Main/accounting/infakt.h"
#include "Main/accounting/nbp.h"
#include "Main/accounting/wfirma.h"
#include "Main/config.h"

#include "support/qtprint.h"

#include <QDate>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace accounting;

base::InvoiceDocument invoice(bool is_export = false)
{
    base::InvoiceClient buyer{"Biuro Łódź", "ul. Długa 1", "Łódź", "90-001", "Polska", base::FIRM};
    buyer.tax_id = "1234567890";
    return testenv::changed(testenv::sample_invoice(buyer), [&](base::InvoiceDocument& document) {
        if (!is_export)
            return;
        document.is_export = true;
        document.currency = "EUR";
        document.client.country = "Niemcy";
    });
}

QString thisYear(int number)
{
    return QStringLiteral("%1/%2").arg(number).arg(QDate::currentDate().year());
}

struct Client {
    const char* name;
    std::function<std::unique_ptr<testenv::FakeAccount>()> fake;
    std::function<std::unique_ptr<base::BaseAccountingProvider>()> client;
};

TEST(FakeServices, EachAccountingServiceIssuesNumberedInvoicesAndGivesTheirPdfs)
{
    const Client clients[] = {
        {"iFirma", [] { return std::make_unique<testenv::FakeIFirmaAccount>(); },
         [] { return std::make_unique<ifirma::IFirmaProvider>("demo", "0123456789abcdef"); }},
        {"inFakt", [] { return std::make_unique<testenv::FakeInFaktAccount>(); },
         [] {
             return std::make_unique<infakt::InFaktProvider>("demo", config::infakt_base_url());
         }},
        {"wFirma", [] { return std::make_unique<testenv::FakeWFirmaAccount>(); },
         [] {
             return std::make_unique<wfirma::WFirmaProvider>("1", "dostęp", "sekret",
                                                             config::wfirma_app_key());
         }},
    };
    for (const Client& c : clients) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<testenv::FakeAccount> fake = c.fake();
        const testenv::FakeRates bank;
        const std::unique_ptr<base::BaseAccountingProvider> client = c.client();

        base::InvoiceDocument document = invoice();
        if (client->requires_client_id())
            document.client.external_id = client->create_client(document.client).external_id;
        const base::InvoiceResult first = client->send_invoice(document);
        const base::InvoiceResult second = client->send_invoice(invoice(true));
        EXPECT_EQ(first.full_number, thisYear(1));
        EXPECT_EQ(second.full_number, thisYear(2));
        ASSERT_TRUE(first.external_id && second.external_id);
        EXPECT_NE(first.external_id, second.external_id);
        EXPECT_EQ(fake->contractors(), client->requires_client_id() ? 1 : 0);

        const QString reference = client->pdf_by_number() ? *first.full_number : *first.external_id;
        const QByteArray pdf = client->get_invoice_pdf(reference, false);
        EXPECT_TRUE(pdf.startsWith("%PDF-1.4\n") && pdf.endsWith("%%EOF\n"));
        EXPECT_TRUE(pdf.contains("(Faktura " + thisYear(1).toUtf8() + " \\(" + QByteArray(c.name) +
                                 "\\)) Tj"));
        EXPECT_THROW(client->get_invoice_pdf(QStringLiteral("404"), false),
                     base::AccountingProviderError);
    }
}

TEST(FakeServices, TheBankHasARateOfEveryCurrencyOnEveryDay)
{
    const testenv::FakeRates bank;
    EXPECT_EQ(nbp::get_exchange_rate(QStringLiteral("2024-03-05"), QStringLiteral("usd")),
              testenv::FakeRates::MID);
    EXPECT_TRUE(bank.requests().value(0).path().endsWith("/usd/2024-03-04/"));
}

TEST(FakeServices, APdfReadsItsTextAndItsTableOfObjectsPointsAtThem)
{
    const QByteArray pdf = testenv::pdf_saying("Faktura (1/2026) \\");
    EXPECT_TRUE(pdf.contains("(Faktura \\(1/2026\\) \\\\) Tj"));
    const qsizetype xref = pdf.indexOf("\nxref\n") + 1;
    EXPECT_TRUE(pdf.contains("startxref\n" + QByteArray::number(xref) + '\n'));
    for (int object = 1; object <= 5; ++object) {
        const qsizetype at = pdf.indexOf(QByteArray::number(object) + " 0 obj\n");
        EXPECT_TRUE(pdf.contains(QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n"))
            << object;
    }
}

} // namespace
