/*
 * Sums the figures that one reference names separately for each of several institutions, in a
 * single grouped query. The reference is first resolved into the engine's shared state, and the
 * table, rows and columns of the query are then taken from there.
 */
#include "engine/formulaengine.h"

#include "shell/programstate.h"
#include "storage/dialect.h"
#include "storage/sql.h"

namespace kds {

QHash<qint64, double> FormulaEngine::termSumsByUnit(const QString& reference,
                                                    const idset::Ids& units)
{
    QHash<qint64, double> sums;
    // Returning before the reference is resolved leaves the one carried over from the previous
    // rule as it was.
    if (units.isEmpty())
        return sums;
    resolveReference(reference);
    const TableInfo table = tableOf(*m_ref.formId, m_ref.tableCode);
    if (table.ident < 0)
        return sums;
    const QList<int> columns =
        inBounds(m_ref.columns, table.bounds.firstDataColumn(), table.bounds.columns);
    const QList<int> rows = inBounds(m_ref.rows, table.bounds.firstDataRow(), table.bounds.rows);
    if (columns.isEmpty() || rows.isEmpty())
        return sums;
    QSqlQuery& q = statement(
        QStringLiteral("termsumunits"),
        QStringLiteral("SELECT hospital, ") + dialect::sum(m_state.dataDb(), QStringLiteral("data"))
            + QStringLiteral(" FROM data WHERE year = ? AND \"table\" = ? AND ")
            + dialect::inIdList(m_state.dataDb(), QStringLiteral("hospital"))
            + QStringLiteral(" AND ")
            + dialect::inIdList(m_state.dataDb(), QStringLiteral("\"column\""))
            + QStringLiteral(" AND ")
            + dialect::inIdList(m_state.dataDb(), QStringLiteral("\"row\""))
            + QStringLiteral(" GROUP BY hospital"),
        false);
    // The values follow the order of the conditions in the text: year, table, hospitals, columns,
    // rows. The text is the same for every call under this key; only the bound values differ.
    sql::run(q, {m_state.workingYear, table.ident, idset::toJson(units), idset::toJson(columns),
                 idset::toJson(rows)});
    while (sql::next(q))
        sums.insert(q.value(0).toLongLong(), q.value(1).toDouble());
    q.finish();
    return sums;
}

} // namespace kds
