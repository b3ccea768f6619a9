#pragma once

#include "Main/http.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>

class QTcpServer;

// Backups to the user's own Google Drive: the browser login (an
// authorization code with PKCE, its redirect caught on this computer), the
// refresh token kept in the system's password store, and the upload of a
// copy into the folder FOLDER_NAME, which is all the program can see there.
namespace google_drive {

inline constexpr char FOLDER_NAME[] = "ZEQ_BACKUPS";
inline constexpr char FOLDER_MIME_TYPE[] = "application/vnd.google-apps.folder";
inline constexpr char BACKUP_MIME_TYPE[] = "application/x-sqlite3";
inline constexpr char SCOPE[] = "https://www.googleapis.com/auth/drive.file";
// The password store's entry of the refresh token.
inline const QString TOKEN_ENTRY = QStringLiteral("google_drive_refresh_token");

// A failure the user is shown word for word; every other failure of the
// client counts as unexpected.
class GoogleDriveError : public std::runtime_error {
public:
    explicit GoogleDriveError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The upload was cancelled (the program is quitting); nobody is told.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

struct Timeouts {
    // The wait for the browser's redirect.
    std::chrono::milliseconds login;
    // Connecting, and each wait for data of an answer.
    std::chrono::milliseconds request;
};
inline constexpr Timeouts DEFAULT_TIMEOUTS{std::chrono::minutes(5), std::chrono::seconds(60)};
// Replaces the time-outs for the whole process (tests wait less); returns
// the ones it replaced.
Timeouts install_timeouts(Timeouts timeouts);

// Google's addresses, each a setting (ZEQ_GOOGLE_AUTH_URL, …), read at each use.
QString auth_url();
QString token_url();
QString files_url();
QString upload_url();

// Whether this build carries the program's Google client values.
bool is_available();
// Where older versions kept the refresh token in plain text.
QString token_path();
// Whether a login is stored: a token in the password store, or an old
// token file (not read).
bool is_connected();
// Forgets the login: the store's entry and any old token file; nothing is
// sent to Google. Throws fsutil::IoError when the file cannot be deleted
// and GoogleDriveError with the store's reason when the entry cannot be
// removed.
void disconnect();

// The refresh token for the next upload, read on the window's thread: an
// old token file is first moved into the store and deleted (one without a
// readable token is only deleted); when the move fails, the file stays and
// its token serves. Empty when none is stored; no value, with `failure`
// set, when the store cannot be read.
struct SavedLogin {
    QString token;
    std::optional<QString> failure;
};
SavedLogin saved_login();

// What an upload asks of its caller, on the upload's thread. None may block.
class Listener {
public:
    virtual ~Listener() = default;
    // Shows Google's consent page; called just before the wait for the
    // redirect begins, at most once per upload.
    virtual void open_browser(const QUrl& url) = 0;
    // A login gave a new refresh token: keep it for the next uploads.
    virtual void token_issued(const QString& refresh_token) = 0;
    // Google no longer accepts the kept token: forget it.
    virtual void token_refused() = 0;
};

// A readable text of Google's failure answer: the Drive error's `message`,
// else the OAuth `error_description` or `error`, else "HTTP " and the status.
QString error_details(const http::Response& response);
bool is_invalid_grant(const http::Response& response);

// Serves `server` until a redirect carries `code` or `error`, and returns
// its query parameters; other requests get 404. Throws GoogleDriveError
// once `deadline` passes, Cancelled once `cancel` is set.
using Parameters = QList<std::pair<QString, QString>>;
Parameters wait_for_redirect(QTcpServer& server, std::chrono::steady_clock::time_point deadline,
                             const std::atomic<bool>& cancel);

// One upload's client: its connections, the client values and the kept
// refresh token (empty when none).
class GoogleDrive {
public:
    GoogleDrive(QString client_id, QString client_secret, QString refresh_token, Listener& listener,
                const std::atomic<bool>& cancel);

    // An access token from the kept refresh token, or from a browser login
    // when there is none or Google refuses it.
    QString access_token();
    // Google's answer to a login: the refresh token always, the access token
    // when Google sent one.
    struct Tokens {
        QString refresh_token;
        std::optional<QString> access_token;
    };
    // The browser login.
    Tokens authorize();
    // Uploads the file as `name` into the backup folder; the new file's id.
    QString upload(const QString& path, const QString& name);

private:
    http::Response token_request(const http::Params& fields);
    http::Request request_to(const QByteArray& method, const QString& url) const;
    http::Response request(const http::Request& request);
    QString folder_id(const http::Headers& headers);

    QString client_id;
    QString client_secret;
    QString refresh_token;
    Listener& listener;
    const std::atomic<bool>& cancel;
    http::Session session;
};

// The worker's entry: uploads the file at `path` as `name` with the build's
// client values; the new file's Drive id.
QString upload_backup(const QString& path, const QString& name, const QString& refresh_token,
                      Listener& listener, const std::atomic<bool>& cancel);

} // namespace google_drive
