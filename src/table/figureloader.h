#pragma once

namespace kds {

class CellArray;
struct ProgramState;

// Reads the figures of table `tableId` into the array (cleared first) for the unit of the
// working mode: the current unit's rows of the current data table, or in "Types" the sum over
// the institutions of the current selection (always from `data`). Rows outside the table's
// present bounds are left out. With unit 0 outside "Types" nothing is read.
void loadFigures(const ProgramState& state, int tableId, CellArray& array);

} // namespace kds
