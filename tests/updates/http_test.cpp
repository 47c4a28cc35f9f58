/*
 * Checks the HTTP client against a test server whose reply to each request comes from a lambda, so
 * that error codes, cut-off bodies, redirects and silence can be staged. The server keeps the
 * requests it received, and the tests read path, headers and body from there. Download tests work
 * in a temporary folder of their own and list its files afterwards, because a failed download has
 * to throw KdsError and leave the folder as it was. JSON escaping and the conversion to UTF-8 are
 * checked without a server.
 */
#include "common/codec.h"
#include "common/kdserror.h"
#include "common/programversion.h"
#include "support/httptestserver.h"
#include "updates/http.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kds {
namespace {

using test::TestHttpServer;

// A file that cannot be opened and an empty file both give an empty array; tests that care about
// the difference also look at leftovers().
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Turns a thrown KdsError into its message, and an empty string means that the action went
// through. Other exceptions are not caught and fail the test.
QString failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const KdsError& e) {
        return e.message();
    }
    return {};
}

TEST(JsonEscape, EscapesAsTheServerExpects)
{
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("a\tb/c"), QStringLiteral("a\\tb\\/c")},
        {QString(QChar(1)), QStringLiteral("\\u0001")},
        {QString(QChar(0x1F)), QStringLiteral("\\u001F")},
        {QStringLiteral("\"x\"\\"), QStringLiteral("\\\"x\\\"\\\\")},
        {QStringLiteral("\b\n\f\r"), QStringLiteral("\\b\\n\\f\\r")},
        {QStringLiteral("Ф30 стр1"), QStringLiteral("Ф30 стр1")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(http::jsonEscape(c.in), c.out) << c.in.toStdString();
}

TEST(JsonEscape, SingleByteTextBecomesUtf8)
{
    // The text has 10 characters and takes 10 bytes in Windows-1251 but 12 in UTF-8, because each
    // of its two Cyrillic letters doubles.
    EXPECT_EQ(http::toUtf8(codec::toCp1251(QStringLiteral("Ф30т(1000)"))),
              QStringLiteral("Ф30т(1000)").toUtf8());
    EXPECT_TRUE(http::toUtf8(QByteArray()).isEmpty());
}

TEST(HttpPost, SendsTheDocumentToThePortAndPathOfTheUrl)
{
    // Status 201 rather than 200: postJson has to accept it as success, since an exception here
    // would fail the test.
    TestHttpServer server([](const auto&) { return TestHttpServer::status(201); });
    const QByteArray doc = QStringLiteral("{\"commnt\":\"Проверка\"}").toUtf8();
    http::postJson(server.url(QStringLiteral("/kordis/api/v1/control/")), doc);
    ASSERT_EQ(server.requests().size(), 1);
    const auto r = server.requests().first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/kordis/api/v1/control/");
    EXPECT_EQ(r.body, doc);
    // Content-Length counts UTF-8 bytes, not characters.
    EXPECT_EQ(r.header("Content-Length").toInt(), doc.size());
    // Guards the length check above, which would prove nothing for plain ASCII. Here 21 characters
    // make 29 bytes, as the eight Cyrillic letters take two bytes each.
    EXPECT_NE(doc.size(), QString::fromUtf8(doc).size());
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.header("User-Agent"), "Kordis/" + programVersion());
}

TEST(HttpPost, ErrorStatusAndRefusedSchemesFail)
{
    TestHttpServer server([](const auto&) { return TestHttpServer::status(500); });
    EXPECT_EQ(failureOf([&] { http::postJson(server.url("/"), "{}"); }),
              QStringLiteral("Сервер контролей ответил ошибкой HTTP: 500"));
    EXPECT_EQ(failureOf([] { http::postJson("ftp://example/", "{}"); }),
              QStringLiteral("Неподдерживаемый протокол URL. Используйте http://"));
}

class HttpGet : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString target() const { return dir.filePath(QStringLiteral("list.json")); }
    // Lists the plain files in the folder, not just the target, so a partial download left under
    // another name is noticed as well.
    QStringList leftovers() const { return QDir(dir.path()).entryList(QDir::Files); }
};

TEST_F(HttpGet, DecodesAChunkedBody)
{
    TestHttpServer server([](const auto&) {
        // The three pieces must be joined with the chunk sizes and line breaks between them
        // removed.
        return TestHttpServer::chunked({"{\"year\":", "\"2024\",", "\"updates\":[]}"});
    });
    http::getToFile(server.url("/a/b.json"), target());
    EXPECT_EQ(fileBytes(target()), QByteArray("{\"year\":\"2024\",\"updates\":[]}"));
    EXPECT_EQ(server.requests().first().path, "/a/b.json");
    EXPECT_EQ(server.requests().first().header("Host"),
              QStringLiteral("127.0.0.1:%1").arg(server.port()).toUtf8());
}

TEST_F(HttpGet, WritesABinaryBodyByteForByte)
{
    // The length is given because the body contains zero bytes; without it the array would end
    // after PK.
    const QByteArray body("PK\0\0\x01\xff\0end", 10);
    TestHttpServer server([&](const auto&) { return TestHttpServer::status(200, body); });
    http::getToFile(server.url("/u.zip"), target());
    EXPECT_EQ(fileBytes(target()), body);
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("list.json")});
}

TEST_F(HttpGet, FailuresLeaveNoFileAndKeepAnOldOne)
{
    // The short body promises 100 bytes and sends 10. The cut-off chunk announces hex 10, that is
    // 16 bytes, and sends 3. Both must count as failures although the status line says 200.
    const struct {
        const char* name;
        TestHttpServer::Reply reply;
        QString message;
    } cases[] = {
        {"404", TestHttpServer::status(404, "missing"),
         QStringLiteral("Ошибка HTTP при загрузке файла: 404")},
        {"short body",
         {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"},
         QStringLiteral("Ответ сервера получен не полностью: ")},
        {"chunks cut off",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc"},
         QStringLiteral("Ответ сервера получен не полностью: ")},
        {"no status line",
         {"garbage without a status\r\n\r\n"},
         QStringLiteral("Получен некорректный HTTP ответ")},
    };
    for (const auto& c : cases) {
        TestHttpServer server([&](const auto&) { return c.reply; });
        const QString message = failureOf([&] { http::getToFile(server.url("/x"), target()); });
        // Only the start is compared, because the message for an incomplete reply goes on with
        // details after the colon.
        EXPECT_TRUE(message.startsWith(c.message)) << c.name << ": " << message.toStdString();
        EXPECT_TRUE(leftovers().isEmpty()) << c.name;
    }
    {
        // The inner block closes the file, so its content is on disk before the failing download
        // is aimed at the same path.
        QFile f(target());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    TestHttpServer server([](const auto&) { return TestHttpServer::status(503); });
    EXPECT_FALSE(failureOf([&] { http::getToFile(server.url("/x"), target()); }).isEmpty());
    EXPECT_EQ(fileBytes(target()), QByteArray("old"));
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("list.json")});
}

TEST_F(HttpGet, FollowsRedirectsAFewTimes)
{
    TestHttpServer server([](const TestHttpServer::Request& r) {
        if (r.path == "/final")
            return TestHttpServer::status(200, "done");
        TestHttpServer::Reply moved;
        // The loop path redirects to itself and other paths lead to the final one. Location holds
        // a path without a host, so the client has to complete it from the address it just asked.
        const QByteArray to = r.path == "/loop" ? "/loop" : "/final";
        moved.bytes = "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n";
        return moved;
    });
    http::getToFile(server.url("/start"), target());
    EXPECT_EQ(fileBytes(target()), QByteArray("done"));
    // Removes the good result, so that the folder check below speaks for the failed loop alone.
    QFile::remove(target());
    EXPECT_TRUE(failureOf([&] {
                    http::getToFile(server.url("/loop"), target());
                }).startsWith(QStringLiteral("Слишком много перенаправлений")));
    EXPECT_TRUE(leftovers().isEmpty());
    // Two requests belong to the first download. The loop may add its own first request and one
    // for each permitted redirect, but no more.
    EXPECT_LE(server.requests().size(), 2 + http::kMaxRedirects + 1);
}

TEST_F(HttpGet, AServerThatNeverAnswersTimesOut)
{
    TestHttpServer server([](const auto&) { return TestHttpServer::Reply{{}, true}; });
    const QString message = failureOf([&] {
        // Short limits replace the defaults here, so the test does not have to wait for those.
        http::getToFile(server.url("/x"), target(), http::Timeouts{200, 300});
    });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Сервер не ответил за отведенное время")))
        << message.toStdString();
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(HttpGet, RefusesOtherSchemes)
{
    // The wording differs from the one postJson uses for a refused scheme, so it is compared in
    // full here too.
    EXPECT_EQ(failureOf([&] { http::getToFile("file:///etc/passwd", target()); }),
              QStringLiteral("Неподдерживаемый формат URL. Ожидается http://"));
    EXPECT_TRUE(leftovers().isEmpty());
}

} // namespace
} // namespace kds
