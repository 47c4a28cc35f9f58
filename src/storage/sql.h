#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

// Small helpers over Qt SQL: every value is bound, every failure throws KdsError with the
// engine's message.
namespace kds::sql {

// Prepares and runs a statement with its values bound in order; returns the active query.
QSqlQuery exec(const QSqlDatabase& db, const QString& statement, const QVariantList& values = {});
// Prepares once, for statements run many times with bind()/run().
QSqlQuery prepare(const QSqlDatabase& db, const QString& statement);
// Binds the values in order and runs a prepared statement.
void run(QSqlQuery& query, const QVariantList& values = {});
// The first column of the first row, or an invalid QVariant when there is no row.
QVariant scalar(const QSqlDatabase& db, const QString& statement, const QVariantList& values = {});
// The last insert id of a COUNTER key.
qint64 lastId(const QSqlQuery& query);

bool tableExists(const QSqlDatabase& db, const QString& table);
QStringList columnNames(const QSqlDatabase& db, const QString& table);

// Attaches another database file under an alias for cross-database statements; the file must
// exist (it is opened read-write and never created). detach() undoes it.
void attach(const QSqlDatabase& db, const QString& path, const QString& alias);
void detach(const QSqlDatabase& db, const QString& alias);

// Turns a LIKE pattern written with '*' for any run of characters into SQLite's form with '%',
// escaping '%', '_' and '\' of the text with '\'; use it as "LIKE ? ESCAPE '\'".
QString likePattern(const QString& starPattern);
// A text matched literally inside a LIKE pattern: '%', '_' and '\' escaped with '\', '*'
// left as it is (it is no wildcard in SQLite's LIKE). Use it with "LIKE ? ESCAPE '\'".
QString likeLiteral(const QString& text);

// Parses "1,2,3" (blanks and empty pieces ignored) to integers for binding or an IN list;
// throws KdsError naming the piece that is not a whole number.
QList<qint64> parseIdList(const QString& text);
// "?,?,?" for n values.
QString placeholders(qsizetype n);

} // namespace kds::sql

namespace kds {

// Runs a transaction that rolls back unless commit() is reached, errors and exceptions included.
class Transaction {
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    QSqlDatabase m_db;
    bool m_active = false;
};

} // namespace kds
