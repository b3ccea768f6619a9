/*
 * Measures how the program's HTTP clients cope with oversized, endless or very slow answers.
 * Without an argument the program starts itself again for each case; that child runs a loopback
 * server, calls one client against it and prints one tab-separated line. The parent reads the line
 * to its end, collects the child's exit status and memory use and compares them with the bounds.
 * The exit status is 0 only when every case stayed within them.
 */
#include "Main/error_report.h"
#include "Main/http.h"
#include "Main/vat_registry.h"

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

// Each hostile answer of a web service, sent by a loopback server of its own
// to the client that would read it, in a child process per answer: how long
// the client takes to give its message, and the child's peak resident memory.
// `bench_hostile_web N` runs the N-th answer, from 0, in this process alone
// (for /usr/bin/time -v).

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Passed straight to the client, so it is already in the form normalize_nip gives.
constexpr const char NIP[] = "1234563218";
constexpr long MAX_RESIDENT_MB = 300;
constexpr auto MAX_TIME = 2s;

bool send_all(int socket, const char* data, size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL makes a client that has hung up show as a failed send; otherwise SIGPIPE
        // would end the process. A send may take only part of the data, hence the loop.
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

bool send_all(int socket, const QByteArray& data)
{
    return send_all(socket, data.constData(), size_t(data.size()));
}

// `count` bytes of `byte`, in pieces, never held whole.
bool send_repeated(int socket, char byte, qint64 count)
{
    // Pieces are 65,536 bytes and the last is cut to what is left: 100,000 bytes go out as 65,536
    // and 34,464. The count then drops below zero, which ends the loop.
    const QByteArray piece(64 << 10, byte);
    for (; count > 0; count -= piece.size()) {
        if (!send_all(socket, piece.constData(), size_t(std::min<qint64>(count, piece.size()))))
            return false;
    }
    return true;
}

// Writes one answer to a connection, however long the client stays.
using Answer = std::function<void(int socket)>;

// Accepts connections on 127.0.0.1 and answers each, after reading the
// request's head, on a thread of its own; the process ends with them.
class LoopbackServer {
public:
    explicit LoopbackServer(Answer answer)
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The address leaves the port at 0, so the system picks a free one and getsockname reads
        // it back. By the time the constructor returns, the socket is listening and url() is
        // valid.
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, 8) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("loopback server");
            std::exit(2);
        }
        port = ntohs(address.sin_port);
        // The detached thread keeps using `this`, so the server must live until the process ends.
        std::thread([this, answer = std::move(answer)] {
            for (;;) {
                const int socket = ::accept(listener, nullptr, nullptr);
                if (socket < 0)
                    return;
                // Each connection has its own copy of the answer, so one slow client does not hold
                // up accepting others.
                std::thread([socket, answer] {
                    read_head(socket);
                    answer(socket);
                    ::close(socket);
                }).detach();
            }
        }).detach();
    }

    QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(port); }

private:
    static void read_head(int socket)
    {
        QByteArray head;
        char data[4096];
        // Stops at the blank line that ends the head; a request body after it may stay unread. If
        // the client closes early, the answer is still attempted.
        while (!head.contains("\r\n\r\n")) {
            const ssize_t got = ::recv(socket, data, sizeof data, 0);
            if (got <= 0)
                return;
            head.append(data, got);
        }
    }

    int listener = -1;
    quint16 port = 0;
};

QByteArray head(int status, const QByteArray& headers)
{
    // Each header passed in must end with its own line break, since the one added here is the
    // blank line before the body.
    return "HTTP/1.1 " + QByteArray::number(status) + " \r\n" + headers + "\r\n";
}

// About a kilobyte of gzip for each of `mebibytes` of zeros. After a full
// flush the compressor starts afresh, so every further mebibyte compresses to
// the same bytes and is repeated rather than compressed again.
QByteArray gzip_bomb(int mebibytes)
{
    const QByteArray zeros(1 << 20, '\0');
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const auto deflated = [&](const QByteArray& input, int flush) {
        // The 64 spare bytes leave room for the flush marker and wrapper; the output is then cut
        // to what was written.
        QByteArray output(int(deflateBound(&stream, uLong(input.size()))) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        stream.avail_in = uInt(input.size());
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = uInt(output.size());
        deflate(&stream, flush);
        output.truncate(output.size() - qsizetype(stream.avail_out));
        return output;
    };
    // The first piece carries the gzip header, the second does not, so only the second can be
    // repeated. For 2048 mebibytes that is the first piece and 2047 copies of the other.
    QByteArray bomb = deflated(zeros, Z_FULL_FLUSH);
    const QByteArray piece = deflated(zeros, Z_FULL_FLUSH);
    for (int i = 1; i < mebibytes; ++i)
        bomb += piece;
    // The last block, then the trailer of the whole: its CRC and length.
    bomb += deflated({}, Z_FINISH).chopped(8);
    deflateEnd(&stream);
    // The compressor saw only two mebibytes, so its own trailer was cut off above. The checksum of
    // the whole is combined from that of one mebibyte, without running over gigabytes of zeros.
    const uLong crcOfOne =
        crc32(0, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(zeros.size()));
    uLong crc = crcOfOne;
    for (int i = 1; i < mebibytes; ++i)
        crc = crc32_combine(crc, crcOfOne, zeros.size());
    // Both numbers are written as four bytes, lowest first. 2048 mebibytes are 2,147,483,648
    // bytes, written as 00 00 00 80.
    for (const quint64 value : {quint64(crc), quint64(mebibytes) << 20}) {
        for (int shift = 0; shift < 32; shift += 8)
            bomb += char((value >> shift) & 0xFF);
    }
    return bomb;
}

Answer gzip_answer(int mebibytes)
{
    // The bomb is built when the answer is made, not when a client connects, so compressing it
    // does not count as client time. Content-Length is the compressed size.
    return [bomb = gzip_bomb(mebibytes)](int socket) {
        send_all(socket, head(200, "Content-Type: application/json\r\n"
                                   "Content-Encoding: gzip\r\nContent-Length: " +
                                       QByteArray::number(bomb.size()) + "\r\n")) &&
            send_all(socket, bomb);
    };
}

QString registry_lookup(const QByteArray& base)
{
    // Set before the lookup, because the base address is read at each call.
    qputenv("ZEQ_VAT_REGISTRY_BASE_URL", base);
    try {
        // A new client has an empty cache and no earlier request, so neither a cached result nor
        // the spacing can get in the way.
        vat_registry::Client client;
        const vat_registry::Result result = client.lookup_nip(QString::fromLatin1(NIP));
        return result ? result->name : QStringLiteral("(nie znaleziono)");
    } catch (const vat_registry::RegistryUnavailable& error) {
        return error.message();
    }
}

QString error_report_sent(const QByteArray& site)
{
    qputenv("ZEQ_SITE_URL", site);
    try {
        error_report::send_report({QStringLiteral("3.3"), QStringLiteral("linux"),
                                   QStringLiteral("runtime_error: x"),
                                   QStringLiteral("runtime_error: x\n")},
                                  {}, {});
        return QStringLiteral("(wysłano)");
    } catch (const error_report::ErrorReportError& error) {
        return error.message();
    }
}

// What a client without a cap of its own receives: a future service's file.
QString default_request(const QByteArray& base)
{
    // No size limit or time-out is set, so the defaults of http::Request are what is measured.
    http::Request request;
    request.url = QUrl(QString::fromLatin1(base + "/file.pdf"));
    try {
        return QStringLiteral("(%1 bytes)").arg(http::send(request).body.size());
    } catch (const http::HttpError& error) {
        return QString::fromUtf8(error.what());
    }
}

struct Case {
    const char* name;
    // A factory rather than a ready answer: the table is built in the parent and in each child,
    // and a bomb should take memory only in the child that sends it.
    std::function<Answer()> answer;
    // Returns the text a user would be shown, whether a result or an error.
    std::function<QString(const QByteArray& base)> client;
    std::chrono::seconds allowed = MAX_TIME;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> all{
        {"registry: 2 MB gzip bomb (2 GB inflated)", [] { return gzip_answer(2048); },
         registry_lookup},
        {"registry: 0.5 MB gzip bomb (512 MB inflated)", [] { return gzip_answer(512); },
         registry_lookup},
        {"registry: endless body",
         [] {
             return [](int socket) {
                 // Without a Content-Length the body lasts until the connection closes, and the
                 // loop ends only when a send fails.
                 if (send_all(socket, head(200, "Connection: close\r\n")))
                     while (send_repeated(socket, ' ', qint64(1) << 30)) {
                     }
             };
         },
         registry_lookup},
        {"registry: 200 MB body",
         [] {
             return [](int socket) {
                 // 200 << 20 is 209,715,200, the length promised in the head.
                 send_all(socket, head(200, "Content-Length: 209715200\r\n")) &&
                     send_repeated(socket, ' ', 200 << 20);
             };
         },
         registry_lookup},
        {"registry: 400 with a 50 MB message",
         [] {
             return [](int socket) {
                 // The opening is 13 bytes and the closing 2, so the promised length is 52,428,800
                 // + 15 = 52,428,815, and the JSON is complete if the client reads that far.
                 const QByteArray open = R"({"message": ")", close = R"("})";
                 const qint64 text = 50 << 20;
                 send_all(socket,
                          head(400, "Content-Length: " +
                                        QByteArray::number(open.size() + text + close.size()) +
                                        "\r\n")) &&
                     send_all(socket, open) && send_repeated(socket, 'x', text) &&
                     send_all(socket, close);
             };
         },
         registry_lookup},
        // Nothing a cap can stop: the register's time-out for the whole exchange ends it.
        {"registry: a byte a second",
         [] {
             return [](int socket) {
                 // At this pace the promised body would take about 1000 s. The allowed time is
                 // 10000 / 1000 + 1 = 11 s, one second more than the client's own time-out.
                 if (send_all(socket, head(200, "Content-Length: 1000\r\n")))
                     while (send_all(socket, " ", 1))
                         std::this_thread::sleep_for(1s);
             };
         },
         registry_lookup, std::chrono::seconds(vat_registry::TIMEOUT.count() / 1000 + 1)},
        {"error report: 400 with a 50 MB field message",
         [] {
             return [](int socket) {
                 // The long text sits inside a list of messages for one field, not at the top
                 // level.
                 const QByteArray open = R"({"errors":{"email":[")", close = R"("]}})";
                 const qint64 text = 50 << 20;
                 send_all(socket,
                          head(400, "Content-Length: " +
                                        QByteArray::number(open.size() + text + close.size()) +
                                        "\r\n")) &&
                     send_all(socket, open) && send_repeated(socket, 'x', text) &&
                     send_all(socket, close);
             };
         },
         error_report_sent},
        {"default request: endless body",
         [] {
             return [](int socket) {
                 if (send_all(socket, head(200, "Connection: close\r\n")))
                     while (send_repeated(socket, '%', qint64(1) << 30)) {
                     }
             };
         },
         default_request},
    };
    return all;
}

long peak_resident_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports this figure in kilobytes.
    return usage.ru_maxrss / 1024;
}

// Runs case `index` here and prints its outcome: the seconds the client took,
// the peak resident megabytes and the message, tab-separated.
int run_case(std::size_t index)
{
    // An index past the last case throws here instead of reading beyond the table.
    const Case& c = cases().at(index);
    // Keeps a proxy set in the environment from coming between the client and the loopback server.
    qputenv("no_proxy", "127.0.0.1");
    // The answer is built and the server listening before the clock starts.
    const LoopbackServer server(c.answer());
    const auto start = Clock::now();
    const QString outcome = c.client(server.url());
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    // Messages over 80 characters are cut to the first 40 plus their length, so an oversized one
    // shows by its number.
    const QString shown =
        outcome.size() > 80
            ? outcome.left(40) + QStringLiteral("… (%1 characters)").arg(outcome.size())
            : outcome;
    std::printf("%.2f\t%ld\t%s\n", took, peak_resident_mb(), shown.toUtf8().constData());
    // _Exit does not flush stdio, so without this the line could be lost.
    std::fflush(stdout);
    // The server's threads may still be writing: end without waiting for them.
    std::_Exit(0);
}

int run_all(const char* self)
{
    bool within = true;
    std::printf("%-46s %8s %9s  %s\n", "answer", "time s", "peak MB", "message");
    for (std::size_t i = 0; i < cases().size(); ++i) {
        int ends[2];
        if (::pipe(ends) != 0)
            return 2;
        const pid_t child = ::fork();
        // The child's output goes into the pipe, then the program is started afresh with the case
        // number as its argument.
        if (child == 0) {
            ::dup2(ends[1], STDOUT_FILENO);
            ::close(ends[0]);
            ::execl(self, self, std::to_string(i).c_str(), nullptr);
            // Reached only if the exec fails. _Exit also drops the copied stdio buffer, so the
            // parent's pending table text is not printed twice.
            std::_Exit(127);
        }
        ::close(ends[1]);
        const auto start = Clock::now();
        QByteArray line;
        char data[4096];
        // Reads until the child's end of the pipe closes, which works because the parent has
        // closed its own write end. Reading before waiting means the child cannot block on a full
        // pipe.
        for (ssize_t got; (got = ::read(ends[0], data, sizeof data)) > 0;)
            line.append(data, got);
        ::close(ends[0]);
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        const double lived = std::chrono::duration<double>(Clock::now() - start).count();
        const QList<QByteArray> fields = line.trimmed().split('\t');
        const Case& c = cases()[i];
        // A child that crashed, failed to start or printed something other than three fields
        // counts as over the bounds, and the remaining cases still run.
        if (fields.size() != 3 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("%-46s %8.2f %9ld  the child failed (wait status %d)\n", c.name, lived,
                        usage.ru_maxrss / 1024, status);
            within = false;
            continue;
        }
        // The time is the child's own, which leaves out process start and building the answer. The
        // peak is the system's figure for the whole child, building included.
        const double took = fields[0].toDouble();
        const long peak = usage.ru_maxrss / 1024;
        const bool ok =
            took <= std::chrono::duration<double>(c.allowed).count() && peak <= MAX_RESIDENT_MB;
        within = within && ok;
        std::printf("%-46s %8.2f %9ld  %s%s\n", c.name, took, peak, fields[2].constData(),
                    ok ? "" : "  [over the bound]");
    }
    std::printf("bounds: %lld s (the trickle: the register's time-out), %ld MB resident\n",
                static_cast<long long>(MAX_TIME.count()), MAX_RESIDENT_MB);
    return within ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // With a number, the case runs in this process and its line goes straight to standard output.
    if (argc > 1)
        return run_case(std::size_t(std::atoi(argv[1])));
    // This path leads to the running executable, so the child starts the same program whatever the
    // working directory.
    return run_all("/proc/self/exe");
}
