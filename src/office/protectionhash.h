#pragma once

#include <QByteArray>
#include <QString>

// The password verifier of a word-processor document's protection (w:documentProtection):
// the password is first reduced to the word processor's legacy 32-bit key, written as eight
// upper-case hexadecimal digits, then hashed as SHA-512 over the salt and that text in UTF-16LE,
// and hashed again once per spin with the iteration number appended.
namespace kds::protectionhash {

inline constexpr int kSpinCount = 100000;
// The algorithm identifier the format uses for SHA-512.
inline constexpr int kSha512Sid = 14;

QString legacyKey(const QString& password);
QByteArray hash(const QString& password, const QByteArray& salt, int spinCount = kSpinCount);
QByteArray randomSalt();

} // namespace kds::protectionhash
