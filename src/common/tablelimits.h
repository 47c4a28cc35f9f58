#pragma once

#include <QString>

namespace kds {

// The largest table the system handles. Real report tables stay far below; a size beyond
// these comes from a damaged file or database, and allocating for it would exhaust memory.
inline constexpr int kMaxTableColumns = 1000;
inline constexpr int kMaxTableRows = 10000;

// The largest figure, by absolute value, that a file may carry and a recalculation may store:
// beyond it a value means nothing a report can count, and sums of such values overflow. The
// readers refuse larger values and the recalculation refuses to store larger sums, so that
// every figure the system writes out reads back in.
inline constexpr double kMaxFigure = 1e15;

// Throws KdsError naming the table when a size is negative or beyond the bounds.
void checkTableSize(int columns, int rows, const QString& table);

} // namespace kds
