/*
 * Checks the conversion between Windows-1251 bytes and Unicode strings in both directions, and the
 * text helpers for stored colons and for numbers. The round trip covers all 256 byte values, while
 * the table of known characters pins the actual mapping, which a round trip alone would not prove.
 */
#include "common/codec.h"
#include "common/textutil.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace kds;

TEST(Codec, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    // The counter is an int because a char could not reach 256 and end the loop.
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = codec::fromCp1251(all);
    // One byte must give exactly one character, including the byte that the code page leaves
    // undefined.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(codec::toCp1251(text), all);
}

TEST(Codec, KnownCharacters)
{
    struct Case {
        unsigned char byte;
        char16_t unicode;
        const char* why;
    } cases[] = {
        {0xC0, u'А', "first capital letter"},
        {0xFF, u'я', "last small letter"},
        {0xA8, u'Ё', "capital Yo out of order"},
        {0xB8, u'ё', "small yo out of order"},
        {0xB9, u'№', "numero sign"},
        {0x96, u'–', "en dash"},
        {0x88, u'€', "euro sign"},
        {0xD4, u'Ф', "the letter of form names"},
        {0x41, u'A', "ASCII unchanged"},
    };
    for (const Case& c : cases) {
        const QByteArray b(1, static_cast<char>(c.byte));
        EXPECT_EQ(codec::fromCp1251(b), QString(QChar(c.unicode))) << c.why;
        EXPECT_EQ(codec::toCp1251(QString(QChar(c.unicode))), b) << c.why;
    }
}

TEST(Codec, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    // The replacement keeps the length: one unknown character becomes one question mark.
    EXPECT_EQ(codec::toCp1251(QStringLiteral("a中b")), QByteArray("a?b"));
    EXPECT_FALSE(codec::fitsCp1251(QStringLiteral("中")));
    EXPECT_TRUE(codec::fitsCp1251(QStringLiteral("Ф30 №1")));
}

TEST(TextUtil, StoredColonBothWays)
{
    // The stored form has the character with code 3 where the shown form has a colon.
    const QString stored = QStringLiteral("из них") + QChar(3) + QStringLiteral(" взрослые");
    EXPECT_EQ(storedToShown(stored), QStringLiteral("из них: взрослые"));
    EXPECT_EQ(shownToStored(QStringLiteral("из них: взрослые")), stored);
}

TEST(TextUtil, NumbersUseAPointWhateverTheLocale)
{
    // The Russian locale writes a decimal comma, so a helper that followed the default locale
    // would fail here.
    QLocale::setDefault(QLocale(QLocale::Russian));
    EXPECT_EQ(formatNumber(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(formatNumber(7.0), QStringLiteral("7"));
    EXPECT_EQ(formatNumber(1234567.0), QStringLiteral("1234567"));
    EXPECT_EQ(formatNumber(2.0, 2), QStringLiteral("2.00"));
    bool ok = false;
    EXPECT_DOUBLE_EQ(parseNumber(QStringLiteral("3.25"), &ok), 3.25);
    EXPECT_TRUE(ok);
    parseNumber(QStringLiteral("3,25"), &ok);
    EXPECT_FALSE(ok);
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}
