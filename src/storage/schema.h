#pragma once

#include <QSqlDatabase>
#include <QStringList>

// The tables of the three kinds of database file. Column order matters where rows are inserted
// positionally (titles, conditions, data, ...).
namespace kds::schema {

// Structure database (kdsmain.mdb): forms, tables, rules, controls, organisation, indicators.
QStringList structureStatements();
// Year database (data0.mdb, data<id>.mdb): the figures.
QStringList yearStatements();

void createStructureDatabase(QSqlDatabase& db);
void createYearDatabase(QSqlDatabase& db);

// Tables the system itself creates when missing, on an existing structure database.
void ensureEpokazControls(QSqlDatabase& db);
void ensureUpdateTables(QSqlDatabase& db);

// Names of the figures tables; any other name taken from program state is refused.
bool isFiguresTable(const QString& name);
// Returns the name, or throws KdsError when it is not a figures table.
QString checkedFiguresTable(const QString& name);

} // namespace kds::schema
