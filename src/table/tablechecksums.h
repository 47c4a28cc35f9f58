#pragma once

#include <QtGlobal>

namespace kds {

class CellArray;
struct ProgramState;

// The control sums of the table editor, all with the seed and fold of the figure checksum.
// Along one storage column, row by row, leaving out figures that are zero as
// single-precision numbers.
quint32 columnChecksum(const CellArray& figures, int column);
// Along one storage row, column by column, leaving out zero figures.
quint32 rowChecksum(const CellArray& figures, int row);
// Every stored figure of the current unit, table and working year; 0 when there is none.
quint32 storedTableChecksum(ProgramState& state, int tableId);

} // namespace kds
