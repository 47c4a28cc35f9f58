/*
 * Checks which files and settings createEmptyConfiguration leaves behind, when it refuses, and how
 * SettingsFile reads an entry without a value. Each test has its own TempHome, and results are
 * read back from disk through a freshly loaded SettingsFile.
 */
#include "common/kdserror.h"
#include "shell/newconfiguration.h"
#include "shell/settingsfile.h"
#include "storage/database.h"
#include "storage/sql.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kds;

TEST(NewConfiguration, CreatesTheYearAndRegistersIt)
{
    test::TempHome tmp;
    const QString base = tmp.path("Область");
    EXPECT_EQ(createEmptyConfiguration(tmp.home(), base, 2025, "Область"), QString("Область"));
    for (const char* p : {"2025/kdsmain.mdb", "2025/data0.mdb"})
        EXPECT_TRUE(QFileInfo(base + "/" + p).isFile()) << p;
    for (const char* p : {"2025/forms", "2025/data"})
        EXPECT_TRUE(QFileInfo(base + "/" + p).isDir()) << p;
    {
        // The braces end the life of db before its connection is closed; Qt complains when a
        // connection is removed while a QSqlDatabase still uses it.
        QSqlDatabase db = database::open("probe", base + "/2025/kdsmain.mdb");
        EXPECT_EQ(sql::scalar(db, "SELECT count(*) FROM administration").toInt(), 0);
    }
    database::close("probe");

    const SettingsFile s = SettingsFile::load(tmp.home().settingsFile());
    EXPECT_EQ(s.configurationNames(), QStringList{"Область"});
    EXPECT_EQ(s.configurationDir("Область"), base);
    EXPECT_EQ(s.year(0), 2025);
    EXPECT_EQ(s.last(), 0);

    // Without a name the configuration is called after its folder, "Второй".
    createEmptyConfiguration(tmp.home(), tmp.path("Второй"), 2025, {});
    const SettingsFile s2 = SettingsFile::load(tmp.home().settingsFile());
    EXPECT_EQ(s2.configurationNames(), (QStringList{"Область", "Второй"}));
    EXPECT_EQ(s2.last(), 1) << "the new configuration becomes the last chosen";
}

TEST(NewConfiguration, RefusesAnExistingYearFolder)
{
    test::TempHome tmp;
    const QString base = tmp.path("r");
    createEmptyConfiguration(tmp.home(), base, 2025, "r");
    // Would vanish or change if the existing year were built again.
    test::writeBytes(base + "/2025/data/keep.kdd", "1");
    const QByteArray before = test::readBytes(base + "/2025/kdsmain.mdb");
    EXPECT_THROW(createEmptyConfiguration(tmp.home(), base, 2025, "r"), KdsError);
    EXPECT_EQ(test::readBytes(base + "/2025/kdsmain.mdb"), before);
    EXPECT_TRUE(QFileInfo::exists(base + "/2025/data/keep.kdd"));
    // The refusal concerns the year folder, not the base folder or the name.
    EXPECT_NO_THROW(createEmptyConfiguration(tmp.home(), base, 2026, "r"))
        << "another year of the same configuration is fine";
}

TEST(SettingsFileTest, EntryWithoutValueHasAnEmptyDirectory)
{
    test::TempHome tmp;
    test::writeBytes(tmp.path("kds"),
                     "[\xCA\xEE\xED\xF4\xE8\xE3\xF3\xF0\xE0\xF6\xE8\xE8]\r\nX=\r\n");
    const SettingsFile s = SettingsFile::load(tmp.path("kds"));
    // A key with nothing after the equals sign still counts as a configuration.
    EXPECT_EQ(s.configurationNames(), QStringList{"X"});
    EXPECT_EQ(s.configurationDir("X"), QString());
    // No year is stored, so the argument comes back; year(0) above would give 0 in that case.
    EXPECT_EQ(s.year(2030), 2030);
}
