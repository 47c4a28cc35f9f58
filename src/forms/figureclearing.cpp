#include "forms/figureclearing.h"

#include "storage/sql.h"

#include <QSqlQuery>

namespace kds::figureclearing {

namespace {

int deleted(const QSqlQuery& q) { return q.numRowsAffected() < 0 ? 0 : q.numRowsAffected(); }

} // namespace

int clearUnit(const QSqlDatabase& data, int unit)
{
    Transaction tx(data);
    const int n =
        deleted(sql::exec(data, QStringLiteral("DELETE FROM data WHERE hospital = ?"), {unit}));
    tx.commit();
    return n;
}

int clearForm(const QSqlDatabase& main, const QSqlDatabase& data, int unit, int formId)
{
    // The form's tables live in the structure database, the figures in the year database.
    QSqlQuery q =
        sql::exec(main, QStringLiteral("SELECT ident FROM tables WHERE form = ?"), {formId});
    QVariantList tables;
    while (sql::next(q))
        tables << q.value(0).toInt();
    if (tables.isEmpty())
        return 0;
    Transaction tx(data);
    QVariantList values{unit};
    values << tables;
    const int n = deleted(sql::exec(data,
                                    QStringLiteral("DELETE FROM data WHERE hospital = ? AND "
                                                   "\"table\" IN (%1)")
                                        .arg(sql::placeholders(tables.size())),
                                    values));
    tx.commit();
    return n;
}

int clearTable(const QSqlDatabase& data, int unit, int tableIdent)
{
    Transaction tx(data);
    const int n = deleted(
        sql::exec(data, QStringLiteral("DELETE FROM data WHERE hospital = ? AND \"table\" = ?"),
                  {unit, tableIdent}));
    tx.commit();
    return n;
}

} // namespace kds::figureclearing
