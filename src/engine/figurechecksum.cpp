/*
 * Folds stored figures into one 32-bit value per table or per form. Both public functions start
 * from the seed and hand the running value to foldTable, which reads one table by row and then
 * column. The order is part of the result, so changing a sort changes the values.
 */
#include "engine/figurechecksum.h"

#include "shell/programstate.h"
#include "storage/sql.h"

#include <bit>

namespace kds::checksum {

// The shift and addition multiply by 33 modulo 2 to the 32nd. A figure of 0 has no bits set but
// still counts: from the seed 5381 it gives 177573.
quint32 fold(quint32 running, double figure)
{
    const quint32 bits = std::bit_cast<quint32>(static_cast<float>(figure));
    return (running + (running << 5)) ^ bits;
}

namespace {

// Folds the table's figures into running; false when it has none. Figures outside the
// table's present bounds are not part of the table and are left out.
bool foldTable(ProgramState& state, int unit, int tableIdent, int year, quint32& running)
{
    const Catalogues& cat = state.catalogues;
    const int index = cat.tableIndexOfIdent(tableIdent);
    if (index < 0)
        return false;
    const TableBounds b = cat.tableBoundsAt(index);
    QSqlQuery q = sql::exec(
        state.dataDb(),
        QStringLiteral("SELECT data FROM %1 WHERE year = ? AND \"table\" = ? AND hospital = ? "
                       "AND \"column\" BETWEEN ? AND ? AND \"row\" BETWEEN ? AND ? "
                       "ORDER BY \"row\", \"column\"")
            .arg(state.figuresTable()),
        {year, tableIdent, unit, b.firstDataColumn(), b.columns, b.firstDataRow(), b.rows});
    bool any = false;
    while (sql::next(q)) {
        running = fold(running, q.value(0).toDouble());
        any = true;
    }
    return any;
}

} // namespace

quint32 ofTable(ProgramState& state, int unit, int tableIdent, int year)
{
    quint32 running = kSeed;
    return foldTable(state, unit, tableIdent, year, running) ? running : 0;
}

quint32 ofForm(ProgramState& state, int unit, int formId, int year)
{
    QSqlQuery tables = sql::exec(state.mainDb(),
                                 QStringLiteral("SELECT ident FROM tables WHERE form = ? "
                                                "ORDER BY ident"),
                                 {formId});
    QList<int> idents;
    while (sql::next(tables))
        idents << tables.value(0).toInt();
    quint32 running = kSeed;
    // The result is ignored because a table without figures leaves the running value as it was.
    for (int ident : idents)
        foldTable(state, unit, ident, year, running);
    return running;
}

} // namespace kds::checksum
