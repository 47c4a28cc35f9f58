/*
 * Builds SQL fragments in the syntax of SQLite or PostgreSQL, choosing by the connection's driver
 * name. Nothing is executed or bound here: callers splice the returned text into a statement and
 * bind one value for each question mark in it, in the order of the text. Table, column and
 * expression arguments go into the SQL unquoted and unescaped, so they have to be SQL that the
 * program itself wrote.
 */
#include "storage/dialect.h"

#include <QStringList>

namespace kds::dialect {

namespace {

// ICU's root collation folds every script; the server's own collation may be "C", whose
// upper() leaves all but Latin letters alone.
const QString kFoldingCollation = QStringLiteral(" COLLATE \"und-x-icu\"");

QString serverType(JsonType type)
{
    switch (type) {
    case JsonType::Integer:
        return QStringLiteral("bigint");
    case JsonType::Real:
        return QStringLiteral("double precision");
    case JsonType::Text:
        break;
    }
    return QStringLiteral("text");
}

} // namespace

bool onServer(const QSqlDatabase& db) { return db.driverName() == QLatin1String("QPSQL"); }

QString inIdList(const QSqlDatabase& db, const QString& column)
{
    // json_array_elements_text yields text, so each id is cast to bigint before the comparison;
    // json_each already yields SQL integers.
    if (onServer(db))
        return column
               + QStringLiteral(" IN (SELECT CAST(value AS bigint) FROM "
                                "json_array_elements_text(CAST(? AS json)))");
    return column + QStringLiteral(" IN (SELECT value FROM json_each(?))");
}

QString inFewIds(const QSqlDatabase& db, const QString& column)
{
    // ARRAY(...) collapses the list into a single array value before the table is read, which
    // leaves = ANY as a plain index condition.
    if (onServer(db))
        return column
               + QStringLiteral(" = ANY (ARRAY(SELECT CAST(value AS bigint) FROM "
                                "json_array_elements_text(CAST(? AS json))))");
    return inIdList(db, column);
}

QString jsonRows(const QSqlDatabase& db, const QList<JsonColumn>& columns)
{
    const bool server = onServer(db);
    QStringList items;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // Columns a (Integer) and b (Real) select CAST(value ->> 0 AS bigint) AS a, CAST(value ->>
        // 1 AS double precision) AS b on a server. A file needs no casts, because SQLite's ->>
        // keeps the JSON value's own type. A JSON null becomes SQL NULL on both.
        const QString item = QStringLiteral("value ->> %1").arg(i);
        items << (server ? QStringLiteral("CAST(%1 AS %2)").arg(item, serverType(columns[i].type))
                         : item)
                     + QStringLiteral(" AS ") + columns[i].name;
    }
    return QStringLiteral("(SELECT %1 FROM %2)")
        .arg(items.join(QStringLiteral(", ")),
             server ? QStringLiteral("jsonb_array_elements(CAST(? AS jsonb)) AS e(value)")
                    : QStringLiteral("json_each(?)"));
}

QString upper(const QSqlDatabase& db, const QString& expression)
{
    if (onServer(db))
        return QStringLiteral("upper(CAST(%1 AS text)%2)").arg(expression, kFoldingCollation);
    // The connection's own upper() folds every script (database::registerFunctions).
    return QStringLiteral("upper(%1)").arg(expression);
}

QString likeFolded(const QSqlDatabase& db, const QString& expression)
{
    // Both sides are folded, so the pattern's case doesn't matter; the fragment still takes one
    // bound value.
    if (onServer(db))
        return upper(db, expression) + QStringLiteral(" LIKE ") + upper(db, QStringLiteral("?"))
               + QStringLiteral(" ESCAPE '\\'");
    // The connection's own LIKE folds every script (database::registerFunctions).
    return expression + QStringLiteral(" LIKE ? ESCAPE '\\'");
}

QString sum(const QSqlDatabase& db, const QString& expression)
{
    // The cast to numeric rounds each double to 15 significant digits, so 116.84 is added as
    // exactly 116.84.
    if (onServer(db))
        return QStringLiteral("CAST(sum(CAST(%1 AS numeric)) AS double precision)").arg(expression);
    return QStringLiteral("kds_sum(%1)").arg(expression);
}

QString textOrder(const QSqlDatabase& db, const QString& column)
{
    // SQLite already sorts NULL first, PostgreSQL last unless told. The server's key ends in NULLS
    // FIRST, so DESC cannot be appended to it.
    if (onServer(db))
        return column + QStringLiteral(" COLLATE \"C\" NULLS FIRST");
    return column;
}

QString temporaryTable(const QSqlDatabase& db, const QString& name)
{
    return (onServer(db) ? QStringLiteral("pg_temp.") : QStringLiteral("temp.")) + name;
}

} // namespace kds::dialect
