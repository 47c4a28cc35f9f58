#pragma once

#include "shell/programstate.h"

#include <QList>
#include <QSqlDatabase>

namespace kds {

// The report level list of a year: "Годовой" (id 0) first, then the rows of subreps in table
// order.
QList<ReportLevel> loadReportLevels(const QSqlDatabase& main);

// Adds a sub-report to the open year: a subreps row and an empty data<id>.mdb from the
// template. The chosen level does not change. When the file copy fails the row stays (as the
// level list will show it) and KdsError reports the file.
ReportLevel createReportLevel(ProgramState& state, const QString& name);

// Deletes the chosen sub-report after the question "Вы действительно желаете удалить ...?":
// its subreps row and its data<id>.mdb; the annual level is then chosen and "dbdat" is open
// on data0.mdb, errors included. Returns false when the user says No or the annual level is
// chosen.
bool deleteCurrentReportLevel(ProgramState& state);

// Reopens "dbdat" on data<id>.mdb of the level and makes it the chosen one. On failure the
// previous level stays chosen and open, and KdsError carries the engine's message.
void switchReportLevel(ProgramState& state, const ReportLevel& level);

} // namespace kds
