#pragma once

#include <cstdint>

namespace kds {

class FigureArray;
struct ProgramState;

// The control sums of the table editor, all with the seed and fold of the figure checksum.
// Along the current column (storage column), row by row, skipping figures that are zero as
// single-precision numbers.
std::uint32_t columnChecksum(const FigureArray& figures, int column);
// Along the current row (storage row), column by column, skipping zero figures.
std::uint32_t rowChecksum(const FigureArray& figures, int row);
// Every stored row of the current unit, table and working year; 0 when there is none.
std::uint32_t storedTableChecksum(const ProgramState& state, int tableId);

} // namespace kds
