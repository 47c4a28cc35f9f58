/*
 * Follows a block of table cells through the clipboard: text or HTML is read into rows of strings,
 * the strings are checked as figures against a paste area, and a change can be taken back or
 * repeated. The last test adds up a selected range. The tests share no state. Two ways of counting
 * meet here: data cells count from 0, stored cells are shifted by the title columns or header rows
 * plus 2.
 */
#include "engine/cellarray.h"
#include "table/cellblock.h"
#include "table/cellpaste.h"
#include "table/cellselection.h"
#include "table/figureundo.h"

#include <gtest/gtest.h>

namespace kds {
namespace {

using cellblock::Block;

struct BlockCase {
    const char* reason;
    QString input;
    Block expected;
};

TEST(CellBlock, TabbedTextAsSpreadsheetsWriteIt)
{
    // A line break ends a row, so the last one adds nothing, while two together make a row with a
    // single empty field. Inside quotes a tab or a line break is data and a doubled quote stands
    // for one, so the quoted case is one row of two fields.
    const BlockCase cases[] = {
        {"one cell with its line break", "106\n", {{"106"}}},
        {"two rows, an empty last field", "1\t2\n3\t\n", {{"1", "2"}, {"3", ""}}},
        {"Windows line breaks", "1\t2\r\n3\t4\r\n", {{"1", "2"}, {"3", "4"}}},
        {"no line break at the end", "1\t2", {{"1", "2"}}},
        {"a quoted field with a tab, a line break and a quote",
         "\"a\tb\nc \"\"d\"\"\"\t5\n",
         {{"a\tb\nc \"d\"", "5"}}},
        {"an empty row between", "1\n\n2\n", {{"1"}, {""}, {"2"}}},
        {"nothing", "", {}},
    };
    for (const BlockCase& c : cases)
        EXPECT_EQ(cellblock::fromTabbedText(c.input), c.expected) << c.reason;
}

TEST(CellBlock, HtmlTablesOfCalcAndExcel)
{
    // A number attached to a cell wins over its shown text: sdval 1234.5 over 1 234,50, x:num 2.5
    // over 2,5. A bare x:num carries no value, so the text 7 is taken. The non-breaking space
    // stays in the text; parsePastedNumber accepts it.
    const BlockCase cases[] = {
        {"Calc: the value it attached, not the shown text",
         "<TABLE FRAME=VOID><TBODY><TR><TD HEIGHT=\"17\" ALIGN=\"RIGHT\" SDVAL=\"1234.5\" "
         "SDNUM=\"1049;0;# ##0,00\">1&nbsp;234,50</TD><TD ALIGN=LEFT><BR></TD></TR></TBODY>"
         "</TABLE>",
         {{"1234.5", ""}}},
        {"Calc 7: lower case, the text in a <font>",
         "<table cellspacing=\"0\" border=\"0\">\n\t<colgroup span=\"2\" width=\"85\"></colgroup>"
         "\n\t<tr>\n\t\t<td height=\"17\" align=\"right\" sdval=\"1234.5\" sdnum=\"1033;\">"
         "<font face=\"Liberation Serif\">1234.5</font></td>\n\t\t<td align=\"left\"><font "
         "face=\"Liberation Serif\">x</font></td>\n\t</tr>\n</table>",
         {{"1234.5", "x"}}},
        {"Excel: x:num and a class without quotes",
         "<html><body><!--StartFragment--><table><tr height=20><td height=20 class=xl65 "
         "align=right x:num=\"2.5\">2,5</td><td class=xl65 x:num>7</td></tr></table>"
         "<!--EndFragment--></body></html>",
         {{"2.5", "7"}}},
        {"a cell over two columns leaves the second empty",
         "<table><tr><td colspan=\"2\">1</td><td>2</td></tr><tr><td>3</td><td>4</td><td>5</td>"
         "</tr></table>",
         {{"1", "", "2"}, {"3", "4", "5"}}},
        {"entities and markup inside a cell",
         "<table><tr><td><font face=\"Arial\">1&#160;000 &amp; <b>x</b></font></td></tr></table>",
         {{QString::fromUtf8("1\u00a0000 & x")}}},
        {"a table left open", "<table><tr><td>8", {{"8"}}},
        {"no table", "<p>106</p>", {}},
    };
    for (const BlockCase& c : cases)
        EXPECT_EQ(cellblock::fromHtml(c.input), c.expected) << c.reason;
}

TEST(CellBlock, WhatWeCopyReadsBackAsTheSameValues)
{
    const Block texts{{"1,5", ""}, {"7", "<&>"}};
    const Block values{{"1.5", ""}, {"7", ""}};
    EXPECT_EQ(cellblock::toTabbedText(texts), "1,5\t\n7\t<&>\n");
    EXPECT_EQ(cellblock::fromTabbedText(cellblock::toTabbedText(texts)), texts);
    // The HTML carries both blocks. A given value is what comes back, so 1,5 returns as 1.5; where
    // the value is empty the text returns, and <&> survives because it was escaped.
    EXPECT_EQ(cellblock::fromHtml(cellblock::toHtml(texts, values)),
              (Block{{"1.5", ""}, {"7", "<&>"}}));
}

TEST(CellBlock, NumbersAsSpreadsheetsShowThem)
{
    // With both separators present the later one is the decimal sign, so 1,234.5 and 1.234,5 are
    // both 1234.5. A comma that occurs twice is refused. The letter in 12а is Cyrillic. The
    // expected fractions are halves and quarters, which a double holds exactly, so plain equality
    // works.
    const struct {
        QString text;
        bool ok;
        double value;
    } cases[] = {
        {"106", true, 106},
        {"1 234,50", true, 1234.5},
        {QString::fromUtf8("1\u00a0234"), true, 1234},
        {QString::fromUtf8("1\u202f234,5"), true, 1234.5},
        {"1,234.5", true, 1234.5},
        {"1.234,5", true, 1234.5},
        {"-7", true, -7},
        {QString::fromUtf8("\u22127"), true, -7},
        {"0,25", true, 0.25},
        {"1,234,567", false, 0},
        {"12а", false, 0},
        {"", false, 0},
        {"inf", false, 0},
    };
    for (const auto& c : cases) {
        double v = 0;
        EXPECT_EQ(cellblock::parsePastedNumber(c.text, &v), c.ok) << c.text.toStdString();
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text.toStdString();
        }
    }
}

// A data area of 3 by 3 with the paste starting at data cell (1, 1), counted from 0, and data cell
// (2, 2) closed. With 2 title columns the first pasted field is Графа 1 + 2 + 1 = 4, and its row
// is Строка 1 + 1 = 2.
PasteArea area()
{
    PasteArea a;
    a.column = 1;
    a.row = 1;
    a.dataColumns = 3;
    a.dataRows = 3;
    a.fixcols = 2;
    a.fixrows = 3;
    a.closed = [](int column, int row) { return column == 2 && row == 2; };
    return a;
}

TEST(CellPaste, TheWholeBlockIsCheckedBeforeAnythingIsWritten)
{
    const struct {
        const char* reason;
        Block block;
        QString refusal;
    } refused[] = {
        {"a text",
         {{"1", "x"}},
         "Вставка отменена: \"x\" для ячейки Строка 2, Графа 5 не "
         "является числом. Ничего не изменено"},
        {"beyond the data area",
         {{"1", "2", "3"}},
         "Вставка отменена: ячейка Строка 2, Графа 6 лежит вне таблицы. Ничего не изменено"},
        {"a closed cell",
         {{"1", "2"}, {"3", "4"}},
         "Вставка отменена: ячейка Строка 3, Графа 5 вычисляется и не принимает ввода. Ничего "
         "не изменено"},
        {"decimals into whole numbers",
         {{"2,5"}},
         "Вставка отменена: в таблицу вводятся целые числа, а для ячейки Строка 2, Графа 4 "
         "вставляется 2.5. Ничего не изменено"},
    };
    for (const auto& c : refused) {
        // In the closed case the 4 is the field that falls on (2, 2), hence Строка 3, Графа 5. The
        // last refusal shows the number as parsed, 2.5 for 2,5.
        const PasteCheck check = checkPaste(c.block, area());
        EXPECT_EQ(check.refusal, c.refusal) << c.reason;
    }

    // Empty fields past the edge write nothing; an empty field inside clears its cell.
    const PasteCheck ok = checkPaste({{"1", "", "", ""}, {"2"}}, area());
    EXPECT_TRUE(ok.refusal.isEmpty()) << ok.refusal.toStdString();
    // The three writes are the 1, the empty field beside it and the 2 below. The other two empty
    // fields fall on columns 3 and 4, past the last column 2, and the short second row writes
    // nothing for its missing fields.
    ASSERT_EQ(ok.writes.size(), 3);
    EXPECT_EQ(ok.writes[0].column, 1 + 2 + 2);
    EXPECT_EQ(ok.writes[0].row, 1 + 3 + 2);
    EXPECT_EQ(ok.writes[0].value, 1);
    EXPECT_EQ(ok.writes[1].value, 0);
    EXPECT_EQ(ok.writes[2].row, 2 + 3 + 2);
    EXPECT_FALSE(ok.writes[2].expected.has_value());

    PasteArea decimals = area();
    decimals.fractions = true;
    EXPECT_TRUE(checkPaste({{"2,5"}}, decimals).refusal.isEmpty());
}

TEST(FigureUndo, AStepTakesBackExactlyWhatChanged)
{
    const QMap<StoredCell, double> before{{{4, 5}, 10}, {{5, 5}, 20}, {{6, 5}, 30}};
    const QMap<StoredCell, double> after{{{4, 5}, 10}, {{5, 5}, 25}, {{7, 5}, 1}};
    const QList<FigureChange> changes = figureDifferences(before, after);
    // A cell missing on one side counts as 0: (6, 5) went from 30 to 0, (7, 5) from 0 to 1. The
    // unchanged (4, 5) gives no entry.
    EXPECT_EQ(changes, (QList<FigureChange>{{5, 5, 20, 25}, {6, 5, 30, 0}, {7, 5, 0, 1}}));
    const FigureStep step{"Вставка", 1, 3, changes};
    const QList<FigureWrite> back = undoWrites(step);
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[0].value, 20);
    // Undo writes the old figure and expects the new one in the cell. Redo swaps the two: for (6,
    // 5) it writes 0 and expects 30.
    EXPECT_EQ(back[0].expected, 25.0);
    EXPECT_EQ(redoWrites(step)[1].value, 0);
    EXPECT_EQ(redoWrites(step)[1].expected, 30.0);

    FigureUndoHistory history;
    history.push(step);
    history.push(FigureStep{"Пусто", 1, 3, {}});
    ASSERT_TRUE(history.canUndo());
    EXPECT_EQ(history.nextUndo().what, "Вставка") << "a step that changed nothing is no step";
    history.undone();
    EXPECT_TRUE(history.canRedo());
    history.push(FigureStep{"Ввод", 1, 3, {{4, 5, 10, 11}}});
    EXPECT_FALSE(history.canRedo()) << "a new change drops what could be redone";
}

TEST(CellSelection, SumCountAndAverageOfTheFiguresIn)
{
    CellArray figures(TableBounds{6, 6, 1, 1});
    figures.set(3, 3, 1.1);
    figures.set(4, 3, 2.2);
    figures.set(3, 4, 0); // an empty cell is not counted
    // The corners are given backwards and spanning() sorts them. With one title column and one
    // header row data cell (0, 0) is stored at (3, 3), so the range takes in 1.1, 2.2 and the 0.
    const CellRange range = CellRange::spanning(QPoint(1, 1), QPoint(0, 0));
    EXPECT_EQ(range, (CellRange{0, 0, 1, 1}));
    EXPECT_EQ(summaryText(summarise(figures, range, 1, 1)),
              "Сумма: 3.3  Количество: 2  Среднее: 1.65");
    // With nothing counted the text leaves the average out, which would be a division by 0.
    EXPECT_EQ(summaryText(summarise(figures, CellRange{3, 3, 4, 4}, 1, 1)),
              "Сумма: 0  Количество: 0");
}

} // namespace
} // namespace kds
