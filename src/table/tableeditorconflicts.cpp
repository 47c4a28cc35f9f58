// Edit conflicts of the table editor: two programs may show one table, and a figure that the
// other one stored after this window read it is never overwritten without the user's word.
// The check and the write run in one transaction (storeFigures).
#include "table/tableeditorwindow.h"

#include "common/userprompt.h"
#include "shell/programstate.h"
#include "table/cellstore.h"
#include "table/figureconflicts.h"

namespace kds {

QList<FigureWrite> TableEditorWindow::expectingShown(QList<FigureWrite> writes) const
{
    for (FigureWrite& w : writes)
        w.expected = m_figures.value(w.column, w.row);
    return writes;
}

TableEditorWindow::ShownWriteOutcome
TableEditorWindow::storeOverShown(int tableId, QList<FigureWrite> writes, const QString& detail)
{
    ShownWriteOutcome outcome;
    // Each round either writes everything or asks about the cells changed meanwhile; a cell
    // changed yet again while the question was open is asked about again.
    while (!writes.isEmpty()) {
        const QList<FigureConflict> conflicts =
            storeFigures(programState(), tableId, writes, detail);
        if (conflicts.isEmpty())
            break;
        const bool writeNew = programState().ask().questionDefaultNo(
            conflictQuestion(conflicts, m_layout.table.fixrows));
        (writeNew ? outcome.overwritten : outcome.kept) += conflicts;
        if (!writeNew && tableId == m_layout.table.ident)
            for (const FigureConflict& c : conflicts)
                m_figures.set(c.column, c.row, c.stored);
        writes = resolveConflicts(writes, conflicts, writeNew);
    }
    return outcome;
}

} // namespace kds
