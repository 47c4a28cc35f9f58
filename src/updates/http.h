#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>

// The program's network access: a JSON document posted to the control server, and files
// fetched from the update server. Both run on libcurl, which verifies https certificates, and
// both are bounded by a connect and a total time-out so that no transfer can hang for ever.
namespace kds::http {

struct Timeouts {
    int connectMs = 3000;
    int totalMs = 10000;
    // A transfer that moves fewer bytes a second than this for lowSpeedSeconds stops, so a
    // server that trickles its answer holds nobody for the whole total time. 0 turns it off.
    long lowSpeedBytesPerSecond = 0;
    long lowSpeedSeconds = 0;
};

// What else bounds one GET: the most bytes its body may have (0: no bound) and a flag another
// thread sets to stop it.
struct Transfer {
    qint64 maxBytes = 0;
    const std::atomic<bool>* cancelled = nullptr;
};

inline const QString kCancelled = QStringLiteral("Загрузка прервана пользователем");
// The beginning of the message of a transfer that ran out of time; the URL follows.
inline const QString kTimedOut = QStringLiteral("Сервер не ответил за отведенное время: ");

// Escapes a text for a JSON string literal: \b \t \n \f \r, \" , \/ and \\, every other
// character below 0x20 as \u and four upper-case hexadecimal digits; the rest is copied.
QString jsonEscape(const QString& text);

// Single-byte Windows-1251 text as UTF-8 bytes. An empty text stays empty.
QByteArray toUtf8(const QByteArray& cp1251);

// POSTs the document (UTF-8, Content-Type application/json) to an http:// or https:// URL,
// port and path as written in it. A transfer that fails, or an answer whose status is outside
// 200-299, throws KdsError with the message why. The answer's body is not looked at.
void postJson(const QString& url, const QByteArray& utf8Document, const Timeouts& timeouts = {});

// Fetches the URL into the file. The body goes to a temporary file beside it, which replaces
// the target only when the whole body came and the status was 200-299; otherwise nothing is
// written (an existing target stays as it was) and KdsError says why (kCancelled when the
// transfer was cancelled). Redirects are followed a few times.
void getToFile(const QString& url, const QString& fileName, const Timeouts& timeouts = {},
               const Transfer& transfer = {});

inline constexpr long kMaxRedirects = 5;

} // namespace kds::http
