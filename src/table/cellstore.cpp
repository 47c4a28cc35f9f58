/*
 * Writes, reads and clears single stored figures for the unit and year held in the program state.
 * A figure of zero is represented by having no row, and both the writing and the reading side rely
 * on that. Every change runs in a transaction with a change recorder that is created before the
 * statement and told to record after it, ahead of the commit. storeFigure wraps one such attempt
 * in a retry loop, while clearing is tried once.
 */
#include "table/cellstore.h"

#include "common/kdserror.h"
#include "shell/programstate.h"
#include "storage/figureaudit.h"
#include "storage/sql.h"

#include <QSqlQuery>
#include <QThread>

namespace kds {

namespace {

// The order must follow the placeholders of kKey: year, table, hospital, column, row. Changing one
// means changing the other.
QVariantList keyValues(const ProgramState& state, const CellAddress& cell)
{
    return {state.workingYear, cell.tableId, state.currentUnit, cell.column, cell.row};
}

const QString kKey = QStringLiteral("year = ? AND \"table\" = ? AND hospital = ? AND "
                                    "\"column\" = ? AND \"row\" = ?");

void storeOnce(const ProgramState& state, const CellAddress& cell, double value)
{
    const QString table = state.figuresTable();
    const QSqlDatabase db = state.dataDb();
    Transaction transaction(db);
    figureaudit::ChangeRecorder audit(
        db, {table, state.workingYear, {state.currentUnit}, {cell.tableId}});
    // Only an exact zero deletes; a tiny non-zero value still gets a row.
    if (value == 0.0) {
        sql::exec(db, QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, kKey),
                  keyValues(state, cell));
    } else {
        const QVariant stored =
            sql::scalar(db, QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(table, kKey),
                        keyValues(state, cell));
        if (stored.toInt() > 0) {
            // The new value goes in front because the SET placeholder comes before those of the
            // key.
            sql::exec(db, QStringLiteral("UPDATE %1 SET data = ? WHERE %2").arg(table, kKey),
                      QVariantList{value} + keyValues(state, cell));
        } else {
            sql::exec(
                db,
                QStringLiteral("INSERT INTO %1 (hospital, data, year, \"table\", "
                               "\"column\", \"row\") VALUES (?, ?, ?, ?, ?, ?)")
                    .arg(table),
                {state.currentUnit, value, state.workingYear, cell.tableId, cell.column, cell.row});
        }
    }
    audit.record(QStringLiteral("Редактор таблицы"));
    transaction.commit();
}

} // namespace

void storeFigure(const ProgramState& state, const CellAddress& cell, double value)
{
    QString lastFailure;
    // Each attempt opens a new transaction and looks up the row again. With 50 attempts and 5 ms
    // after each failure, the calling thread sleeps about 250 ms before the last message is
    // thrown. Exceptions other than KdsError leave at once.
    for (int attempt = 0; attempt < kStoreAttempts; ++attempt) {
        try {
            storeOnce(state, cell, value);
            return;
        } catch (const KdsError& e) {
            lastFailure = e.message();
            QThread::msleep(5);
        }
    }
    throw KdsError(lastFailure);
}

double storedFigure(const ProgramState& state, const CellAddress& cell)
{
    const QVariant v =
        sql::scalar(state.dataDb(),
                    QStringLiteral("SELECT data FROM %1 WHERE %2").arg(state.figuresTable(), kKey),
                    keyValues(state, cell));
    return v.isValid() ? v.toDouble() : 0.0;
}

void clearStoredFigures(const ProgramState& state, int tableId)
{
    const QSqlDatabase db = state.dataDb();
    Transaction transaction(db);
    // The recorder's scope names the whole table for this unit and year, matching the rows that
    // the DELETE removes.
    figureaudit::ChangeRecorder audit(
        db, {state.figuresTable(), state.workingYear, {state.currentUnit}, {tableId}});
    sql::exec(db,
              QStringLiteral("DELETE FROM %1 WHERE year = ? AND hospital = ? AND \"table\" = ?")
                  .arg(state.figuresTable()),
              {state.workingYear, state.currentUnit, tableId});
    audit.record(QStringLiteral("Очистка"), QStringLiteral("Редактор таблицы"));
    transaction.commit();
}

} // namespace kds
