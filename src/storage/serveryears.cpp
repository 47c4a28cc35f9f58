/*
 * Builds schemas on the server in two ways: from a throwaway empty file that is pushed like any
 * other, or by cloning a year's structure schema table by table. The push brings the policies in
 * the first way; the second calls applyRights itself once its tables stand. No transaction is
 * opened here, so a failure halfway is undone only by the caller's.
 */
#include "storage/serveryears.h"

#include "common/kdserror.h"
#include "storage/database.h"
#include "storage/serverconnection.h"
#include "storage/servercopy.h"
#include "storage/serverlayout.h"
#include "storage/serverroles.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

namespace kds::server {

namespace {

// A new database of that kind with every table the program may later add to one, pushed into
// a new schema: none of its tables is ever made on the server without the schema's policies.
void pushEmptyFile(const ServerConnection& server, FileKind kind, const QString& schema)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        throw KdsError(QStringLiteral("Не удается создать временную папку: %1")
                           .arg(dir.errorString()));
    const QString path = dir.filePath(QStringLiteral("empty.mdb"));
    // Qt keeps connections in a registry by name, and a repeated name would replace the earlier
    // connection; the UUID keeps two calls apart.
    const QString conn = QStringLiteral("new-schema-") + QUuid::createUuid().toString();
    try {
        QSqlDatabase db = database::create(conn, path);
        for (const TableGroup& group : knownTables(kind))
            group.create(db);
    } catch (...) {
        database::close(conn);
        throw;
    }
    // Closed before the push, which opens the file by its path, and before dir goes out of scope
    // and deletes it.
    database::close(conn);
    CopySummary summary;
    pushFileToSchema(server, path, kind, schema, summary);
}

// A copied table's identity goes on from where the source's went, so that ids are never
// given twice across the years.
void carryCounters(const ServerConnection& server, const QString& from, const QString& to,
                   const QString& table)
{
    QSqlQuery identities =
        server.exec(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                   "table_schema = ? AND table_name = ? AND is_identity = 'YES'"),
                    {from, table});
    while (identities.next()) {
        const QString column = identities.value(0).toString();
        // The third argument of setval tells whether the value was already given out. A source
        // counter at 41 makes the copy's next id 42; one never used has a null last value, giving
        // (1, false), so the next id is 1.
        server.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), "
                                   "coalesce(last, 1), last IS NOT NULL) FROM (SELECT "
                                   "pg_sequence_last_value(pg_get_serial_sequence(?, ?)) AS "
                                   "last) AS source"),
                    {qualified(to, table), column, qualified(from, table), column});
    }
}

} // namespace

void createLevelSchema(const ServerConnection& server, const QString& yearFolder, int level)
{
    const QString schema = levelSchema(yearFolder, level);
    // CASCADE is needed because PostgreSQL refuses to drop a schema that still holds tables.
    server.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(quoted(schema)));
    pushEmptyFile(server, FileKind::Year, schema);
}

void createStructureSchema(const ServerConnection& server, const QString& yearFolder)
{
    pushEmptyFile(server, FileKind::Structure, structureSchema(yearFolder));
}

void copyStructureSchema(const ServerConnection& server, const QString& fromFolder,
                         const QString& toFolder)
{
    const QString from = structureSchema(fromFolder);
    const QString to = structureSchema(toFolder);
    if (!server.schemaExists(from))
        throw KdsError(QStringLiteral("На сервере %1 нет года %2 (схемы %3)")
                           .arg(server.address().shown, fromFolder, from));
    server.exec(QStringLiteral("CREATE SCHEMA ") + quoted(to));
    for (const QString& table : server.tablesOf(from)) {
        // LIKE gives an identity column a fresh sequence of its own and copies neither privileges
        // nor row policies, hence carryCounters and applyRights below.
        server.exec(QStringLiteral("CREATE TABLE %1 (LIKE %2 INCLUDING ALL)")
                        .arg(qualified(to, table), qualified(from, table)));
        // Rows keep their ids: without OVERRIDING SYSTEM VALUE, a GENERATED ALWAYS column rejects
        // given values. Such inserts don't advance the new sequence.
        server.exec(QStringLiteral("INSERT INTO %1 OVERRIDING SYSTEM VALUE SELECT * FROM %2")
                        .arg(qualified(to, table), qualified(from, table)));
        carryCounters(server, from, to, table);
    }
    applyRights(server, to);
}

} // namespace kds::server
