#pragma once

#include <QtGlobal>

namespace kds {

struct ProgramState;

// A 32-bit value over stored figures that changes when a figure changes (below single
// precision it does not). The table editor's control sums and the print protocol both use
// these two functions, so the values they show can be compared.
namespace checksum {

inline constexpr quint32 kSeed = 5381;
// Folds one figure into the running value: the value, a shifted copy of it and the
// figure's single-precision bit pattern, in wrapping 32-bit arithmetic.
quint32 fold(quint32 running, double figure);

// Over the figures of the current data table for the unit, year and table, in the order of
// row, then column; 0 when the table has no figures.
quint32 ofTable(ProgramState& state, int unit, int tableIdent, int year);
// One running value over the tables of the form in the order of their ident; the seed
// itself when none has figures.
quint32 ofForm(ProgramState& state, int unit, int formId, int year);

} // namespace checksum
} // namespace kds
