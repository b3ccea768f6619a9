#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace testenv {

// A small HTTP/1.1 server on 127.0.0.1 with a port of its own, answering on
// threads of its own while the test waits inside a blocking request. It keeps
// connections alive, records every request, and stops when destroyed, even in
// the middle of a slow reply.
class FakeHttpServer {
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method;
        QByteArray target; // the path with its query, as sent
        Headers headers;
        QByteArray body;    // a chunked body comes joined
        int connection = 0; // the number of the connection that carried it, from 1

        QByteArray path() const;                         // the target without its query
        QByteArray header(const QByteArray& name) const; // ignoring case; empty when absent
    };

    struct Reply {
        int status = 200;
        Headers headers; // Content-Length is added unless given
        QByteArray body;
        std::chrono::milliseconds delay{0};         // before the status line
        std::chrono::milliseconds bodyDelay{0};     // after the headers, before the body
        int bodyPieces = 1;                         // the body in this many writes,
        std::chrono::milliseconds pieceInterval{0}; // this far apart
        // The body sent again and again until the client leaves, without a
        // Content-Length of its own: the answer ends when the connection does.
        bool endless = false;
    };

    // Runs on a server thread. A path without a handler gets 404.
    using Handler = std::function<Reply(const Request&)>;

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    // Answers `method` requests for `path` (the query is not compared).
    void on(const QByteArray& method, const QByteArray& path, Handler handler);
    // Always answers `path` with `reply`.
    void on(const QByteArray& method, const QByteArray& path, const Reply& reply);
    // Answers `method` requests for the paths that begin with `prefix` and
    // have no handler of their own; the longest prefix wins.
    void onPrefix(const QByteArray& method, const QByteArray& prefix, Handler handler);

    quint16 port() const;
    QUrl url(const QString& pathAndQuery) const;
    QList<Request> requests() const;
    int connections() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

// `data` as a gzip file, the form of a body sent with "Content-Encoding: gzip".
QByteArray gzipped(const QByteArray& data);

// A loopback port that nothing listens on: connecting to it is refused.
quint16 closedPort();

// A loopback port whose connection attempts go unanswered while it lives: its
// queue of connections is full, so the system drops further ones.
class UnansweredPort {
public:
    UnansweredPort();
    ~UnansweredPort();
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

    quint16 port() const { return number; }

private:
    int listener;
    int filler;
    quint16 number;
};

} // namespace testenv
