/*
 * Carries a table's stored sizes, titles and figures over to a spreadsheet sheet.
 * readStoredSheetLayout fetches the raw records, sheetLayout turns them into sheet positions and
 * formats under the given rules, and writeSheetLayout puts the result on the sheet. Stored index n
 * becomes sheet index n + 1, and the caption goes into cell (1, 1). Figures are not shifted here,
 * so they must arrive in sheet coordinates.
 */
#include "table/tablesheetlayout.h"

#include "common/kdserror.h"
#include "office/sheetprintlayout.h"
#include "storage/sql.h"

#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kds {

namespace {

// Returns index and size as stored, with no range check or conversion; sheetLayout does both.
QList<std::pair<int, double>> readSizes(const QSqlDatabase& main, int tableId, bool columns)
{
    // A size stored twice for one index: the later record holds, as the sheet keeps the last
    // width set.
    QSqlQuery q = sql::exec(
        main,
        columns ? QStringLiteral("SELECT \"column\", width FROM columns WHERE \"table\" = ? ORDER "
                                 "BY \"column\", rowid")
                : QStringLiteral("SELECT \"row\", height FROM rows WHERE \"table\" = ? ORDER BY "
                                 "\"row\", rowid"),
        {tableId});
    QList<std::pair<int, double>> sizes;
    while (sql::next(q))
        sizes << std::pair<int, double>{q.value(0).toInt(), q.value(1).toDouble()};
    return sizes;
}

// Knows capital letters only. Any other character gives no value, and the format's vertical
// alignment is then unset.
std::optional<XlsxVertical> verticalOf(QChar c)
{
    switch (c.unicode()) {
    case 'B':
        return XlsxVertical::Bottom;
    case 'C':
        return XlsxVertical::Center;
    case 'J':
        return XlsxVertical::Justify;
    case 'T':
        return XlsxVertical::Top;
    }
    return std::nullopt;
}

std::optional<XlsxHorizontal> horizontalOf(QChar c)
{
    switch (c.unicode()) {
    case 'C':
        return XlsxHorizontal::Center;
    case 'J':
        return XlsxHorizontal::Justify;
    case 'L':
        return XlsxHorizontal::Left;
    case 'R':
        return XlsxHorizontal::Right;
    }
    return std::nullopt;
}

// Both ends of a range belong to it: rows 2..3 and 3..4 overlap in row 3, while 2..3 and 4..5 do
// not.
bool overlaps(const XlsxRange& a, const XlsxRange& b)
{
    return a.firstRow <= b.lastRow && b.firstRow <= a.lastRow && a.firstColumn <= b.lastColumn
           && b.firstColumn <= a.lastColumn;
}

bool isRegion(const TitleRecord& t) { return t.unionSc != t.unionEc || t.unionSr != t.unionEr; }

// Places titles by the corner of their merged region and drops any that touches a cell already
// taken. The order of the input therefore decides the winner; readTitleRecords delivers column,
// then row order.
QList<SheetTitle> firstKeptTitles(const QList<TitleRecord>& titles, bool anyCase)
{
    QList<SheetTitle> placed;
    std::vector<XlsxRange> written;
    for (const TitleRecord& title : titles) {
        // Skips regions that start before index 1 or end before they start.
        if (title.unionSc < 1 || title.unionSr < 1 || title.unionEc < title.unionSc
            || title.unionEr < title.unionSr)
            continue;
        // A region of row 1, columns 2..4 becomes row 2, columns 3..5 on the sheet.
        const XlsxRange range{title.unionSr + 1, title.unionSc + 1, title.unionEr + 1,
                              title.unionEc + 1};
        if (std::any_of(written.begin(), written.end(),
                        [&](const XlsxRange& w) { return overlaps(w, range); }))
            continue;
        written.push_back(range);
        placed << SheetTitle{range.firstRow,
                             range.firstColumn,
                             title.text,
                             range,
                             range.lastRow > range.firstRow || range.lastColumn > range.firstColumn,
                             sheetTitleFormat(title, anyCase)};
    }
    return placed;
}

// Places titles by their own cell rather than the region's corner. Only an exact repeat of a
// merged region is skipped; other titles on the same cells all stay in the list, and
// writeSheetLayout writes them in that order.
QList<SheetTitle> laterReplacingTitles(const QList<TitleRecord>& titles, bool anyCase)
{
    QList<SheetTitle> placed;
    QSet<QString> regions;
    for (const TitleRecord& t : titles) {
        if (t.row < 0 || t.column < 0)
            continue;
        if (isRegion(t)) {
            if (regions.contains(t.regionKey()))
                continue;
            regions.insert(t.regionKey());
        }
        SheetTitle title{t.row + 1, t.column + 1, t.text, {}, false, sheetTitleFormat(t, anyCase)};
        title.range = {title.row, title.column, title.row, title.column};
        // A region that ends above or left of the title's own cell cannot be merged from there, so
        // the title stays a single cell. A title at row 3, column 2 whose region ends at row 4,
        // column 2 covers sheet rows 4..5 of column 3.
        if (isRegion(t) && t.unionEr + 1 >= title.row && t.unionEc + 1 >= title.column) {
            title.range.lastRow = t.unionEr + 1;
            title.range.lastColumn = t.unionEc + 1;
            title.merged = true;
        }
        placed << title;
    }
    return placed;
}

} // namespace

StoredSheetLayout readStoredSheetLayout(const QSqlDatabase& main, int tableId)
{
    StoredSheetLayout layout;
    layout.columnWidths = readSizes(main, tableId, true);
    layout.rowHeights = readSizes(main, tableId, false);
    layout.titles = readTitleRecords(main, tableId);
    QSqlQuery q = sql::exec(
        main, QStringLiteral("SELECT fixrows, rowcount, colcount FROM tables WHERE ident = ?"),
        {tableId});
    // Without a table record, the title rows and last cell keep their defaults.
    if (sql::next(q)) {
        layout.titleRows = q.value(0).toInt();
        // Row first, then column, the order used for cells throughout this code.
        layout.lastCell = {q.value(1).toInt(), q.value(2).toInt()};
    }
    return layout;
}

// Converts a stored width to a whole number of sheet width units, never below the given minimum. A
// width of 56.25 gives 52.5 / 5.25 = 10, while 0 rounds to -1 and yields the minimum.
double sheetColumnWidth(double width, double narrowest)
{
    return std::max(narrowest, double(std::lround((width - 3.75) / 5.25)));
}

// Reads the alignment code by position: vertical, horizontal, rotation, indent. "TL13" means top,
// left, turned 90 degrees, indent 3. A shorter code is allowed: missing alignments stay unset, and
// missing rotation and indent become 0.
XlsxFormat sheetTitleFormat(const TitleRecord& title, bool alignmentInAnyCase)
{
    XlsxFormat f;
    // "@" is the spreadsheet's text format, so a title made of digits is not treated as a number.
    f.numberFormat = QStringLiteral("@");
    f.wrap = true;
    f.fontName = title.fontName;
    f.fontSize = title.fontSize;
    f.bold = title.bold;
    f.italic = title.italic;
    // Without this folding, lower-case letters match nothing and leave the alignment unset.
    const QString code = alignmentInAnyCase ? title.tchars.toUpper() : title.tchars;
    if (code.size() > 0)
        f.vertical = verticalOf(code.at(0));
    if (code.size() > 1)
        f.horizontal = horizontalOf(code.at(1));
    f.rotation = code.size() > 2 && code.at(2) == u'1' ? 90 : 0;
    f.indent = code.size() > 3 && code.at(3).isDigit() ? code.at(3).digitValue() : 0;
    return f;
}

SheetLayout sheetLayout(const StoredSheetLayout& stored, const TableSheetRules& rules)
{
    SheetLayout layout;
    layout.rules = rules;
    // Still a count in table rows; writeSheetLayout shifts it when it builds the range. Negative
    // stored values count as 0 here and below.
    layout.titleRows = std::max(0, stored.titleRows);
    // A table of 20 rows and 6 columns ends at sheet cell (21, 7).
    layout.lastCell = {std::max(0, stored.lastCell.first) + 1,
                       std::max(0, stored.lastCell.second) + 1};
    // Index 0 is accepted and lands in sheet column 1; negative indexes are dropped.
    for (const auto& [column, width] : stored.columnWidths)
        if (column >= 0)
            layout.columnWidths.append(
                {column + 1, sheetColumnWidth(width, rules.narrowestColumn)});
    for (const auto& [row, height] : stored.rowHeights)
        if (row >= 0)
            layout.rowHeights.append({row + 1, height});
    layout.titles = rules.titleRegions == TitleRegions::FirstKept
                        ? firstKeptTitles(stored.titles, rules.alignmentInAnyCase)
                        : laterReplacingTitles(stored.titles, rules.alignmentInAnyCase);
    return layout;
}

// Figures are written after titles, and the line end is worked out only once both are in place,
// because it may depend on the used range.
void writeSheetLayout(XlsxSheet& sheet, const QString& caption, const SheetLayout& layout,
                      const QList<TableFigure>& figures)
{
    const TableSheetRules& rules = layout.rules;
    sheet.setText(1, 1, caption);
    for (const auto& [column, width] : layout.columnWidths)
        sheet.setColumnWidth(column, width);
    for (const auto& [row, height] : layout.rowHeights)
        sheet.setRowHeight(row, height);
    for (const SheetTitle& title : layout.titles) {
        sheet.setText(title.row, title.column, title.text);
        sheet.setFormat(title.range, title.format);
        if (title.merged)
            sheet.merge(title.range);
    }
    XlsxFormat number;
    if (rules.figureFormat)
        number.numberFormat = *rules.figureFormat;
    for (const TableFigure& f : figures) {
        sheet.setNumber(f.row, f.column, f.value);
        // Replaces the cell's whole format, not just its number format, including what a title set
        // there.
        if (rules.figureFormat)
            sheet.format(f.row, f.column) = number;
    }
    std::pair<int, int> end;
    // An end given by the rules takes precedence; otherwise the lines reach the last used row and
    // column.
    if (rules.linesEnd) {
        end = *rules.linesEnd;
    } else {
        const XlsxRange used = sheet.usedRange();
        end = {used.lastRow, used.lastColumn};
    }
    // Nothing is lined when the end lies above or left of (2, 2).
    sheet.setBorders({2, 2, end.first, end.second});
    if (rules.frozenAt)
        sheet.freezePanes(rules.frozenAt->first, rules.frozenAt->second);
    std::optional<std::pair<int, int>> titleRows;
    // Title rows start below the caption: 3 of them give sheet rows 2..4. With none, no range is
    // passed on.
    if (layout.titleRows > 0)
        titleRows = std::pair{2, layout.titleRows + 1};
    setSheetPrintLayout(sheet, caption, titleRows, layout.lastCell);
}

// A rename that fails with KdsError does not stop the export; other exceptions still reach the
// caller.
void nameSheet(XlsxWorkbookWriter& book, XlsxSheet& sheet, const QString& name)
{
    try {
        book.renameSheet(sheet, name);
    } catch (const KdsError&) {
        // The sheet keeps the name the workbook gave it.
    }
}

} // namespace kds
