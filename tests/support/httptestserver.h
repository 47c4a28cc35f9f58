#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kds::test {

// A small HTTP server on 127.0.0.1 for the tests of the network code: it answers each
// request with the bytes its handler gives, one connection at a time, and records what it got.
class TestHttpServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray head; // the request line and the headers, as sent
        QByteArray body;
        QByteArray header(const QByteArray& name) const;
    };
    struct Reply {
        QByteArray bytes;         // sent as they are, then the connection closes
        bool neverAnswer = false; // keeps the connection open without a word
        int trickleMs = 0;        // sends one byte, waits this long, sends the next...
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit TestHttpServer(Handler handler);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path.
    QString url(const QString& path) const;
    QList<Request> requests() const;

    // Ready-made answers.
    static Reply status(int code, const QByteArray& body = {},
                        const QByteArray& type = "text/plain");
    static Reply chunked(const QList<QByteArray>& pieces);
    // Serves the files below the folder (404 for anything else).
    static Handler folder(const QString& dir);

private:
    void run();
    void serve(int client);

    Handler m_handler;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QList<Request> m_requests;
    std::vector<int> m_parked;
};

} // namespace kds::test
