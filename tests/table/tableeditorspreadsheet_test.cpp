/*
 * Drives the table editor window the way a user works in a spreadsheet: typing, moving, selecting,
 * pasting, clearing, undoing, searching and checking controls while figures are entered. Keys,
 * clicks and menu entries go to a real window, and the results are read back both from the window
 * and from the database, so that a change on screen that was not stored, or the reverse, shows up.
 * Questions and file choices are answered from a queue in the fixture's prompt, which has to be
 * filled before the action that asks. Program mode and current figure table are taken from the
 * shared programState(), so tests for other modes set them before opening a window.
 */
#include "tablefixture.h"

#include "common/codec.h"
#include "office/xlsxworkbookwriter.h"
#include "shell/programstate.h"
#include "shell/settingsfile.h"
#include "storage/sql.h"
#include "table/tablecanvas.h"
#include "table/tableeditorwindow.h"
#include "table/tableworkbook.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace kds {
namespace {

using test::TableFixture;

using test::headerCell;
using test::kCol0;
using test::kRow0;

void putOnClipboard(const QString& text, const QString& html = {})
{
    // QClipboard::setMimeData takes ownership of the object, so it is created with new and not
    // deleted here.
    auto* data = new QMimeData;
    data->setText(text);
    // Without HTML the clipboard offers text alone, and a paste then has to work from tabs and
    // line ends.
    if (!html.isEmpty())
        data->setHtml(html);
    QApplication::clipboard()->setMimeData(data);
}

// What LibreOffice Calc puts on the clipboard for B2:C3 of a sheet holding 106 and 1234.5
// (shown as "1 234,50" in a Russian locale) above 7 and an empty cell.
const QString kCalcText = QStringLiteral("106\t1 234,50\n7\t\n");
// The cells carry their number twice: SDVAL holds the plain 1234.5, while the visible text has a
// no-break space and a decimal comma. A test that changes the figure has to change both.
const QString kCalcHtml =
    QString::fromUtf8(R"calc(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.0 Transitional//EN">
<HTML>
<HEAD>
	<META HTTP-EQUIV="CONTENT-TYPE" CONTENT="text/html; charset=utf-8"/>
	<TITLE></TITLE>
	<META NAME="GENERATOR" CONTENT="LibreOffice 7.4.7.2 (Linux)"/>
	<STYLE>
		<!--
		body,div,table,thead,tbody,tfoot,tr,th,td,p { font-family:"Liberation Sans"; font-size:x-small }
		 -->
	</STYLE>
</HEAD>
<BODY TEXT="#000000">
<TABLE FRAME=VOID CELLSPACING=0 COLS=2 RULES=NONE BORDER=0>
	<COLGROUP WIDTH="86" SPAN="2"></COLGROUP>
	<TBODY>
		<TR>
			<TD HEIGHT="17" ALIGN="RIGHT" SDVAL="106" SDNUM="1049;">106</TD>
			<TD ALIGN="RIGHT" SDVAL="1234.5" SDNUM="1049;0;# ##0,00">1&nbsp;234,50</TD>
		</TR>
		<TR>
			<TD HEIGHT="17" ALIGN="RIGHT" SDVAL="7" SDNUM="1049;">7</TD>
			<TD ALIGN="LEFT"><BR></TD>
		</TR>
	</TBODY>
</TABLE>
<!-- ************************************************************************** -->
</BODY>

</HTML>
)calc");

// The table has 6 data columns and 4 rows. Data column c is shown as graph c + 3 and data row r as
// row r + 1, so the last cell (5, 3) appears in messages as row 4, graph 8.
class Spreadsheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = f.addForm("Ф30", "Сведения");
        table = f.addHeaderTable(form, "(1000)", 6, 4);
        // Comes after the form and the table have been added and before open() shows them in a
        // window.
        f.rebuildCatalogues();
    }

    std::unique_ptr<TableEditorWindow> open()
    {
        auto w = std::make_unique<TableEditorWindow>();
        w->setTable(test::f30Table(form));
        w->setWindowTitle("2024 - Тест - Годовой: Больница");
        w->resize(900, 420);
        w->show();
        w->activateWindow();
        // Shortcuts such as Ctrl+Z reach only an active window, so the tests wait for that before
        // sending keys.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }

    void type(TableEditorWindow& w, const QString& keys) { QTest::keyClicks(w.canvas(), keys); }
    void key(TableEditorWindow& w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(w.canvas(), k, m);
    }
    void shot(TableEditorWindow& w, const QString& name)
    {
        if (const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR"); !dir.isEmpty()) {
            // Lets outstanding paint events run before the picture is taken.
            QCoreApplication::processEvents();
            w.grab().save(dir + u'/' + name);
        }
    }
    // Compares the whole detail text, so "Отмена: " and "Повтор: " of the same step are counted
    // apart.
    int auditEvents(const QString& detail) const
    {
        return sql::scalar(f.data(), "SELECT count(*) FROM figure_events WHERE detail = ?",
                           {detail})
            .toInt();
    }

    TableFixture f;
    int form = 0;
    int table = 0;
};

TEST_F(Spreadsheet, TypingReplacesTheFigureAndF2AddsToIt)
{
    f.addFigure(table, kCol0, kRow0, 106);
    auto w = open();
    EXPECT_FALSE(w->editing()) << "the table opens on a shown cell, not in an edit";
    // On a cell that is shown but not being edited, the first digit starts a new figure: 106
    // becomes 7, not 1067. After F2 the same key is appended, which gives the 1067 below.
    type(*w, "7");
    EXPECT_EQ(w->editBuffer(), "7");
    key(*w, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(w->editBuffer(), "106") << "the old figure back";
    key(*w, Qt::Key_F2);
    EXPECT_TRUE(w->editing());
    type(*w, "7");
    EXPECT_EQ(w->editBuffer(), "1067");
    // Return stores the figure and moves down one row, hence row 2 in the position text.
    key(*w, Qt::Key_Return);
    EXPECT_EQ(f.figures(table), QStringList{headerCell(0, 0, 1067)});
    EXPECT_EQ(w->positionText(), "Строка 2, Графа 3");
    EXPECT_FALSE(w->editing());
    // An operator on a shown cell adds to its figure, as the calculator does.
    key(*w, Qt::Key_Up);
    // The sum is worked out on leaving the cell: 1067 + 3 is stored as 1070.
    type(*w, "+3");
    key(*w, Qt::Key_Down);
    EXPECT_EQ(f.figures(table), QStringList{headerCell(0, 0, 1070)});

    // With Ctrl, End and Home go to the last and first cell of the table. Without it they stay in
    // the row, so row 4 is kept until Ctrl+Home.
    key(*w, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(w->positionText(), "Строка 4, Графа 8");
    key(*w, Qt::Key_Home);
    EXPECT_EQ(w->positionText(), "Строка 4, Графа 3");
    key(*w, Qt::Key_End);
    EXPECT_EQ(w->positionText(), "Строка 4, Графа 8");
    key(*w, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w->positionText(), "Строка 1, Графа 3");

    if (const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QMenu* edit = w->menuAction("Правка")->menu();
        // popup() returns at once, unlike exec(), so the open menu can be grabbed and hidden again
        // from here.
        edit->popup(w->mapToGlobal(QPoint(0, 20)));
        QCoreApplication::processEvents();
        edit->grab().save(dir + "/edit-menu.png");
        edit->hide();
    }
    // A double click opens the edit with the stored 1070 in it, so the 1 is appended.
    QTest::mouseDClick(w->canvas(), Qt::LeftButton, {}, w->canvas()->cellRect(0, 0).center());
    EXPECT_TRUE(w->editing());
    type(*w, "1");
    EXPECT_EQ(w->editBuffer(), "10701");
}

// Each kind of change is undone as one step and redone again, through the writer: the audit
// trail records both.
struct ChangeCase {
    // Names the case in failure messages only; the test compares the step's name with `what`.
    const char* kind;
    const char* what; // the step's name
    // Performs the change through the window. The fixture is passed along for the cases that have
    // to queue an answer, such as a file name.
    std::function<void(TableEditorWindow&, TableFixture&)> change;
};

TEST_F(Spreadsheet, EveryKindOfChangeIsUndoneAndRedoneAsOneStep)
{
    const QString exchangeFile = f.tempHome().path("load.kdd");
    QFile out(exchangeFile);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Two records for this form and table, encoded as CP1251 because the form number has a
    // Cyrillic letter.
    out.write(codec::toCp1251("\"77\",\"2024\",\"Ф30\",\"(1000)\",\"4\",\"5\"\r\n"
                              "\"8\",\"2024\",\"Ф30\",\"(1000)\",\"6\",\"7\"\r\n"));
    // Closing flushes the buffered bytes. The file object lives until the end of the test, so
    // without this the window could read an empty file.
    out.close();
    const QString workbook = f.tempHome().path("load.xlsx");
    {
        TableSheetContent c = readTableSheetContent(programState(), table, "Больница");
        // The sheet is built from the table's real content, and just its figures are replaced. It
        // therefore matches the table it is loaded into and yet brings different figures.
        c.figures = {TableFigure{5, 6, 30}, TableFigure{4, 8, 15}};
        XlsxWorkbookWriter book;
        addTableSheet(book, "Ф30(1000)", c);
        book.save(workbook);
    }
    const ChangeCase cases[] = {
        {"a typed figure", "Ввод",
         [this](TableEditorWindow& w, TableFixture&) {
             type(w, "55");
             key(w, Qt::Key_Right);
         }},
        {"a cleared range", "Очистка ячеек",
         [this](TableEditorWindow& w, TableFixture&) {
             // Extends the selection to two by two cells, which takes in both the 10 at (0, 0) and
             // the 20 at (1, 1).
             key(w, Qt::Key_Right, Qt::ShiftModifier);
             key(w, Qt::Key_Down, Qt::ShiftModifier);
             key(w, Qt::Key_Delete);
         }},
        {"a paste", "Вставка",
         [](TableEditorWindow& w, TableFixture&) {
             // Pasted at the first cell, this block replaces the 10 with 1 and the 20 with 4 and
             // fills the two empty cells between them. One undo has to reverse both kinds of
             // change.
             putOnClipboard("1\t2\n3\t4\n");
             w.menuAction("Правка/Вставить")->trigger();
         }},
        {"the whole table cleared", "Очистка таблицы",
         [](TableEditorWindow& w, TableFixture&) { w.menuAction("Очистить")->trigger(); }},
        {"a load from an exchange file", "Подгрузка из файла передачи",
         [&](TableEditorWindow& w, TableFixture& fx) {
             // The load asks for a file, and the queued path is the answer.
             fx.prompt().push(exchangeFile);
             w.menuAction("Подгрузить таблицу/Подгрузить из файла передачи")->trigger();
         }},
        {"a load from a workbook", "Подгрузка из Excel",
         [&](TableEditorWindow& w, TableFixture& fx) {
             fx.prompt().push(workbook);
             w.menuAction("Подгрузить таблицу/Подгрузить из Excel")->trigger();
         }},
    };
    for (const ChangeCase& c : cases) {
        // Each case starts from the same two figures. The event table is not emptied, but the step
        // names differ from case to case, so the counts of 1 below still hold.
        sql::exec(f.data(), "DELETE FROM data");
        f.addFigure(table, kCol0, kRow0, 10);
        f.addFigure(table, kCol0 + 1, kRow0 + 1, 20);
        auto w = open();
        const QStringList before = f.figures(table);
        c.change(*w, f);
        const QStringList after = f.figures(table);
        // Without this check a change that did nothing would pass the undo comparison, since
        // before and after would be equal.
        ASSERT_NE(after, before) << c.kind << " changed nothing";
        ASSERT_TRUE(w->undoHistory().canUndo()) << c.kind;
        EXPECT_EQ(w->undoHistory().nextUndo().what, c.what) << c.kind;

        key(*w, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(f.figures(table), before) << c.kind << ": undone";
        EXPECT_EQ(w->figures().value(kCol0, kRow0), 10) << c.kind << ": the screen follows";
        // After a single Ctrl+Z the history is empty. A change stored cell by cell as several
        // steps would leave some behind.
        EXPECT_FALSE(w->undoHistory().canUndo()) << c.kind << ": one step";
        key(*w, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(f.figures(table), after) << c.kind << ": redone";
        // Counted before the undo from the menu further down, which is a second undo of the same
        // step.
        EXPECT_EQ(auditEvents(QStringLiteral("Отмена: ") + c.what), 1) << c.kind;
        EXPECT_EQ(auditEvents(QStringLiteral("Повтор: ") + c.what), 1) << c.kind;
        // The "Отменить" entry does the same as its key.
        w->menuAction("Правка/Отменить")->trigger();
        EXPECT_EQ(f.figures(table), before) << c.kind << ": undone from the menu";
        EXPECT_TRUE(f.prompt().messages().filter("нельзя").isEmpty()) << c.kind;
        f.prompt().clear();
    }
}

TEST_F(Spreadsheet, AnUndoOfAnotherTableGoesBackToThatTable)
{
    // A second table with a layout of its own: its first data cell is stored as column 3, row 3,
    // which is why the typed 9 appears below as "3,3=9".
    const int second = f.addTable(form, "(2000)", 3, 2, 1, 1);
    f.setSizes(second, 3, 2, 45, 15);
    TableTree tree;
    tree.entries = {{"Ф30 - Сведения", true, form},
                    {"(1000) - Первая", false, table},
                    {"(2000) - Вторая", false, second}};
    // Index into the entries above: 0 is the form's heading and 1 the table (1000), the one the
    // window already shows.
    tree.selected = 1;
    auto w = open();
    w->setTableTree(tree);
    type(*w, "4");
    key(*w, Qt::Key_Tab); // stores, then the next table
    type(*w, "9");
    key(*w, Qt::Key_Right);
    EXPECT_EQ(f.figures(second), QStringList{"3,3=9"});
    // The history runs across tables, newest step first. The 9 is undone in (2000), and the next
    // Ctrl+Z has to switch back to (1000) to remove the 4.
    key(*w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(f.figures(second).isEmpty());
    key(*w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w->tableLayout().table.ident, table) << "the step's own table is shown";
    EXPECT_EQ(w->captionLine(1), "(1000) - Первая");
    EXPECT_TRUE(f.figures(table).isEmpty());
    // Redo takes the step undone last, the 4. The 9 in (2000) stays undone.
    key(*w, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(f.figures(table), QStringList{headerCell(0, 0, 4)});
    EXPECT_EQ(w->editBuffer(), "4") << "the redone figure is shown";
}

TEST_F(Spreadsheet, AnUndoOfACellChangedMeanwhileSaysSoAndKeepsTheirFigure)
{
    auto w = open();
    type(*w, "125");
    key(*w, Qt::Key_Right);
    type(*w, "7");
    key(*w, Qt::Key_Right);
    // Someone else changes the first figure in the meantime.
    sql::exec(f.data(), "UPDATE data SET data = 130 WHERE \"column\" = ?", {kCol0});
    key(*w, Qt::Key_Z, Qt::ControlModifier); // the 7: nobody touched it
    EXPECT_EQ(f.figures(table), QStringList{headerCell(0, 0, 130)});
    // This step left 125 in the cell but now finds 130, so going back to empty would wipe out a
    // figure the window did not write. No yes is queued here; with one, the shared-table test lets
    // such an undo through.
    key(*w, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(f.prompt().messages().size(), 1);
    EXPECT_EQ(f.prompt().messages().first(),
              "Отменить нельзя: цифру ячейки Строка 1, Графа 3 тем временем изменили (сейчас "
              "130, после изменения было 125). Шаг \"Ввод\" убран из истории");
    EXPECT_EQ(f.figures(table), QStringList{headerCell(0, 0, 130)});
    // The refused step is dropped from the history, so Ctrl+Z does not run into the same conflict
    // again.
    EXPECT_FALSE(w->undoHistory().canUndo());
}

TEST_F(Spreadsheet, APendingEditIsWhatCtrlZTakesBackFirst)
{
    f.addFigure(table, kCol0, kRow0, 10);
    auto w = open();
    type(*w, "4");
    key(*w, Qt::Key_Right);
    type(*w, "99");
    // The first Ctrl+Z drops the 99, which was not stored yet, and leaves the history alone. The
    // second one reverses the stored step and brings 10 back in place of 4.
    key(*w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w->editBuffer(), "") << "the typing goes, nothing stored is touched";
    EXPECT_EQ(f.figures(table), QStringList{headerCell(0, 0, 4)});
    key(*w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.figures(table), QStringList{headerCell(0, 0, 10)});
}

TEST_F(Spreadsheet, ABlockCopiedFromCalcPastesAsCellsInOneStep)
{
    f.addFigure(table, kCol0 + 2, kRow0 + 2, 5); // under the block's empty cell: cleared
    const int floating = f.addTable(form, "(2000)", 4, 3, 1, 1, true);
    f.setSizes(floating, 4, 3, 45, 15);
    auto w = open();
    // The block's top left cell lands here: 106 at (1, 1), the decimal figure at (2, 1), 7 at (1,
    // 2) and the empty cell at (2, 2).
    w->selectCell(1, 1);
    putOnClipboard(kCalcText, kCalcHtml);
    // Whole numbers only: the 1234.5 is refused, naming its cell.
    key(*w, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(f.prompt().messages().size(), 1);
    EXPECT_EQ(f.prompt().messages().first(),
              "Вставка отменена: в таблицу вводятся целые числа, а для ячейки Строка 2, Графа 5 "
              "вставляется 1234.5. Ничего не изменено");
    // The 106 and the 7 would have been acceptable, but one refused cell stops the whole block,
    // and the 5 under the empty cell stays too.
    EXPECT_EQ(f.figures(table), QStringList{headerCell(2, 2, 5)});

    // The figure is made whole in the text, in SDVAL and in the visible HTML, so it does not
    // matter which of them the paste reads.
    putOnClipboard(
        QStringLiteral("106\t1 234\n7\t\n"),
        QString(kCalcHtml).replace("1234.5", "1234").replace("1&nbsp;234,50", "1&nbsp;234"));
    f.prompt().clear();
    key(*w, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(f.prompt().messages().isEmpty()) << f.prompt().messages().join('|').toStdString();
    EXPECT_EQ(f.figures(table),
              (QStringList{headerCell(1, 1, 106), headerCell(1, 2, 7), headerCell(2, 1, 1234)}));
    EXPECT_EQ(w->selection(), (CellRange{1, 1, 2, 2})) << "the pasted block is selected";
    // The count covers the test so far, so it also shows that the refused paste left no event
    // behind.
    EXPECT_EQ(sql::scalar(f.data(), "SELECT count(*) FROM figure_events").toInt(), 1)
        << "one transaction, one change";
    // One step takes the three pasted figures out and puts the cleared 5 back.
    key(*w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.figures(table), QStringList{headerCell(2, 2, 5)});

    // The text alone, as a spreadsheet without HTML gives it, into a table with decimals.
    TableEditorWindow second;
    TableChoice choice;
    choice.formId = form;
    choice.tableNumber = "(2000)";
    second.setTable(choice);
    second.show();
    // With no SDVAL to go by, "1 234,50" has to be read from its text: the space groups thousands
    // and the comma is the decimal sign, giving 1234.5.
    putOnClipboard(kCalcText);
    second.paste();
    EXPECT_EQ(f.figures(floating), (QStringList{"3,3=106", "3,4=7", "4,3=1234.5"}));
}

// The message has to be the only one shown, word for word, so a paste that reports two problems
// fails the case as well.
struct RefusedCase {
    const char* reason;
    QString text;
    QString message;
};

TEST_F(Spreadsheet, ARefusedPasteChangesNothing)
{
    f.addFigure(table, kCol0, kRow0, 10);
    // From row 4, graph 7 there is room for two graphs and one row. The third figure of "1\t2\t3"
    // would fall on graph 9, and the second line of "1\n2" on row 5. In the first three cases the
    // leading 1 would fit, yet it must not be written.
    const RefusedCase cases[] = {
        {"a text", "1\tитого\n",
         "Вставка отменена: \"итого\" для ячейки Строка 4, Графа 8 не является числом. Ничего "
         "не изменено"},
        {"past the last graph", "1\t2\t3\n",
         "Вставка отменена: ячейка Строка 4, Графа 9 лежит вне таблицы. Ничего не изменено"},
        {"past the last row", "1\n2\n",
         "Вставка отменена: ячейка Строка 5, Графа 7 лежит вне таблицы. Ничего не изменено"},
        {"nothing to paste", "", "В буфере обмена нет ячеек для вставки"},
    };
    // One window serves all cases, so a step or a figure left by one refusal would also show up in
    // the next.
    auto w = open();
    w->selectCell(4, 3); // row 4, graph 7
    for (const RefusedCase& c : cases) {
        f.prompt().clear();
        putOnClipboard(c.text);
        w->menuAction("Правка/Вставить")->trigger();
        EXPECT_EQ(f.prompt().messages(), QStringList{c.message}) << c.reason;
        EXPECT_EQ(f.figures(table), QStringList{headerCell(0, 0, 10)}) << c.reason;
        EXPECT_FALSE(w->undoHistory().canUndo()) << c.reason;
    }
}

TEST_F(Spreadsheet, APasteIntoACellARuleComputesIsRefusedInTheNetMode)
{
    ProgramState& state = programState();
    state.mode = "Net";
    state.networkFlag = true;
    state.dataTable = "repdata";
    state.selection = "7";
    // The rule is in place before the window opens. Its row 1 and column 2 are counted from 0
    // within the data cells, which makes the computed cell row 2, graph 5.
    sql::exec(f.main(),
              "INSERT INTO conditions (tid, \"row\", \"column\", type, formula, condition, koeff, "
              "country, lft, rght, midle, types) VALUES (?, 1, 2, 0, 'СТР1ГР3', '', 1, 0, '', "
              "'', 0, '*,')",
              {table});
    auto w = open();
    // Starting at graph 4, the 1 falls on an ordinary cell and the 2 on the computed one. The
    // whole paste is refused, so the 1 is not stored either.
    w->selectCell(1, 1);
    putOnClipboard("1\t2\n");
    w->paste();
    EXPECT_EQ(f.prompt().messages(),
              QStringList{"Вставка отменена: ячейка Строка 2, Графа 5 вычисляется и не "
                          "принимает ввода. Ничего не изменено"});
    // In this mode the window works on "repdata", so that is the table to look into.
    EXPECT_TRUE(f.figures(table, TableFixture::kUnit, "repdata").isEmpty());
    state.networkFlag = false;
}

TEST_F(Spreadsheet, TheSelectionShowsItsSumCountAndAverageAndCopiesAsCells)
{
    f.addFigure(table, kCol0, kRow0, 10);
    f.addFigure(table, kCol0 + 1, kRow0, 20);
    f.addFigure(table, kCol0, kRow0 + 1, 35);
    f.addFigure(table, kCol0 + 5, kRow0 + 3, 1000); // outside the selection
    auto w = open();
    EXPECT_EQ(w->selectionSummary(), "Сумма: 10  Количество: 1  Среднее: 10");
    // Three Shift moves cover six cells, three of them filled: 10 + 20 + 35 = 65, and 65 / 3 gives
    // 21.67. Empty cells count neither in the number nor in the average.
    key(*w, Qt::Key_Right, Qt::ShiftModifier);
    key(*w, Qt::Key_Right, Qt::ShiftModifier);
    key(*w, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(w->selection(), (CellRange{0, 0, 2, 1}));
    EXPECT_EQ(w->selectionSummary(), "Сумма: 65  Количество: 3  Среднее: 21.67");
    shot(*w, "selection-sum.png");

    key(*w, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    // Cells are separated by tabs and each row ends with a line break. Empty cells keep their
    // place, so the block has the same shape when pasted.
    EXPECT_EQ(copied->text(), "10\t20\t\n35\t\t\n");
    EXPECT_TRUE(copied->html().contains("<table>")) << copied->html().toStdString();
    EXPECT_TRUE(copied->html().contains("sdval=\"35\"")) << copied->html().toStdString();

    // A click on a row title takes the row, on a graph title the graphs it covers.
    const TableLayout& l = w->tableLayout();
    // boxRect() takes the index in this list, hence the counting loop.
    for (int i = 0; i < l.boxes.size(); ++i) {
        const TitleBox& box = l.boxes.at(i);
        // spanFirst is the table's own number, not the data index: 5 among the row titles stands
        // for data row 1, and 3 in the header below stands for data column 0.
        if (box.block == TitleBlock::RowTitles && box.title.column == 1 && box.spanFirst == 5) {
            QTest::mouseClick(w->canvas(), Qt::LeftButton, {}, w->canvas()->boxRect(i).center());
            EXPECT_EQ(w->selection(), (CellRange{0, 1, 5, 1}));
            EXPECT_EQ(w->selectionSummary(), "Сумма: 35  Количество: 1  Среднее: 35");
        }
        if (box.block == TitleBlock::Header && box.title.row == 1 && box.spanFirst == 3) {
            QTest::mouseClick(w->canvas(), Qt::LeftButton, {}, w->canvas()->boxRect(i).center());
            EXPECT_EQ(w->selection(), (CellRange{0, 0, 2, 3})) << "graphs 3 to 5";
            EXPECT_EQ(w->selectionSummary(), "Сумма: 65  Количество: 3  Среднее: 21.67");
        }
    }
    // A drag with the mouse.
    TableCanvas* canvas = w->canvas();
    QTest::mousePress(canvas, Qt::LeftButton, {}, canvas->cellRect(4, 2).center());
    // Built by hand to look like a drag: no button caused the event, but the left one is held
    // down. A move without a held button would be plain hovering.
    QMouseEvent move(QEvent::MouseMove, canvas->cellRect(5, 3).center(),
                     canvas->mapToGlobal(canvas->cellRect(5, 3).center()), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, canvas->cellRect(5, 3).center());
    // Four cells from (4, 2) to (5, 3), with the 1000 in the last one. The question below counts
    // these four, empty ones included.
    EXPECT_EQ(w->selection(), (CellRange{4, 2, 5, 3}));
    EXPECT_EQ(w->selectionSummary(), "Сумма: 1000  Количество: 1  Среднее: 1000");

    // Delete clears the selection after one question.
    f.prompt().push(false);
    key(*w, Qt::Key_Delete);
    EXPECT_EQ(f.prompt().questions(), QStringList{"Очистить выделенные ячейки (4)?"});
    EXPECT_EQ(f.figures(table).size(), 4);
    f.prompt().push(true);
    key(*w, Qt::Key_Delete);
    EXPECT_EQ(f.figures(table).size(), 3);
    // With no figure selected the average is left out, as there would be nothing to divide by.
    EXPECT_EQ(w->selectionSummary(), "Сумма: 0  Количество: 0");
}

TEST_F(Spreadsheet, AControlFailsWhileTypingAndMarksItsCellsAtOnce)
{
    // Requires graph 3 of row 1 to be at least graph 4. It holds with 10 against an empty cell and
    // fails once 25 is typed.
    sql::exec(f.main(),
              "INSERT INTO int_control (formid, tble, lft, reltion, rght, cycl, commnt) VALUES "
              "(?, '(1000)', 'СТР1ГР3', '>=', 'СТР1ГР4', '', 'Всего не меньше, чем из них')",
              {form});
    // Concerns row 4 alone, so typing in row 1 gives no reason to check it.
    sql::exec(f.main(),
              "INSERT INTO int_control (formid, tble, lft, reltion, rght, cycl, commnt) VALUES "
              "(?, '(1000)', 'СТР4ГР8', '=', 'СТР4ГР7', '', 'Не про эти ячейки')",
              {form});
    f.addFigure(table, kCol0, kRow0, 10);
    {
        // The inner block destroys this window before the settings file is read and a second
        // window opened, so the remembered choice has to come from the file.
        auto w = open();
        EXPECT_FALSE(w->liveControls());
        w->menuAction("Правка/Контроль при вводе")->trigger();
        EXPECT_TRUE(w->liveControls());
        key(*w, Qt::Key_Right);
        type(*w, "25");
        key(*w, Qt::Key_Return);
        // Graph 3 (left side) and graph 4 (right side) of row 1, at once.
        EXPECT_EQ(w->cellDecorationOf(0, 0).mark, QColor(0, 0, 255));
        // The two sides are told apart by colour: blue for the left side of the relation, red for
        // the right.
        EXPECT_EQ(w->cellDecorationOf(1, 0).mark, QColor(255, 0, 0));
        EXPECT_FALSE(w->cellDecorationOf(5, 3).mark.isValid()) << "the other control is not run";
        // The tooltip joins the control's comment with the compared values, written with two
        // decimals.
        EXPECT_EQ(w->cellToolTip(1, 0), "Всего не меньше, чем из них\n10.00>=25.00");
        // Live results are kept apart from the list that a full control run fills, so typing must
        // not add to it.
        EXPECT_TRUE(programState().errorList.isEmpty()) << "the list of \"Контроль\" stays";
        shot(*w, "live-control.png");
        if (const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR"); !dir.isEmpty()) {
            // The tooltip as the user sees it when pointing at the cell, drawn over the window.
            const QPoint point = w->canvas()->cellRect(1, 0).center();
            // The tooltip is requested by sending the event that hovering would cause.
            QHelpEvent help(QEvent::ToolTip, point, w->canvas()->mapToGlobal(point));
            QApplication::sendEvent(w->canvas(), &help);
            QImage picture = w->grab().toImage();
            // A tooltip is a top-level window of its own and is missing from the editor's picture.
            // Its class is private to Qt, so it is found by name and painted in near the cell.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->inherits("QTipLabel") && top->isVisible()) {
                    QPainter painter(&picture);
                    painter.drawPixmap(w->canvas()->mapTo(w.get(), point) + QPoint(8, 16),
                                       top->grab());
                }
            picture.save(dir + "/live-control-tooltip.png");
        }

        key(*w, Qt::Key_Up);
        key(*w, Qt::Key_Right);
        // With 5 in place of 25 the relation 10 >= 5 holds, so marks and tooltip have to disappear
        // without a full control run.
        type(*w, "5");
        key(*w, Qt::Key_Right);
        EXPECT_FALSE(w->cellDecorationOf(0, 0).mark.isValid()) << "holds again";
        EXPECT_TRUE(w->cellToolTip(1, 0).isEmpty());
    }
    // Loaded anew from disk, so the check does not depend on what the window held in memory.
    const SettingsFile settings = SettingsFile::load(programState().home.settingsFile());
    EXPECT_TRUE(settings.liveControls()) << "remembered";
    auto again = open();
    EXPECT_TRUE(again->liveControls());
    EXPECT_TRUE(again->menuAction("Правка/Контроль при вводе")->isChecked());
}

TEST_F(Spreadsheet, FindMovesToTheRowOrGraphByItsTitles)
{
    auto w = open();
    // A match in a row title changes the row and keeps the graph. The search for "Графа 7" after
    // it changes the graph and keeps row 3.
    f.prompt().push(QStringLiteral("показатель 3"));
    key(*w, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(w->positionText(), "Строка 3, Графа 3");
    f.prompt().push(QStringLiteral("Графа 7"));
    w->menuAction("Правка/Найти")->trigger();
    EXPECT_EQ(w->positionText(), "Строка 3, Графа 7");
    f.prompt().push(QStringLiteral("из них")); // the header's second row: the next each time
    w->findTitle();
    // From graph 7 the search comes back round to graph 3. The same text asked again goes on to
    // graph 4 and does not stop at the match it stands on.
    EXPECT_EQ(w->positionText(), "Строка 3, Графа 3");
    f.prompt().push(QStringLiteral("из них"));
    w->findTitle();
    EXPECT_EQ(w->positionText(), "Строка 3, Графа 4");
    f.prompt().push(QStringLiteral("нет такого"));
    w->findTitle();
    // The list holds this one message, so the successful searches before it said nothing.
    EXPECT_EQ(f.prompt().messages(),
              QStringList{"Заголовка с текстом \"нет такого\" в таблице нет"});
}

TEST_F(Spreadsheet, AModeThatOnlyShowsOffersNothingThatWrites)
{
    ProgramState& state = programState();
    // This mode shows figures without letting them be changed. It has to be set before open(),
    // like the other state here.
    state.mode = "Types";
    state.currentUnit = 0;
    state.selection = "7";
    f.addFigure(table, kCol0, kRow0, 10);
    auto w = open();
    // Entries that write are hidden, while copying and searching stay, as the two checks after the
    // loop show.
    for (const char* entry :
         {"Правка/Изменить ячейку", "Правка/Отменить", "Правка/Повторить", "Правка/Вставить",
          "Правка/Очистить ячейки", "Правка/Контроль при вводе"})
        EXPECT_FALSE(w->menuAction(QString::fromUtf8(entry))->isVisible()) << entry;
    EXPECT_TRUE(w->menuAction("Правка/Копировать")->isVisible());
    EXPECT_TRUE(w->menuAction("Правка/Найти")->isVisible());
    putOnClipboard("5\n");
    // Hidden entries alone are not enough: the keys and the direct calls to paste() and
    // clearSelectedCells() take other paths and must leave the 10 alone as well.
    key(*w, Qt::Key_V, Qt::ControlModifier);
    key(*w, Qt::Key_Delete);
    w->paste();
    w->clearSelectedCells();
    EXPECT_EQ(f.figures(table), QStringList{headerCell(0, 0, 10)});
    EXPECT_EQ(w->selectionSummary(), "Сумма: 10  Количество: 1  Среднее: 10");
}

} // namespace
} // namespace kds
