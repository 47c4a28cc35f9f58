#include "storage/sql.h"

#include "common/kdserror.h"
#include "storage/dialect.h"
#include "storage/sqlerror.h"

#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>
#include <QUrl>
#include <sqlite3.h>

namespace kds::sql {

namespace {
[[noreturn]] void fail(const QSqlQuery& query)
{
    throw sqlerror::StatementError(sqlerror::describe(query.lastError(),
                                                      sqlerror::fileOf(query.driver()),
                                                      sqlerror::actionOf(query.lastQuery())),
                                   query.lastError());
}

// A query that reads its rows as it goes. The server's driver then reads them one by one off
// the connection and loses them when another statement runs on it before the last row, which
// the files allow; there the whole result is read at once.
QSqlQuery newQuery(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    query.setForwardOnly(db.driverName() != QLatin1String("QPSQL"));
    return query;
}
} // namespace

QSqlQuery prepare(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query = newQuery(db);
    if (!query.prepare(statement))
        fail(query);
    return query;
}

void run(QSqlQuery& query, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!query.exec())
        fail(query);
}

bool next(QSqlQuery& query)
{
    if (query.next())
        return true;
    // Qt answers false both at the end of the rows and when a row cannot be read; only the
    // error tells them apart.
    if (query.lastError().isValid())
        fail(query);
    return false;
}

QSqlQuery exec(const QSqlDatabase& db, const QString& statement, const QVariantList& values)
{
    // PostgreSQL prepares only queries and changes of rows: a statement without values (a SET,
    // a definition) runs as it is there.
    if (values.isEmpty() && db.driverName() == QLatin1String("QPSQL")) {
        QSqlQuery query = newQuery(db);
        if (!query.exec(statement))
            fail(query);
        return query;
    }
    QSqlQuery query = prepare(db, statement);
    run(query, values);
    return query;
}

QSqlQuery execStreamed(const QSqlDatabase& db, const QString& statement, const QVariantList& values)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (values.isEmpty() && db.driverName() == QLatin1String("QPSQL")) {
        if (!query.exec(statement))
            fail(query);
        return query;
    }
    if (!query.prepare(statement))
        fail(query);
    run(query, values);
    return query;
}

QVariant scalar(const QSqlDatabase& db, const QString& statement, const QVariantList& values)
{
    QSqlQuery query = exec(db, statement, values);
    return next(query) ? query.value(0) : QVariant();
}

qint64 lastId(const QSqlQuery& query)
{
    const QSqlDriver* driver = query.driver();
    if (!driver || driver->dbmsType() != QSqlDriver::PostgreSQL)
        return query.lastInsertId().toLongLong();
    // The server keeps no last insert id; its session keeps the last value of a counter.
    QSqlQuery last(driver->createResult());
    if (!last.exec(QStringLiteral("SELECT lastval()")) || !last.next())
        fail(last);
    return last.value(0).toLongLong();
}

QSqlQuery prepareInsert(const QSqlDatabase& db, const QString& insert, const QString& key)
{
    return prepare(db, insert + QStringLiteral(" RETURNING ") + key);
}

qint64 runInsert(QSqlQuery& query, const QVariantList& values)
{
    run(query, values);
    if (!next(query))
        throw KdsError(QStringLiteral("База данных не сообщила ключ добавленной строки"));
    const qint64 key = query.value(0).toLongLong();
    // A file's statement stays open until it is reset, and an open statement would keep the
    // transaction from committing.
    query.finish();
    return key;
}

qint64 insertReturningKey(const QSqlDatabase& db, const QString& insert, const QVariantList& values,
                          const QString& key)
{
    QSqlQuery query = prepareInsert(db, insert, key);
    return runInsert(query, values);
}

bool tableExists(const QSqlDatabase& db, const QString& table)
{
    const QString statement =
        dialect::onServer(db)
            ? QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = "
                             "current_schema() AND lower(tablename) = lower(?)")
            : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                             "AND name = ? COLLATE NOCASE");
    return scalar(db, statement, {table}).toInt() > 0;
}

QStringList columnNames(const QSqlDatabase& db, const QString& table)
{
    QStringList names;
    const QSqlRecord record = db.record(table);
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    return names;
}

namespace {
// Aliases are chosen by the program, never by input; still, they are spliced into the text.
QString checkedAlias(const QString& alias)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!valid.match(alias).hasMatch())
        throw KdsError(QStringLiteral("Недопустимое имя базы данных: \"%1\"").arg(alias));
    return alias;
}
} // namespace

void attach(const QSqlDatabase& db, const QString& path, const QString& alias)
{
    if (!QFileInfo(path).isFile())
        throw KdsError(QStringLiteral("Файл базы данных не найден: %1").arg(path));
    // Encoding keeps '?', '#' and '%' in a path from being read as URI syntax: "/a?b.mdb" becomes
    // "file:/a%3Fb.mdb?mode=rw". SQLite treats the text as a URI only on a connection that has URI
    // names enabled.
    QString uri = QStringLiteral("file:") + QString::fromUtf8(QUrl::toPercentEncoding(path, "/"))
                  + QStringLiteral("?mode=rw");
    exec(db, QStringLiteral("ATTACH DATABASE ? AS ") + checkedAlias(alias), {uri});
}

void detach(const QSqlDatabase& db, const QString& alias)
{
    exec(db, QStringLiteral("DETACH DATABASE ") + checkedAlias(alias));
}

QString likePattern(const QString& starPattern)
{
    // "50%*" becomes "50\%%": the typed percent sign is escaped, the star turns into the wildcard.
    QString out;
    out.reserve(starPattern.size());
    for (QChar c : starPattern) {
        if (c == u'*')
            out += u'%';
        else if (c == u'%' || c == u'_' || c == u'\\')
            out += u'\\' + QString(c);
        else
            out += c;
    }
    return out;
}

QString likeLiteral(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'%' || c == u'_' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

QList<qint64> parseIdList(const QString& text)
{
    QList<qint64> ids;
    // "1, 2,,3" gives 1, 2, 3 and an empty text gives an empty list; order and duplicates are
    // kept.
    for (const QString& piece : text.split(u',')) {
        const QString t = piece.trimmed();
        if (t.isEmpty())
            continue;
        bool ok = false;
        const qint64 id = t.toLongLong(&ok);
        if (!ok)
            throw KdsError(QStringLiteral("\"%1\" не является целым числом").arg(t));
        ids << id;
    }
    return ids;
}

QString placeholders(qsizetype n)
{
    QString s;
    for (qsizetype i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

} // namespace kds::sql

namespace kds {

namespace {

sqlite3* handleOf(const QSqlDatabase& db)
{
    // The variant holds the pointer itself, so the cast is valid only for this exact type name.
    // Another driver yields null, which Transaction takes as not nested.
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.data());
}

// One name serves every depth, because SQLite applies RELEASE and ROLLBACK TO to the newest
// savepoint of that name. Transactions must therefore end in the reverse order of their start, as
// scoped objects do.
const QString kSavepoint = QStringLiteral("kds_nested");

// A server's connection does not say whether a transaction is open; the transactions this
// thread opened on it do. Connections belong to the thread that opened them.
QHash<QString, int>& serverTransactionDepths()
{
    thread_local QHash<QString, int> depths;
    return depths;
}

bool insideTransaction(const QSqlDatabase& db)
{
    if (dialect::onServer(db))
        return serverTransactionDepths().value(db.connectionName()) > 0;
    sqlite3* handle = handleOf(db);
    return handle && !sqlite3_get_autocommit(handle);
}

QString beginStatement(const QSqlDatabase& db, bool repeatableRead)
{
    if (dialect::onServer(db))
        return repeatableRead ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ")
                              : QStringLiteral("BEGIN");
    // IMMEDIATE takes the write lock at the start, where the busy time-out waits for another
    // writer; a deferred transaction that read first could only fail at its first write.
    return QStringLiteral("BEGIN IMMEDIATE");
}

} // namespace

Transaction::Transaction(QSqlDatabase db, bool repeatableRead) : m_db(std::move(db))
{
    m_nested = insideTransaction(m_db);
    sql::exec(m_db, m_nested ? QStringLiteral("SAVEPOINT ") + kSavepoint
                             : beginStatement(m_db, repeatableRead));
    m_active = true;
    if (dialect::onServer(m_db))
        ++serverTransactionDepths()[m_db.connectionName()];
}

void Transaction::close()
{
    m_active = false;
    if (!dialect::onServer(m_db))
        return;
    QHash<QString, int>& depths = serverTransactionDepths();
    if (--depths[m_db.connectionName()] <= 0)
        depths.remove(m_db.connectionName());
}

Transaction::~Transaction()
{
    if (!m_active)
        return;
    close();
    try {
        if (m_nested) {
            sql::exec(m_db, QStringLiteral("ROLLBACK TO ") + kSavepoint);
            sql::exec(m_db, QStringLiteral("RELEASE ") + kSavepoint);
        } else {
            sql::exec(m_db, QStringLiteral("ROLLBACK"));
        }
    } catch (const KdsError&) {
        // A rollback that fails leaves the engine to roll back when the connection closes.
    }
}

void Transaction::commit()
{
    if (!m_active)
        return;
    close();
    if (m_nested) {
        sql::exec(m_db, QStringLiteral("RELEASE ") + kSavepoint);
        return;
    }
    try {
        sql::exec(m_db, QStringLiteral("COMMIT"));
    } catch (const KdsError&) {
        try {
            sql::exec(m_db, QStringLiteral("ROLLBACK"));
        } catch (const KdsError&) {
        }
        throw;
    }
}

void runRetried(const QSqlDatabase& db, const std::function<void()>& work)
{
    // Only a transaction of its own can start again; inside another one the conflict goes up
    // to whoever runs that one.
    const bool server = dialect::onServer(db);
    const bool own = !insideTransaction(db);
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction tx(db, server);
            work();
            tx.commit();
            return;
        } catch (const sqlerror::StatementError& e) {
            if (!e.isConflict() || !own)
                throw;
            if (attempt > kRetries)
                throw KdsError(sqlerror::conflictMessage());
        }
        // The other session's transaction is likely still at work: let it finish first.
        QThread::msleep(QRandomGenerator::global()->bounded(20, 60) * attempt);
    }
}

} // namespace kds
