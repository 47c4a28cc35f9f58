/*
 * Drives the table editor as a user would, by keys, mouse and menu entries, and checks the screen
 * texts, the layout and the rows left in the test databases. open() builds and shows a window;
 * type() and key() send to its canvas. Keys go into the edit buffer and, when the cell is left,
 * the figure goes into the database. Answers to questions have to be pushed to the prompt before
 * the key or menu entry that asks. Figures are addressed by stored column and row, screen cells
 * from 0.
 */
#include "tablefixture.h"

#include "engine/figurechecksum.h"
#include "shell/programstate.h"
#include "storage/sql.h"
#include "table/tablecanvas.h"
#include "table/tableeditorwindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace kds {
namespace {

using test::TableFixture;

using test::kCol0;
using test::kRow0;

// The fixture table (1000) has 2 title columns and 3 header rows around 6 by 4 data cells, so its
// graphs count from 1 to 8 and the data begins at Графа 3. Tests that need another shape add their
// own table.
class TableEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = f.addForm("Ф30", "Сведения");
        table = f.addHeaderTable(form, "(1000)", 6, 4);
    }

    // A formId below 0 means the fixture's form. The table is set before show(), and the window
    // comes back hidden when the table could not be opened.
    std::unique_ptr<TableEditorWindow> open(const QString& tablen = "(1000)", int formId = -1)
    {
        auto w = std::make_unique<TableEditorWindow>();
        TableChoice choice;
        choice.formId = formId < 0 ? form : formId;
        choice.tableNumber = tablen;
        choice.formCaption = "Ф30 - Сведения";
        choice.tableCaption = tablen + " - Таблица";
        w->setTable(choice);
        w->show();
        return w;
    }

    void type(TableEditorWindow& w, const QString& keys) { QTest::keyClicks(w.canvas(), keys); }
    void key(TableEditorWindow& w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(w.canvas(), k, m);
    }

    TableFixture f;
    int form = 0;
    int table = 0;
};

TEST_F(TableEditor, OpensOnTheFirstDataCellWithItsTitlesHighlighted)
{
    auto w = open();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->positionText(), "Строка 1, Графа 3");
    EXPECT_EQ(w->captionLine(0), "Ф30 - Сведения");
    EXPECT_EQ(w->captionLine(1), "(1000) - Таблица");
    const TableLayout& layout = w->tableLayout();
    for (int i = 0; i < layout.boxes.size(); ++i) {
        // Graph 3 is the first data column and title row 4 the first row below the 3 header rows;
        // the boxes covering these are cyan.
        const TitleBox& box = layout.boxes.at(i);
        const bool current = (box.block == TitleBlock::Header && box.covers(3))
                             || (box.block == TitleBlock::RowTitles && box.covers(4));
        EXPECT_EQ(w->canvas()->boxColour(i), current ? QColor(0, 255, 255) : QColor(Qt::white))
            << box.address().toStdString();
    }
    key(*w, Qt::Key_Right);
    EXPECT_EQ(w->positionText(), "Строка 1, Графа 4");
    for (int i = 0; i < layout.boxes.size(); ++i) {
        const TitleBox& box = layout.boxes.at(i);
        if (box.block == TitleBlock::Header && box.title.row == 3 && box.title.column == 3) {
            EXPECT_EQ(w->canvas()->boxColour(i), QColor(Qt::white)) << "the cell left";
        }
        // After the move to graph 4 the lowest box of graph 3 turns white, while the top box that
        // starts at 3 spans both graphs and stays cyan.
        if (box.block == TitleBlock::Header && box.title.row == 1 && box.title.column == 3) {
            EXPECT_EQ(w->canvas()->boxColour(i), QColor(0, 255, 255)) << "merged over 4";
        }
    }
}

TEST_F(TableEditor, BlocksSitWhereThePixelRulesPutThem)
{
    auto w = open();
    TableCanvas* canvas = w->canvas();
    const TableLayout& l = w->tableLayout();
    EXPECT_EQ(canvas->cornerRect(), QRect(0, 0, l.left(2), l.top(3)));
    // The header and the row titles begin 2 pixels after the corner, the grid right at its edge.
    EXPECT_EQ(canvas->headerRect().topLeft(), QPoint(l.left(2) + 2, 0));
    EXPECT_EQ(canvas->rowTitlesRect().topLeft(), QPoint(0, l.top(3) + 2));
    EXPECT_EQ(canvas->gridRect().topLeft(), QPoint(l.left(2), l.top(3)));
    // The data cells line up under their header boxes.
    for (int i = 0; i < l.boxes.size(); ++i) {
        const TitleBox& box = l.boxes.at(i);
        if (box.block == TitleBlock::Header && box.title.row == 3) {
            // Title boxes count columns from 1 with the 2 title columns included, cellRect()
            // counts from the first data column at 0: graph 3 is cell 0.
            const QRect cell = canvas->cellRect(box.title.column - 3, 0);
            EXPECT_EQ(canvas->boxRect(i).left(), cell.left());
            EXPECT_EQ(canvas->boxRect(i).width(), cell.width());
        }
    }
}

TEST_F(TableEditor, HeaderFollowsTheGridWhenItScrolls)
{
    auto w = open();
    TableCanvas* canvas = w->canvas();
    QList<QRect> before;
    for (int i = 0; i < w->tableLayout().boxes.size(); ++i)
        before << canvas->boxRect(i);
    // A column takes 60 pixels and a line of 1, so three columns move the header by 183 to the
    // left; the other blocks stay.
    canvas->setTopLeft(3, 0);
    for (int i = 0; i < before.size(); ++i) {
        const TitleBox& box = w->tableLayout().boxes.at(i);
        if (box.block == TitleBlock::Header)
            EXPECT_EQ(canvas->boxRect(i), before[i].translated(-(3 * 60 + 3), 0));
        else
            EXPECT_EQ(canvas->boxRect(i), before[i]);
    }
    // The columns are back at 0, so the rectangles noted at the start hold again; two rows of 20
    // and their lines move the row titles up by 42.
    canvas->setTopLeft(0, 2);
    for (int i = 0; i < before.size(); ++i) {
        const TitleBox& box = w->tableLayout().boxes.at(i);
        if (box.block == TitleBlock::RowTitles)
            EXPECT_EQ(canvas->boxRect(i), before[i].translated(0, -(2 * 20 + 2)));
        else
            EXPECT_EQ(canvas->boxRect(i), before[i]);
    }
}

TEST_F(TableEditor, StoresEachCellWhenItIsLeft)
{
    f.addFigure(table, kCol0, kRow0, 125);
    f.addFigure(table, kCol0 + 1, kRow0, 125);
    auto w = open();
    EXPECT_EQ(w->editBuffer(), "125");

    // Backspace on a shown figure edits it, unlike a digit, which would replace it: three of them
    // empty the 125, and the single one below turns 125 into 12, which the 0 makes 120.
    key(*w, Qt::Key_Backspace);
    key(*w, Qt::Key_Backspace);
    key(*w, Qt::Key_Backspace);
    type(*w, "0");
    key(*w, Qt::Key_Right); // 0 deletes the row
    key(*w, Qt::Key_Backspace);
    type(*w, "0");
    key(*w, Qt::Key_Down); // 125 -> 120 updates
    type(*w, "125");
    key(*w, Qt::Key_Down); // typed into an empty cell: inserted
    key(*w, Qt::Key_Down); // nothing typed: nothing written

    EXPECT_EQ(f.figures(table),
              (QStringList{QStringLiteral("%1,%2=120").arg(kCol0 + 1).arg(kRow0),
                           QStringLiteral("%1,%2=125").arg(kCol0 + 1).arg(kRow0 + 1)}));
    EXPECT_TRUE(f.prompt().messages().isEmpty()) << f.prompt().messages().join('|').toStdString();
}

TEST_F(TableEditor, AStoreDecidesFromTheDatabaseNotFromTheShownText)
{
    f.addFigure(table, kCol0, kRow0, 125);
    auto w = open();
    // Behind the window's back the row goes (as after a recalculation shown in memory):
    // an update of the shown 125 would change nothing and lose the edit.
    // The change behind its back is asked about first; the user writes the new figure.
    sql::exec(f.data(), "DELETE FROM data");
    f.prompt().push(true);
    // Editing goes on from the shown 125, so the 0 makes 1250; a digit typed without this call
    // would replace the figure.
    w->editCurrentCell();
    type(*w, "0");
    key(*w, Qt::Key_Right);
    EXPECT_EQ(f.figures(table), QStringList{QStringLiteral("%1,%2=1250").arg(kCol0).arg(kRow0)});

    // A row the window does not show: an insert would store the figure twice.
    f.addFigure(table, kCol0 + 1, kRow0, 9);
    f.prompt().push(true);
    type(*w, "40");
    key(*w, Qt::Key_Right);
    // One question for each of the two edits. The row count of 1 shows that the 9 was updated and
    // not joined by a second row.
    EXPECT_EQ(f.prompt().questions().size(), 2);
    EXPECT_EQ(f.figureRows(table, kCol0 + 1, kRow0), 1);
    EXPECT_EQ(f.figures(table).last(), QStringLiteral("%1,%2=40").arg(kCol0 + 1).arg(kRow0));
}

TEST_F(TableEditor, AFailedStoreSaysSoAndShowsTheStoredValue)
{
    // The trigger makes SQLite refuse inserts into data, so the store fails inside the database
    // and the trigger's text is passed on in the message.
    sql::exec(f.data(), "CREATE TRIGGER refuse BEFORE INSERT ON data BEGIN "
                        "SELECT RAISE(ABORT, 'запись запрещена'); END");
    auto w = open();
    type(*w, "77");
    key(*w, Qt::Key_Right);
    ASSERT_EQ(f.prompt().messages().size(), 1);
    EXPECT_EQ(f.prompt().messages().first(), "Ошибка при сохранении данных: запись запрещена");
    // The refused 77 is gone from the figures in memory as well, not merely from the display.
    EXPECT_EQ(w->figures().value(kCol0, kRow0), 0.0);
    key(*w, Qt::Key_Left);
    EXPECT_EQ(w->editBuffer(), "") << "the cell shows what is stored";
    EXPECT_TRUE(f.figures(table).isEmpty());
}

struct CalculatorCase {
    const char* reason;
    bool floattype;
    QString keys;
    QString stored; // "" = no row
};

TEST_F(TableEditor, TheSmallCalculatorEvaluatesOnePendingOperation)
{
    // An operator first carries out the one that is waiting: in 12+5+3 the second + makes 17 and
    // Return adds the 3 to get 20. In 7.-9 the point is skipped, so 7 - 9 gives -2.
    const CalculatorCase cases[] = {
        {"chained additions", false, "12+5+3", "20"},
        {"a trailing operator is dropped", false, "12+", "12"},
        {"whole numbers ignore the point", false, "7.-9", "-2"},
        {"decimals", true, "1.5+2.25", "3.75"},
        {"an operator first is ignored", false, "+5", "5"},
    };
    int n = 0;
    for (const CalculatorCase& c : cases) {
        // A table of its own per case, (2000), (2001) and so on, lets a case start from an empty
        // cell. With one title column and one header row that cell is stored at 3,3.
        const QString tablen = QStringLiteral("(%1)").arg(2000 + n++);
        const int t = f.addTable(form, tablen, 3, 3, 1, 1, c.floattype);
        f.setSizes(t, 3, 3, 45, 15);
        auto w = open(tablen);
        type(*w, c.keys);
        key(*w, Qt::Key_Return);
        EXPECT_EQ(f.figures(t), QStringList{QStringLiteral("3,3=") + c.stored}) << c.reason;
    }
}

TEST_F(TableEditor, NumberFormatSwitchChangesTheShownTextOnly)
{
    const int t = f.addTable(form, "(3000)", 3, 2, 1, 1, true);
    f.setSizes(t, 3, 2, 45, 15);
    f.addFigure(t, 3, 3, 1.5);
    auto w = open("(3000)");
    EXPECT_EQ(w->editBuffer(), "1.50");
    // F9 is sent to the window, not to the canvas. The 1.5 is then shown rounded as 2, and passing
    // through the cell leaves the stored 1.5 alone.
    QTest::keyClick(w.get(), Qt::Key_F9);
    EXPECT_FALSE(w->inputDecimals());
    EXPECT_EQ(w->editBuffer(), "2");
    key(*w, Qt::Key_Right);
    key(*w, Qt::Key_Left);
    EXPECT_EQ(f.figures(t), QStringList{"3,3=1.5"});
    // An edit with decimals hidden updates the one stored row.
    w->editCurrentCell();
    // The edit starts from the shown text 2, not from 1.5, so the 1 makes 21.
    type(*w, "1");
    key(*w, Qt::Key_Right);
    EXPECT_EQ(f.figures(t), QStringList{"3,3=21"});
}

TEST_F(TableEditor, KeysOfTheEditBuffer)
{
    f.addFigure(table, kCol0, kRow0, 125);
    auto w = open();
    type(*w, "9");
    EXPECT_EQ(w->editBuffer(), "9") << "typed on a shown cell, a figure replaces it";
    key(*w, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(w->editBuffer(), "125");
    EXPECT_FALSE(w->editing());
    w->editCurrentCell();
    type(*w, "9");
    EXPECT_EQ(w->editBuffer(), "1259") << "an edited cell takes keys after its figure";
    key(*w, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(w->editBuffer(), "125");
    key(*w, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(w->editBuffer(), "");
    key(*w, Qt::Key_Space); // blank moves on and stores the empty cell as 0
    EXPECT_EQ(w->positionText(), "Строка 1, Графа 4");
    EXPECT_TRUE(f.figures(table).isEmpty());
    // Blank on the last column goes to the first column of the next row.
    for (int i = 0; i < 5; ++i)
        key(*w, Qt::Key_Space);
    // Four blanks lead from graph 4 to graph 8, the fifth wraps to the next row.
    EXPECT_EQ(w->positionText(), "Строка 2, Графа 3");
}

TEST_F(TableEditor, EscStoresAndCloses)
{
    auto w = open();
    type(*w, "5");
    // Esc stores like a move to another cell does; it does not discard the 5.
    key(*w, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(f.figures(table), QStringList{QStringLiteral("%1,%2=5").arg(kCol0).arg(kRow0)});
}

TEST_F(TableEditor, ClearingAsksAndDeletesTheTablesFigures)
{
    f.addFigure(table, kCol0, kRow0, 1);
    f.addFigure(table, kCol0, kRow0 + 1, 2);
    // A figure of another unit in the same cell shows that the deletion is bound to the current
    // unit.
    f.addFigure(table, kCol0, kRow0, 3, TableFixture::kUnit + 1);
    auto w = open();
    f.prompt().push(false);
    w->menuAction("Очистить")->trigger();
    EXPECT_EQ(f.figures(table).size(), 2);
    f.prompt().push(true);
    w->menuAction("Очистить")->trigger();
    EXPECT_EQ(f.prompt().questions().last(), "Удалить содержимое таблицы?");
    EXPECT_TRUE(f.figures(table).isEmpty());
    EXPECT_EQ(f.figures(table, TableFixture::kUnit + 1).size(), 1) << "other units stay";
    EXPECT_EQ(w->figures().value(kCol0, kRow0 + 1), 0.0);
    EXPECT_EQ(w->editBuffer(), "");
}

TEST_F(TableEditor, FiguresOutsideThePresentBoundsAreIgnored)
{
    f.addFigure(table, 3, kRow0, 11);         // a title column
    f.addFigure(table, kCol0, 4, 12);         // a header row
    f.addFigure(table, 2 + 6 + 2, kRow0, 13); // beyond the last column
    f.addFigure(table, kCol0, kRow0 + 4, 14); // beyond the last row
    f.addFigure(table, kCol0 + 5, kRow0 + 3, 15);
    auto w = open();
    // kCol0 is 4 here: column 3 holds titles, the last data column is 9 and column 10 lies
    // outside. The figure in the last corner is loaded, so the limit is not one too tight.
    EXPECT_EQ(w->figures().value(3, kRow0), 0.0);
    EXPECT_EQ(w->figures().value(kCol0, 4), 0.0);
    EXPECT_EQ(w->figures().value(kCol0 + 5, kRow0 + 3), 15.0);
}

TEST_F(TableEditor, TypesModeSumsInstitutionsAndIsReadOnly)
{
    ProgramState& state = programState();
    state.mode = "Types";
    state.currentUnit = 0;
    // With unit 0 and a selection a cell shows the sum over the selected institutions: 10 + 5 from
    // 7 and 8, without the 100 of 9.
    state.selection = "7, 8";
    f.addFigure(table, kCol0, kRow0, 10, 7);
    f.addFigure(table, kCol0, kRow0, 5, 8);
    f.addFigure(table, kCol0, kRow0, 100, 9);
    auto w = open();
    EXPECT_EQ(w->editBuffer(), "15");
    EXPECT_FALSE(w->menuAction("Очистить")->isVisible());
    type(*w, "3");
    EXPECT_EQ(w->editBuffer(), "15");
    key(*w, Qt::Key_Right);
    EXPECT_EQ(f.figures(table, 0).size(), 0);
    EXPECT_EQ(f.figures(table, 7).size(), 1);
}

TEST_F(TableEditor, UnknownTableClosesTheWindow)
{
    // open() still returns a window, but one that has closed itself after the message.
    auto w = open("(9999)");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(f.prompt().messages(), QStringList{"Таблица не определена!"});
}

TEST_F(TableEditor, OutOfRangeColumnRecordClosesTheWindow)
{
    // The table has 2 + 6 = 8 columns, so a width for column 9 has no place in the array and the
    // opening is given up.
    f.setWidth(table, 9, 45);
    auto w = open();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(f.prompt().messages(),
              QStringList{QStringLiteral("Ошибка: индекс колонки 9 выходит за границы массива "
                                         "(1..8). Таблица: (1000), ID: %1")
                              .arg(table)});
}

TEST_F(TableEditor, AbsurdTableSizeInTheStructureClosesTheWindowWithAMessage)
{
    sql::exec(f.main(), "UPDATE tables SET colcount = 2000000000 WHERE ident = ?", {table});
    auto w = open();
    EXPECT_FALSE(w->isVisible());
    ASSERT_EQ(f.prompt().messages().size(), 1);
    EXPECT_TRUE(f.prompt().messages().first().contains("(1000): недопустимый размер"))
        << f.prompt().messages().first().toStdString();
}

TEST_F(TableEditor, NoTitleColumnsStartTheGridAtGraphOne)
{
    const int t = f.addTable(form, "(4000)", 3, 2, 0, 1);
    f.setSizes(t, 3, 2, 45, 15);
    // Stored column 0 + 2 and row 1 + 2: the shift by 2 stays when there are no title columns,
    // while the corner shrinks to a width of 1 pixel.
    f.addFigure(t, 2, 3, 8);
    auto w = open("(4000)");
    EXPECT_EQ(w->positionText(), "Строка 1, Графа 1");
    EXPECT_EQ(w->editBuffer(), "8");
    EXPECT_EQ(w->canvas()->cornerRect().width(), 1);
    EXPECT_TRUE(w->canvas()->rowTitlesRect().width() == 1);
}

TEST_F(TableEditor, NextAndPreviousTableWalkTheFormsTree)
{
    const int second = f.addForm("Ф31");
    const int t2 = f.addTable(form, "(2000)", 3, 2, 1, 1);
    f.setSizes(t2, 3, 2, 45, 15);
    const int t3 = f.addTable(second, "(1000)", 3, 2, 1, 1);
    f.setSizes(t3, 3, 2, 45, 15);
    // Forms and tables stand in one flat list and the flag marks a form. selected = 1 is the table
    // that open() shows, and moving starts from there.
    TableTree tree;
    tree.entries = {{"Ф30 - Сведения", true, form},
                    {"(1000) - Первая", false, table},
                    {"(2000) - Вторая", false, t2},
                    {"Ф31 - Другая", true, second},
                    {"(1000) - Третья", false, t3}};
    tree.selected = 1;
    auto w = open();
    w->setTableTree(tree);
    type(*w, "4");
    key(*w, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(f.figures(table), QStringList{QStringLiteral("%1,%2=4").arg(kCol0).arg(kRow0)})
        << "the edit is stored before moving";
    EXPECT_EQ(w->captionLine(1), "(2000) - Вторая");
    EXPECT_EQ(w->tableLayout().table.ident, t2);
    w->nextTable();
    EXPECT_EQ(w->tableLayout().table.ident, t3) << "the form entry is skipped";
    EXPECT_EQ(w->captionLine(0), "Ф31 - Другая");
    EXPECT_EQ(w->tableChoice().formName, "Ф31");
    w->nextTable();
    EXPECT_EQ(w->tableLayout().table.ident, t3) << "the last table stays";
    w->previousTable();
    EXPECT_EQ(w->tableLayout().table.ident, t2);
    // The first call goes back to (1000); the second finds nothing before it but the form and
    // stays.
    w->previousTable();
    w->previousTable();
    EXPECT_EQ(w->tableLayout().table.ident, table);
    EXPECT_EQ(w->positionText(), "Строка 1, Графа 3");
}

} // namespace
} // namespace kds

namespace kds {
namespace {

TEST_F(TableEditor, ControlSumsFoldTheFiguresWithTheFigureChecksum)
{
    f.addFigure(table, kCol0, kRow0, 125);
    f.addFigure(table, kCol0, kRow0 + 2, 7.5);
    f.addFigure(table, kCol0 + 2, kRow0 + 2, 3);
    f.rebuildCatalogues();
    auto w = open();
    const QString seed = QString::number(checksum::kSeed);
    // Sums are chained: the graph folds 125 and then 7.5, the whole table goes on with 3. Going by
    // columns or by rows gives this same order.
    const quint32 column = checksum::fold(checksum::fold(checksum::kSeed, 125), 7.5);
    const quint32 stored = checksum::fold(column, 3);

    // The row holds the 125 alone. After the step to the right the graph is empty and its sum is
    // the bare seed.
    w->menuAction("Контрольная сумма/по графе")->trigger();
    w->menuAction("Контрольная сумма/по строке")->trigger();
    key(*w, Qt::Key_Right);
    w->menuAction("Контрольная сумма/по графе")->trigger();
    key(*w, Qt::Key_F4); // from the grid: a window key
    EXPECT_EQ(
        f.prompt().messages(),
        (QStringList{QString::number(column), QString::number(checksum::fold(checksum::kSeed, 125)),
                     seed, QString::number(stored)}));

    f.prompt().clear();
    f.prompt().push(true);
    w->menuAction("Очистить")->trigger();
    key(*w, Qt::Key_F4); // from the grid: a window key
    // Without stored figures F4 gives 0 and not the seed, unlike an empty graph.
    EXPECT_EQ(f.prompt().messages(), QStringList{"0"}) << "no stored figures";
}

} // namespace
} // namespace kds

namespace kds {
namespace {

TEST_F(TableEditor, OpenerSetsUpTheFormsTablesFromTheCatalogues)
{
    const int t2 = f.addTable(form, "(2000)", 3, 3, 1, 1);
    f.setSizes(t2, 3, 3, 45, 15);
    f.addTable(form, "Служебная", 3, 3, 1, 1);
    // prepareTable() works from the catalogues, so they are rebuilt after the last table is added.
    f.rebuildCatalogues();
    TableEditorWindow w;
    w.prepareTable(form, table);
    EXPECT_EQ(w.captionLine(0), "Ф30 - Сведения");
    EXPECT_EQ(w.captionLine(1), "(1000) - Таблица (1000)");
    EXPECT_EQ(w.tableChoice().tableNumber, "(1000)");
    w.show();
    EXPECT_EQ(w.tableLayout().table.ident, table);
    w.nextTable();
    EXPECT_EQ(w.tableLayout().table.ident, t2);
    w.nextTable();
    EXPECT_EQ(w.tableLayout().table.ident, t2) << "tables without parentheses are not listed";
}

} // namespace
} // namespace kds

namespace kds {
namespace {

TEST_F(TableEditor, MovingPastTheVisibleGraphsScrollsTheGridAndItsHeader)
{
    auto w = open();
    w->resize(420, 300);
    // Lets the resize take effect before End decides how far to scroll.
    QCoreApplication::processEvents();
    TableCanvas* canvas = w->canvas();
    key(*w, Qt::Key_End);
    EXPECT_EQ(w->positionText(), "Строка 1, Графа 8");
    ASSERT_GT(canvas->leftColumn(), 0);
    // Graph 8 is data column 5, the last one.
    const QRect cell = canvas->cellRect(5, 0);
    EXPECT_LE(cell.right(), canvas->gridRect().right()) << "the current cell is shown whole";
    // A column moves by its width of 60 plus its line. The header boxes shift by the same amount
    // and so still stand over their cells.
    const int shift = canvas->leftColumn() * 61;
    const TableLayout& l = w->tableLayout();
    for (int i = 0; i < l.boxes.size(); ++i)
        if (l.boxes[i].block == TitleBlock::Header && l.boxes[i].title.row == 3) {
            EXPECT_EQ(canvas->boxRect(i).left(),
                      canvas->cellRect(l.boxes[i].title.column - 3, 0).left());
            EXPECT_EQ(canvas->boxRect(i).left(),
                      canvas->headerRect().left() + l.boxes[i].rect.left() - shift);
        }
    if (const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR"); !dir.isEmpty())
        w->grab().save(dir + "/scrolled.png");
    key(*w, Qt::Key_Home);
    EXPECT_EQ(canvas->leftColumn(), 0);
}

} // namespace
} // namespace kds

namespace kds {
namespace {

TEST_F(TableEditor, ATableWithoutDataCellsOpensAndClosesQuietly)
{
    // Two columns, both of them title columns, so there is no data cell for the keys to act on;
    // Esc still has to close the window.
    const int t = f.addTable(form, "(5000)", 2, 3, 2, 1);
    f.setSizes(t, 2, 3, 45, 15);
    f.addTitle(t, 1, 1, 1, 1, 2, 1, "Только заголовок");
    auto w = open("(5000)");
    EXPECT_TRUE(w->isVisible());
    key(*w, Qt::Key_Right);
    key(*w, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(f.prompt().messages().isEmpty()) << f.prompt().messages().join('|').toStdString();
}

} // namespace
} // namespace kds

namespace kds {
namespace {

TEST_F(TableEditor, ExpressionBuilderShowsNoFiguresAndStoresNothing)
{
    programState().currentUnit = 0;
    // The figure is stored under unit 0, the current one, so a store of the typed 77 would
    // overwrite the 5 checked below.
    f.addFigure(table, kCol0, kRow0, 5, 0);
    TableEditorWindow w;
    TableChoice choice;
    choice.formId = form;
    choice.tableNumber = "(1000)";
    w.setTable(choice);
    w.setExpressionBuilder(true);
    w.show();
    EXPECT_FALSE(w.menuAction("След. таблица")->isVisible());
    EXPECT_FALSE(w.menuAction("Контроль")->isVisible());
    EXPECT_FALSE(w.menuAction("Очистить")->isVisible());
    EXPECT_TRUE(w.menuAction("Группировать")->isVisible());
    QTest::keyClicks(w.canvas(), "77");
    QTest::keyClick(w.canvas(), Qt::Key_Right);
    EXPECT_EQ(f.figures(table, 0), QStringList{QStringLiteral("%1,%2=5").arg(kCol0).arg(kRow0)});
    EXPECT_FALSE(w.menuPlan().showFigures);
}

} // namespace
} // namespace kds

namespace kds {
namespace {

TEST_F(TableEditor, ClickSelectsACellAndTabWalksTheTables)
{
    const int t2 = f.addTable(form, "(2000)", 3, 3, 1, 1);
    f.setSizes(t2, 3, 3, 45, 15);
    f.rebuildCatalogues();
    TableEditorWindow w;
    w.prepareTable(form, table);
    w.show();
    type(w, "6");
    // The click leaves the first cell and stores its 6 as a key would. Data cell (2, 1) is Графа 2
    // + 2 + 1 = 5 in Строка 1 + 1 = 2.
    QTest::mouseClick(w.canvas(), Qt::LeftButton, {}, w.canvas()->cellRect(2, 1).center());
    EXPECT_EQ(w.positionText(), "Строка 2, Графа 5");
    EXPECT_EQ(f.figures(table), QStringList{QStringLiteral("%1,%2=6").arg(kCol0).arg(kRow0)});
    key(w, Qt::Key_Tab);
    EXPECT_EQ(w.tableLayout().table.ident, t2);
    // Qt reports Shift+Tab as a key of its own, Backtab.
    QTest::keyClick(w.canvas(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(w.tableLayout().table.ident, table);
}

} // namespace
} // namespace kds
