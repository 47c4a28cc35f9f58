#include "indicators/indicatoroutput.h"

#include "indicators/indicatorcalculator.h"
#include "indicators/indicatorexpression.h"
#include "indicators/indicatorset.h"
#include "office/sheetprintlayout.h"

#include <algorithm>
#include <cmath>

namespace kds {

namespace {

constexpr int kFirstRow = 4;
constexpr int kFirstColumn = 2;

QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

// Grid widths are screen pixels: 7 a character and 5 of padding.
double sheetWidth(int pixels) { return std::max(1.0, std::round((pixels - 5) / 7.0 * 100) / 100); }

// The lines a text takes in a wrapped cell of the width, in characters.
int wrappedLines(const QString& text, double width)
{
    const int perLine = std::max(1, int(width));
    int lines = 0;
    for (const QString& line : QString(text).remove(u'\r').split(u'\n'))
        lines += std::max<int>(1, int((line.size() + perLine - 1) / perLine));
    return lines;
}

// The value as a number when it is the cell's computed number followed by its suffix.
std::optional<indicatorexpr::ShownNumber> computedNumber(const IndicatorGrid& grid, int row,
                                                         int column, const QString& shown)
{
    const QString suffix = indicatorexpr::splitSuffix(grid.cell(row, column)).suffix;
    if (!shown.endsWith(suffix) || !indicatorexpr::isValue(shown.chopped(suffix.size())))
        return std::nullopt;
    auto number = indicatorexpr::shownNumber(shown);
    if (!number || number->suffix != suffix || !std::isfinite(number->value))
        return std::nullopt;
    return number;
}

void writeGridCell(XlsxSheet& sheet, const IndicatorGrid& grid, const IndicatorValues& values,
                   int r, int c)
{
    const int row = r + kFirstRow;
    const int column = c + kFirstColumn;
    XlsxFormat format;
    format.borders = true;
    format.vertical = XlsxVertical::Center;
    if (r == 0 || c == 0) {
        // A line break of the spreadsheet is a line feed alone; a carriage return shows.
        sheet.setText(
            row, column,
            QString(grid.text(r, c)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        format.wrap = true;
        format.bold = r == 0;
        format.horizontal = r == 0 ? XlsxHorizontal::Center : XlsxHorizontal::Left;
        format.fill = 0xF2F2F2;
    } else if (const auto number = computedNumber(grid, r, c, values.cell(r, c))) {
        sheet.setNumber(row, column, number->value);
        format.numberFormat = shownNumberFormat(number->decimals, number->suffix);
        format.horizontal = XlsxHorizontal::Right;
    } else {
        sheet.setText(row, column, values.cell(r, c));
        format.wrap = true;
        format.horizontal = XlsxHorizontal::Center;
    }
    sheet.format(row, column) = format;
}

} // namespace

QString shownNumberFormat(int decimals, const QString& suffix)
{
    QString format = QStringLiteral("0");
    if (decimals > 0)
        format += u'.' + QString(decimals, u'0');
    if (suffix.isEmpty())
        return format;
    // A quote cannot stand inside a quoted text; it goes between two, escaped.
    QStringList pieces;
    for (const QString& piece : suffix.split(u'"'))
        pieces << (piece.isEmpty() ? QString() : u'"' + piece + u'"');
    return format + pieces.join(QStringLiteral("\\\""));
}

XlsxWorkbookWriter indicatorWorkbook(const QString& caption, const QString& setName,
                                     const IndicatorGrid& grid, const IndicatorValues& values)
{
    XlsxWorkbookWriter book;
    XlsxSheet& sheet = book.addSheet();
    sheet.setText(1, 1, caption);
    sheet.setText(2, 1, setName);
    sheet.format(2, 1).bold = true;
    for (int r = 0; r < grid.rowCount; ++r)
        for (int c = 0; c < grid.columnCount; ++c)
            writeGridCell(sheet, grid, values, r, c);
    // The caption and the name run on over column A; the grid starts at B.
    sheet.setColumnWidth(1, 2);
    for (int c = 0; c < grid.columnCount; ++c)
        sheet.setColumnWidth(c + kFirstColumn,
                             sheetWidth(grid.widths.value(c, IndicatorGrid::kDefaultWidth)));
    // A row as tall as the grid's, or as its wrapped texts need: the file keeps a height, and
    // not every spreadsheet fits rows to their text on opening.
    for (int r = 0; r < grid.rowCount; ++r) {
        int lines = 1;
        for (int c = 0; c < grid.columnCount; ++c)
            lines =
                std::max(lines, wrappedLines(r == 0 || c == 0 ? grid.text(r, c) : values.cell(r, c),
                                             sheet.columnWidth(c + kFirstColumn)));
        const int pixels = grid.heights.value(r, IndicatorGrid::kDefaultHeight);
        sheet.setRowHeight(r + kFirstRow, std::max(pixels * 0.75, 15.0 * lines));
    }
    setSheetPrintLayout(sheet, caption + QStringLiteral(" - ") + setName,
                        std::pair{kFirstRow, kFirstRow});
    return book;
}

TabularDocument indicatorDocument(const QString& caption, const QString& setName,
                                  const IndicatorGrid& grid, const IndicatorValues& values)
{
    TabularDocument doc;
    doc.paragraphs << QStringList{caption} << QStringList{setName};
    doc.fitColumns = true;
    int pixels = 0;
    for (int c = 0; c < grid.columnCount; ++c)
        pixels += grid.widths.value(c, IndicatorGrid::kDefaultWidth);
    // A portrait A4 page with the document's margins holds some 6.5 inches of text.
    doc.landscape = pixels > 6.5 * 96 || grid.columnCount > 6;
    for (const QStringList& row : indicatorTable(grid, values)) {
        QStringList cells;
        for (const QString& text : row)
            cells << oneLine(text);
        doc.tableLines << cells.join(u'\t');
    }
    return doc;
}

} // namespace kds
