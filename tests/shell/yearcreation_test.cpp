/*
 * Checks createYear, which builds a new year from an existing one: the structure and the form
 * templates are copied, the figures are not, and the user is asked about report levels if the
 * source has some. The tests prepare a source year under a temporary home, run createYear with
 * scripted answers, and inspect the resulting files through SQL or byte by byte. Several also look
 * at the source afterwards, because it must not change. A separate test covers yearDirectories,
 * which lists the year folders of a configuration.
 */
#include "common/kdserror.h"
#include "common/scriptedprompt.h"
#include "shell/shelltexts.h"
#include "shell/yearcreation.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"
#include "support/testsupport.h"
#include "yearfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace kds;

namespace {

class YearCreationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = test::makeConfiguration(tmp, 2024);
        // The tests go on to compare and overwrite the database files directly, so no connection
        // may stay open on them.
        test::closeConnections();
    }
    QString main(int year) const { return layout::structureDatabase(base, year); }
    // Level 0 is the year's own figures; another number is the id of a report level with a file of
    // its own.
    QString data(int year, int level = 0) const { return layout::yearDatabase(base, year, level); }

    test::TempHome tmp;
    QString base;
    ScriptedPrompt prompt;
};

} // namespace

TEST_F(YearCreationTest, CopiesStructureAndTemplatesButNotFigures)
{
    // The empty list means no report levels, which is why no question is expected below.
    test::seedYear(base, 2024, {});
    createYear(tmp.home(), base, 2024, 2025, prompt);

    EXPECT_EQ(test::scalarOn(main(2025), "SELECT count(*) FROM forms WHERE formname = 'Ф30'"), 1);
    // Compared before it is opened: opening a file for writing switches its journal.
    EXPECT_EQ(test::readBytes(data(2025)), test::readBytes(tmp.home().yearTemplate()));
    EXPECT_EQ(test::scalarOn(data(2025), "SELECT count(*) FROM data"), 0);
    EXPECT_EQ(test::readBytes(layout::formsDir(base, 2025) + "Ф30.doc"), "template 2024");
    EXPECT_EQ(test::readBytes(layout::formsDir(base, 2025) + "Ф30.txt"), "1\r\n");
    EXPECT_TRUE(prompt.shown().isEmpty()) << "no report levels, no question";
    EXPECT_EQ(test::scalarOn(data(2024), "SELECT count(*) FROM data"), 1) << "source untouched";
}

TEST_F(YearCreationTest, ReportLevelQuestionBothAnswers)
{
    test::seedYear(base, 2024, {"Первое полугодие", "9 месяцев"});
    // The two ids are read from the table rather than assumed; with two levels, the smallest and
    // the largest are the whole set.
    const int first = test::scalarOn(main(2024), "SELECT min(id) FROM subreps");
    const int second = test::scalarOn(main(2024), "SELECT max(id) FROM subreps");
    // Only the first level is given a figures file here, yet the new year must have an empty one
    // for each level.
    test::writeBytes(data(2024, first), test::readBytes(data(2024)));

    prompt.push(true);
    createYear(tmp.home(), base, 2024, 2025, prompt);
    EXPECT_EQ(prompt.questions(), QStringList{"Переносить в новый год промежуточные отчеты?"});
    EXPECT_EQ(test::scalarOn(main(2025), "SELECT count(*) FROM subreps"), 2);
    for (int id : {first, second}) {
        ASSERT_TRUE(QFileInfo(data(2025, id)).isFile()) << id;
        EXPECT_EQ(test::scalarOn(data(2025, id), "SELECT count(*) FROM data"), 0);
    }

    // Drops the first question from the record, so the next comparison sees only the second run.
    prompt.clear();
    prompt.push(false);
    // The target may also be earlier than the source. Answering no empties the level table of the
    // copy and creates no level files.
    createYear(tmp.home(), base, 2024, 2023, prompt);
    EXPECT_EQ(prompt.questions(), QStringList{shelltext::kKeepLevelsQuestion});
    EXPECT_EQ(test::scalarOn(main(2023), "SELECT count(*) FROM subreps"), 0);
    EXPECT_FALSE(QFileInfo::exists(data(2023, first)));
    EXPECT_EQ(test::scalarOn(main(2024), "SELECT count(*) FROM subreps"), 2)
        << "the source keeps its levels";
    EXPECT_EQ(test::scalarOn(data(2024, first), "SELECT count(*) FROM data"), 1);
}

TEST_F(YearCreationTest, OntoAnExistingFolderOverwritesOnlyWhatItCopies)
{
    test::seedYear(base, 2024, {});
    ASSERT_TRUE(QDir().mkpath(layout::formsDir(base, 2025)));
    ASSERT_TRUE(QDir().mkpath(layout::dataDir(base, 2025)));
    test::writeBytes(layout::formsDir(base, 2025) + "Ф30.doc", "old");
    // The source has no such template, so this one must survive, while Ф30.doc, which the source
    // does have, is replaced.
    test::writeBytes(layout::formsDir(base, 2025) + "Ф12.doc", "own template");
    test::writeBytes(layout::dataDir(base, 2025) + "1.kdd", "exchange");
    // Level 7 is added to the source below, so createYear has a reason to make this file. The text
    // is no database, so a rewrite would show at once.
    test::writeBytes(data(2025, 7), "figures of a level");
    ASSERT_TRUE(QFile::copy(data(2024), data(2025)));
    // The year and the value now differ from the source's row, so a sum of 8 can only come from
    // the figures that were already there.
    test::execOn(data(2025), "UPDATE data SET year = 2025, data = 8");
    test::execOn(main(2025 - 1), "INSERT INTO subreps (id, name) VALUES (7, 'Квартал')");

    // Level 7 in the source brings up the question about levels, and yes is the answer that makes
    // createYear deal with its file.
    prompt.push(true);
    createYear(tmp.home(), base, 2024, 2025, prompt);
    EXPECT_EQ(test::scalarOn(main(2025), "SELECT count(*) FROM forms"), 1)
        << "the structure is the source's";
    EXPECT_EQ(test::scalarOn(data(2025), "SELECT sum(data) FROM data WHERE year = 2025"), 8)
        << "figures already in the target year are kept";
    EXPECT_EQ(test::readBytes(layout::formsDir(base, 2025) + "Ф30.doc"), "template 2024");
    EXPECT_EQ(test::readBytes(layout::formsDir(base, 2025) + "Ф12.doc"), "own template");
    EXPECT_EQ(test::readBytes(layout::dataDir(base, 2025) + "1.kdd"), "exchange");
    EXPECT_EQ(test::readBytes(data(2025, 7)), "figures of a level");
    EXPECT_EQ(test::scalarOn(data(2024), "SELECT count(*) FROM data"), 1);
}

TEST_F(YearCreationTest, RefusesItselfAndAMissingSource)
{
    test::seedYear(base, 2024, {"Квартал"});
    // Kept as bytes, because copying a year onto itself must fail before the figures are touched.
    const QByteArray figures = test::readBytes(data(2024));
    EXPECT_THROW(createYear(tmp.home(), base, 2024, 2024, prompt), KdsError);
    EXPECT_EQ(test::readBytes(data(2024)), figures);
    EXPECT_EQ(test::scalarOn(main(2024), "SELECT count(*) FROM subreps"), 1);

    try {
        createYear(tmp.home(), base, 2019, 2020, prompt);
        FAIL() << "a missing source year must fail";
    } catch (const KdsError& e) {
        // The message has to name the structure file that was not found.
        EXPECT_TRUE(e.message().contains("kdsmain.mdb")) << e.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(layout::yearDir(base, 2020)));
}

TEST_F(YearCreationTest, AFailedCreationLeavesNoHalfYear)
{
    // The source structure is damaged, so the creation fails on its way and has to remove what it
    // made.
    test::writeBytes(main(2024), "not a database");
    EXPECT_THROW(createYear(tmp.home(), base, 2024, 2025, prompt), KdsError);
    EXPECT_FALSE(QFileInfo::exists(layout::yearDir(base, 2025)));

    // Here the target folder existed before, so cleaning up must not delete it as a whole.
    ASSERT_TRUE(QDir().mkpath(layout::formsDir(base, 2026)));
    test::writeBytes(layout::formsDir(base, 2026) + "own.doc", "kept");
    EXPECT_THROW(createYear(tmp.home(), base, 2024, 2026, prompt), KdsError);
    EXPECT_EQ(test::readBytes(layout::formsDir(base, 2026) + "own.doc"), "kept")
        << "a folder that was there stays";
}

TEST(YearDirectories, OnlyDigitsAndDots)
{
    test::TempHome tmp;
    // Names with letters are left out, even 2025a, which begins like a year; 2024.1 stays because
    // a dot is allowed.
    for (const char* d : {"2023", "2024.1", "old", "2025a", "data", "2022"})
        ASSERT_TRUE(QDir().mkpath(tmp.path(QString("b/") + d)));
    test::writeBytes(tmp.path("b/2021"), "a file, not a folder");
    QStringList years = yearDirectories(tmp.path("b"));
    // Sorted here so that the check does not depend on the order in which the folders are listed.
    years.sort();
    EXPECT_EQ(years, (QStringList{"2022", "2023", "2024.1"}));
    EXPECT_TRUE(yearDirectories(tmp.path("nowhere")).isEmpty());
}

TEST_F(YearCreationTest, AStructureOpenElsewhereIsCopiedWithItsLastCommit)
{
    test::seedYear(base, 2024, {});
    // A reader that started earlier keeps the last commit in the log, out of the file itself.
    QSqlDatabase reader = database::open("year-reader", main(2024));
    // Fetching one row and leaving the query unfinished keeps the read open while the writer
    // commits.
    QSqlQuery reading = sql::exec(reader, "SELECT formname FROM forms");
    ASSERT_TRUE(sql::next(reading));
    QSqlDatabase writer = database::open("year-writer", main(2024));
    // This commit stays in the log beside the database, so a plain copy of the main file would
    // lack Ф99.
    sql::exec(writer, "INSERT INTO forms (formname, ind) VALUES ('Ф99', 99)");

    createYear(tmp.home(), base, 2024, 2025, prompt);
    // The query is finished and both handles are released before the connections are closed by
    // name, since Qt expects a connection to be unused when it is removed.
    reading.finish();
    reader = writer = QSqlDatabase();
    database::close("year-reader");
    database::close("year-writer");
    EXPECT_EQ(test::scalarOn(main(2025), "SELECT count(*) FROM forms WHERE formname = 'Ф99'"), 1);
}
