/*
 * Logs the user in to Google through the browser and uploads one file to a folder on Google Drive.
 * An upload first gets an access token, from the saved refresh token or from a new login answered
 * on a local port; it then finds or creates the folder, opens a resumable upload, and streams the
 * file to the address Google returns. New and refused refresh tokens are reported to the listener,
 * while separate functions load or delete the saved one. Waits and requests share one cancel flag,
 * which ends them with Cancelled. Calls block, and the time limits are common to the whole
 * namespace.
 */
#include "Main/google_drive.h"

#include "Main/accounting/client.h"
#include "Main/config.h"
#include "Main/credentials.h"
#include "Main/fsutil.h"
#include "Main/logs.h"
#include "Main/site.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

namespace google_drive {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::ordered_json;
using std::chrono::milliseconds;

const logs::Logger logger(QStringLiteral("Main.google_drive"));

// Read when a login wait or a request is set up, so a replacement affects later ones and not those
// already running.
Timeouts timeouts = DEFAULT_TIMEOUTS;

// How often a wait looks at the cancel flag.
constexpr milliseconds CANCEL_CHECK_INTERVAL{100};
// A browser that connected sends its request at once; a connection that has
// not sent it within this time is dropped, so that it cannot hold the login.
constexpr milliseconds SILENT_CONNECTION_LIMIT{3000};
// 16384 bytes. It is tested only while the head is still incomplete, before the next read.
constexpr qsizetype MAX_REDIRECT_REQUEST_SIZE = 16 << 10;

const QByteArray FORM_TYPE = "application/x-www-form-urlencoded";
const QByteArray JSON_TYPE = "application/json";

// The unexpected answers: shown after "Nieoczekiwany błąd: ".
class UnexpectedAnswer : public std::runtime_error {
public:
    explicit UnexpectedAnswer(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// The URL alphabet without "=" padding can go into a query unescaped, and is also the form PKCE
// prescribes for the challenge.
QString base64url(const QByteArray& bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// `bytes` must be a multiple of 4: the buffer starts uninitialized and is filled in whole 32-bit
// numbers, so a remainder would stay unfilled. The text is a third longer than the bytes: 16 bytes
// give 22 characters and 64 give 86.
QString random_base64url(qsizetype bytes)
{
    QByteArray random(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()),
                                          random.size() / qsizetype(sizeof(quint32)));
    return base64url(random);
}

// The answer's JSON when it is an object.
std::optional<ordered_json> object_of(const QByteArray& body)
{
    // With exceptions switched off, malformed input yields a discarded value, which is not an
    // object and so ends as nullopt like any other kind of JSON.
    auto parsed = ordered_json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (!parsed.is_object())
        return std::nullopt;
    return parsed;
}

// A text member; empty when absent or of another kind.
QString text_of(const ordered_json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get<std::string>());
}

// A text member of a success answer that must carry it.
QString required_text(const http::Response& response, const char* key, const QString& missing)
{
    const auto object = object_of(response.body);
    if (!object)
        throw UnexpectedAnswer(QStringLiteral("Odpowiedź Google nie jest obiektem JSON."));
    // An absent member, one of another kind and an empty text all arrive here as empty, so one
    // check covers the three.
    const QString text = text_of(*object, key);
    if (text.isEmpty())
        throw UnexpectedAnswer(missing);
    return text;
}

// Only 400 and above count as a refusal; whether a lower status is usable is decided by the member
// or header the caller then requires.
bool is_success(const http::Response& response)
{
    return response.status < 400;
}

QString http_status(const http::Response& response)
{
    return QStringLiteral("HTTP ") + QString::number(response.status);
}

QByteArray json_body(const ordered_json& body)
{
    return QByteArray::fromStdString(body.dump());
}

// "+" as a space, percent-decoded; empty values dropped, a repeated key
// keeping its last value.
Parameters query_parameters(const QByteArray& query)
{
    // For example, "code=4%2Fa&state=x&code=" gives code "4/a" and state "x": the last pair is
    // empty and is skipped before it could overwrite the first.
    Parameters parameters;
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        const auto decode = [](QByteArray text) {
            // The plus signs go first, so that an encoded one, "%2B", still comes out as a plus.
            return QUrl::fromPercentEncoding(text.replace('+', ' '));
        };
        const QString key = decode(equals < 0 ? pair : pair.left(equals));
        const QString value = equals < 0 ? QString() : decode(pair.mid(equals + 1));
        if (value.isEmpty())
            continue;
        const auto same =
            std::find_if(parameters.begin(), parameters.end(),
                         [&](const auto& parameter) { return parameter.first == key; });
        if (same != parameters.end())
            same->second = value;
        else
            parameters.append({key, value});
    }
    return parameters;
}

// Since query_parameters drops empty values, a value found in its result is not empty, and a
// parameter sent empty looks the same as one not sent.
std::optional<QString> parameter(const Parameters& parameters, const QString& key)
{
    for (const auto& [name, value] : parameters) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

// The heading goes into the markup unescaped, so pass only fixed text, as serve does, and nothing
// taken from the request.
QByteArray login_page(const QString& heading)
{
    return (QStringLiteral("<!doctype html><html lang=\"pl\"><head><meta charset=\"utf-8\">"
                           "<title>Kwedrix</title></head><body style=\"font-family: sans-serif; "
                           "margin: 3em\"><h1>") +
            heading +
            QStringLiteral("</h1><p>Możesz zamknąć to okno\ni wrócić do programu.</p></body>"
                           "</html>"))
        .toUtf8();
}

// The length is that of the encoded bytes, not of the characters; Polish letters take two bytes
// each in UTF-8, so counting characters would cut the page short.
QByteArray answer(const QByteArray& status, const QByteArray& type, const QByteArray& body)
{
    return "HTTP/1.0 " + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// The request head of one connection; none when the browser has not sent it
// by `deadline` or sends too much.
std::optional<QByteArray> request_head(QTcpSocket& socket, Clock::time_point deadline,
                                       const std::atomic<bool>& cancel)
{
    // Waits in slices of 100 ms so that a cancel is noticed quickly. A closed connection, a passed
    // deadline and an oversized head all end in nullopt, which drops just this connection; only a
    // cancel ends the whole login.
    QByteArray head;
    while (!head.contains("\r\n\r\n")) {
        if (cancel)
            throw Cancelled();
        if (head.size() > MAX_REDIRECT_REQUEST_SIZE || Clock::now() >= deadline ||
            socket.state() != QAbstractSocket::ConnectedState)
            return std::nullopt;
        if (socket.waitForReadyRead(int(CANCEL_CHECK_INTERVAL.count())))
            head += socket.readAll();
    }
    return head;
}

// write merely fills the socket's buffer, and the waits push it out, so that the caller can
// destroy the socket right afterwards. A browser that accepts nothing for one whole wait ends the
// loop, and the rest of the page is given up.
void send_answer(QTcpSocket& socket, const QByteArray& bytes)
{
    socket.write(bytes);
    while (socket.bytesToWrite() > 0 &&
           socket.waitForBytesWritten(int(SILENT_CONNECTION_LIMIT.count())))
        ;
    socket.disconnectFromHost();
    // Closing may already have finished inside disconnectFromHost, and there is nothing to wait
    // for on an unconnected socket.
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(int(CANCEL_CHECK_INTERVAL.count()));
}

// Serves one connection; the redirect's parameters when it carried one.
std::optional<Parameters> serve(QTcpSocket& socket, Clock::time_point deadline,
                                const std::atomic<bool>& cancel)
{
    const auto head =
        request_head(socket, std::min(deadline, Clock::now() + SILENT_CONNECTION_LIMIT), cancel);
    if (!head)
        return std::nullopt;
    // "GET /?code=abc&state=x HTTP/1.1" splits into method, target and version. value() returns an
    // empty array for a missing part, so a malformed line ends in the 404 below.
    const QList<QByteArray> requestLine = head->left(head->indexOf("\r\n")).split(' ');
    const QByteArray method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    const qsizetype question = target.indexOf('?');
    const Parameters parameters =
        question < 0 ? Parameters() : query_parameters(target.mid(question + 1));
    // Browsers also ask for things such as an icon; without a code or an error these get a 404 and
    // the login goes on waiting. The state is not compared here: authorize does that with the
    // returned parameters.
    const bool redirect = method == "GET" && (parameter(parameters, QStringLiteral("code")) ||
                                              parameter(parameters, QStringLiteral("error")));
    // The query carries the authorization code: it stays out of the log.
    logger.debug(QStringLiteral("Logowanie Google: %s %s - %s"),
                 {QString::fromLatin1(method), QString::fromLatin1(target.left(question)),
                  redirect ? QStringLiteral("200") : QStringLiteral("404")});
    if (!redirect) {
        send_answer(socket, answer("404 Not Found", "text/plain; charset=utf-8", "Not Found"));
        return std::nullopt;
    }
    const QString heading = parameter(parameters, QStringLiteral("code"))
                                ? QStringLiteral("Zalogowano do Dysku Google")
                                : QStringLiteral("Logowanie przerwane");
    send_answer(socket, answer("200 OK", "text/html; charset=utf-8", login_page(heading)));
    return parameters;
}

// The file older versions wrote: {"refresh_token": "…"}; none when it
// cannot be read as such.
std::optional<QString> file_token(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The parser refuses bytes that are not UTF-8.
    const auto object = object_of(file.readAll());
    if (!object)
        return std::nullopt;
    const QString token = text_of(*object, "refresh_token");
    if (token.isEmpty())
        return std::nullopt;
    return token;
}

// A missing file is not an error.
void remove_token_file()
{
    const QString path = token_path();
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is gone would look absent; the second test
    // makes sure it is removed too.
    if (!info.exists() && !info.isSymLink())
        return;
    QFile file(path);
    if (info.isDir() || !file.remove())
        throw fsutil::IoError(QStringLiteral("%1: %2").arg(
            info.isDir() ? QStringLiteral("To jest katalog") : file.errorString(), path));
}

} // namespace

GoogleDriveError::GoogleDriveError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

// Returns the previous limits, so that a caller can put them back later.
Timeouts install_timeouts(Timeouts replacement)
{
    std::swap(timeouts, replacement);
    return replacement;
}

QString auth_url()
{
    return site::address_setting("ZEQ_GOOGLE_AUTH_URL",
                                 "https://accounts.google.com/o/oauth2/v2/auth");
}

QString token_url()
{
    return site::address_setting("ZEQ_GOOGLE_TOKEN_URL", "https://oauth2.googleapis.com/token");
}

QString files_url()
{
    return site::address_setting("ZEQ_GOOGLE_API_URL", "https://www.googleapis.com") +
           QStringLiteral("/drive/v3/files");
}

QString upload_url()
{
    return site::address_setting("ZEQ_GOOGLE_API_URL", "https://www.googleapis.com") +
           QStringLiteral("/upload/drive/v3/files");
}

bool is_available()
{
    return !config::google_client_id().isEmpty() && !config::google_client_secret().isEmpty();
}

QString token_path()
{
    return QDir(config::data_dir()).filePath(QStringLiteral("google_drive_token.json"));
}

// A token file counts by its presence alone, without being read, because saved_login has yet to
// move or discard it.
bool is_connected()
{
    return QFileInfo(token_path()).isFile() || credentials::read(TOKEN_ENTRY).found();
}

void disconnect()
{
    // The stored entry goes first: if that fails, the exception leaves the file in place, and
    // is_connected keeps reporting a login that disconnect can be called on again.
    const credentials::Outcome removed = credentials::remove(TOKEN_ENTRY);
    if (!removed.ok())
        throw GoogleDriveError(removed.reason());
    remove_token_file();
}

// Moves a token from the old file into the credential store on the way. The second member of the
// result is set only when the store could not be read; an empty token without a reason means there
// is no saved login.
SavedLogin saved_login()
{
    if (QFileInfo(token_path()).isFile()) {
        const std::optional<QString> old = file_token(token_path());
        if (old) {
            // Written to the store before the file is deleted, so that at no moment is the token
            // in neither place.
            const credentials::Outcome moved = credentials::write(TOKEN_ENTRY, *old);
            if (!moved.ok()) {
                logger.warning(QStringLiteral("Logowanie Google zostaje w pliku: %s"),
                               {moved.reason()});
                // The file stays, so the token works now and the next call tries to move it again.
                return {*old, std::nullopt};
            }
        }
        // Reached after a successful move and also for a file with no usable token; in the second
        // case the store below may still hold a login.
        QFile::remove(token_path());
        if (old)
            return {*old, std::nullopt};
    }
    const credentials::Secret secret = credentials::read(TOKEN_ENTRY);
    if (secret.failed())
        return {{}, secret.reason()};
    return {secret.value(), std::nullopt};
}

// Google answers in two shapes. Drive sends {"error": {"message": "..."}}, while the token address
// sends {"error": "invalid_grant", "error_description": "..."}. The status, such as "HTTP 500",
// stands in when neither gives a text.
QString error_details(const http::Response& response)
{
    const auto object = object_of(response.body);
    if (!object)
        return http_status(response);
    const auto error = object->find("error");
    if (error != object->end() && error->is_object()) {
        const QString message = text_of(*error, "message");
        return message.isEmpty() ? http_status(response) : message;
    }
    // The description comes first because it is a sentence, while "error" is only a code.
    for (const char* key : {"error_description", "error"}) {
        if (const QString text = text_of(*object, key); !text.isEmpty())
            return text;
    }
    return http_status(response);
}

// The OAuth code for a refresh token that has expired or been revoked; access_token uses it to
// tell a needed new login from other refusals.
bool is_invalid_grant(const http::Response& response)
{
    const auto object = object_of(response.body);
    return object && text_of(*object, "error") == u"invalid_grant";
}

Parameters wait_for_redirect(QTcpServer& server, Clock::time_point deadline,
                             const std::atomic<bool>& cancel)
{
    for (;;) {
        if (cancel)
            throw Cancelled();
        // Rounds down to whole milliseconds, so less than one millisecond left already counts as
        // timed out.
        const auto remaining = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (remaining <= milliseconds(0))
            throw GoogleDriveError(
                QStringLiteral("Nie zalogowano do Google w ciągu 5 minut. Spróbuj ponownie."));
        // One wait may accept several connections; the later ones wait here.
        if (!server.hasPendingConnections() &&
            !server.waitForNewConnection(int(std::min(remaining, CANCEL_CHECK_INTERVAL).count())))
            continue;
        // nextPendingConnection hands out a socket that would otherwise live as long as the
        // server; owning it here closes each connection before the next is served.
        const std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        if (!socket)
            continue;
        // Connections are served one after another. One without a redirect returns nothing, and
        // the loop goes back to waiting under the same deadline.
        if (auto parameters = serve(*socket, deadline, cancel))
            return *parameters;
    }
}

// The cancel flag is held by reference and its address goes into each request, so it must outlive
// this object.
GoogleDrive::GoogleDrive(QString client_id, QString client_secret, QString refresh_token,
                         Listener& listener, const std::atomic<bool>& cancel)
    : client_id(std::move(client_id))
    , client_secret(std::move(client_secret))
    , refresh_token(std::move(refresh_token))
    , listener(listener)
    , cancel(cancel)
{
}

// Tries the saved refresh token first and falls through to a browser login only when there is none
// or Google answers invalid_grant.
QString GoogleDrive::access_token()
{
    const QString missing = QStringLiteral("Google nie zwrócił tokenu dostępu.");
    if (!refresh_token.isEmpty()) {
        const http::Response refreshed =
            token_request({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                           {QStringLiteral("refresh_token"), refresh_token}});
        if (is_success(refreshed))
            return required_text(refreshed, "access_token", missing);
        // Other refusals, such as HTTP 500, may pass, so they end the upload but keep the saved
        // token. Falling through here would make the user log in again for a temporary fault.
        if (!is_invalid_grant(refreshed))
            throw GoogleDriveError(QStringLiteral("Nie można odświeżyć dostępu do Dysku Google: ") +
                                   error_details(refreshed));
        logger.info(
            QStringLiteral("Token Dysku Google wygasł lub został odwołany - ponowne logowanie"));
        // Cleared here and reported to the listener, so that a login abandoned below does not
        // leave the refused token to be tried again.
        refresh_token.clear();
        listener.token_refused();
    }
    const Tokens tokens = authorize();
    // Kept before the access token is used, so that the login outlives a
    // failed upload.
    refresh_token = tokens.refresh_token;
    listener.token_issued(tokens.refresh_token);
    if (!tokens.access_token)
        throw UnexpectedAnswer(missing);
    return *tokens.access_token;
}

// The OAuth authorization-code flow with PKCE: open the browser with a hash of a secret, receive a
// code on a local port, then exchange the code together with the secret itself. A code without the
// verifier cannot be exchanged.
GoogleDrive::Tokens GoogleDrive::authorize()
{
    // The resulting 86 characters lie within the 43 to 128 that PKCE allows. The challenge is the
    // hash of these characters, not of the random bytes behind them.
    const QString verifier = random_base64url(64);
    const QString challenge =
        base64url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
    // Sent with the login and expected back unchanged, which ties the redirect to this attempt.
    const QString state = random_base64url(16);
    QString redirect_uri;
    Parameters redirect;
    {
        // The block closes the port as soon as the redirect has arrived. Port 0 lets the system
        // pick a free one, and listening starts before the browser opens, so that a quick redirect
        // finds the port ready.
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0))
            throw UnexpectedAnswer(QStringLiteral("Nie można przyjąć logowania Google: ") +
                                   server.errorString());
        redirect_uri = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
        // "offline" asks for a refresh token, and "consent" makes Google issue one even to a user
        // who agreed before; without it a repeated login may bring only an access token, which is
        // rejected below.
        const QByteArray query = http::encode_form({
            {QStringLiteral("client_id"), client_id},
            {QStringLiteral("redirect_uri"), redirect_uri},
            {QStringLiteral("response_type"), QStringLiteral("code")},
            {QStringLiteral("scope"), QString::fromLatin1(SCOPE)},
            {QStringLiteral("state"), state},
            {QStringLiteral("code_challenge"), challenge},
            {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
            {QStringLiteral("access_type"), QStringLiteral("offline")},
            {QStringLiteral("prompt"), QStringLiteral("consent")},
        });
        listener.open_browser(QUrl::fromEncoded(auth_url().toLatin1() + '?' + query));
        // The time limit starts only now, after open_browser has returned.
        redirect = wait_for_redirect(server, Clock::now() + timeouts.login, cancel);
    }

    // Checked before the error or the code is used, so that nothing from a foreign redirect is
    // acted on. A missing state is an empty optional and compares unequal too.
    if (parameter(redirect, QStringLiteral("state")) != state)
        throw GoogleDriveError(
            QStringLiteral("Niepoprawna odpowiedź logowania Google. Spróbuj ponownie."));
    if (const auto error = parameter(redirect, QStringLiteral("error"))) {
        if (*error == u"access_denied")
            throw GoogleDriveError(
                QStringLiteral("Nie udzielono programowi dostępu do Dysku Google."));
        throw GoogleDriveError(QStringLiteral("Logowanie do Google nie powiodło się: ") + *error);
    }
    // The code is present here: serve returns only redirects with a code or an error, and an error
    // has thrown above. Google requires redirect_uri to equal the one used at login, port
    // included, hence the kept string.
    const http::Response exchanged = token_request({
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), parameter(redirect, QStringLiteral("code")).value_or(QString())},
        {QStringLiteral("redirect_uri"), redirect_uri},
        {QStringLiteral("code_verifier"), verifier},
    });
    if (!is_success(exchanged))
        throw GoogleDriveError(QStringLiteral("Logowanie do Google nie powiodło się: ") +
                               error_details(exchanged));
    const auto object = object_of(exchanged.body);
    if (!object)
        throw UnexpectedAnswer(QStringLiteral("Odpowiedź Google nie jest obiektem JSON."));
    // A missing access token is left for access_token to report, after it has passed the refresh
    // token on; throwing here would lose a valid login.
    Tokens tokens{text_of(*object, "refresh_token"), std::nullopt};
    if (tokens.refresh_token.isEmpty())
        throw GoogleDriveError(
            QStringLiteral("Google nie zwrócił tokenu odświeżania. Spróbuj ponownie."));
    if (const QString access = text_of(*object, "access_token"); !access.isEmpty())
        tokens.access_token = access;
    return tokens;
}

// The connection and each read get the same limit. The request stores a pointer to the cancel
// flag, not its current value, so a cancel raised during the transfer can be seen.
http::Request GoogleDrive::request_to(const QByteArray& method, const QString& url) const
{
    http::Request request;
    request.method = method;
    request.url = QUrl(url);
    request.connectTimeout = timeouts.request;
    request.readTimeout = timeouts.request;
    // A large copy may take longer than any cap; each wait is bounded.
    request.totalTimeout = milliseconds(0);
    request.cancel = &cancel;
    return request;
}

// Returns refusals to the caller instead of throwing, unlike request, because access_token has to
// recognise invalid_grant. Only connection failures and a cancel throw.
http::Response GoogleDrive::token_request(const http::Params& fields)
{
    http::Request request = request_to("POST", token_url());
    request.headers = {{"Content-Type", FORM_TYPE}};
    http::Params form = {{QStringLiteral("client_id"), client_id},
                         {QStringLiteral("client_secret"), client_secret}};
    form.append(fields);
    request.body = http::encode_form(form);
    try {
        // Checked before the client secret and tokens leave the program. Throwing HttpError inside
        // the try sends this case through the same logging and wrapping as a failed connection.
        if (!accounting::client::is_allowed_address(request.url))
            throw http::HttpError(http::HttpError::Kind::InvalidRequest,
                                  accounting::client::HTTPS_REQUIRED);
        const http::Response response = session.send(request);
        logger.info(QStringLiteral("Google: POST %s - HTTP %s"),
                    {request.url.toString(QUrl::RemoveQuery), QString::number(response.status)});
        return response;
    } catch (const http::HttpError& error) {
        // A cancel is the user's own choice, so it is neither logged as an error nor worded as a
        // lost connection.
        if (error.kind() == http::HttpError::Kind::Cancelled)
            throw Cancelled();
        logger.error(QStringLiteral("Google: POST %s - błąd połączenia: %s"),
                     {request.url.toString(QUrl::RemoveQuery), QString::fromUtf8(error.what())});
        throw GoogleDriveError(QStringLiteral("Brak połączenia z Google: ") +
                               QString::fromUtf8(error.what()));
    }
}

// Used for the Drive calls: what it returns has a status below 400, since refusals become
// GoogleDriveError with Google's own explanation.
http::Response GoogleDrive::request(const http::Request& request)
{
    // The address of an upload carries its key in the query.
    const QString shown = request.url.toString(QUrl::RemoveQuery);
    http::Response response;
    try {
        if (!accounting::client::is_allowed_address(request.url))
            throw http::HttpError(http::HttpError::Kind::InvalidRequest,
                                  accounting::client::HTTPS_REQUIRED);
        response = session.send(request);
    } catch (const http::HttpError& error) {
        if (error.kind() == http::HttpError::Kind::Cancelled)
            throw Cancelled();
        logger.error(QStringLiteral("Dysk Google: %s %s - błąd połączenia: %s"),
                     {QString::fromLatin1(request.method), shown, QString::fromUtf8(error.what())});
        throw GoogleDriveError(QStringLiteral("Brak połączenia z Dyskiem Google: ") +
                               QString::fromUtf8(error.what()));
    }
    logger.info(QStringLiteral("Dysk Google: %s %s - HTTP %s"),
                {QString::fromLatin1(request.method), shown, QString::number(response.status)});
    // Comes after the log line, so that the status of a refused request is recorded as well.
    if (!is_success(response))
        throw GoogleDriveError(QStringLiteral("Dysk Google odrzucił żądanie: ") +
                               error_details(response));
    return response;
}

// Looks for the folder directly under the root, outside the bin, and creates it when the list is
// empty. Drive allows several folders of one name; the first one listed is then used.
QString GoogleDrive::folder_id(const http::Headers& headers)
{
    // The name stands unescaped between apostrophes, so FOLDER_NAME must contain neither an
    // apostrophe nor a backslash.
    const QString search = QStringLiteral("name = '") + QString::fromLatin1(FOLDER_NAME) +
                           QStringLiteral("' and mimeType = '") +
                           QString::fromLatin1(FOLDER_MIME_TYPE) +
                           QStringLiteral("' and 'root' in parents and trashed = false");
    http::Request find = request_to("GET", files_url());
    find.url =
        http::with_query(find.url, {{QStringLiteral("q"), search},
                                    {QStringLiteral("fields"), QStringLiteral("files(id)")}});
    find.headers = headers;
    const http::Response found = request(find);
    const auto object = object_of(found.body);
    if (!object)
        throw UnexpectedAnswer(QStringLiteral("Odpowiedź Google nie jest obiektem JSON."));
    const auto files = object->find("files");
    if (files != object->end() && files->is_array() && !files->empty() &&
        files->front().is_object()) {
        const QString id = text_of(files->front(), "id");
        // A folder was found but cannot be addressed; creating another instead would add a
        // duplicate on each upload.
        if (id.isEmpty())
            throw UnexpectedAnswer(QStringLiteral("Dysk Google nie podał identyfikatora folderu."));
        return id;
    }

    // Reached only when no folder was listed. "fields" limits the answer to the one member read
    // from it.
    http::Request create = request_to("POST", files_url());
    create.url = http::with_query(create.url, {{QStringLiteral("fields"), QStringLiteral("id")}});
    create.headers = headers;
    create.headers.append({"Content-Type", JSON_TYPE});
    create.body = json_body({{"name", FOLDER_NAME}, {"mimeType", FOLDER_MIME_TYPE}});
    return required_text(request(create), "id",
                         QStringLiteral("Dysk Google nie podał identyfikatora folderu."));
}

// The steps depend on each other: the token authorizes the folder search, the folder's id goes
// into the upload's description, and the answer to that gives the address for the bytes. A login,
// if needed, therefore happens before the file is opened.
QString GoogleDrive::upload(const QString& path, const QString& name)
{
    const http::Headers headers = {{"Authorization", "Bearer " + access_token().toUtf8()}};
    const QString folder = folder_id(headers);

    // Must stay open until the PUT has finished, because that request streams from it instead of
    // holding the whole copy in memory.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fsutil::IoError(QStringLiteral("Nie można otworzyć pliku ") + path,
                              file.errorString());
    // Announced to Google here, before any content goes out, while the PUT takes its length from
    // the file again; the file must not change size in between.
    const QByteArray size = QByteArray::number(file.size());

    http::Request start = request_to("POST", upload_url());
    start.url =
        http::with_query(start.url, {{QStringLiteral("uploadType"), QStringLiteral("resumable")}});
    start.headers = headers;
    start.headers.append({{"X-Upload-Content-Type", BACKUP_MIME_TYPE},
                          {"X-Upload-Content-Length", size},
                          {"Content-Type", JSON_TYPE}});
    start.body = json_body(
        {{"name", name.toStdString()}, {"parents", ordered_json::array({folder.toStdString()})}});
    // A resumable upload begins with a request that carries only the name and folder; its answer
    // has the upload address in the Location header.
    const QByteArray location = request(start).header("Location");
    if (location.isEmpty())
        throw UnexpectedAnswer(QStringLiteral("Dysk Google nie podał adresu wysyłania pliku."));

    // The address itself authorizes the upload: no token goes with it.
    http::Request put = request_to("PUT", QString());
    // The address arrives already percent-encoded, and parsing it as such keeps its query
    // unchanged.
    put.url = QUrl::fromEncoded(location);
    put.headers = {{"Content-Type", BACKUP_MIME_TYPE}};
    put.stream = &file;
    put.streamSize = file.size();
    const QString id = required_text(request(put), "id",
                                     QStringLiteral("Dysk Google nie podał identyfikatora pliku."));
    logger.info(QStringLiteral("Kopia bazy %s wysłana na Dysk Google (id %s)"), {name, id});
    return id;
}

// Runs one whole upload with an object that lives only for this call. A refresh token obtained on
// the way therefore survives only through the listener, and an empty `refresh_token` leads
// straight to a browser login.
QString upload_backup(const QString& path, const QString& name, const QString& refresh_token,
                      Listener& listener, const std::atomic<bool>& cancel)
{
    GoogleDrive drive(config::google_client_id(), config::google_client_secret(), refresh_token,
                      listener, cancel);
    return drive.upload(path, name);
}

} // namespace google_drive
