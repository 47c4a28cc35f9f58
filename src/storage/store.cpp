/*
 * Finds, opens, creates and removes the databases of years and report levels, each operation
 * branching on whether the store is a folder or a server. The folder branch turns year and level
 * into a file path, the server branch into a schema name within one PostgreSQL database. The open
 * functions hand back a named Qt connection, while the server's checks and changes use a
 * ServerConnection that lives for one call. Making a year or level on a server ends in one commit;
 * in a folder the files are made one after another. The store's fields are set by the factory
 * functions and only read afterwards.
 */
#include "storage/store.h"

#include "common/kdserror.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/schema.h"
#include "storage/servercopy.h"
#include "storage/serverlayout.h"
#include "storage/serverpasswords.h"
#include "storage/serveryears.h"
#include "storage/sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>

namespace kds {

namespace {

// The address with the password typed in this run when the URI gives none.
server::ServerAddress withPassword(const server::ServerAddress& address)
{
    // The remembered password goes into a copy, so the store's own address stays as it was given;
    // a password in the URI wins over the remembered one.
    server::ServerAddress a = address;
    if (a.password.isEmpty())
        a.password = server::rememberedPassword(a.shown);
    return a;
}

QString yearText(int year) { return QString::number(year); }

// Both connections of a year on a server reach one database; each sees its own schema first,
// so that the statements name tables as they do in the files. `missing` says, in the user's
// words, what a database without that schema lacks.
QSqlDatabase openSchema(const QString& connectionName, const server::ServerAddress& address,
                        const QString& schema, const QString& missing, bool readOnly)
{
    // The connection of that name goes first, whichever engine it was on.
    database::close(connectionName);
    QSqlDatabase db = server::openNamed(connectionName, withPassword(address));
    try {
        server::requireLayout(db, address.shown);
        // PostgreSQL accepts a search_path naming a schema that does not exist, so without this
        // test the mistake would surface only later, as a missing table. No row comes back as an
        // invalid QVariant.
        const QVariant found = sql::scalar(
            db, QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {schema});
        if (!found.isValid())
            throw KdsError(QStringLiteral("На сервере %1 нет %2 (схема %3)")
                               .arg(address.shown, missing, schema));
        // SET takes no bound parameters, so the schema name is quoted into the text instead.
        sql::exec(db, QStringLiteral("SET search_path TO ") + server::quoted(schema));
        // The server's notices (a table to drop that is not there) are no news to the user.
        sql::exec(db, QStringLiteral("SET client_min_messages = warning"));
        // The setting holds for every later transaction of this session; a write then fails with
        // SQLSTATE 25006.
        if (readOnly)
            sql::exec(db, QStringLiteral("SET default_transaction_read_only = on"));
    } catch (const KdsError&) {
        db.close();
        // Qt wants no QSqlDatabase copy left when a connection is removed, so the local one is
        // emptied first. After a failure here no half-prepared connection stays under the name.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
    return db;
}

// This text and the next one are worded to follow "нет" in openSchema()'s message.
QString missingYear(int year) { return QStringLiteral("базы данных за %1 год").arg(year); }
QString missingLevel(int year, int level)
{
    return QStringLiteral("уровня отчета %1 за %2 год").arg(level).arg(year);
}

// Reads the whole list before returning, so the caller can create levels or delete the rows with
// no query still stepping through the table. The table name is put into the text because an
// identifier cannot be bound; on a server it comes with its schema.
QList<int> reportLevelIds(const QSqlDatabase& structure, const QString& subreps)
{
    QList<int> ids;
    QSqlQuery q =
        sql::exec(structure, QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(subreps));
    while (sql::next(q))
        ids << q.value(0).toInt();
    return ids;
}

// The folder is taken as text, since a source such as "2024.1" does not fit an int.
QString yearSourceFile(const QString& baseDir, const QString& fromFolder)
{
    return layout::yearDir(baseDir, fromFolder) + QStringLiteral("kdsmain.mdb");
}

// mkpath() also succeeds when the folder is already there, which createYear() relies on when it
// replaces an existing year's structure.
void makeYearFolder(const QString& baseDir, int year)
{
    const QString dir = layout::yearDir(baseDir, year);
    if (!QDir().mkpath(dir))
        throw KdsError(
            QStringLiteral("Не удается создать папку %1").arg(QDir::toNativeSeparators(dir)));
}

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

// In a folder the structure file is what makes a year: a year folder with only figures or forms in
// it does not count.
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
        // The name is tested first, so toInt() sees only names that passed as years.
        for (const QString& d : dirs)
            if (layout::isYearDirName(d) && hasYear(d.toInt()))
                out.append(d.toInt());
    } else {
        const server::ServerConnection connection(m_address);
        server::requireLayout(connection);
        QSqlQuery q = connection.exec(QStringLiteral("SELECT nspname FROM pg_namespace"));
        while (q.next()) {
            const auto schema = server::parseSchema(q.value(0).toString());
            // A schema with a level belongs to a year's figures; only the structure schema, which
            // has none, is counted, so a year with several levels is listed once.
            if (schema && !schema->level && layout::isYearDirName(schema->yearFolder))
                out.append(schema->yearFolder.toInt());
        }
    }
    // The server returns schemas in no promised order, so both branches are sorted here into
    // ascending years.
    std::sort(out.begin(), out.end());
    return out;
}

// Looks only for the level's file or schema, not at what is inside it.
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
    // The last argument is readOnly; the phrase before it completes the error when the year's
    // schema is missing.
    return openSchema(connectionName, m_address, server::structureSchema(yearText(year)),
                      missingYear(year), false);
}

QSqlDatabase Store::openFigures(const QString& connectionName, int year, int level) const
{
    if (!isServer())
        return database::open(connectionName, layout::yearDatabase(m_baseDir, year, level));
    return openSchema(connectionName, m_address, server::levelSchema(yearText(year), level),
                      missingLevel(year, level), false);
}

// Differs from openStructure() only in the guard against writes: a folder uses the read-only
// opener, a server gets a session whose transactions default to read-only.
QSqlDatabase Store::openStructureReadOnly(const QString& connectionName, int year) const
{
    if (!isServer())
        return database::openReadOnly(connectionName, layout::structureDatabase(m_baseDir, year));
    return openSchema(connectionName, m_address, server::structureSchema(yearText(year)),
                      missingYear(year), true);
}

QSqlDatabase Store::openFiguresReadOnly(const QString& connectionName, int year, int level) const
{
    if (!isServer())
        return database::openReadOnly(connectionName, layout::yearDatabase(m_baseDir, year, level));
    return openSchema(connectionName, m_address, server::levelSchema(yearText(year), level),
                      missingLevel(year, level), true);
}

QString Store::shownStructure(int year) const
{
    if (!isServer())
        return layout::structureDatabase(m_baseDir, year);
    return m_address.shown + u' ' + server::structureSchema(QString::number(year));
}

QString Store::shownFigures(int year, int level) const
{
    if (!isServer())
        return layout::yearDatabase(m_baseDir, year, level);
    return m_address.shown + u' ' + server::levelSchema(QString::number(year), level);
}

std::optional<QString> Store::figuresTableOfLevel(int year, int level) const
{
    if (!isServer())
        return std::nullopt;
    // The schema has to be spelled out because the connection's search_path holds only the schema
    // it was opened for; a bare "data" would mean that connection's own level.
    return server::qualified(server::levelSchema(yearText(year), level), QStringLiteral("data"));
}

void Store::createLevel(int year, int level, const QString& yearTemplate) const
{
    if (!isServer()) {
        const QString path = layout::yearDatabase(m_baseDir, year, level);
        // A file left under the level's name may still be open in another program: it gets
        // the template's contents under its lock, never a file copied over it. A new one is
        // the template itself, which no program opens.
        if (QFileInfo::exists(path)) {
            // QFile::copy() in the other branch refuses to overwrite, so a file that appears
            // between the check and the copy leads to the error below and is not replaced.
            database::copyDatabase(yearTemplate, path);
        } else if (!QFile::copy(yearTemplate, path)) {
            throw KdsError(
                QStringLiteral("Не удается скопировать %1 в %2")
                    .arg(QDir::toNativeSeparators(yearTemplate), QDir::toNativeSeparators(path)));
        }
        return;
    }
    // The template is not used on a server: the level's tables come from createLevelSchema().
    const server::ServerConnection connection(m_address);
    server::ServerTransaction tx(connection);
    server::createLevelSchema(connection, QString::number(year), level);
    tx.commit();
}

void Store::removeLevel(int year, int level) const
{
    if (!isServer()) {
        QFile::remove(layout::yearDatabase(m_baseDir, year, level));
        return;
    }
    const server::ServerConnection connection(m_address);
    const QString schema = server::levelSchema(yearText(year), level);
    // The test makes removing an absent level do nothing. CASCADE is needed because PostgreSQL
    // refuses to drop a schema that still holds tables.
    if (connection.schemaExists(schema))
        connection.exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(server::quoted(schema)));
}

void Store::createEmptyYear(int year, const QString& yearTemplate) const
{
    if (!isServer()) {
        // Checked before the folder is made, so a refused year leaves nothing behind on disk.
        if (hasYear(year))
            throw KdsError(
                QStringLiteral("Год %1 уже есть: %2").arg(year).arg(shownStructure(year)));
        makeYearFolder(m_baseDir, year);
        // A random name keeps this short-lived connection from replacing one the program has open.
        const QString conn = QStringLiteral("init-") + QUuid::createUuid().toString();
        {
            // The inner block ends the life of db before the connection is closed by name; Qt
            // complains of a connection still in use when a copy outlives its removal.
            QSqlDatabase db = database::create(conn, layout::structureDatabase(m_baseDir, year));
            schema::createStructureDatabase(db);
        }
        database::close(conn);
        // Level 0 is the annual one, which a new year gets in either kind of store.
        createLevel(year, 0, yearTemplate);
        return;
    }
    const server::ServerConnection connection(m_address);
    const QString structure = server::structureSchema(QString::number(year));
    // Only the structure schema decides whether the year exists, in line with hasYear(). The check
    // stands before the transaction, which then holds nothing but the creation.
    if (connection.schemaExists(structure))
        throw KdsError(QStringLiteral("На сервере %1 уже есть год %2 (схема %3)")
                           .arg(m_address.shown)
                           .arg(year)
                           .arg(structure));
    server::ServerTransaction tx(connection);
    server::createStructureSchema(connection, QString::number(year));
    server::createLevelSchema(connection, QString::number(year), 0);
    tx.commit();
}

void Store::requireYearSource(const QString& fromFolder) const
{
    if (!isServer()) {
        const QString source = yearSourceFile(m_baseDir, fromFolder);
        // isFile() also turns away a folder that happens to carry the database's name.
        if (!QFileInfo(source).isFile())
            throw KdsError(
                QStringLiteral("Нет базы данных %1").arg(QDir::toNativeSeparators(source)));
        return;
    }
    const server::ServerConnection connection(m_address);
    if (!connection.schemaExists(server::structureSchema(fromFolder)))
        throw KdsError(QStringLiteral("На сервере %1 нет года %2 (схемы %3)")
                           .arg(m_address.shown, fromFolder, server::structureSchema(fromFolder)));
}

// Both branches follow the same order: check the source, copy the structure, make level 0, then
// read the report levels from the copy and ask keepLevels about them. The question is asked only
// when the copy lists at least one level, and at most once.
void Store::createYear(const QString& fromFolder, int to, const QString& yearTemplate,
                       const std::function<bool()>& keepLevels) const
{
    // Comes first so that a wrong source name fails before a folder, file or schema is made.
    requireYearSource(fromFolder);
    const QString toFolder = QString::number(to);
    if (!isServer()) {
        makeYearFolder(m_baseDir, to);
        // The previous year's structure may be open in another program at this moment.
        database::copyDatabase(yearSourceFile(m_baseDir, fromFolder),
                               layout::structureDatabase(m_baseDir, to));
        // Figures already in the target folder are that year's: only missing ones are made.
        if (!hasLevel(to, 0))
            createLevel(to, 0, yearTemplate);
        const QString conn = QStringLiteral("newyear-") + QUuid::createUuid().toString();
        try {
            // db is local to the try block, so it is destroyed before either close() below runs,
            // on the normal path and on an exception alike.
            const QSqlDatabase db = database::open(conn, layout::structureDatabase(m_baseDir, to));
            const QList<int> ids = reportLevelIds(db, QStringLiteral("subreps"));
            if (!ids.isEmpty()) {
                if (keepLevels()) {
                    // With levels 1 and 3 listed and a file already there for level 1, only level
                    // 3 is created; the figures of level 1 stay as they are.
                    for (int id : ids)
                        if (!hasLevel(to, id))
                            createLevel(to, id, yearTemplate);
                } else {
                    // Removes the list of levels from the new structure only; level files already
                    // in the folder are not touched.
                    sql::exec(db, QStringLiteral("DELETE FROM subreps"));
                }
            }
        } catch (...) {
            // Catches everything, not just KdsError, because keepLevels is the caller's code and
            // may throw any type; the temporary connection must be closed either way.
            database::close(conn);
            throw;
        }
        database::close(conn);
        return;
    }
    const server::ServerConnection connection(m_address);
    const QString structure = server::structureSchema(toFolder);
    // Unlike the folder branch, an existing year is refused here, so its structure is never
    // replaced.
    if (connection.schemaExists(structure))
        throw KdsError(QStringLiteral("На сервере %1 уже есть год %2 (схема %3)")
                           .arg(m_address.shown, toFolder, structure));
    server::ServerTransaction tx(connection);
    server::copyStructureSchema(connection, fromFolder, toFolder);
    server::createLevelSchema(connection, toFolder, 0);
    const QString subreps = server::qualified(structure, QStringLiteral("subreps"));
    // The list must be read on the connection that made the copy: until the commit no other
    // session can see the new schema.
    const QList<int> ids = reportLevelIds(connection.db(), subreps);
    if (!ids.isEmpty()) {
        // The transaction stays open while keepLevels answers, so a question put to the user
        // prolongs it.
        if (keepLevels()) {
            for (int id : ids)
                server::createLevelSchema(connection, toFolder, id);
        } else {
            connection.exec(QStringLiteral("DELETE FROM ") + subreps);
        }
    }
    // Reached only when every schema is made and the levels are settled; an exception earlier,
    // from keepLevels too, skips the commit.
    tx.commit();
}

// Needs no branch, because a server store's base folder is a local one with the same layout.
QString Store::linksFile(int year) const { return layout::linksDatabase(m_baseDir, year); }

} // namespace kds
