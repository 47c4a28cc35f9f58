// The selected rectangle of the table editor: by mouse, Shift+arrows and the titles of rows and
// graphs; its figures summed in the status bar and cleared with Delete.
#include "table/tableeditorwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/programstate.h"
#include "table/cellstore.h"
#include "table/tablecanvas.h"

#include <QLabel>

namespace kds {

// The rectangle is not stored: it is worked out each time from m_anchor and the canvas's current
// cell, which may be any two opposite corners.
CellRange TableEditorWindow::selection() const
{
    return CellRange::spanning(m_anchor, QPoint(m_canvas->currentColumn(), m_canvas->currentRow()));
}

void TableEditorWindow::extendSelection(int column, int row) { moveCurrent(column, row, true); }

void TableEditorWindow::selectRows(int first, int last)
{
    if (m_layout.dataColumns() <= 0 || m_layout.dataRows() <= 0)
        return;
    // With ten rows, a request for -2 to 20 becomes 0 to 9. The last row is bounded below by the
    // first, so 5 to 3 becomes row 5 alone.
    first = qBound(0, first, m_layout.dataRows() - 1);
    last = qBound(first, last, m_layout.dataRows() - 1);
    selectCell(0, first);
    // The current cell sits at the start of the first row and the anchor at the far corner. The
    // anchor is set after selectCell, so that its value is the one that counts for showSelection.
    m_anchor = QPoint(m_layout.dataColumns() - 1, last);
    showSelection();
}

void TableEditorWindow::selectColumns(int first, int last)
{
    if (m_layout.dataColumns() <= 0 || m_layout.dataRows() <= 0)
        return;
    first = qBound(0, first, m_layout.dataColumns() - 1);
    last = qBound(first, last, m_layout.dataColumns() - 1);
    selectCell(first, 0);
    m_anchor = QPoint(last, m_layout.dataRows() - 1);
    showSelection();
}

void TableEditorWindow::selectAll() { selectRows(0, m_layout.dataRows() - 1); }

// A click on a row title selects the rows it covers, on a graph title the graphs, on the
// corner the whole table.
void TableEditorWindow::titleClicked(int boxIndex)
{
    if (boxIndex < 0 || boxIndex >= m_layout.boxes.size())
        return;
    const TitleBox& box = m_layout.boxes.at(boxIndex);
    const TableRecord& t = m_layout.table;
    switch (box.block) {
    case TitleBlock::RowTitles:
        // Turns title positions into zero-based data rows: with three fixed rows, a title spanning
        // 4 to 6 selects rows 0 to 2.
        selectRows(box.spanFirst - t.fixrows - 1, box.spanLast - t.fixrows - 1);
        break;
    case TitleBlock::Header:
        selectColumns(box.spanFirst - t.fixcols - 1, box.spanLast - t.fixcols - 1);
        break;
    case TitleBlock::Corner:
        selectAll();
        break;
    }
}

QString TableEditorWindow::selectionSummary() const
{
    if (!hasFigures() || !m_plan.showFigures)
        return QString();
    return summaryText(
        summarise(m_figures, selection(), m_layout.table.fixcols, m_layout.table.fixrows));
}

void TableEditorWindow::showSelection()
{
    // Without figures an empty range is passed, which removes the frame of an earlier selection.
    m_canvas->setSelection(hasFigures() ? selection() : CellRange());
    m_summary->setText(selectionSummary());
}

void TableEditorWindow::clearSelectedCells()
{
    if (!m_plan.editable || !hasFigures())
        return;
    PutData();
    const CellRange range = selection();
    // One cell is cleared without asking; a larger range needs a yes.
    if (range.cellCount() > 1
        && !programState().ask().question(
            QStringLiteral("Очистить выделенные ячейки (%1)?").arg(range.cellCount())))
        return;
    const TableRecord& t = m_layout.table;
    QList<FigureWrite> writes;
    // Storage positions lie two past the fixed ones: with one fixed column and three fixed rows,
    // data cell (0, 0) is written at column 3, row 5.
    for (const QPoint& cell : range.cells())
        writes.append({cell.x() + t.fixcols + 2, cell.y() + t.fixrows + 2, 0.0, std::nullopt});
    try {
        // All cells go into one store call within one recorded change, not a change per cell.
        recordTableChange(QStringLiteral("Очистка ячеек"), [&] {
            storeOverShown(t.ident, expectingShown(writes), QStringLiteral("Очистка ячеек"));
        });
    } catch (const KdsError& e) {
        programState().ask().message(QStringLiteral("Ошибка при сохранении данных: ")
                                     + e.message());
    }
}

} // namespace kds
