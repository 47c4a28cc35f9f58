/*
 * Deletes one unit's figures from the data table, for the whole unit, one form or one table, and
 * records the deletion in the audit trail. The three functions share one sequence: check the unit,
 * open a transaction, set up the recorder, delete, record, commit. The recorder is built while the
 * rows still exist, and its entry is made before the commit, so it belongs to the same transaction
 * as the deletion.
 */
#include "forms/figureclearing.h"

#include "common/kdserror.h"
#include "storage/figureaudit.h"
#include "storage/sql.h"

#include <QSqlQuery>

namespace kds::figureclearing {

namespace {

// Qt reports -1 when the number of affected rows can't be determined; that counts as 0.
int deleted(const QSqlQuery& q) { return q.numRowsAffected() < 0 ? 0 : q.numRowsAffected(); }

// The clearing deletes whatever year the database holds (one); the trail records the year of
// the unit's figures.
int yearOf(const QSqlDatabase& data, int unit)
{
    // Has to run before the deletion, while the unit still has rows. Without rows min() is null,
    // which becomes year 0.
    return sql::scalar(data, QStringLiteral("SELECT min(year) FROM data WHERE hospital = ?"),
                       {unit})
        .toInt();
}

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
    figureaudit::ChangeRecorder audit(data,
                                      {QStringLiteral("data"), yearOf(data, unit), {unit}, {}});
    const int n =
        deleted(sql::exec(data, QStringLiteral("DELETE FROM data WHERE hospital = ?"), {unit}));
    audit.record(QStringLiteral("Очистка"));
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
    while (sql::next(q))
        tables << q.value(0).toInt();
    // A form without tables ends here, before a transaction or an audit entry is begun, and the IN
    // list below is never empty.
    if (tables.isEmpty())
        return 0;
    Transaction tx(data);
    QList<int> idents;
    for (const QVariant& t : tables)
        idents << t.toInt();
    figureaudit::ChangeRecorder audit(data,
                                      {QStringLiteral("data"), yearOf(data, unit), {unit}, idents});
    // The unit comes first because its placeholder precedes the IN list. Three tables give four
    // values for four placeholders.
    QVariantList values{unit};
    values << tables;
    const int n = deleted(sql::exec(data,
                                    QStringLiteral("DELETE FROM data WHERE hospital = ? AND "
                                                   "\"table\" IN (%1)")
                                        .arg(sql::placeholders(tables.size())),
                                    values));
    audit.record(QStringLiteral("Очистка"));
    tx.commit();
    return n;
}

int clearTable(const QSqlDatabase& data, int unit, int tableIdent)
{
    requireUnit(unit);
    Transaction tx(data);
    // The scope given to the recorder has to match the WHERE clause below: this unit and this one
    // table.
    figureaudit::ChangeRecorder audit(
        data, {QStringLiteral("data"), yearOf(data, unit), {unit}, {tableIdent}});
    const int n = deleted(
        sql::exec(data, QStringLiteral("DELETE FROM data WHERE hospital = ? AND \"table\" = ?"),
                  {unit, tableIdent}));
    audit.record(QStringLiteral("Очистка"));
    tx.commit();
    return n;
}

} // namespace kds::figureclearing
