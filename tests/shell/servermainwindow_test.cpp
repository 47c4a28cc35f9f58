/*
 * Starts the main window from a settings file whose last used configuration is a server URI, and
 * checks that the year is then served by PostgreSQL. A folder configuration is created first and
 * pushed to a new database, and it stays in the settings beside the server one, so the start has
 * to pick the right entry of the two.
 */
#include "common/scriptedprompt.h"
#include "freshstart.h"
#include "shell/mainwindow.h"
#include "shell/newconfiguration.h"
#include "shell/programstate.h"
#include "shell/settingsfile.h"
#include "storage/database.h"
#include "storage/servercopy.h"
#include "support/testpostgres.h"
#include "support/testsupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace kds;

// The window program starts on a configuration whose value is a server's URI.
TEST(ServerMainWindow, StartsOnAServerConfiguration)
{
    KDS_USE_TEST_POSTGRES(pg);
    test::TempHome tmp;
    ScriptedPrompt prompt;
    test::startFresh(tmp, prompt);
    ProgramState& s = programState();

    const QString folder = tmp.path("folder/");
    createEmptyConfiguration(tmp.home(), folder, 2024, "Папка");
    database::closeAll();
    const QString uri = pg->createDatabase();
    server::prepareServer(server::ServerAddress::parse(uri), "Область");
    server::pushConfiguration(folder, server::ServerAddress::parse(uri));
    SettingsFile settings = SettingsFile::load(tmp.home().settingsFile());
    settings.setConfiguration("Область на сервере", uri);
    settings.setYear(2024);
    // Index 1 is the server configuration, since createEmptyConfiguration has already entered the
    // folder at index 0.
    settings.setLast(1);
    settings.save();

    {
        MainWindow window(s);
        ASSERT_TRUE(window.start()) << prompt.shownTexts().join('\n').toStdString();
        EXPECT_TRUE(s.serverStore.isServer());
        EXPECT_EQ(s.configName, "Область на сервере");
        EXPECT_EQ(s.mainDb().driverName(), "QPSQL");
        EXPECT_TRUE(window.windowTitle().contains("Область на сервере"))
            << window.windowTitle().toStdString();
    }
    // The window is destroyed by now, but openers, named connections and the server store are
    // global and would carry over into the next test.
    MainWindow::clearOpeners();
    database::close(database::kMain);
    database::close(database::kData);
    s.serverStore = Store();
}
