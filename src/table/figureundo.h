#pragma once

#include "table/cellstore.h"

#include <QList>
#include <QMap>
#include <QString>

namespace kds {

// One cell of an undo step (storage coordinates): the figure before and after the change.
struct FigureChange {
    int column = 0;
    int row = 0;
    double before = 0.0;
    double after = 0.0;
    bool operator==(const FigureChange&) const = default;
};

// One change the user made in the table editor, undone and redone as a whole: a typed figure,
// cleared cells, a paste, a load.
struct FigureStep {
    QString what; // "Ввод", "Очистка ячеек", "Вставка", "Подгрузка", ...
    int tableId = 0;
    int fixrows = 0; // of the table when the step was made, to name its cells
    QList<FigureChange> changes;
    bool isEmpty() const { return changes.isEmpty(); }
};

// The cells whose stored figure differs between two snapshots of a table.
QList<FigureChange> figureDifferences(const QMap<StoredCell, double>& before,
                                      const QMap<StoredCell, double>& after);

// The writes that take a step back (undo) or forward again (redo), each expecting the cell
// to hold what the step left there.
QList<FigureWrite> undoWrites(const FigureStep& step);
QList<FigureWrite> redoWrites(const FigureStep& step);

// "Строка n, Графа g" of a stored cell, as the position line names it.
QString storedCellName(int column, int row, int fixrows);

// The steps of one editor window since it opened. A new step drops what could be redone.
class FigureUndoHistory {
public:
    void push(FigureStep step);
    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    const FigureStep& nextUndo() const { return m_undo.last(); }
    const FigureStep& nextRedo() const { return m_redo.last(); }
    // The step at the top was undone (redone): it moves to the other side.
    void undone();
    void redone();
    // The step at the top cannot be taken back any more (its cells were changed by someone
    // else): it is dropped.
    void dropUndo() { m_undo.removeLast(); }
    void dropRedo() { m_redo.removeLast(); }

private:
    QList<FigureStep> m_undo;
    QList<FigureStep> m_redo;
};

} // namespace kds
