#include "storage/store.h"

#include "common/kdserror.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/servercopy.h"
#include "storage/serverlayout.h"
#include "storage/sql.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace kds {

namespace {

QString yearText(int year) { return QString::number(year); }

// Both connections of a year on a server reach one database; each sees its own schema first,
// so that the statements name tables as they do in the files. `missing` says, in the user's
// words, what a database without that schema lacks.
QSqlDatabase openSchema(const QString& connectionName, const server::ServerAddress& address,
                        const QString& schema, const QString& missing, bool readOnly)
{
    // The connection of that name goes first, whichever engine it was on.
    database::close(connectionName);
    QSqlDatabase db = server::openNamed(connectionName, address);
    try {
        server::requireLayout(db, address.shown);
        const QVariant found = sql::scalar(
            db, QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {schema});
        if (!found.isValid())
            throw KdsError(QStringLiteral("На сервере %1 нет %2 (схема %3)")
                               .arg(address.shown, missing, schema));
        sql::exec(db, QStringLiteral("SET search_path TO ") + server::quoted(schema));
        if (readOnly)
            sql::exec(db, QStringLiteral("SET default_transaction_read_only = on"));
    } catch (const KdsError&) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
    return db;
}

QString missingYear(int year) { return QStringLiteral("базы данных за %1 год").arg(year); }

} // namespace

Store Store::folder(const QString& baseDir)
{
    Store s;
    s.m_kind = Kind::Folder;
    s.m_baseDir = layout::withSlash(baseDir);
    return s;
}

Store Store::server(const server::ServerAddress& address, const QString& fileDir)
{
    Store s;
    s.m_kind = Kind::Server;
    s.m_address = address;
    s.m_baseDir = layout::withSlash(fileDir);
    return s;
}

Store Store::fromSetting(const QString& value, const ProgramHome& home)
{
    if (!server::ServerAddress::isUri(value))
        return folder(value);
    const server::ServerAddress address = server::ServerAddress::parse(value);
    return server(address, home.path(QStringLiteral("servers/") + address.database));
}

QString Store::shown() const { return isServer() ? m_address.shown : m_baseDir; }

bool Store::hasYear(int year) const
{
    if (!isServer())
        return QFileInfo::exists(layout::structureDatabase(m_baseDir, year));
    return years().contains(year);
}

QList<int> Store::years() const
{
    QList<int> out;
    if (!isServer()) {
        const QStringList dirs = QDir(m_baseDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& d : dirs)
            if (layout::isYearDirName(d) && hasYear(d.toInt()))
                out.append(d.toInt());
    } else {
        const server::ServerConnection connection(m_address);
        server::requireLayout(connection);
        QSqlQuery q = connection.exec(QStringLiteral("SELECT nspname FROM pg_namespace"));
        while (q.next()) {
            const auto schema = server::parseSchema(q.value(0).toString());
            if (schema && !schema->level && layout::isYearDirName(schema->yearFolder))
                out.append(schema->yearFolder.toInt());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool Store::hasLevel(int year, int level) const
{
    if (!isServer())
        return QFileInfo::exists(layout::yearDatabase(m_baseDir, year, level));
    const server::ServerConnection connection(m_address);
    server::requireLayout(connection);
    return connection.schemaExists(server::levelSchema(yearText(year), level));
}

QSqlDatabase Store::openStructure(const QString& connectionName, int year) const
{
    if (!isServer())
        return database::open(connectionName, layout::structureDatabase(m_baseDir, year));
    return openSchema(connectionName, m_address, server::structureSchema(yearText(year)),
                      missingYear(year), false);
}

QSqlDatabase Store::openFigures(const QString& connectionName, int year, int level) const
{
    if (!isServer())
        return database::open(connectionName, layout::yearDatabase(m_baseDir, year, level));
    return openSchema(connectionName, m_address, server::levelSchema(yearText(year), level),
                      QStringLiteral("уровня отчета %1 за %2 год").arg(level).arg(year), false);
}

QSqlDatabase Store::openStructureReadOnly(const QString& connectionName, int year) const
{
    if (!isServer())
        return database::openReadOnly(connectionName, layout::structureDatabase(m_baseDir, year));
    return openSchema(connectionName, m_address, server::structureSchema(yearText(year)),
                      missingYear(year), true);
}

} // namespace kds
