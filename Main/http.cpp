/*
 * Sends HTTP requests through libcurl, blocking the calling thread, and turns libcurl's error
 * codes into an HttpError with a Polish message. Session::send() checks the address, resets its
 * reused easy handle, builds the headers, sets the options and lets perform() drive the multi
 * handle until the transfer ends. Meanwhile the callbacks gather the answer in a Transfer; the
 * status and the final address are read from the handle afterwards. The background functions run
 * such work on the global thread pool and bring its outcome back to the receiver's thread through
 * a queued signal.
 */
#include "Main/http.h"

#include "Main/version.h"

#include <QThreadPool>

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <new>

namespace http {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Given to libcurl for the first address and for redirects alike, so a redirect cannot lead to a
// file or to another scheme libcurl happens to support.
constexpr char ALLOWED_PROTOCOLS[] = "http,https";

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// Keeps an easy handle in a multi handle for one transfer. Taking it out
// before the end closes its connection, so a half-read answer is never
// mistaken for the start of the next one.
class Attached {
public:
    Attached(CURLM* multi, CURL* easy)
        : multi(multi)
        , easy(easy)
    {
        // When this throws, the destructor does not run, which is right because nothing was
        // attached.
        if (curl_multi_add_handle(multi, easy) != CURLM_OK)
            throw std::bad_alloc();
    }
    ~Attached() { curl_multi_remove_handle(multi, easy); }
    // A copy would take the same handle out twice.
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

private:
    CURLM* multi;
    CURL* easy;
};

// What the callbacks of one transfer gather, and when data last moved.
struct Transfer {
    Transfer(qsizetype maxBodySize, QIODevice* stream)
        : maxBodySize(maxBodySize)
        , stream(stream)
    {
    }

    Response response;
    qsizetype maxBodySize;
    // Not owned; null when the request has no stream to upload.
    QIODevice* stream;
    // Tells a failed read of the stream from a cancel, as both end the transfer with the same
    // libcurl code.
    bool streamFailed = false;
    qsizetype headersSize = 0;
    // Until this is set, perform() leaves the waiting to libcurl's connect time-out. It also
    // decides which of the two time-out messages is shown.
    bool connected = false;
    // The upload count last seen by perform(); a different one means that data has moved.
    curl_off_t uploaded = 0;
    Clock::time_point lastActivity = Clock::now();

    void touch() { lastActivity = Clock::now(); }
};

HttpError invalidRequest(const QString& message)
{
    return HttpError(HttpError::Kind::InvalidRequest, message);
}

// Accepts the characters HTTP allows in a method or a header name, and at least one of them:
// "X-Id" passes, while "X Id", "X:Id" and an empty name do not.
bool isToken(const QByteArray& text)
{
    static const QByteArray punctuation = "!#$%&'*+-.^_`|~";
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               punctuation.contains(c);
    });
}

// A line break in a value would let it smuggle in headers of its own.
bool isFieldValue(const QByteArray& value)
{
    // A zero byte would end the C string handed to libcurl and cut the value short.
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

bool hasHeader(const Headers& headers, const QByteArray& name)
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

void append(HeaderList& list, const QByteArray& line)
{
    // libcurl copies the line, so a temporary will do. On failure it returns null and leaves the
    // old list as it was, still owned by `list`.
    curl_slist* grown = curl_slist_append(list.get(), line.constData());
    if (!grown)
        throw std::bad_alloc();
    (void)list.release(); // `grown` is the same list, one item longer
    // Without the release above, this would free the very items that `grown` still points to.
    list.reset(grown);
}

HeaderList headerList(const Request& request)
{
    HeaderList list;
    for (const auto& [name, value] : request.headers) {
        if (!isToken(name) || !isFieldValue(value))
            throw invalidRequest(QStringLiteral("Nieprawidłowy nagłówek żądania HTTP."));
        // libcurl sends "Name;" as a header with an empty value.
        append(list, value.isEmpty() ? name + ';' : name + ": " + value);
    }
    // "Name:" keeps libcurl from adding a header of its own: no one asked for
    // a type, and waiting for "100 Continue" only slows an upload down.
    for (const char* name : {"Content-Type", "Expect"}) {
        // A header given by the caller wins, whatever its case. Without the bare "Content-Type:"
        // libcurl would label a POST body as a web form.
        if (!hasHeader(request.headers, name))
            append(list, QByteArray(name) + ':');
    }
    return list;
}

// `Value` must be the exact type libcurl reads for the option: a long, a curl_off_t or a pointer.
// curl_easy_setopt() is variadic and converts nothing, hence the 1L and the casts where this is
// called.
template <typename Value> void set(CURL* easy, CURLoption option, Value value)
{
    if (curl_easy_setopt(easy, option, value) != CURLE_OK)
        throw HttpError(HttpError::Kind::Other,
                        QStringLiteral("Nie można przygotować żądania HTTP."));
}

// Taking less than given ends the transfer with CURLE_WRITE_ERROR, which
// nothing else of ours causes.
constexpr size_t REFUSED = 0;

size_t onBody(char* data, size_t size, size_t count, void* userdata)
{
    auto* transfer = static_cast<Transfer*>(userdata);
    transfer->touch();
    const auto length = qsizetype(size * count);
    QByteArray& body = transfer->response.body;
    // Compared by subtraction, so that no sum can overflow. With a cap of 10 and 8 bytes held, 2
    // more fit exactly and 3 are refused, in which case none of the piece is kept.
    if (length > transfer->maxBodySize - body.size())
        return REFUSED;
    body.append(data, length);
    return size * count;
}

size_t onHeaderLine(char* data, size_t size, size_t count, void* userdata)
{
    auto* transfer = static_cast<Transfer*>(userdata);
    transfer->touch();
    // Counted over every answer, so that endless interim answers end too.
    transfer->headersSize += qsizetype(size * count);
    // The callback gets one line at a time, so the sum grows line by line; reaching the limit
    // exactly is still allowed.
    if (transfer->headersSize > MAX_HEADERS_SIZE)
        return REFUSED;
    const QByteArray line(data, qsizetype(size * count));
    Headers& headers = transfer->response.headers;
    if (line.startsWith("HTTP/")) {
        headers.clear(); // a new response: a redirect's or an interim one ended
    } else if ((line.startsWith(' ') || line.startsWith('\t')) && !headers.isEmpty()) {
        // A line that starts with a blank continues the value before it: "a" followed by "  b"
        // becomes "a b".
        headers.last().second += ' ' + line.trimmed();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        // Only the first colon splits, so "A: b:c" gives "A" and "b:c". The blank line that ends
        // the headers has no colon and is passed over. A repeated name gets an entry of its own
        // each time.
        headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return size * count;
}

size_t onStreamPiece(char* buffer, size_t size, size_t count, void* userdata)
{
    auto* transfer = static_cast<Transfer*>(userdata);
    // A read of 0 bytes tells libcurl that the upload is over, while a negative result aborts the
    // transfer.
    const qint64 read = transfer->stream->read(buffer, qint64(size * count));
    if (read < 0) {
        transfer->streamFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return size_t(read);
}

// Called once the connection stands, so the read time-out never eats into the
// time allowed for connecting.
int onConnected(void* userdata, char*, char*, int, int)
{
    auto* transfer = static_cast<Transfer*>(userdata);
    transfer->connected = true;
    transfer->touch();
    return CURL_PREREQFUNC_OK;
}

// Picks one of libcurl's request modes and renames it where the method differs. HEAD and a GET
// without a body have modes of their own; a DELETE, or a GET with a body, goes out as a POST under
// its own name. libcurl keeps only a pointer to the body, so the request must stay unchanged until
// the transfer ends.
void setMethodAndBody(CURL* easy, const Request& request)
{
    if (!isToken(request.method))
        throw invalidRequest(QStringLiteral("Nieprawidłowa metoda żądania HTTP."));
    // A stream wins over `body`, which is then not sent.
    if (request.stream) {
        set(easy, CURLOPT_UPLOAD, 1L);
        set(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(request.streamSize));
        // An upload is a PUT by default, so only another method needs its name set.
        if (request.method != "PUT")
            set(easy, CURLOPT_CUSTOMREQUEST, request.method.constData());
    } else if (request.method == "HEAD") {
        set(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method == "GET" && request.body.isEmpty()) {
        set(easy, CURLOPT_HTTPGET, 1L);
    } else {
        set(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        set(easy, CURLOPT_POSTFIELDS, request.body.constData());
        // A custom method would stay the same across redirects; POST turns
        // into GET after a 301, 302 or 303, as browsers do.
        if (request.method != "POST")
            set(easy, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }
}

// Sets everything anew, since the handle was reset just before. libcurl copies the address and the
// user agent, so a temporary serves for the latter, but it keeps bare pointers to `headers`,
// `transfer` and `errorBuffer`: these must outlive the transfer.
void configure(CURL* easy, const Request& request, const QByteArray& url, curl_slist* headers,
               Transfer& transfer, char* errorBuffer)
{
    set(easy, CURLOPT_NOSIGNAL, 1L);
    set(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    set(easy, CURLOPT_URL, url.constData());
    set(easy, CURLOPT_PROTOCOLS_STR, ALLOWED_PROTOCOLS);
    set(easy, CURLOPT_REDIR_PROTOCOLS_STR, ALLOWED_PROTOCOLS);
    set(easy, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
    set(easy, CURLOPT_MAXREDIRS, long(std::max(request.maxRedirects, 0)));
    // 0 would mean libcurl's default of five minutes.
    set(easy, CURLOPT_CONNECTTIMEOUT_MS, std::max<long>(1, long(request.connectTimeout.count())));
    // Here 0 is what libcurl takes for no cap.
    set(easy, CURLOPT_TIMEOUT_MS, std::max<long>(0, long(request.totalTimeout.count())));
    set(easy, CURLOPT_USERAGENT,
        (QByteArray(version::APP_NAME) + '/' + version::APP_VERSION).constData());
    // No compressed answer is asked for, and one sent anyway is kept as it
    // came: a small one could decode into more than the cap can stop in time.
    set(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // Refuses a declared length over the cap before any of the body comes.
    set(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(transfer.maxBodySize));
    set(easy, CURLOPT_HTTPHEADER, headers);
    setMethodAndBody(easy, request);
    set(easy, CURLOPT_WRITEFUNCTION, onBody);
    set(easy, CURLOPT_WRITEDATA, &transfer);
    set(easy, CURLOPT_HEADERFUNCTION, onHeaderLine);
    set(easy, CURLOPT_HEADERDATA, &transfer);
    set(easy, CURLOPT_PREREQFUNCTION, onConnected);
    set(easy, CURLOPT_PREREQDATA, &transfer);
    // Set only here because onStreamPiece() reads from the stream without checking for null.
    if (request.stream) {
        set(easy, CURLOPT_READFUNCTION, onStreamPiece);
        set(easy, CURLOPT_READDATA, &transfer);
    }
}

// A cancel is seen after at most this long asleep.
constexpr milliseconds CANCEL_CHECK_INTERVAL{50};

// Rounds up to 1 ms, as a time-out of 0 would make the loop in perform() spin, and keeps the value
// within an int. With 30000 ms left a cancellable request sleeps for 50 and another for 30000;
// with 20 ms left both sleep for 20.
int toPollTimeout(milliseconds wait, bool cancellable)
{
    if (cancellable)
        wait = std::min(wait, CANCEL_CHECK_INTERVAL);
    return int(std::clamp<milliseconds::rep>(wait.count(), 1, INT_MAX));
}

// A null pointer means that the request cannot be cancelled.
bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

// Runs the transfer to its end. The read time-out is kept here rather than
// with libcurl's low-speed limit, which counts whole seconds.
CURLcode perform(CURLM* multi, CURL* easy, Transfer& transfer, const Request& request)
{
    const milliseconds readTimeout = request.readTimeout;
    const Attached attached(multi, easy);
    for (;;) {
        // Also looked at before the first step, so a flag already set stops the request before
        // anything is sent. failure() looks at the flag again to name the cause.
        if (cancelled(request.cancel))
            return CURLE_ABORTED_BY_CALLBACK;
        int running = 0;
        // Does what it can without blocking and then returns. The callbacks run inside this call,
        // on this same thread.
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            return CURLE_OUT_OF_MEMORY;
        if (running == 0)
            break;
        // A body sent from memory calls none of the callbacks on its way out, so its progress
        // shows only in this count. Without it a long upload would look idle and time out.
        curl_off_t uploaded = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
        if (uploaded != transfer.uploaded) {
            transfer.uploaded = uploaded;
            transfer.touch();
        }
        // Before the connection stands this is merely the longest sleep, as curl_multi_poll() also
        // wakes for libcurl's own timers.
        milliseconds wait = readTimeout;
        if (transfer.connected) {
            const auto idle =
                std::chrono::duration_cast<milliseconds>(Clock::now() - transfer.lastActivity);
            // With a read time-out of 30000 ms and the last data 12000 ms ago, the transfer goes
            // on and may sleep for the remaining 18000.
            if (idle >= readTimeout)
                return CURLE_OPERATION_TIMEDOUT;
            wait = readTimeout - idle;
        }
        if (curl_multi_poll(multi, nullptr, 0, toPollTimeout(wait, request.cancel != nullptr),
                            nullptr) != CURLM_OK)
            return CURLE_OUT_OF_MEMORY;
    }
    // No running transfer means that it has ended, not that it went well; the result comes only
    // with this message.
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE)
            return message->data.result;
    }
    return CURLE_FAILED_INIT;
}

// The address libcurl used last, which after redirects is the one they led to. The string belongs
// to the handle, so it is turned into a QUrl at once.
QUrl effectiveUrl(CURL* easy)
{
    const char* url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    return url ? QUrl::fromEncoded(url) : QUrl();
}

// The codes that share the general message about a secure connection. An untrusted certificate has
// its own message and is caught in describe() before this is asked.
bool isTlsFailure(CURLcode code)
{
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

// Chooses the kind and the message from the code, the request and whether a connection stood. A
// broken stream and a cancel are told apart later, in failure(), because they need more than the
// code.
std::pair<HttpError::Kind, QString> describe(CURLcode code, const Transfer& transfer,
                                             const Request& request, const QString& host)
{
    using Kind = HttpError::Kind;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return {
            Kind::Timeout,
            transfer.connected
                ? QStringLiteral("Przekroczono czas oczekiwania na odpowiedź serwera %1.").arg(host)
                : QStringLiteral("Przekroczono czas oczekiwania na połączenie z serwerem %1.")
                      .arg(host)};
    case CURLE_COULDNT_RESOLVE_HOST:
        return {Kind::Connect, QStringLiteral("Nie można odnaleźć serwera %1.").arg(host)};
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return {Kind::Connect, QStringLiteral("Nie można połączyć się z serwerem %1.").arg(host)};
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return {Kind::Connect,
                QStringLiteral("Połączenie z serwerem %1 zostało przerwane.").arg(host)};
    // The first comes from a callback that refused data, be it body or headers, the second from a
    // declared length over the cap.
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
        return {Kind::TooLarge, QStringLiteral("Odpowiedź serwera jest zbyt duża.")};
    case CURLE_PEER_FAILED_VERIFICATION:
        return {Kind::Tls, QStringLiteral("Certyfikat serwera %1 nie jest zaufany.").arg(host)};
    case CURLE_TOO_MANY_REDIRECTS:
        return {Kind::Protocol,
                QStringLiteral("Serwer %1 przekierowuje zbyt wiele razy.").arg(host)};
    case CURLE_UNSUPPORTED_PROTOCOL: {
        // The address asked for passed, so a redirect led elsewhere.
        const QString scheme = request.url.scheme();
        // QUrl keeps schemes in lower case, so a plain comparison is enough.
        if (scheme == u"http" || scheme == u"https")
            return {Kind::Protocol, QStringLiteral("Serwer %1 przekierowuje pod adres, którego "
                                                   "program nie obsługuje.")
                                        .arg(host)};
        return {Kind::InvalidRequest,
                QStringLiteral("Program nie obsługuje adresów „%1:”.").arg(scheme)};
    }
    case CURLE_URL_MALFORMAT:
        return {Kind::InvalidRequest, QStringLiteral("Nieprawidłowy adres serwera.")};
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
        return {Kind::Protocol,
                QStringLiteral("Serwer %1 przysłał nieprawidłową odpowiedź.").arg(host)};
    default:
        if (isTlsFailure(code))
            return {Kind::Tls,
                    QStringLiteral("Nie można nawiązać bezpiecznego połączenia z serwerem %1.")
                        .arg(host)};
        return {Kind::Other, QStringLiteral("Błąd komunikacji z serwerem %1.").arg(host)};
    }
}

// Has to run before the handle is reset, because it asks it for the last address.
HttpError failure(CURLcode code, const Transfer& transfer, const Request& request, CURL* easy,
                  const char* errorBuffer)
{
    // After a redirect the server that failed may not be the one asked for, so the message names
    // the last one reached for.
    const QString redirectedHost = effectiveUrl(easy).host();
    const QString host = redirectedHost.isEmpty() ? request.url.host() : redirectedHost;
    auto [kind, message] = describe(code, transfer, request, host);
    // These two causes override what describe() made of the code, the stream first.
    if (transfer.streamFailed) {
        kind = HttpError::Kind::Other;
        message = QStringLiteral("Nie można odczytać wysyłanego pliku.");
    } else if (code == CURLE_ABORTED_BY_CALLBACK && cancelled(request.cancel)) {
        kind = HttpError::Kind::Cancelled;
        message = QStringLiteral("Przerwano połączenie z serwerem %1.").arg(host);
    }
    // The buffer stays empty when libcurl has nothing to add, as when perform() itself finds the
    // time-out; the general text for the code then serves.
    std::string detail = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    return HttpError(kind, message, std::move(detail));
}

// Tells the receiver's thread that a background work has ended. It is made on
// the calling thread, where the receiver surely lives, and is deleted there
// once the worker lets it go; Qt drops the queued call when the receiver is
// destroyed first.
class Finished : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void finished();
};

} // namespace

// Ignores case and returns the first match. An empty result may mean a missing header or an empty
// value.
QByteArray Response::header(const QByteArray& name) const
{
    for (const auto& [headerName, value] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// The base class stores the message as UTF-8, so what() has to be decoded as such before it is
// shown.
HttpError::HttpError(Kind kind, const QString& message, std::string detail)
    : std::runtime_error(message.toStdString())
    , errorKind(kind)
    , curlDetail(std::move(detail))
{
}

// The multi handle holds the open connections, so keeping it between requests lets them be reused.
// Members are destroyed in reverse order, which frees the easy handle before the multi handle.
struct Session::Handles {
    std::unique_ptr<CURLM, MultiDeleter> multi{curl_multi_init()};
    std::unique_ptr<CURL, EasyDeleter> easy{curl_easy_init()};
};

Session::Session()
{
    // Must come before the handles are made: curl_easy_init() would otherwise do the global set-up
    // by itself, outside the once-only guard.
    global_init();
    handles = std::make_unique<Handles>();
    if (!handles->multi || !handles->easy)
        throw std::bad_alloc();
}

// Defined here because Handles is complete only in this file, and unique_ptr needs the full type
// to delete it.
Session::~Session() = default;

// Carries one request at a time, since each call reuses the same two handles.
Response Session::send(const Request& request)
{
    if (!request.url.isValid() || request.url.isRelative())
        throw invalidRequest(QStringLiteral("Nieprawidłowy adres serwera."));
    CURL* easy = handles->easy.get();
    // Clears the previous request's options; the connections stay open.
    curl_easy_reset(easy);
    // The fragment matters only to the client and is not part of what a server is sent.
    const QByteArray url = request.url.toEncoded(QUrl::FullyEncoded | QUrl::RemoveFragment);
    const HeaderList headers = headerList(request);
    // A negative cap counts as 0, which lets through only an empty body.
    Transfer transfer(std::max<qsizetype>(request.maxBodySize, 0), request.stream);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    configure(easy, request, url, headers.get(), transfer, errorBuffer);
    const CURLcode result = perform(handles->multi.get(), easy, transfer, request);
    if (result != CURLE_OK)
        throw failure(result, transfer, request, easy, errorBuffer);
    // An error status is no failure here: a 404 arrives as an ordinary Response with status 404,
    // and judging it is left to the caller. libcurl writes a long, hence the type.
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = int(status);
    transfer.response.url = effectiveUrl(easy);
    // A member is not moved by a plain return, so without std::move the whole body would be
    // copied.
    return std::move(transfer.response);
}

Response send(const Request& request)
{
    // Lives for this one request, so its connection is closed on return; a Session kept by the
    // caller can reuse it.
    Session session;
    return session.send(request);
}

void global_init()
{
    static std::once_flag once;
    // Threads that arrive meanwhile wait for the first. If the set-up throws, it does not count as
    // done and the next call tries again.
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw HttpError(HttpError::Kind::Other,
                            QStringLiteral("Nie można uruchomić obsługi połączeń internetowych."));
    });
}

void detail::run_in_background(QObject* receiver, std::function<void()> work,
                               std::function<void(std::exception_ptr)> deliver)
{
    // The worker may be the last to let go, so the deleter uses deleteLater(), which has the
    // object deleted on its own thread.
    std::shared_ptr<Finished> signal(new Finished, [](Finished* sent) { sent->deleteLater(); });
    // Shared by both closures: the worker writes it before the signal, and the receiver reads it
    // only once the queued call arrives. It stays null when the work succeeds.
    auto error = std::make_shared<std::exception_ptr>();
    QObject::connect(
        signal.get(), &Finished::finished, receiver,
        [error, deliver = std::move(deliver)] { deliver(*error); }, Qt::QueuedConnection);
    QThreadPool::globalInstance()->start([signal, error, work = std::move(work)]() mutable {
        // An exception must not leave the pool's thread, where nothing would catch it, so it
        // travels as a pointer.
        try {
            work();
        } catch (...) {
            *error = std::current_exception();
        }
        // Emitted after success and failure alike, so `deliver` runs either way as long as the
        // receiver lives.
        Q_EMIT signal->finished();
        signal.reset();
    });
}

// The request moves into the work, but its stream and cancel flag are only pointers, so what they
// point to must live until the work has ended.
void send_in_background(QObject* receiver, Request request, std::function<void(Response)> done,
                        std::function<void(const HttpError&)> failed)
{
    in_background<Response>(
        receiver, [request = std::move(request)] { return send(request); }, std::move(done),
        std::move(failed));
}

// Keeps the order of the parameters and writes a space as %20, not as a plus: a = "x y" and b =
// "1&2" give "a=x%20y&b=1%262".
QByteArray encode_form(const Params& params)
{
    QByteArray encoded;
    for (const auto& [key, value] : params) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return encoded;
}

QUrl with_query(QUrl url, const Params& params)
{
    if (params.isEmpty())
        return url;
    // Taken in encoded form, so that it can be joined to the encoded parameters: "p=1" with q = "a
    // b" becomes "p=1&q=a%20b".
    QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        query += u'&';
    query += QString::fromLatin1(encode_form(params));
    // The text is encoded already, so it is to be taken as it stands, without tolerant
    // corrections.
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

// Makes one tidy line of a server's text: runs of white space become one space, and those at the
// ends go, so "  a \n b " gives "a b". Nothing is returned when no visible text is left or when it
// is too long.
std::optional<QString> shown_server_text(QStringView text)
{
    QString shown;
    // A space waits until a later character shows that it is not trailing.
    bool gap = false;
    for (const QChar character : text) {
        if (character.isSpace()) {
            // White space before the first character kept leaves no gap.
            gap = !shown.isEmpty();
            continue;
        }
        // Comes after the test for white space, because tabs and line breaks are control
        // characters too and have to separate words.
        if (character.category() == QChar::Other_Control)
            continue;
        if (gap)
            shown += u' ';
        gap = false;
        shown += character;
        // Text over the limit is given up whole rather than cut. Testing at each character also
        // stops early on a huge input.
        if (shown.size() > MAX_SHOWN_TEXT_LENGTH)
            return std::nullopt;
    }
    if (shown.isEmpty())
        return std::nullopt;
    return shown;
}

} // namespace http

#include "http.moc"
