/*
 * Tests the path of an error report: a caught exception becomes an ExceptionInfo, build_report
 * shortens and cleans it into a Report, and report_text and report_body render that for reading
 * and for sending. send_report posts the body and reports a failure as an ErrorReportError, whose
 * message the tests compare. SendTest runs it against a local server named in ZEQ_SITE_URL, so
 * that variable must be set before a send. The test of oversized answers runs in a child process
 * because it limits memory.
 */
#include "Main/error_report.h"

#include "Main/http.h"
#include "Main/logs.h"

#include "support/childprocess.h"
#include "support/fakehttp.h"
#include "support/memorylimit.h"
#include "support/testenv.h"

#include <QDir>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using error_report::Report;
using testenv::FakeHttpServer;

namespace {

const Report SAMPLE{QStringLiteral("3.3"), QStringLiteral("linux-6.1-debian-12-x86_64"),
                    QStringLiteral("runtime_error: Brak pliku"),
                    QStringLiteral("runtime_error: Brak pliku\n")};

// The report the hook hands on for an exception thrown here.
logs::ExceptionInfo caught(std::exception_ptr error)
{
    logs::ExceptionInfo seen;
    // The callback fills a local through a reference, so it has to run before handle_exception
    // returns.
    logs::handle_exception(error, [&](const logs::ExceptionInfo& info) { seen = info; });
    return seen;
}

class SendTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The address comes from the running server, so the variable is set here and held by
        // pointer instead of being a plain member like noProxy.
        site = std::make_unique<testenv::ScopedEnv>("ZEQ_SITE_URL",
                                                    server.url(QString()).toString().toUtf8());
    }

    // The message of the failure, or "sent".
    static QString outcome(std::chrono::milliseconds timeout = error_report::TIMEOUT)
    {
        try {
            error_report::send_report(SAMPLE, QStringLiteral(" a@b.pl "), QStringLiteral("opis"),
                                      timeout);
        } catch (const error_report::ErrorReportError& error) {
            return error.message();
        }
        return QStringLiteral("sent");
    }

    // Keeps a proxy set in the environment from taking the requests meant for the local server.
    testenv::ScopedEnv noProxy{"no_proxy", QByteArray("127.0.0.1")};
    FakeHttpServer server;
    std::unique_ptr<testenv::ScopedEnv> site;
};

} // namespace

TEST(ErrorReport, ErrorKeepsItsFirst500CodePointsFromTheShortKindName)
{
    const QString message = QString(600, u'x');
    const Report report = error_report::build_report(
        caught(std::make_exception_ptr(std::runtime_error(message.toStdString()))));
    // The prefix "runtime_error: " has 15 characters, which leaves 485 of the 600 for the message
    // within the limit of 500.
    EXPECT_EQ(report.error, QStringLiteral("runtime_error: ") + QString(485, u'x'));
    EXPECT_EQ(report.version, QStringLiteral("3.3"));
    EXPECT_FALSE(report.system.isEmpty());
}

TEST(ErrorReport, LimitsCountCodePointsAndNeverSplitAPair)
{
    // "𝄞" is two UTF-16 units: a cut by units would leave half of one.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
    QString trace;
    for (int i = 0; i < 30000; ++i)
        trace += clef;
    const Report report = error_report::build_report(
        {QStringLiteral("std::runtime_error"), trace.left(1000 * 2), trace});
    // 15 single units and 485 pairs make 985 units for 500 code points.
    EXPECT_EQ(report.error, (QStringLiteral("runtime_error: ") + trace).left(15 + 485 * 2));
    EXPECT_EQ(report.traceback.size(), 19999 * 2 + 1); // the line break is one of the 20000
    EXPECT_TRUE(report.traceback.endsWith(clef + u'\n'));
    // The trace is cut at its start, so a split pair would leave a low surrogate in front.
    EXPECT_TRUE(report.traceback.front().isHighSurrogate());
}

TEST(ErrorReport, TraceKeepsItsLast20000CodePointsWithTheErrorLineLast)
{
    // The trace has no final line break. The one added takes one of the 20000 places, so 19999
    // characters of the trace remain, counted from its end.
    const QString trace = QString(30000 - 12, u'a') + QStringLiteral("\nKind: koniec");
    const Report report = error_report::build_report({QStringLiteral("Kind"), {}, trace});
    EXPECT_EQ(report.traceback, trace.right(19999) + u'\n');
}

TEST(ErrorReport, NestedCausesComeFirstAndEveryLineEnds)
{
    std::exception_ptr error;
    try {
        try {
            throw std::invalid_argument("przyczyna");
        } catch (...) {
            std::throw_with_nested(std::runtime_error("skutek"));
        }
    } catch (...) {
        error = std::current_exception();
    }
    const Report report = error_report::build_report(caught(error));
    // throw_with_nested throws an unspecified type derived from runtime_error, so the name before
    // the colon depends on the library; the check asks only that no namespace is left in it.
    EXPECT_TRUE(report.error.endsWith(QStringLiteral(": skutek")));
    EXPECT_FALSE(report.error.contains(u"::"));
    const QStringList lines = report.traceback.split(u'\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("std::invalid_argument: przyczyna"));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(": skutek")));
    EXPECT_EQ(lines[2], QStringLiteral("Traceback (most recent call first):"));
    EXPECT_EQ(lines.back(), QString());
}

TEST(ErrorReport, HomeFolderInAFramePathIsShownAsTilde)
{
    std::exception_ptr error;
    try {
        throw std::runtime_error("z ramki");
    } catch (...) {
        error = std::current_exception();
    }
    const logs::ExceptionInfo info = caught(error);
    // A library's path is absolute however the test was started.
    static const QRegularExpression frame(QStringLiteral("^  (/[^(]*)/[^/(]+\\("),
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = frame.match(info.trace);
    ASSERT_TRUE(match.hasMatch()) << info.trace.toStdString();
    const QString folder = match.captured(1);

    // The trace was taken before HOME changes, so the folder has to be replaced when the report is
    // built. Using a frame's own folder as home makes the test independent of where the libraries
    // lie.
    const testenv::ScopedEnv home("HOME", folder.toUtf8());
    ASSERT_EQ(QDir::homePath(), folder);
    const Report report = error_report::build_report(info);
    EXPECT_FALSE(report.traceback.contains(folder + u'/')) << report.traceback.toStdString();
    EXPECT_TRUE(report.traceback.contains(QStringLiteral("\n  ~/")))
        << report.traceback.toStdString();
}

TEST(ErrorReport, HomeFolderIsShownAsTildeExactlyAndOnlyThere)
{
    const QString home = QDir::homePath();
    // With / as home, the path below would start with two slashes and the upper-case form would
    // not differ from home, so the expectations could not hold.
    ASSERT_NE(home, QDir::rootPath());
    const QString path = home + QStringLiteral("/dane/plik.db");
    const QString other = home.toUpper() + QStringLiteral("/x");
    const Report report = error_report::build_report(
        {QStringLiteral("IoError"), path + u' ' + other, QStringLiteral("IoError: ") + path});
    EXPECT_EQ(report.error, QStringLiteral("IoError: ~/dane/plik.db ") + other);
    EXPECT_EQ(report.traceback, QStringLiteral("IoError: ~/dane/plik.db\n"));
}

TEST(ErrorReport, FailedRequestWithSecretsGivesAReportWithoutThem)
{
    http::Request request;
    request.method = "POST";
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(testenv::closedPort()));
    request.headers = {{"Authorization", "Bearer TOKEN-1234"}};
    request.body = "client_secret=TAJNE-5678&code=KOD-9";
    std::exception_ptr error;
    try {
        http::send(request);
    } catch (...) {
        error = std::current_exception();
    }
    ASSERT_TRUE(error);
    const Report report = error_report::build_report(caught(error));
    const QString text = error_report::report_text(report, {}, {});
    // The host must survive in the error, which also shows that the text searched below comes from
    // this request.
    EXPECT_TRUE(report.error.contains(QStringLiteral("127.0.0.1")));
    for (const char* secret : {"TOKEN-1234", "TAJNE-5678", "KOD-9", "client_secret"})
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
}

TEST(ErrorReport, PreviewHasEightLinesAndWordsForBlankFields)
{
    const struct {
        QString email, description, emailLine, descriptionLine;
    } cases[] = {
        {{}, {}, "E-mail: nie podano", "Opis: brak"},
        {" \t", "\n  \n", "E-mail: nie podano", "Opis: brak"},
        {" a@b.pl ", "  klik\nzapis  ", "E-mail: a@b.pl", "Opis: klik\nzapis"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.emailLine.toStdString() + " / " + c.descriptionLine.toStdString());
        // Both fields are trimmed at their ends only, so the line break inside the third
        // description stays and adds a ninth line.
        EXPECT_EQ(error_report::report_text(SAMPLE, c.email, c.description),
                  QStringLiteral("Wersja programu: 3.3\nSystem: linux-6.1-debian-12-x86_64\n") +
                      c.emailLine + u'\n' + c.descriptionLine +
                      QStringLiteral("\n\nBłąd: runtime_error: Brak pliku\n\nruntime_error: "
                                     "Brak pliku\n"));
    }
}

TEST(ErrorReport, BodyHasSixTrimmedMembersInOrder)
{
    // ordered_json keeps the members as sent; plain json would sort them by key and hide their
    // order.
    const auto body = nlohmann::ordered_json::parse(error_report::report_body(
        SAMPLE, QStringLiteral("  a@b.pl\n"), QStringLiteral(" Zażółć\ngęślą ")));
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "system", "error", "traceback", "email",
                                              "description"}));
    EXPECT_EQ(body["traceback"], "runtime_error: Brak pliku\n");
    EXPECT_EQ(body["email"], "a@b.pl");
    EXPECT_EQ(body["description"], "Zażółć\ngęślą");
    // Blank fields are sent as empty strings, not left out or replaced by words as in the preview.
    const auto blank =
        nlohmann::json::parse(error_report::report_body(SAMPLE, QStringLiteral(" "), {}));
    EXPECT_EQ(blank["email"], "");
    EXPECT_EQ(blank["description"], "");
}

TEST_F(SendTest, EachAnswerGivesItsOutcome)
{
    // A 400 can carry messages, as lists or bare strings, which are joined by a space in the order
    // received. One member of another type, here x with 5, rejects the whole answer, and so does a
    // text of 1000 characters. CRLF becomes one space, ESC and NUL are dropped, which leaves [0m
    // of the escape sequence, and a message that ends up empty adds no space.
    const struct {
        int status;
        QByteArray body;
        QString expected;
    } cases[] = {
        {200, "", "sent"},
        {400, R"({"errors":{"email":["Zły adres."],"description":["Za długi."]}})",
         "Zły adres. Za długi."},
        {400, R"({"errors":{"email":"Zły adres."}})", "Zły adres."},
        {400, "<html>Bad Request</html>", error_report::REJECTED_ERROR},
        {400, R"({"errors":{}})", error_report::REJECTED_ERROR},
        {400, R"({"errors":{"email":["Zły."],"x":5}})", error_report::REJECTED_ERROR},
        {400, R"({"errors":{"email":["Zły\r\nadres.\u001b[0m"],"description":["\u0000"]}})",
         "Zły adres.[0m"},
        {400, R"({"errors":{"email":[")" + QByteArray(1000, 'x') + R"("]}})",
         error_report::REJECTED_ERROR},
        {429, "", error_report::TOO_MANY_ERROR},
        {201, "", error_report::UNAVAILABLE_ERROR},
        {500, "", error_report::UNAVAILABLE_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.body.toStdString());
        FakeHttpServer::Reply reply;
        reply.status = c.status;
        reply.body = c.body;
        // The same path is registered again in each round, so the newest reply has to be the one
        // served.
        server.on("POST", "/api/legacy-error-report/", reply);
        EXPECT_EQ(outcome(), c.expected);
    }
}

TEST_F(SendTest, RequestIsOnePostOfTheBodyAsJson)
{
    server.on("POST", "/api/legacy-error-report/", FakeHttpServer::Reply{});
    ASSERT_EQ(outcome(), QStringLiteral("sent"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // outcome() passes the address with spaces around it, so equal bodies also show that it is
    // trimmed before sending.
    EXPECT_EQ(requests[0].body,
              error_report::report_body(SAMPLE, QStringLiteral("a@b.pl"), QStringLiteral("opis")));
}

TEST_F(SendTest, RedirectIsNotFollowed)
{
    FakeHttpServer::Reply moved;
    moved.status = 302;
    moved.headers = {{"Location", server.url(QStringLiteral("/inne")).toEncoded()}};
    server.on("POST", "/api/legacy-error-report/", moved);
    // This target would answer with success, so following the redirect would change the outcome or
    // add a second request.
    server.on("POST", "/inne", FakeHttpServer::Reply{});
    EXPECT_EQ(outcome(), QString::fromUtf8(error_report::UNAVAILABLE_ERROR));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(SendTest, NoConnectionOrASlowAnswerIsAConnectionFailure)
{
    FakeHttpServer::Reply slow;
    slow.delay = 2s;
    server.on("POST", "/api/legacy-error-report/", slow);
    EXPECT_EQ(outcome(300ms), QString::fromUtf8(error_report::CONNECTION_ERROR));

    // Takes over from the fixture's address, so send_report has to read the variable at each call.
    const testenv::ScopedEnv closed(
        "ZEQ_SITE_URL", QStringLiteral("http://127.0.0.1:%1").arg(testenv::closedPort()).toUtf8());
    EXPECT_EQ(outcome(), QString::fromUtf8(error_report::CONNECTION_ERROR));
}

// Either answer would hold gigabytes without the cap; the child's address
// space allows one.
TEST_F(SendTest, DISABLED_AnAnswerOverTheCapIsTooLarge)
{
    // The limit of 1 GiB applies to the process, so the test is disabled for ordinary runs and
    // left to the child started below.
    const testenv::MemoryLimit memory(qsizetype(1) << 30);
    const QByteArray huge = R"({"errors":{"email":[")" + QByteArray(50 << 20, 'x') + R"("]}})";
    // The first answer holds 50 << 20, or 52428800, characters of text. The second never ends, so
    // it has to be refused by counting what has arrived, not after reading it whole.
    const FakeHttpServer::Reply cases[] = {
        {.status = 400, .body = huge},
        {.status = 400, .body = "{", .endless = true},
    };
    for (const auto& reply : cases) {
        SCOPED_TRACE(reply.endless ? "without end" : "50 MB");
        server.on("POST", "/api/legacy-error-report/", reply);
        EXPECT_EQ(outcome(), QStringLiteral("Odpowiedź serwera jest zbyt duża."));
    }
}

TEST(ErrorReportCap, AnAnswerOverTheCapIsTooLargeWithinAGigabyte)
{
    // The name is plain text, so renaming the test above or its fixture means changing it here
    // too. Both oversized answers have to be dealt with inside the 60 seconds.
    testenv::ChildTest child(QStringLiteral("SendTest.DISABLED_AnAnswerOverTheCapIsTooLarge"));
    EXPECT_TRUE(child.passes(60s)) << child.output().toStdString();
}
