/*
 * Drives the row, column, cell, identifier and size edits of an indicator grid against a real
 * database and checks the result by reading it back. A test makes a set, edits it by its ident,
 * then calls readIndicatorGrid again, since a grid read earlier is a copy that does not follow
 * later edits. Index 0 of rows and columns holds the titles, so formula cells start at (1, 1).
 * Identifiers share the formulas table with the cells under column -1, which is why the tests of
 * shifts also look at the identifiers.
 */
#include "indicatorfixture.h"
#include "qstringprint.h"

#include "common/kdserror.h"
#include "indicators/indicatorgridedit.h"
#include "indicators/indicatorset.h"
#include "storage/sql.h"

using namespace kds;

namespace {

class GridEditTest : public test::IndicatorFixture {
protected:
    // Four rows with a formula in each, identifiers numbered 0..3.
    int fourRows()
    {
        // The title lists include the corner, so this grid has five rows, 0..4, and three columns,
        // 0..2. Only the last formula stands in column 2, which lets a test tell a row shift from
        // a column shift.
        return makeSet("Набор", 0, {"Угол", "Г1", "Г2"}, {"Угол", "С1", "С2", "С3", "С4"},
                       {{1, 1, "Ф1Т(100)СТР1ГР3"},
                        {2, 1, "Ф1Т(100)СТР2ГР3"},
                        {3, 1, "Ф1Т(100)СТР3ГР3"},
                        {4, 2, "4"}},
                       {"A=1", "B=2", "C=3", "D=4"});
    }
    // Reads the formula straight from the table, past readIndicatorGrid, so that a test sees the
    // stored characters and not the text turned back for display. Column -1 addresses an
    // identifier by its number.
    QString stored(int term, int row, int column) const
    {
        return sql::scalar(main(),
                           "SELECT formula FROM formulas WHERE term = ? AND \"row\" = ? AND "
                           "\"column\" = ?",
                           {term, row, column})
            .toString();
    }
};

TEST(GridEditText, OkTextRemovesBlanksOnlyInFormulaCells)
{
    struct Case {
        const char* why;
        QString edited;
        bool formulaCell;
        QString stored;
    } cases[] = {
        {"formula blanks go", "Ф1Т(100) СТР1 ГР3 * 2", true, "Ф1Т(100)СТР1ГР3*2"},
        {"a title keeps them", "Число коек", false, "Число коек"},
        {"empty is one blank", "", true, " "},
        {"one blank stays", " ", true, " "},
        {"an identifier typed on a formula cell loses them too", "X = 1", true, "X=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IndicatorGridEdit::okText(c.edited, c.formulaCell), c.stored) << c.why;
}

TEST_F(GridEditTest, DeletingRowTwoOfFourMovesTheLaterRowsUpAndLeavesIdentifiers)
{
    // Row 2 goes with its formula; (3, 1) becomes (2, 1) and (4, 2) becomes (3, 2). Identifier 2
    // has the same row number in the table as a moved cell, so a shift that forgot the column
    // would renumber it.
    const int term = fourRows();
    IndicatorGridEdit(main(), term).deleteRow(2);
    const IndicatorGrid grid = readIndicatorGrid(main(), term);
    EXPECT_EQ(grid.rowCount, 4);
    EXPECT_EQ(grid.rowTitles, (QStringList{"Угол", "С1", "С3", "С4"}));
    EXPECT_EQ(grid.cell(2, 1), "Ф1Т(100)СТР3ГР3");
    EXPECT_EQ(grid.cell(3, 2), "4");
    EXPECT_TRUE(grid.cell(4, 2).isEmpty());
    ASSERT_EQ(grid.identifiers.size(), 4);
    EXPECT_EQ(grid.identifiers[2], (IndicatorIdentifier{2, "C=3"}));
}

TEST_F(GridEditTest, InsertingBeforeAndDeletingColumnsShiftTitlesAndCells)
{
    const int term = fourRows();
    IndicatorGridEdit edit(main(), term);
    edit.insertRowBefore(2);
    IndicatorGrid grid = readIndicatorGrid(main(), term);
    EXPECT_EQ(grid.rowCount, 6);
    EXPECT_TRUE(grid.rowTitles.value(2).isEmpty()); // stored when first saved
    EXPECT_EQ(grid.rowTitles.value(3), "С2");
    EXPECT_EQ(grid.cell(3, 1), "Ф1Т(100)СТР2ГР3");
    EXPECT_EQ(grid.identifiers[1], (IndicatorIdentifier{1, "B=2"}));

    edit.insertColumnBefore(1);
    grid = readIndicatorGrid(main(), term);
    EXPECT_EQ(grid.columnTitles, (QStringList{"Угол", "", "Г1", "Г2"}));
    EXPECT_EQ(grid.cell(1, 2), "Ф1Т(100)СТР1ГР3");

    // The inserted column moved Г1 to 2 and Г2 to 3, so this deletes Г1. The formula "4" began at
    // (4, 2), went to (5, 2) with the row, to (5, 3) with the column, and is now back at (5, 2).
    edit.deleteColumn(2);
    grid = readIndicatorGrid(main(), term);
    EXPECT_EQ(grid.columnTitles, (QStringList{"Угол", "", "Г2"}));
    EXPECT_TRUE(grid.cell(1, 2).isEmpty());
    EXPECT_EQ(grid.cell(5, 2), "4");
    EXPECT_EQ(grid.identifiers.size(), 4);
}

TEST_F(GridEditTest, TitleRowAndColumnCannotBeDeleted)
{
    const int term = fourRows();
    IndicatorGridEdit edit(main(), term);
    try {
        // FAIL leaves the test when no exception comes; the refusal itself must be a KdsError, and
        // the row count at the end shows that nothing was deleted.
        edit.deleteRow(0);
        FAIL();
    } catch (const KdsError& e) {
        EXPECT_EQ(e.message(), "Нельзя удалить заголовки столбцов!");
    }
    try {
        edit.deleteColumn(0);
        FAIL();
    } catch (const KdsError& e) {
        EXPECT_EQ(e.message(), "Нельзя удалить заголовки строк!");
    }
    EXPECT_EQ(readIndicatorGrid(main(), term).rowCount, 5);
}

TEST_F(GridEditTest, StoringCellsKeepsColonsAsCodeThreeExceptInIdentifiers)
{
    const int term = makeSet("Пустой", 0, {}, {});
    IndicatorGridEdit edit(main(), term);
    edit.storeCell(0, 0, "Показатель: имя", 120, 30);
    edit.storeCell(1, 0, "Доля: %", 64, 20);
    edit.storeCell(0, 1, "Графа", 70, 20);
    edit.storeCell(1, 1, "Ф1Т(100)СТР1ГР3", 64, 20);
    edit.storeCell(1, 1, "Ф1Т(100)СТР1ГР4", 64, 20); // an update, not a second row
    const int id = edit.appendIdentifier();
    EXPECT_EQ(id, 0);
    EXPECT_EQ(edit.appendIdentifier(), 1);
    edit.storeIdentifier(id, "X:=1");

    // The title is read from the table here because the grid gives the colon back: code 3 in
    // row_titles and ":" in grid.text are the same character at two stages.
    EXPECT_EQ(
        sql::scalar(main(), "SELECT title FROM row_titles WHERE term = ? AND \"row\" = 1", {term})
            .toString(),
        QString("Доля") + QChar(3) + " %");
    EXPECT_EQ(count("SELECT count(*) FROM formulas WHERE term = ? AND \"column\" = 1", {term}), 1);
    EXPECT_EQ(stored(term, 0, -1), "X:=1");
    const IndicatorGrid grid = readIndicatorGrid(main(), term);
    EXPECT_EQ(grid.text(0, 0), "Показатель: имя");
    EXPECT_EQ(grid.text(1, 0), "Доля: %");
    EXPECT_EQ(grid.cell(1, 1), "Ф1Т(100)СТР1ГР4");
    EXPECT_EQ(grid.widths.value(0), 120); // the corner took the current sizes
    EXPECT_EQ(grid.heights.value(0), 30);
    EXPECT_EQ(grid.identifiers.size(), 2);
}

TEST_F(GridEditTest, AppendedRowsColumnsAndSizes)
{
    const int term = fourRows();
    IndicatorGridEdit edit(main(), term);
    // Rows 0..4 and columns 0..2 exist, so 5 and 3 are the next free places; the new ones get a
    // default title at once, unlike an inserted row.
    EXPECT_EQ(edit.appendRow(5, 20), 5);
    EXPECT_EQ(edit.appendColumn(3, 64), 3);
    IndicatorGrid grid = readIndicatorGrid(main(), term);
    EXPECT_EQ(grid.rowTitles.value(5), "Новая строка");
    EXPECT_EQ(grid.columnTitles.value(3), "Новая графа");

    edit.saveSizes({200, 90, 80, 70}, {40, 25, 25, 25, 25, 25}, grid.text(0, 0));
    grid = readIndicatorGrid(main(), term);
    EXPECT_EQ(grid.widths, (QList<int>{200, 90, 80, 70}));
    EXPECT_EQ(grid.heights, (QList<int>{40, 25, 25, 25, 25, 25}));
    edit.standardSizes();
    grid = readIndicatorGrid(main(), term);
    // Round brackets matter: QList<int>(4, 64) is four widths of 64, while braces would give a
    // list of the two numbers.
    EXPECT_EQ(grid.widths, QList<int>(4, 64));
    EXPECT_EQ(grid.heights, QList<int>(6, 20));

    edit.deleteIdentifier(1);
    EXPECT_EQ(readIndicatorGrid(main(), term).identifiers.size(), 3);
    // Identifiers 0, 2 and 3 are left. The next number follows the highest one, so it is 4;
    // neither the gap at 1 nor the count of 3 is used.
    EXPECT_EQ(edit.appendIdentifier(), 4);
}

} // namespace
