/*
 * Checks how an exchange rate is looked up at NBP, with a local HTTP server in the bank's place. A
 * test plants replies for chosen days, calls get_exchange_rate and compares the outcome with the
 * requests the server recorded. The lookup starts at the working day before the given date and
 * steps back while the bank has no table, for seven days at most; other failures end it at once.
 * The address reaches it through an environment variable, so the object that sets it must exist
 * before the call.
 */
#include "Main/accounting/nbp.h"

#include "Main/errors.h"
#include "Main/http.h"

#include "support/fakehttp.h"
#include "support/fixedclock.h"
#include "support/shorttimeouts.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace std::chrono_literals;
using accounting::nbp::ExchangeRateError;
using accounting::nbp::get_exchange_rate;
using testenv::FakeHttpServer;

namespace {

const QByteArray PATH = "/api/exchangerates/rates/a/";

QByteArray rate_path(const char* currency, const QDate& day)
{
    return PATH + currency + '/' + day.toString(Qt::ISODate).toLatin1() + '/';
}

FakeHttpServer::Reply rate_answer(const QByteArray& mid)
{
    // The number is pasted in without quotes, so the JSON holds 4.3480 as a number. The table's
    // number and date stay the same whatever day is asked, so the lookup cannot hold them against
    // that day.
    return {200,
            {{"Content-Type", "application/json; charset=utf-8"}},
            R"({"table":"A","currency":"euro","code":"EUR","rates":[{"no":"251/A/NBP/2023",)"
            R"("effectiveDate":"2023-12-29","mid":)" +
                mid + "}]}"};
}

// The bank on a server of the test's own; a day without a handler has no table (404).
struct Bank {
    void answer(const QDate& day, const FakeHttpServer::Reply& reply)
    {
        server.on("GET", rate_path("eur", day), reply);
    }

    QList<QDate> askedDays() const
    {
        QList<QDate> days;
        for (const FakeHttpServer::Request& request : server.requests()) {
            // Skips the three letters of the currency and the slash after them, then takes the ten
            // characters of the ISO date: .../a/eur/2024-03-01/ gives 2024-03-01.
            const QByteArray day = request.path().mid(PATH.size() + 4, 10);
            days.append(QDate::fromString(QString::fromLatin1(day), Qt::ISODate));
        }
        return days;
    }

    // Members are built in this order: the address needs the URL of a server that already exists,
    // and no_proxy keeps requests to it from going through a proxy set in the environment.
    testenv::ScopedEnv noProxy{"no_proxy", QByteArray("127.0.0.1")};
    FakeHttpServer server;
    testenv::ScopedEnv address{"ZEQ_NBP_BASE_URL", server.url("/").toString().toUtf8()};
};

TEST(ExchangeRate, AsksForTheWorkingDayBeforeAndGoesBackWhileTheBankHasNoTable)
{
    const QDate today(2024, 3, 6); // a Wednesday
    // The first step skips the weekend, so Monday 4 March leads straight to Friday 1 March. After
    // a 404 the lookup goes back by calendar days: from Monday 1 January over Sunday and Saturday
    // to Friday 29 December. The last two cases give no date and count from the fixed today.
    const struct {
        const char* what;
        QString date;
        QList<QDate> asked; // the last one has a table
    } cases[] = {
        {"a Tuesday after the New Year",
         "2024-01-02",
         {{2024, 1, 1}, {2023, 12, 31}, {2023, 12, 30}, {2023, 12, 29}}},
        {"a Monday", "2024-03-04", {{2024, 3, 1}}},
        {"a Saturday", "2024-03-02", {{2024, 3, 1}}},
        {"a Sunday", "2024-03-03", {{2024, 3, 1}}},
        {"a Friday", "2024-03-08", {{2024, 3, 7}}},
        {"the basic form", "20240304", {{2024, 3, 1}}},
        {"an empty date", "", {{2024, 3, 5}}},
        {"no date", QString(), {{2024, 3, 5}}},
    };
    const testenv::FixedClock clock(today);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bank bank;
        bank.answer(c.asked.last(), rate_answer("4.3480"));

        EXPECT_EQ(get_exchange_rate(c.date, "EUR"), 4.348);
        EXPECT_EQ(bank.askedDays(), c.asked);
    }
}

TEST(ExchangeRate, SendsAGetForTheLowerCaseCodeWithOnlyAnAcceptHeaderOfItsOwn)
{
    Bank bank;
    FakeHttpServer& server = bank.server;
    server.on("GET", "/plain", FakeHttpServer::Reply{});
    http::Request plain;
    plain.url = server.url("/plain");
    http::send(plain);
    bank.answer({2024, 3, 1}, rate_answer("4"));

    EXPECT_EQ(get_exchange_rate("2024-03-04", "EUR"), 4.0);
    EXPECT_EQ(get_exchange_rate("2024-03-04", "eur"), 4.0);

    const QList<FakeHttpServer::Request> requests = server.requests();
    // Two lookups of the same day make two requests, so the second is not answered from memory;
    // the indexing below needs all three.
    ASSERT_EQ(requests.size(), 3);
    // What the HTTP client sends on its own (its Accept included) is not the module's.
    FakeHttpServer::Headers plainHeaders;
    for (const auto& [name, value] : requests[0].headers)
        plainHeaders.append({name.toLower(), value});
    for (const FakeHttpServer::Request& request : requests.sliced(1)) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/api/exchangerates/rates/a/eur/2024-03-01/");
        EXPECT_TRUE(request.body.isEmpty());
        FakeHttpServer::Headers own;
        for (const auto& header : request.headers) {
            if (!plainHeaders.contains(std::pair(header.first.toLower(), header.second)))
                own.append(header);
        }
        EXPECT_EQ(own, FakeHttpServer::Headers({{"Accept", "application/json"}}));
    }
}

TEST(ExchangeRate, SevenDaysWithoutATableGiveNoRateAndNoEighthRequest)
{
    for (const int status : {404, 400}) {
        SCOPED_TRACE(status);
        Bank bank;
        const QDate first(2030, 5, 9);
        QList<QDate> week;
        // The eighth day gets the same status, for without a handler it would answer 404 in the
        // round for 400. It is then dropped from the expected days, which run from 9 back to 3
        // May.
        for (int back = 0; back < 8; ++back) {
            bank.answer(first.addDays(-back), {status, {}, "{}"});
            week.append(first.addDays(-back));
        }
        week.removeLast();

        EXPECT_EQ(get_exchange_rate("2030-05-10", "eur"), std::nullopt);
        EXPECT_EQ(bank.askedDays(), week);
    }
}

TEST(ExchangeRate, ADateItCannotReadFailsBeforeAnyRequest)
{
    const Bank bank;
    // The first two days do not exist, and the trailing blank of the fourth is not trimmed.
    // 0001-01-01 is a real date, but the working day before it falls before the year 1.
    for (const char* date :
         {"2024-02-30", "2024-13-01", "5 marca 2024", "2024-03-05 ", "0001-01-01"}) {
        SCOPED_TRACE(date);
        EXPECT_THROW(get_exchange_rate(date, "EUR"), errors::InvalidValue);
    }
    EXPECT_TRUE(bank.server.requests().isEmpty());
}

TEST(ExchangeRate, AnyOtherRefusalEndsTheLookupWithAnErrorNamingTheStatus)
{
    for (const int status : {500, 503, 429, 401, 403, 407, 302}) {
        SCOPED_TRACE(status);
        Bank bank;
        // The 404 moves the lookup on to 31 December, whose refusal must stop it: going on to the
        // rate planted on 30 December would show up as a third request.
        bank.answer({2024, 1, 1}, {404, {}, "404 NotFound"});
        bank.answer({2023, 12, 31}, {status, {}, "{}"});
        bank.answer({2023, 12, 30}, rate_answer("4.348"));
        try {
            get_exchange_rate("2024-01-02", "EUR");
            ADD_FAILURE() << "no error";
        } catch (const ExchangeRateError& error) {
            EXPECT_NE(std::string(error.what()).find(std::to_string(status)), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(bank.server.requests().size(), 2);
    }
}

TEST(ExchangeRate, AnAnswerWithoutANumericRateIsAnError)
{
    Bank bank;
    // All come with status 200, so the body alone decides. Where the first entry has no mid, the
    // second one's 4.3 must not be taken, and the text 4.3480 is not turned into a number.
    const struct {
        const char* what;
        QByteArray body;
    } cases[] = {
        {"an HTML page", "<html><body>Przerwa techniczna</body></html>"},
        {"no rates", R"({"table":"A","code":"EUR"})"},
        {"empty rates", R"({"table":"A","rates":[]})"},
        {"rates that are no list", R"({"rates":{"0":{"mid":4.3}}})"},
        {"a first entry without mid", R"({"rates":[{"no":"1/A/NBP/2024"},{"mid":4.3}]})"},
        {"a text mid", R"({"rates":[{"mid":"4.3480"}]})"},
        {"a null mid", R"({"rates":[{"mid":null}]})"},
        {"a list at the top", R"([{"mid":4.3}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bank.answer({2024, 3, 1}, {200, {{"Content-Type", "application/json"}}, c.body});
        EXPECT_THROW(get_exchange_rate("2024-03-04", "EUR"), ExchangeRateError);
    }
}

TEST(ExchangeRate, AFailedConnectionEndsTheLookupWithTheHttpError)
{
    const testenv::ScopedEnv noProxy("no_proxy", QByteArray("127.0.0.1"));
    const testenv::ScopedEnv closed(
        "ZEQ_NBP_BASE_URL",
        QStringLiteral("http://127.0.0.1:%1").arg(testenv::closedPort()).toUtf8());
    try {
        get_exchange_rate("2024-03-04", "EUR");
        ADD_FAILURE() << "no error";
    } catch (const http::HttpError& error) {
        EXPECT_EQ(error.kind(), http::HttpError::Kind::Connect);
    }
}

TEST(ExchangeRate, AnEndlessAnswerEndsTheLookupWithTheHttpError)
{
    Bank bank;
    FakeHttpServer::Reply endless = rate_answer("4.3480");
    endless.endless = true;
    bank.answer(QDate(2024, 3, 1), endless);
    try {
        get_exchange_rate("2024-03-04", "EUR");
        ADD_FAILURE() << "no error";
    } catch (const http::HttpError& error) {
        EXPECT_EQ(error.kind(), http::HttpError::Kind::TooLarge);
    }
}

TEST(ExchangeRate, ASilentBankEndsTheLookupAtTheReadTimeout)
{
    Bank bank;
    const testenv::ShortTimeouts timeouts;
    bank.answer({2024, 3, 1}, {.body = "{}", .delay = 3s});
    QElapsedTimer clock;
    clock.start();
    try {
        get_exchange_rate("2024-03-04", "EUR");
        ADD_FAILURE() << "no error";
    } catch (const http::HttpError& error) {
        EXPECT_EQ(error.kind(), http::HttpError::Kind::Timeout);
    }
    // The answer comes after 3 seconds; less than 2 shows that the lookup gave up by itself, and
    // the single request that it neither tried again nor went back a day.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(bank.server.requests().size(), 1);
}

} // namespace
