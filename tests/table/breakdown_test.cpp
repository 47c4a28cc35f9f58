/*
 * Tests how a cell, row or graph of a table is broken down into one line per unit plus a total,
 * both through breakDown() and through the editor window's menu. SetUp() fills a small database
 * and the shared program state; each test then adds figures and rules, adjusts the mode and the
 * selection, and compares the tab-joined lines. The totals are handed in by the test instead of
 * being added up from the lines, so a total of 0 below nonzero figures is expected wherever a test
 * leaves them unset.
 */
#include "tablefixture.h"

#include "common/kdserror.h"
#include "engine/cellarray.h"
#include "shell/programstate.h"
#include "storage/sql.h"
#include "table/cellbreakdown.h"
#include "table/resultlistwindow.h"
#include "table/tablecanvas.h"
#include "table/tableeditorwindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace kds {
namespace {

using test::TableFixture;

// Does nothing unless the variable names a folder. Pending events are handled first, so that the
// picture shows the widget laid out and painted.
void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QCoreApplication::processEvents();
    w.grab().save(QDir(dir).filePath(name));
}

// Institutions 11 ... 14 (types 3, 3, 5, 5; 12 and 14 rural; listed in the order 12, 11, 13,
// 14), reports 21 and 22, and the header table: four graphs 3 ... 6 over three data rows.
class BreakdownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = f.addForm("Ф30", "Сведения");
        table = f.addHeaderTable(form, "(1000)", 4, 3);
        // The last argument is the place in the list. Units 11 and 12 have theirs swapped, and so
        // do the reports below, so that sorting by id would fail the tests.
        addUnit(11, "Больница №1", 3, false, 2);
        addUnit(12, "Больница №2", 3, true, 1);
        addUnit(13, "Поликлиника", 5, false, 3);
        addUnit(14, "ФАП", 5, true, 4);
        sql::exec(f.main(), "INSERT INTO reports (id, report, net, include, ind) VALUES "
                            "(21, 'Север', 0, '11,12', 2), (22, 'Юг', 0, '13,14', 1)");
        f.rebuildCatalogues();
        layout = loadTableLayout(f.main(), form, "(1000)");
        ProgramState& s = programState();
        s.mode = "Svod";
        s.dataTable = "repdata";
        s.currentUnit = 21;
        s.selection = "11,12,13,99";
        totals = CellArray(TableBounds{7, 7, 2, 3});
    }

    // Every unit is put at the top level, with dependence 0; `rural` is stored as 1 in the country
    // column.
    void addUnit(int id, const QString& name, int type, bool rural, int ind)
    {
        sql::exec(f.main(),
                  "INSERT INTO administration (id, unit, dependence, medicaltype, country, ind) "
                  "VALUES (?, ?, 0, ?, ?, ?)",
                  {id, name, type, rural ? 1 : 0, ind});
    }

    // Row and column count from 0, and -1 leaves that direction open: (1, -1) is a rule for a
    // whole row, (-1, 0) for a whole column. The types are a list with a closing comma, such as
    // "3,", or "*," for all types.
    void addRule(int row, int column, bool summing, const QString& formula,
                 const QString& condition, const QString& types, bool rural = false)
    {
        sql::exec(f.main(),
                  "INSERT INTO conditions (tid, \"row\", \"column\", type, formula, condition, "
                  "koeff, country, lft, rght, midle, types) VALUES (?, ?, ?, ?, ?, ?, 1, ?, '', "
                  "'', 0, ?)",
                  {table, row, column, summing ? 1 : 0, formula, condition, rural ? 1 : 0, types});
    }

    // Takes the column before the row, the other way round from addRule(): the rule at (1, 2) is
    // asked for with run(scope, 2, 1). Both count from 0.
    Breakdown run(BreakdownScope scope, int column = 0, int row = 0, bool decimals = false)
    {
        BreakdownRequest r;
        r.table = layout.table;
        r.column = column;
        r.row = row;
        r.scope = scope;
        r.totals = &totals;
        r.decimals = decimals;
        return breakDown(programState(), r);
    }

    TableFixture f;
    int form = 0;
    int table = 0;
    TableLayout layout;
    CellArray totals;
};

TEST_F(BreakdownTest, RowListsEveryIncludedInstitutionWithItsFourGraphs)
{
    // Figures are stored by sheet position: columns 4 ... 7 are the graphs 3 ... 6 and rows 5 ...
    // 7 the data rows 1 ... 3. So (4, 5) is graph 3 of row 1, and (7, 5) graph 6 of the same row.
    f.addFigure(table, 4, 5, 125, 11);
    f.addFigure(table, 7, 5, 7, 11);
    f.addFigure(table, 5, 5, 2.5, 12);
    f.addFigure(table, 4, 6, 1000, 12); // another row
    f.addFigure(table, 4, 5, 8, 14);    // not in the selection
    // A figure of the report itself, which must not turn up among its institutions.
    f.addFigure(table, 4, 5, 50, 21, "repdata");
    totals.set(4, 5, 125);
    totals.set(5, 5, 2.5);
    totals.set(7, 5, 7);
    // The column 1 has no effect on a row's breakdown. Without decimals the total 2.5 is shown as
    // 3, while the institution's own 2.5 keeps its fraction.
    const Breakdown b = run(BreakdownScope::Row, 1, 0);
    EXPECT_EQ(b.heading, "Подразделение\t3\t4\t5\t6");
    EXPECT_EQ(b.lines, (QStringList{"Больница №2\t\t2.5\t\t", "Больница №1\t125\t\t\t7",
                                    "Поликлиника\t\t\t\t", "Всего\t125\t3\t0\t7"}))
        << "in `ind` order; the id 99 that is no unit is skipped";
    EXPECT_EQ(run(BreakdownScope::Row, 1, 0, true).lines.last(), "Всего\t125.00\t2.50\t0.00\t7.00");
}

TEST_F(BreakdownTest, CellAndGraphTakeTheirPositions)
{
    f.addFigure(table, 5, 6, 3, 11);
    f.addFigure(table, 5, 7, 4, 11);
    f.addFigure(table, 5, 6, 9, 13);
    const Breakdown cell = run(BreakdownScope::Cell, 1, 1);
    EXPECT_EQ(cell.heading, "Подразделение\t4");
    EXPECT_EQ(cell.lines.mid(0, 3),
              (QStringList{"Больница №2\t", "Больница №1\t3", "Поликлиника\t9"}));
    // Column 1 is graph 4, stored in sheet column 5. Its three data rows become the headings 1, 2
    // and 3, and unit 11 has figures in the last two.
    const Breakdown graph = run(BreakdownScope::Graph, 1, 2);
    EXPECT_EQ(graph.heading, "Подразделение\t1\t2\t3");
    EXPECT_EQ(graph.lines.at(1), "Больница №1\t\t3\t4");
}

TEST_F(BreakdownTest, TerrainListsReportsWithTheirFiguresFromRepdata)
{
    ProgramState& s = programState();
    s.mode = "Terrain";
    s.selection = "21,22";
    f.addFigure(table, 4, 5, 40, 21, "repdata");
    f.addFigure(table, 4, 5, 60, 22, "repdata");
    f.addFigure(table, 4, 5, 999, 21); // an institution id in `data`: not read
    const Breakdown b = run(BreakdownScope::Cell);
    // Report 22 comes first by its `ind` of 1. The total stays 0 although the lines hold 60 and
    // 40, because it is read from the untouched totals.
    EXPECT_EQ(b.lines, (QStringList{"Юг\t60", "Север\t40", "Всего\t0"}));
    EXPECT_EQ(b.unitIds, (QList<qint64>{22, 21}));
}

TEST_F(BreakdownTest, NetCountingRuleListsTheSelectedInstitutionsWithZero)
{
    ProgramState& s = programState();
    s.mode = "Net";
    s.networkFlag = true;
    s.selection = "11,12,13,14";
    // Type 3 selects units 11 and 12 and leaves out 13 and 14. A counting rule has no figure per
    // institution, so both lines show 0, and the count of 2 comes from the totals.
    addRule(0, 0, false, "", "", "3,");
    totals.set(4, 5, 2); // the cell's computed count
    const Breakdown b = run(BreakdownScope::Cell);
    EXPECT_EQ(b.lines, (QStringList{"Больница №2\t0", "Больница №1\t0", "Всего\t2"}));
    // SetUp() does not set this flag, so a test that raises it lowers it again.
    s.networkFlag = false;
}

TEST_F(BreakdownTest, NetworkFlagOverAGroupListsWhatTheRuleSelects)
{
    // Ф47 over a group: no mode, the data table `data`, the group's leaves as the selection.
    ProgramState& s = programState();
    s.mode.clear();
    s.dataTable = "data";
    s.networkFlag = true;
    s.selection = "11,12,13,14";
    f.addFigure(table, 4, 5, 10, 11);
    // Unit 13 is of type 5, so the rule for type 3 keeps it out of the list despite this figure.
    f.addFigure(table, 4, 5, 2.25, 13);
    addRule(1, 2, true, "Ф30Т(1000)СТР1ГР3", "", "3,");
    const Breakdown b = run(BreakdownScope::Cell, 2, 1);
    // Lowered before the comparison, so that it is reset whatever the result.
    s.networkFlag = false;
    EXPECT_EQ(b.lines, (QStringList{"Больница №2\t0.00", "Больница №1\t10.00", "Всего\t0"}));
}

TEST_F(BreakdownTest, NetSummingRuleGivesEachInstitutionsShareOfTheFormula)
{
    ProgramState& s = programState();
    s.mode = "Net";
    s.selection = "11,12,13,14";
    // The formula takes row 2 of graph 3 from row 1, for each institution by itself: unit 11 gives
    // 10 - 4 = 6, unit 13 gives 2.25 - 0, unit 14 gives 0 - 5 = -5, and unit 12 without figures
    // gives 0. The lower-case prefix in the rule must be read like the upper-case one.
    f.addFigure(table, 4, 5, 10, 11);
    f.addFigure(table, 4, 6, 4, 11);
    f.addFigure(table, 4, 5, 2.25, 13);
    f.addFigure(table, 4, 6, 5, 14);
    addRule(1, 2, true, "ф30т(1000)стр1гр3 - Ф30Т(1000)СТР2ГР3", "", "*,");
    const Breakdown b = run(BreakdownScope::Cell, 2, 1);
    EXPECT_EQ(b.lines, (QStringList{"Больница №2\t0.00", "Больница №1\t6.00", "Поликлиника\t2.25",
                                    "ФАП\t-5.00", "Всего\t0"}));
}

TEST_F(BreakdownTest, NetRuleComposedFromItsLines)
{
    ProgramState& s = programState();
    s.mode = "Net";
    s.selection = "11,12,13,14";
    f.addFigure(table, 4, 5, 1, 13);
    f.addFigure(table, 4, 5, 1, 14);
    f.addFigure(table, 6, 6, 30, 13);
    // Units 13 and 14 both have type 5 and a 1 in row 1 of graph 3, so both pass the row rule.
    // Only 14 is rural, as the column rule asks, which leaves its 50 from row 2 of graph 5 and
    // drops the 30.
    f.addFigure(table, 6, 6, 50, 14);
    // scan 0: the row rule is primary (types, its condition as a second filter), the column
    // rule crosses it (counting mode, condition, formula with "*").
    addRule(1, -1, true, "Ф30Т(1000)СТР2ГР5", "Ф30Т(1000)СТР1ГР3>0", "5,");
    addRule(-1, 0, true, "*", "", "*,", true);
    const Breakdown b = run(BreakdownScope::Cell, 0, 1);
    EXPECT_EQ(b.lines, (QStringList{"ФАП\t50.00", "Всего\t0"}))
        << "rural from the crossing rule, the primary's condition kept both";
}

TEST_F(BreakdownTest, UnbalancedConditionSaysSoAndListsNobody)
{
    ProgramState& s = programState();
    s.mode = "Net";
    s.selection = "11,12";
    // The closing bracket has no opening one. The breakdown reports this through the prompt and
    // still returns its total line; it does not throw.
    addRule(0, 0, false, "", "Ф30Т(1000)СТР1ГР3>0)", "*,");
    const Breakdown b = run(BreakdownScope::Cell);
    EXPECT_EQ(b.lines, QStringList{"Всего\t0"});
    EXPECT_TRUE(f.prompt().messages().contains("Не хватает левой скобки"));
}

TEST_F(BreakdownTest, ProgramStateIsOnlyRead)
{
    ProgramState& s = programState();
    const auto snapshot = [&] {
        return QStringList{s.mode, s.dataTable, QString::number(s.currentUnit), s.selection};
    };
    addRule(0, 0, false, "", "", "*,");
    for (const char* mode : {"Svod", "Terrain", "Net"}) {
        s.mode = mode;
        s.selection = "11,12";
        const QStringList before = snapshot();
        run(BreakdownScope::Row, 0, 0);
        EXPECT_EQ(snapshot(), before) << mode;
        // The x is no id, so the breakdown throws; the state must be unchanged after that too.
        s.selection = "11,x";
        EXPECT_THROW(run(BreakdownScope::Cell), KdsError) << mode;
        // Undoes the test's own change, so that the comparison with `before` shows only what the
        // breakdown did.
        s.selection = "11,12";
        EXPECT_EQ(snapshot(), before) << mode;
    }
}

TEST_F(BreakdownTest, WindowShowsTheListWithItsMessageAndCaption)
{
    f.addFigure(table, 4, 5, 125, 11);
    auto w = std::make_unique<TableEditorWindow>();
    w->setTable(test::f30Table(form));
    w->setWindowTitle("Север");
    w->show();
    ResultList shown;
    // Stands in for running the list window: it copies the content and returns at once, so
    // trigger() does not wait for a user. Each trigger overwrites `shown`.
    w->execListWindow = [&](ResultListWindow& list) {
        shown = list.content();
        list.show();
        saveShot(list, "breakdown-list.png");
        list.hide();
        return 0;
    };
    w->menuAction("Разрезать/Ячейку")->trigger();
    EXPECT_EQ(shown.caption, "Север");
    EXPECT_EQ(shown.message, "Ф30 - Сведения - (1000) - Таблица - Показатель 1: 1: - "
                             "Всего: в том числе: из них: 3:");
    EXPECT_EQ(shown.headings, (QStringList{"Подразделение", "3"}));
    // Three units of the selection and the total; the id 99 has no line.
    ASSERT_EQ(shown.lines.size(), 4);
    EXPECT_EQ(shown.lines.at(1), (QStringList{"Больница №1", "125"}));
    EXPECT_EQ(shown.lines.last(), (QStringList{"Всего", "0"})) << "the report has no figure here";
    w->menuAction("Разрезать/Строку")->trigger();
    // A row's message ends with the row's label, and the five headings are the name and the four
    // graphs.
    EXPECT_EQ(shown.message, "Ф30 - Сведения - (1000) - Таблица - Показатель 1: 1:");
    EXPECT_EQ(shown.headings.size(), 5);
    w->menuAction("Разрезать/Графу")->trigger();
    // For a graph the place of the row's label stays empty, which leaves two separators side by
    // side.
    EXPECT_EQ(shown.message, "Ф30 - Сведения - (1000) - Таблица -  - Всего: в том числе: из "
                             "них: 3:");
}

} // namespace
} // namespace kds
