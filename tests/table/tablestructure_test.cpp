/*
 * Checks what inserting or deleting a data row or graph does to a table's stored layout, first
 * through the edit functions and then through the window's menu. Each test builds a table in a
 * fixture database, makes an edit, and compares the title, size, count and rule records read back
 * as comma-joined text. Refused or failed edits are compared with a snapshot taken before the
 * call, so a partly applied change shows up. Data lines are counted from 0 in the edit calls and
 * in the rules, while title and size records count layout lines from 1 with the title lines
 * included. The window tests also depend on the program-wide administrative mode, which they
 * switch on and reset.
 */
#include "tablefixture.h"

#include "common/kdserror.h"
#include "shell/programstate.h"
#include "storage/sql.h"
#include "table/tablecanvas.h"
#include "table/tableeditorwindow.h"
#include "table/tablestructureedit.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace kds {
namespace {

using test::TableFixture;

// Saves a picture of the widget only when KDS_SCREENSHOT_DIR names a folder. An ordinary run
// returns at once, and no check depends on the picture.
void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Handles pending events first, so that queued layout and paint work is done before the widget
    // is grabbed.
    QCoreApplication::processEvents();
    w.grab().save(QDir(dir).filePath(name));
}

// Runs a statement with bound values and turns each record into one string, its fields joined by
// commas in SELECT order. No records give an empty list, and a NULL field reads as empty text, so
// expectations can be written as plain string lists.
QStringList rowsOf(const QSqlDatabase& db, const QString& statement, const QVariantList& values)
{
    QSqlQuery q = sql::exec(db, statement, values);
    QStringList out;
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < q.record().count(); ++i)
            fields << q.value(i).toString();
        out << fields.join(u',');
    }
    return out;
}

// Every layout record of the table, for before/after comparisons.
QStringList structureOf(const QSqlDatabase& main, int table)
{
    // The parts are appended in a fixed order and each multi-row query is sorted, so two snapshots
    // are equal exactly when the selected fields are. Titles are sorted by text as well, because
    // two records can share one position, as in the overlap test. Figures are not part of the
    // snapshot.
    QStringList all;
    all << rowsOf(main, "SELECT colcount, rowcount FROM tables WHERE ident = ?", {table});
    all << rowsOf(main,
                  "SELECT \"column\", \"row\", union_sc, union_sr, union_ec, union_er, txt FROM "
                  "titles WHERE \"table\" = ? ORDER BY 1, 2, 7",
                  {table});
    all << rowsOf(main, "SELECT \"row\", height FROM rows WHERE \"table\" = ? ORDER BY 1", {table});
    all << rowsOf(main, "SELECT \"column\", width FROM columns WHERE \"table\" = ? ORDER BY 1",
                  {table});
    all << rowsOf(main,
                  "SELECT \"row\", \"column\", formula FROM conditions WHERE tid = ? ORDER BY 1, 2",
                  {table});
    return all;
}

// The title record at a layout cell as "sc,sr,ec,er".
QString spanAt(const QSqlDatabase& main, int table, int column, int row)
{
    const QStringList spans = rowsOf(main,
                                     "SELECT union_sc, union_sr, union_ec, union_er FROM titles "
                                     "WHERE \"table\" = ? AND \"column\" = ? AND \"row\" = ?",
                                     {table, column, row});
    // A missing record gives an empty string, and two records at one cell give both spans with a
    // bar between them. Either way the comparison with a single expected span fails, so these
    // checks also catch lost and doubled records.
    return spans.join(u'|');
}

// Takes the row before the column, the reverse of addTitle and addFigure. Both are data indexes
// from 0, and -1 in one of them makes the rule belong to the whole line given by the other: (2,
// -1) is a rule of data row 3.
void addRule(const QSqlDatabase& main, int table, int row, int column, const QString& formula)
{
    sql::exec(main,
              "INSERT INTO conditions (tid, \"row\", \"column\", type, formula, condition, koeff, "
              "country, lft, rght, midle, types) VALUES (?, ?, ?, 1, ?, '', 1, 0, '', '', 0, '*,')",
              {table, row, column, formula});
}

// A table of two title columns and one header row over four data rows and three graphs; in
// title column 1 a row title region covers layout rows 2 ... 4 (data rows 1 ... 3) with a
// record at each position, the other title cells are single.
class TableStructure : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = f.addForm("Ф30");
        // Five columns and five rows, of which two columns and one row are titles. Data index 0 is
        // therefore layout row 2 or layout column 3, and the edits below can be traced with these
        // offsets.
        table = f.addTable(form, "(1000)", 5, 5, 2, 1);
        f.setSizes(table, 5, 5, 40, 15);
        for (int c = 1; c <= 5; ++c)
            f.addTitle(table, c, 1, c, 1, c, 1, QStringLiteral("Г%1").arg(c));
        // One region is stored as three records, each at its own row but all with the same span 2
        // ... 4. An edit has to keep the three spans equal, or the region would no longer read as
        // one.
        for (int r = 2; r <= 4; ++r)
            f.addTitle(table, 1, r, 1, 2, 1, 4, "Всего");
        f.addTitle(table, 1, 5, 1, 5, 1, 5, "Прочие");
        for (int r = 2; r <= 5; ++r)
            f.addTitle(table, 2, r, 2, r, 2, r, QString::number(r - 1));
        // Comes last, after the form, table and titles are stored, so that the catalogues in the
        // program state are built from the finished table.
        f.rebuildCatalogues();
    }

    TableFixture f;
    int form = 0;
    int table = 0;
};

TEST_F(TableStructure, InsertedRowInsideARowTitleRegionLengthensIt)
{
    // Before data row 2 (layout row 3): the region 2..4 crosses it.
    insertDataLine(f.main(), table, TableLine::Row, 1, false);
    EXPECT_EQ(spanAt(f.main(), table, 1, 2), "1,2,1,5");
    EXPECT_EQ(spanAt(f.main(), table, 1, 3), "1,2,1,5") << "the new cell joins the region";
    EXPECT_EQ(spanAt(f.main(), table, 1, 5), "1,2,1,5") << "the old row 4 moved down";
    EXPECT_EQ(spanAt(f.main(), table, 2, 3), "2,3,2,3") << "the new cell of column 2 is single";
    EXPECT_EQ(spanAt(f.main(), table, 2, 4), "2,4,2,4");
    EXPECT_EQ(spanAt(f.main(), table, 1, 6), "1,6,1,6");
    // Reads the layout the way a caller would, to show that the four records of the longer region
    // still come together as a single box.
    const TableLayout layout = loadTableLayout(f.main(), form, "(1000)");
    EXPECT_EQ(layout.table.rowcount, 6);
    int regionBoxes = 0;
    for (const TitleBox& box : layout.boxes)
        if (box.title.text == "Всего") {
            ++regionBoxes;
            EXPECT_EQ(box.spanFirst, 2);
            EXPECT_EQ(box.spanLast, 5);
        }
    EXPECT_EQ(regionBoxes, 1) << "still drawn as one box";
    // The new row gets a height of 18, which is neither of the sizes 40 and 15 passed to setSizes,
    // so it is not copied from a neighbouring row.
    EXPECT_EQ(
        rowsOf(f.main(), "SELECT height FROM rows WHERE \"table\" = ? AND \"row\" = 3", {table}),
        QStringList{"18"});
}

TEST_F(TableStructure, RegionIsLengthenedOnlyWhenTheNewRowFallsInsideIt)
{
    struct Case {
        int dataRow;
        bool after;
        QString regionAfter; // span of the record that was at (1, 2)
        int regionRecordRow; // where that record is now
        const char* why;
    };
    // The new layout row is the index plus 2, and one more when inserting after. The four cases
    // give rows 2, 3, 4 and 5 against a region over 2 ... 4: row 2 pushes the region down, 3 and 4
    // fall inside it, and 5 lies below it.
    const Case cases[] = {
        {0, false, "1,3,1,5", 3, "before the region's first row: the region moves down"},
        {0, true, "1,2,1,5", 2, "after its first row: inside"},
        {2, false, "1,2,1,5", 2, "before its last row: inside"},
        {2, true, "1,2,1,4", 2, "after its last row: outside, the region keeps its rows"},
    };
    for (const Case& c : cases) {
        // Each case starts from a newly built table, because an insertion renumbers the rows that
        // the next case would count from.
        TableFixture g;
        const int fm = g.addForm("Ф30");
        const int t = g.addTable(fm, "(1000)", 3, 5, 2, 1);
        for (int r = 2; r <= 4; ++r)
            g.addTitle(t, 1, r, 1, 2, 1, 4, "Всего");
        insertDataLine(g.main(), t, TableLine::Row, c.dataRow, c.after);
        EXPECT_EQ(spanAt(g.main(), t, 1, c.regionRecordRow), c.regionAfter) << c.why;
    }
}

TEST_F(TableStructure, ColumnAfterTheLastOneGetsTheDefaultWidthAndAHeaderCellPerRow)
{
    TableFixture g;
    const int fm = g.addForm("Ф30");
    const int t = g.addHeaderTable(fm, "(1000)", 4, 2); // graphs 3..6, header rows 1..3
    // Index 3 is the last of four graphs, layout column 6, so the new one is column 7. Nothing
    // lies to its right, so this covers appending without any renumbering.
    insertDataLine(g.main(), t, TableLine::Column, 3, true);
    EXPECT_EQ(rowsOf(g.main(), "SELECT colcount FROM tables WHERE ident = ?", {t}),
              QStringList{"7"});
    EXPECT_EQ(
        rowsOf(g.main(), "SELECT width FROM columns WHERE \"table\" = ? AND \"column\" = 7", {t}),
        QStringList{"48"});
    // Both %1 marks are replaced by the same k, giving 7,1,7,1 for the first header row: a single
    // cell that starts and ends at its own position.
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(spanAt(g.main(), t, 7, k), QStringLiteral("7,%1,7,%1").arg(k));
    // Three titles in all means one per header row and none beside the two data rows.
    EXPECT_EQ(
        rowsOf(g.main(), "SELECT count(*) FROM titles WHERE \"table\" = ? AND \"column\" = 7", {t}),
        QStringList{"3"});
}

TEST_F(TableStructure, RulesMoveWithTheirRowsAndColumns)
{
    struct Case {
        TableLine line;
        int index;
        bool after;
        QString cellRule; // "row,column" of the rule that was at data row 2, column 1
        QString lineRule; // the line rule that was at row 2 (column -1) or column 1 (row -1)
        const char* why;
    };
    // The new line's index is the given one, plus 1 when inserting after. A rule moves up by one
    // when its own index is not below that: a row inserted before index 2 takes 2 and pushes the
    // rule at 2 to 3, while one inserted after takes 3 and leaves it. The -1 of a line rule stays
    // -1.
    const Case cases[] = {
        {TableLine::Row, 2, false, "3,1", "3,-1", "a row before data row 3 moves it to row 4"},
        {TableLine::Row, 2, true, "2,1", "2,-1", "a row after data row 3 leaves it"},
        {TableLine::Row, 0, false, "3,1", "3,-1", "a row far above moves it too"},
        {TableLine::Column, 1, false, "2,2", "-1,2", "a graph before its graph moves it right"},
        {TableLine::Column, 1, true, "2,1", "-1,1", "a graph after it leaves it"},
    };
    for (const Case& c : cases) {
        TableFixture g;
        const int fm = g.addForm("Ф30");
        const int t = g.addTable(fm, "(1000)", 5, 5, 2, 1);
        addRule(g.main(), t, 2, 1, "cell");
        // The line rule is placed on the axis being edited, so that its real index is the one that
        // may move and its -1 is the one that must not.
        if (c.line == TableLine::Row)
            addRule(g.main(), t, 2, -1, "line");
        else
            addRule(g.main(), t, -1, 1, "line");
        insertDataLine(g.main(), t, c.line, c.index, c.after);
        EXPECT_EQ(rowsOf(g.main(),
                         "SELECT \"row\" || ',' || \"column\" FROM conditions WHERE tid = ? AND "
                         "formula = 'cell'",
                         {t}),
                  QStringList{c.cellRule})
            << c.why;
        EXPECT_EQ(rowsOf(g.main(),
                         "SELECT \"row\" || ',' || \"column\" FROM conditions WHERE tid = ? AND "
                         "formula = 'line'",
                         {t}),
                  QStringList{c.lineRule})
            << c.why;
    }
}

TEST_F(TableStructure, DeletingTheOnlyDataLineIsRefused)
{
    TableFixture g;
    const int fm = g.addForm("Ф30");
    const int t = g.addTable(fm, "(1000)", 3, 2, 2, 1); // one data row, one graph
    const QStringList before = structureOf(g.main(), t);
    EXPECT_TRUE(isLastDataLine(g.main(), t, TableLine::Row));
    // Caught by hand instead of with EXPECT_THROW, because the message is checked too: the row and
    // the graph have texts of their own.
    try {
        deleteDataLine(g.main(), t, TableLine::Row, 0);
        ADD_FAILURE() << "the last data row was deleted";
    } catch (const KdsError& e) {
        EXPECT_EQ(e.message(), "Нельзя удалить последнюю строку данных");
    }
    try {
        deleteDataLine(g.main(), t, TableLine::Column, 0);
        ADD_FAILURE() << "the last graph was deleted";
    } catch (const KdsError& e) {
        EXPECT_EQ(e.message(), "Нельзя удалить последний столбец данных");
    }
    // Compared once after both refusals, so neither attempt may have touched a title, size, count
    // or rule.
    EXPECT_EQ(structureOf(g.main(), t), before);
}

TEST_F(TableStructure, AFailureInTheMiddleLeavesTheTableAsItWas)
{
    // The rules are spread so that each of the four edits below has one to move. Deleting row 0
    // removes "r2" but moves "r" and "line" from row 1, and deleting column 0 removes "r" but
    // moves "r2" from column 2 to 1. Without a moved rule the trigger would not fire and the edit
    // would succeed.
    addRule(f.main(), table, 1, 0, "r");
    addRule(f.main(), table, 1, -1, "line");
    addRule(f.main(), table, 0, 2, "r2");
    const QStringList before = structureOf(f.main(), table);
    // The rules are moved after the titles, sizes and counts: a failure there must undo those.
    sql::exec(f.main(), "CREATE TRIGGER broken BEFORE UPDATE ON conditions BEGIN "
                        "SELECT RAISE(ABORT, 'диск переполнен'); END");
    for (bool insert : {true, false}) {
        for (TableLine line : {TableLine::Row, TableLine::Column}) {
            try {
                if (insert)
                    insertDataLine(f.main(), table, line, 0, false);
                else
                    deleteDataLine(f.main(), table, line, 0);
                ADD_FAILURE() << "the edit went through";
            } catch (const KdsError& e) {
                // The database's own error text has to reach the caller inside the KdsError, so
                // the user can learn the cause.
                EXPECT_TRUE(e.message().contains("диск переполнен")) << e.message().toStdString();
            }
            // Checked after each attempt, so the next edit also starts from the untouched table.
            EXPECT_EQ(structureOf(f.main(), table), before);
        }
    }
}

TEST_F(TableStructure, DeletingARowTakesItsOwnLineRuleSoNoAddressHoldsTwo)
{
    addRule(f.main(), table, 0, -1, "first");
    addRule(f.main(), table, 1, -1, "second");
    addRule(f.main(), table, 0, 1, "cell of first");
    addRule(f.main(), table, -1, 1, "graph");
    // Row 0 goes together with its line rule and its cell rule, and "second" moves from row 1 to
    // 0. Had "first" been kept, both would now stand at (0, -1). The graph's rule has no row of
    // its own and stays where it is.
    deleteDataLine(f.main(), table, TableLine::Row, 0);
    EXPECT_EQ(rowsOf(f.main(),
                     "SELECT \"row\" || ',' || \"column\" || '=' || formula FROM conditions "
                     "WHERE tid = ? ORDER BY 1",
                     {table}),
              (QStringList{"-1,1=graph", "0,-1=second"}));
}

TEST_F(TableStructure, ARegionEndingOnADeletedRowIsPulledBack)
{
    // Data row 3 is layout row 4, the region's last row.
    deleteDataLine(f.main(), table, TableLine::Row, 2);
    // The record at row 4 is deleted with its row, and the two that remain must end at 3. An end
    // left at 4 would reach into the row that \"Прочие\" has just moved to.
    EXPECT_EQ(spanAt(f.main(), table, 1, 2), "1,2,1,3");
    EXPECT_EQ(spanAt(f.main(), table, 1, 3), "1,2,1,3");
    EXPECT_EQ(spanAt(f.main(), table, 1, 4), "1,4,1,4") << "\"Прочие\" moved up";
    // The table now has four layout rows, so no title may end below row 4.
    EXPECT_EQ(rowsOf(f.main(), "SELECT max(union_er) FROM titles WHERE \"table\" = ?", {table}),
              QStringList{"4"});
    // Deleting the region's first row keeps the rest of it together.
    deleteDataLine(f.main(), table, TableLine::Row, 0);
    // Of the region 2 ... 3 the first row is deleted, so the record from row 3 moves to row 2 and
    // covers that row alone. The text survives because each record of the region carries it.
    EXPECT_EQ(spanAt(f.main(), table, 1, 2), "1,2,1,2");
    EXPECT_EQ(rowsOf(f.main(),
                     "SELECT txt FROM titles WHERE \"table\" = ? AND \"column\" = 1 "
                     "ORDER BY \"row\"",
                     {table}),
              (QStringList{"Г1", "Всего", "Прочие"}));
}

TEST_F(TableStructure, OverlappingTitlesOnTheEditedLineStopTheEdit)
{
    // A broken header: a single cell inside the region of column 1 at layout row 3.
    f.addTitle(table, 1, 3, 1, 3, 1, 3, "лишний");
    const QStringList before = structureOf(f.main(), table);
    try {
        // Data row 1 is layout row 2, which the stray cell at row 3 does not touch itself. It lies
        // under the region that crosses row 2, and that is enough for the deletion to be refused.
        deleteDataLine(f.main(), table, TableLine::Row, 0);
        ADD_FAILURE() << "overlapping titles were accepted";
    } catch (const KdsError& e) {
        EXPECT_TRUE(e.message().contains("перекрываются")) << e.message().toStdString();
    }
    // The refusal leaves the overlapping records as they were; the edit does not try to repair
    // them.
    EXPECT_EQ(structureOf(f.main(), table), before);
    // A second region over layout rows 3 ... 4 beside the one over 2 ... 4: a new row 4 would
    // lengthen both.
    sql::exec(f.main(), "UPDATE titles SET union_er = 4 WHERE txt = 'лишний'");
    const QStringList broken = structureOf(f.main(), table);
    // Index 2 inserted before is layout row 4, which lies inside both 2 ... 4 and 3 ... 4. The
    // edit is refused instead of choosing one of the two regions for the new cell.
    EXPECT_THROW(insertDataLine(f.main(), table, TableLine::Row, 2, false), KdsError);
    EXPECT_EQ(structureOf(f.main(), table), broken);
}

TEST_F(TableStructure, CatalogueCountsFollowTheTable)
{
    Catalogues& cat = programState().catalogues;
    const int index = cat.tableIndexOfIdent(table);
    // An assertion that stops the test, since a negative index must not be used on the matrix
    // below.
    ASSERT_GE(index, 0);
    insertDataLine(f.main(), table, TableLine::Row, 0, true);
    // The edit is given only the database connection, and this call then brings the cached count
    // into line with it. The last argument names the kind of line that was edited, so a row edit
    // is followed by a row refresh and a graph edit by a column refresh.
    refreshTableCounts(cat, f.main(), table, TableLine::Row);
    EXPECT_EQ(cat.tableMatrix[index][Catalogues::RowCount], 6);
    deleteDataLine(f.main(), table, TableLine::Column, 0);
    refreshTableCounts(cat, f.main(), table, TableLine::Column);
    EXPECT_EQ(cat.tableMatrix[index][Catalogues::ColCount], 4);
    try {
        // No table has this ident, so the refresh fails and its message begins with the text for
        // the table cache.
        refreshTableCounts(cat, f.main(), 9999, TableLine::Row);
        ADD_FAILURE();
    } catch (const KdsError& e) {
        EXPECT_TRUE(e.message().startsWith("Ошибка при обновлении кеша таблиц: "));
    }
}

// --- the window ------------------------------------------------------------------------------

class StructureWindow : public TableStructure {
protected:
    // Switches the administrative mode on before the window is built, because structure edits are
    // refused without it. The caller owns the window, which is destroyed at the end of the test
    // body, before TearDown and before the fixture goes.
    std::unique_ptr<TableEditorWindow> open()
    {
        programState().adminMode = true;
        auto w = std::make_unique<TableEditorWindow>();
        w->setTable(test::f30Table(form));
        w->resize(700, 400);
        w->show();
        return w;
    }
    // The mode lives in the program state and outlasts the test, so it is reset here even when a
    // check has failed.
    void TearDown() override { programState().adminMode = false; }
};

TEST_F(StructureWindow, FiguresKeepTheirCellsAfterAskingHowManyUnitsHoldThem)
{
    // Data row 3, graph 3 of unit 7, and a figure of a report.
    f.addFigure(table, 4, 5, 125);
    // This figure stands in storage row 3, which is data row 1, above the place of insertion. The
    // question still counts it, so the count is not limited to the rows that shift.
    f.addFigure(table, 4, 3, 9, 2, "repdata");
    auto w = open();
    w->selectCell(0, 2);
    saveShot(*w, "table-before-insert.png");
    // Answers are queued before the command is triggered, because the command asks while it runs.
    f.prompt().push(false);
    w->menuAction("Добавить/Строку/данных/перед текущей")->trigger();
    ASSERT_EQ(f.prompt().questions().size(), 1);
    EXPECT_TRUE(f.prompt().questions().last().contains("учреждений - 1, сводных отчетов - 1"))
        << f.prompt().questions().last().toStdString();
    EXPECT_EQ(w->tableLayout().table.rowcount, 5) << "No changes nothing";

    f.prompt().push(true);
    // Selects data row 3 again, the row the figure of 125 stands in, so that the new row is put
    // exactly there.
    w->selectCell(0, 2);
    w->menuAction("Добавить/Строку/данных/перед текущей")->trigger();
    EXPECT_EQ(w->tableLayout().table.rowcount, 6);
    EXPECT_EQ(w->positionText(), "Строка 1, Графа 3") << "the first data cell is current";
    // The stored figure keeps its storage row: it is shown in the new row 3, row 4 is empty.
    EXPECT_EQ(w->figures().value(4, 5), 125);
    EXPECT_EQ(w->figures().value(4, 6), 0);
    EXPECT_EQ(f.figures(table), QStringList{"4,5=125"});
    // One more than the row count of 6, in line with storage rows running one ahead of layout
    // rows.
    EXPECT_EQ(programState().catalogues.tableBoundsByFormId(form, "(1000)").rows, 7);
    saveShot(*w, "table-after-insert.png");
}

TEST_F(StructureWindow, DeletionAsksAndIsRefusedOnTheLastRow)
{
    auto w = open();
    f.prompt().push(false);
    w->menuAction("Удалить/Строку")->trigger();
    EXPECT_EQ(f.prompt().questions(), QStringList{"Вы уверены, что хотите удалить эту строку?"});
    EXPECT_EQ(w->tableLayout().table.rowcount, 5);
    // Four data rows minus three leave one, and with the header row the count is 2. One answer is
    // queued for each deletion.
    for (int i = 0; i < 3; ++i) {
        f.prompt().push(true);
        w->menuAction("Удалить/Строку")->trigger();
    }
    EXPECT_EQ(w->tableLayout().table.rowcount, 2);
    // Empties the recorded prompts, so that the checks below see only the fourth attempt. It has
    // to report the last row without asking first, since a Yes could not be carried out.
    f.prompt().clear();
    w->menuAction("Удалить/Строку")->trigger();
    EXPECT_EQ(f.prompt().messages(), QStringList{"Нельзя удалить последнюю строку данных"});
    EXPECT_TRUE(f.prompt().questions().isEmpty());
    f.prompt().push(true);
    w->menuAction("Удалить/Столбец")->trigger();
    EXPECT_EQ(f.prompt().questions().last(), "Вы уверены, что хотите удалить этот столбец?");
    EXPECT_EQ(w->tableLayout().table.colcount, 4);
}

TEST_F(StructureWindow, OutsideTheAdministrativeModeTheStructureIsNotTouched)
{
    auto w = open();
    // Switched off after the window is open, so the command has to look at the mode when it is
    // triggered and not just when the window is built.
    programState().adminMode = false;
    const QStringList before = structureOf(f.main(), table);
    w->menuAction("Добавить/Графу/данных/после текущей")->trigger();
    w->menuAction("Удалить/Столбец")->trigger();
    EXPECT_EQ(f.prompt().messages(),
              QStringList(2, "Изменение структуры таблицы доступно только в административном "
                             "режиме"));
    EXPECT_EQ(structureOf(f.main(), table), before);
}

} // namespace
} // namespace kds
