/*
 * Computes a password verifier in two stages. legacyKey folds at most 15 characters into two
 * 16-bit words with the tables below and writes them as text; hash then runs SHA-512 over the salt
 * and that text and repeats it spinCount times. Checking a password means repeating the same
 * steps, so the salt and spin count have to be kept with the result. randomSalt supplies a new
 * salt.
 */
#include "office/protectionhash.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <array>

namespace kds::protectionhash {

namespace {

// Indexed by password length minus one, hence one entry for each length from 1 to 15.
constexpr std::array<quint16, 15> kInitialCode = {0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C,
                                                  0x0E10, 0xF1CE, 0x313E, 0x1872, 0xE139,
                                                  0xD40F, 0x84F9, 0x280C, 0xA96A, 0x4EC3};

// One row per character position and one column per bit, lowest bit first. Rows are aligned to the
// end of the password, so its last character uses row 14 whatever the length.
constexpr quint16 kMatrix[15][7] = {{0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09},
                                    {0x7B61, 0xF6C2, 0xFDA5, 0xEB6B, 0xC6F7, 0x9DCF, 0x2BBF},
                                    {0x4563, 0x8AC6, 0x05AD, 0x0B5A, 0x16B4, 0x2D68, 0x5AD0},
                                    {0x0375, 0x06EA, 0x0DD4, 0x1BA8, 0x3750, 0x6EA0, 0xDD40},
                                    {0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5},
                                    {0x6F45, 0xDE8A, 0xAD35, 0x4A4B, 0x9496, 0x390D, 0x721A},
                                    {0xEB23, 0xC667, 0x9CEF, 0x29FF, 0x53FE, 0xA7FC, 0x5FD9},
                                    {0x47D3, 0x8FA6, 0x0F6D, 0x1EDA, 0x3DB4, 0x7B68, 0xF6D0},
                                    {0xB861, 0x60E3, 0xC1C6, 0x93AD, 0x377B, 0x6EF6, 0xDDEC},
                                    {0x45A0, 0x8B40, 0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10},
                                    {0xAA51, 0x4483, 0x8906, 0x022D, 0x045A, 0x08B4, 0x1168},
                                    {0x76B4, 0xED68, 0xCAF1, 0x85C3, 0x1BA7, 0x374E, 0x6E9C},
                                    {0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6, 0x1DAD},
                                    {0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373, 0x06E6, 0x0DCC},
                                    {0x1021, 0x2042, 0x4084, 0x8108, 0x1231, 0x2462, 0x48C4}};

} // namespace

QString legacyKey(const QString& password)
{
    const QString used = password.left(15);
    QByteArray bytes;
    for (const QChar c : used) {
        // A character gives its low byte, or its high byte when the low one is zero: U+0416 gives
        // 0x16, U+0400 gives 0x04.
        const quint8 low = quint8(c.unicode() & 0xFF);
        bytes.append(char(low != 0 ? low : quint8(c.unicode() >> 8)));
    }
    const int length = int(bytes.size());
    if (length == 0)
        return QStringLiteral("00000000");

    // The empty password has returned above; a length of 0 would index before the table.
    quint16 high = kInitialCode[length - 1];
    for (int i = 0; i < length; ++i) {
        const quint8 b = quint8(bytes.at(i));
        // Bit 7 has no column and does not affect the high word, but it still enters the low word
        // below.
        for (int bit = 0; bit < 7; ++bit)
            if (b & (1 << bit))
                high ^= kMatrix[15 - length + i][bit];
    }
    quint16 low = 0;
    // Rotates the low 15 bits left by one, bit 14 returning as bit 0 (0x4000 becomes 0x0001), then
    // mixes in a byte. Going backwards, the first character is mixed in last.
    for (int i = length - 1; i >= 0; --i)
        low = quint16((((low >> 14) & 0x0001) | ((low << 1) & 0x7FFF)) ^ quint8(bytes.at(i)));
    low = quint16((((low >> 14) & 0x0001) | ((low << 1) & 0x7FFF)) ^ length ^ 0xCE4B);

    // The key's bytes from the lowest, each as two upper-case digits.
    const quint32 key = (quint32(high) << 16) | low;
    // For "A" the high word is 0xB915 and the low word 0xCEC8, so the text is "C8CE15B9".
    QString text;
    for (int i = 0; i < 4; ++i)
        text +=
            QStringLiteral("%1").arg((key >> (8 * i)) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

QByteArray hash(const QString& password, const QByteArray& salt, int spinCount)
{
    const QString key = legacyKey(password);
    QByteArray keyBytes;
    for (const QChar c : key) {
        keyBytes.append(char(c.unicode() & 0xFF));
        keyBytes.append(char(c.unicode() >> 8));
    }
    QByteArray value = QCryptographicHash::hash(salt + keyBytes, QCryptographicHash::Sha512);
    for (int i = 0; i < spinCount; ++i) {
        // The zero-based round number follows the previous hash as four bytes, lowest first: round
        // 258 adds 02 01 00 00. With a spinCount of 0 the salted hash is returned as it is.
        QByteArray iteration(4, '\0');
        for (int b = 0; b < 4; ++b)
            iteration[b] = char((quint32(i) >> (8 * b)) & 0xFF);
        value = QCryptographicHash::hash(value + iteration, QCryptographicHash::Sha512);
    }
    return value;
}

QByteArray randomSalt()
{
    QByteArray salt(16, '\0');
    for (char& b : salt)
        b = char(QRandomGenerator::system()->bounded(256));
    return salt;
}

} // namespace kds::protectionhash
