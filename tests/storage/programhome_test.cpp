/*
 * Checks where the program finds its home folder, what it creates there and how the paths of year
 * databases are built. An explicit path wins over KDS_HOME; without either, XDG_DATA_HOME is used,
 * and last a default under the user's home.
 */
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kds;

TEST(ProgramHome, OptionThenEnvironmentThenXdg)
{
    qputenv("KDS_HOME", "/tmp/kds-env-home");
    EXPECT_EQ(ProgramHome::resolve("/tmp/opt-home"), QString("/tmp/opt-home"));
    EXPECT_EQ(ProgramHome::resolve(), QString("/tmp/kds-env-home"));
    // Removed so that the next source in line decides the result.
    qunsetenv("KDS_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/xdg");
    EXPECT_EQ(ProgramHome::resolve(), QString("/tmp/xdg/kds"));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(ProgramHome::resolve(), QDir::homePath() + "/.local/share/kds");
}

TEST(ProgramHome, EnsureMakesTheYearTemplate)
{
    test::TempHome tmp;
    const ProgramHome home(tmp.path("fresh"));
    home.ensure();
    ASSERT_TRUE(QFileInfo(home.yearTemplate()).isFile());
    EXPECT_EQ(home.settingsFile(), tmp.path("fresh/kds"));
    EXPECT_EQ(home.updateSettingsFile(), tmp.path("fresh/kds.ini"));
    {
        QSqlDatabase db = database::open("tpl", home.yearTemplate());
        EXPECT_TRUE(sql::tableExists(db, "data"));
        EXPECT_TRUE(sql::tableExists(db, "repdata"));
        // The template is for figures only; forms belong to the structure database.
        EXPECT_FALSE(sql::tableExists(db, "forms"));
    }
    database::close("tpl");
}

TEST(Layout, PathsAndYearNames)
{
    EXPECT_EQ(layout::structureDatabase("/srv/r", 2024), QString("/srv/r/2024/kdsmain.mdb"));
    // A base with or without a trailing slash gives a single separator, and the level id becomes
    // part of the file name.
    EXPECT_EQ(layout::yearDatabase("/srv/r/", 2024, 3), QString("/srv/r/2024/data3.mdb"));
    EXPECT_TRUE(layout::isYearDirName("2024"));
    EXPECT_TRUE(layout::isYearDirName("2024.1"));
    EXPECT_FALSE(layout::isYearDirName("forms"));
    EXPECT_FALSE(layout::isYearDirName("2024a"));
}
