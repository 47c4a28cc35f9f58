#pragma once

#include <QString>

namespace kds {

struct ProgramState;

// Where one figure is stored: the current data table, working year and unit of the state.
struct CellAddress {
    int tableId = 0;
    int column = 0; // storage coordinates
    int row = 0;
};

// How often a store is tried before it is given up.
inline constexpr int kStoreAttempts = 50;

// Stores one figure. Whether the row is updated, inserted or deleted is decided from the row
// stored in the database, never from the text that was on screen, so an edit after a
// recalculation or with decimals hidden is neither lost nor stored twice. A failing
// statement is tried again up to kStoreAttempts times; then KdsError carries the engine's
// message.
void storeFigure(const ProgramState& state, const CellAddress& cell, double value);

// The stored figure of one cell (0 when it has no row).
double storedFigure(const ProgramState& state, const CellAddress& cell);

// Deletes every figure of the table for the current unit and working year.
void clearStoredFigures(const ProgramState& state, int tableId);

} // namespace kds
