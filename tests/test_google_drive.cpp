/*
 * Drives the whole Google Drive backup upload, from sign-in to the last byte, against a fake
 * Google server and a fake browser. The fixture sets a good answer for the token, folder and file
 * steps, and a test replaces just the answers it wants to go wrong. An upload without a token
 * opens the browser, whose thread calls back the redirect address; one with a token refreshes it
 * first. The tests then compare the requests the server saw, the pages the browser got and the
 * events the listener heard. The last tests need no server: they check how error answers are read
 * and how the saved login is kept, moved and forgotten.
 */
#include "Main/google_drive.h"

#include "Main/credentials.h"
#include "Main/fsutil.h"

#include "support/fakehttp.h"
#include "support/fakeservices.h"
#include "support/logcapture.h"
#include "support/memorycredentials.h"
#include "support/testenv.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using testenv::FakeHttpServer;
using Step = testenv::FakeGoogle::Step;
using testing::HasSubstr;
using Clock = std::chrono::steady_clock;

namespace {

const QByteArray CLIENT_ID = "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.example";
const QByteArray CLIENT_SECRET = "Sekret_klienta_123456789";
const QString REFRESH = QStringLiteral("odswiezajacy-token-1");
// Both the code exchange and the refresh answer with this token, so the same Bearer header is
// expected whichever way the sign-in went.
const QByteArray ACCESS = "dostepowy-token-1";
const QByteArray CODE = "kod-autoryzacji-1";

QByteArray json(const char* text)
{
    return QByteArray(text);
}

FakeHttpServer::Reply jsonReply(int status, const QByteArray& body)
{
    return {status, {{"Content-Type", "application/json"}}, body};
}

// Stands for the user's browser: when the login opens, it follows the
// redirect address from a thread of its own, as a browser would, with the
// queries the test chose ("STATE" stands for the login's state).
class FakeBrowser : public google_drive::Listener {
public:
    // The thread works on the members of this object, and destroying a std::thread that is still
    // joinable ends the program, so it is joined first.
    ~FakeBrowser() override
    {
        if (visitor.joinable())
            visitor.join();
    }

    // Returns without waiting for the visits, because the login can answer them only after this
    // call is over.
    void open_browser(const QUrl& url) override
    {
        // Assigning over a joinable std::thread would end the program, so a second login first
        // waits out the visitor of the one before.
        if (visitor.joinable())
            visitor.join();
        opened.append(url);
        events.append(QStringLiteral("browser"));
        const QUrlQuery query(url);
        const QString redirect =
            query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        const QString state = query.queryItemValue(QStringLiteral("state"));
        // The visits are copied into the thread, so a test may set new ones for its next login
        // while this one still runs.
        visitor = std::thread([this, redirect, state, visits = visits] {
            // Held until the thread ends: a socket destroyed earlier would close its connection,
            // and the login would see a hang-up instead of silence.
            std::vector<std::unique_ptr<QTcpSocket>> silent;
            for (QString visit : visits) {
                if (visit == u"SILENT") {
                    // A connection that never sends its request.
                    silent.push_back(std::make_unique<QTcpSocket>());
                    silent.back()->connectToHost(QUrl(redirect).host(),
                                                 quint16(QUrl(redirect).port()));
                    silent.back()->waitForConnected(1000);
                    continue;
                }
                http::Request request;
                request.url = QUrl(redirect + visit.replace(QStringLiteral("STATE"), state));
                // Longer than the roughly three seconds for which a silent connection holds up the
                // visits queued behind it.
                request.readTimeout = 6s;
                try {
                    const http::Response page = http::send(request);
                    const std::lock_guard lock(mutex);
                    pages.append({page.status, QString::fromUtf8(page.body)});
                } catch (const http::HttpError&) {
                    const std::lock_guard lock(mutex);
                    // Status 0 marks a visit that got no answer, so the list keeps one entry for
                    // each visit that sends a request, in order.
                    pages.append({0, QString()});
                }
            }
        });
    }
    void token_issued(const QString& token) override
    {
        // Issued, refused and browser events share one list, which lets a test check their order
        // and not just that they happened.
        events.append(QStringLiteral("issued ") + token);
    }
    void token_refused() override { events.append(QStringLiteral("refused")); }

    // The pages shown since the last call.
    QList<std::pair<int, QString>> visited()
    {
        // Joining first makes sure that the last page is in the list. The list is then emptied, so
        // a test with several logins sees the pages of each one apart.
        if (visitor.joinable())
            visitor.join();
        const std::lock_guard lock(mutex);
        return std::exchange(pages, {});
    }

    // By default the browser asks for its icon first and then follows a good redirect, so ordinary
    // logins also prove that a stray request does not end the wait.
    QStringList visits = {QStringLiteral("favicon.ico"), QStringLiteral("?state=STATE&code=") +
                                                             QString::fromLatin1(CODE) +
                                                             QStringLiteral("&scope=x")};
    QList<QUrl> opened;
    QStringList events;

private:
    std::thread visitor;
    // Guards the pages only; the other lists are not touched by the visitor thread.
    std::mutex mutex;
    QList<std::pair<int, QString>> pages;
};

// Gives each test a fake Google that accepts everything, a backup file on disk and a browser that
// signs in. The constructor's body runs after all members are built, so it can use the ready
// replies, the data and the folder declared further down.
class GoogleDriveTest : public testing::Test {
protected:
    GoogleDriveTest()
    {
        // The tokens and the folder of the test's own; the upload's address
        // and session are the fake's.
        drive.answer(Step::Exchange,
                     jsonReply(200, "{\"access_token\":\"" + ACCESS + "\",\"refresh_token\":\"" +
                                        REFRESH.toLatin1() + "\"}"));
        // An answer stays in force for its step until another replaces it, so tests that upload
        // several times change only what differs.
        drive.answer(Step::Refresh, refreshed);
        drive.answer(Step::Search, jsonReply(200, json(R"({"files":[]})")));
        drive.answer(Step::Create, jsonReply(200, json(R"({"id":"folder-new"})")));
        drive.answer(Step::Put, uploaded);
        // The first value is how long a login waits for its redirect, cut here so that the
        // deadline can be tested in seconds.
        google_drive::install_timeouts({1500ms, 2s});
        QFile file(backup());
        (void)file.open(QIODevice::WriteOnly);
        file.write(data);
    }
    // The timeouts outlive the fixture, so the defaults are put back for whatever test runs next
    // in this process.
    ~GoogleDriveTest() override { google_drive::install_timeouts(google_drive::DEFAULT_TIMEOUTS); }

    QString backup() const { return folder.filePath(QStringLiteral("backup_20260101_1200.db")); }

    // An empty token asks for a login in the browser, and an empty path stands for the fixture's
    // own backup.
    QString upload(const QString& token = {}, const QString& path = {})
    {
        return google_drive::upload_backup(path.isEmpty() ? backup() : path,
                                           QStringLiteral("baza_danych_20260101_1200.db"), token,
                                           browser, cancel);
    }

    // The message of the GoogleDriveError that the upload ends with.
    QString failure(const QString& token = {})
    {
        // Only a GoogleDriveError is caught; any other exception leaves the helper and fails the
        // test. An upload that succeeds is recorded as a failure too, and the empty text returned
        // then matches no expected message.
        try {
            upload(token);
        } catch (const google_drive::GoogleDriveError& error) {
            return error.message();
        }
        ADD_FAILURE() << "no GoogleDriveError";
        return {};
    }

    // Gives method and path without the query, so "/drive/v3/files?fields=id" is listed as "POST
    // /drive/v3/files". Tests that care about the query read the request's target instead.
    QList<QByteArray> paths() const
    {
        QList<QByteArray> seen;
        for (const auto& request : drive.requests())
            seen.append(request.method + ' ' + request.path());
        return seen;
    }

    // Keeps the requests of all uploads in a test, so a test with several of them notes the count
    // beforehand and looks only at what came after.
    testenv::FakeGoogle drive;
    testenv::ScopedEnv id{"ZEQ_GOOGLE_CLIENT_ID", CLIENT_ID};
    testenv::ScopedEnv secret{"ZEQ_GOOGLE_CLIENT_SECRET", CLIENT_SECRET};
    testenv::ScopedEnv auth{"ZEQ_GOOGLE_AUTH_URL", QByteArray("https://logowanie.example/auth")};

    // Carries no refresh token, unlike the answer to the exchange, so it also serves to show what
    // a login does without one.
    const FakeHttpServer::Reply refreshed = jsonReply(200, "{\"access_token\":\"" + ACCESS + "\"}");
    const FakeHttpServer::Reply uploaded = jsonReply(200, json(R"({"id":"plik-1"})"));

    QTemporaryDir folder;
    // 15 characters repeated 5000 times make a body of 75,000 bytes.
    QByteArray data = QByteArray("SQLite format 3").repeated(5000);
    FakeBrowser browser;
    // Atomic because the cancel test sets it from another thread while the upload is reading it.
    std::atomic<bool> cancel = false;
};

} // namespace

TEST_F(GoogleDriveTest, FirstLoginAsksForConsentAndExchangesTheCodeForTheSameRedirect)
{
    const testenv::LogCapture log;

    EXPECT_EQ(upload(), QStringLiteral("plik-1"));

    ASSERT_EQ(browser.opened.size(), 1);
    const QUrl opened = browser.opened[0];
    EXPECT_EQ(opened.toString(QUrl::RemoveQuery), QStringLiteral("https://logowanie.example/auth"));
    const auto query = QUrlQuery(opened).queryItems(QUrl::FullyDecoded);
    QStringList keys;
    for (const auto& [key, value] : query)
        keys.append(key);
    // Compares the order of the parameters as well as their names.
    EXPECT_EQ(keys,
              QStringList({"client_id", "redirect_uri", "response_type", "scope", "state",
                           "code_challenge", "code_challenge_method", "access_type", "prompt"}));
    const QUrlQuery consent(opened);
    // Decoded in full, since the address travels percent-encoded inside the query; the check on
    // the encoded form below covers that side.
    const QString redirect = consent.queryItemValue("redirect_uri", QUrl::FullyDecoded);
    EXPECT_THAT(redirect.toStdString(), testing::MatchesRegex(R"(http://127\.0\.0\.1:[0-9]+/)"));
    EXPECT_THAT(opened.toEncoded().toStdString(),
                HasSubstr("redirect_uri=http%3A%2F%2F127.0.0.1%3A"));
    EXPECT_EQ(consent.queryItemValue("client_id"), QString::fromLatin1(CLIENT_ID));
    EXPECT_EQ(consent.queryItemValue("scope", QUrl::FullyDecoded),
              QStringLiteral("https://www.googleapis.com/auth/drive.file"));
    // These are lengths of unpadded base64url, which holds 6 bits a character: 16 bytes (128 bits)
    // take 22 characters, and the 32 bytes of a SHA-256 hash take 43.
    EXPECT_EQ(consent.queryItemValue("state").size(), 22);
    EXPECT_EQ(consent.queryItemValue("code_challenge").size(), 43);
    EXPECT_EQ(consent.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
    EXPECT_EQ(consent.queryItemValue("access_type"), QStringLiteral("offline"));
    EXPECT_EQ(consent.queryItemValue("prompt"), QStringLiteral("consent"));

    const auto pages = browser.visited();
    ASSERT_EQ(pages.size(), 2);
    // The 404 must not end the login: the redirect that follows it is still served.
    EXPECT_EQ(pages[0].first, 404) << "the icon request is no redirect";
    EXPECT_EQ(pages[1].first, 200);
    EXPECT_THAT(pages[1].second.toStdString(), HasSubstr("<h1>Zalogowano do Dysku Google</h1>"));

    // The exchange is the first request the fake sees, because the consent page is opened by the
    // browser and not fetched by the program.
    const FakeHttpServer::Request exchange = drive.requests()[0];
    EXPECT_EQ(exchange.header("Content-Type"), "application/x-www-form-urlencoded");
    const auto fields =
        QUrlQuery(QString::fromLatin1(exchange.body)).queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(fields.size(), 6);
    EXPECT_EQ(fields[0], std::pair(QStringLiteral("client_id"), QString::fromLatin1(CLIENT_ID)));
    EXPECT_EQ(fields[1],
              std::pair(QStringLiteral("client_secret"), QString::fromLatin1(CLIENT_SECRET)));
    EXPECT_EQ(fields[2],
              std::pair(QStringLiteral("grant_type"), QStringLiteral("authorization_code")));
    EXPECT_EQ(fields[3], std::pair(QStringLiteral("code"), QString::fromLatin1(CODE)));
    // Must be the very address sent to the consent page, port included, since OAuth has the server
    // compare the two.
    EXPECT_EQ(fields[4], std::pair(QStringLiteral("redirect_uri"), redirect));
    EXPECT_EQ(fields[5].first, QStringLiteral("code_verifier"));
    // 64 bytes take 86 characters in unpadded base64url, within the 43 to 128 that PKCE allows for
    // a verifier.
    EXPECT_EQ(fields[5].second.size(), 86);
    // Repeats the server's side of PKCE: the hash of the verifier sent now has to equal the
    // challenge sent with the consent page.
    EXPECT_EQ(QCryptographicHash::hash(fields[5].second.toLatin1(), QCryptographicHash::Sha256)
                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
              consent.queryItemValue("code_challenge").toLatin1());

    EXPECT_EQ(browser.events, QStringList({"browser", "issued " + REFRESH}));

    // Nothing that opens the account reaches the log.
    for (const QString& line : log.lines()) {
        // The word "Bearer" is on the list to catch a logged authorization header even if its
        // token were cut or masked.
        for (const QByteArray& secret :
             {QByteArray(ACCESS), REFRESH.toLatin1(), CODE, CLIENT_SECRET,
              fields[5].second.toLatin1(), QByteArray("Bearer")})
            EXPECT_FALSE(line.contains(QString::fromLatin1(secret))) << line.toStdString();
    }
}

TEST_F(GoogleDriveTest, UploadSendsItsFiveRequestsInOrder)
{
    upload();

    EXPECT_EQ(paths(),
              QList<QByteArray>({"POST /token", "GET /drive/v3/files", "POST /drive/v3/files",
                                 "POST /upload/drive/v3/files", "PUT /put"}));
    const auto requests = drive.requests();
    const QByteArray bearer = "Bearer " + ACCESS;

    // The target holds just a path and a query, so the part after the question mark is put behind
    // "/?" to make an address that QUrl can take apart.
    const auto search = QUrlQuery(QUrl::fromEncoded("/?" + requests[1].target.split('?').value(1)));
    EXPECT_EQ(
        search.queryItemValue("q", QUrl::FullyDecoded),
        QStringLiteral("name = 'ZEQ_BACKUPS' and mimeType = 'application/vnd.google-apps.folder' "
                       "and 'root' in parents and trashed = false"));
    EXPECT_EQ(search.queryItemValue("fields", QUrl::FullyDecoded), QStringLiteral("files(id)"));
    EXPECT_EQ(requests[1].header("Authorization"), bearer);

    EXPECT_EQ(requests[2].target, "/drive/v3/files?fields=id");
    EXPECT_EQ(requests[2].header("Authorization"), bearer);
    EXPECT_EQ(requests[2].header("Content-Type"), "application/json");
    // Names no parent: Drive then puts the folder in the user's root, which is where the search
    // above looks for it next time.
    EXPECT_EQ(requests[2].body,
              R"({"name":"ZEQ_BACKUPS","mimeType":"application/vnd.google-apps.folder"})");

    EXPECT_EQ(requests[3].target, "/upload/drive/v3/files?uploadType=resumable");
    EXPECT_EQ(requests[3].header("Authorization"), bearer);
    EXPECT_EQ(requests[3].header("X-Upload-Content-Type"), "application/x-sqlite3");
    // The size is announced before any data is sent and has to agree with the Content-Length of
    // the PUT below.
    EXPECT_EQ(requests[3].header("X-Upload-Content-Length"), QByteArray::number(data.size()));
    EXPECT_EQ(requests[3].header("Content-Type"), "application/json");
    // The parent is the id from the fake's answer to the folder's creation, which shows that the
    // answer was read.
    EXPECT_EQ(requests[3].body,
              R"({"name":"baza_danych_20260101_1200.db","parents":["folder-new"]})");

    EXPECT_EQ(requests[4].target, "/put?upload_id=u1");
    // The session address with its upload_id is enough for the PUT, so the access token is not
    // sent along; a header that is absent reads as empty.
    EXPECT_EQ(requests[4].header("Authorization"), QByteArray());
    EXPECT_EQ(requests[4].header("Content-Type"), "application/x-sqlite3");
    EXPECT_EQ(requests[4].header("Content-Length"), QByteArray::number(data.size()));
    // Compared as a plain truth value, so a mismatch does not print two bodies of 75,000 bytes.
    EXPECT_TRUE(requests[4].body == data);
}

TEST_F(GoogleDriveTest, KeptTokenIsRefreshedWithoutBrowserAndTheFirstFolderFoundServes)
{
    // Drive allows several folders of the same name. The first one listed is used, and the request
    // that would create a folder drops out, leaving four.
    drive.answer(Step::Search,
                 jsonReply(200, json(R"({"files":[{"id":"pierwszy"},{"id":"drugi"}]})")));

    upload(REFRESH);

    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_TRUE(browser.events.isEmpty()) << "a refreshed token is not written again";
    EXPECT_EQ(paths(), QList<QByteArray>({"POST /token", "GET /drive/v3/files",
                                          "POST /upload/drive/v3/files", "PUT /put"}));
    const auto fields = QUrlQuery(QString::fromLatin1(drive.requests()[0].body)).queryItems();
    // Skips the first two fields and compares the rest, so nothing may follow the refresh token.
    EXPECT_EQ(fields.mid(2), (QList<std::pair<QString, QString>>{{"grant_type", "refresh_token"},
                                                                 {"refresh_token", REFRESH}}));
    // With no folder to create, the start of the upload moves up from fourth to third place.
    EXPECT_THAT(drive.requests()[2].body.toStdString(), HasSubstr(R"("parents":["pierwszy"])"));
}

TEST_F(GoogleDriveTest, RefusedTokenIsForgottenAndTheLoginRunsInTheSameCall)
{
    // An invalid_grant is the one refusal that leads to a new login; the table of sign-in failures
    // below shows others that end the upload.
    drive.answer(
        Step::Refresh,
        jsonReply(
            400,
            json(R"({"error":"invalid_grant","error_description":"Token has been expired"})")));
    const testenv::LogCapture log;

    EXPECT_EQ(upload(QStringLiteral("stary")), QStringLiteral("plik-1"));

    // The old token is reported as refused before the browser opens, and the new one is issued
    // only after that, all within one call.
    EXPECT_EQ(browser.events, QStringList({"refused", "browser", "issued " + REFRESH}));
    EXPECT_EQ(log.lines().filter(QStringLiteral("wygasł")),
              QStringList{QStringLiteral("INFO Main.google_drive: Token Dysku Google wygasł lub "
                                         "został odwołany - ponowne logowanie")});
}

TEST_F(GoogleDriveTest, SignInFailuresTellTheUserWhy)
{
    const QString refreshFailed = QStringLiteral("Nie można odświeżyć dostępu do Dysku Google: ");
    const QString loginFailed = QStringLiteral("Logowanie do Google nie powiodło się: ");
    const QString code = QStringLiteral("&code=") + QString::fromLatin1(CODE);
    // A row with a token tests the refresh, a row without one the login. An absent reply leaves
    // the fake's answer as it was, which does no harm because such rows stop before that step or
    // never take it. An empty heading means that no browser page is expected.
    const struct {
        const char* name;
        QString token;
        std::optional<FakeHttpServer::Reply> refresh;
        QStringList visits;
        std::optional<FakeHttpServer::Reply> exchange;
        QString message;
        QString heading;
        int tokenRequests;
    } cases[] = {
        {"refresh refused otherwise",
         REFRESH,
         jsonReply(401,
                   json(R"({"error":"unauthorized_client","error_description":"Zły klient"})")),
         {},
         {},
         refreshFailed + "Zły klient",
         {},
         1},
        {"refresh refused without a description",
         REFRESH,
         jsonReply(400, json(R"({"error":"invalid_request"})")),
         {},
         {},
         refreshFailed + "invalid_request",
         {},
         1},
        {"refresh answered with no JSON",
         REFRESH,
         FakeHttpServer::Reply{503, {}, "<html>"},
         {},
         {},
         refreshFailed + "HTTP 503",
         {},
         1},
        {"refresh answered with JSON that is no object",
         REFRESH,
         jsonReply(400, json(R"(["invalid_grant"])")),
         {},
         {},
         refreshFailed + "HTTP 400",
         {},
         1},
        {"consent refused",
         {},
         {},
         {"?state=STATE&error=access_denied"},
         {},
         "Nie udzielono programowi dostępu do Dysku Google.",
         "Logowanie przerwane",
         0},
        {"login failed at Google",
         {},
         {},
         {"?state=STATE&error=server_error"},
         {},
         loginFailed + "server_error",
         "Logowanie przerwane",
         0},
        {"wrong state",
         {},
         {},
         {"?state=inny" + code},
         {},
         "Niepoprawna odpowiedź logowania Google. Spróbuj ponownie.",
         "Zalogowano do Dysku Google",
         0},
        {"no state",
         {},
         {},
         {"?" + code.mid(1)},
         {},
         "Niepoprawna odpowiedź logowania Google. Spróbuj ponownie.",
         "Zalogowano do Dysku Google",
         0},
        {"exchange refused",
         {},
         {},
         {"?state=STATE" + code},
         jsonReply(400, json(R"({"error":"invalid_grant","error_description":"Bad Request"})")),
         loginFailed + "Bad Request",
         "Zalogowano do Dysku Google",
         1},
        {"exchange without a refresh token",
         {},
         {},
         {"?state=STATE" + code},
         jsonReply(200, "{\"access_token\":\"" + ACCESS + "\"}"),
         "Google nie zwrócił tokenu odświeżania. Spróbuj ponownie.",
         "Zalogowano do Dysku Google",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake still holds the requests of the rows before, so only those from here on are
        // counted.
        const int before = int(drive.requests().size());
        if (c.refresh)
            drive.answer(Step::Refresh, *c.refresh);
        if (c.exchange)
            drive.answer(Step::Exchange, *c.exchange);
        browser.visits = c.visits;
        browser.events.clear();

        EXPECT_EQ(failure(c.token), c.message);

        const auto requests = drive.requests().mid(before);
        // Counts every request of the row, not just those for tokens, so a search for the folder
        // after a failed sign-in would show up as one too many.
        EXPECT_EQ(requests.size(), c.tokenRequests) << "nothing after a failed sign-in";
        // These failures say nothing final about the kept token, so the listener must not be told
        // to forget it, nor be handed a new one.
        EXPECT_FALSE(browser.events.contains(QStringLiteral("refused")));
        EXPECT_TRUE(browser.events.filter(QStringLiteral("issued")).isEmpty());
        // Called for each row, even those that check no page, so that no page is left over for the
        // next.
        const auto pages = browser.visited();
        if (!c.heading.isEmpty()) {
            ASSERT_EQ(pages.size(), 1);
            EXPECT_THAT(pages[0].second.toStdString(),
                        HasSubstr(("<h1>" + c.heading + "</h1>").toStdString()));
        }
    }
}

TEST_F(GoogleDriveTest, LoginWithoutRedirectEndsAtTheDeadlineAndFreesThePort)
{
    // The icon alone is not a redirect, so the login keeps waiting until its time runs out.
    browser.visits = {QStringLiteral("favicon.ico")};
    const auto start = Clock::now();

    // The text speaks of five minutes although the wait is cut to 1.5 seconds here: it is fixed
    // and not worked out from the timeout.
    EXPECT_EQ(failure(),
              QStringLiteral("Nie zalogowano do Google w ciągu 5 minut. Spróbuj ponownie."));

    // 100 ms below the 1500 ms set by the fixture, to allow for timer slack.
    EXPECT_GE(Clock::now() - start, 1400ms);
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_TRUE(drive.requests().isEmpty());
    const quint16 port =
        QUrl(QUrlQuery(browser.opened[0]).queryItemValue("redirect_uri", QUrl::FullyDecoded))
            .port();
    QTcpServer again;
    // Listening on the same port works only if the login has closed its own server, even though it
    // ended by an error.
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, port));
}

TEST_F(GoogleDriveTest, SilentConnectionIsDroppedAndTheRedirectServedAfterIt)
{
    // A login wait of 10 seconds keeps the deadline out of play, so what ends the silence is the
    // limit on a single connection.
    google_drive::install_timeouts({10s, 2s});
    browser.visits.prepend(QStringLiteral("SILENT"));
    const auto start = Clock::now();

    EXPECT_EQ(upload(), QStringLiteral("plik-1"));

    // The lower bound shows that the silent connection was given its time, about three seconds;
    // the upper one that the requests behind it were served soon after.
    EXPECT_GE(Clock::now() - start, 2900ms);
    EXPECT_LT(Clock::now() - start, 5s);
}

TEST_F(GoogleDriveTest, UnreachableServicesAndRefusalsOfDrive)
{
    const QString driveRefused = QStringLiteral("Dysk Google odrzucił żądanie: ");
    drive.answer(
        Step::Search,
        jsonReply(403, json(R"({"error":{"code":403,"message":"Brak uprawnień do pliku."}})")));
    EXPECT_EQ(failure(REFRESH), driveRefused + "Brak uprawnień do pliku.");
    // An empty message counts as none, so the status is shown instead.
    drive.answer(Step::Search, jsonReply(403, json(R"({"error":{"code":403,"message":""}})")));
    EXPECT_EQ(failure(REFRESH), driveRefused + "HTTP 403");
    drive.answer(Step::Search, FakeHttpServer::Reply{500, {}, "Internal Server Error"});
    EXPECT_EQ(failure(REFRESH), driveRefused + "HTTP 500");

    {
        // The fake's addresses were already in use for the uploads above, so this works only
        // because the address is read anew at each upload.
        const testenv::ScopedEnv closed("ZEQ_GOOGLE_API_URL",
                                        QByteArray("http://127.0.0.1:") +
                                            QByteArray::number(testenv::closedPort()));
        // Only the start is compared, as the rest of the text comes from the failed connection.
        EXPECT_THAT(
            failure(REFRESH).toStdString(),
            testing::StartsWith("Brak połączenia z Dyskiem Google: Nie można połączyć się"));
    }
    {
        const testenv::ScopedEnv closed("ZEQ_GOOGLE_TOKEN_URL",
                                        QByteArray("http://127.0.0.1:") +
                                            QByteArray::number(testenv::closedPort()) + "/token");
        // The same failure at the token address speaks of Google and not of Dysk Google, which
        // tells the two services apart.
        EXPECT_THAT(failure(REFRESH).toStdString(),
                    testing::StartsWith("Brak połączenia z Google: Nie można połączyć się"));
    }
    {
        // The token endpoint receives the client secret: https only.
        const testenv::ScopedEnv plain("ZEQ_GOOGLE_TOKEN_URL",
                                       QByteArray("http://oauth.example/token"));
        EXPECT_EQ(failure(REFRESH),
                  QStringLiteral(
                      "Brak połączenia z Google: Adres usługi musi zaczynać się od https://."));
    }
}

TEST_F(GoogleDriveTest, UnexpectedAnswersFailWithOurText)
{
    // The reverse of failure(): here a GoogleDriveError is the wrong outcome. Its handler stands
    // first so that it is not taken for an ordinary exception.
    const auto unexpected = [this](const QString& path) -> QString {
        try {
            upload(REFRESH, path);
        } catch (const google_drive::GoogleDriveError& error) {
            ADD_FAILURE() << "a GoogleDriveError: " << error.what();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        ADD_FAILURE() << "no failure";
        return {};
    };

    // The start succeeds but gives no Location header, so there is no address to send the file to
    // and the PUT must not happen.
    drive.answer(Step::Start, FakeHttpServer::Reply{200, {{"X-Nothing", "1"}}, ""});
    EXPECT_EQ(unexpected({}), QStringLiteral("Dysk Google nie podał adresu wysyłania pliku."));
    EXPECT_FALSE(paths().contains("PUT /put"));
    // Takes the replacement away, and the fake answers the start by itself again; the cases below
    // need that to get as far as the PUT.
    drive.answer(Step::Start, std::nullopt);

    drive.answer(Step::Put, jsonReply(200, json(R"({"name":"x"})")));
    EXPECT_EQ(unexpected({}), QStringLiteral("Dysk Google nie podał identyfikatora pliku."));
    drive.answer(Step::Put, jsonReply(200, json("nie json")));
    EXPECT_EQ(unexpected({}), QStringLiteral("Odpowiedź Google nie jest obiektem JSON."));

    // The broken answer to the PUT stays set from here on, which does not matter because the
    // remaining cases fail before reaching it.
    drive.answer(Step::Refresh, jsonReply(200, json(R"({"token_type":"Bearer"})")));
    EXPECT_EQ(unexpected({}), QStringLiteral("Google nie zwrócił tokenu dostępu."));
    // Put back so that the last case gets past the sign-in and fails on the file alone.
    drive.answer(Step::Refresh, refreshed);

    const int before = int(drive.requests().size());
    EXPECT_THAT(unexpected(folder.filePath("brak.db")).toStdString(),
                testing::StartsWith("Nie można otworzyć pliku "));
    EXPECT_EQ(paths().mid(before),
              QList<QByteArray>({"POST /token", "GET /drive/v3/files", "POST /drive/v3/files"}))
        << "the sign-in and the folder come first, no upload request after";
}

TEST_F(GoogleDriveTest, EmptyFileTakesAllTheSteps)
{
    // Emptied together with the file on disk, so that the expected content and the file stay the
    // same.
    data.clear();
    QFile file(backup());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();

    EXPECT_EQ(upload(), QStringLiteral("plik-1"));

    const auto requests = drive.requests();
    // Asserted, since the lines below index the list. A file of zero bytes still needs its PUT, or
    // no file would be made on Drive.
    ASSERT_EQ(requests.size(), 5);
    EXPECT_EQ(requests[3].header("X-Upload-Content-Length"), "0");
    EXPECT_EQ(requests[4].header("Content-Length"), "0");
    EXPECT_TRUE(requests[4].body.isEmpty());
}

TEST_F(GoogleDriveTest, CancelEndsTheLoginWaitAndASlowUploadWithinASecond)
{
    // Both limits lie far beyond the 10-second delay of the answer, so only the cancel can end
    // either wait in time.
    google_drive::install_timeouts({30s, 30s});
    FakeHttpServer::Reply slow = uploaded;
    slow.delay = 10s;
    drive.answer(Step::Put, slow);
    // The first round has no token and stops at the login; the second refreshes its token and
    // stops at the slow PUT.
    for (const bool atLogin : {true, false}) {
        SCOPED_TRACE(atLogin ? "waiting for the redirect" : "sending the file");
        // The flag is still set from the round before and would cancel the next upload at once.
        cancel = false;
        // With no visits the browser opens but never follows the redirect, which leaves the login
        // waiting.
        browser.visits = {};
        std::thread canceller([this] {
            std::this_thread::sleep_for(400ms);
            cancel = true;
        });
        const auto start = Clock::now();
        EXPECT_THROW(upload(atLogin ? QString() : REFRESH), google_drive::Cancelled);
        // The cancel comes after 400 ms, and the upload has one second from then to notice it:
        // 1400 ms in all.
        EXPECT_LT(Clock::now() - start, 1400ms);
        // Reached even when the checks above fail, as they do not leave the test; a thread
        // destroyed unjoined would end the program.
        canceller.join();
        browser.visited();
    }
}

TEST(GoogleDriveAnswers, ErrorDetailsAndInvalidGrantReadOnlyObjects)
{
    // Details come from the description, then from the error's own text or its message, and last
    // from the status: {"error":{"code":401}} has none of the texts and gives "HTTP 401". JSON
    // that is no object counts as no details, even if it contains the words invalid_grant.
    const struct {
        int status;
        QByteArray body;
        QString details;
        bool invalidGrant;
    } cases[] = {
        {400, R"({"error":"invalid_grant","error_description":"Bad"})", "Bad", true},
        {400, R"({"error":"invalid_grant"})", "invalid_grant", true},
        {401, R"({"error":{"message":"Niedozwolone"}})", "Niedozwolone", false},
        {401, R"({"error":{"code":401}})", "HTTP 401", false},
        {400, R"({"error":""})", "HTTP 400", false},
        {400, R"(["invalid_grant"])", "HTTP 400", false},
        {400, R"("invalid_grant")", "HTTP 400", false},
        {502, "Bad Gateway", "HTTP 502", false},
        {400, "", "HTTP 400", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.constData());
        http::Response response;
        response.status = c.status;
        response.body = c.body;
        EXPECT_EQ(google_drive::error_details(response), c.details);
        EXPECT_EQ(google_drive::is_invalid_grant(response), c.invalidGrant);
    }
}

TEST(GoogleDriveLogin, OldTokenFileMovesIntoThePasswordStore)
{
    const QString path = google_drive::token_path();
    const QString entry = google_drive::TOKEN_ENTRY;
    auto& store = testenv::passwordStore();

    EXPECT_FALSE(google_drive::is_connected());
    EXPECT_EQ(google_drive::saved_login().token, QString());

    // A file alone is enough to count as connected. Reading the login then moves its token into
    // the store and deletes the file, so the last check of this part rests on the store's entry.
    testenv::writeFile(path, R"({"refresh_token": "z-pliku"})");
    EXPECT_TRUE(google_drive::is_connected());
    EXPECT_EQ(google_drive::saved_login().token, QStringLiteral("z-pliku"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(store.entries().value(entry), QStringLiteral("z-pliku"));
    EXPECT_TRUE(google_drive::is_connected());

    // An array, text that is no JSON, an empty token and a byte that is not valid UTF-8: none
    // yields a token, so the one stored before is used and the useless file is removed.
    for (const QByteArray& broken :
         {QByteArray("[1]"), QByteArray("nie json"), QByteArray(R"({"refresh_token": ""})"),
          QByteArray("{\"refresh_token\": \"\xff\"}")}) {
        SCOPED_TRACE(broken.constData());
        testenv::writeFile(path, broken);
        EXPECT_TRUE(google_drive::is_connected()) << "the file is not read";
        EXPECT_EQ(google_drive::saved_login().token, QStringLiteral("z-pliku"))
            << "the store's serves";
        EXPECT_FALSE(QFileInfo::exists(path));
    }

    // The file's token wins over the older "z-pliku" in the store. Since it could not be stored,
    // the file has to stay: deleting it would lose the only copy.
    store.refuseWrites(QStringLiteral("Magazyn zablokowany."));
    testenv::writeFile(path, R"({"refresh_token": "nowszy"})");
    const google_drive::SavedLogin kept = google_drive::saved_login();
    EXPECT_EQ(kept.token, QStringLiteral("nowszy")) << "the file's token serves this backup";
    EXPECT_FALSE(kept.failure);
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST(GoogleDriveLogin, UnreadableStoreIsAFailureOfItsOwn)
{
    testenv::passwordStore().failReads(QStringLiteral("Brak usługi haseł."));

    const google_drive::SavedLogin login = google_drive::saved_login();

    // The reason is handed back in the result rather than thrown, which keeps a store that cannot
    // be read apart from one that holds no token.
    EXPECT_EQ(login.failure, QStringLiteral("Brak usługi haseł."));
    EXPECT_FALSE(google_drive::is_connected());
}

TEST(GoogleDriveLogin, DisconnectForgetsTheEntryAndAnyFile)
{
    auto& store = testenv::passwordStore();
    // Nothing is kept yet, and forgetting nothing must not be an error.
    google_drive::disconnect();

    store.put(google_drive::TOKEN_ENTRY, QStringLiteral("t"));
    // The file holds no token at all, yet it has to go too, because its mere presence would count
    // as connected.
    testenv::writeFile(google_drive::token_path(), "{}");
    google_drive::disconnect();
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(google_drive::token_path()));
    EXPECT_FALSE(google_drive::is_connected());

    store.put(google_drive::TOKEN_ENTRY, QStringLiteral("t"));
    // A refused removal has to reach the user in the store's own words. The entry is still there
    // afterwards, so the account goes on counting as connected.
    store.refuseRemovals(QStringLiteral("Odmowa."));
    try {
        google_drive::disconnect();
        ADD_FAILURE() << "no failure";
    } catch (const google_drive::GoogleDriveError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Odmowa."));
    }
    EXPECT_TRUE(google_drive::is_connected());
}
