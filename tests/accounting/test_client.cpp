/*
 * Checks the helpers that sit between a provider and its web service: choosing and vetting the
 * base address, sending one request, writing bodies, reading answers and fetching the bank's rate.
 * Many tests loop over a table under SCOPED_TRACE, so a failure names its row. The network tests
 * talk to fake servers set up inside the test, and their environment and log objects act by scope,
 * so they have to be created before the call under test. Failures are checked as an exception with
 * its nested cause and as captured log output.
 */
#include "Main/accounting/client.h"

#include "Main/accounting/base.h"
#include "Main/accounting/builder.h"
#include "Main/accounting/nbp.h"
#include "Main/http.h"

#include "support/accountingfakes.h"
#include "support/fakehttp.h"
#include "support/logcapture.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace accounting;
using nlohmann::ordered_json;
using testenv::FakeHttpServer;

namespace {

// The name ends up in the user's messages and the logger's name in the log lines, so the texts
// expected below spell out both.
const client::Service SERVICE{QStringLiteral("wFirma"),
                              logs::Logger(QStringLiteral("Main.accounting.wfirma"))};

// The exception nested in `error`, thrown again.
void rethrow_cause(const std::exception& error)
{
    // This returns quietly when nothing is nested, so FAIL is reached in that case alone.
    // Otherwise the inner exception leaves the function, and the caller checks its type with
    // EXPECT_THROW.
    std::rethrow_if_nested(error);
    FAIL() << "no cause nested in: " << error.what();
}

TEST(ClientAddresses, TheSettingsOverrideTheServicesOwnAddressesWithoutTrailingSlashes)
{
    {
        // An unset variable and an empty one both lead to the built-in address. The block ends the
        // life of these two objects before the same variables are set again below.
        const testenv::ScopedEnv ifirma("ZEQ_IFIRMA_BASE_URL", std::nullopt);
        const testenv::ScopedEnv wfirma("ZEQ_WFIRMA_BASE_URL", QByteArray(""));
        EXPECT_EQ(client::ifirma_base_url(), QStringLiteral("https://www.ifirma.pl/iapi"));
        EXPECT_EQ(client::wfirma_base_url(), QStringLiteral("https://api2.wfirma.pl"));
    }
    // One trailing slash and two are both cut, while port and path stay. Callers append paths that
    // begin with a slash, so a slash left here would be doubled.
    const testenv::ScopedEnv ifirma("ZEQ_IFIRMA_BASE_URL",
                                    QByteArray("http://127.0.0.1:8080/iapi/"));
    const testenv::ScopedEnv wfirma("ZEQ_WFIRMA_BASE_URL", QByteArray("https://sandbox.test//"));
    EXPECT_EQ(client::ifirma_base_url(), QStringLiteral("http://127.0.0.1:8080/iapi"));
    EXPECT_EQ(client::wfirma_base_url(), QStringLiteral("https://sandbox.test"));
}

TEST(ClientAddresses, OnlyHttpsCarriesCredentialsExceptToThisVeryComputer)
{
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://www.ifirma.pl/iapi", true},
        {"HTTPS://api2.wfirma.pl", true},
        {"https://127.0.0.1/iapi", true},
        {"http://127.0.0.1:8080/iapi", true},
        {"http://127.200.3.4/", true},
        {"http://localhost:8080/", true},
        {"http://LOCALHOST/", true},
        {"http://[::1]:8080/", true},
        {"http://[0:0:0:0:0:0:0:1]/", true},
        {"http://www.ifirma.pl/iapi", false},
        {"http://128.0.0.1/", false},
        {"http://10.0.0.1/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://localhost.example.com/", false},
        {"http://[::2]/", false},
        {"ftp://127.0.0.1/", false},
        {"127.0.0.1:8080/iapi", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(client::is_allowed_address(QUrl(QString::fromLatin1(c.url))), c.allowed);
    }
}

TEST(ClientSend, AnAddressWithoutHttpsFailsAsAConnectionFailureBeforeAnythingIsSent)
{
    const testenv::LogCapture log;
    // Were it sent, the name could not be found: a message of its own.
    const client::Exchange exchange{
        "POST", "http://api2.wfirma.invalid/contractors/add", {}, {}, "{}"};
    try {
        client::send(SERVICE, exchange);
        // FAIL returns from the test, so the log check further down is skipped when nothing was
        // thrown.
        FAIL() << "sent";
    } catch (const base::AccountingProviderError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Błąd połączenia z wFirma: Adres usługi musi zaczynać się od "
                                 "https://."));
        // The outer error holds the user's text and keeps the HttpError nested inside. Throwing a
        // new error without nesting would lose the cause and fail here.
        EXPECT_THROW(rethrow_cause(error), http::HttpError);
    }
    // The whole list is compared, so a second line logged for the same failure would also break
    // the test.
    EXPECT_EQ(log.lines(),
              QStringList({"ERROR Main.accounting.wfirma: wFirma POST "
                           "http://api2.wfirma.invalid/contractors/add - błąd połączenia: Adres "
                           "usługi musi zaczynać się od https://."}));
}

TEST(ClientSend, OneRequestWithTheHeadersInOrderAndARedirectTakenAsTheAnswer)
{
    // Keeps a proxy configured in the surrounding environment from taking requests meant for the
    // local server.
    const testenv::ScopedEnv noProxy("no_proxy", QByteArray("127.0.0.1"));
    FakeHttpServer server;
    // The redirect's target is registered with a working answer on purpose. A client that followed
    // it would return 200 and "followed" and leave two requests, so the difference would show
    // plainly.
    server.on("POST", "/api/add",
              FakeHttpServer::Reply{302, {{"Location", "/elsewhere"}}, "moved"});
    server.on("GET", "/elsewhere", FakeHttpServer::Reply{200, {}, "followed"});
    const client::Exchange exchange{
        "POST",
        server.url("/api/add").toString(),
        {{"strona", "1"}, {"nazwa", "Łódź i s-ka"}},
        {{"accessKey", "a"}, {"Accept", "application/json"}, {"Content-type", "text/plain"}},
        "{\"a\":1}"};

    const http::Response response = client::send(SERVICE, exchange);

    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.body, "moved");
    const QList<FakeHttpServer::Request> requests = server.requests();
    // An ASSERT, because the lines below index the first request.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    // Parameters keep their order and are percent-encoded as UTF-8: "Ł" becomes %C5%81, and a
    // space becomes %20 rather than a plus sign.
    EXPECT_EQ(requests[0].target, "/api/add?strona=1&nazwa=%C5%81%C3%B3d%C5%BA%20i%20s-ka");
    EXPECT_EQ(requests[0].body, "{\"a\":1}");
    // Headers other than these three are left out of the comparison. Content-type is matched in
    // any letter case, so a second one in another spelling would be collected too and make the
    // lists differ.
    FakeHttpServer::Headers own;
    for (const auto& header : requests[0].headers) {
        if (header.first == "accessKey" || header.first == "Accept" ||
            header.first.compare("Content-type", Qt::CaseInsensitive) == 0)
            own.append(header);
    }
    EXPECT_EQ(own, exchange.headers);
}

TEST(ClientBodies, CompactAsciiJsonInTheMappingsOrder)
{
    // The bodies are compared byte for byte, since iFirma's signature covers the exact text.
    // Non-ASCII is escaped as UTF-16 units: U+1F600 less 0x10000 is 0xF600, which splits into d83d
    // and de00. The number's type shows as well, so the float 123.0 keeps its ".0" and the integer
    // 0 stays "0".
    const struct {
        const char* what;
        ordered_json payload;
        QByteArray body;
    } cases[] = {
        {"Polish letters",
         {{"Nazwa", "Łódź"}, {"OsobaFizyczna", false}, {"Kwota", 123.0}, {"Zero", 0}},
         R"({"Nazwa":"\u0141\u00f3d\u017a","OsobaFizyczna":false,"Kwota":123.0,"Zero":0})"},
        {"beyond the basic plane, a surrogate pair", {{"x", "😀"}}, R"({"x":"\ud83d\ude00"})"},
        {"control characters and DEL",
         {{"x", "a\nb\t\x01\x7f\"\\/"}},
         R"({"x":"a\nb\t\u0001\u007f\"\\/"})"},
        {"keys kept in their order",
         {{"b", 1}, {"a", nullptr}, {"c", {1, 2.5, -3}}},
         R"({"b":1,"a":null,"c":[1,2.5,-3]})"},
        {"shortest floats",
         {0.1, 0.23, 1.0 / 3, 1e-5, 123456.789, 1e16, -0.0},
         "[0.1,0.23,0.3333333333333333,1e-05,123456.789,1e+16,-0.0]"},
        // Python writes 1000000000000000.0: iFirma reads either as the same number.
        {"from 1e15 up to 1e16 in exponent form", {1e15, 2.5e15}, "[1e+15,2.5e+15]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(client::json_body(c.payload), c.body);
    }
}

TEST(ClientBodies, TheGrossTotalAddsEachChargedLinesRateUnlessThePricesIncludeIt)
{
    // The line keeps its rate of 0.23, but with using_VAT off it counts as plain 8.
    base::InvoiceLine exempt = testenv::vat_line(1, 8, 0.23);
    exempt.using_VAT = false;
    const QList<base::InvoiceLine> lines = {testenv::vat_line(3, 0.1, 0.23),
                                            testenv::vat_line(1, 10, 0.0),
                                            testenv::vat_line(2, 5, std::nullopt), exempt};
    base::InvoiceDocument invoice = testenv::sample_invoice({});
    invoice.lines = lines;
    // The first line gives 3 * 0.1 * 1.23 = 0.369, and the others add 10, 10 and 8, about 28.369
    // in all. EXPECT_EQ compares the doubles exactly, so multiplying or adding in another order
    // could differ in the last bit and fail.
    EXPECT_EQ(client::gross_total(invoice), 3 * 0.1 * (1 + 0.23) + 10 + 10 + 8);
    EXPECT_EQ(client::gross_total(invoice, true), 3 * 0.1 + 10 + 10 + 8);
    invoice.lines.clear();
    // No lines at all is a valid input and sums to zero.
    EXPECT_EQ(client::gross_total(invoice), 0);
}

TEST(ClientBodies, AnExactIntegerIsRoundedToEvenAndRefusedBeyondTwoToTheFiftyThird)
{
    const QString refusal = QStringLiteral("Kwota %1 poza zakresem");
    // Halves go to the even neighbour: 2.5 gives 2, where rounding away from zero would give 3,
    // and -3.5 gives -4.
    EXPECT_EQ(client::exact_integer(2.5, 2.5, refusal), 2);
    EXPECT_EQ(client::exact_integer(-3.5, -3.5, refusal), -4);
    // The limit itself is still accepted on both sides. The second argument matters just for the
    // refusal text, so its value is of no account here.
    EXPECT_EQ(client::exact_integer(client::MAX_EXACT_INTEGER, 1, refusal), 9007199254740992);
    EXPECT_EQ(client::exact_integer(-client::MAX_EXACT_INTEGER, 1, refusal), -9007199254740992);
    // The step is 2 because 2^53 + 1 has no double of its own and would round back to the accepted
    // limit. NaN compares false with both bounds, so a plain "greater than" test would let it
    // through. The message shows the second argument, 0.5, not the refused value.
    const struct {
        double value;
        const char* message;
    } refused[] = {
        {client::MAX_EXACT_INTEGER + 2, "Kwota 0.5 poza zakresem"},
        {std::numeric_limits<double>::infinity(), "Kwota 0.5 poza zakresem"},
        {std::nan(""), "Kwota 0.5 poza zakresem"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.value);
        try {
            client::exact_integer(c.value, 0.5, refusal);
            // ADD_FAILURE, unlike FAIL, lets the loop go on to the remaining values.
            ADD_FAILURE() << "accepted";
        } catch (const builder::InvoiceDataError& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(ClientBodies, ACodeIsLookedUpExactlyElseTheFallback)
{
    const QList<std::pair<QString, QString>> table = {{"przelew", "PRZ"}, {"karta", "KAR"}};
    EXPECT_EQ(client::mapped(table, "karta", "X"), QStringLiteral("KAR"));
    // Neither letter case nor blanks are forgiven, and a null string takes the fallback as well.
    for (const QString& other : {QStringLiteral("Karta"), QStringLiteral(" karta"), QString()})
        EXPECT_EQ(client::mapped(table, other, "X"), QStringLiteral("X"));
}

TEST(ClientBodies, ADateIsWrittenYearMonthDayAndNoDateIsNone)
{
    EXPECT_EQ(client::date_text(QDate(2024, 3, 5)), QStringLiteral("2024-03-05"));
    // The year is padded to four digits, so 987 becomes 0987.
    EXPECT_EQ(client::date_text(QDate(987, 12, 31)), QStringLiteral("0987-12-31"));
    EXPECT_EQ(client::date_text(QDate()), std::nullopt);
}

TEST(ClientAnswers, AnAnswerIsJsonUpToNineHundredLevelsWithoutAByteOrderMark)
{
    // nested(3) gives "[[[]]]", so the depth is the number of opening brackets.
    const auto nested = [](int depth) { return QString(depth, u'[') + QString(depth, u']'); };
    // The depth limit falls between 900 and 901. Texts that are refused come back as nullopt, not
    // as an exception. The byte order mark has a row of its own because nlohmann's parser by
    // itself skips one.
    const struct {
        const char* what;
        QString text;
        std::optional<ordered_json> value;
    } cases[] = {
        {"an object in order", R"({"b":1,"a":{"c":"ł"}})",
         ordered_json{{"b", 1}, {"a", {{"c", "ł"}}}}},
        {"a number", "5", ordered_json(5)},
        {"900 levels", nested(900), ordered_json::parse(nested(900).toStdString())},
        {"901 levels", nested(901), std::nullopt},
        {"an empty text", "", std::nullopt},
        {"an HTML page", "<html><body>Błąd</body></html>", std::nullopt},
        {"a byte order mark", QChar(0xFEFF) + QStringLiteral("{}"), std::nullopt},
        {"text after the value", "{} {}", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(client::parse_answer(c.text), c.value);
    }
}

TEST(ClientAnswers, ScalarsReadAsPythonsStrAndItsTruthTest)
{
    // The identifier is the text unless the value is false in Python's sense: 0, 0.0, false and ""
    // give none, yet the text "0" gives "0". 18446744073709551615 is 2^64 - 1, too large for a
    // signed 64-bit integer. Objects and arrays have no text even when filled.
    const struct {
        ordered_json value;
        std::optional<QString> text;
        std::optional<QString> identifier;
    } cases[] = {
        {"FV 3/2024", "FV 3/2024", "FV 3/2024"},
        {"", "", std::nullopt},
        {"0", "0", "0"},
        {123, "123", "123"},
        {ordered_json::parse("18446744073709551615"), "18446744073709551615",
         "18446744073709551615"},
        {-7, "-7", "-7"},
        {0, "0", std::nullopt},
        {123.0, "123.0", "123.0"},
        {1e16, "1e+16", "1e+16"},
        {0.0, "0.0", std::nullopt},
        {true, "True", "True"},
        {false, "False", std::nullopt},
        {nullptr, std::nullopt, std::nullopt},
        {ordered_json::object({{"id", 1}}), std::nullopt, std::nullopt},
        {ordered_json::array({1}), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(client::scalar_text(c.value), c.text);
        EXPECT_EQ(client::identifier_text(c.value), c.identifier);
    }
    for (const ordered_json& empty : {ordered_json::object(), ordered_json::array()})
        EXPECT_FALSE(client::truthy(empty));
}

TEST(ClientAnswers, AMissingMemberReadsAsNull)
{
    const ordered_json object = {{"Kod", 0}};
    EXPECT_EQ(client::member(object, "Kod"), 0);
    EXPECT_TRUE(client::member(object, "Informacja").is_null());
    // An array or null in place of an object also reads as null, so a lookup needs no check of the
    // type first.
    EXPECT_TRUE(client::member(ordered_json::array({1}), "Kod").is_null());
    EXPECT_TRUE(client::member(nullptr, "Kod").is_null());
}

TEST(ClientExchangeRate, TheBanksRateOrNoneWhenItHasNoTable)
{
    testenv::FakeBank bank;
    // The date passed below is 5 March and the table asked for is that of the 4th. With no table
    // for USD, that lookup ends in nullopt instead of an error.
    bank.server.on("GET", "/api/exchangerates/rates/a/eur/2024-03-04/",
                   FakeHttpServer::Reply{200, {}, R"({"rates":[{"mid":4.3123}]})"});
    EXPECT_EQ(client::exchange_rate(SERVICE, "2024-03-05", "EUR"), 4.3123);
    EXPECT_EQ(client::exchange_rate(SERVICE, "2024-03-05", "USD"), std::nullopt);
}

TEST(ClientExchangeRate, AnyFailureOfTheLookupIsLoggedWithItsTraceAndEndsInTheBanksMessage)
{
    testenv::FakeBank bank;
    bank.server.on("GET", "/api/exchangerates/rates/a/eur/2024-03-04/",
                   FakeHttpServer::Reply{500, {}, "{}"});
    // The first case fails at the bank with status 500, the second on 30 February, a day that does
    // not exist. Both must reach the caller as one and the same message.
    const struct {
        const char* what;
        QString date;
    } cases[] = {
        {"the bank's failure", "2024-03-05"},
        {"a date it cannot read", "2024-02-30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so that the single record expected below belongs to this
        // case.
        const testenv::LogCapture log;
        try {
            client::exchange_rate(SERVICE, c.date, "EUR");
            ADD_FAILURE() << "no error";
        } catch (const base::AccountingProviderError& error) {
            EXPECT_EQ(error.message(), client::NBP_FAILURE);
            // The two causes may differ in type, so any std::exception will do.
            EXPECT_THROW(rethrow_cause(error), std::exception);
        }
        const std::vector<logs::Record> records = log.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, logs::Level::Error);
        EXPECT_EQ(records[0].message, QStringLiteral("wFirma - błąd pobierania kursu NBP"));
        EXPECT_FALSE(records[0].trace.isEmpty());
    }
}

} // namespace
