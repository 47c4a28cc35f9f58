#pragma once

#include <QSqlDatabase>

namespace kds::demo {

// Writes the indicator tree of the demo: a top-level set with two sets below it, the first with
// a set of its own (titles, cell and identifier formulas: rates per 1000 of the population,
// shares with a suffix, averages, a cell over two tables), over the
// demo forms. The caller holds the transaction.
void writeDemoIndicators(QSqlDatabase& db);

} // namespace kds::demo
