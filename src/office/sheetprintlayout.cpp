/*
 * Derives a sheet's page setup from its used range, column widths and row heights, and can store
 * the result in the sheet. The setup is a snapshot, so it has to be made after the cells, merges
 * and sizes are in place.
 */
#include "office/sheetprintlayout.h"

#include <algorithm>
#include <cmath>

namespace kds {

namespace {

// A column of w characters is w digits of 7 pixels and 5 pixels of padding; a pixel is 3/4 of
// a point.
double columnPoints(double characters)
{
    // Ten characters give trunc(70.5) + 5 = 75 pixels, or 56.25 points. A column of zero width
    // takes no padding either.
    return characters <= 0 ? 0 : (std::trunc(characters * 7 + 0.5) + 5) * 0.75;
}

// The longest caption the header takes; the rest of it is cut.
constexpr qsizetype kLongestHeaderCaption = 200;

QString headerCaption(const QString& caption)
{
    // Line breaks and runs of spaces become single spaces, keeping the header on one line.
    QString text = caption.simplified();
    if (text.size() > kLongestHeaderCaption)
        text = text.left(kLongestHeaderCaption - 1) + QChar(0x2026);
    // A single ampersand starts a header code, so a literal one is doubled. Doing it after the cut
    // means no pair is split there, though the result may exceed the caption limit.
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace

double sheetWidthPoints(const XlsxSheet& sheet, const XlsxRange& range)
{
    double width = 0;
    for (int c = range.firstColumn; c <= range.lastColumn; ++c)
        width += columnPoints(sheet.columnWidth(c));
    return width;
}

double sheetHeightPoints(const XlsxSheet& sheet, const XlsxRange& range)
{
    double height = 0;
    for (int r = range.firstRow; r <= range.lastRow; ++r)
        height += sheet.rowHeight(r);
    return height;
}

XlsxPageSetup sheetPrintLayout(const XlsxSheet& sheet, const QString& caption,
                               std::optional<std::pair<int, int>> titleRows,
                               std::optional<std::pair<int, int>> tableEnd)
{
    XlsxPageSetup setup;
    XlsxRange used = sheet.usedRange();
    if (tableEnd) {
        // The end only moves outwards: a range ending at (10, 5) with a table end of (14, 4) ends
        // at (14, 5).
        used.lastRow = std::max(used.lastRow, tableEnd->first);
        used.lastColumn = std::max(used.lastColumn, tableEnd->second);
    }
    setup.landscape = sheetWidthPoints(sheet, used) > sheetHeightPoints(sheet, used);
    setup.fitToPagesWide = 1;
    if (titleRows && titleRows->first >= 1 && titleRows->first <= titleRows->second)
        setup.repeatedRows = titleRows;
    // An unused sheet reports 0 as its last row and column, a position setPageSetup() would throw
    // on.
    if (used.lastRow >= used.firstRow && used.lastColumn >= used.firstColumn)
        setup.printArea = used;
    // The spreadsheet's "narrow" margins.
    setup.marginLeft = setup.marginRight = 0.25;
    setup.marginTop = setup.marginBottom = 0.75;
    setup.marginHeader = setup.marginFooter = 0.3;
    setup.centredHorizontally = true;
    if (!caption.trimmed().isEmpty())
        setup.header = QStringLiteral("&C") + headerCaption(caption);
    setup.footer = QStringLiteral("&CСтраница &P из &N");
    return setup;
}

void setSheetPrintLayout(XlsxSheet& sheet, const QString& caption,
                         std::optional<std::pair<int, int>> titleRows,
                         std::optional<std::pair<int, int>> tableEnd)
{
    sheet.setPageSetup(sheetPrintLayout(sheet, caption, titleRows, tableEnd));
}

} // namespace kds
