#include "storage/sql.h"

#include "common/kdserror.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>

namespace kds::sql {

namespace {
[[noreturn]] void fail(const QSqlError& error)
{
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    throw KdsError(text);
}
} // namespace

QSqlQuery prepare(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        fail(query.lastError());
    return query;
}

void run(QSqlQuery& query, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!query.exec())
        fail(query.lastError());
}

QSqlQuery exec(const QSqlDatabase& db, const QString& statement, const QVariantList& values)
{
    QSqlQuery query = prepare(db, statement);
    run(query, values);
    return query;
}

QVariant scalar(const QSqlDatabase& db, const QString& statement, const QVariantList& values)
{
    QSqlQuery query = exec(db, statement, values);
    return query.next() ? query.value(0) : QVariant();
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

Transaction::Transaction(QSqlDatabase db) : m_db(std::move(db))
{
    if (!m_db.transaction()) {
        QString text = m_db.lastError().databaseText();
        throw KdsError(text.isEmpty() ? m_db.lastError().text() : text);
    }
    m_active = true;
}

Transaction::~Transaction()
{
    if (m_active)
        m_db.rollback();
}

void Transaction::commit()
{
    if (!m_active)
        return;
    if (!m_db.commit()) {
        const QString text = m_db.lastError().databaseText();
        m_db.rollback();
        m_active = false;
        throw KdsError(text.isEmpty() ? m_db.lastError().text() : text);
    }
    m_active = false;
}

} // namespace kds
