/*
 * Draws a table as four areas, a fixed corner, a column header, row titles and a grid of data
 * cells, and turns mouse input into signals. Geometry comes from a borrowed TableLayout plus the
 * first visible column and row; painting and hit testing both go through boxRect and cellRect, so
 * they agree on positions. Cell texts and colours are asked of the cellText and cellDecoration
 * callbacks while painting. Clicks, drags and wheel turns are only reported: the canvas does not
 * move its current cell or selection in response, the receiver does so through the setters.
 */
#include "table/tablecanvas.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

namespace kds {

namespace {

const QColor kLineColour(128, 128, 128);
const QColor kAqua(0, 255, 255);
// Over whatever colour a selected cell has, so rule and control colours stay readable.
const QColor kSelectionShade(51, 120, 230, 60);
const QColor kSelectionFrame(20, 70, 170);

} // namespace

TableCanvas::TableCanvas(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt not to erase the background before painting, so paintEvent has to fill the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFont(QFont(QStringLiteral("Arial Cyr"), 9));
}

void TableCanvas::setTableLayout(const TableLayout* layout)
{
    // Only the pointer is kept: the layout must stay alive until another one or null is set. Null
    // leaves an empty canvas.
    m_layout = layout;
    // m_rendered and m_boxColours run parallel to layout->boxes and share its indexes, so they are
    // rebuilt together with it.
    m_rendered.clear();
    m_boxColours.clear();
    if (layout) {
        m_rendered.reserve(layout->boxes.size());
        for (const TitleBox& box : layout->boxes)
            m_rendered << renderTitle(box);
        m_boxColours.fill(Qt::white, layout->boxes.size());
    }
    // Scroll position, current cell and edit text belong to the old table. The reset does not emit
    // topLeftChanged.
    m_leftColumn = m_topRow = 0;
    m_currentColumn = m_currentRow = 0;
    m_editText.clear();
    update();
}

void TableCanvas::clearTable() { setTableLayout(nullptr); }

QRect TableCanvas::cornerRect() const
{
    if (!m_layout)
        return {};
    const TableRecord& t = m_layout->table;
    return QRect(0, 0, m_layout->left(t.fixcols), m_layout->top(t.fixrows));
}

QRect TableCanvas::headerRect() const
{
    if (!m_layout)
        return {};
    const TableRecord& t = m_layout->table;
    const int x = m_layout->left(t.fixcols) + 2;
    const int full = m_layout->left(t.colcount) - m_layout->left(t.fixcols) + 1;
    // As wide as the columns need, but ending 10 pixels before the window's right edge. With fixed
    // columns up to 100, a total of 500 and a window 300 wide, x is 102, full is 401 and the width
    // is 188. A window too narrow gives 0, not a negative width.
    return QRect(x, 0, qMax(0, qMin(full, width() - x - 10)), m_layout->top(t.fixrows));
}

QRect TableCanvas::rowTitlesRect() const
{
    if (!m_layout)
        return {};
    const TableRecord& t = m_layout->table;
    const int y = m_layout->top(t.fixrows) + 2;
    const int full = m_layout->top(t.rowcount) - m_layout->top(t.fixrows) + 2;
    // The same limit downwards, with 3 pixels kept free at the bottom.
    return QRect(0, y, m_layout->left(t.fixcols), qMax(0, qMin(full, height() - 3 - y)));
}

QRect TableCanvas::gridRect() const
{
    if (!m_layout)
        return {};
    const QRect header = headerRect();
    const QRect rows = rowTitlesRect();
    // Takes its size from the header and the row titles, so the columns and rows stay aligned with
    // them. The 2 extra pixels at the left and top hold the frame that gridInterior leaves out.
    return QRect(header.left() - 2, rows.top() - 2, header.width() + 2, rows.height() + 2);
}

QRect TableCanvas::gridInterior() const { return gridRect().adjusted(2, 2, 0, 0); }

int TableCanvas::scrollX() const
{
    const int fc = m_layout->table.fixcols;
    // Scrolling goes by whole columns: the shift is the distance from the first data column to the
    // first visible one. With offsets 100 and 220 it is 120. Needs a layout; callers check for it
    // first.
    return m_layout->left(fc + m_leftColumn) - m_layout->left(fc);
}

int TableCanvas::scrollY() const
{
    const int fr = m_layout->table.fixrows;
    return m_layout->top(fr + m_topRow) - m_layout->top(fr);
}

QRect TableCanvas::blockRect(TitleBlock block) const
{
    switch (block) {
    case TitleBlock::Corner:
        return cornerRect();
    case TitleBlock::RowTitles:
        return rowTitlesRect();
    case TitleBlock::Header:
        return headerRect();
    }
    return {};
}

QPoint TableCanvas::blockOrigin(TitleBlock block) const
{
    const QPoint origin = blockRect(block).topLeft();
    // The header follows sideways scrolling only, the row titles follow vertical scrolling only,
    // and the corner stays put.
    if (block == TitleBlock::Header)
        return origin - QPoint(scrollX(), 0);
    if (block == TitleBlock::RowTitles)
        return origin - QPoint(0, scrollY());
    return origin;
}

QRect TableCanvas::boxRect(int index) const
{
    if (!m_layout || index < 0 || index >= m_layout->boxes.size())
        return {};
    const TitleBox& box = m_layout->boxes.at(index);
    // The result is not cut to the block, so a scrolled box may lie partly or wholly outside it;
    // painting and boxAt clip it themselves.
    return box.rect.translated(blockOrigin(box.block));
}

QRect TableCanvas::cellRect(int column, int row) const
{
    if (!m_layout)
        return {};
    const TableRecord& t = m_layout->table;
    const QRect interior = gridInterior();
    // Data columns and rows count from 0 after the fixed ones. Offsets are read at fixcols +
    // column, but the matching width and height at one index higher. A cell scrolled out gets a
    // rectangle outside the interior.
    const int x = interior.left() + m_layout->left(t.fixcols + column) - m_layout->left(t.fixcols)
                  - scrollX();
    const int y =
        interior.top() + m_layout->top(t.fixrows + row) - m_layout->top(t.fixrows) - scrollY();
    return QRect(x, y, m_layout->width(t.fixcols + column + 1),
                 m_layout->height(t.fixrows + row + 1));
}

void TableCanvas::setTopLeft(int column, int row)
{
    if (!m_layout)
        return;
    // Any request is brought into the table, so callers may pass positions past either end. The
    // inner qMax keeps the range valid when there are no data columns.
    column = qBound(0, column, qMax(0, m_layout->dataColumns() - 1));
    row = qBound(0, row, qMax(0, m_layout->dataRows() - 1));
    // No signal without a real change, which also stops a scroll bar and the canvas from answering
    // each other endlessly.
    if (column == m_leftColumn && row == m_topRow)
        return;
    m_leftColumn = column;
    m_topRow = row;
    update();
    emit topLeftChanged();
}

void TableCanvas::ensureVisible(int column, int row)
{
    if (!m_layout)
        return;
    const QRect interior = gridInterior();
    int left = m_leftColumn;
    int top = m_topRow;
    const int fc = m_layout->table.fixcols;
    const int fr = m_layout->table.fixrows;
    // Where the cell's far edge would fall if the given column were the first visible one.
    auto rightEdge = [&](int first) {
        return interior.left() + m_layout->left(fc + column + 1) - m_layout->left(fc + first) - 1;
    };
    auto bottomEdge = [&](int first) {
        return interior.top() + m_layout->top(fr + row + 1) - m_layout->top(fr + first) - 1;
    };
    if (column < left)
        left = column;
    // Moves on by the fewest columns that bring the right edge in. With an interior 200 wide and
    // columns 80 apart, reaching column 3 from 0 tries edges at 319, 239 and 159 and stops at
    // first column 2. A column wider than the interior ends up first, since the loop stops at the
    // column itself.
    while (left < column && rightEdge(left) > interior.right())
        ++left;
    if (row < top)
        top = row;
    while (top < row && bottomEdge(top) > interior.bottom())
        ++top;
    setTopLeft(left, top);
}

void TableCanvas::setCurrentCell(int column, int row)
{
    // Neither checks the range nor scrolls, and leaves the edit text as it was; the caller pairs
    // it with setEditText and ensureVisible as needed.
    m_currentColumn = column;
    m_currentRow = row;
    update();
}

void TableCanvas::setEditText(const QString& text)
{
    m_editText = text;
    // Typing changes just the current cell, so only that cell and a pixel around it are repainted.
    update(cellRect(m_currentColumn, m_currentRow).adjusted(-1, -1, 1, 1));
}

void TableCanvas::setCaretShown(bool shown)
{
    m_caretShown = shown;
    update();
}

void TableCanvas::setEditing(bool editing)
{
    if (m_editing == editing)
        return;
    m_editing = editing;
    update(cellRect(m_currentColumn, m_currentRow).adjusted(-1, -1, 1, 1));
}

void TableCanvas::setSelection(const CellRange& range)
{
    if (m_selection == range)
        return;
    m_selection = range;
    update();
}

void TableCanvas::setShowing(bool showing)
{
    m_showing = showing;
    update();
}

void TableCanvas::setFiguresShown(bool shown)
{
    m_figuresShown = shown;
    update();
}

void TableCanvas::highlight(int column, int row, const QColor& colour)
{
    if (!m_layout)
        return;
    for (int i = 0; i < m_layout->boxes.size(); ++i) {
        const TitleBox& box = m_layout->boxes.at(i);
        // A title spanning several rows or columns is hit by each one it covers. Titles coloured
        // earlier keep their colour until they are highlighted again with another, and corner
        // boxes are not affected.
        const bool hit = (box.block == TitleBlock::RowTitles && box.covers(row))
                         || (box.block == TitleBlock::Header && box.covers(column));
        if (hit && m_boxColours.at(i) != colour) {
            m_boxColours[i] = colour;
            update(boxRect(i));
        }
    }
}

bool TableCanvas::cellAt(const QPoint& point, int* column, int* row) const
{
    // Testing the interior first keeps points over titles, the frame or the free margins from
    // matching a cell. The outputs are written only when both a column and a row are found.
    if (!m_layout || !gridInterior().contains(point))
        return false;
    int c = -1;
    for (int i = m_leftColumn; i < m_layout->dataColumns(); ++i) {
        const QRect r = cellRect(i, m_topRow);
        if (r.left() > point.x())
            break;
        // The extra pixel counts the line after a cell as part of it, so a click on the line is
        // not lost. The loop goes on after a match until a cell starts beyond the point, so the
        // later of two matches wins.
        if (point.x() <= r.right() + 1)
            c = i;
    }
    int rr = -1;
    for (int j = m_topRow; j < m_layout->dataRows(); ++j) {
        const QRect r = cellRect(m_leftColumn, j);
        if (r.top() > point.y())
            break;
        if (point.y() <= r.bottom() + 1)
            rr = j;
    }
    if (c < 0 || rr < 0)
        return false;
    *column = c;
    *row = rr;
    return true;
}

int TableCanvas::boxAt(const QPoint& point) const
{
    if (!m_layout)
        return -1;
    for (int i = 0; i < m_layout->boxes.size(); ++i) {
        // A scrolled box is visible only inside its block.
        const QRect visible = boxRect(i).intersected(blockRect(m_layout->boxes.at(i).block));
        if (visible.contains(point))
            return i;
    }
    return -1;
}

void TableCanvas::refreshBox(int index)
{
    if (!m_layout || index < 0 || index >= m_layout->boxes.size() || index >= m_rendered.size())
        return;
    // Titles are rendered ahead of painting, so a changed box shows its new look only after this
    // call. Its colour is kept.
    m_rendered[index] = renderTitle(m_layout->boxes.at(index));
    update(boxRect(index));
}

int TableCanvas::linesWidth() const
{
    const TableRecord& t = m_layout->table;
    // Width of the columns from the first visible one to the table's end. It shrinks while
    // scrolling and may be less than the area, which is how painting knows where the table stops.
    return m_layout->left(t.colcount) - m_layout->left(t.fixcols) + 1 - scrollX();
}

int TableCanvas::linesHeight() const
{
    const TableRecord& t = m_layout->table;
    return m_layout->top(t.rowcount) - m_layout->top(t.fixrows) + 2 - scrollY();
}

void TableCanvas::paintBlock(QPainter& painter, TitleBlock block, const QRect& clip)
{
    const QRect area = blockRect(block);
    if (area.isEmpty() || !area.intersects(clip))
        return;
    painter.save();
    // Without the clip, boxes scrolled partly out would be drawn over the neighbouring areas.
    painter.setClipRect(area);
    // Grid lines show between the boxes; past the last box (scrolled) the window shows.
    painter.fillRect(area, palette().window());
    QRect lines = area;
    if (block == TitleBlock::Header)
        lines.setWidth(qMin(area.width(), linesWidth()));
    if (block == TitleBlock::RowTitles)
        lines.setHeight(qMin(area.height(), linesHeight()));
    // The whole extent is filled with the line colour and the boxes go on top; the gaps left
    // between them form the lines.
    painter.fillRect(lines, kLineColour);
    for (int i = 0; i < m_layout->boxes.size(); ++i) {
        if (m_layout->boxes.at(i).block != block)
            continue;
        const QRect r = boxRect(i);
        if (r.intersects(clip) && r.intersects(area))
            paintTitle(painter, m_rendered.at(i), r, m_boxColours.at(i));
    }
    painter.restore();
}

void TableCanvas::paintGrid(QPainter& painter, const QRect& clip)
{
    const QRect grid = gridRect();
    if (grid.isEmpty() || !grid.intersects(clip))
        return;
    painter.save();
    painter.setClipRect(grid);
    painter.fillRect(grid, Qt::white);
    // The frame and every cell with the line after it; past the last cell the grid is white.
    painter.fillRect(
        grid.intersected(QRect(grid.topLeft(), QSize(linesWidth() + 2, linesHeight()))),
        kLineColour);
    const QRect interior = gridInterior();
    // The grey border painted so far lies outside the interior, so narrowing the clip keeps cells
    // and selection from covering it.
    painter.setClipRect(interior);
    const QFontMetrics fm(font());
    for (int r = m_topRow; r < m_layout->dataRows(); ++r) {
        const QRect rowProbe = cellRect(m_leftColumn, r);
        // Rows run downwards, so nothing after this one can be visible; the column loop ends the
        // same way at the right edge.
        if (rowProbe.top() > interior.bottom())
            break;
        for (int c = m_leftColumn; c < m_layout->dataColumns(); ++c) {
            const QRect cell = cellRect(c, r);
            if (cell.left() > interior.right())
                break;
            // Skipping cells outside the exposed area also saves their callbacks, which matters
            // when a single cell is repainted.
            if (!cell.intersects(clip))
                continue;
            const bool current = c == m_currentColumn && r == m_currentRow;
            const CellDecoration look = cellDecoration ? cellDecoration(c, r) : CellDecoration();
            const QColor background =
                look.background.isValid() ? look.background : QColor(Qt::white);
            // The current cell is aqua whatever its decoration says, and is left out of the
            // selection shade so it stands out within a range.
            painter.fillRect(cell, current ? kAqua : background);
            if (!current && m_selection.cellCount() > 1 && m_selection.contains(c, r))
                painter.fillRect(cell, kSelectionShade);
            // Backgrounds are drawn even when the figures are held back.
            if (m_showing || !m_figuresShown)
                continue;
            // The current cell shows the text being edited, not the one cellText would give. A
            // missing callback leaves the other cells blank.
            const QString text = current ? m_editText : (cellText ? cellText(c, r) : QString());
            QFont cellFont = font();
            cellFont.setBold(look.mark.isValid());
            painter.setFont(cellFont);
            painter.setPen(look.mark.isValid() ? look.mark : QColor(Qt::black));
            painter.drawText(cell, Qt::AlignCenter, text);
            if (current && m_caretShown && m_editing && hasFocus()) {
                const int textWidth = fm.horizontalAdvance(text);
                // The text is centred, so its right end lies at half of cell width plus text
                // width: a cell 100 wide with a text of 40 puts the caret at 71 from the cell's
                // left.
                const int x = cell.left() + (cell.width() + textWidth) / 2 + 1;
                const int h = fm.height();
                const int y = cell.top() + (cell.height() - h) / 2;
                painter.drawLine(x, y, x, y + h - 1);
            }
        }
    }
    // Drawn after all cells, which would otherwise paint over it.
    paintSelectionFrame(painter);
    painter.restore();
}

void TableCanvas::paintSelectionFrame(QPainter& painter)
{
    // A single cell needs no frame, as the current cell has its own colour.
    if (m_selection.cellCount() <= 1 || m_showing)
        return;
    const QRect first = cellRect(m_selection.left, m_selection.top);
    const QRect last = cellRect(m_selection.right, m_selection.bottom);
    painter.setPen(QPen(kSelectionFrame, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(first.topLeft(), last.bottomRight()).adjusted(0, 0, 1, 1));
}

void TableCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Covers the margins and the space beyond the table, and is all that is painted without a
    // layout.
    painter.fillRect(event->rect(), palette().window());
    if (!m_layout)
        return;
    paintBlock(painter, TitleBlock::Corner, event->rect());
    paintBlock(painter, TitleBlock::Header, event->rect());
    paintBlock(painter, TitleBlock::RowTitles, event->rect());
    paintGrid(painter, event->rect());
}

void TableCanvas::mousePressEvent(QMouseEvent* event)
{
    int column = 0;
    int row = 0;
    // Comes before the button test, so a press of any button takes the focus.
    setFocus();
    const QPoint point = event->position().toPoint();
    if (event->button() != Qt::LeftButton)
        return;
    if (cellAt(point, &column, &row)) {
        m_lastDragged = QPoint(column, row);
        // Shift with a press is reported as a drag, so the receiver can extend the range to this
        // cell as if the mouse had been pulled there.
        if (event->modifiers() & Qt::ShiftModifier)
            emit cellDragged(column, row);
        else
            emit cellClicked(column, row);
        return;
    }
    // Marks that no drag began in the grid; moves are then ignored until a press lands on a cell.
    m_lastDragged = QPoint(-1, -1);
    if (const int box = boxAt(point); box >= 0)
        emit titleClicked(box);
}

void TableCanvas::mouseMoveEvent(QMouseEvent* event)
{
    int column = 0;
    int row = 0;
    if (!(event->buttons() & Qt::LeftButton) || m_lastDragged.x() < 0
        || !cellAt(event->position().toPoint(), &column, &row))
        return;
    // Moves within one cell are dropped, so the signal comes once for each cell entered.
    if (QPoint(column, row) == m_lastDragged)
        return;
    m_lastDragged = QPoint(column, row);
    emit cellDragged(column, row);
}

void TableCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Gives the point in widget pixels; cellAt and boxAt can resolve it.
    emit doubleClicked(event->position().toPoint());
}

void TableCanvas::wheelEvent(QWheelEvent* event)
{
    // One wheel notch is 120 units, and turning it away from the user is positive. The sign is
    // flipped to count rows downwards: 240 emits wheelRows(-2).
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        emit wheelRows(-steps);
    // Keeps the event from being passed on to the parent widget.
    event->accept();
}

// Returning false makes Qt treat Tab as an ordinary key press instead of moving the focus.
bool TableCanvas::focusNextPrevChild(bool)
{
    // Tab and Shift+Tab walk the tables, not the window's widgets.
    return false;
}

} // namespace kds
