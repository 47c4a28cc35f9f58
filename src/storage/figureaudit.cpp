/*
 * Records changes of figures as one event row plus a row per changed cell, and reads them back.
 * ChangeRecorder copies the scope's figures into a temporary table when constructed, and its
 * record() joins that copy with the current figures to find the differences. ChangeLog instead
 * gathers old and new values as JSON text and inserts them in one statement. Both begin by
 * ensuring the tables exist, and neither opens a transaction, so the caller's transaction has to
 * span the figures and their trail. history() joins changes to events and turns NULLs back into
 * empty optionals.
 */
#include "storage/figureaudit.h"

#include "common/jsonnumbers.h"
#include "common/kdserror.h"
#include "storage/dialect.h"
#include "storage/schema.h"
#include "storage/sql.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <pwd.h>
#include <unistd.h>

namespace kds::figureaudit {

namespace {

// Gives the compact array that dialect::inIdList() takes as its one bound value: ids 3 and 7
// become [3,7].
QString jsonIds(const QList<int>& ids)
{
    QJsonArray a;
    for (int id : ids)
        a.append(id);
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// The operating-system user the program runs as.
QString systemUser()
{
    // A variable that is set but empty counts as missing, so the next source is tried.
    for (const char* name : {"USER", "LOGNAME"})
        if (const QString user = qEnvironmentVariable(name); !user.isEmpty())
            return user;
    // getpwuid() returns null for a user id without an account entry; the number itself is then
    // recorded, so the event still names someone.
    if (const passwd* entry = getpwuid(geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(geteuid());
}

QString programName()
{
    const QStringList args = QCoreApplication::arguments();
    return args.isEmpty() ? QCoreApplication::applicationName()
                          : QFileInfo(args.first()).fileName();
}

std::optional<double> optionalValue(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toDouble();
}

// The event row of a change; its id.
qint64 insertEvent(const QSqlDatabase& data, const QString& figuresTable, const QString& command,
                   const QString& detail)
{
    // The six placeholders, kEventColumns and eventValues() have to agree in number and order; a
    // new event column means changing all three, and the server statement in
    // ChangeRecorder::record() too.
    return sql::insertReturningKey(data,
                                   QStringLiteral("INSERT INTO figure_events (%1) VALUES (%2)")
                                       .arg(kEventColumns, sql::placeholders(6)),
                                   eventValues(figuresTable, command, detail),
                                   QStringLiteral("id"));
}

// The figures as they were when the recorder started.
QString before(const QSqlDatabase& data)
{
    return dialect::temporaryTable(data, QStringLiteral("kds_audit_before"));
}

// An absent value is written as JSON null, which dialect::jsonRows() hands to the insert as SQL
// NULL.
void appendOptional(std::string& out, const std::optional<double>& v)
{
    if (v)
        json::appendNumber(out, *v);
    else
        out += "null";
}

} // namespace

void ensureTables(const QSqlDatabase& data)
{
    // A server's level has the trail's tables from the start, with its login column and the
    // rights on them.
    if (dialect::onServer(data))
        return;
    // AUTOINCREMENT keeps the id of a deleted event from being handed out again, so later events
    // have higher ids and history() can order by them.
    sql::exec(data, QStringLiteral("CREATE TABLE IF NOT EXISTS figure_events (id INTEGER PRIMARY "
                                   "KEY AUTOINCREMENT, at TEXT, os_user TEXT, program TEXT, "
                                   "command TEXT, detail TEXT, figures TEXT)"));
    sql::exec(data, QStringLiteral("CREATE TABLE IF NOT EXISTS figure_changes (event INTEGER, "
                                   "hospital INTEGER, year INTEGER, \"table\" INTEGER, \"column\" "
                                   "INTEGER, \"row\" INTEGER, old REAL, new REAL)"));
    // Serves history(), which filters by hospital and often by table and cell.
    sql::exec(data, QStringLiteral("CREATE INDEX IF NOT EXISTS figure_changes_cell ON "
                                   "figure_changes (hospital, \"table\", \"column\", \"row\")"));
}

QVariantList eventValues(const QString& figuresTable, const QString& command, const QString& detail)
{
    // UTC in a fixed-width ISO form makes text order equal time order, which the "since" filter of
    // history() relies on.
    return {QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
            systemUser(),
            programName(),
            command,
            detail,
            figuresTable};
}

ChangeRecorder::ChangeRecorder(const QSqlDatabase& data, const Scope& scope)
    : m_data(data), m_scope(scope)
{
    // The name becomes part of the SQL text and can't be bound, so it is checked before any
    // statement uses it.
    m_scope.figuresTable = schema::checkedFiguresTable(scope.figuresTable);
    ensureTables(m_data);
    // The temporary table has one fixed name per connection, so a second recorder on the same
    // connection drops the first one's copy: use them one after another.
    sql::exec(m_data, QStringLiteral("DROP TABLE IF EXISTS ") + before(m_data));
    QVariantList values;
    const QString where = scopeCondition(values, QString());
    // A server prepares no definition with values: the table first, then its rows.
    sql::exec(m_data, QStringLiteral("CREATE TEMP TABLE kds_audit_before AS SELECT hospital, year, "
                                     "\"table\", \"column\", \"row\", data FROM %1 WHERE 1 = 0")
                          .arg(m_scope.figuresTable));
    // The values were appended by scopeCondition() in the order of their question marks in the
    // WHERE text.
    sql::exec(
        m_data,
        QStringLiteral("INSERT INTO %1 SELECT hospital, year, \"table\", \"column\", \"row\", "
                       "data FROM %2 WHERE %3")
            .arg(before(m_data), m_scope.figuresTable, where),
        values);
    // The comparison looks every cell up here. Neither kind takes a schema before the table of
    // an index; the plain name finds the temporary table first, and the index goes with it.
    sql::exec(m_data, QStringLiteral("CREATE INDEX kds_audit_before_cell ON kds_audit_before "
                                     "(hospital, \"table\", \"column\", \"row\", year)"));
}

ChangeRecorder::~ChangeRecorder()
{
    // An exception leaving a destructor would end the program, and this one may run while another
    // error is already unwinding.
    try {
        sql::exec(m_data, QStringLiteral("DROP TABLE IF EXISTS ") + before(m_data));
    } catch (const KdsError&) {
        // The temporary table goes with the connection anyway.
    }
}

// Appends to values in step with the question marks it writes. Year 2020, units 3 and 7 and prefix
// "f." give f.year = ? AND f.hospital IN (...), with 2020 and "[3,7]" added.
QString ChangeRecorder::scopeCondition(QVariantList& values, const QString& prefix) const
{
    // A condition that is always true lets the later parts start with AND even when no year is
    // set.
    QString where = QStringLiteral("1 = 1");
    if (m_scope.year != 0) {
        where = prefix + QStringLiteral("year = ?");
        values << m_scope.year;
    }
    if (!m_scope.units.isEmpty()) {
        where += QStringLiteral(" AND ") + prefix
                 + dialect::inIdList(m_data, QStringLiteral("hospital"));
        values << jsonIds(m_scope.units);
    }
    if (!m_scope.tables.isEmpty()) {
        where += QStringLiteral(" AND ") + prefix
                 + dialect::inIdList(m_data, QStringLiteral("\"table\""));
        values << jsonIds(m_scope.tables);
    }
    return where;
}

int ChangeRecorder::record(const QString& command, const QString& detail)
{
    if (m_recorded)
        throw KdsError(QStringLiteral("Изменения уже записаны"));
    // Set before any SQL runs, so a failed attempt cannot be repeated on the same recorder either.
    m_recorded = true;
    QVariantList values;
    // The scope filters the current figures inside the subquery; otherwise rows outside it would
    // find no partner in the copy and count as new. A cell going from 5 to 7 gives old 5, new 7; a
    // deleted one takes its key from the copy and gets a NULL new. IS DISTINCT FROM treats two
    // NULLs as equal, so a missing row and a stored NULL count as no change.
    const QString where = scopeCondition(values, QStringLiteral("f."));
    // Both sides of the comparison, joined on the cell: values that differ, appeared or vanished.
    const QString changed =
        QStringLiteral(
            "SELECT coalesce(a.hospital, b.hospital) AS hospital, coalesce(a.year, b.year) AS "
            "year, coalesce(a.\"table\", b.\"table\") AS \"table\", coalesce(a.\"column\", "
            "b.\"column\") AS \"column\", coalesce(a.\"row\", b.\"row\") AS \"row\", b.data "
            "AS old, a.data AS new FROM (SELECT f.hospital, f.year, f.\"table\", f.\"column\", "
            "f.\"row\", f.data FROM %1 f WHERE %2) a FULL OUTER JOIN %3 b ON a.hospital = "
            "b.hospital AND a.\"table\" = b.\"table\" AND a.\"column\" = b.\"column\" AND "
            "a.\"row\" = b.\"row\" AND a.year = b.year WHERE a.data IS DISTINCT FROM b.data")
            .arg(m_scope.figuresTable, where, before(m_data));
    // The inserts take c.* by position, so this list has to keep the column order of the
    // comparison's SELECT.
    const QString columns =
        QStringLiteral("hospital, year, \"table\", \"column\", \"row\", old, new");
    // One statement does it all. With no change the event part returns no row, and the cross join
    // then inserts nothing. The comparison comes first in the text, so its values are bound before
    // the event's six.
    if (dialect::onServer(m_data)) {
        // An institution's login may add events but never take one back: the event row is
        // made only once a cell is known to have changed.
        QSqlQuery q = sql::exec(
            m_data,
            QStringLiteral("WITH changed AS (%1), event AS (INSERT INTO figure_events (%2) "
                           "SELECT ?, ?, ?, ?, ?, ? WHERE EXISTS (SELECT 1 FROM changed) "
                           "RETURNING id), trail AS (INSERT INTO figure_changes (event, %3) "
                           "SELECT e.id, c.* FROM changed c CROSS JOIN event e) "
                           "SELECT count(*) FROM changed")
                .arg(changed, kEventColumns, columns),
            values + eventValues(m_scope.figuresTable, command, detail));
        return sql::next(q) ? q.value(0).toInt() : 0;
    }
    // The event goes in first because the change rows need its id. That id is also bound first
    // here, as its question mark precedes those of the comparison.
    const qint64 id = insertEvent(m_data, m_scope.figuresTable, command, detail);
    QSqlQuery changes = sql::exec(m_data,
                                  QStringLiteral("INSERT INTO figure_changes (event, %1) "
                                                 "SELECT ?, c.* FROM (%2) c")
                                      .arg(columns, changed),
                                  QVariantList{id} + values);
    const int n = changes.numRowsAffected();
    // Without changed cells the event is taken back, so an idle write leaves no row.
    if (n <= 0)
        sql::exec(m_data, QStringLiteral("DELETE FROM figure_events WHERE id = ?"), {id});
    // numRowsAffected() is -1 when the driver cannot tell; the caller gets 0 then.
    return qMax(0, n);
}

ChangeLog::ChangeLog(const QSqlDatabase& data, const QString& figuresTable)
    : m_data(data), m_figuresTable(schema::checkedFiguresTable(figuresTable))
{
    ensureTables(m_data);
}

void ChangeLog::add(int unit, int year, int table, int column, int row,
                    std::optional<double> oldValue, std::optional<double> newValue)
{
    // The comparison is exact, and an empty optional equals only another empty one: empty to 0 is
    // recorded, empty to empty is not.
    if (oldValue == newValue)
        return;
    if (m_count > 0)
        m_cells += ',';
    // Unit 3, year 2020, table 1, column 2, row 4, from empty to 2.5 adds [3,2020,1,2,4,null,2.5].
    // Adding a cell twice keeps both entries and counts both.
    m_cells += '[';
    for (const int n : {unit, year, table, column, row}) {
        json::appendNumber(m_cells, static_cast<long long>(n));
        m_cells += ',';
    }
    appendOptional(m_cells, oldValue);
    m_cells += ',';
    appendOptional(m_cells, newValue);
    m_cells += ']';
    ++m_count;
}

int ChangeLog::record(const QString& command, const QString& detail)
{
    const int n = m_count;
    if (n > 0) {
        const qint64 id = insertEvent(m_data, m_figuresTable, command, detail);
        // Closes the outer array that m_cells opened with its first character; add() leaves it
        // open so that it can keep appending.
        m_cells += ']';
        using dialect::JsonType;
        // The order has to match the items add() writes; the first five use the default Integer
        // type. The names tbl, col and rw stand in for SQL keywords, because jsonRows() doesn't
        // quote names.
        const QString cells = dialect::jsonRows(m_data, {{QStringLiteral("hospital")},
                                                         {QStringLiteral("year")},
                                                         {QStringLiteral("tbl")},
                                                         {QStringLiteral("col")},
                                                         {QStringLiteral("rw")},
                                                         {QStringLiteral("old"), JsonType::Real},
                                                         {QStringLiteral("new"), JsonType::Real}});
        sql::exec(m_data,
                  QStringLiteral(
                      "INSERT INTO figure_changes (event, hospital, year, \"table\", \"column\", "
                      "\"row\", old, new) SELECT ?, j.hospital, j.year, j.tbl, j.col, j.rw, "
                      "j.old, j.new FROM %1 AS j")
                      .arg(cells),
                  {id, QString::fromLatin1(m_cells.data(), qsizetype(m_cells.size()))});
    }
    // Back to the opening bracket, so the same log can gather the next batch.
    m_cells = "[";
    m_count = 0;
    return n;
}

QList<CellChange> history(const QSqlDatabase& data, const HistoryQuery& query)
{
    ensureTables(data);
    QString text = QStringLiteral(
        "SELECT e.at, e.os_user, e.program, e.command, e.detail, c.hospital, c.\"table\", "
        "c.\"column\", c.\"row\", c.old, c.new FROM figure_changes c JOIN figure_events e ON "
        "e.id = c.event WHERE e.figures = ? AND c.hospital = ?");
    // Values are appended in the order in which the conditions below extend the text; a new filter
    // has to add both together.
    QVariantList values{schema::checkedFiguresTable(query.figuresTable), query.unit};
    if (!query.tables.isEmpty()) {
        text += QStringLiteral(" AND ") + dialect::inIdList(data, QStringLiteral("c.\"table\""));
        values << jsonIds(query.tables);
    }
    if (query.cell) {
        text += QStringLiteral(" AND c.\"column\" = ? AND c.\"row\" = ?");
        values << query.cell->first << query.cell->second;
    }
    if (query.since) {
        text += QStringLiteral(" AND e.at >= ?");
        // Converted to the same UTC text form as the stored times, since the comparison is between
        // strings.
        values << query.since->toUTC().toString(Qt::ISODateWithMs);
    }
    text += QStringLiteral(" ORDER BY e.id, c.rowid");
    QSqlQuery q = sql::exec(data, text, values);
    QList<CellChange> out;
    // Fields are read by position, so the SELECT list and the members of CellChange have to stay
    // in the same order.
    while (sql::next(q))
        out << CellChange{QDateTime::fromString(q.value(0).toString(), Qt::ISODateWithMs),
                          q.value(1).toString(),
                          q.value(2).toString(),
                          q.value(3).toString(),
                          q.value(4).toString(),
                          q.value(5).toInt(),
                          q.value(6).toInt(),
                          q.value(7).toInt(),
                          q.value(8).toInt(),
                          optionalValue(q.value(9)),
                          optionalValue(q.value(10))};
    return out;
}

} // namespace kds::figureaudit
