// Core code: statements belong here and are never flagged.
#include "storage/sql.h"

#include <QSqlQuery>

QStringList ledgerNames(const QSqlDatabase& main)
{
    QSqlQuery q = kds::sql::exec(main, QStringLiteral("SELECT name FROM ledger ORDER BY id"));
    QStringList names;
    while (kds::sql::next(q))
        names << q.value(0).toString();
    return names;
}
