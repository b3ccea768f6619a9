/*
 * Serves canned HTTP/1.1 replies on a loopback port, and offers ports that refuse or ignore
 * connections. One thread accepts connections and gives each its own worker, which reads a
 * request, records it, looks up a handler and sends the reply, until either side asks to close or
 * the exchange fails. A mutex guards the routes, the request log, the connection count and the
 * list of workers. Socket waits also watch a wake pipe, so one byte written by the destructor ends
 * them all. The gzip helper builds compressed bodies.
 */
#include "support/fakehttp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace testenv {

namespace {

using std::chrono::milliseconds;

// Owns one descriptor and closes it when destroyed; -1 means none. It can be moved but not copied,
// so no descriptor is closed twice.
class Fd {
public:
    explicit Fd(int fd = -1)
        : fd(fd)
    {
    }
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(Fd&& other) noexcept
        : fd(std::exchange(other.fd, -1))
    {
    }
    Fd& operator=(Fd&& other) noexcept
    {
        // After the swap, the descriptor held before is closed when `other` is destroyed.
        std::swap(fd, other.fd);
        return *this;
    }
    int get() const { return fd; }
    int release() { return std::exchange(fd, -1); }

private:
    int fd;
};

QByteArray findHeader(const FakeHttpServer::Headers& headers, const QByteArray& name)
{
    for (const auto& [headerName, value] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Tells a missing header from one with an empty value, which findHeader() returns alike.
bool hasHeader(const FakeHttpServer::Headers& headers, const QByteArray& name)
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool wantsClose(const FakeHttpServer::Headers& headers)
{
    return findHeader(headers, "Connection").compare("close", Qt::CaseInsensitive) == 0;
}

Fd loopbackSocket()
{
    Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which portOf() then reads back. The socket is bound
    // but does not listen yet.
    address.sin_port = 0;
    if (socket.get() < 0 ||
        ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot bind a loopback socket");
    return socket;
}

quint16 portOf(const Fd& socket)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot read the port of a loopback socket");
    return ntohs(address.sin_port);
}

} // namespace

QByteArray FakeHttpServer::Request::path() const
{
    // "/files?id=3" gives "/files"; routes are matched on this part alone.
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

QByteArray FakeHttpServer::Request::header(const QByteArray& name) const
{
    return findHeader(headers, name);
}

struct FakeHttpServer::State {
    Fd listener = loopbackSocket();
    // Read from `listener`, which must therefore stay declared before it.
    quint16 port = portOf(listener);
    Fd wakeRead, wakeWrite;
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    std::map<std::pair<QByteArray, QByteArray>, Handler> routes;
    std::map<std::pair<QByteArray, QByteArray>, Handler> prefixRoutes;
    QList<Request> requests;
    int connections = 0;
    std::vector<std::thread> workers;
    std::thread acceptor;

    State()
    {
        int ends[2];
        // The socket must listen and the pipe must exist before the acceptor starts, since its
        // first wait uses both.
        if (::listen(listener.get(), 16) != 0 || ::pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot start the fake HTTP server");
        wakeRead = Fd(ends[0]);
        wakeWrite = Fd(ends[1]);
        acceptor = std::thread([this] { acceptLoop(); });
    }

    ~State()
    {
        stopping = true;
        // Never read, so every wait of every thread sees it from now on.
        (void)!::write(wakeWrite.get(), "x", 1);
        // The acceptor is joined first because it alone adds workers. After that the list no
        // longer changes and can be walked without the lock.
        acceptor.join();
        for (std::thread& worker : workers)
            worker.join();
    }

    // Waits for `events` on `fd`; false once the server stops.
    bool waitFor(int fd, short events) const
    {
        pollfd fds[] = {{fd, events, 0}, {wakeRead.get(), POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
            if (errno != EINTR)
                return false;
        }
        // Stopping wins even when `fd` is ready too. An error or hang-up on `fd` also gives true,
        // and the following call on the socket then reports it.
        return fds[1].revents == 0;
    }

    // Sleeps; false when the server stops meanwhile.
    bool pause(milliseconds time) const
    {
        if (time <= milliseconds(0))
            return !stopping;
        pollfd wake = {wakeRead.get(), POLLIN, 0};
        // Only a poll that ran its full time returns 0; the wake byte makes it return early with
        // 1.
        return ::poll(&wake, 1, int(time.count())) == 0;
    }

    void acceptLoop()
    {
        while (waitFor(listener.get(), POLLIN)) {
            Fd socket(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            // The client may have gone between the wait and the accept, which is no reason to stop
            // serving others.
            if (socket.get() < 0)
                continue;
            // Headers and body go out in separate writes; waiting to join
            // them would add the peer's delayed acknowledgement to each reply.
            const int on = 1;
            ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            // Held until the worker is in the list, so the count and the list agree. Connections
            // are numbered from 1.
            const std::lock_guard lock(mutex);
            const int number = ++connections;
            // The socket moves into the thread's function, so it is closed when that thread ends.
            workers.emplace_back(
                [this, number, socket = std::move(socket)] { serve(socket.get(), number); });
        }
    }

    void serve(int socket, int number)
    {
        // Lives as long as the connection: one read may bring the start of the next request, which
        // must be kept for the next round.
        QByteArray buffer;
        while (std::optional<Request> request = readRequest(socket, buffer)) {
            request->connection = number;
            const Handler handler = record(*request);
            // The handler is a copy and runs without the lock, so it may take its time or call the
            // server's own functions. A request without a route gets a 404 but is recorded all the
            // same.
            const Reply reply = handler ? handler(*request) : Reply{404, {}, "Not Found"};
            if (!sendReply(socket, reply, request->method == "HEAD"))
                return;
            if (wantsClose(request->headers) || wantsClose(reply.headers))
                return;
        }
    }

    Handler record(const Request& request)
    {
        const std::lock_guard lock(mutex);
        requests.append(request);
        const QByteArray path = request.path();
        // An exact path goes before any prefix.
        if (const auto route = routes.find({request.method, path}); route != routes.end())
            return route->second;
        // The longest prefix sorts last among those that match.
        Handler found;
        // With prefixes "/a" and "/a/b", the path "/a/b/c" matches both; "/a/b" comes later in the
        // map and replaces the handler found for "/a".
        for (const auto& [key, handler] : prefixRoutes) {
            if (key.first == request.method && path.startsWith(key.second))
                found = handler;
        }
        return found;
    }

    bool readMore(int socket, QByteArray& buffer) const
    {
        char data[65536];
        if (!waitFor(socket, POLLIN))
            return false;
        const ssize_t received = ::recv(socket, data, sizeof data, 0);
        // 0 means that the peer closed its side, and a negative value an error; both end the
        // connection.
        if (received <= 0)
            return false;
        buffer.append(data, received);
        return true;
    }

    // The position of `marker` in `buffer`, reading until it comes; -1 when it never does.
    qsizetype readUntil(int socket, QByteArray& buffer, const char* marker) const
    {
        qsizetype found;
        // The whole buffer is searched again after each read, so a marker split between two reads
        // is found.
        while ((found = buffer.indexOf(marker)) < 0) {
            if (!readMore(socket, buffer))
                return -1;
        }
        return found;
    }

    bool readAtLeast(int socket, QByteArray& buffer, qsizetype size) const
    {
        while (buffer.size() < size) {
            if (!readMore(socket, buffer))
                return false;
        }
        return true;
    }

    // Takes `size` bytes off the front of `buffer`, reading them first.
    std::optional<QByteArray> take(int socket, QByteArray& buffer, qsizetype size) const
    {
        // A size of 0 succeeds without touching the socket, which is how a request without a body
        // passes.
        if (!readAtLeast(socket, buffer, size))
            return std::nullopt;
        QByteArray taken = buffer.left(size);
        buffer.remove(0, size);
        return taken;
    }

    std::optional<QByteArray> takeLine(int socket, QByteArray& buffer) const
    {
        const qsizetype end = readUntil(socket, buffer, "\r\n");
        if (end < 0)
            return std::nullopt;
        QByteArray line = buffer.left(end);
        // The line end is removed as well, but is not part of the result.
        buffer.remove(0, end + 2);
        return line;
    }

    std::optional<QByteArray> readChunkedBody(int socket, QByteArray& buffer) const
    {
        QByteArray body;
        for (;;) {
            const std::optional<QByteArray> sizeLine = takeLine(socket, buffer);
            if (!sizeLine)
                return std::nullopt;
            bool ok = false;
            // The size is hexadecimal and may be followed by an extension: "1a;x=y" gives 26.
            const qsizetype size = sizeLine->split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return std::nullopt;
            if (size == 0)
                break;
            // A line end follows the data of each chunk. For a size of 5, 7 bytes are taken and
            // the last 2 cut off.
            const std::optional<QByteArray> chunk = take(socket, buffer, size + 2);
            if (!chunk)
                return std::nullopt;
            body += chunk->chopped(2);
        }
        // Trailers, up to the empty line.
        for (;;) {
            // Trailers are dropped, but must be read so that the buffer starts at the next
            // request.
            const std::optional<QByteArray> trailer = takeLine(socket, buffer);
            if (!trailer)
                return std::nullopt;
            if (trailer->isEmpty())
                return body;
        }
    }

    std::optional<Request> readRequest(int socket, QByteArray& buffer) const
    {
        const qsizetype end = readUntil(socket, buffer, "\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        // Splitting at the line feed leaves a carriage return on the lines, which the trimming
        // below removes.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3)
            return std::nullopt;
        Request request{requestLine[0], requestLine[1]};
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.append(
                    {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        std::optional<QByteArray> body;
        if (request.header("Transfer-Encoding").compare("chunked", Qt::CaseInsensitive) == 0)
            body = readChunkedBody(socket, buffer);
        else
            body = take(socket, buffer, request.header("Content-Length").toLongLong());
        if (!body)
            return std::nullopt;
        request.body = *body;
        return request;
    }

    bool sendAll(int socket, const QByteArray& data) const
    {
        qsizetype sent = 0;
        while (sent < data.size()) {
            if (!waitFor(socket, POLLOUT))
                return false;
            // Without MSG_NOSIGNAL, a client that has hung up would end the test program with
            // SIGPIPE.
            const ssize_t written =
                ::send(socket, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
            if (written < 0 && errno != EINTR && errno != EAGAIN)
                return false;
            // A send may take only part of the data, and the next round goes on from there. After
            // an interruption `written` is -1, counts as 0, and the same bytes are tried again.
            sent += std::max<ssize_t>(written, 0);
        }
        return true;
    }

    // False tells serve() to drop the connection.
    bool sendReply(int socket, const Reply& reply, bool headOnly) const
    {
        // The reason phrase may be empty, and clients ignore it.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " \r\n";
        for (const auto& [name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        // A length set by the route is kept, even if it differs from the body's. An endless reply
        // gets none added, as its body lasts until the connection closes.
        if (!reply.endless && !hasHeader(reply.headers, "Content-Length"))
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        head += "\r\n";
        if (!pause(reply.delay) || !sendAll(socket, head))
            return false;
        // The reply to HEAD declares the length of the body but must not send it, or the client
        // would take those bytes for the next reply.
        if (headOnly)
            return true;
        if (!pause(reply.bodyDelay))
            return false;
        if (reply.endless) {
            // Repeats the body until sending fails or the server stops, so the connection can
            // never be used again.
            while (sendBody(socket, reply)) {
            }
            return false;
        }
        return sendBody(socket, reply);
    }

    bool sendBody(int socket, const Reply& reply) const
    {
        const qsizetype pieces = std::max(reply.bodyPieces, 1);
        const qsizetype size = reply.body.size();
        for (qsizetype i = 0; i < pieces; ++i) {
            if (i > 0 && !pause(reply.pieceInterval))
                return false;
            // The bounds are computed from the whole size, so no byte is lost to rounding: 10
            // bytes in 3 pieces are cut at 0, 3, 6 and 10, giving 3, 3 and 4.
            const qsizetype begin = size * i / pieces;
            if (!sendAll(socket, reply.body.mid(begin, size * (i + 1) / pieces - begin)))
                return false;
        }
        return true;
    }
};

FakeHttpServer::FakeHttpServer()
    : state(std::make_unique<State>())
{
}

// Defined here, where State is a complete type, as the unique_ptr holding it requires.
FakeHttpServer::~FakeHttpServer() = default;

void FakeHttpServer::on(const QByteArray& method, const QByteArray& path, Handler handler)
{
    const std::lock_guard lock(state->mutex);
    // Replaces an earlier handler for the same method and path. The lock lets routes change while
    // requests are being served.
    state->routes[{method, path}] = std::move(handler);
}

void FakeHttpServer::on(const QByteArray& method, const QByteArray& path, const Reply& reply)
{
    // The handler keeps its own copy of the reply, so the caller's may go away.
    on(method, path, [reply](const Request&) { return reply; });
}

void FakeHttpServer::onPrefix(const QByteArray& method, const QByteArray& prefix, Handler handler)
{
    const std::lock_guard lock(state->mutex);
    state->prefixRoutes[{method, prefix}] = std::move(handler);
}

quint16 FakeHttpServer::port() const
{
    // Needs no lock, as the port is set before the threads start and does not change.
    return state->port;
}

QUrl FakeHttpServer::url(const QString& pathAndQuery) const
{
    // The path is filled in last, so a percent escape in it, such as %20, is not taken for a place
    // marker.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(state->port).arg(pathAndQuery));
}

QList<FakeHttpServer::Request> FakeHttpServer::requests() const
{
    const std::lock_guard lock(state->mutex);
    // Returns a copy made under the lock, so later requests do not alter what the caller holds.
    return state->requests;
}

int FakeHttpServer::connections() const
{
    const std::lock_guard lock(state->mutex);
    return state->connections;
}

QByteArray gzipped(const QByteArray& data)
{
    // Built on the first call only: for each byte value, the CRC-32 remainder after its eight
    // bits.
    static const auto table = [] {
        std::array<quint32, 256> crcs{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 crc = i;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) != 0 ? 0xEDB88320U ^ (crc >> 1) : crc >> 1;
            crcs[i] = crc;
        }
        return crcs;
    }();
    quint32 crc = 0xFFFFFFFFU;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    crc = ~crc;
    // qCompress gives the length, then a zlib stream: a header of two bytes,
    // the deflated data and a checksum of four.
    const QByteArray zlib = qCompress(data, 9);
    const auto size = quint32(data.size());
    // The length is given because the zero bytes would otherwise end the string early.
    QByteArray gzip("\x1f\x8b\x08\0\0\0\0\0\x02\x03", 10);
    // Skips 4 bytes of length and 2 of zlib header, and leaves out the 4 of checksum at the end: 6
    // + 4 = 10.
    gzip += zlib.mid(6, zlib.size() - 10);
    // The checksum comes before the size, each with its lowest byte first: 0x12345678 is written
    // as 78 56 34 12.
    for (const quint32 value : {crc, size}) {
        for (int shift = 0; shift < 32; shift += 8)
            gzip += char((value >> shift) & 0xFF);
    }
    return gzip;
}

quint16 closedPort()
{
    // The temporary socket is closed once its port has been read, so nothing of this process
    // listens there afterwards.
    return portOf(loopbackSocket());
}

UnansweredPort::UnansweredPort()
{
    Fd listening = loopbackSocket();
    number = portOf(listening);
    // A backlog of 0 still queues one connection; the filler takes that place.
    Fd filling(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(number);
    // The filler does not block, so a connection still in progress is the expected outcome and no
    // error.
    if (::listen(listening.get(), 0) != 0 || filling.get() < 0 ||
        (::connect(filling.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
         errno != EINPROGRESS))
        throw std::runtime_error("cannot fill the queue of a loopback port");
    // Waits up to a second for the connection to be made, so that the place in the queue is taken
    // before the constructor returns.
    pollfd connected = {filling.get(), POLLOUT, 0};
    ::poll(&connected, 1, 1000);
    // Ownership passes to the members only after the last possible throw; until then the Fd
    // objects close both sockets.
    listener = listening.release();
    filler = filling.release();
}

// Both sockets stay open for the object's whole life, since closing either would change how the
// port behaves.
UnansweredPort::~UnansweredPort()
{
    ::close(filler);
    ::close(listener);
}

} // namespace testenv
