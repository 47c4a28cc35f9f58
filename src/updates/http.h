#pragma once

#include <QByteArray>
#include <QString>

// The program's network access: a JSON document posted to the control server, and files
// fetched from the update server. Both run on libcurl, which verifies https certificates, and
// both are bounded by a connect and a total time-out so that no transfer can hang for ever.
namespace kds::http {

struct Timeouts {
    int connectMs = 3000;
    int totalMs = 10000;
};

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
// written (an existing target stays as it was) and KdsError says why. Redirects are followed
// a few times.
void getToFile(const QString& url, const QString& fileName, const Timeouts& timeouts = {});

inline constexpr long kMaxRedirects = 5;

} // namespace kds::http
