/*
 * Checks the VAT register client: how it cleans a NIP, splits an address, builds the request,
 * reads answers, and caches and spaces lookups. The plain functions run through tables of input
 * and result, while the client talks to a local HTTP server named in ZEQ_VAT_REGISTRY_BASE_URL and
 * reads its time from the fixture's `now`. A test first registers a reply, then calls lookup_nip,
 * then compares the result or the exception and often the number of requests that arrived. One
 * client keeps answers for a day and refuses a second request within five seconds, so the table
 * tests build a new client for each case.
 */
#include "Main/vat_registry.h"

#include "Main/http.h"

#include "support/childprocess.h"
#include "support/fakehttp.h"
#include "support/memorylimit.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using testenv::FakeHttpServer;
using vat_registry::Address;
using vat_registry::RegistryCompany;
using vat_registry::RegistryUnavailable;
using vat_registry::Result;
using vat_registry::TooManyRequests;

namespace {

// Expected when no HTTP answer could be read, whatever the transport failure was; the kind of
// failure is only in the nested exception.
const QString UNAVAILABLE =
    QStringLiteral("Wykaz podatników VAT jest chwilowo niedostępny. Spróbuj później.");
// Expected when an answer with status 200 arrived but its body is not JSON or does not have the
// expected shape.
const QString UNEXPECTED = QStringLiteral("Nieoczekiwana odpowiedź wykazu podatników VAT.");

// The tenth digit is a check digit: the first nine are weighted 6, 5, 7, 2, 3, 4, 5, 6, 7 and
// summed modulo 11. Here the sum is 6+10+21+8+15+24+15+12+7 = 118, and 118 mod 11 = 8, the last
// digit. The other two numbers satisfy the same rule.
const QString NIP = QStringLiteral("1234563218");
const QString OTHER_NIP = QStringLiteral("5260001128");
const QString THIRD_NIP = QStringLiteral("7770001111");

const QByteArray FOUND = R"({"result": {"subject": {
    "name": "Biuro Tłumaczeń Alfa Sp. z o.o.", "regon": "012345678", "statusVat": "Czynny",
    "workingAddress": "ul. Długa 5, 00-001 Warszawa", "residenceAddress": null},
    "requestId": "a1b2c"}})";
const QByteArray NOT_FOUND = R"({"result": {"subject": null, "requestId": "a1b2c"}})";

// What FOUND must turn into: the working address is split into street, code and city, and the null
// residence plays no part.
const RegistryCompany ALFA{
    "Biuro Tłumaczeń Alfa Sp. z o.o.", "ul. Długa 5", "00-001", "Warszawa", "012345678", "Czynny"};

FakeHttpServer::Reply json(int status, const QByteArray& body)
{
    return {status, {{"Content-Type", "application/json"}}, body};
}

// A register on a server of the test's own, with a clock the test moves.
class Registry : public testing::Test {
protected:
    std::unique_ptr<vat_registry::Client> newClient(std::chrono::milliseconds timeout = 2s)
    {
        // The clock lambda reads `now` through `this` at each call, so a test moves time for an
        // existing client just by assigning to `now`. The date is fixed because it ends up in the
        // request's query string.
        return std::make_unique<vat_registry::Client>(vat_registry::Client::Options{
            [this] { return now; }, [] { return QDate(2026, 3, 9); }, timeout});
    }

    // The path is registered without the `?date=` query that the client adds. Calling this again
    // replaces the earlier reply, which the table tests and the retry after a failure depend on.
    void answer(const FakeHttpServer::Reply& reply)
    {
        server.on("GET", "/api/search/nip/" + NIP.toUtf8(), reply);
    }

    // The message of the RegistryUnavailable that a lookup of NIP throws.
    QString failureOf(vat_registry::Client& registry)
    {
        try {
            registry.lookup_nip(NIP);
        } catch (const RegistryUnavailable& error) {
            return error.message();
        }
        // Reached only when the lookup returned normally. The empty string returned next also
        // fails the caller's comparison, so the case's trace appears with both failures. An
        // exception of another type is not caught here and leaves the function.
        ADD_FAILURE() << "no RegistryUnavailable";
        return {};
    }

    // Members are built in this order and destroyed in reverse: the proxy exception comes before
    // any request, the server must exist before `base` can ask for its URL, and the client is
    // built last and destroyed first.
    testenv::ScopedEnv noProxy{"no_proxy", QByteArray("127.0.0.1")};
    FakeHttpServer server;
    testenv::ScopedEnv base{"ZEQ_VAT_REGISTRY_BASE_URL", server.url("/").toString().toUtf8()};
    double now = 1000;
    std::unique_ptr<vat_registry::Client> client = newClient();
};

} // namespace

// Whitespace of any kind and ASCII hyphens are dropped wherever they stand, and decimal digits of
// other scripts become ASCII ones. U+1D7D6 is a digit 8 outside the basic plane, two UTF-16 units
// in a QString, so reading unit by unit would miss it. Dots, slashes, en dashes, a country prefix
// and superscript digits are refused instead of skipped, as are nine or eleven digits and a wrong
// check digit.
TEST(NormalizeNip, KeepsTenAsciiDigitsWithAValidCheckDigit)
{
    const struct {
        QString typed;
        std::optional<QString> nip;
    } cases[] = {
        {"1234563218", "1234563218"},
        {"123-456-32-18", "1234563218"},
        {" 123 456 32 18 ", "1234563218"},
        {"123\u00a0456\u00a032\u00a018", "1234563218"},
        {"12-34\t56\n32\u200a18--", "1234563218"},
        {"١٢٣٤٥٦٣٢١٨", "1234563218"},
        {"１２３４５６３２１８", "1234563218"},
        {"123456321\U0001D7D6", "1234563218"},
        {"123-456-32-19", std::nullopt},
        {"123.456.32.18", std::nullopt},
        {"123/456/32/18", std::nullopt},
        {"123\u2013456\u201332\u201318", std::nullopt},
        {"PL123-456-32-18", std::nullopt},
        {"12345632180", std::nullopt},
        {"123456321", std::nullopt},
        {"12345632\u00b9\u2078", std::nullopt},
        {"", std::nullopt},
        {" - ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(vat_registry::normalize_nip(c.typed), c.nip);
    }
}

// For 100-000-01-6 the weighted sum is 1*6 + 1*6 + 6*7 = 54, and 54 mod 11 = 10, which no single
// digit can equal. All ten endings are tried, so an implementation that folds 10 into 0 would be
// caught by the ending 0.
TEST(NormalizeNip, RefusesEveryNumberWhoseWeightedSumLeavesTen)
{
    for (char last = '0'; last <= '9'; ++last) {
        SCOPED_TRACE(last);
        EXPECT_EQ(vat_registry::normalize_nip(QStringLiteral("100-000-01-6") + QChar(last)),
                  std::nullopt);
    }
}

// A code counts only when whitespace and a city follow it, and the first such code wins: in "Aleja
// 12-345 00-001 Warszawa" the city becomes "00-001 Warszawa". The city has to reach the end of the
// text without a line feed, though U+2028 may stand inside it. When nothing matches, the trimmed
// text goes whole into the street, so no part of the address is lost. Digits of other scripts are
// accepted in the code and kept as typed, unlike in a NIP.
TEST(SplitAddress, TakesTheFirstCodeFollowedByACity)
{
    const struct {
        QString address;
        Address parts;
    } cases[] = {
        {"ul. Długa 5, 00-001 Warszawa", {"ul. Długa 5", "00-001", "Warszawa"}},
        {"Długa 5 00-001 Warszawa", {"Długa 5", "00-001", "Warszawa"}},
        {"  Długa 5 ,  00-001   Stare Miasto  ", {"Długa 5", "00-001", "Stare Miasto"}},
        {"00-001 Warszawa", {"", "00-001", "Warszawa"}},
        {"Aleja 12-345 00-001 Warszawa", {"Aleja", "12-345", "00-001 Warszawa"}},
        {"Długa 5,\u00a000-001\u2003Warszawa", {"Długa 5", "00-001", "Warszawa"}},
        {"Długa 5\n00-001 Warszawa", {"Długa 5", "00-001", "Warszawa"}},
        {"Długa 5, ٠٠-٠٠١ Warszawa", {"Długa 5", "٠٠-٠٠١", "Warszawa"}},
        {"Warszawa", {"Warszawa", "", ""}},
        {"Długa 5, 00-001", {"Długa 5, 00-001", "", ""}},
        {"Długa 5, 00001 Warszawa", {"Długa 5, 00001 Warszawa", "", ""}},
        {"Długa 5, 00-001 Warszawa\nMazowsze", {"Długa 5, 00-001 Warszawa\nMazowsze", "", ""}},
        {"Długa\r5, 00-001 Stare\u2028Miasto", {"Długa\r5", "00-001", "Stare\u2028Miasto"}},
        {" \t", {"", "", ""}},
        {"", {"", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(vat_registry::split_address(c.address), c.parts);
    }
}

TEST(RegistryAddress, IsTheMinistrysUnlessTheEnvironmentSaysOtherwise)
{
    {
        // The inner block ends this override before the next one begins, so the two settings do
        // not overlap.
        const testenv::ScopedEnv unset("ZEQ_VAT_REGISTRY_BASE_URL", std::nullopt);
        EXPECT_EQ(vat_registry::api_url(NIP),
                  QStringLiteral("https://wl-api.mf.gov.pl/api/search/nip/1234563218"));
    }
    // Both trailing slashes must go while the path `/wl` stays, otherwise the joined URL would
    // hold an empty path segment.
    const testenv::ScopedEnv set("ZEQ_VAT_REGISTRY_BASE_URL", "http://127.0.0.1:8080/wl//");
    EXPECT_EQ(vat_registry::api_url(NIP),
              QStringLiteral("http://127.0.0.1:8080/wl/api/search/nip/1234563218"));
}

TEST_F(Registry, AsksForTheNipWithTodaysDateAndJson)
{
    answer(json(200, FOUND));

    EXPECT_EQ(client->lookup_nip(NIP), ALFA);

    ASSERT_EQ(server.requests().size(), 1);
    const FakeHttpServer::Request request = server.requests().front();
    EXPECT_EQ(request.method, "GET");
    // The date is the one the fixture passes in, not the machine's, so the whole target can be
    // compared as text.
    EXPECT_EQ(request.target, "/api/search/nip/1234563218?date=2026-03-09");
    EXPECT_EQ(request.header("Accept"), "application/json");
}

// A lookup that finds nothing is a normal result, std::nullopt, and not an exception. Null, {},
// false, 0, "" and [] as the subject all mean that. For a real subject the residence is used when
// the working address is null or empty, and missing or null texts become empty strings.
TEST_F(Registry, ReadsEachAnswerAsTheRegisterMeansIt)
{
    // Puts the given members after a fixed name, so each case spells out only the fields it is
    // about.
    const auto subject = [](const QByteArray& members) {
        return R"({"result": {"subject": {"name": "Alfa", )" + members + "}}}";
    };
    const struct {
        const char* what;
        FakeHttpServer::Reply reply;
        Result result;
    } cases[] = {
        {"a hit", json(200, FOUND), ALFA},
        {"the residence when the working address is null",
         json(200,
              subject(R"("workingAddress": null, "residenceAddress": "Polna 1 30-001 Kraków")")),
         RegistryCompany{"Alfa", "Polna 1", "30-001", "Kraków", "", ""}},
        {"the residence when the working address is empty",
         json(200, subject(R"("workingAddress": "", "residenceAddress": "Polna 1 30-001 Kraków")")),
         RegistryCompany{"Alfa", "Polna 1", "30-001", "Kraków", "", ""}},
        {"no address and a null REGON",
         json(200, subject(R"("regon": null, "statusVat": "Zwolniony")")),
         RegistryCompany{"Alfa", "", "", "", "", "Zwolniony"}},
        {"an unsplittable address", json(200, subject(R"("workingAddress": "Warszawa")")),
         RegistryCompany{"Alfa", "Warszawa", "", "", "", ""}},
        {"a null subject", json(200, NOT_FOUND), std::nullopt},
        {"an empty subject", json(200, R"({"result": {"subject": {}}})"), std::nullopt},
        {"a false subject", json(200, R"({"result": {"subject": false}})"), std::nullopt},
        {"a zero subject", json(200, R"({"result": {"subject": 0}})"), std::nullopt},
        {"an empty text subject", json(200, R"({"result": {"subject": ""}})"), std::nullopt},
        {"an empty list subject", json(200, R"({"result": {"subject": []}})"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answer(c.reply);
        // A shared client would return the first case's cached answer for the same NIP, since
        // `now` does not move between cases.
        EXPECT_EQ(newClient()->lookup_nip(NIP), c.result);
    }
}

// The shape checks are strict where the empty subjects of the previous test are lenient: "" as a
// subject is a miss, but "Alfa" is an error, and so is a non-empty list. Within a subject a field
// may be null or absent but must otherwise be text, so even {} or [] as an address is refused.
TEST_F(Registry, EachFailedAnswerEndsInItsOwnMessage)
{
    // Used when a 400 carries no usable message: an empty one, a number, or a body that is not an
    // object. A 429 ignores the server's message and has its own text, and a redirect is reported
    // by its status because the client does not follow it.
    const QByteArray fallback400 = "Wykaz podatników VAT zwrócił błąd (HTTP 400).";
    const struct {
        const char* what;
        FakeHttpServer::Reply reply;
        QString message;
    } cases[] = {
        {"not JSON", {200, {{"Content-Type", "text/html"}}, "<html>przerwa</html>"}, UNEXPECTED},
        {"no body", {200, {}, ""}, UNEXPECTED},
        {"no result", json(200, R"({"subject": null})"), UNEXPECTED},
        {"a null result", json(200, R"({"result": null})"), UNEXPECTED},
        {"a result without subject", json(200, R"({"result": {"requestId": "x"}})"), UNEXPECTED},
        {"a list", json(200, R"([{"result": {"subject": null}}])"), UNEXPECTED},
        {"a text subject", json(200, R"({"result": {"subject": "Alfa"}})"), UNEXPECTED},
        {"a list subject", json(200, R"({"result": {"subject": [{"name": "Alfa"}]}})"), UNEXPECTED},
        {"a numeric name", json(200, R"({"result": {"subject": {"name": 5}}})"), UNEXPECTED},
        {"a numeric REGON", json(200, R"({"result": {"subject": {"regon": 12345}}})"), UNEXPECTED},
        {"a boolean status", json(200, R"({"result": {"subject": {"statusVat": true}}})"),
         UNEXPECTED},
        {"an object address", json(200, R"({"result": {"subject": {"workingAddress": {}}}})"),
         UNEXPECTED},
        {"a list residence", json(200, R"({"result": {"subject": {"residenceAddress": []}}})"),
         UNEXPECTED},
        {"400 with a message",
         json(400, R"({"code": "WL-113", "message": "Pole 'nip' ma nieprawidłową długość."})"),
         QStringLiteral("Pole 'nip' ma nieprawidłową długość.")},
        {"400 with an empty message", json(400, R"({"message": ""})"), fallback400},
        {"400 with a numeric message", json(400, R"({"message": 113})"), fallback400},
        {"400 with a list", json(400, R"(["message"])"), fallback400},
        {"500 without a body",
         {500, {}, ""},
         QStringLiteral("Wykaz podatników VAT zwrócił błąd (HTTP 500).")},
        {"429 with a message", json(429, R"({"message": "Limit"})"),
         QStringLiteral(
             "Wyczerpano dzienny limit zapytań do wykazu podatników VAT. Spróbuj jutro.")},
        {"a redirect, not followed",
         {302, {{"Location", server.url("/elsewhere").toString().toUtf8()}}, ""},
         QStringLiteral("Wykaz podatników VAT zwrócił błąd (HTTP 302).")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answer(c.reply);
        const auto registry = newClient();
        EXPECT_EQ(failureOf(*registry), c.message);
    }
}

// Each answer would hold gigabytes, or a box frozen for minutes laying out
// the text, without the caps; the child's address space allows one.
TEST_F(Registry, DISABLED_HostileAnswersEndInTheirOwnMessage)
{
    // Sets the limit to 2^30 bytes for the process that runs this test, which is why the test is
    // disabled here and started in a child process instead.
    const testenv::MemoryLimit memory(qsizetype(1) << 30);
    const QString tooLarge = QStringLiteral("Odpowiedź serwera jest zbyt duża.");
    const QString fallback400 = QStringLiteral("Wykaz podatników VAT zwrócił błąd (HTTP 400).");
    const auto message = [](const QByteArray& text) {
        return json(400, R"({"message": ")" + text + R"("})");
    };
    // The gzip body stays compressed, so it fails as something that is not JSON instead of growing
    // to 64 MiB. A message of 50 MiB breaks the limit on the body, while one of 100 KiB passes it
    // but is too long to show and gives way to the fallback. In the last case CR LF becomes one
    // space and the bell character disappears; a message made only of controls ends up empty and
    // falls back too.
    const struct {
        const char* what;
        FakeHttpServer::Reply reply;
        QString message;
    } cases[] = {
        {"a gzip bomb, kept compressed",
         {200,
          {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}},
          testenv::gzipped(QByteArray(64 << 20, ' '))},
         UNEXPECTED},
        {"a body without end", {.body = FOUND, .endless = true}, tooLarge},
        {"a 50 MB message", message(QByteArray(50 << 20, 'x')), tooLarge},
        {"a message too long to show", message(QByteArray(100 << 10, 'x')), fallback400},
        {"a message of controls", message(R"(\u001b\u0000\r\n\t)"), fallback400},
        {"a message with breaks", message(R"(Nieprawidłowy\r\nNIP\u0007.)"),
         QStringLiteral("Nieprawidłowy NIP.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answer(c.reply);
        const auto registry = newClient();
        EXPECT_EQ(failureOf(*registry), c.message);
    }
}

TEST(HostileRegistry, AnswersEndInTheirOwnMessageWithinAGigabyte)
{
    // The test is named by a string that the compiler cannot check, so renaming the disabled test
    // means changing it here as well.
    testenv::ChildTest child(
        QStringLiteral("Registry.DISABLED_HostileAnswersEndInTheirOwnMessage"));
    EXPECT_TRUE(child.passes(60s)) << child.output().toStdString();
}

TEST_F(Registry, NoAnswerKeepsTheTransportFailureAsItsCause)
{
    const testenv::UnansweredPort unanswered;
    // The reply is held back for 5 s, far beyond the 300 ms the clients below are given, so the
    // first case ends in a timeout although the server accepts connections.
    server.on("GET", "/api/search/nip/" + NIP.toUtf8(), FakeHttpServer::Reply{200, {}, FOUND, 5s});
    // The user sees the same text in all four cases; only the kind differs. A port where nobody
    // listens gives Connect, one whose connections are never accepted gives Timeout, and an
    // address that is not HTTP gives InvalidRequest.
    const struct {
        const char* what;
        QUrl base;
        http::HttpError::Kind kind;
    } cases[] = {
        {"a silent server", server.url(""), http::HttpError::Kind::Timeout},
        {"a refused connection",
         QUrl(QStringLiteral("http://127.0.0.1:%1").arg(testenv::closedPort())),
         http::HttpError::Kind::Connect},
        {"a connection never accepted",
         QUrl(QStringLiteral("http://127.0.0.1:%1").arg(unanswered.port())),
         http::HttpError::Kind::Timeout},
        {"a malformed address", QUrl(QStringLiteral("ftp://127.0.0.1")),
         http::HttpError::Kind::InvalidRequest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Overrides the fixture's address for one case only, and is set before the client is
        // built.
        const testenv::ScopedEnv base("ZEQ_VAT_REGISTRY_BASE_URL", c.base.toString().toUtf8());
        const auto registry = newClient(300ms);
        try {
            registry->lookup_nip(NIP);
            ADD_FAILURE() << "no failure";
        } catch (const RegistryUnavailable& error) {
            EXPECT_EQ(error.message(), UNAVAILABLE);
            try {
                // The cause can be examined only by rethrowing it, and the catch below then also
                // checks that transport_detail returns that same cause's detail.
                std::rethrow_exception(error.nested_ptr());
            } catch (const http::HttpError& cause) {
                EXPECT_EQ(cause.kind(), c.kind);
                EXPECT_EQ(vat_registry::transport_detail(error),
                          QString::fromStdString(cause.detail()));
            }
        }
    }
}

TEST_F(Registry, AnAnswerThatWasReadHasNoCause)
{
    answer(json(500, ""));
    try {
        client->lookup_nip(NIP);
        ADD_FAILURE() << "no failure";
    } catch (const RegistryUnavailable& error) {
        // std::nested_exception captures whatever exception is being handled when it is
        // constructed. The pointer is null only if the client throws this error outside any catch
        // block, which is right for a status that was read successfully.
        EXPECT_EQ(error.nested_ptr(), nullptr);
        EXPECT_TRUE(vat_registry::transport_detail(error).isEmpty());
    }
}

// The boundary is exact: 86399.9 s after the lookup the stored answer still serves, and at 86400 s
// the register is asked again. A miss is stored just like a hit.
TEST_F(Registry, KeepsHitsAndMissesForADay)
{
    const struct {
        const char* what;
        QByteArray body;
        Result result;
    } cases[] = {{"a hit", FOUND, ALFA}, {"a miss", NOT_FOUND, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A server per case starts the request count at zero, so the totals 1 and 2 hold for both
        // cases.
        FakeHttpServer registerServer;
        const testenv::ScopedEnv base("ZEQ_VAT_REGISTRY_BASE_URL",
                                      registerServer.url("").toString().toUtf8());
        registerServer.on("GET", "/api/search/nip/" + NIP.toUtf8(), json(200, c.body));
        const auto registry = newClient();
        const double stored = now;

        EXPECT_EQ(registry->lookup_nip(NIP), c.result);
        now = stored + 86399.9;
        EXPECT_EQ(registry->lookup_nip(NIP), c.result);
        EXPECT_EQ(registerServer.requests().size(), 1);

        now = stored + 86400;
        EXPECT_EQ(registry->lookup_nip(NIP), c.result);
        EXPECT_EQ(registerServer.requests().size(), 2);
    }
}

TEST_F(Registry, SpacesRequestsFiveSecondsApartAndCacheHitsDoNotCount)
{
    for (const QString& nip : {NIP, OTHER_NIP, THIRD_NIP})
        server.on("GET", "/api/search/nip/" + nip.toUtf8(), json(200, NOT_FOUND));
    const double first = now;
    EXPECT_EQ(client->lookup_nip(NIP), std::nullopt);

    // The wait is the rest of the five seconds rounded up to whole seconds: after 0.3 s, 4.7
    // becomes 5; after 2.5 s, 2.5 becomes 3; after 4.999 s, 0.001 becomes 1. A refusal thus never
    // announces zero seconds.
    const struct {
        double after;
        int wait;
    } refusals[] = {{0.3, 5}, {2.5, 3}, {4.2, 1}, {4.999, 1}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.after);
        now = first + r.after;
        try {
            client->lookup_nip(OTHER_NIP);
            ADD_FAILURE() << "not refused";
        } catch (const TooManyRequests& error) {
            EXPECT_EQ(error.wait, r.wait);
            EXPECT_EQ(error.message(),
                      QStringLiteral("Kolejne zapytanie do wykazu podatników VAT możliwe za %1 s.")
                          .arg(r.wait));
        }
        // A cached NIP is still answered during the waiting time.
        EXPECT_EQ(client->lookup_nip(NIP), std::nullopt);
    }
    EXPECT_EQ(server.requests().size(), 1);

    // Exactly five seconds is enough, which also shows that neither the refusals nor the cache
    // hits restarted the interval. The next interval runs from this request: at 9.9 only 4.9 s
    // have passed, so the third NIP is refused.
    now = first + 5;
    EXPECT_EQ(client->lookup_nip(OTHER_NIP), std::nullopt);
    now = first + 9.9;
    EXPECT_THROW(client->lookup_nip(THIRD_NIP), TooManyRequests);
    EXPECT_EQ(server.requests().size(), 2);
}

// The error uses up the five seconds but is not stored. One second later the same NIP is refused,
// and at five seconds it is asked again and gets the new answer.
TEST_F(Registry, AFailedRequestCountsForTheSpacingAndIsNotKept)
{
    answer(json(500, ""));
    EXPECT_THROW(client->lookup_nip(NIP), RegistryUnavailable);
    now += 1;
    EXPECT_THROW(client->lookup_nip(NIP), TooManyRequests);

    answer(json(200, FOUND));
    now += 4;
    EXPECT_EQ(client->lookup_nip(NIP), ALFA);
    EXPECT_EQ(server.requests().size(), 2);
}

// The 200 ms delay keeps the first request open while the other thread calls in. Because `now`
// stands still, whichever thread comes second sees no time passed and must be refused. Which one
// that is stays open, so only the counts are checked.
TEST_F(Registry, LookupsFromTwoThreadsAtOnceAreSpacedLikeAnyOthers)
{
    for (const QString& nip : {NIP, OTHER_NIP})
        server.on("GET", "/api/search/nip/" + nip.toUtf8(),
                  FakeHttpServer::Reply{200, {}, NOT_FOUND, 200ms});
    std::atomic<int> refused = 0;
    const auto lookUp = [&](const QString& nip) {
        try {
            client->lookup_nip(nip);
        } catch (const TooManyRequests&) {
            ++refused;
        }
    };

    std::thread first(lookUp, NIP);
    std::thread second(lookUp, OTHER_NIP);
    first.join();
    second.join();

    EXPECT_EQ(refused, 1);
    EXPECT_EQ(server.requests().size(), 1);
}
