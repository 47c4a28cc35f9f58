#pragma once

#include "table/cellstore.h"

#include <QList>
#include <QString>

namespace kds {

// The question of a write whose cells another program changed since the editor showed them:
// per cell the figure shown, the one stored now and the new one; Yes writes the new ones, No
// keeps the stored ones. `fixrows` of the table names the cells.
QString conflictQuestion(const QList<FigureConflict>& conflicts, int fixrows);

// The writes after the user's answer: with `writeNew` each conflicting write expects the
// figure stored now (so a third change meanwhile is caught again); without it the conflicting
// writes are left out.
QList<FigureWrite> resolveConflicts(const QList<FigureWrite>& writes,
                                    const QList<FigureConflict>& conflicts, bool writeNew);

} // namespace kds
