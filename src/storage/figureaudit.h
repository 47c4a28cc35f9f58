#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <optional>
#include <string>

// The audit trail of figures: every change of a stored figure, with when, who and what did it,
// kept in the year database beside the figures and written in the same transaction as the
// change. Writers record through ChangeRecorder; readers ask history().
namespace kds::figureaudit {

// The figures a writer is about to change: one year of `data` or `repdata`, the units and
// tables it touches (an empty list: all of them).
struct Scope {
    QString figuresTable; // "data" or "repdata"
    int year = 0; // 0: every year (a writer that replaces a unit's rows whatever their year)
    QList<int> units;
    QList<int> tables;
};

// Creates the trail's tables in a year database that lacks them.
void ensureTables(const QSqlDatabase& data);

// The columns of an event row as every writer fills them.
inline const QString kEventColumns =
    QStringLiteral("at, os_user, program, command, detail, figures");
// Their values for a change made now by this program.
QVariantList eventValues(const QString& figuresTable, const QString& command,
                         const QString& detail);

// Remembers the figures of the scope when made, before the writer changes them; record()
// afterwards, in the same transaction, compares and stores one event row and one row per cell
// whose value changed (appeared, vanished or differs). A write that changes nothing leaves no
// trace. Make it inside the writer's transaction.
class ChangeRecorder {
public:
    ChangeRecorder(const QSqlDatabase& data, const Scope& scope);
    ~ChangeRecorder();
    ChangeRecorder(const ChangeRecorder&) = delete;
    ChangeRecorder& operator=(const ChangeRecorder&) = delete;

    // command: what did it ("Редактор таблицы", "Подгрузка", "Пересчет формы", "Очистка", ...);
    // detail: its object (file names, form). Returns the number of cells recorded.
    int record(const QString& command, const QString& detail = {});

private:
    QString scopeCondition(QVariantList& values, const QString& prefix) const;

    QSqlDatabase m_data;
    Scope m_scope;
    bool m_recorded = false;
};

// The trail of a writer that knows the old and the new value of every cell it writes: it hands
// them over with add() as it writes, and record() stores one event row and the changed cells
// with one insert, in the writer's transaction. Its cost follows the cells handed over, not the
// figures of the scope, so it suits writers that replace many institutions at once.
class ChangeLog {
public:
    ChangeLog(const QSqlDatabase& data, const QString& figuresTable);

    // A cell written: old is nullopt when it had no row, new when it has none now. A cell whose
    // value stays is not kept.
    void add(int unit, int year, int table, int column, int row, std::optional<double> oldValue,
             std::optional<double> newValue);
    int size() const { return m_count; }

    // Stores what add() gathered (nothing when no cell changed) and starts over empty.
    // Returns the number of cells recorded.
    int record(const QString& command, const QString& detail = {});

private:
    QSqlDatabase m_data;
    QString m_figuresTable;
    std::string m_cells = "["; // [[unit, year, table, column, row, old, new], ...]
    int m_count = 0;
};

// One recorded change of a cell.
struct CellChange {
    QDateTime at; // UTC
    QString user;
    QString program;
    QString command;
    QString detail;
    int unit = 0;
    int table = 0;
    int column = 0; // storage coordinates, as the figures hold them
    int row = 0;
    std::optional<double> oldValue; // nullopt: the cell was empty
    std::optional<double> newValue;
};

struct HistoryQuery {
    QString figuresTable = QStringLiteral("data");
    int unit = 0;
    QList<int> tables;                       // empty: every table
    std::optional<std::pair<int, int>> cell; // storage (column, row)
    std::optional<QDateTime> since;
};

// The changes that match, oldest first.
QList<CellChange> history(const QSqlDatabase& data, const HistoryQuery& query);

} // namespace kds::figureaudit
