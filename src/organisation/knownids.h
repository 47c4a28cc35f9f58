#pragma once

#include <QList>
#include <QSqlDatabase>

// Ids that reach an operation as a list (typed by a user, read from a script) are checked
// whole before the operation touches anything: an unknown id would otherwise be dropped in
// silence, or be found only after the ids before it were already worked on.
namespace kds::knownids {

// Each throws KdsError naming every id that is not a row of its table.
// Rows of `administration` (institutions and the groups above them).
void requireInstitutions(const QSqlDatabase& main, const QList<int>& ids);
// Rows of `reports`.
void requireReports(const QSqlDatabase& main, const QList<int>& ids);
// Report levels: 0 ("Годовой") or a row of `subreps`.
void requireReportLevels(const QSqlDatabase& main, const QList<int>& ids);

// The ids that occur more than once, each once, in the order of their second occurrence.
QList<int> repeated(const QList<int>& ids);
// The ids without their repetitions, in the order of their first occurrence.
QList<int> withoutRepeats(const QList<int>& ids);

} // namespace kds::knownids
