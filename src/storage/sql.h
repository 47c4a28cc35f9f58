#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>

// Small helpers over Qt SQL: every value is bound, every failure throws KdsError with the
// engine's message.
namespace kds::sql {

// Prepares and runs a statement with its values bound in order; returns the active query.
QSqlQuery exec(const QSqlDatabase& db, const QString& statement, const QVariantList& values = {});
// As exec(), but the rows are read as the loop steps, on a server too, so a result larger than
// memory can be walked: no other statement may run on the connection until the last row.
QSqlQuery execStreamed(const QSqlDatabase& db, const QString& statement,
                       const QVariantList& values = {});
// Prepares once, for statements run many times with bind()/run().
QSqlQuery prepare(const QSqlDatabase& db, const QString& statement);
// Binds the values in order and runs a prepared statement.
void run(QSqlQuery& query, const QVariantList& values = {});
// Steps to the next row; false after the last one. A row that cannot be read (a damaged page,
// an input/output error) is not the end of the rows: it throws KdsError naming the database
// file. Every loop over a query's rows steps with it.
bool next(QSqlQuery& query);
// The first column of the first row, or an invalid QVariant when there is no row.
QVariant scalar(const QSqlDatabase& db, const QString& statement, const QVariantList& values = {});
// Inserts one row and returns the value the database gave its COUNTER key: the statement
// gets "RETURNING key", which a file and a server both understand, where a server knows no
// last insert id.
qint64 insertReturningKey(const QSqlDatabase& db, const QString& insert, const QVariantList& values,
                          const QString& key);
// The key the last insert of the query's connection gave (on a server the last value any
// counter of the session gave: insertReturningKey() names its key and is to be preferred).
qint64 lastId(const QSqlQuery& query);
// Prepares such an insert once, for rows added many times with runInsert().
QSqlQuery prepareInsert(const QSqlDatabase& db, const QString& insert, const QString& key);
qint64 runInsert(QSqlQuery& query, const QVariantList& values);

// A table of the connection's database (on a server: of the schema the connection works in),
// its name compared without regard to case.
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
// Inside another transaction of the same connection it becomes a savepoint of it: its work
// commits or rolls back with the outer one, so a command made of several steps that each keep
// their own Transaction can put them all into one by opening a Transaction around them.
// On a file it takes the write lock at once; on a server it reads committed data as each
// statement starts, or with repeatableRead the one moment of its first statement (whose
// conflicts with another session's changes runRetried() retries).
class Transaction {
public:
    explicit Transaction(QSqlDatabase db, bool repeatableRead = false);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    void close();

    QSqlDatabase m_db;
    bool m_active = false;
    bool m_nested = false;
};

// How many times runRetried() runs the work again before it gives up.
inline constexpr int kRetries = 3;

// Runs work in a transaction and commits it. On a server, where a transaction that meets
// another session's change of the same rows is given up (a serialization failure, a deadlock),
// it rolls back and runs the work again from its start, up to kRetries times, and then
// throws sqlerror::conflictMessage(); so the work reads what it writes from inside
// itself. Inside another transaction it is a savepoint of that one, which is the one retried.
void runRetried(const QSqlDatabase& db, const std::function<void()>& work);

} // namespace kds
