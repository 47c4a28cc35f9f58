#include "forms/figureclearing.h"

#include "common/kdserror.h"
#include "storage/sql.h"

#include <QSqlQuery>

namespace kds::figureclearing {

namespace {

int deleted(const QSqlQuery& q) { return q.numRowsAffected() < 0 ? 0 : q.numRowsAffected(); }

// Without a unit (the mode "Types" has none) nothing may be deleted.
void requireUnit(int unit)
{
    if (unit <= 0)
        throw KdsError(QStringLiteral("Не выбрано учреждение: очищать нечего"));
}

} // namespace

int clearUnit(const QSqlDatabase& data, int unit)
{
    requireUnit(unit);
    Transaction tx(data);
    const int n =
        deleted(sql::exec(data, QStringLiteral("DELETE FROM data WHERE hospital = ?"), {unit}));
    tx.commit();
    return n;
}

int clearForm(const QSqlDatabase& main, const QSqlDatabase& data, int unit, int formId)
{
    requireUnit(unit);
    // The form's tables live in the structure database, the figures in the year database.
    QSqlQuery q =
        sql::exec(main, QStringLiteral("SELECT ident FROM tables WHERE form = ?"), {formId});
    QVariantList tables;
    while (q.next())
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
    requireUnit(unit);
    Transaction tx(data);
    const int n = deleted(
        sql::exec(data, QStringLiteral("DELETE FROM data WHERE hospital = ? AND \"table\" = ?"),
                  {unit, tableIdent}));
    tx.commit();
    return n;
}

} // namespace kds::figureclearing
