#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The few pieces of SQL that a configuration's folder (SQLite) and its server (PostgreSQL)
// write differently. Each call decides by the connection it is given, so that the statements
// above the storage never know which kind they run on.
namespace kds::dialect {

// True for a connection to a central database on a server.
bool onServer(const QSqlDatabase& db);

// "column IN (...)" over one bound JSON array of whole numbers (idset::toJson), the way id
// lists reach a statement: the list is a value, never text of the statement.
QString inIdList(const QSqlDatabase& db, const QString& column);
// The same test for a short list that an index of the table leads with (the tables of the
// catalogue): the server looks each id up in the index, where it would join inIdList()'s list
// guessed at a hundred ids and scan the table instead.
QString inFewIds(const QSqlDatabase& db, const QString& column);

enum class JsonType { Integer, Real, Text };
struct JsonColumn {
    QString name;
    JsonType type = JsonType::Integer;
};
// A row source over one bound JSON array of arrays ("[[1,2.5],[3,4]]"): item i of each inner
// array is columns[i] with its type. Use it as "FROM " + jsonRows(...) + " AS j".
QString jsonRows(const QSqlDatabase& db, const QList<JsonColumn>& columns);

// upper() of a text expression (a column, or "?" for a bound value) that folds Cyrillic as
// well as Latin whatever the server's locale.
QString upper(const QSqlDatabase& db, const QString& expression);
// "expression LIKE ? ESCAPE '\'" comparing without regard to case, Cyrillic included; the
// bound pattern is written with sql::likePattern or sql::likeLiteral.
QString likeFolded(const QSqlDatabase& db, const QString& expression);

// sum() of a column of figures, as the decimals a user typed: adding doubles one by one drifts
// in the last digit (116.84 comes back as 116.83999999999999, in an order that differs between
// the kinds). A server adds them as numeric; a file through the program's own kds_sum().
QString sum(const QSqlDatabase& db, const QString& expression);

// A text column as an ORDER BY key that sorts as a file does: empty (NULL) texts first and the
// rest by their bytes, whatever order the server's locale would give.
QString textOrder(const QSqlDatabase& db, const QString& column);

// The name of a temporary table of the connection, as statements other than CREATE name it
// ("temp.x" on a file, "pg_temp.x" on a server): never a table of the database itself.
QString temporaryTable(const QSqlDatabase& db, const QString& name);

} // namespace kds::dialect
