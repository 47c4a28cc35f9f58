/*
 * Checks how the main window reflects the rights of the PostgreSQL login that opened the year:
 * which entries are disabled, what their tooltips say and whether a refused entry can still be
 * activated. Except in the last test, openAs opens a server year and builds a window on the shared
 * programState(); the labels, prompt messages and admin mode are then compared with the refusal
 * texts of programState().rights. Program state, admin mode and the registered openers outlive a
 * single test, so the fixture resets them on both sides. The last test goes through the settings
 * file and MainWindow::start() instead.
 */
#include "common/scriptedprompt.h"
#include "shell/adminmode.h"
#include "shell/mainwidgets.h"
#include "shell/mainwindow.h"
#include "shell/programstate.h"
#include "shell/settingsfile.h"
#include "storage/serverconnection.h"
#include "storage/serverpasswords.h"
#include "support/serverlogins.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using namespace kds;
using Right = LoginRights::Right;
using Id = MainEntryId;
using test::ServerWithLogins;

namespace {

// Writes a picture only when KDS_SCREENSHOT_DIR is set and not empty, so an ordinary run leaves no
// files behind.
void saveScreenshot(QWidget& window, const QString& name)
{
    if (const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        window.grab().save(QDir(dir).filePath(name));
    }
}

// The main window of a server configuration opened as one login.
class MainWindowRightsTest : public ::testing::Test {
protected:
    // The home and the prompt belong to the fixture object, and gtest builds a new one for each
    // test, so the shared state has to be pointed at them again here.
    void SetUp() override
    {
        ProgramState& s = programState();
        s.home = ProgramHome(home.path());
        s.prompt = &prompt;
        s.mode.clear();
        s.dataTable.clear();
        AdminMode::instance().setOn(false);
        MainWindow::clearOpeners();
    }
    // Openers registered by the tests hold references to locals of the test body, so they must not
    // stay registered after it.
    void TearDown() override
    {
        MainWindow::clearOpeners();
        AdminMode::instance().setOn(false);
        test::closeServerYear(programState());
    }

    // The year is opened before the window is built, so the window starts with that login's
    // rights. The caller owns the window and has to drop it before the year is closed.
    std::unique_ptr<MainWindow> openAs(const QString& uri)
    {
        test::openServerYear(programState(), uri, ServerWithLogins::kYear);
        auto window = std::make_unique<MainWindow>(programState());
        window->resize(900, 620);
        window->show();
        return window;
    }

    QTemporaryDir home;
    ScriptedPrompt prompt;
};

// The order matters: the administrator test takes the first five by position, which stops just
// before DeleteLevel.
const QList<Id> kStructureEntries{Id::AdmStructure, Id::InstitutionTypes, Id::FormDefinitions,
                                  Id::Controls,     Id::CreateLevel,      Id::DeleteLevel,
                                  Id::CheckUpdates, Id::ManageUpdates};
// Refused to the institution login, open to the centre and the administrator.
const QList<Id> kReportEntries{Id::SumLevels, Id::SummaryReports, Id::NetReport,
                               Id::IndicatorsByTerrain, Id::IndicatorsBySingle};
// Expected to be enabled for each of the three logins.
const QList<Id> kEveryoneEntries{Id::AttachDatabase,   Id::DataInput,      Id::IndicatorsByTypes,
                                 Id::IndicatorMethods, Id::MinistryExport, Id::Exit};

// The entries a login may not use are disabled and say why; the others stay as they are.
void expectEntries(MainWindow& window, const QList<Id>& refused, Right right,
                   const QList<Id>& allowed)
{
    const QString why = programState().rights.refusal(right);
    // An empty refusal text means the login has the right, so an empty refused list has to go with
    // it. A mismatch ends only this helper; the calling test goes on.
    ASSERT_EQ(why.isEmpty(), refused.isEmpty());
    for (Id id : refused) {
        SCOPED_TRACE(mainEntry(id).text.toStdString());
        EXPECT_FALSE(window.entryLabel(id)->isEnabled());
        EXPECT_EQ(window.entryLabel(id)->toolTip(), why);
    }
    for (Id id : allowed) {
        SCOPED_TRACE(mainEntry(id).text.toStdString());
        EXPECT_TRUE(window.entryLabel(id)->isEnabled());
        EXPECT_TRUE(window.entryLabel(id)->toolTip().isEmpty());
    }
}

} // namespace

TEST_F(MainWindowRightsTest, CentreLoginCannotChangeFormsControlsOrTheTree)
{
    KDS_USE_TEST_POSTGRES(pg);
    auto window = openAs(ServerWithLogins::shared(*pg).centreUri);
    expectEntries(*window, kStructureEntries, Right::ChangeStructure,
                  kReportEntries + kEveryoneEntries);
    saveScreenshot(*window, "main-centre.png");

    // A refused entry opens nothing, even when reached past its label, and says why.
    bool opened = false;
    // The opener is replaced by a recorder, and activateEntry is called directly because the
    // disabled label would not take a click.
    MainWindow::setOpener(Id::Controls, [&opened](QWidget*, Id) { opened = true; });
    window->activateEntry(Id::Controls);
    EXPECT_FALSE(opened);
    // Comparing the whole list also proves that opening the year and the window showed no message.
    EXPECT_EQ(prompt.messages(),
              QStringList{programState().rights.refusal(Right::ChangeStructure)});
}

TEST_F(MainWindowRightsTest, InstitutionLoginWorksOnlyInItsOwnInstitutions)
{
    KDS_USE_TEST_POSTGRES(pg);
    auto window = openAs(ServerWithLogins::shared(*pg).institutionUri);
    // One call per right, because the expected tooltip is the refusal text of that particular
    // right.
    expectEntries(*window, kStructureEntries, Right::ChangeStructure, kEveryoneEntries);
    expectEntries(*window, kReportEntries, Right::WorkOnReports, kEveryoneEntries);
    saveScreenshot(*window, "main-institution.png");

    bool opened = false;
    MainWindow::setOpener(Id::SummaryReports, [&opened](QWidget*, Id) { opened = true; });
    window->activateEntry(Id::SummaryReports);
    EXPECT_FALSE(opened);
    EXPECT_EQ(prompt.messages(), QStringList{programState().rights.refusal(Right::WorkOnReports)});
}

TEST_F(MainWindowRightsTest, AdministratorEntersTheModeWithoutAPassword)
{
    KDS_USE_TEST_POSTGRES(pg);
    auto window = openAs(ServerWithLogins::shared(*pg).adminUri);
    // With nothing refused, the helper checks that the refusal text is empty and that the listed
    // entries are enabled. DeleteLevel, at index 5, is left out by mid(0, 5), so nothing is
    // claimed about it.
    expectEntries(*window, {}, Right::ChangeStructure,
                  kStructureEntries.mid(0, 5) + QList<Id>{Id::CheckUpdates, Id::ManageUpdates}
                      + kReportEntries + kEveryoneEntries);
    bool asked = false;
    // The callback stands for the password question. It would give no password, so success with
    // asked still false shows that the login's right alone was enough.
    EXPECT_TRUE(AdminMode::instance().toggle(prompt, [&asked] {
        asked = true;
        return std::optional<QString>();
    }));
    EXPECT_FALSE(asked);
    EXPECT_EQ(prompt.messages(), QStringList{AdminMode::kOnMessage});
    // isVisibleTo asks whether the label would show if the window did, so the result does not
    // depend on the window really being on screen.
    EXPECT_TRUE(window->entryLabel(Id::ControlMatching)->isVisibleTo(window.get()));
    EXPECT_TRUE(window->entryLabel(Id::PackageGenerator)->isVisibleTo(window.get()));
    saveScreenshot(*window, "main-admin.png");
}

TEST_F(MainWindowRightsTest, OtherLoginsCannotEnterTheModeAndAreToldWhy)
{
    KDS_USE_TEST_POSTGRES(pg);
    const ServerWithLogins& s = ServerWithLogins::shared(*pg);
    for (const QString& uri : {s.centreUri, s.institutionUri}) {
        auto window = openAs(uri);
        // The prompt is shared by both rounds; without clearing, the centre's refusal would be
        // counted against the institution login.
        prompt.clear();
        bool asked = false;
        // This callback does offer a password, so the refusal cannot come from a missing answer.
        EXPECT_FALSE(AdminMode::instance().toggle(prompt, [&asked] {
            asked = true;
            return std::optional<QString>("any");
        }));
        EXPECT_FALSE(asked);
        EXPECT_FALSE(AdminMode::instance().isOn());
        const QString why = programState().rights.refusal(Right::AdminMode);
        EXPECT_EQ(prompt.messages(), QStringList{why});
        EXPECT_TRUE(why.contains(programState().rights.login()));
        EXPECT_FALSE(window->entryLabel(Id::ControlMatching)->isVisibleTo(window.get()));
        // The window goes before its year is closed, and the next round opens its own year from a
        // closed state.
        window.reset();
        test::closeServerYear(programState());
    }
}

// A mode entered with the local password on a folder does not carry over to a centre login.
TEST_F(MainWindowRightsTest, ModeOfAFolderEndsOnALoginWithoutIt)
{
    KDS_USE_TEST_POSTGRES(pg);
    // Switched on before the year is opened, so by the time openAs returns the mode must have been
    // ended.
    AdminMode::instance().setOn(true);
    auto window = openAs(ServerWithLogins::shared(*pg).centreUri);
    EXPECT_FALSE(AdminMode::instance().isOn());
    EXPECT_FALSE(window->entryLabel(Id::ControlMatching)->isVisibleTo(window.get()));
}

// The program started on a server configuration reads the rights when it opens the year.
TEST_F(MainWindowRightsTest, TheYearOpeningReadsTheRightsOfTheConfigurationsLogin)
{
    KDS_USE_TEST_POSTGRES(pg);
    QUrl url(ServerWithLogins::shared(*pg).centreUri);
    const QString password = url.password();
    // The password is taken out of the URI before the URI goes into the settings file, and is
    // handed over separately through rememberPassword under the shown address.
    url.setPassword({});
    // The settings file never holds a server password: it is the one typed in this run.
    const QString shown = server::ServerAddress::parse(url.toString()).shown;
    server::rememberPassword(shown, password);
    // Runs on every way out of the test, including a failed ASSERT, so the password does not reach
    // later tests.
    const auto forget = qScopeGuard([shown] { server::forgetPassword(shown); });
    programState().home.ensure();
    SettingsFile settings = SettingsFile::load(programState().home.settingsFile());
    settings.setConfiguration("Центр", url.toString());
    settings.setYear(ServerWithLogins::kYear);
    // The home is a fresh temporary folder, so the configuration just added is the first one, at
    // index 0.
    settings.setLast(0);
    settings.save();

    MainWindow window(programState());
    ASSERT_TRUE(window.start()) << prompt.shownTexts().join('\n').toStdString();
    EXPECT_TRUE(programState().rights.onServer());
    EXPECT_EQ(programState().rights.group(), server::LoginGroup::Centre);
    EXPECT_FALSE(window.entryLabel(Id::Controls)->isEnabled());
    EXPECT_TRUE(window.entryLabel(Id::SummaryReports)->isEnabled());
}
