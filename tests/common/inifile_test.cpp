/*
 * Checks that an ini file can be read, changed and written back without disturbing what was not
 * changed. Most cases work on text in memory; the last one goes through a file and checks its
 * encoding.
 */
#include "common/inifile.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace kds;

TEST(IniFile, KeepsTheOrderOfSectionsAndKeys)
{
    const QString text = "[Конфигурации]\r\nЯрославль=/srv/yar\r\nАлфавит=/srv/a\r\n"
                         "[Конфигурация]\r\nYear=2024\r\nLast=1\r\n";
    IniFile ini = IniFile::fromText(text);
    EXPECT_EQ(ini.sections(), (QStringList{"Конфигурации", "Конфигурация"}));
    EXPECT_EQ(ini.keys("Конфигурации"), (QStringList{"Ярославль", "Алфавит"}));
    // A new key goes to the end of its own section, while setting an existing key changes it in
    // place, so Year stays before Last.
    ini.setValue("Конфигурации", "Борисоглебск", "/srv/b");
    ini.setValue("Конфигурация", "Year", "2025");
    EXPECT_EQ(ini.toText(),
              QString("[Конфигурации]\r\nЯрославль=/srv/yar\r\nАлфавит=/srv/a\r\n"
                      "Борисоглебск=/srv/b\r\n[Конфигурация]\r\nYear=2025\r\nLast=1\r\n"));
}

TEST(IniFile, KeyWithoutValueReadsEmptyAndMissingKeyFallsBack)
{
    const IniFile ini = IniFile::fromText("[s]\r\nempty=\r\n");
    EXPECT_TRUE(ini.hasKey("s", "empty"));
    // A key that is present but empty counts as a value for text, so the default is not used; for
    // a number the same key falls back to 7.
    EXPECT_EQ(ini.value("s", "empty", "x"), QString());
    EXPECT_EQ(ini.value("s", "absent", "x"), QString("x"));
    EXPECT_EQ(ini.intValue("s", "empty", 7), 7);
    EXPECT_EQ(ini.value("S", "EMPTY", "x"), QString()) << "names compare case-insensitively";
}

TEST(IniFile, LinesThatAreNotIniAreWrittenBackAsTheyStand)
{
    const QString text = "; comment\r\n\x01garbage line\r\n[s]\r\n  spaced = 1 \r\n%%%\r\n\r\n";
    IniFile ini = IniFile::fromText(text);
    EXPECT_EQ(ini.toText(), text);
    ini.setValue("s", "new", "2");
    EXPECT_EQ(ini.toText(), QString("; comment\r\n\x01garbage line\r\n[s]\r\n  spaced = 1 \r\n"
                                    "new=2\r\n%%%\r\n\r\n"))
        << "a new key goes after the last entry, before trailing non-entries";
    // Blanks around the name and the value are ignored on reading, though the line itself was
    // written back with them.
    EXPECT_EQ(ini.value("s", "spaced"), QString("1"));
}

TEST(IniFile, SavesInWindows1251)
{
    test::TempHome tmp;
    IniFile ini(tmp.path("kds"));
    ini.setValue("Конфигурации", "Область", "/srv/o");
    ini.save();
    // The bytes CA EE ED are Кон in Windows-1251.
    EXPECT_TRUE(test::readBytes(tmp.path("kds")).startsWith("[\xCA\xEE\xED"));
    EXPECT_EQ(IniFile::load(tmp.path("kds")).value("Конфигурации", "Область"), QString("/srv/o"));
    // A missing file loads as an empty ini and is not an error.
    EXPECT_TRUE(IniFile::load(tmp.path("missing")).sections().isEmpty());
}
