#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <utility>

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

// Stores one figure whatever the cell holds and returns the figure it held before. Retried and
// decided from the stored row like storeFigures().
double storeFigure(const ProgramState& state, const CellAddress& cell, double value);

// One figure of a batch written together (storage coordinates).
struct FigureWrite {
    int column = 0;
    int row = 0;
    double value = 0.0;
    // The figure the cell must still hold for the batch to be written (an undo checks that
    // nobody changed the cell since); nullopt: written whatever it holds.
    std::optional<double> expected;
};

// A cell of a batch that holds another figure than the one expected.
struct FigureConflict {
    int column = 0;
    int row = 0;
    double stored = 0.0;   // what the cell holds now
    double expected = 0.0; // what the write expected it to hold
    double wanted = 0.0;   // what the write would have put there
    bool operator==(const FigureConflict&) const = default;
};

// Writes a batch of figures of one table in one transaction, recorded in the audit trail as
// one change of the table editor with `detail` ("Вставка", "Отмена", ...). When a cell holds
// another figure than its write expects, nothing at all is written and the conflicts are
// returned. Whether a cell's row is updated, inserted or deleted is decided from the row stored,
// never from the text that was on screen, so an edit after a recalculation or with decimals
// hidden is neither lost nor stored twice. A failing statement is tried again up to
// kStoreAttempts times; then KdsError carries the engine's message.
QList<FigureConflict> storeFigures(const ProgramState& state, int tableId,
                                   const QList<FigureWrite>& writes, const QString& detail = {});

// Storage (column, row) of a stored figure.
using StoredCell = std::pair<int, int>;
// Every stored figure of the table for the current unit and working year.
QMap<StoredCell, double> storedTableFigures(const ProgramState& state, int tableId);

// The stored figure of one cell (0 when it has no row).
double storedFigure(const ProgramState& state, const CellAddress& cell);

// Deletes every figure of the table for the current unit and working year.
void clearStoredFigures(const ProgramState& state, int tableId);

} // namespace kds
