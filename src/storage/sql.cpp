#include "storage/sql.h"

#include "common/kdserror.h"
#include "storage/sqlerror.h"

#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>
#include <sqlite3.h>

namespace kds::sql {

namespace {
[[noreturn]] void fail(const QSqlQuery& query)
{
    throw KdsError(sqlerror::describe(query.lastError(), sqlerror::fileOf(query.driver()),
                                      sqlerror::actionOf(query.lastQuery())));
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

QVariant scalar(const QSqlDatabase& db, const QString& statement, const QVariantList& values)
{
    QSqlQuery query = exec(db, statement, values);
    return next(query) ? query.value(0) : QVariant();
}

qint64 lastId(const QSqlQuery& query) { return query.lastInsertId().toLongLong(); }

bool tableExists(const QSqlDatabase& db, const QString& table)
{
    return scalar(db,
                  QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                 "AND name = ? COLLATE NOCASE"),
                  {table})
               .toInt()
           > 0;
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
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.data());
}

const QString kSavepoint = QStringLiteral("kds_nested");

// A server's connection does not tell whether it is inside a transaction without libpq: the
// connections with an outer Transaction open are kept here.
QMutex& serverTransactionsLock()
{
    static QMutex mutex;
    return mutex;
}
QSet<QString>& serverTransactions()
{
    static QSet<QString> names;
    return names;
}

bool isServer(const QSqlDatabase& db) { return db.driverName() == QLatin1String("QPSQL"); }

// The outer transaction of the connection ends.
void forgetServerTransaction(const QSqlDatabase& db, bool nested)
{
    if (nested || !isServer(db))
        return;
    const QMutexLocker locker(&serverTransactionsLock());
    serverTransactions().remove(db.connectionName());
}

} // namespace

Transaction::Transaction(QSqlDatabase db) : m_db(std::move(db))
{
    if (isServer(m_db)) {
        {
            const QMutexLocker locker(&serverTransactionsLock());
            m_nested = serverTransactions().contains(m_db.connectionName());
            if (!m_nested)
                serverTransactions().insert(m_db.connectionName());
        }
        try {
            // Every read of the transaction sees the same moment, as a file's writer does.
            sql::exec(m_db, m_nested ? QStringLiteral("SAVEPOINT ") + kSavepoint
                                     : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"));
        } catch (const KdsError&) {
            forgetServerTransaction(m_db, m_nested);
            throw;
        }
        m_active = true;
        return;
    }
    sqlite3* handle = handleOf(m_db);
    m_nested = handle && !sqlite3_get_autocommit(handle);
    // IMMEDIATE takes the write lock at the start, where the busy time-out waits for another
    // writer; a deferred transaction that read first could only fail at its first write.
    sql::exec(m_db, m_nested ? QStringLiteral("SAVEPOINT ") + kSavepoint
                             : QStringLiteral("BEGIN IMMEDIATE"));
    m_active = true;
}


Transaction::~Transaction()
{
    if (!m_active)
        return;
    try {
        if (m_nested) {
            sql::exec(m_db, QStringLiteral("ROLLBACK TO ") + kSavepoint);
            sql::exec(m_db, QStringLiteral("RELEASE ") + kSavepoint);
        } else {
            forgetServerTransaction(m_db, m_nested);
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
    m_active = false;
    if (m_nested) {
        sql::exec(m_db, QStringLiteral("RELEASE ") + kSavepoint);
        return;
    }
    forgetServerTransaction(m_db, m_nested);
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

} // namespace kds
