// "Обновить": on a shared configuration other operators store figures while this window shows
// the table; reading them again shows their figures without leaving the cell the user is on.
#include "table/tableeditorwindow.h"

#include "table/tablecanvas.h"

#include <QStatusBar>

namespace kds {

void TableEditorWindow::refreshFigures()
{
    if (!hasFigures() || !m_plan.showFigures)
        return;
    PutData();
    const CellArray shown = m_figures;
    loadTableFigures();
    const TableRecord& t = m_layout.table;
    QList<QPoint> changed;
    for (int column = shown.firstColumn(); column <= shown.lastColumn(); ++column)
        for (int row = shown.firstRow(); row <= shown.lastRow(); ++row)
            if (shown.value(column, row) != m_figures.value(column, row))
                changed << QPoint(column - t.fixcols - 2, row - t.fixrows - 2);
    m_buffer = m_startingText = shownText(m_figures.value(storageColumn(), storageRow()));
    refreshCurrentCell();
    m_canvas->update();
    showSelection();
    checkLive(changed);
    m_statusBar->showMessage(
        changed.isEmpty()
            ? QStringLiteral("Цифры таблицы перечитаны: изменений нет")
            : QStringLiteral("Цифры таблицы перечитаны, изменилось ячеек: %1").arg(changed.size()),
        5000);
}

} // namespace kds
