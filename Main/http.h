#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

// The one HTTP client of the program's web services, over libcurl. Requests
// are synchronous: `send` blocks the calling thread until the answer has been
// read or a time-out ends the wait. A window never sends on its own thread:
// it hands the request, or the whole exchange with a service, to
// `in_background` or `send_in_background` below.
namespace http {

using Headers = QList<std::pair<QByteArray, QByteArray>>;
using Params = QList<std::pair<QString, QString>>;

// Enough for any answer of a web service but a file.
inline constexpr qsizetype DEFAULT_MAX_BODY_SIZE = 4 << 20;
// The headers of all the answers of one request, redirects and interim ones
// included.
inline constexpr qsizetype MAX_HEADERS_SIZE = 256 << 10;
// The longest text from a server that is shown to the user as it came.
inline constexpr qsizetype MAX_SHOWN_TEXT_LENGTH = 300;

struct Request {
    QByteArray method = "GET";
    QUrl url;
    Headers headers;
    QByteArray body; // sent for every method but GET and HEAD, and for those when not empty
    // In place of `body`: `streamSize` bytes read from this open device in
    // pieces while they are sent, so that a file of any size fits. The caller
    // keeps it open until the answer has come.
    QIODevice* stream = nullptr;
    qint64 streamSize = 0;
    std::chrono::milliseconds connectTimeout{10000};
    // The longest wait for the next byte once connected, not a cap on the whole exchange.
    std::chrono::milliseconds readTimeout{30000};
    // The cap on the whole exchange, connecting and redirects included, so
    // that a server sending a byte now and then cannot hold it for ever.
    // Zero: none, for an upload that may take longer than any cap.
    std::chrono::milliseconds totalTimeout{120000};
    int maxRedirects = 0; // 0: a redirect is returned as it is
    // A longer answer ends the request as it arrives, so that a server cannot
    // fill the memory; each client sets what its answers need.
    qsizetype maxBodySize = DEFAULT_MAX_BODY_SIZE;
    // Set from another thread, it ends the request within a fraction of a
    // second with a Cancelled failure.
    const std::atomic<bool>* cancel = nullptr;
};

struct Response {
    int status = 0;
    Headers headers; // of the last response when redirects were followed
    QByteArray body;
    QUrl url; // where the answer came from, after any redirects

    // The first header of that name, compared without regard to case; empty when absent.
    QByteArray header(const QByteArray& name) const;
};

// A request that brought no answer. The status codes of an answer, 404 and 500
// included, are not failures: they come back in a Response.
class HttpError : public std::runtime_error {
public:
    enum class Kind {
        Timeout,        // no connection or no data within its time-out
        Connect,        // the server could not be found or reached
        Tls,            // no trusted secure connection
        Protocol,       // a broken or malformed answer, redirects refused or too many
        InvalidRequest, // an address, scheme or header that cannot be sent
        TooLarge,       // a body over the request's cap, or headers over MAX_HEADERS_SIZE
        Cancelled,      // the request's cancel flag was set
        Other,
    };

    // `message` is in Polish, for the user; `detail` is libcurl's own
    // description, for the log.
    HttpError(Kind kind, const QString& message, std::string detail = {});

    Kind kind() const { return errorKind; }
    const std::string& detail() const { return curlDetail; }

private:
    Kind errorKind;
    std::string curlDetail;
};

// A series of requests that reuses its connections. Not thread-safe: one per thread.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Response send(const Request& request);

private:
    struct Handles;
    std::unique_ptr<Handles> handles;
};

// One request on a connection of its own.
Response send(const Request& request);

// Prepares libcurl once per process; safe to call from any thread, any number
// of times. Sessions call it themselves.
void global_init();

// "key=value&…" with every byte outside the unreserved characters
// percent-encoded (a space as %20), in the order given: a query string or a
// form body (application/x-www-form-urlencoded).
QByteArray encode_form(const Params& params);

// The address with `params` appended to its query.
QUrl with_query(QUrl url, const Params& params);

// A text that a server sent for the user (an error message of its own), as
// it may be shown: control characters removed, every run of white space, line
// breaks included, made one space, trimmed. No value when nothing is left or
// it is longer than MAX_SHOWN_TEXT_LENGTH: the client then shows a text of
// its own instead.
std::optional<QString> shown_server_text(QStringView text);

namespace detail {
// Runs `work` on a worker thread, then `deliver` on the thread of `receiver`
// with what `work` threw (null when nothing), unless `receiver` is gone.
void run_in_background(QObject* receiver, std::function<void()> work,
                       std::function<void(std::exception_ptr)> deliver);
} // namespace detail

// Runs `work` (requests, and the reading of their answers) on a worker thread
// and hands its result to `done`, or the HttpError it threw to `failed`, on
// the thread of `receiver`, through that thread's event loop. Once `receiver`
// is destroyed neither is called: the work runs on to its end, bounded by its
// requests' deadlines, and its result is dropped. Any other exception of
// `work` is thrown again on the receiver's thread, where the program's
// exception hook reports it.
//
// `work` runs with no access to the windows or the database connection of
// the calling thread: read what it needs before, and store what it brings in
// `done`. A window that waits for the answer shows that it is working until
// `done` or `failed` runs.
template <typename Result>
void in_background(QObject* receiver, std::function<Result()> work,
                   std::function<void(Result)> done, std::function<void(const HttpError&)> failed)
{
    auto result = std::make_shared<std::optional<Result>>();
    detail::run_in_background(
        receiver, [work = std::move(work), result] { result->emplace(work()); },
        [result, done = std::move(done), failed = std::move(failed)](std::exception_ptr error) {
            if (!error)
                return done(std::move(**result));
            try {
                std::rethrow_exception(error);
            } catch (const HttpError& httpError) {
                failed(httpError);
            }
        });
}

// One request sent that way.
void send_in_background(QObject* receiver, Request request, std::function<void(Response)> done,
                        std::function<void(const HttpError&)> failed);

} // namespace http
