#pragma once

#include <QString>

namespace kds {

// The largest table the system handles. Real report tables stay far below; a size beyond
// these comes from a damaged file or database, and allocating for it would exhaust memory.
inline constexpr int kMaxTableColumns = 1000;
inline constexpr int kMaxTableRows = 10000;

// Throws KdsError naming the table when a size is negative or beyond the bounds.
void checkTableSize(int columns, int rows, const QString& table);

} // namespace kds
