/*
 * Drives YearOperations through start-up, changing the configuration, stepping between years and
 * handling report levels, on real folders in a temporary home. Answers are queued in a
 * ScriptedPrompt before the call that will ask for them, and the prompt keeps what was shown for
 * checking afterwards. The tests then compare things that must move together: the shared
 * ProgramState, the files behind the two named connections, the settings file read again from
 * disk, and the folders themselves. Where a step fails or is cancelled, the same comparisons show
 * that the earlier year is still in place.
 */
#include "common/kdserror.h"
#include "common/scriptedprompt.h"
#include "shell/newconfiguration.h"
#include "shell/settingsfile.h"
#include "shell/shelltexts.h"
#include "shell/yearoperations.h"
#include "storage/database.h"
#include "storage/sql.h"
#include "support/testsupport.h"
#include "yearfixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// The second argument stops Qt from opening a closed connection as a side effect of the lookup, so
// a check sees the connection as the tested code left it.
QString openFile(const QString& connection)
{
    return QSqlDatabase::database(connection, false).databaseName();
}

// The order of the members matters: ops is built from state, so state has to be declared before
// it. TearDown() runs before any member is destroyed, which closes the named connections while the
// temporary home object still exists.
class YearOperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ops already exists when SetUp() runs, so the home and the prompt reach it through the
        // state object they share.
        state.home = tmp.home();
        state.prompt = &prompt;
    }
    void TearDown() override { test::closeConnections(); }

    // Two configurations with the year 2024; "Вторая" also has 2023 and 2025.
    void makeTwo()
    {
        // The trailing slash is relied on later: state.baseDir is compared with these strings, and
        // year folders are built as second + "2024".
        first = layout::withSlash(tmp.path("first"));
        second = layout::withSlash(tmp.path("second"));
        createEmptyConfiguration(tmp.home(), first, 2024, "Первая");
        createEmptyConfiguration(tmp.home(), second, 2024, "Вторая");
        // Further years under the same folder and name add to the configuration; the list still
        // holds two entries, not four.
        createEmptyConfiguration(tmp.home(), second, 2023, "Вторая");
        createEmptyConfiguration(tmp.home(), second, 2025, "Вторая");
        // Only the first configuration is filled, so the counts tell which one is open: one form
        // and two report levels in the first, no form and one level in the second.
        test::seedYear(first, 2024, {"Полугодие"});
        // Loaded after the configurations were created and then changed in two keys, so that a
        // plain start() opens index 0 with 2024, whatever the creation steps left in those keys.
        SettingsFile s = SettingsFile::load(settingsPath());
        s.setYear(2024);
        s.setLast(0);
        s.save();
    }
    QString settingsPath() const { return tmp.home().settingsFile(); }
    // Reads the file anew on each call, so an expectation sees what was saved to disk and not a
    // value held in memory.
    SettingsFile settings() const { return SettingsFile::load(settingsPath()); }

    test::TempHome tmp;
    ScriptedPrompt prompt;
    ProgramState state;
    YearOperations ops{state};
    QString first, second;
};

} // namespace

TEST_F(YearOperationsTest, StartWithSettingsOpensTheLastConfigurationAndYear)
{
    makeTwo();
    bool attachAsked = false;
    // The callback is the attach step. It must stay unused here because the settings already name
    // configurations.
    ASSERT_TRUE(ops.start([&](YearOperations&) { attachAsked = true; }));
    EXPECT_FALSE(attachAsked);
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_EQ(ops.configurations(), (QStringList{"Первая", "Вторая"}));
    EXPECT_EQ(ops.configurationIndex(), 0);
    EXPECT_EQ(state.baseDir, first);
    EXPECT_EQ(state.workingYear, 2024);
    EXPECT_EQ(state.configName, "Первая");
    EXPECT_EQ(state.catalogues.forms, QStringList{"Ф30 - Сведения"});
    // The annual level has id 0 and stands first; the level from the seeded year follows it. An
    // index into this list is therefore not an id.
    ASSERT_EQ(ops.reportLevels().size(), 2);
    EXPECT_EQ(ops.reportLevels()[0].name, "Годовой");
    EXPECT_EQ(ops.reportLevels()[0].id, 0);
    EXPECT_EQ(ops.reportLevels()[1].name, "Полугодие");
    EXPECT_EQ(ops.reportLevelIndex(), 0);
    EXPECT_EQ(ops.applicationTitle(), "2024 - Первая - Годовой:");
    EXPECT_EQ(ops.windowCaption(), "Система формирования и контроля статистических отчетных форм "
                                   "- Первая - 2024 г.");
    EXPECT_TRUE(openFile(database::kMain).contains("first/2024/kdsmain.mdb"));
    EXPECT_TRUE(openFile(database::kData).contains("first/2024/data0.mdb"));

    // The second configuration has 2024 too, so the switch keeps the working year and needs no
    // answer from the prompt.
    ASSERT_TRUE(ops.chooseConfiguration(1));
    EXPECT_EQ(state.baseDir, second);
    EXPECT_EQ(state.configName, "Вторая");
    EXPECT_TRUE(state.catalogues.forms.isEmpty()) << "catalogues follow the open year";
    EXPECT_EQ(ops.reportLevels().size(), 1);
    EXPECT_EQ(settings().last(), 1);
    EXPECT_EQ(settings().year(0), 2024);
}

TEST_F(YearOperationsTest, StartWithoutSettingsFileRunsTheAttachStep)
{
    // With no settings file there is no stored year to use, and the year expected after attaching
    // is the current one. The configuration is created for that same year so that it opens without
    // a question.
    const int thisYear = QDate::currentDate().year();
    // The configuration exists on disk but this home has never heard of it.
    test::TempHome elsewhere;
    const QString base = tmp.path("region");
    // Creating it through the other home puts the settings entry there, and the assertion below
    // confirms that this home still has no settings file.
    createEmptyConfiguration(elsewhere.home(), base, thisYear, "x");
    ASSERT_FALSE(QFileInfo::exists(settingsPath()));

    // A leftover year must not survive into the attach step: the callback already sees 0.
    state.workingYear = 1999;
    // start() goes on with whatever the callback attached, so after one call the new configuration
    // is stored, selected and open.
    ASSERT_TRUE(ops.start([&](YearOperations& o) {
        EXPECT_EQ(o.state().workingYear, 0);
        o.attachDatabase("Район", base + "/");
    }));
    EXPECT_EQ(settings().configurationDir("Район"), base) << "no trailing separator";
    EXPECT_EQ(settings().last(), 0);
    EXPECT_EQ(settings().year(0), thisYear);
    EXPECT_EQ(state.workingYear, thisYear);
    EXPECT_EQ(state.configName, "Район");
    EXPECT_TRUE(ops.yearOpen());
}

TEST_F(YearOperationsTest, StartIsAbandonedWhenNothingIsAttached)
{
    // A file without "Конфигурации" is no settings file to start from.
    test::writeBytes(settingsPath(), "[\xCA\xEE\xED\xF4\xE8\xE3\xF3\xF0\xE0\xF6\xE8\xFF]\r\n"
                                     "Year=2020\r\n");
    int attachCalls = 0;
    // The old year has to be cleared even though the start fails, so that no caller takes 2020 for
    // an open year.
    state.workingYear = 2020;
    EXPECT_FALSE(ops.start([&](YearOperations&) { ++attachCalls; }));
    EXPECT_EQ(attachCalls, 1);
    EXPECT_EQ(state.workingYear, 0);
    EXPECT_FALSE(ops.yearOpen());
    EXPECT_TRUE(prompt.shown().isEmpty()) << "silently";

    QFile::remove(settingsPath());
    // An empty function is accepted as the attach step and ends the same way, and the failed start
    // leaves no settings file behind.
    EXPECT_FALSE(ops.start({}));
    EXPECT_FALSE(QFileInfo::exists(settingsPath()));
}

TEST_F(YearOperationsTest, MissingYearAsksToCreateOrChoose)
{
    makeTwo();
    SettingsFile s = settings();
    // The second configuration has 2023 to 2025, so 2026 is the first year without a folder and
    // start() has to ask.
    s.setYear(2026);
    s.setLast(1);
    s.save();

    // Yes, then the base year 2025 is picked: 2026 is created from it.
    const QStringList years{"2023", "2024", "2025"};

    // Replies are used in the order they were queued: this one answers the create question, the
    // next one picks from the list of years.
    prompt.push(true);
    // A pick is a position in the offered list, which follows the unsorted order of the folder.
    // That order depends on the file system, so the position is looked up with the same filters
    // instead of being written as a number.
    prompt.push(int(
        QDir(second).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted).indexOf("2025")));
    ASSERT_TRUE(ops.start({}));
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown()[0].text, "Информация за 2026 год не определена.\n\rСоздать?");
    EXPECT_EQ(prompt.shown()[1].kind, "item");
    EXPECT_EQ(prompt.shown()[1].caption, "Выберите отчетный год");
    // The prompt records the choices joined by line breaks. They are sorted before comparing
    // because their order is not fixed.
    QStringList offered = prompt.shown()[1].text.split('\n');
    offered.sort();
    EXPECT_EQ(offered, years);
    EXPECT_TRUE(QFileInfo(layout::structureDatabase(second, 2026)).isFile());
    EXPECT_EQ(state.workingYear, 2026);
    EXPECT_EQ(settings().year(0), 2026);

    // No, then 2023 is picked: it becomes the working year, nothing is created.
    prompt.clear();
    // This time the missing year is put into the state and not into the settings, since
    // chooseConfiguration() works from the current working year.
    state.workingYear = 2030;
    prompt.push(false);
    // Looked up again because the folder now holds 2026 as well, which may shift the positions.
    prompt.push(int(
        QDir(second).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted).indexOf("2023")));
    ASSERT_TRUE(ops.chooseConfiguration(1));
    EXPECT_EQ(state.workingYear, 2023);
    EXPECT_FALSE(QFileInfo::exists(layout::yearDir(second, 2030)));
    EXPECT_EQ(settings().year(0), 2023);
}

// A year folder with dots is offered as a source and taken; only whole years are offered to
// work in.
TEST_F(YearOperationsTest, AYearFolderWithDotsIsTakenWhenOffered)
{
    makeTwo();
    // The rename leaves 2023 and 2025 as whole years beside "2024.1", so the two lists of years,
    // one to copy from and one to work in, differ in exactly this folder.
    ASSERT_TRUE(QDir().rename(layout::yearDir(second, 2024), second + "2024.1"));
    SettingsFile s = settings();
    s.setYear(2026);
    s.setLast(1);
    s.save();

    prompt.push(true);
    prompt.push(int(QDir(second)
                        .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)
                        .indexOf("2024.1")));
    ASSERT_TRUE(ops.start({})) << prompt.shownTexts().join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(layout::structureDatabase(second, 2026)).isFile());
    EXPECT_EQ(state.workingYear, 2026);

    prompt.clear();
    state.workingYear = 2030;
    prompt.push(false);
    // Position 0 is whichever year the file system lists first, 2023, 2025 or 2026. That is why
    // the last expectation asks merely for a year other than 2030.
    prompt.push(0);
    ASSERT_TRUE(ops.chooseConfiguration(1));
    QStringList offered = prompt.shown().at(1).text.split('\n');
    offered.sort();
    EXPECT_EQ(offered, (QStringList{"2023", "2025", "2026"}));
    EXPECT_NE(state.workingYear, 2030);
}

TEST_F(YearOperationsTest, CancelledYearChoiceKeepsThePreviousConfiguration)
{
    makeTwo();
    ASSERT_TRUE(ops.start({}));
    // The working year is 2024, so removing that folder from the second configuration forces the
    // question when switching to it.
    ASSERT_TRUE(QDir(second + "2024").removeRecursively());

    // Both answers lead to a list of years, one for the source of the new year and one for the
    // year to work in. Cancelling either list must undo the switch completely.
    for (bool answer : {true, false}) {
        prompt.clear();
        prompt.push(answer);
        prompt.pushCancel();
        EXPECT_FALSE(ops.chooseConfiguration(1));
        EXPECT_EQ(prompt.shown().size(), 2);
        EXPECT_EQ(state.baseDir, first);
        EXPECT_EQ(state.configName, "Первая");
        EXPECT_EQ(state.workingYear, 2024);
        EXPECT_EQ(ops.configurationIndex(), 0);
        EXPECT_TRUE(openFile(database::kMain).contains("first/2024"));
        EXPECT_EQ(state.catalogues.forms.size(), 1);
        // The stored index is still 0, so a cancelled switch does not change what the next start
        // opens.
        EXPECT_EQ(settings().last(), 0);
    }
}

// Unlike a cancelled switch, a cancelled start has no earlier year to return to. The 2030 taken
// from the settings must not remain as the working year, so it ends at 0.
TEST_F(YearOperationsTest, CancelDuringStartEndsWithoutAYear)
{
    makeTwo();
    SettingsFile s = settings();
    s.setLast(1);
    s.setYear(2030);
    s.save();
    prompt.push(false);
    prompt.pushCancel();
    EXPECT_FALSE(ops.start({}));
    EXPECT_EQ(state.workingYear, 0);
    EXPECT_FALSE(ops.yearOpen());
}

TEST_F(YearOperationsTest, VanishedConfigurationFolderAsksAndDoesNotCrash)
{
    makeTwo();
    // The settings still list the folder, but their last index is 0, so the start itself is not
    // affected by the removal.
    ASSERT_TRUE(QDir(second).removeRecursively());
    ASSERT_TRUE(ops.start({}));
    prompt.push(true);
    prompt.push(0); // nothing is offered: an out-of-range pick counts as cancel
    EXPECT_FALSE(ops.chooseConfiguration(1));
    EXPECT_EQ(prompt.shown().value(1).text, "") << "an empty year list";
    EXPECT_EQ(state.baseDir, first);
    // Answering yes to the create question must not bring the folder back when there is no year to
    // copy from.
    EXPECT_FALSE(QFileInfo::exists(second));
}

TEST_F(YearOperationsTest, AYearThatCannotBeOpenedLeavesThePreviousOne)
{
    makeTwo();
    ASSERT_TRUE(ops.start({}));
    // The file exists, so the year counts as present and no question is asked; the failure comes
    // when the database is opened. By then the switch has begun, and the checks below show that
    // state, lists and connections all belong to the first configuration.
    test::writeBytes(layout::structureDatabase(second, 2024), "not a database");
    EXPECT_THROW(ops.chooseConfiguration(1), KdsError);
    EXPECT_EQ(state.baseDir, first);
    EXPECT_EQ(state.configName, "Первая");
    EXPECT_EQ(state.catalogues.forms.size(), 1);
    EXPECT_EQ(ops.reportLevels().size(), 2);
    EXPECT_TRUE(openFile(database::kMain).contains("first/2024/kdsmain.mdb"));
    EXPECT_TRUE(QSqlDatabase::database(database::kMain).isOpen());

    // A year folder whose year database is missing.
    ASSERT_TRUE(QDir().mkpath(layout::yearDir(first, 2025)));
    // Only the structure database is copied, so 2025 passes for an existing year and nextYear()
    // tries to open it. Its structure is readable and its figures are not, which tests that a
    // half-opened year is given up as a whole.
    ASSERT_TRUE(QFile::copy(layout::structureDatabase(first, 2024),
                            layout::structureDatabase(first, 2025)));
    EXPECT_THROW(ops.nextYear(), KdsError);
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_TRUE(openFile(database::kData).contains("first/2024/data0.mdb"));
    EXPECT_EQ(state.workingYear, 2024);
}

TEST_F(YearOperationsTest, PreviousAndNextYear)
{
    makeTwo();
    SettingsFile s = settings();
    // The second configuration has a year on both sides of 2024, so one step forward works without
    // creating anything.
    s.setLast(1);
    s.save();
    ASSERT_TRUE(ops.start({}));

    ASSERT_TRUE(ops.nextYear());
    EXPECT_EQ(state.workingYear, 2025);
    EXPECT_TRUE(prompt.shown().isEmpty()) << "an existing year opens without a question";
    EXPECT_EQ(ops.applicationTitle(), "2025 - Вторая - Годовой:");
    EXPECT_EQ(settings().year(0), 2025);

    // From 2025 the next year does not exist. Refusing to create it leaves the working year and
    // the disk as they were.
    prompt.push(false);
    EXPECT_FALSE(ops.nextYear());
    EXPECT_EQ(prompt.questions(),
              QStringList{"Вы действительно хотите создать базу данных для 2026 года?"});
    EXPECT_EQ(state.workingYear, 2025);
    EXPECT_FALSE(QFileInfo::exists(layout::yearDir(second, 2026)));

    // Yes creates the year from the working one, with its report level question.
    test::execOn(layout::structureDatabase(second, 2025),
                 "INSERT INTO subreps (name) VALUES ('Кв')");
    prompt.clear();
    prompt.push(true);
    // Answers the question about keeping the report levels, which comes after the create question.
    // The row inserted above gives 2025 a level of its own, and keeping it makes two in 2026: the
    // annual one and "Кв".
    prompt.push(true);
    ASSERT_TRUE(ops.nextYear());
    EXPECT_EQ(prompt.questions(),
              (QStringList{shelltext::createYearQuestion(2026), shelltext::kKeepLevelsQuestion}));
    EXPECT_EQ(state.workingYear, 2026);
    EXPECT_EQ(ops.reportLevels().size(), 2);

    prompt.clear();
    // Three steps back from 2026 pass 2025 and 2024 and end at 2023. Each folder exists, so no
    // question may appear.
    ASSERT_TRUE(ops.previousYear());
    ASSERT_TRUE(ops.previousYear());
    ASSERT_TRUE(ops.previousYear());
    EXPECT_EQ(state.workingYear, 2023);
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(YearOperationsTest, ReportLevelsCreateSwitchDelete)
{
    makeTwo();
    ASSERT_TRUE(ops.start({}));
    // A new level consists of a row in subreps, a figures file named after the id of that row, and
    // an entry at the end of the list; the checks below cover all three.
    const ReportLevel level = ops.createReportLevel("9 месяцев");
    EXPECT_EQ(level.name, "9 месяцев");
    EXPECT_EQ(test::scalarOn(layout::structureDatabase(first, 2024),
                             "SELECT count(*) FROM subreps WHERE id = ? AND name = '9 месяцев'",
                             {level.id}),
              1);
    EXPECT_TRUE(QFileInfo(layout::yearDatabase(first, 2024, level.id)).isFile());
    EXPECT_EQ(ops.reportLevels().size(), 3);
    EXPECT_EQ(ops.reportLevels().last().id, level.id);
    EXPECT_EQ(state.reportLevel.id, 0) << "the chosen level does not change";

    // Takes a position in the list, not an id: 0 is the annual level, 1 is "Полугодие" and 2 is
    // the level just created.
    ops.switchReportLevel(2);
    EXPECT_EQ(state.reportLevel.id, level.id);
    EXPECT_EQ(ops.reportLevelIndex(), 2);
    EXPECT_TRUE(openFile(database::kData).contains(QString("data%1.mdb").arg(level.id)));
    EXPECT_EQ(ops.applicationTitle(), "2024 - Первая - 9 месяцев:");

    // The "Полугодие" level of the fixture has no file: the switch fails and nothing moves.
    EXPECT_THROW(ops.switchReportLevel(1), KdsError);
    EXPECT_EQ(state.reportLevel.id, level.id);
    EXPECT_TRUE(openFile(database::kData).contains(QString("data%1.mdb").arg(level.id)));
    EXPECT_TRUE(QSqlDatabase::database(database::kData).isOpen());

    prompt.push(false);
    EXPECT_FALSE(ops.deleteCurrentReportLevel());
    EXPECT_EQ(prompt.questions(), QStringList{"Вы действительно желаете удалить \"9 месяцев\"?"});
    EXPECT_EQ(ops.reportLevels().size(), 3);

    prompt.push(true);
    // Deleting removes the file, the row and the list entry. The deleted level was the open one,
    // so the program falls back to the annual level and its data0.mdb.
    EXPECT_TRUE(ops.deleteCurrentReportLevel());
    EXPECT_FALSE(QFileInfo::exists(layout::yearDatabase(first, 2024, level.id)));
    EXPECT_EQ(test::scalarOn(layout::structureDatabase(first, 2024),
                             "SELECT count(*) FROM subreps WHERE id = ?", {level.id}),
              0);
    EXPECT_EQ(ops.reportLevels().size(), 2);
    EXPECT_EQ(state.reportLevel.name, "Годовой");
    EXPECT_EQ(ops.reportLevelIndex(), 0);
    EXPECT_TRUE(openFile(database::kData).contains("data0.mdb"));
    EXPECT_EQ(sql::scalar(state.dataDb(), "SELECT count(*) FROM data").toInt(), 1)
        << "the annual level is usable at once";

    prompt.clear();
    EXPECT_FALSE(ops.deleteCurrentReportLevel()) << "the annual level is never deleted";
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(YearOperationsTest, AReportLevelWhoseFileCannotBeMadeKeepsItsRow)
{
    makeTwo();
    ASSERT_TRUE(ops.start({}));
    // Predicts the id the next level will get, which also decides the name of its file.
    const int next =
        test::scalarOn(layout::structureDatabase(first, 2024), "SELECT max(id) FROM subreps") + 1;
    // A folder standing where the figures file should go makes creating that file fail after the
    // row has been inserted.
    ASSERT_TRUE(QDir().mkpath(layout::yearDatabase(first, 2024, next)));
    EXPECT_THROW(ops.createReportLevel("Квартал"), KdsError);
    // Despite the exception the list shows the new level, in step with the row that stays in the
    // database: annual, "Полугодие" and "Квартал". The annual level remains open.
    ASSERT_EQ(ops.reportLevels().size(), 3);
    EXPECT_EQ(ops.reportLevels().last().name, "Квартал");
    EXPECT_EQ(ops.reportLevels().last().id, next);
    EXPECT_EQ(state.reportLevel.id, 0);
    EXPECT_TRUE(openFile(database::kData).contains("data0.mdb"));
}
