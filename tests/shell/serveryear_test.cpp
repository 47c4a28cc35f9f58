#include "common/kdserror.h"
#include "common/scriptedprompt.h"
#include "shell/newconfiguration.h"
#include "shell/settingsfile.h"
#include "shell/yearoperations.h"
#include "storage/database.h"
#include "storage/servercopy.h"
#include "storage/sql.h"
#include "support/testpostgres.h"
#include "support/testsupport.h"
#include "yearfixture.h"

#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// A configuration whose value in the settings file is a server's URI, beside a folder one:
// the year of 2024 with the level "Полугодие", pushed from a folder.
class ServerYearTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KDS_USE_TEST_POSTGRES(pg);
        state.home = tmp.home();
        state.prompt = &prompt;
        folder = layout::withSlash(tmp.path("folder"));
        createEmptyConfiguration(tmp.home(), folder, 2024, "Папка");
        test::seedYear(folder, 2024, {"Полугодие"});
        // The level's figures: the first level's file, as a new level gets it.
        ASSERT_TRUE(QFile::copy(layout::yearDatabase(folder, 2024),
                                layout::yearDatabase(folder, 2024, 1)));
        uri = pg->createDatabase();
        server::prepareServer(server::ServerAddress::parse(uri), "Сервер");
        server::pushConfiguration(folder, server::ServerAddress::parse(uri));
        SettingsFile s = SettingsFile::load(tmp.home().settingsFile());
        s.setConfiguration("Сервер", uri);
        s.setYear(2024);
        s.setLast(1);
        s.save();
    }
    void TearDown() override { test::closeConnections(); }

    static QString searchPath(const QSqlDatabase& db)
    {
        return sql::scalar(db, "SHOW search_path").toString();
    }

    test::TempHome tmp;
    ScriptedPrompt prompt;
    ProgramState state;
    YearOperations ops{state};
    QString folder;
    QString uri;
};

} // namespace

TEST_F(ServerYearTest, AConfigurationNamedByAUriOpensItsYearAndLevelsOnTheServer)
{
    ASSERT_TRUE(ops.start({})) << prompt.shownTexts().join('\n').toStdString();
    // The test server is this machine's: no warning about TLS.
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.shownTexts().join('\n').toStdString();
    EXPECT_EQ(state.configName, "Сервер");
    ASSERT_TRUE(state.serverStore.isServer());
    EXPECT_EQ(state.store(), state.serverStore);
    EXPECT_EQ(state.baseDir, tmp.home().path("servers/" + QUrl(uri).path().mid(1)) + "/");
    EXPECT_EQ(state.mainDb().driverName(), "QPSQL");
    EXPECT_EQ(searchPath(state.mainDb()), "y2024");
    EXPECT_EQ(searchPath(state.dataDb()), "y2024_l0");
    EXPECT_EQ(state.catalogues.forms, QStringList{"Ф30 - Сведения"});
    ASSERT_EQ(ops.reportLevels().size(), 2);
    EXPECT_EQ(ops.reportLevels()[1].name, "Полугодие");

    ops.switchReportLevel(1);
    EXPECT_EQ(state.reportLevel.name, "Полугодие");
    EXPECT_EQ(searchPath(state.dataDb()), "y2024_l" + QString::number(state.reportLevel.id));
    EXPECT_EQ(state.dataDb().driverName(), "QPSQL");

    // Back to the folder: the server's state goes with it.
    ASSERT_TRUE(ops.chooseConfiguration(0));
    EXPECT_FALSE(state.serverStore.isValid());
    EXPECT_EQ(state.baseDir, folder);
    EXPECT_EQ(state.mainDb().driverName(), "QSQLITE");
}

// A year the server lacks is offered from the server's years, as a folder's are.
TEST_F(ServerYearTest, AMissingYearOffersTheServersYears)
{
    SettingsFile s = SettingsFile::load(tmp.home().settingsFile());
    s.setYear(2030);
    s.save();
    prompt.push(false);
    prompt.push(0);
    ASSERT_TRUE(ops.start({})) << prompt.shownTexts().join('\n').toStdString();
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown().at(1).text, "2024");
    EXPECT_EQ(state.workingYear, 2024);
    EXPECT_EQ(searchPath(state.mainDb()), "y2024");
}

// A level whose schema is gone leaves the year on the level it was on.
TEST_F(ServerYearTest, ALevelMissingOnTheServerKeepsThePreviousOne)
{
    ASSERT_TRUE(ops.start({}));
    {
        const server::ServerConnection c(server::ServerAddress::parse(uri));
        c.exec("DROP SCHEMA y2024_l" + QString::number(ops.reportLevels()[1].id) + " CASCADE");
    }
    try {
        ops.switchReportLevel(1);
        ADD_FAILURE() << "no failure";
    } catch (const KdsError& e) {
        EXPECT_TRUE(e.message().contains("нет уровня отчета")) << e.message().toStdString();
    }
    EXPECT_EQ(state.reportLevel.id, 0);
    EXPECT_EQ(searchPath(state.dataDb()), "y2024_l0");
}
