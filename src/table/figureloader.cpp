/*
 * Fills a CellArray with a table's stored figures, taking them from one unit or summing them over
 * a selection of institutions. The mode decides both the query and how rows are merged, so the two
 * tests of `types` must stay in step.
 */
#include "table/figureloader.h"

#include "engine/cellarray.h"
#include "shell/programstate.h"
#include "storage/sql.h"

#include <QSqlQuery>

namespace kds {

void loadFigures(const ProgramState& state, int tableId, CellArray& array)
{
    // Clearing comes before the early returns, so a call that reads nothing also leaves no figures
    // of an earlier table behind.
    array.clear();
    const bool types = state.mode == QLatin1String("Types");
    QSqlQuery q;
    if (types) {
        const QList<qint64> ids = sql::parseIdList(state.selection);
        if (ids.isEmpty())
            return;
        // Year and table come first and the ids after them, in the order of the placeholders in
        // the query.
        QVariantList values{state.workingYear, tableId};
        for (qint64 id : ids)
            values << id;
        q = sql::exec(state.dataDb(),
                      QStringLiteral("SELECT \"column\", \"row\", data FROM data WHERE year = ? "
                                     "AND \"table\" = ? AND hospital IN (%1)")
                          .arg(sql::placeholders(ids.size())),
                      values);
    } else {
        if (state.currentUnit == 0)
            return;
        q = sql::exec(state.dataDb(),
                      QStringLiteral("SELECT \"column\", \"row\", data FROM %1 WHERE year = ? "
                                     "AND \"table\" = ? AND hospital = ?")
                          .arg(state.figuresTable()),
                      {state.workingYear, tableId, state.currentUnit});
    }
    while (sql::next(q)) {
        const int column = q.value(0).toInt();
        const int row = q.value(1).toInt();
        // Rows stored for positions beyond the array's bounds are passed over, not treated as an
        // error.
        if (!array.contains(column, row))
            continue;
        // One cell may come back once per institution, hence the adding.
        if (types)
            array.add(column, row, q.value(2).toDouble());
        else
            array.set(column, row, q.value(2).toDouble());
    }
}

} // namespace kds
