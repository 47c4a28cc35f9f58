/*
 * Reads input files under a size limit and checks that their bytes look like Windows-1251 text.
 * read() tests the path first and then counts the bytes as they arrive. The encoding check is a
 * separate step on the bytes: encodingProblem describes what it found, and refuseUnlessCp1251
 * turns that into a KdsError. The limit is shared by the whole process and is set through
 * setMaxSize.
 */
#include "common/inputfile.h"

#include "common/codec.h"
#include "common/kdserror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>

namespace kds::inputfile {

namespace {

// Atomic, so the limit can be read in one thread while another sets it.
std::atomic<qint64> g_maxSize{kDefaultMaxSize};

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// Stops at the first byte that UTF-8 cannot have there: Windows-1251 Cyrillic text fails at its
// first letter.
bool isValidUtf8WithMultibyte(const QByteArray& bytes)
{
    bool multibyte = false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int follow = 0;
        // Lead bytes C0, C1 and F5 to FF never occur in valid UTF-8 and fall to the last branch,
        // as does a continuation byte with no lead.
        if (c >= 0xC2 && c <= 0xDF)
            follow = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            follow = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            follow = 3;
        else
            return false;
        // The sequence needs follow + 1 bytes. With two bytes left and follow = 2, the text ends
        // inside a character and is refused.
        if (end - p <= follow)
            return false;
        // Continuation bytes have the form 10xxxxxx. "Форма" in Windows-1251 begins D4 EE: D4
        // calls for one continuation byte, EE is not one, and the test fails at once.
        for (int k = 1; k <= follow; ++k)
            if ((p[k] & 0xC0) != 0x80)
                return false;
        multibyte = true;
        p += follow + 1;
    }
    // Plain ASCII gives false: it reads the same in both encodings and is no sign of UTF-8.
    return multibyte;
}

// KOI8-R puts the small Cyrillic letters where Windows-1251 has the capitals and the other way
// round: a name like "Форма" reads as "жОРМА". A word that starts with one small letter
// followed only by capitals is most unusual in Russian text.
bool looksLikeKoi8(const QString& text)
{
    int odd = 0, words = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto cyrillic = [](QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF; };
    while (i < n) {
        if (!cyrillic(text.at(i))) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && cyrillic(text.at(i)))
            ++i;
        // One- and two-letter words say too little about the pattern and are left out of both
        // counts.
        if (i - start < 3)
            continue;
        ++words;
        bool rest = true;
        for (qsizetype k = start + 1; k < i && rest; ++k)
            rest = text.at(k).isUpper();
        if (text.at(start).isLower() && rest)
            ++odd;
    }
    // At least a quarter of the counted words must look odd: 2 of 8 is enough (8 >= 8), 2 of 9 is
    // not (8 < 9). The first condition keeps a text with no counted words from passing as 0 >= 0.
    return odd > 0 && odd * 4 >= words;
}

} // namespace

qint64 maxSize() { return g_maxSize.load(); }
void setMaxSize(qint64 bytes) { g_maxSize.store(bytes > 0 ? bytes : kDefaultMaxSize); }

void checkReadable(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw KdsError(QStringLiteral("Файл %1 не найден").arg(shown(path)));
    if (!info.isFile())
        throw KdsError(QStringLiteral("%1 не является обычным файлом").arg(shown(path)));
    // A file of exactly the permitted size passes; only a larger one is refused.
    if (info.size() > maxSize())
        throw KdsError(QStringLiteral("Файл %1 слишком велик: %2 МБ, допустимо не более %3 МБ")
                           .arg(shown(path))
                           .arg(info.size() / (1024 * 1024))
                           .arg(maxSize() / (1024 * 1024)));
}

QByteArray read(const QString& path)
{
    checkReadable(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw KdsError(
            QStringLiteral("Не удается открыть файл %1: %2").arg(shown(path), file.errorString()));
    // Read in pieces and counted, since the file may grow after its size was checked; a buffer
    // of the bound's size is never allocated up front.
    QByteArray bytes;
    // The reported size is only a hint for the buffer and is capped by the limit; the loop below
    // decides how much is really read.
    bytes.reserve(qMin(file.size(), maxSize()));
    char piece[64 * 1024];
    qint64 got = 0;
    while ((got = file.read(piece, sizeof piece)) > 0) {
        // Tested before the piece is appended, so the collected bytes never exceed the limit.
        if (bytes.size() + got > maxSize())
            throw KdsError(QStringLiteral("Файл %1 слишком велик").arg(shown(path)));
        bytes.append(piece, qsizetype(got));
    }
    // read() gives 0 at the end of the file and -1 on an error. Both end the loop, and this check
    // keeps a partly read file from being returned as complete.
    if (got < 0)
        throw KdsError(QStringLiteral("Не удается прочитать файл %1: %2")
                           .arg(shown(path), file.errorString()));
    return bytes;
}

// Returns the first problem found, the marks at the start being tested before the content. nullopt
// means that no sign of another encoding was seen, not that the text is proven to be Windows-1251.
std::optional<QString> encodingProblem(const QByteArray& bytes, Depth depth)
{
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE")
        || bytes.startsWith("\xFE\xFF"))
        return QStringLiteral("файл начинается с метки порядка байтов (UTF-8 или UTF-16)");
    if (bytes.contains('\0'))
        return QStringLiteral("в файле есть нулевые байты (UTF-16 или двоичный файл)");
    if (isValidUtf8WithMultibyte(bytes))
        return QStringLiteral("текст записан в кодировке UTF-8");
    // The KOI8-R test needs the whole text decoded and split into words, so it runs only at full
    // depth.
    if (depth == Depth::Full && looksLikeKoi8(codec::fromCp1251(bytes)))
        return QStringLiteral("текст, по-видимому, записан в кодировке KOI8-R");
    return std::nullopt;
}

void refuseUnlessCp1251(const QString& path, const QByteArray& bytes, Depth depth)
{
    if (const auto problem = encodingProblem(bytes, depth))
        throw KdsError(
            QStringLiteral("Файл %1 не в кодировке Windows-1251: %2").arg(shown(path), *problem));
}

QString shortened(const QString& text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    // The note comes on top of maxChars: "abcdefgh" cut to 5 gives "abcde… (8 символов)", with the
    // full length counted in UTF-16 units.
    return text.left(maxChars) + QStringLiteral("… (%1 символов)").arg(text.size());
}

} // namespace kds::inputfile
