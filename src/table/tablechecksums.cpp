/*
 * Computes control sums by passing figures one at a time through checksum::fold, starting from the
 * seed; a column or row with only zero figures yields the bare seed. The sum of a stored table is
 * left to checksum::ofTable, with unit and year taken from the program state.
 */
#include "table/tablechecksums.h"

#include "engine/cellarray.h"
#include "engine/figurechecksum.h"
#include "shell/programstate.h"

namespace kds {

namespace {

quint32 foldNonZero(quint32 running, double figure)
{
    // Zero is judged after narrowing to float: 1e-50 becomes 0.0f and is skipped.
    return static_cast<float>(figure) == 0.0f ? running : checksum::fold(running, figure);
}

} // namespace

quint32 columnChecksum(const CellArray& figures, int column)
{
    quint32 running = checksum::kSeed;
    for (int row = figures.firstRow(); row <= figures.lastRow(); ++row)
        running = foldNonZero(running, figures.value(column, row));
    return running;
}

quint32 rowChecksum(const CellArray& figures, int row)
{
    quint32 running = checksum::kSeed;
    for (int column = figures.firstColumn(); column <= figures.lastColumn(); ++column)
        running = foldNonZero(running, figures.value(column, row));
    return running;
}

quint32 storedTableChecksum(ProgramState& state, int tableId)
{
    return checksum::ofTable(state, state.currentUnit, tableId, state.workingYear);
}

} // namespace kds
