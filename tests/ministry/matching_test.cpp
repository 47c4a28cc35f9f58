/*
 * Checks how the project's controls are paired with the imported ministry ones and how the outcome
 * is marked, counted, listed and exported. The first tests build both lists by hand and pass them
 * to markControls, so no database takes part. The fixture tests import the ministry file first and
 * then let matchControls read both sides from the database for a chosen kind and scope. Pairing
 * works on comparison forms, a normalised text that carries form and table too, so equal wording
 * alone does not make a duplicate.
 */
#include "ministryfixture.h"

#include "common/kdserror.h"
#include "common/textfile.h"
#include "ministry/controlmatching.h"
#include "ministry/linksdatabase.h"
#include "ministry/ministrycontrolimporter.h"
#include "storage/sql.h"

using namespace kds;
using namespace kds::ministry;

namespace {

// Both sides are completed with the same fixed form and table, so a bare СТР3 compares as
// Ф30Т(1000)СТР[3]. Differences in the resulting marks can then come only from the sides, the
// relation and the cycle.
MatchedControl control(const QString& left, const QString& relation, const QString& right,
                       const QString& cycle = {})
{
    MatchedControl c;
    c.left = left;
    c.relation = relation;
    c.right = right;
    c.cycle = cycle;
    c.leftForm = comparisonForm(left, cycle, 0, QStringLiteral("Ф30"), QStringLiteral("(1000)"));
    c.rightForm = comparisonForm(right, cycle, 0, QStringLiteral("Ф30"), QStringLiteral("(1000)"));
    return c;
}

TEST(ControlMatching, SidesAndRelationsDecideTheMarks)
{
    // Swapping the sides must turn the relation round as well: СТР1 < СТР2 equals СТР2 > СТР1, but
    // СТР1 > СТР2 and СТР2 < СТР1 name the same cells with another relation. When the cells
    // themselves differ, the mark is kDiffering, even under the same relation.
    const struct {
        MatchedControl ours, theirs;
        QString ourMark, theirMark;
    } cases[] = {
        {control("СТР1", "=", "СТР2"), control("СТР2", "=", "СТР1"), kDuplicated, kDuplicated},
        {control("СТР1", "<", "СТР2"), control("СТР2", ">", "СТР1"), kDuplicated, kDuplicated},
        {control("СТР1", "<=", "СТР2"), control("СТР2", ">=", "СТР1"), kDuplicated, kDuplicated},
        {control("СТР1", "<", "СТР2"), control("СТР1", ">", "СТР2"), kOtherRelation,
         kOtherRelation},
        {control("СТР1", "<", "СТР2"), control("СТР2", "<", "СТР1"), kOtherRelation,
         kOtherRelation},
        {control("СТР1", "=", "СТР3"), control("СТР1", "=", "СТР2"), kDiffering, kDiffering},
        // Written otherwise, the same: brackets, blanks, letter case, the cycle put in.
        {control("СТР[1]ГР3", "=", "СТР2 ГР3"), control("стр1гр[3]", "=", "СТР[2]ГР[3]"),
         kDuplicated, kDuplicated},
        {control("СТР1", "=", "СТР2", "ГР[3..5]"), control("СТР1ГР[3..5]", "=", "СТР2ГР[3..5]"),
         kDuplicated, kDuplicated},
        {control("СТР1", "=", "СТР2", "ГР[3..5]"), control("СТР1", "=", "СТР2", "ГР[3..6]"),
         kDiffering, kDiffering},
        // Lists bare or in brackets name the same cells.
        {control("СТР1", "=", "СТР[2..6]", "ГР[3..8]"), control("СТР1", "=", "СТР2..6", "ГР[3..8]"),
         kDuplicated, kDuplicated},
        {control("СТР[1,2]ГР3", "=", "СТР4"), control("СТР1,2ГР3", "=", "СТР4"), kDuplicated,
         kDuplicated},
        {control("СТР1ГР[3..5]", "=", "СТР2ГР3..5"), control("СТР1ГР3..5", "=", "СТР2ГР[3..5]"),
         kDuplicated, kDuplicated},
        {control("СТР1", "=", "СТР[2..6]"), control("СТР1", "=", "СТР2..5"), kDiffering,
         kDiffering},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ours.text().toStdString() + " / " + c.theirs.text().toStdString());
        QList<MatchedControl> ours{c.ours}, theirs{c.theirs};
        // Starts at a value no count can have, so the check below also fails if markControls
        // leaves the counter unwritten when nothing matches.
        int k = -1;
        markControls(ours, theirs, &k);
        EXPECT_EQ(ours[0].mark, c.ourMark);
        EXPECT_EQ(theirs[0].mark, c.theirMark);
        EXPECT_EQ(k, c.ourMark == kDuplicated ? 1 : 0);
    }
}

TEST(ControlMatching, TheSummaryCountsBothSidesAndTheListsSortByMark)
{
    // Two of ours, СТР5 = СТР6 and СТР1 = СТР2, have partners with swapped sides, which gives 2
    // matches. The pair СТР3 < СТР4 and СТР4 < СТР3 has another relation and counts as new on both
    // sides, hence 5 - 2 = 3 and 3 - 2 = 1.
    MatchResult r;
    r.ours = {control("СТР5", "=", "СТР6"), control("СТР1", "=", "СТР2"),
              control("СТР3", "<", "СТР4"), control("СТР7", "=", "СТР8"),
              control("СТР9", "=", "СТР1")};
    r.ministry = {control("СТР4", "<", "СТР3"), control("СТР2", "=", "СТР1"),
                  control("СТР6", "=", "СТР5")};
    markControls(r.ours, r.ministry, &r.matches);
    EXPECT_EQ(r.summary(), "Результаты сопоставления контролей:\nКонтроли проекта: 5 | Контроли "
                           "минздрава: 3 | Совпадающие: 2 | Новые в проекте: 3 | Новые в "
                           "выгрузке минздрава: 1");
    // Duplicates come first, then other relations, then differing lines; within the duplicates
    // СТР1 precedes СТР5 although it was added later. Lines that are not duplicates also show the
    // comparison forms, so a reader sees what was really compared.
    EXPECT_EQ(MatchResult::lines(r.ours, false),
              (QStringList{"[ДУБЛИРУЕТСЯ] СТР1 = СТР2", "[ДУБЛИРУЕТСЯ] СТР5 = СТР6",
                           "[РАЗНЫЙ ЗНАК] СТР3 < СТР4 (Ф30Т(1000)СТР[3] < Ф30Т(1000)СТР[4])",
                           "[ОТЛИЧАЕТСЯ] СТР7 = СТР8 (Ф30Т(1000)СТР[7] = Ф30Т(1000)СТР[8])",
                           "[ОТЛИЧАЕТСЯ] СТР9 = СТР1 (Ф30Т(1000)СТР[9] = Ф30Т(1000)СТР[1])"}));
    // Passing true leaves the duplicates out, so one of the three ministry lines remains.
    EXPECT_EQ(MatchResult::lines(r.ministry, true),
              QStringList{"[РАЗНЫЙ ЗНАК] СТР4 < СТР3 (Ф30Т(1000)СТР[4] < Ф30Т(1000)СТР[3])"});
}

class DemoMatching : public test::MinistryFixture {
protected:
    void SetUp() override
    {
        MinistryFixture::SetUp();
        // Needed only while the import runs; the tests afterwards read the imported rows through
        // main().
        LinksDatabase links(linksPath());
        MinistryControlImporter(main(), links.db()).importFile(controlsFile());
        f101 = sql::scalar(main(), "SELECT id FROM forms WHERE formname = 'Ф101'").toInt();
    }
    int f101 = 0;
};

TEST_F(DemoMatching, KindsAndScopesSelectBothSides)
{
    // For kind 1 the table does not narrow the result: both scopes give 2 and 1. Kind 2 loses the
    // ministry's control as soon as a form is chosen.
    const struct {
        int kind;
        MatchScope scope;
        QString table;
        int ours, theirs, matches;
    } cases[] = {
        {0, MatchScope::Table, "(1000)", 7, 13, 2},
        {0, MatchScope::Table, "(2000)", 4, 0, 0},
        // Each control is compared as its own table's: (2000)'s "СТР1 = СТР[2..6]" is not
        // the ministry's (1000) one.
        {0, MatchScope::Form, "", 13, 13, 2},
        {1, MatchScope::Form, "", 2, 1, 0},
        {1, MatchScope::Table, "(2000)", 2, 1, 0},
        {2, MatchScope::All, "", 2, 1, 1},
        {2, MatchScope::Form, "", 1, 0, 0}, // Ф101 named by one of ours, by none of theirs
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.table.toStdString());
        const MatchResult r =
            matchControls(main(), {c.kind, c.scope, f101, QStringLiteral("Ф101"), c.table});
        EXPECT_EQ(r.ours.size(), c.ours);
        EXPECT_EQ(r.ministry.size(), c.theirs);
        EXPECT_EQ(r.matches, c.matches);
    }
    // A scope whose form is not chosen filters neither side.
    const MatchResult unfiltered = matchControls(main(), {0, MatchScope::Table, 0, {}, {}});
    // 15 is the whole import, 13 rows of kind 0 and one each of kinds 1 and 2, so without a form
    // the kind does not filter either.
    EXPECT_EQ(unfiltered.ministry.size(), 15);
}

TEST_F(DemoMatching, WiderScopesCompleteEachControlWithItsOwnFormAndTable)
{
    const int f147 = sql::scalar(main(), "SELECT id FROM forms WHERE formname = 'Ф147'").toInt();
    // Both tables are emptied so that the rows below are the complete input and the marks can be
    // listed exactly.
    sql::exec(main(), "DELETE FROM int_control");
    sql::exec(main(), "DELETE FROM epokaz_controls");
    const auto ours = [&](int form, const QString& table, const QString& left) {
        sql::exec(main(),
                  "INSERT INTO int_control (formid, tble, lft, reltion, rght, cycl) VALUES "
                  "(?, ?, ?, '=', 'СТР9', '')",
                  {form, table, left});
    };
    const auto theirs = [&](int form, const QString& table, const QString& left) {
        sql::exec(main(),
                  "INSERT INTO epokaz_controls (lft, reltion, rght, cycl, project_formid, "
                  "project_tble, control_type) VALUES (?, '=', 'СТР9', '', ?, ?, 0)",
                  {left, form, table});
    };
    ours(f147, "(1000)", "СТР1"); // the same text as Ф101's below, another form
    theirs(f101, "(1000)", "СТР1");
    ours(f147, "(2000)", "СТР2"); // the same form and table on both sides
    theirs(f147, "(2000)", "СТР2");
    ours(f101, "(2000)", "СТР3"); // the chosen form, another table than the chosen one
    theirs(f101, "(1000)", "СТР3");
    for (const MatchScope scope : {MatchScope::All, MatchScope::Form}) {
        SCOPED_TRACE(scope == MatchScope::All ? "Все" : "Форма");
        // The chosen form and table are passed in the wider scopes too, to prove that they do not
        // replace a control's own.
        const MatchResult r = matchControls(main(), {0, scope, f101, "Ф101", "(1000)"});
        QStringList marks;
        // Marks are collected in the order of r.ours, here the order of insertion, not grouped by
        // mark as in MatchResult::lines.
        for (const MatchedControl& c : r.ours)
            marks << c.mark + c.leftForm;
        if (scope == MatchScope::All)
            EXPECT_EQ(marks, (QStringList{kDiffering + "Ф147Т(1000)СТР[1]",
                                          kDuplicated + "Ф147Т(2000)СТР[2]",
                                          kDiffering + "Ф101Т(2000)СТР[3]"}));
        else
            EXPECT_EQ(marks, QStringList{kDiffering + "Ф101Т(2000)СТР[3]"});
        EXPECT_EQ(r.matches, scope == MatchScope::All ? 1 : 0);
    }
    // "Таблица" completes with the chosen form and table, as before.
    const MatchResult table = matchControls(main(), {0, MatchScope::Table, f101, "Ф101", "(2000)"});
    // Stops the test here if the list is empty, because the next line reads its first element.
    ASSERT_EQ(table.ours.size(), 1);
    EXPECT_EQ(table.ours[0].leftForm, "Ф101Т(2000)СТР[3]");
}

TEST_F(DemoMatching, AFormsImportedControlsBecomeAControlFile)
{
    const QString file = home.path("controls_Ф101.kds");
    EXPECT_EQ(exportMinistryControls(main(), f101, "Ф101", file),
              "Контроли выгружены в файл " + file);
    const QStringList lines = textfile::readLines(file);
    // Agrees with the counts above for Ф101: 13 controls of kind 0 and one of kind 1.
    EXPECT_EQ(lines.size(), 14);
    EXPECT_TRUE(lines.contains("\"Ф101\",\"(1000)\",\"СТР1\",\"=\",\"СТР2..6\",\"ГР[3..8]\",\"\""))
        << lines.join('\n').toStdString();
    const int f147 = sql::scalar(main(), "SELECT id FROM forms WHERE formname = 'Ф147'").toInt();
    // The message is inspected, so the exception is caught by hand, and ADD_FAILURE reports a call
    // that returns. Only the start is compared because the SQL text follows it.
    try {
        exportMinistryControls(main(), f147, "Ф147", file);
        ADD_FAILURE();
    } catch (const KdsError& e) {
        EXPECT_TRUE(e.message().startsWith("Не найдено контролей для формы Ф147\nSQL: SELECT"));
    }
}

} // namespace
