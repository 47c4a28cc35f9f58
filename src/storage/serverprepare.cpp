/*
 * Turns a PostgreSQL database into one that can hold a configuration, and tells later callers
 * whether a database is one. Preparation refuses first and writes afterwards: the schemas, the
 * encoding and the ICU collation are checked before the transaction that makes the layout schema,
 * its table with one row of version and name, and the rights. requireLayout reads that row back;
 * the pull, the push and the login functions call it before their own work on the server.
 */
#include "common/kdserror.h"
#include "storage/serverconnection.h"
#include "storage/servercopy.h"
#include "storage/serverlayout.h"
#include "storage/serverroles.h"
#include "storage/sql.h"

#include <QSqlQuery>

namespace kds::server {

namespace {

// Names are compared without regard to case, Cyrillic included, through ICU's root collation
// (storage/dialect.h); a database that keeps texts in another encoding than UTF-8 cannot.
void requireCyrillicFolding(const ServerConnection& server)
{
    // The server gives the encoding by its own name, UTF8 without a hyphen, so the comparison is
    // with exactly that spelling.
    const QString encoding =
        server
            .scalar(QStringLiteral("SELECT pg_encoding_to_char(encoding) FROM pg_database WHERE "
                                   "datname = current_database()"))
            .toString();
    if (encoding != QLatin1String("UTF8"))
        throw KdsError(QStringLiteral("База данных %1 хранит тексты в кодировке %2: нужна база "
                                      "данных в кодировке UTF8")
                           .arg(server.address().shown, encoding));
    // ICU collations are listed in pg_collation only when the server was built with ICU, so a
    // count of zero means that the folding cannot work.
    if (server
            .scalar(QStringLiteral("SELECT count(*) FROM pg_collation WHERE collname = "
                                   "'und-x-icu'"))
            .toInt()
        == 0)
        throw KdsError(QStringLiteral("Сервер %1 собран без ICU: без него русские буквы в поиске "
                                      "не сравниваются без учета регистра")
                           .arg(server.address().shown));
}

} // namespace

void prepareServer(const ServerAddress& address, const QString& name)
{
    const ServerConnection server(address);
    if (server.schemaExists(kLayoutSchema))
        throw KdsError(
            QStringLiteral("База данных %1 уже подготовлена для конфигурации").arg(address.shown));
    // Only a name that parseSchema accepts stops the preparation; other schemas may stay in the
    // database.
    QSqlQuery schemas = server.exec(QStringLiteral("SELECT nspname FROM pg_namespace"));
    while (schemas.next())
        if (parseSchema(schemas.value(0).toString()))
            throw KdsError(QStringLiteral("База данных %1 не пуста: в ней есть схема %2")
                               .arg(address.shown, schemas.value(0).toString()));
    requireCyrillicFolding(server);
    // PostgreSQL rolls back CREATE SCHEMA, CREATE TABLE and CREATE ROLE like any change, so a
    // failure before the commit leaves the database unprepared and the command can be run again.
    ServerTransaction tx(server);
    server.exec(QStringLiteral("CREATE SCHEMA ") + quoted(kLayoutSchema));
    server.exec(QStringLiteral("CREATE TABLE %1 (version integer NOT NULL, name text NOT NULL, "
                               "prepared timestamptz NOT NULL DEFAULT now())")
                    .arg(qualified(kLayoutSchema, QStringLiteral("layout"))));
    // A null QString is bound as NULL, which the NOT NULL column would reject; the empty literal
    // is a text.
    server.exec(QStringLiteral("INSERT INTO %1 (version, name) VALUES (?, ?)")
                    .arg(qualified(kLayoutSchema, QStringLiteral("layout"))),
                {kLayoutVersion, name.isNull() ? QStringLiteral("") : name});
    // Comes after the layout table is made, because it grants SELECT on that table.
    createRights(server);
    tx.commit();
}

QString requireLayout(const QSqlDatabase& db, const QString& shown)
{
    // The catalogue is asked first: selecting from the layout table of an unprepared database
    // would fail with the server's own error in place of this advice.
    const QVariant prepared = sql::scalar(
        db, QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {kLayoutSchema});
    if (!prepared.isValid())
        throw KdsError(QStringLiteral("База данных %1 не подготовлена для конфигурации: "
                                      "выполните kdsctl server init")
                           .arg(shown));
    QSqlQuery q = sql::exec(db, QStringLiteral("SELECT version, name FROM %1")
                                    .arg(qualified(kLayoutSchema, QStringLiteral("layout"))));
    if (!sql::next(q))
        throw KdsError(QStringLiteral("В базе данных %1 нет версии разметки").arg(shown));
    const int version = q.value(0).toInt();
    // The versions must be equal. Were kLayoutVersion 2, a database of layout 3 would ask for a
    // newer program and one of layout 1 for an earlier one.
    if (version != kLayoutVersion)
        throw KdsError(QStringLiteral("Разметка базы данных %1 версии %2, программа знает версию "
                                      "%3: нужна %4 версия программы")
                           .arg(shown)
                           .arg(version)
                           .arg(kLayoutVersion)
                           .arg(version > kLayoutVersion ? QStringLiteral("более новая")
                                                         : QStringLiteral("прежняя")));
    return q.value(1).toString();
}

QString requireLayout(const ServerConnection& server)
{
    return requireLayout(server.db(), server.address().shown);
}

} // namespace kds::server
