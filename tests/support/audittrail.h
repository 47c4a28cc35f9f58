#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace kds::test {

// Every recorded change of one unit's figures, oldest first, as
// "command|table/column/row:old>new" with "-" for an empty cell.
QStringList auditTrail(const QSqlDatabase& data, int unit,
                       const QString& figuresTable = QStringLiteral("data"));

// Every cell that the events of one command recorded, sorted, as
// "unit|year|table/column/row:old>new": two ways of recording one change give the same list.
QStringList recordedCells(const QSqlDatabase& data, const QString& command,
                          const QString& figuresTable = QStringLiteral("data"));

} // namespace kds::test
