/*
 * Reads and writes the figures of one table as database rows, for the working year, unit and
 * figures table that the state gives. Single and batch stores both pass through withAttempts(),
 * which puts the reads, the writes and the audit record into one transaction and repeats the whole
 * when it fails. Inside it, writeCell() keeps the rule that a zero figure has no row, and
 * storedFigure() reads a missing row as 0, so empty and zero are the same to callers. Clearing a
 * table has its own transaction and is tried once.
 */
#include "table/cellstore.h"

#include "common/kdserror.h"
#include "shell/programstate.h"
#include "storage/figureaudit.h"
#include "storage/sql.h"
#include "storage/sqlerror.h"

#include <QSqlQuery>
#include <QThread>

namespace kds {

namespace {

// The values must stay in the order of the placeholders in kKey; changing one without the other
// would address a different cell.
QVariantList keyValues(const ProgramState& state, const CellAddress& cell)
{
    return {state.workingYear, cell.tableId, state.currentUnit, cell.column, cell.row};
}

const QString kKey = QStringLiteral("year = ? AND \"table\" = ? AND hospital = ? AND "
                                    "\"column\" = ? AND \"row\" = ?");

// Writes one cell inside the caller's transaction; returns the figure it held before.
double writeCell(const ProgramState& state, const CellAddress& cell, double value)
{
    const QString table = state.figuresTable();
    const QSqlDatabase db = state.dataDb();
    const QVariant stored =
        sql::scalar(db, QStringLiteral("SELECT data FROM %1 WHERE %2").arg(table, kKey),
                    keyValues(state, cell));
    // Zero is stored as the absence of a row, so writing 0 deletes an existing row and does
    // nothing to a cell that has none.
    if (value == 0.0) {
        if (stored.isValid())
            sql::exec(db, QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, kKey),
                      keyValues(state, cell));
    } else if (stored.isValid()) {
        // The new figure is bound first because SET comes before the key conditions in the
        // statement.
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
    return stored.isValid() ? stored.toDouble() : 0.0;
}

// Runs one write of the editor in its transaction with its audit record, tried again while
// the database refuses it (another program holding it). A refusal of the login's rights is
// final: no later attempt would be allowed.
template <typename Write>
auto withAttempts(const ProgramState& state, int tableId, const QString& detail, Write write)
{
    QString lastFailure;
    // Each attempt runs the write callback again from the start, so the callback must not carry
    // results over from a failed run. With 50 attempts and 5 ms after each failure, the calling
    // thread sleeps for about 250 ms in total before giving up.
    for (int attempt = 0; attempt < kStoreAttempts; ++attempt) {
        try {
            const QSqlDatabase db = state.dataDb();
            // On a server the check of what a cell holds and the write must see one moment:
            // another session's change in between fails the transaction, and the next
            // attempt finds that change.
            Transaction transaction(db, true);
            // Set up before the write and asked to record after it, inside the same transaction,
            // so the figures and their audit record are committed together.
            figureaudit::ChangeRecorder audit(
                db, {state.figuresTable(), state.workingYear, {state.currentUnit}, {tableId}});
            auto result = write();
            audit.record(QStringLiteral("Редактор таблицы"), detail);
            transaction.commit();
            return result;
        } catch (const KdsError& e) {
            if (sqlerror::isRefusalMessage(e.message()))
                throw;
            lastFailure = e.message();
            QThread::msleep(5);
        }
    }
    throw KdsError(lastFailure);
}

} // namespace

double storeFigure(const ProgramState& state, const CellAddress& cell, double value)
{
    return withAttempts(state, cell.tableId, QString(),
                        [&] { return writeCell(state, cell, value); });
}

QList<FigureConflict> storeFigures(const ProgramState& state, int tableId,
                                   const QList<FigureWrite>& writes, const QString& detail)
{
    return withAttempts(state, tableId, detail, [&] {
        // Declared inside the callback so that a repeated attempt starts with an empty list.
        QList<FigureConflict> conflicts;
        for (const FigureWrite& w : writes) {
            if (!w.expected)
                continue;
            const double stored = storedFigure(state, {tableId, w.column, w.row});
            // The comparison is exact, with no tolerance. A cell without a row reads as 0, so an
            // expected 0 agrees with an empty cell.
            if (stored != *w.expected)
                conflicts.append({w.column, w.row, stored, *w.expected, w.value});
        }
        // Writing starts only after the whole batch has been checked: one conflict among 20 writes
        // keeps the other 19 from being stored too.
        if (conflicts.isEmpty())
            for (const FigureWrite& w : writes)
                writeCell(state, {tableId, w.column, w.row}, w.value);
        return conflicts;
    });
}

double storedFigure(const ProgramState& state, const CellAddress& cell)
{
    const QVariant v =
        sql::scalar(state.dataDb(),
                    QStringLiteral("SELECT data FROM %1 WHERE %2").arg(state.figuresTable(), kKey),
                    keyValues(state, cell));
    return v.isValid() ? v.toDouble() : 0.0;
}

QMap<StoredCell, double> storedTableFigures(const ProgramState& state, int tableId)
{
    QSqlQuery q = sql::exec(state.dataDb(),
                            QStringLiteral("SELECT \"column\", \"row\", data FROM %1 WHERE "
                                           "year = ? AND hospital = ? AND \"table\" = ?")
                                .arg(state.figuresTable()),
                            {state.workingYear, state.currentUnit, tableId});
    // Sorted by column, then row. A cell without a row gets no entry here, rather than a 0.
    QMap<StoredCell, double> figures;
    while (sql::next(q))
        figures.insert({q.value(0).toInt(), q.value(1).toInt()}, q.value(2).toDouble());
    return figures;
}

void clearStoredFigures(const ProgramState& state, int tableId)
{
    const QSqlDatabase db = state.dataDb();
    Transaction transaction(db);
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
