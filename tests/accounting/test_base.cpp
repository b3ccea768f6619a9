#include "Main/accounting/base.h"

#include "Main/errors.h"
#include "Main/http.h"
#include "Main/logs.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

using namespace accounting::base;
using namespace std::chrono_literals;

namespace {

TEST(InvoiceRecords, FieldsLeftOutTakeTheirDefaults)
{
    const InvoiceClient client{"Jan Kowalski", "ul. Długa 5", "Kraków", "30-001", "Polska", PERSON};
    EXPECT_EQ(client.customer_type, QStringLiteral("person"));
    EXPECT_EQ(client.tax_id, std::nullopt);
    EXPECT_EQ(client.prefix_UE, std::nullopt);
    EXPECT_EQ(client.email, std::nullopt);
    EXPECT_EQ(client.phone_number, std::nullopt);
    EXPECT_EQ(client.external_id, std::nullopt);
    EXPECT_EQ(FIRM, QStringLiteral("firm"));

    // Absent and empty are different values.
    const InvoiceClient unnamedStreet{"Firma", QString(), std::nullopt, "", std::nullopt, FIRM};
    EXPECT_TRUE(unnamedStreet.street.has_value());
    EXPECT_FALSE(unnamedStreet.city.has_value());
    EXPECT_NE(unnamedStreet.street, unnamedStreet.city);

    const InvoiceLine line{0.23, 2, 50.5, "Tłumaczenie", "Translation", "strona", "page"};
    EXPECT_FALSE(line.using_VAT);
    EXPECT_EQ(line.pkwiu, std::nullopt);

    const InvoiceDocument document{
        client, {line}, QDate(2024, 3, 5), QDate(2024, 3, 4), QDate(2024, 3, 19), "przelew", "PLN"};
    EXPECT_EQ(document.number, std::nullopt);
    EXPECT_FALSE(document.paid);
    EXPECT_FALSE(document.is_export);
    EXPECT_FALSE(document.gross_prices);
    EXPECT_EQ(document.vat_exemption_basis, std::nullopt);

    const InvoiceResult invoice{"123", "FV 1/2024"};
    EXPECT_TRUE(invoice.raw.is_null());
    const ClientResult contractor{"77"};
    EXPECT_TRUE(contractor.raw.is_null());
}

struct SilentProvider : BaseAccountingProvider {};

TEST(BaseAccountingProvider, ASubclassThatSetsNothingReadsTheBaseValuesAndFailsEveryOperation)
{
    SilentProvider provider;
    EXPECT_EQ(provider.code(), QString(""));
    EXPECT_TRUE(provider.requires_client_id());
    EXPECT_FALSE(provider.pdf_by_number());

    const InvoiceClient client{"Jan Kowalski", {}, {}, {}, {}, PERSON};
    const struct {
        std::function<void()> call;
        const char* message;
    } operations[] = {
        {[&] { provider.create_client(client); },
         "create_client() must be implemented by the provider"},
        {[&] { provider.send_invoice(InvoiceDocument{client}); },
         "send_invoice() must be implemented by the provider"},
        {[&] { provider.get_invoice_pdf("FV 1/2024", false); },
         "get_invoice_pdf() must be implemented by the provider"},
    };
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.message);
        try {
            operation.call();
            ADD_FAILURE() << "no failure";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), operation.message);
        }
    }
}

TEST(AccountingProviderError, CarriesItsPolishMessageAndTheCauseItWasRaisedFor)
{
    static_assert(std::is_base_of_v<std::runtime_error, AccountingProviderError>);
    static_assert(!std::is_base_of_v<errors::InvalidValue, AccountingProviderError>);

    const QString message = QStringLiteral("Nie udało się połączyć z systemem księgowym.");
    try {
        try {
            throw http::HttpError(http::HttpError::Kind::Connect, "Brak połączenia.");
        } catch (const http::HttpError&) {
            std::throw_with_nested(AccountingProviderError(message));
        }
    } catch (const AccountingProviderError& error) {
        EXPECT_EQ(error.message(), message);
        const QString trace = logs::exception_trace(std::current_exception());
        EXPECT_TRUE(trace.startsWith(QStringLiteral("http::HttpError: Brak połączenia.\n")))
            << trace.toStdString();
        EXPECT_TRUE(trace.endsWith(message)) << trace.toStdString();
    }
}

TEST(RequestTimeout, BoundsConnectingAndEachWaitForDataButLeavesTheWholeExchangeCap)
{
    http::Request request;
    const auto cap = request.totalTimeout;
    apply_request_timeout(request);
    EXPECT_EQ(request.connectTimeout, 5s);
    EXPECT_EQ(request.readTimeout, 20s);
    EXPECT_EQ(request.totalTimeout, cap);

    const Timeouts previous = install_request_timeout({100ms, 200ms});
    apply_request_timeout(request);
    EXPECT_EQ(request.connectTimeout, 100ms);
    EXPECT_EQ(request.readTimeout, 200ms);
    install_request_timeout(previous);
    apply_request_timeout(request);
    EXPECT_EQ(request.readTimeout, 20s);
}

} // namespace
