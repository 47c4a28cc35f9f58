/*
 * Runs the main window against a temporary home, with real settings files and databases, and
 * checks what its entries, lists and year buttons do to the shared program state. Answers are
 * queued in a ScriptedPrompt before the action that asks for them, while real dialogs are handled
 * through test::whenModal. The windows behind entries are replaced by openers, callbacks
 * registered per entry that record or change state in place of a window. Several tests provoke a
 * failed switch of configuration, year or level and check that list, state and open database still
 * agree on the previous choice.
 */
#include "common/dialogprompt.h"
#include "common/programversion.h"
#include "common/scriptedprompt.h"
#include "freshstart.h"
#include "modalhelper.h"
#include "shell/aboutdialog.h"
#include "shell/adminmode.h"
#include "shell/attachconfigurationdialog.h"
#include "shell/mainwidgets.h"
#include "shell/mainwindow.h"
#include "shell/newconfiguration.h"
#include "shell/programstate.h"
#include "shell/reportleveldialog.h"
#include "shell/settingsfile.h"
#include "shell/shelltexts.h"
#include "storage/database.h"
#include "storage/sql.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// Program state, administrator mode, openers and database connections outlive a single test, so
// the fixture resets them on the way in and releases them on the way out. Tests reach the same
// state through programState().
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { test::startFresh(tmp, prompt); }

    void TearDown() override
    {
        // Openers capture locals of the test body by reference, and those are gone by now. The
        // databases are closed here because TearDown runs before the temporary home is destroyed
        // along with the fixture's members.
        MainWindow::clearOpeners();
        AdminMode::instance().setOn(false);
        database::close(database::kMain);
        database::close(database::kData);
    }

    // A configuration "Тест" with the year 2024, chosen last in the settings file.
    std::unique_ptr<MainWindow> startOnConfiguration()
    {
        createEmptyConfiguration(tmp.home(), tmp.base(), 2024, "Тест");
        auto window = std::make_unique<MainWindow>(programState());
        // EXPECT is used because ASSERT needs a function returning void, and this one returns the
        // window. A failed start therefore does not stop the caller.
        EXPECT_TRUE(window->start());
        EXPECT_EQ(programState().workingYear, 2024);
        return window;
    }

    // Sends a real mouse click to the label, so the route from label to window is tested too.
    // Tests that want to bypass the label call activateEntry() instead.
    static void click(MainWindow& window, MainEntryId id)
    {
        QTest::mouseClick(window.entryLabel(id), Qt::LeftButton);
    }

    // Creates a report level through the real name dialog; returns its id.
    static int createLevelThroughDialog(MainWindow& window, const QString& name)
    {
        bool seen = false;
        test::whenModal(
            [name](QWidget* dialog) {
                auto* form = qobject_cast<ReportLevelDialog*>(dialog);
                // ASSERT inside the handler leaves only the handler, not the test, so the seen
                // flag is checked separately after the click.
                ASSERT_NE(form, nullptr);
                EXPECT_EQ(form->windowTitle(), "Введите наименование уровня отчета");
                EXPECT_TRUE(form->f47Box()->isHidden());
                EXPECT_FALSE(form->okButton()->isEnabled());
                EXPECT_NE(test::buttonWithText(form, "Отказ"), nullptr);
                form->nameEdit()->setText(name);
                form->okButton()->click();
            },
            &seen);
        click(window, MainEntryId::CreateLevel);
        EXPECT_TRUE(seen);
        // Relies on the new level being the last in the list of report levels.
        return window.operations().reportLevels().last().id;
    }

    test::TempHome tmp;
    // The program state holds a plain pointer to this object, valid for one test. SetUp points it
    // at the new fixture's prompt before anything can ask.
    ScriptedPrompt prompt;
};

// What one entry should do to the state. A null pointer and an empty string differ: null expects
// the earlier value to survive, while "" expects it to be cleared.
struct ModeCase {
    MainEntryId id;
    const char* mode;      // nullptr: left as it was
    const char* dataTable; // nullptr: left as it was
    int network;           // -1: left as it was
    const char* why;
};

TEST_F(MainWindowTest, EachEntrySetsItsWorkingModeAndClearsTheDataTableOnReturn)
{
    const ModeCase cases[] = {
        {MainEntryId::AdmStructure, "", "", -1, "structure editing clears mode and table"},
        {MainEntryId::InstitutionTypes, nullptr, nullptr, -1, "no mode of its own"},
        {MainEntryId::FormDefinitions, nullptr, nullptr, -1, "no mode of its own"},
        {MainEntryId::Controls, nullptr, nullptr, -1, "no mode of its own"},
        {MainEntryId::SumLevels, nullptr, nullptr, -1, "no mode of its own"},
        {MainEntryId::DataInput, "Input", "Data", 0, "data entry of institutions"},
        {MainEntryId::SummaryReports, "Svod", "RepData", 0, "summary reports"},
        {MainEntryId::NetReport, "Net", "RepData", 1, "the Ф47 window"},
        {MainEntryId::IndicatorsByTerrain, "Terrain", "Repdata", -1, "indicators by report"},
        {MainEntryId::IndicatorsByTypes, "Types", "Data", -1, "indicators by type"},
        {MainEntryId::IndicatorsBySingle, "Single", "Repdata", -1, "indicators by institution"},
        {MainEntryId::IndicatorMethods, nullptr, nullptr, -1, "no mode of its own"},
        {MainEntryId::MinistryExport, nullptr, nullptr, -1, "no mode of its own"},
    };
    auto window = startOnConfiguration();
    ProgramState& s = programState();
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.why);
        // Seeding recognisable values tells "left alone" from "cleared": an entry without a mode
        // of its own must still show "before" inside the opener.
        s.mode = "before";
        s.dataTable = "before";
        s.networkFlag = true;
        bool opened = false;
        QString seenMode, seenTable;
        bool seenNetwork = false;
        // The opener runs during the click, so it can capture loop locals by reference. State is
        // sampled inside it because the data table name is already cleared when the click returns.
        MainWindow::setOpener(c.id, [&](QWidget* parent, MainEntryId id) {
            opened = true;
            EXPECT_EQ(parent, window.get());
            EXPECT_EQ(id, c.id);
            seenMode = s.mode;
            seenTable = s.dataTable;
            seenNetwork = s.networkFlag;
        });
        click(*window, c.id);
        ASSERT_TRUE(opened);
        EXPECT_EQ(seenMode, c.mode ? QString(c.mode) : QString("before"));
        EXPECT_EQ(seenTable, c.dataTable ? QString(c.dataTable) : QString("before"));
        // The flag was seeded true, so -1 expects true, 0 expects false and 1 expects true.
        EXPECT_EQ(seenNetwork, c.network < 0 ? true : c.network == 1);
        EXPECT_EQ(s.dataTable, QString()) << "the data table name is cleared on return";
        // After the return, DataInput (0) leaves the flag false and IndicatorsByTerrain (-1)
        // leaves it true. NetReport had it on while open and must leave it off.
        const bool networkAfter =
            c.id == MainEntryId::NetReport ? false : (c.network < 0 || c.network == 1);
        EXPECT_EQ(s.networkFlag, networkAfter) << "the Ф47 window puts the flag off afterwards";
    }
    // An entry without an opener reports a message, so an empty list confirms that no click fell
    // through to that path.
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.messages().join('|').toStdString();
}

TEST_F(MainWindowTest, CataloguesAreRebuiltAfterTheWindowsThatEditThem)
{
    auto window = startOnConfiguration();
    ProgramState& s = programState();
    // These openers write to the main database as an editing window would. The catalogues in the
    // program state can show the new rows only if the main window reads them again after the
    // opener returns.
    MainWindow::setOpener(MainEntryId::AdmStructure, [&s](QWidget*, MainEntryId) {
        sql::exec(s.mainDb(), "INSERT INTO administration (unit, dependence, ind) VALUES (?, 0, 1)",
                  {"ЦРБ"});
    });
    MainWindow::setOpener(MainEntryId::FormDefinitions, [&s](QWidget*, MainEntryId) {
        sql::exec(s.mainDb(), "INSERT INTO forms (formname, decipher, ind) VALUES (?, ?, 1)",
                  {"ф30", "Сведения"});
    });
    // This adds a second form, but the expected size stays 1 because the entry does not trigger a
    // rebuild.
    MainWindow::setOpener(MainEntryId::Controls, [&s](QWidget*, MainEntryId) {
        sql::exec(s.mainDb(), "INSERT INTO forms (formname, decipher, ind) VALUES (?, ?, 2)",
                  {"ф12", "Заболеваемость"});
    });
    click(*window, MainEntryId::AdmStructure);
    EXPECT_EQ(s.catalogues.units, QStringList{"ЦРБ"});
    EXPECT_TRUE(s.catalogues.forms.isEmpty());
    click(*window, MainEntryId::FormDefinitions);
    // The catalogue text is built from two columns: "ф30" and "Сведения" become "Ф30 - Сведения",
    // with the first letter made a capital.
    EXPECT_EQ(s.catalogues.forms, QStringList{"Ф30 - Сведения"});
    click(*window, MainEntryId::Controls);
    EXPECT_EQ(s.catalogues.forms.size(), 1) << "the control editor leaves the catalogues alone";
}

TEST_F(MainWindowTest, WindowWithoutAYearClosesWhenActivated)
{
    // start() is not called and the fresh state has working year 0, so activation finds no year to
    // work with.
    MainWindow window(programState());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The macro keeps processing events and retries for up to two seconds, so the window need not
    // close within the activation itself.
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 2000);
}

TEST_F(MainWindowTest, EntriesWithoutTheirWindowSaySoAndStayVisible)
{
    auto window = startOnConfiguration();
    // isVisible() is true only when the parent windows are shown as well, so the loop below needs
    // the window on screen.
    window->show();
    programState().dataTable = "x";
    // SetUp removed the openers, so this entry has nothing to open. It still sets its mode and
    // clears the data table, just as a successful opening would.
    click(*window, MainEntryId::IndicatorsByTypes);
    EXPECT_EQ(prompt.messages(), QStringList{MainWindow::kNotAvailable});
    EXPECT_EQ(programState().mode, "Types");
    EXPECT_EQ(programState().dataTable, QString());
    for (const MainEntry& e : mainEntries()) {
        if (!e.adminOnly) {
            EXPECT_TRUE(window->entryLabel(e.id)->isVisible()) << e.text.toStdString();
        }
    }
}

TEST_F(MainWindowTest, UpdateEntriesOpenAndAdminEntriesHiddenAfterStart)
{
    // The mode is a property of the run, never of the settings: a window made at start finds
    // it off and hides the two administrator-only entries.
    auto window = startOnConfiguration();
    window->show();
    int calls = 0;
    // The four openers share one counter. It reads 2 after the update entries, stays 2 after the
    // hidden entries are activated, and reaches 3 once administrator mode is on.
    for (MainEntryId id : {MainEntryId::CheckUpdates, MainEntryId::ManageUpdates,
                           MainEntryId::ControlMatching, MainEntryId::PackageGenerator})
        MainWindow::setOpener(id, [&calls](QWidget*, MainEntryId) { ++calls; });
    for (MainEntryId id : {MainEntryId::CheckUpdates, MainEntryId::ManageUpdates}) {
        EXPECT_TRUE(window->entryLabel(id)->isVisible());
        EXPECT_TRUE(window->entryLabel(id)->isEnabled());
        window->activateEntry(id);
    }
    EXPECT_EQ(calls, 2);
    for (MainEntryId id : {MainEntryId::ControlMatching, MainEntryId::PackageGenerator}) {
        EXPECT_FALSE(window->entryLabel(id)->isVisible());
        // Calling activateEntry() directly shows that a hidden entry also refuses to run, not
        // merely that its label cannot be clicked.
        window->activateEntry(id);
    }
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(test::readBytes(tmp.home().settingsFile()).contains("777"));

    // The window already on screen must react to the switch without being built again.
    AdminMode::instance().setOn(true);
    EXPECT_TRUE(window->entryLabel(MainEntryId::ControlMatching)->isVisible());
    window->activateEntry(MainEntryId::PackageGenerator);
    EXPECT_EQ(calls, 3);
    AdminMode::instance().setOn(false);
    auto second = std::make_unique<MainWindow>(programState());
    second->show();
    EXPECT_FALSE(second->entryLabel(MainEntryId::PackageGenerator)->isVisible());
}

TEST_F(MainWindowTest, HoveringAHeadingColoursItsEntriesYellow)
{
    auto window = startOnConfiguration();
    auto* group = qobject_cast<EntryGroup*>(window->entryLabel(MainEntryId::Controls)->parent());
    ASSERT_NE(group, nullptr);
    // The enter event is made by hand, so the result does not depend on where the pointer is.
    // sendEvent delivers it at once, and the palettes can be read on the next line.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(group, &enter);
    for (LinkLabel* label : group->entries())
        EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText), Qt::yellow);
    // An entry from another group keeps its black text, so the colouring is confined to the
    // hovered heading.
    EXPECT_EQ(window->entryLabel(MainEntryId::DataInput)
                  ->palette()
                  .color(QPalette::Active, QPalette::WindowText),
              Qt::black);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(group, &leave);
    for (LinkLabel* label : group->entries())
        EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText), Qt::black);
}

TEST_F(MainWindowTest, DeletingTheChosenSubReportLeavesTheAnnualLevelUsable)
{
    auto window = startOnConfiguration();
    ProgramState& s = programState();
    // The annual level is chosen at this point and cannot be deleted. The entry becomes available
    // with a sub-report and is disabled again after the deletion.
    EXPECT_FALSE(window->entryLabel(MainEntryId::DeleteLevel)->isEnabled());
    const int id = createLevelThroughDialog(*window, "Район 1");
    const QString levelFile = layout::yearDatabase(s.baseDir, 2024, id);
    ASSERT_TRUE(QFile::exists(levelFile));
    EXPECT_EQ(window->levelList()->count(), 2);
    EXPECT_EQ(window->levelList()->currentText(), "Район 1") << "the new level is chosen";
    EXPECT_EQ(s.reportLevel.id, id);
    // The data connection must follow the choice in the list, otherwise figures for the new level
    // would go into another level's file.
    EXPECT_TRUE(s.dataDb().databaseName().contains(QFileInfo(levelFile).fileName()));
    EXPECT_TRUE(window->entryLabel(MainEntryId::DeleteLevel)->isEnabled());
    EXPECT_TRUE(DialogPrompt::applicationTitle() == "2024 - Тест - Район 1:");

    // The answer has to be queued before the click, because the question is asked and answered
    // while the click is being handled.
    prompt.push(true);
    click(*window, MainEntryId::DeleteLevel);
    EXPECT_EQ(prompt.questions(), QStringList{"Вы действительно желаете удалить \"Район 1\"?"});
    EXPECT_FALSE(QFile::exists(levelFile));
    EXPECT_EQ(window->levelList()->count(), 1);
    EXPECT_EQ(window->levelList()->currentText(), "Годовой");
    EXPECT_EQ(s.reportLevel.id, 0);
    EXPECT_FALSE(window->entryLabel(MainEntryId::DeleteLevel)->isEnabled());
    // The annual year database is open and takes figures at once.
    sql::exec(s.dataDb(), R"(INSERT INTO data (hospital, data, year, "table", "column", "row")
                              VALUES (1, 5, 2024, 1, 2, 2))");
    EXPECT_EQ(sql::scalar(s.dataDb(), "SELECT COUNT(*) FROM data").toInt(), 1);
    // Deletion covers both the level's file and its row in the main database; a row left behind
    // would bring the level back into the list.
    EXPECT_EQ(sql::scalar(s.mainDb(), "SELECT COUNT(*) FROM subreps").toInt(), 0);
}

TEST_F(MainWindowTest, AnsweringNoKeepsTheSubReport)
{
    auto window = startOnConfiguration();
    const int id = createLevelThroughDialog(*window, "Район 2");
    window->levelList()->setCurrentIndex(1);
    prompt.push(false);
    click(*window, MainEntryId::DeleteLevel);
    EXPECT_EQ(programState().reportLevel.id, id);
    // The two items are the annual level and the sub-report that was kept.
    EXPECT_EQ(window->levelList()->count(), 2);
}

TEST_F(MainWindowTest, MissingReportLevelFileKeepsThePreviousLevel)
{
    auto window = startOnConfiguration();
    const int id = createLevelThroughDialog(*window, "Район 3");
    // Going back to the annual level first moves the data connection off the file about to be
    // removed. It also makes the later choice of index 1 a real change, since a combo box does not
    // signal when the index stays the same.
    window->levelList()->setCurrentIndex(0);
    ASSERT_TRUE(QFile::remove(layout::yearDatabase(programState().baseDir, 2024, id)));
    window->levelList()->setCurrentIndex(1);
    EXPECT_EQ(prompt.messages().size(), 1) << "the engine's message";
    EXPECT_EQ(programState().reportLevel.id, 0);
    EXPECT_EQ(window->levelList()->currentIndex(), 0);
    EXPECT_TRUE(programState().dataDb().isOpen());
    // Besides being open, the connection must answer a query on the data table, which shows that
    // it is back on a usable year database.
    EXPECT_TRUE(sql::scalar(programState().dataDb(), "SELECT COUNT(*) FROM data").isValid());
}

TEST_F(MainWindowTest, UnreadableYearDatabaseKeepsThePreviousConfiguration)
{
    auto window = startOnConfiguration();
    const QString otherBase = tmp.path("other/");
    createEmptyConfiguration(tmp.home(), otherBase, 2024, "Другая");
    // The file exists but is not a SQLite database, so the failure comes from reading it and not
    // from a missing file.
    test::writeBytes(layout::structureDatabase(otherBase, 2024), "Standard Jet DB, not SQLite");
    // Re-read the list with the new configuration, as a restart would.
    window = std::make_unique<MainWindow>(programState());
    SettingsFile settings = SettingsFile::load(tmp.home().settingsFile());
    // Adding "Другая" made it the last chosen. Resetting the index to 0 before start() makes the
    // window open "Тест", leaving the unreadable one to be chosen by hand.
    settings.setLast(0);
    settings.save();
    ASSERT_TRUE(window->start());
    ASSERT_EQ(window->configurationList()->count(), 2);
    // Clearing here means that the single message expected below comes from the switch alone.
    prompt.clear();

    window->configurationList()->setCurrentIndex(1);
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_TRUE(prompt.messages().first().contains("kdsmain.mdb"))
        << prompt.messages().first().toStdString();
    // The switch must be undone as a whole: list, name, folder, year label and open database are
    // checked one by one, since a partial return would pair one configuration's name with
    // another's data.
    EXPECT_EQ(window->configurationList()->currentIndex(), 0);
    EXPECT_EQ(programState().configName, "Тест");
    EXPECT_EQ(programState().baseDir, tmp.base());
    EXPECT_EQ(window->yearLabel()->text(), "2024");
    EXPECT_TRUE(sql::scalar(programState().mainDb(), "SELECT COUNT(*) FROM forms").isValid());
}

TEST_F(MainWindowTest, VanishedConfigurationFolderKeepsThePreviousConfiguration)
{
    const QString otherBase = tmp.path("gone/");
    // Created first, so it takes index 0 and "Тест" takes index 1.
    createEmptyConfiguration(tmp.home(), otherBase, 2024, "Пропавшая");
    auto window = startOnConfiguration(); // "Тест" is the last chosen
    ASSERT_EQ(window->configurationList()->count(), 2);
    ASSERT_TRUE(QDir(otherBase).removeRecursively());
    prompt.clear();
    prompt.push(true); // "Информация за 2024 год не определена. Создать?"
    prompt.pushCancel(); // no year to choose from
    window->configurationList()->setCurrentIndex(0);
    // The cancelled choice of a year is not listed here, because questions() holds the yes/no
    // questions and not item choices.
    EXPECT_EQ(prompt.questions(), QStringList{shelltext::yearMissingQuestion(2024)});
    EXPECT_EQ(programState().configName, "Тест");
    EXPECT_EQ(window->configurationList()->currentText(), "Тест");
    EXPECT_EQ(programState().workingYear, 2024);
    EXPECT_TRUE(programState().mainDb().isOpen());
}

TEST_F(MainWindowTest, NextAndPreviousYear)
{
    auto window = startOnConfiguration();
    prompt.push(true);
    prompt.push(true);
    QTest::mouseClick(window->nextYearButton(), Qt::LeftButton);
    EXPECT_EQ(prompt.questions(),
              QStringList{"Вы действительно хотите создать базу данных для 2025 года?"});
    EXPECT_EQ(window->yearLabel()->text(), "2025");
    EXPECT_TRUE(QFile::exists(layout::structureDatabase(tmp.base(), 2025)));
    EXPECT_TRUE(window->windowTitle().endsWith("- Тест - 2025 г."));
    prompt.clear();
    // Going back to a year whose database exists must not ask anything, so no answer is queued.
    QTest::mouseClick(window->previousYearButton(), Qt::LeftButton);
    EXPECT_TRUE(prompt.questions().isEmpty()) << "2024 exists";
    EXPECT_EQ(window->yearLabel()->text(), "2024");

    // Refusing to create 2023 keeps 2024 on display and must not leave an empty year folder
    // behind.
    prompt.push(false);
    QTest::mouseClick(window->previousYearButton(), Qt::LeftButton);
    EXPECT_EQ(window->yearLabel()->text(), "2024");
    EXPECT_FALSE(QFileInfo::exists(layout::yearDir(tmp.base(), 2023)));
}

TEST_F(MainWindowTest, FirstStartWithoutSettingsOpensTheAttachDialogAndCancelEnds)
{
    MainWindow window(programState());
    bool seen = false;
    test::whenModal(
        [](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), AttachConfigurationDialog::kCaption);
            test::buttonWithText(dialog, "Отмена")->click();
        },
        &seen);
    // Cancelling makes start() return false with no year set. No settings file is written, so the
    // next start is a first start again.
    EXPECT_FALSE(window.start());
    EXPECT_TRUE(seen);
    EXPECT_EQ(programState().workingYear, 0);
    EXPECT_FALSE(SettingsFile::exists(tmp.home().settingsFile()));
}

TEST_F(MainWindowTest, FirstStartAttachesAConfigurationAndChoosesItsYear)
{
    // A configuration made elsewhere, with the year 2023 only.
    test::TempHome elsewhere;
    // The settings entry goes to the other home while the databases go under this test's base
    // folder. This home therefore still has no settings, and start() has to offer the attach
    // dialog.
    createEmptyConfiguration(elsewhere.home(), tmp.base(), 2023, "Чужая");
    MainWindow window(programState());
    const QString location = QDir(tmp.base()).absolutePath();
    test::whenModal([location](QWidget* dialog) {
        auto* form = qobject_cast<AttachConfigurationDialog*>(dialog);
        ASSERT_NE(form, nullptr);
        EXPECT_FALSE(form->okButton()->isEnabled());
        // The folder may be typed as well as picked in the tree.
        form->locationEdit()->clear();
        // Typing key by key goes through the same input path as a user and must lead to an enabled
        // OK button once a name is given.
        QTest::keyClicks(form->locationEdit(), location);
        form->nameEdit()->setText("Регион");
        EXPECT_TRUE(form->okButton()->isEnabled());
        form->okButton()->click();
    });
    // Queued answers are used in order: false answers the question about the current year, then 0
    // picks the first item in the list of years, 2023.
    prompt.push(false); // do not create the current year: choose one
    prompt.push(0);     // 2023
    ASSERT_TRUE(window.start());
    const int thisYear = QDate::currentDate().year();
    EXPECT_EQ(prompt.questions(), QStringList{shelltext::yearMissingQuestion(thisYear)});
    // shown() records both prompts in order, so the yes/no question is at index 0 and the choice
    // of a year at index 1.
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown().at(1).caption, "Выберите отчетный год");
    EXPECT_EQ(programState().workingYear, 2023);
    EXPECT_EQ(window.configurationList()->currentText(), "Регион");
    const SettingsFile settings = SettingsFile::load(tmp.home().settingsFile());
    // The folder is stored under the name typed in the dialog, "Регион", not under the name it was
    // created with.
    EXPECT_EQ(settings.configurationDir("Регион"), location);
    EXPECT_EQ(settings.year(0), 2023);
    EXPECT_EQ(window.windowTitle(),
              "Система формирования и контроля статистических отчетных форм - Регион - 2023 г.");
}

TEST_F(MainWindowTest, AttachingFromTheEntryOpensTheAttachedConfiguration)
{
    auto window = startOnConfiguration();
    test::TempHome elsewhere;
    createEmptyConfiguration(elsewhere.home(), elsewhere.base(), 2024, "Другая");
    const QString location = QDir(elsewhere.base()).absolutePath();
    bool seen = false;
    test::whenModal(
        [location](QWidget* dialog) {
            auto* form = qobject_cast<AttachConfigurationDialog*>(dialog);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->location(), QDir::homePath());
            auto* tree = form->findChild<QTreeView*>();
            ASSERT_NE(tree, nullptr);
            const QModelIndex home = tree->currentIndex();
            EXPECT_EQ(home.data(QFileSystemModel::FilePathRole).toString(), QDir::homePath());
            EXPECT_TRUE(tree->isExpanded(home.parent())) << "the tree starts at home";
            // The field already holds the home folder, so it is emptied first; otherwise the typed
            // path would be added to it.
            form->locationEdit()->clear();
            QTest::keyClicks(form->locationEdit(), location);
            form->nameEdit()->setText("Район");
            form->okButton()->click();
        },
        &seen);
    click(*window, MainEntryId::AttachDatabase);
    ASSERT_TRUE(seen);
    EXPECT_EQ(window->configurationList()->currentText(), "Район");
    EXPECT_EQ(programState().configName, "Район");
    // Comparing QDir objects instead of strings lets a trailing slash differ without failing the
    // test.
    EXPECT_EQ(QDir(programState().baseDir), QDir(location));
    EXPECT_EQ(programState().workingYear, 2024);
}

TEST_F(MainWindowTest, ExitEntryAndEscapeCloseTheWindow)
{
    auto window = startOnConfiguration();
    window->show();
    click(*window, MainEntryId::Exit);
    EXPECT_FALSE(window->isVisible());

    // Closing hides the window without destroying it, so the same object can be shown again for
    // the Escape check.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, AboutBoxFromTheWindowMenu)
{
    auto window = startOnConfiguration();
    QAction* about = nullptr;
    for (QAction* a : window->menuBar()->findChildren<QAction*>())
        if (a->text() == "О программе...")
            about = a;
    ASSERT_NE(about, nullptr);
    bool seen = false;
    test::whenModal(
        [](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "О программе");
            QStringList texts;
            // The texts of the labels are compared as one list, so an extra label or a changed
            // order fails as well as a wrong text.
            for (QLabel* l : dialog->findChildren<QLabel*>())
                texts << l->text();
            EXPECT_EQ(texts, (QStringList{"Велиора",
                                          "Система формирования и контроля статистических "
                                          "отчетных форм",
                                          "Версия " + programVersion()}));
            // The picture is saved only when the variable names a folder; an ordinary run writes
            // no file.
            if (const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR"); !dir.isEmpty())
                dialog->grab().save(QDir(dir).filePath("about.png"));
            test::buttonWithText(dialog, "OK")->click();
        },
        &seen);
    // trigger() returns after the box has been closed, so the flag is already final on the next
    // line.
    about->trigger();
    EXPECT_TRUE(seen);
}

} // namespace
