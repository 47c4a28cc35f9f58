/*
 * Reads and edits a WordprocessingML table directly in its DOM tree, so a change to a row or cell
 * is a change to the document itself. Two ways of counting are used. Lookups and edits take a row
 * number and the position of a cell among its row's tc elements, both from 1, and pass through the
 * range checks in row() and cell(). The grid view instead works out columns from spans, skipped
 * columns and merges, so its column numbers can differ from those cell positions.
 */
#include "office/docxtable.h"

#include "common/kdserror.h"
#include "office/wordml.h"

#include <algorithm>

namespace kds {

using namespace wordml;

namespace {

int intAttr(const QDomElement& e, const QString& name, int fallback)
{
    bool ok = false;
    const int value = attr(e, name).toInt(&ok);
    return ok ? value : fallback;
}

QDomElement cellProperties(const QDomElement& tc) { return child(tc, QStringLiteral("tcPr")); }

// At least 1 even for a zero, negative or unreadable value, so that column counting moves forward
// with each cell.
int gridSpan(const QDomElement& tc)
{
    const QDomElement span = child(cellProperties(tc), QStringLiteral("gridSpan"));
    return span.isNull() ? 1 : std::max(1, intAttr(span, QStringLiteral("val"), 1));
}

// A cell that continues a vertical merge started above it.
bool continuesVerticalMerge(const QDomElement& tc)
{
    // A vMerge without a val attribute also counts as a continuation; only "restart" begins a
    // merge.
    const QDomElement merge = child(cellProperties(tc), QStringLiteral("vMerge"));
    return !merge.isNull() && attr(merge, QStringLiteral("val")) != QLatin1String("restart");
}

bool continuesHorizontalMerge(const QDomElement& tc)
{
    const QDomElement merge = child(cellProperties(tc), QStringLiteral("hMerge"));
    return !merge.isNull() && attr(merge, QStringLiteral("val")) != QLatin1String("restart");
}

int gridBefore(const QDomElement& tr)
{
    const QDomElement before =
        child(child(tr, QStringLiteral("trPr")), QStringLiteral("gridBefore"));
    return before.isNull() ? 0 : std::max(0, intAttr(before, QStringLiteral("val"), 0));
}

} // namespace

// Finds a cell only by its top left position; a position covered by a merge gives nullptr. The
// pointer refers into cells and holds only while that list is unchanged.
const DocxGridCell* DocxTableGrid::startingAt(int row, int column) const
{
    for (const DocxGridCell& c : cells)
        if (c.row == row && c.column == column)
            return &c;
    return nullptr;
}

int DocxTable::rowCount() const { return int(children(m_table, QStringLiteral("tr")).size()); }

// Rows may reach past the declared grid, so the larger count wins: with 3 gridCol elements and a
// row that skips 1 column and has cells spanning 2 and 1, the result is 4.
int DocxTable::columnCount() const
{
    const int declared =
        int(children(child(m_table, QStringLiteral("tblGrid")), QStringLiteral("gridCol")).size());
    int widest = 0;
    for (const QDomElement& tr : children(m_table, QStringLiteral("tr"))) {
        int width = gridBefore(tr);
        for (const QDomElement& tc : children(tr, QStringLiteral("tc")))
            width += gridSpan(tc);
        widest = std::max(widest, width);
    }
    return std::max(declared, widest);
}

int DocxTable::cellCount(int r) const { return int(children(row(r), QStringLiteral("tc")).size()); }

QDomElement DocxTable::row(int r) const
{
    const QList<QDomElement> rows = children(m_table, QStringLiteral("tr"));
    if (r < 1 || r > rows.size())
        throw KdsError(QStringLiteral("В таблице %1 нет строки %2").arg(m_number).arg(r));
    return rows.at(r - 1);
}

// c counts tc elements, not grid columns: after a first cell spanning 2 columns, c = 2 is the cell
// at grid column 3. A cell covered from above is refused, because the text shown there belongs to
// the cell that starts the merge.
QDomElement DocxTable::cell(int r, int c) const
{
    const QList<QDomElement> cells = children(row(r), QStringLiteral("tc"));
    if (c < 1 || c > cells.size())
        throw KdsError(QStringLiteral("В таблице %1 нет ячейки (строка %2, столбец %3)")
                           .arg(m_number)
                           .arg(r)
                           .arg(c));
    const QDomElement tc = cells.at(c - 1);
    if (continuesVerticalMerge(tc))
        throw KdsError(
            QStringLiteral("Ячейка (строка %2, столбец %3) таблицы %1 закрыта объединенной ячейкой")
                .arg(m_number)
                .arg(r)
                .arg(c));
    return tc;
}

QString DocxTable::cellText(int r, int c) const { return blockText(cell(r, c)); }

void DocxTable::setCellText(int r, int c, const QString& text)
{
    QDomElement tc = cell(r, c);
    QDomDocument doc = tc.ownerDocument();
    QList<QDomElement> paragraphs = children(tc, QStringLiteral("p"));
    QDomElement first =
        paragraphs.isEmpty() ? create(doc, QStringLiteral("p")) : paragraphs.first();
    // The new text takes the formatting of the first run or, without runs, that of the paragraph
    // mark. It must be read before the loops below remove the runs.
    const QDomElement firstRun = descendant(first, QStringLiteral("r"));
    const QDomElement runProperties =
        firstRun.isNull() ? child(child(first, QStringLiteral("pPr")), QStringLiteral("rPr"))
                          : child(firstRun, QStringLiteral("rPr"));
    const QDomElement kept =
        runProperties.isNull() ? QDomElement() : runProperties.cloneNode(true).toElement();

    // Everything but the cell's properties goes: the text becomes its only paragraph.
    for (QDomNode n = tc.firstChild(); !n.isNull();) {
        // Taken before the removal, since a removed node no longer leads to its siblings.
        QDomNode next = n.nextSibling();
        if (!is(n, QStringLiteral("tcPr")) && n != first)
            tc.removeChild(n);
        n = next;
    }
    for (QDomNode n = first.firstChild(); !n.isNull();) {
        QDomNode next = n.nextSibling();
        if (!is(n, QStringLiteral("pPr")))
            first.removeChild(n);
        n = next;
    }
    // Only a newly created paragraph has no parent yet. It is added even for empty text, as a cell
    // needs a paragraph.
    if (first.parentNode().isNull())
        tc.appendChild(first);
    if (!text.isEmpty())
        first.appendChild(textRun(doc, text, kept));
}

// The new row is a copy of the last one, so it keeps that row's cell widths and formatting. Texts
// go to cells in order: missing ones leave cells empty, surplus ones are ignored.
void DocxTable::appendRow(const QStringList& texts)
{
    const QList<QDomElement> rows = children(m_table, QStringLiteral("tr"));
    if (rows.isEmpty())
        throw KdsError(QStringLiteral("Таблица %1 пуста").arg(m_number));
    QDomElement copy = rows.last().cloneNode(true).toElement();
    // Without this the copied cells would continue the merge above, and setCellText would throw on
    // them through cell().
    for (QDomElement tc : children(copy, QStringLiteral("tc"))) {
        QDomElement tcPr = cellProperties(tc);
        if (!tcPr.isNull())
            removeChildren(tcPr, QStringLiteral("vMerge"));
    }
    m_table.appendChild(copy);
    const int r = int(rows.size()) + 1;
    const int cells = cellCount(r);
    for (int c = 1; c <= cells; ++c)
        setCellText(r, c, c <= texts.size() ? texts.at(c - 1) : QString());
}

DocxTableGrid DocxTable::grid() const
{
    DocxTableGrid grid;
    grid.columnCount = columnCount();
    const QList<QDomElement> rows = children(m_table, QStringLiteral("tr"));
    grid.rowCount = int(rows.size());
    for (int r = 1; r <= grid.rowCount; ++r) {
        const QDomElement& tr = rows.at(r - 1);
        int column = gridBefore(tr) + 1;
        for (const QDomElement& tc : children(tr, QStringLiteral("tc"))) {
            const int span = gridSpan(tc);
            // The merge grows by one row at a time: a cell at row 1 gets lastRow 2 from row 2,
            // then 3 from row 3. Requiring lastRow to be r - 1 keeps out merges that ended earlier
            // in the same column.
            if (continuesVerticalMerge(tc)) {
                for (DocxGridCell& above : grid.cells)
                    if (above.column == column && above.lastRow == r - 1) {
                        above.lastRow = r;
                        break;
                    }
            } else if (continuesHorizontalMerge(tc) && !grid.cells.isEmpty()
                       && grid.cells.last().row == r) {
                // The row check in the condition stops a row's first cell from widening the last
                // cell of the previous row; such a cell is added as an ordinary one.
                grid.cells.last().lastColumn = column + span - 1;
            } else {
                // Last row and column are inclusive: a cell at column 2 with span 2 ends at column
                // 3.
                grid.cells.append({blockText(tc), r, column, r, column + span - 1});
            }
            // Continuation cells advance the column too, so the cells after them keep their true
            // grid position.
            column += span;
        }
    }
    return grid;
}

} // namespace kds
