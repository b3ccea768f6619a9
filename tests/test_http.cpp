/*
 * Drives the HTTP client against a fake server on the loopback address and checks both ends of the
 * exchange. A test registers replies with server.on, sends through http::send, a Session or
 * send_in_background, and then compares the Response or HttpError with what the server recorded in
 * requests() and connections(). Replies have to be registered before sending, since a path without
 * one is answered 404. Failures pass through failureOf, which turns the thrown error into a value
 * with its duration. The background tests also need a running Qt event loop, because their
 * callbacks arrive through it.
 */
#include "Main/http.h"

#include "support/childprocess.h"
#include "support/fakehttp.h"
#include "support/logcapture.h"
#include "support/memorylimit.h"
#include "support/testenv.h"

#include <QBuffer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testenv::FakeHttpServer;
using testing::HasSubstr;
using Kind = http::HttpError::Kind;
using Clock = std::chrono::steady_clock;

namespace {

// GoogleTest builds a new fixture for each test, so routes, recorded requests and connection
// counts start afresh. Exact counts such as server.connections() == 2 rely on that.
class HttpTest : public testing::Test {
protected:
    // Aims at the fake server with both waits cut to 2 s, so a hung exchange fails the test soon.
    // Tests about timing override these values; the total time-out, redirect bound and body cap
    // keep the defaults of http::Request.
    http::Request request(const QByteArray& method, const QString& path) const
    {
        http::Request request;
        request.method = method;
        request.url = server.url(path);
        request.connectTimeout = 2s;
        request.readTimeout = 2s;
        return request;
    }
    http::Request get(const QString& path) const { return request("GET", path); }

    // A proxy from the environment would take the loopback requests elsewhere.
    testenv::ScopedEnv noProxy{"no_proxy", QByteArray("127.0.0.1")};
    FakeHttpServer server;
};

// Runs `request` expecting a failure, and returns it with the time it took.
std::pair<http::HttpError, Clock::duration> failureOf(const http::Request& request,
                                                      http::Session* session = nullptr)
{
    // The steady clock is monotonic, so a change of the system time cannot upset the bounds that
    // tests put on the duration.
    const auto start = Clock::now();
    try {
        // A null session selects the one-off http::send. An exception other than HttpError is not
        // caught below and fails the calling test.
        session ? session->send(request) : http::send(request);
    } catch (const http::HttpError& error) {
        return {error, Clock::now() - start};
    }
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // here and a placeholder error follows. A caller expecting Kind::Other still fails, because
    // the record stands.
    ADD_FAILURE() << "the request succeeded";
    return {http::HttpError(Kind::Other, {}), Clock::now() - start};
}

} // namespace

TEST_F(HttpTest, AnswerOfAnyStatusIsReturnedWithBodyAndHeaders)
{
    // Error statuses come back as ordinary responses, not as HttpError; 204 covers an answer
    // without a body.
    const struct {
        int status;
        QByteArray body;
    } cases[] = {{200, "3.4\n"}, {404, "<h1>Nie ma</h1>"}, {500, "błąd serwera"}, {204, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Registering the same path again replaces the reply, so each round gets its own status
        // and body. The route carries no query and still serves "/page?x=1".
        server.on("GET", "/page",
                  FakeHttpServer::Reply{c.status,
                                        {{"Content-Type", "text/plain; charset=utf-8"},
                                         {"X-Twice", "first"},
                                         {"X-Twice", "second"}},
                                        c.body});

        const http::Response response = http::send(get("/page?x=1"));

        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
        // Header names are matched without regard to case.
        EXPECT_EQ(response.header("content-TYPE"), "text/plain; charset=utf-8");
        // For a repeated header the lookup gives the first value.
        EXPECT_EQ(response.header("X-Twice"), "first");
        // A missing header reads as an empty QByteArray, which compares equal to a header sent
        // with an empty value.
        EXPECT_EQ(response.header("X-Missing"), QByteArray());
        EXPECT_EQ(response.url, server.url("/page?x=1"));
    }
    // One request per case. The assertion is fatal because last() must not be called on an empty
    // list.
    ASSERT_EQ(server.requests().size(), 4);
    EXPECT_EQ(server.requests().last().method, "GET");
    EXPECT_EQ(server.requests().last().target, "/page?x=1");
}

TEST_F(HttpTest, BodyArrivesWithTheMethodAndNoHeadersOfLibcurlsChoice)
{
    // Large enough that libcurl would otherwise ask for "100 Continue".
    const QByteArray large = QByteArray("zażółć ").repeated(200000);
    // The text "zażółć " takes 11 bytes in UTF-8, so the large body is 2.2 million bytes. The
    // empty POST and DELETE check that a missing body neither changes the method nor stalls the
    // exchange.
    const struct {
        QByteArray method;
        QByteArray body;
    } cases[] = {{"POST", R"({"kwota":"12.30"})"},
                 {"POST", ""},
                 {"POST", large},
                 {"PUT", "dane"},
                 {"PATCH", "zmiana"},
                 {"DELETE", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(
            (c.method + " of " + QByteArray::number(c.body.size()) + " bytes").constData());
        // The local variable hides the fixture's method of the same name from its own initializer
        // onwards, hence this->.
        http::Request request = this->request(c.method, "/api");
        request.body = c.body;

        // No route is registered, so the answer is 404; the server records the request all the
        // same.
        EXPECT_EQ(http::send(request).status, 404);

        const FakeHttpServer::Request received = server.requests().last();
        EXPECT_EQ(received.method, c.method);
        EXPECT_EQ(received.body, c.body);
        // Left to itself, libcurl labels a POST body as a web form. The client has to suppress
        // that, so that a type is sent when the caller gives one and not otherwise.
        EXPECT_EQ(received.header("Content-Type"), QByteArray());
        EXPECT_EQ(received.header("Expect"), QByteArray());
    }
}

TEST_F(HttpTest, ChunkedUploadArrivesWhole)
{
    http::Request request = this->request("POST", "/upload");
    request.body = QByteArray("kawałek ").repeated(10000);
    // Giving this header makes the body travel in chunks instead of under a Content-Length. The
    // 90,000 bytes must come out identical once the server has removed the chunk framing.
    request.headers = {{"Transfer-Encoding", "chunked"}};

    http::send(request);

    const FakeHttpServer::Request received = server.requests().last();
    EXPECT_EQ(received.header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(received.body, request.body);
}

TEST_F(HttpTest, HeadersArriveAsGiven)
{
    http::Request request = this->request("POST", "/api");
    request.body = "a=1";
    // libcurl reads a header line with nothing after the colon as an order to drop that header, so
    // X-Empty needs special handling in the client to be sent at all.
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"Authorization", "Basic dXNlcjpoYXPFgm8="},
                       {"X-Empty", ""}};

    http::send(request);

    const FakeHttpServer::Request received = server.requests().last();
    EXPECT_EQ(received.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(received.header("Authorization"), "Basic dXNlcjpoYXPFgm8=");
    // The length is worked out from the body: "a=1" is three bytes.
    EXPECT_EQ(received.header("Content-Length"), "3");
    // The raw list is searched because header("X-Empty") would return the same empty value if the
    // header had not arrived.
    EXPECT_THAT(received.headers,
                testing::Contains(std::pair<QByteArray, QByteArray>("X-Empty", QByteArray())));
    // Without a User-Agent among the headers the client sends its own; the second request shows
    // that a given one takes its place.
    EXPECT_EQ(received.header("User-Agent"), "Kwedrix/3.3");

    request.headers = {{"User-Agent", "Inny/1.0"}};
    http::send(request);
    EXPECT_EQ(server.requests().last().header("User-Agent"), "Inny/1.0");
}

TEST_F(HttpTest, RequestThatCannotBeSentIsRefusedBeforeAnyConnection)
{
    // The first three addresses are reachable, so only the check of method and headers can stop
    // those requests. Let through, the break in the value would put a second header, X-Admin, on
    // the wire.
    const struct {
        const char* name;
        QByteArray method;
        QUrl url;
        http::Headers headers;
    } cases[] = {
        {"line break in a value", "GET", server.url("/"), {{"X-Id", "1\r\nX-Admin: 1"}}},
        {"space in a name", "GET", server.url("/"), {{"X Id", "1"}}},
        {"line break in the method", "GET / HTTP/1.1\r\nX:", server.url("/"), {}},
        {"no address", "GET", QUrl(), {}},
        {"relative address", "GET", QUrl("/program/version.html"), {}},
        {"another scheme", "GET", QUrl("file:///etc/passwd"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http::Request request;
        request.method = c.method;
        request.url = c.url;
        request.headers = c.headers;

        EXPECT_EQ(failureOf(request).first.kind(), Kind::InvalidRequest);
    }
    // Proves that the refusals came from the client before it opened a socket, not from the
    // server's answer.
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(HttpTest, SilenceLongerThanTheReadTimeoutEndsTheRequest)
{
    // The silence falls at three stages: before the status line, between headers and body, and in
    // the middle of the body. The same limit and the same message apply to each.
    const struct {
        const char* name;
        FakeHttpServer::Reply reply;
    } cases[] = {
        {"no answer", {.body = "3.4", .delay = 2s}},
        {"headers, then no body", {.body = "3.4", .bodyDelay = 2s}},
        {"half the body, then nothing",
         {.body = "3.4 and more", .bodyPieces = 2, .pieceInterval = 2s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", "/slow", c.reply);
        http::Request request = get("/slow");
        request.readTimeout = 250ms;

        const auto [error, took] = failureOf(request);

        EXPECT_EQ(error.kind(), Kind::Timeout);
        EXPECT_STREQ(error.what(), "Przekroczono czas oczekiwania na odpowiedź serwera 127.0.0.1.");
        // The lower bound shows that the time-out was really waited for. The upper one lies well
        // under the 2 s pause, so the server resuming cannot have ended the request.
        EXPECT_GE(took, 250ms);
        EXPECT_LT(took, 1s);
    }
}

TEST_F(HttpTest, ReadTimeoutBoundsEachWaitNotTheWholeTransfer)
{
    // Eighty bytes go out in eight pieces of ten, with seven pauses of 100 ms between them. The
    // transfer therefore lasts at least 700 ms, while each pause stays far below the 300 ms limit.
    const QByteArray body = QByteArray("0123456789").repeated(8);
    server.on("GET", "/steady", {.body = body, .bodyPieces = 8, .pieceInterval = 100ms});
    http::Request request = get("/steady");
    request.readTimeout = 300ms;

    const auto start = Clock::now();
    const http::Response response = http::send(request);

    EXPECT_GE(Clock::now() - start, 700ms) << "the transfer should outlast the read time-out";
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, body);
}

TEST_F(HttpTest, TotalTimeoutEndsATricklingAnswerAndARedirectedOne)
{
    // Forty pieces mean 39 pauses, about 3.9 s of steady progress that a read time-out would not
    // interrupt.
    server.on("GET", "/trickle",
              {.body = QByteArray(40, 'x'), .bodyPieces = 40, .pieceInterval = 100ms});
    // Here the time is spent after the redirect, so the test fails if the total is counted anew
    // for the second address.
    server.on("GET", "/old", {302, {{"Location", "/silent"}}, ""});
    server.on("GET", "/silent", {.body = "3.4", .delay = 3s});
    for (const char* path : {"/trickle", "/old"}) {
        SCOPED_TRACE(path);
        http::Request request = get(QString::fromLatin1(path));
        // Longer than either exchange would take, so the total time-out is the one that must fire.
        request.readTimeout = 5s;
        request.totalTimeout = 500ms;
        request.maxRedirects = 5;

        const auto [error, took] = failureOf(request);

        EXPECT_EQ(error.kind(), Kind::Timeout);
        // Allows 50 ms of timer inaccuracy below the nominal 500 ms.
        EXPECT_GE(took, 450ms);
        EXPECT_LT(took, 1s);
    }
}

TEST_F(HttpTest, ZeroTotalTimeoutPutsNoCapOnTheExchange)
{
    // Eleven pauses of 100 ms make the answer last about 1.1 s. Zero taken literally as a limit
    // would end it at once.
    server.on("GET", "/trickle",
              {.body = QByteArray(12, 'x'), .bodyPieces = 12, .pieceInterval = 100ms});
    http::Request request = get("/trickle");
    request.totalTimeout = 0ms;

    EXPECT_EQ(http::send(request).body, QByteArray(12, 'x'));
}

TEST_F(HttpTest, StreamedBodyArrivesWholeWithItsLength)
{
    // The first body is 12 bytes repeated 300,000 times, 3.6 MB, too much to leave in one piece.
    // The empty one must still announce a Content-Length of 0 rather than switch to chunks.
    const struct {
        QByteArray method;
        QByteArray data;
    } cases[] = {
        {"PUT", QByteArray("strona bazy ").repeated(300000)}, {"PUT", ""}, {"POST", "krótko"}};
    for (const auto& c : cases) {
        SCOPED_TRACE((c.method + " of " + QByteArray::number(c.data.size())).constData());
        // QBuffer needs a mutable array and keeps a pointer to it, so the constant case data is
        // copied into a variable that outlives the buffer.
        QByteArray data = c.data;
        QBuffer file(&data);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        http::Request request = this->request(c.method, "/upload");
        // The request holds a plain pointer: the device must stay open and alive until send
        // returns. streamSize supplies the Content-Length checked below.
        request.stream = &file;
        request.streamSize = data.size();
        request.headers = {{"Content-Type", "application/x-sqlite3"}};

        http::send(request);

        const FakeHttpServer::Request received = server.requests().last();
        EXPECT_EQ(received.method, c.method);
        EXPECT_EQ(received.header("Content-Length"), QByteArray::number(data.size()));
        EXPECT_EQ(received.header("Transfer-Encoding"), QByteArray());
        EXPECT_EQ(received.header("Expect"), QByteArray());
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of data.
        EXPECT_TRUE(received.body == data);
    }
}

TEST_F(HttpTest, UnreadableStreamFailsTheRequest)
{
    // The buffer is left unopened on purpose, so reading the ten promised bytes fails.
    QBuffer closed;
    http::Request request = this->request("PUT", "/upload");
    request.stream = &closed;
    request.streamSize = 10;

    const auto [error, took] = failureOf(request);

    // The fault lies in the local file, so it is reported as neither a connection nor a protocol
    // error.
    EXPECT_EQ(error.kind(), Kind::Other);
    EXPECT_EQ(QString::fromUtf8(error.what()),
              QStringLiteral("Nie można odczytać wysyłanego pliku."));
}

TEST_F(HttpTest, CancelEndsAWaitingRequestAtOnce)
{
    // The answer is due after 5 s, the read time-out is 10 s and the total is uncapped, which
    // leaves the flag as the one thing that can end the wait early.
    server.on("PUT", "/slow", {.body = "{}", .delay = 5s});
    // Atomic because the canceller writes it while the request reads it from the test's thread.
    // Like the stream, it is handed over by pointer and must outlive the request.
    std::atomic<bool> cancel = false;
    QByteArray data(1000, 'd');
    QBuffer file(&data);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    http::Request request = this->request("PUT", "/slow");
    request.readTimeout = 10s;
    request.totalTimeout = 0ms;
    request.stream = &file;
    request.streamSize = data.size();
    request.cancel = &cancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(300ms);
        cancel = true;
    });

    const auto [error, took] = failureOf(request);
    // A std::thread has to be joined before it is destroyed, otherwise the program terminates.
    canceller.join();

    EXPECT_EQ(error.kind(), Kind::Cancelled);
    // The flag is raised at 300 ms, which leaves half a second for the request to notice it.
    EXPECT_LT(took, 800ms);

    // Set before the request, the flag keeps it from being sent at all.
    EXPECT_EQ(failureOf(request).first.kind(), Kind::Cancelled);
    EXPECT_EQ(server.requests().size(), 1);
}

// Each answer would hold gigabytes without the caps; the child's address
// space allows one.
TEST_F(HttpTest, DISABLED_AnswersOverTheirCapEndAsTheyArrive)
{
    // The DISABLED_ prefix keeps an ordinary run from executing this test. HttpCaps below starts
    // it in a child process, so the limit does not weigh on the other tests.
    const testenv::MemoryLimit memory(qsizetype(1) << 30);
    constexpr qsizetype CAP = 64 << 10;
    const QByteArray page(CAP, 'x');
    // Each header takes more than 110 bytes on the wire, so 4000 of them come to well over 400 KB.
    // That reply has no body, so the error must come from a bound on the headers.
    FakeHttpServer::Headers manyHeaders;
    for (int i = 0; i < 4000; ++i)
        manyHeaders.append({"X-Filler-" + QByteArray::number(i), QByteArray(100, 'h')});
    // The cap is inclusive: exactly 65,536 bytes pass and 65,537 fail. The endless replies could
    // not be checked after the fact, so the client has to count while receiving.
    const struct {
        const char* name;
        FakeHttpServer::Reply reply;
        bool cut;
    } cases[] = {
        {"a body of the cap", {.body = page}, false},
        {"a byte more", {.body = page + 'x'}, true},
        {"a body without end", {.body = page, .endless = true}, true},
        {"a length over the cap, then a body without end",
         {.headers = {{"Content-Length", "200000000"}}, .body = page, .endless = true},
         true},
        {"half a megabyte of headers", {.headers = manyHeaders}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", "/big", c.reply);
        http::Request request = get("/big");
        request.maxBodySize = CAP;
        request.totalTimeout = 5s;
        if (!c.cut) {
            EXPECT_TRUE(http::send(request).body == page);
            continue;
        }

        const auto [error, took] = failureOf(request);

        EXPECT_EQ(error.kind(), Kind::TooLarge);
        EXPECT_STREQ(error.what(), "Odpowiedź serwera jest zbyt duża.");
        // Far below the 5 s total time-out, so the cap must have stopped the transfer.
        EXPECT_LT(took, 1s);
    }
}

TEST(HttpCaps, AnswersOverTheirCapEndAsTheyArriveWithinAGigabyte)
{
    // This must match the full name of the disabled test above; renaming one means renaming the
    // other.
    testenv::ChildTest child(
        QStringLiteral("HttpTest.DISABLED_AnswersOverTheirCapEndAsTheyArrive"));
    EXPECT_TRUE(child.passes(60s)) << child.output().toStdString();
}

// Decoded, these few kilobytes would be 64 MB: the cap counts what arrives.
TEST_F(HttpTest, CompressionIsNotAskedForAndACompressedAnswerIsNotDecoded)
{
    const QByteArray bomb = testenv::gzipped(QByteArray(64 << 20, '\0'));
    // Guards the premise: the test proves something only while the compressed form is far smaller
    // than the 64 MB it stands for.
    ASSERT_LT(bomb.size(), 256 << 10);
    server.on("GET", "/bomb", {200, {{"Content-Encoding", "gzip"}}, bomb});

    const http::Response response = http::send(get("/bomb"));

    // The sizes are compared first, because they give a readable message where the bytes would
    // not.
    EXPECT_EQ(response.body.size(), bomb.size()) << "the answer was decoded";
    EXPECT_TRUE(response.body == bomb);
    EXPECT_EQ(server.requests().last().header("Accept-Encoding"), QByteArray());
    // The request above left its cap alone, so the answer was accepted under this default.
    EXPECT_EQ(http::Request().maxBodySize, http::DEFAULT_MAX_BODY_SIZE);
}

TEST(ShownServerText, KeepsAShortTextWithoutItsControlsAndRefusesTheRest)
{
    const QString longest(http::MAX_SHOWN_TEXT_LENGTH, u'ż');
    // A run of blanks and breaks becomes one space and is trimmed at the ends, while other
    // controls vanish without a gap: of the escape sequence only its printable "[31m" stays. The
    // length counts after this cleaning, so the longest text passes among 3000 stray characters.
    // One character over gives nullopt instead of a cut text, and so does a text with nothing
    // left.
    const struct {
        const char* name;
        QString sent;
        std::optional<QString> shown;
    } cases[] = {
        {"plain", QStringLiteral("Pole 'nip' ma nieprawidłową długość."),
         QStringLiteral("Pole 'nip' ma nieprawidłową długość.")},
        {"breaks and tabs", QStringLiteral("\r\n Zły\tNIP:\n123\r\n"),
         QStringLiteral("Zły NIP: 123")},
        {"other controls", QStringLiteral("Z\u0000ły\u001b[31m NIP\u007f\u009b"),
         QStringLiteral("Zły[31m NIP")},
        {"nothing but controls", QStringLiteral("\u0001\n\t "), std::nullopt},
        {"empty", QString(), std::nullopt},
        {"the longest", longest, longest},
        {"the longest among blanks and controls",
         QString(1000, u' ') + longest + QString(1000, u'\0') + QString(1000, u'\n'), longest},
        {"one character more", longest + u'x', std::nullopt},
        {"fifty million characters", QString(50'000'000, u'x'), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(http::shown_server_text(c.sent), c.shown);
    }
}

TEST_F(HttpTest, ClosedPortIsAConnectFailure)
{
    http::Request request;
    // The port belongs to no listener, so the system refuses the connection; the fixture's server
    // plays no part.
    request.url =
        QUrl(QStringLiteral("http://127.0.0.1:%1/program/version.html").arg(testenv::closedPort()));

    const auto [error, took] = failureOf(request);

    EXPECT_EQ(error.kind(), Kind::Connect);
    EXPECT_STREQ(error.what(), "Nie można połączyć się z serwerem 127.0.0.1.");
    // what() holds the sentence for the user, and detail() must add something about the cause.
    EXPECT_FALSE(error.detail().empty());
    EXPECT_LT(took, 1s);
}

TEST_F(HttpTest, UnansweredConnectionTimesOutOnTheConnectTimeoutAlone)
{
    // Has to live until the request ends, because it is what keeps the port unanswered.
    const testenv::UnansweredPort unanswered;
    http::Request request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(unanswered.port()));
    request.connectTimeout = 400ms;
    request.readTimeout = 50ms; // must not count before the connection stands

    const auto [error, took] = failureOf(request);

    EXPECT_EQ(error.kind(), Kind::Timeout);
    // Both kinds of time-out share Kind::Timeout, so the wording alone shows that the connection,
    // not the answer, was being waited for.
    EXPECT_STREQ(error.what(), "Przekroczono czas oczekiwania na połączenie z serwerem 127.0.0.1.");
    EXPECT_GE(took, 350ms); // far beyond the read time-out
    EXPECT_LT(took, 1s);
}

TEST_F(HttpTest, RedirectIsReturnedUnlessFollowingIsAllowed)
{
    server.on("GET", "/old", {302, {{"Location", "/new"}}, "moved"});
    server.on("GET", "/new", {200, {}, "3.4"});

    // maxRedirects is left at its default, under which the 302 itself is the answer. The single
    // recorded request shows that "/new" was not visited.
    const http::Response response = http::send(get("/old"));

    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.header("Location"), "/new");
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(HttpTest, AllowedRedirectIsFollowedAndGivesTheLastAnswer)
{
    server.on("GET", "/old", {301, {{"Location", "/between"}, {"X-Old", "1"}}, "moved"});
    server.on("GET", "/between", {302, {{"Location", "/new"}}, "moved again"});
    server.on("GET", "/new", {200, {{"X-New", "1"}}, "3.4"});
    http::Request request = get("/old");
    // Exactly the number of hops in the chain, so the bound is shown to be inclusive.
    request.maxRedirects = 2;

    const http::Response response = http::send(request);

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "3.4");
    // The response names the address that finally answered, not the one asked for.
    EXPECT_EQ(response.url, server.url("/new"));
    EXPECT_EQ(response.header("X-New"), "1");
    EXPECT_EQ(response.header("X-Old"), QByteArray())
        << "headers of a redirect leaked into the answer";
}

TEST_F(HttpTest, RedirectsBeyondTheBoundFail)
{
    server.on("GET", "/loop", {302, {{"Location", "/loop"}}, ""});
    http::Request request = get("/loop");
    request.maxRedirects = 3;

    EXPECT_EQ(failureOf(request).first.kind(), Kind::Protocol);
    // The first request plus the three redirects allowed; the fourth redirect is refused without
    // another request.
    EXPECT_EQ(server.requests().size(), 4);
}

TEST_F(HttpTest, RedirectOutsideHttpIsRefused)
{
    for (const char* target : {"file:///etc/passwd", "ftp://127.0.0.1/version.html"}) {
        SCOPED_TRACE(target);
        server.on("GET", "/away", {302, {{"Location", target}}, ""});
        http::Request request = get("/away");
        // Leaves plenty of hops, so that the scheme of the target and not the count causes the
        // refusal.
        request.maxRedirects = 5;

        const http::HttpError error = failureOf(request).first;

        EXPECT_EQ(error.kind(), Kind::Protocol);
        // Too many redirects also give Kind::Protocol; the message tells the two apart.
        EXPECT_THAT(error.what(), HasSubstr("przekierowuje pod adres"));
    }
}

TEST_F(HttpTest, SessionReusesOneConnection)
{
    server.on("GET", "/a", {200, {}, "a"});
    server.on("POST", "/b", {200, {}, "b"});
    http::Session session;

    EXPECT_EQ(session.send(get("/a")).body, "a");
    http::Request post = request("POST", "/b");
    post.body = "dane";
    EXPECT_EQ(session.send(post).body, "b");

    // The connection survives a change of method from GET to POST.
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.requests().last().body, "dane");
}

TEST_F(HttpTest, OneOffRequestsKeepNoConnection)
{
    server.on("GET", "/a", {200, {}, "a"});

    http::send(get("/a"));
    http::send(get("/a"));

    // The counterpart of the session test: two separate calls open two connections.
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(HttpTest, SessionDropsAConnectionLeftInTheMiddleOfAnAnswer)
{
    // The second half comes 2 s after the first, long after the 200 ms time-out. On a reused
    // connection the leftover bytes could be taken for the next answer.
    server.on("GET", "/stalls",
              {.body = "first half|second half", .bodyPieces = 2, .pieceInterval = 2s});
    server.on("GET", "/a", {200, {}, "a"});
    http::Session session;
    http::Request stalls = get("/stalls");
    stalls.readTimeout = 200ms;

    EXPECT_EQ(failureOf(stalls, &session).first.kind(), Kind::Timeout);
    const http::Response next = session.send(get("/a"));

    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body, "a");
    EXPECT_EQ(server.connections(), 2);
}

// Answers of background requests, as the receiving window would keep them.
class Receiver : public QObject {
public:
    // One request fills one of these two, and answered() reads them to learn whether a callback
    // has run.
    std::optional<http::Response> response;
    std::optional<http::HttpError> error;
    // The thread the callback ran on, kept for comparison with the caller's.
    Qt::HANDLE thread = nullptr;

    bool answered() const { return response || error; }
    void send(http::Request request)
    {
        // The callbacks capture this, which relies on the answer being dropped once the receiver
        // is destroyed.
        http::send_in_background(
            this, std::move(request),
            [this](http::Response r) {
                thread = QThread::currentThreadId();
                response = std::move(r);
            },
            [this](const http::HttpError& e) {
                thread = QThread::currentThreadId();
                error = e;
            });
    }
};

TEST_F(HttpTest, BackgroundRequestAnswersOnTheCallersThreadWhileItsLoopRuns)
{
    server.on("GET", "/page", {.body = "3.4", .delay = 300ms});
    server.on("GET", "/silent", {.body = "3.4", .delay = 5s});
    int ticks = 0;
    QTimer timer;
    // The ticks count how often the event loop gets to run while both requests are pending.
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(20ms);

    Receiver answered;
    answered.send(get("/page"));
    Receiver failed;
    http::Request silent = get("/silent");
    silent.totalTimeout = 400ms;
    failed.send(silent);
    // Checked before the loop has had a turn. A request run in place would have answered by now.
    EXPECT_FALSE(answered.answered()) << "the request ran on the caller's thread";

    // qWaitFor processes events while it waits; without that neither callback could be delivered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered.answered() && failed.answered(); }, 2000));
    ASSERT_TRUE(answered.response);
    EXPECT_EQ(answered.response->body, "3.4");
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->kind(), Kind::Timeout);
    EXPECT_EQ(answered.thread, QThread::currentThreadId());
    EXPECT_EQ(failed.thread, QThread::currentThreadId());
    // The silent request takes about 400 ms, room for some twenty ticks of 20 ms; asking for five
    // tolerates a slow machine.
    EXPECT_GE(ticks, 5) << "the event loop stood still while waiting";
}

TEST_F(HttpTest, BackgroundAnswerForAReceiverThatIsGoneIsDropped)
{
    server.on("GET", "/page", {.body = "3.4", .delay = 200ms});
    bool called = false;
    {
        // Destroyed at the end of this block, well before the answer that is due after 200 ms.
        QObject receiver;
        http::send_in_background(
            &receiver, get("/page"), [&called](http::Response) { called = true; },
            [&called](const http::HttpError&) { called = true; });
    }
    // Outlasts the delay and keeps processing events, so a callback that was wrongly kept would
    // have had time to run.
    QTest::qWait(500);
    // The request itself still goes out; just its answer is discarded.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(called);
}

TEST(HttpBackground, OtherFailureOfTheWorkReachesTheExceptionHookOnTheCallersThread)
{
    // In place before the work starts, so that the log line cannot slip past it.
    testenv::LogCapture capture;
    QObject receiver;
    bool called = false;
    // The error callback takes HttpError, so a runtime_error fits neither callback. It has to
    // surface through the handler for unhandled exceptions, whose log line is awaited below.
    http::in_background<int>(
        &receiver, []() -> int { throw std::runtime_error("zła odpowiedź"); },
        [&called](int) { called = true; }, [&called](const http::HttpError&) { called = true; });

    EXPECT_TRUE(QTest::qWaitFor([&] { return !capture.lines().isEmpty(); }, 2000));
    EXPECT_FALSE(called);
    EXPECT_THAT(capture.lines().join('\n').toStdString(), HasSubstr("Nieobsłużony wyjątek"));
}

TEST(HttpQuery, ParametersArePercentEncodedInOrder)
{
    // Text is encoded as UTF-8, so "Ł" becomes %C5%81, and a space becomes %20 rather than a plus
    // sign. An existing query stays in front and the new parameters follow after "&". An empty
    // list leaves the address as it was, without a bare "?".
    const struct {
        const char* url;
        http::Params params;
        const char* expected;
    } cases[] = {
        {"https://example.com/api",
         {{"nazwa", "Łódź & Żółw"}},
         "https://example.com/api?nazwa=%C5%81%C3%B3d%C5%BA%20%26%20%C5%BB%C3%B3%C5%82w"},
        {"https://example.com/api?page=2",
         {{"a=b", "c+d"}, {"empty", ""}, {"safe", "A-z_0.9~"}},
         "https://example.com/api?page=2&a%3Db=c%2Bd&empty=&safe=A-z_0.9~"},
        {"https://example.com/api?page=2", {}, "https://example.com/api?page=2"},
        {"https://example.com/api",
         {{"słowo", "#?/"}},
         "https://example.com/api?s%C5%82owo=%23%3F%2F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(http::with_query(QUrl(c.url), c.params).toEncoded(), c.expected);
    }
}

TEST_F(HttpTest, QueryReachesTheServerAsEncoded)
{
    // The "&x=1" belongs to the value of data. It must arrive as %26x%3D1, or the server would see
    // a third parameter; encoding twice would show as %25.
    const QUrl url =
        http::with_query(server.url("/q"), {{"nip", "123 456"}, {"data", "2024-03-05&x=1"}});
    http::Request request;
    request.url = url;

    http::send(request);

    EXPECT_EQ(server.requests().last().target, "/q?nip=123%20456&data=2024-03-05%26x%3D1");
}
