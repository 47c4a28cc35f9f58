#pragma once

#include <QSqlDatabase>

namespace kds::demo {

// Writes one indicator set with two subsets (titles, cell and identifier formulas) over the
// demo forms. The caller holds the transaction.
void writeDemoIndicators(QSqlDatabase& db);

} // namespace kds::demo
