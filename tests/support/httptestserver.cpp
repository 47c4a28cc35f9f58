/*
 * Answers HTTP requests over plain sockets on a thread that the constructor starts. run() accepts
 * a connection and serve() reads the request, records it, asks the handler for a reply and sends
 * that, all before the next connection is accepted. The handler therefore runs on the server's
 * thread, not the test's. The list of requests is shared between the threads under m_mutex.
 */
#include "support/httptestserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kds::test {

QByteArray TestHttpServer::Request::header(const QByteArray& name) const
{
    // Splitting at '\n' leaves a '\r' on each line, which trimmed() removes from the value. The
    // first match wins; a missing header gives an empty array.
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

TestHttpServer::TestHttpServer(Handler handler) : m_handler(std::move(handler))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname() below reads back which one.
    addr.sin_port = 0;
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(m_listener, 16);
    socklen_t len = sizeof addr;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // Started last, because run() uses the listener at once.
    m_thread = std::thread([this] { run(); });
}

TestHttpServer::~TestHttpServer()
{
    // The order matters: m_parked has no lock, so its sockets are closed only after the thread has
    // ended.
    m_stop = true;
    m_thread.join();
    for (int s : m_parked)
        ::close(s);
    ::close(m_listener);
}

QString TestHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QList<TestHttpServer::Request> TestHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void TestHttpServer::run()
{
    while (!m_stop) {
        // The wait ends after 20 ms so that m_stop is noticed even when nobody connects; a
        // blocking accept() would hold up the destructor's join().
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client >= 0)
            serve(client);
    }
}

namespace {

// Reads until the predicate holds or the peer stops sending for a while.
bool readMore(int s, QByteArray& into)
{
    pollfd p{s, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0)
        return false;
    char buffer[4096];
    const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
    if (n <= 0)
        return false;
    into.append(buffer, n);
    return true;
}

} // namespace

void TestHttpServer::serve(int client)
{
    QByteArray data;
    qsizetype end = -1;
    while ((end = data.indexOf("\r\n\r\n")) < 0)
        if (!readMore(client, data)) {
            ::close(client);
            return;
        }
    Request request;
    request.head = data.left(end);
    const QList<QByteArray> first = request.head.left(request.head.indexOf('\r')).split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    // Without the header this is 0 and no further body is awaited.
    const qsizetype length = request.header("Content-Length").toLongLong();
    // The first reads may already hold part of the body. With end at 40 it starts at 44, after the
    // four bytes of the blank line.
    request.body = data.mid(end + 4);
    while (request.body.size() < length && readMore(client, request.body)) {
    }
    {
        // Recorded before the handler runs, so even a request that is never answered shows up. The
        // lock ends with this block, which leaves the handler free to call requests().
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
    }
    const Reply reply = m_handler(request);
    if (reply.neverAnswer) {
        m_parked.push_back(client);
        return;
    }
    qsizetype sent = 0;
    while (sent < reply.bytes.size() && !m_stop) {
        // One byte per round when trickling: 100 bytes at 10 ms take about a second. Otherwise the
        // whole rest is offered, and the loop repeats if send() takes only part.
        const size_t piece = reply.trickleMs > 0 ? 1 : size_t(reply.bytes.size() - sent);
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test program.
        const ssize_t n = ::send(client, reply.bytes.constData() + sent, piece, MSG_NOSIGNAL);
        if (n <= 0)
            break; // the client gave up
        sent += n;
        if (reply.trickleMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.trickleMs));
    }
    ::shutdown(client, SHUT_WR);
    ::close(client);
}

TestHttpServer::Reply TestHttpServer::status(int code, const QByteArray& body,
                                             const QByteArray& type)
{
    Reply r;
    r.bytes = "HTTP/1.1 " + QByteArray::number(code) + " X\r\nContent-Type: " + type
              + "\r\nContent-Length: " + QByteArray::number(body.size())
              + "\r\nConnection: close\r\n\r\n" + body;
    return r;
}

TestHttpServer::Reply TestHttpServer::chunked(const QList<QByteArray>& pieces)
{
    Reply r;
    r.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    // Chunk sizes are hexadecimal: 26 bytes are announced as "1a". Pieces must not be empty, since
    // size 0 ends the body.
    for (const QByteArray& piece : pieces)
        r.bytes += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    r.bytes += "0\r\n\r\n";
    return r;
}

TestHttpServer::Handler TestHttpServer::folder(const QString& dir)
{
    return [dir](const Request& request) {
        const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(request.path));
        // mid(1) drops the leading slash; QDir::filePath() would return an absolute path
        // unchanged, ignoring the folder.
        const QString file = QDir(dir).filePath(path.mid(1));
        const QString root = QFileInfo(dir).canonicalFilePath();
        QFile f(file);
        if (request.method != "GET" || path.contains(QLatin1String(".."))
            || !QFileInfo(file).canonicalFilePath().startsWith(root)
            || !f.open(QIODevice::ReadOnly))
            return status(404, "not found");
        return status(200, f.readAll(), "application/octet-stream");
    };
}

} // namespace kds::test
