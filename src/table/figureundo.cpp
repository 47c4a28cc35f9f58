/*
 * Builds undo steps by comparing two snapshots of a table, turns a step into writes in either
 * direction, and keeps the undo and redo stacks.
 */
#include "table/figureundo.h"

namespace kds {

QList<FigureChange> figureDifferences(const QMap<StoredCell, double>& before,
                                      const QMap<StoredCell, double>& after)
{
    QMap<StoredCell, FigureChange> changes;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        changes.insert(it.key(), {it.key().first, it.key().second, it.value(), 0.0});
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // A cell missing from the first snapshot is created here with a before of 0; one missing
        // from the second keeps the after of 0 set above.
        FigureChange& c = changes[it.key()];
        c.column = it.key().first;
        c.row = it.key().second;
        c.after = it.value();
    }
    QList<FigureChange> differing;
    for (const FigureChange& c : changes)
        if (c.before != c.after)
            differing << c;
    return differing;
}

QList<FigureWrite> undoWrites(const FigureStep& step)
{
    QList<FigureWrite> writes;
    for (const FigureChange& c : step.changes)
        writes.append({c.column, c.row, c.before, c.after});
    return writes;
}

QList<FigureWrite> redoWrites(const FigureStep& step)
{
    QList<FigureWrite> writes;
    for (const FigureChange& c : step.changes)
        writes.append({c.column, c.row, c.after, c.before});
    return writes;
}

QString storedCellName(int column, int row, int fixrows)
{
    // Storage row 5 with fixrows 2 is row 2, and storage column 4 is column 3.
    return QStringLiteral("Строка %1, Графа %2").arg(row - fixrows - 1).arg(column - 1);
}

void FigureUndoHistory::push(FigureStep step)
{
    // An empty step returns early, so it leaves the redo list intact.
    if (step.isEmpty())
        return;
    m_undo.append(std::move(step));
    m_redo.clear();
}

// Needs a step to undo: check canUndo() first, as takeLast() must not be called on an empty list.
void FigureUndoHistory::undone() { m_redo.append(m_undo.takeLast()); }

void FigureUndoHistory::redone() { m_undo.append(m_redo.takeLast()); }

} // namespace kds
