#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace kds::test {

// Every recorded change of one unit's figures, oldest first, as
// "command|table/column/row:old>new" with "-" for an empty cell.
QStringList auditTrail(const QSqlDatabase& data, int unit,
                       const QString& figuresTable = QStringLiteral("data"));

} // namespace kds::test
