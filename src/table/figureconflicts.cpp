/*
 * Handles figures that changed in the database after the editor showed them. conflictQuestion()
 * words the question for the user, and resolveConflicts() turns the answer into a new batch that
 * can be stored with the same check again.
 */
#include "table/figureconflicts.h"

#include "common/textutil.h"
#include "table/figureundo.h"

#include <algorithm>

namespace kds {

namespace {

// More cells than this are counted, not listed: the question must fit on the screen.
constexpr int kListedCells = 10;

QString figureText(double value)
{
    // Zero is shown as empty, matching the store, which keeps no row for it.
    return value == 0.0 ? QStringLiteral("пусто") : formatNumber(value);
}

QString cellLine(const FigureConflict& c, int fixrows)
{
    return QStringLiteral("%1: было на экране %2, сейчас записано %3, новое %4")
        .arg(storedCellName(c.column, c.row, fixrows), figureText(c.expected), figureText(c.stored),
             figureText(c.wanted));
}

bool sameCell(const FigureWrite& w, const FigureConflict& c)
{
    return w.column == c.column && w.row == c.row;
}

} // namespace

QString conflictQuestion(const QList<FigureConflict>& conflicts, int fixrows)
{
    QStringList lines;
    const bool one = conflicts.size() == 1;
    lines << (one ? QStringLiteral("Эту ячейку тем временем изменили в другой программе:")
                  : QStringLiteral("Эти ячейки тем временем изменили в другой программе:"));
    // With 13 conflicts, ten are listed and the closing line counts the remaining 3.
    for (int i = 0; i < conflicts.size() && i < kListedCells; ++i)
        lines << cellLine(conflicts.at(i), fixrows);
    if (conflicts.size() > kListedCells)
        lines << QStringLiteral("и еще ячеек: %1").arg(conflicts.size() - kListedCells);
    lines << (one ? QStringLiteral("Записать новое значение? Нет - оставить записанное.")
                  : QStringLiteral("Записать новые значения? Нет - оставить записанные."));
    return lines.join(u'\n');
}

QList<FigureWrite> resolveConflicts(const QList<FigureWrite>& writes,
                                    const QList<FigureConflict>& conflicts, bool writeNew)
{
    QList<FigureWrite> out;
    // Taken by value because the expectation may be replaced; the caller's list stays as it was.
    for (FigureWrite w : writes) {
        const auto conflict =
            std::find_if(conflicts.begin(), conflicts.end(),
                         [&w](const FigureConflict& c) { return sameCell(w, c); });
        // Writes without a conflict are kept whatever the answer, since the refused batch stored
        // none of them.
        if (conflict == conflicts.end()) {
            out << w;
        } else if (writeNew) {
            // Keeping the old expectation would make the next store report the same conflict
            // again.
            w.expected = conflict->stored;
            out << w;
        }
    }
    return out;
}

} // namespace kds
