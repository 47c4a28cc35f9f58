/*
 * Swaps a unit's stored figures for the rows of a query and notes which cells changed. A server
 * does the whole job in one prepared statement kept between runs; a file deletes, inserts and
 * checks in separate statements under a Transaction of its own. Either way the outcome holds a
 * refused cell and a count of 0, or no cell and the number of changes.
 */
#include "storage/figurereplacement.h"

#include "engine/idset.h"
#include "storage/dialect.h"
#include "storage/figureaudit.h"
#include "storage/schema.h"
#include "storage/sql.h"

namespace kds::figureaudit {

namespace {

// The tables with their places in the order a refused figure is looked for, as jsonRows()
// reads them: [[ident, place], ...].
QString placedTables(const QList<int>& tables)
{
    // The place is the index in the list: tables 7 and 3 give [[7,0],[3,1]], so a refused figure
    // of table 7 is reported before one of table 3.
    QStringList items;
    for (qsizetype i = 0; i < tables.size(); ++i)
        items << QStringLiteral("[%1,%2]").arg(tables[i]).arg(i);
    return u'[' + items.join(u',') + u']';
}

QString placedTablesSource(const QSqlDatabase& db)
{
    return dialect::jsonRows(db, {{QStringLiteral("ident")}, {QStringLiteral("place")}});
}

std::optional<FigureCell> cellOf(const QSqlQuery& q)
{
    // The server's last SELECT gives a row even when nothing is refused, with NULL in these
    // columns.
    if (q.value(0).isNull())
        return std::nullopt;
    return FigureCell{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt()};
}

} // namespace

// Table name and query go into the SQL as text, so a name other than data or repdata throws here.
FigureReplacement::FigureReplacement(const QSqlDatabase& data, const QString& figuresTable,
                                     const QString& rows)
    : m_data(data), m_figuresTable(schema::checkedFiguresTable(figuresTable)), m_rows(rows)
{
    ensureTables(m_data);
}

ReplacementOutcome FigureReplacement::run(const Replacement& r, const QString& command,
                                          const QString& detail)
{
    return dialect::onServer(m_data) ? runOnServer(r, command, detail)
                                     : runOnFile(r, command, detail);
}

ReplacementOutcome FigureReplacement::runOnServer(const Replacement& r, const QString& command,
                                                  const QString& detail)
{
    // The text depends only on members set at construction, so later runs just bind new values.
    // All steps see the tables as they were before the statement, which is why the old rows come
    // from RETURNING. NOT abs(data) <= bound also refuses a NaN but lets a NULL pass. If cells
    // A=5, B=7 become A=5, C=9, the FULL JOIN finds two changes: B from 7 to NULL and C from NULL
    // to 9.
    if (!m_statement) {
        // Each step reads the ones before it: the old rows are what the delete took, the new
        // ones what the query gave, and the event row is only made when a cell changed. A
        // refused figure stops the delete and the inserts, and comes back as the result.
        const QString text =
            QStringLiteral(R"(WITH
            fresh AS MATERIALIZED (%2),
            scope AS (SELECT ident, place FROM %3 AS s),
            placed AS (SELECT n."table", n."column", n."row", n.data, s.place FROM fresh n
                JOIN scope s ON s.ident = n."table"),
            beyond AS (SELECT "table", "column", "row" FROM placed WHERE NOT abs(data) <= ?
                ORDER BY place, "column", "row" LIMIT 1),
            kept AS (SELECT * FROM placed WHERE NOT EXISTS (SELECT 1 FROM beyond)),
            old AS (DELETE FROM %1 f WHERE f.hospital = ? AND f.year = ?
                AND f."table" IN (SELECT ident FROM scope) AND NOT EXISTS (SELECT 1 FROM beyond)
                RETURNING f."table", f."column", f."row", f.data),
            written AS (INSERT INTO %1 (hospital, data, year, "table", "column", "row")
                SELECT ?, data, ?, "table", "column", "row" FROM kept),
            changed AS (SELECT coalesce(o."table", k."table") AS tbl,
                coalesce(o."column", k."column") AS col, coalesce(o."row", k."row") AS rw,
                o.data AS old, k.data AS new FROM old o FULL JOIN kept k ON o."table" = k."table"
                AND o."column" = k."column" AND o."row" = k."row"
                WHERE o.data IS DISTINCT FROM k.data),
            event AS (INSERT INTO figure_events (%4) SELECT ?, ?, ?, ?, ?, ?
                WHERE EXISTS (SELECT 1 FROM changed) RETURNING id),
            trail AS (INSERT INTO figure_changes (event, hospital, year, "table", "column",
                "row", old, new) SELECT e.id, ?, ?, c.tbl, c.col, c.rw, c.old, c.new
                FROM changed c CROSS JOIN event e ORDER BY c.tbl, c.col, c.rw)
            SELECT b."table", b."column", b."row", (SELECT count(*) FROM changed)
            FROM (SELECT 1) one LEFT JOIN beyond b ON true)")
                .arg(m_figuresTable, m_rows, placedTablesSource(m_data), kEventColumns);
        m_statement = sql::prepare(m_data, text);
    }
    // Values are bound by position, in the order of the steps in the text: query, scope, bound,
    // delete, insert, event, trail. A step moved in the SQL has to move here too.
    QVariantList values = r.rowValues;
    values << placedTables(r.tables) << r.bound << r.unit << r.year << r.unit << r.year
           << eventValues(m_figuresTable, command, detail) << r.unit << r.year;
    sql::run(*m_statement, values);
    ReplacementOutcome out;
    if (sql::next(*m_statement)) {
        out.refused = cellOf(*m_statement);
        out.recorded = m_statement->value(3).toInt();
    }
    m_statement->finish();
    return out;
}

ReplacementOutcome FigureReplacement::runOnFile(const Replacement& r, const QString& command,
                                                const QString& detail)
{
    // Made before the DELETE, while the old figures are still there to compare with.
    ChangeRecorder audit(m_data, {m_figuresTable, r.year, {r.unit}, r.tables});
    // Undone on its own when a figure is refused: the caller's transaction goes on.
    Transaction step(m_data);
    const QString tables = idset::toJson(r.tables);
    sql::exec(
        m_data,
        QStringLiteral("DELETE FROM %1 WHERE hospital = ? AND year = ? AND ").arg(m_figuresTable)
            + dialect::inIdList(m_data, QStringLiteral("\"table\"")),
        {r.unit, r.year, tables});
    // The query's own placeholders stand between the year and the table list, hence the order of
    // the values. It runs after the DELETE here, so it no longer sees the replaced rows.
    sql::exec(m_data,
              QStringLiteral(R"(INSERT INTO %1 (hospital, data, year, "table", "column", "row")
                  SELECT ?, n.data, ?, n."table", n."column", n."row" FROM (%2) n WHERE )")
                      .arg(m_figuresTable, m_rows)
                  + dialect::inIdList(m_data, QStringLiteral("n.\"table\"")),
              QVariantList{r.unit, r.year} + r.rowValues + QVariantList{tables});
    QSqlQuery beyond = sql::exec(m_data,
                                 QStringLiteral(R"(SELECT f."table", f."column", f."row" FROM %1 f
            JOIN %2 AS s ON s.ident = f."table" WHERE f.hospital = ? AND f.year = ?
            AND NOT abs(f.data) <= ? ORDER BY s.place, f."column", f."row" LIMIT 1)")
                                     .arg(m_figuresTable, placedTablesSource(m_data)),
                                 {placedTables(r.tables), r.unit, r.year, r.bound});
    // Returning without commit() undoes both the delete and the insert, and record() is not
    // reached.
    if (sql::next(beyond)) {
        ReplacementOutcome out{cellOf(beyond), 0};
        beyond.finish();
        return out;
    }
    step.commit();
    return {std::nullopt, audit.record(command, detail)};
}

} // namespace kds::figureaudit
