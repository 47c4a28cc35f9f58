/*
 * Copies a configuration from the server into a folder of SQLite files, one file for each schema
 * that parseSchema accepts. pullConfiguration holds one transaction for its reads, lists the
 * schemas and hands them in turn to pullSchema, which checks the tables, creates the file, copies
 * the rows and sets the counters. The files grow in a partial folder that finish renames once the
 * last one is done; an exception on the way removes it. A table or column the program does not
 * know stops the pull instead of being dropped in silence.
 */
#include "common/kdserror.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/serverconnection.h"
#include "storage/servercopy.h"
#include "storage/serverlayout.h"
#include "storage/sql.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QUuid>

namespace kds::server {

namespace {

// A schema of the server with the file it becomes. A schema with a level is a figures file, so
// level 3 gives data3.mdb; one without a level is the kdsmain.mdb of its year.
struct SchemaToPull {
    QString schema;
    SchemaOfFile file;
    FileKind kind() const { return file.level ? FileKind::Year : FileKind::Structure; }
    QString path(const QString& base) const
    {
        return file.level ? layout::yearDir(base, file.yearFolder)
                                + QStringLiteral("data%1.mdb").arg(*file.level)
                          : layout::yearDir(base, file.yearFolder) + QStringLiteral("kdsmain.mdb");
    }
};

// The order by name keeps the progress the same from run to run. No file depends on another being
// made first, since pullConfiguration creates the whole path for either kind.
QList<SchemaToPull> schemasOf(const ServerConnection& server)
{
    QList<SchemaToPull> out;
    QSqlQuery q = server.exec(QStringLiteral("SELECT nspname FROM pg_namespace ORDER BY nspname"));
    while (q.next())
        if (const auto file = parseSchema(q.value(0).toString()))
            out << SchemaToPull{q.value(0).toString(), *file};
    return out;
}

// Views are left out by the table type, so they do not stop the pull as unknown tables.
QStringList serverTables(const ServerConnection& server, const QString& schema)
{
    QStringList names;
    QSqlQuery q = server.exec(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                             "WHERE table_schema = ? AND table_type = 'BASE "
                                             "TABLE' ORDER BY table_name"),
                              {schema});
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// Marked noreturn, so that a caller may use a pointer after its null check without an else branch.
[[noreturn]] void refuse(const QString& schema, const QString& what)
{
    throw KdsError(QStringLiteral("Схема %1 сервера не копируется: %2").arg(schema, what));
}

// The columns of a server table, each one the program knows for that table.
QStringList serverColumns(const ServerConnection& server, const QString& schema,
                          const KnownTable& known)
{
    QStringList names;
    QSqlQuery q = server.exec(QStringLiteral("SELECT column_name FROM information_schema.columns "
                                             "WHERE table_schema = ? AND table_name = ? ORDER BY "
                                             "ordinal_position"),
                              {schema, known.name});
    while (q.next()) {
        // Tested before the lookup: a column that exists on the server alone is left out of the
        // file and does not stop the pull as unknown.
        if (isServerOnlyColumn(known, q.value(0).toString()))
            continue;
        const KnownColumn* c = known.column(q.value(0).toString());
        if (!c)
            refuse(schema, QStringLiteral("столбец \"%1\" таблицы \"%2\" неизвестен программе")
                               .arg(q.value(0).toString(), known.name));
        names << c->name;
    }
    return names;
}

// A value of the server as SQLite takes it back; an empty text is not NULL.
QVariant fileValue(const QSqlQuery& q, int i)
{
    if (q.isNull(i))
        return QVariant();
    const QVariant v = q.value(i);
    if (v.typeId() == QMetaType::QString) {
        // Qt binds a null QString as NULL, so an empty text is replaced by one that is empty but
        // not null. The byte arrays below are treated the same way.
        const QString s = v.toString();
        return s.isNull() ? QStringLiteral("") : s;
    }
    if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray b = v.toByteArray();
        return b.isNull() ? QByteArray("", 0) : b;
    }
    return v;
}

// Copies the rows of one table and returns their number. The same list of names builds the SELECT
// and the INSERT, so value i of a row meets placeholder i; the order of the server's columns need
// not match that of the file's.
qint64 copyRows(const ServerConnection& server, const QSqlDatabase& file, const QString& schema,
                const KnownTable& known, const QStringList& columns)
{
    QStringList names;
    for (const QString& c : columns)
        names << quoted(c);
    const KnownColumn* key = known.generatedKey();
    QSqlQuery insert = sql::prepare(
        file, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoted(known.name), names.join(", "), sql::placeholders(names.size())));
    // The rows come back in the order of their keys, or of the rowid the push copied, so the
    // files keep their row order.
    const QString order =
        key ? quoted(key->name)
            : (hasServerRowId(known) ? quoted(kRowIdColumn) : QStringLiteral("ctid"));
    // ctid is a row's physical place, so a table with neither a generated key nor a kept rowid
    // comes back in the order in which its rows lie on the server.
    QSqlQuery rows = server.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                     .arg(names.join(", "), qualified(schema, known.name), order));
    qint64 count = 0;
    QVariantList values;
    while (rows.next()) {
        values.clear();
        for (int i = 0; i < names.size(); ++i)
            values << fileValue(rows, i);
        sql::run(insert, values);
        ++count;
    }
    return count;
}

// sqlite_sequence holds what the server's counter last gave, or nothing when it gave nothing.
void setCounter(const ServerConnection& server, const QSqlDatabase& file, const QString& schema,
                const KnownTable& known)
{
    const KnownColumn* key = known.generatedKey();
    // SQLite keeps a row in sqlite_sequence for AUTOINCREMENT tables alone; other integer keys go
    // on from the largest id present. The table sqlite_sequence itself may be absent when the file
    // has no AUTOINCREMENT table, so the return must come before the DELETE.
    if (!key || !known.autoincrement)
        return;
    // pg_get_serial_sequence gives a quoted name, hence quote_ident on both parts. last_value is
    // NULL for a counter that has given nothing, which is the state the push leaves for an empty
    // table.
    const QVariant last = server.scalar(
        QStringLiteral("SELECT s.last_value FROM pg_sequences s WHERE quote_ident(s.schemaname) "
                       "|| '.' || quote_ident(s.sequencename) = pg_get_serial_sequence(?, ?)"),
        {qualified(schema, known.name), key->name});
    // The copied rows have already made SQLite note their largest id, and the table has no unique
    // key to stop a second row. With ids up to 40 and a server counter at 57, the row becomes 57
    // and the next id is 58.
    sql::exec(file, QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {known.name});
    if (!last.isNull())
        sql::exec(file, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"),
                  {known.name, last.toLongLong()});
}

bool hasRows(const ServerConnection& server, const QString& schema, const QString& table)
{
    return server.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)")
                             .arg(qualified(schema, table)))
        .toBool();
}

// Unknown tables are looked for before the file is created, and the columns of a table just before
// its rows are copied.
void pullSchema(const ServerConnection& server, const SchemaToPull& s, const QString& path,
                CopySummary& summary)
{
    QStringList tables = serverTables(server, s.schema);
    for (const QString& t : tables)
        if (!knownTable(s.kind(), t))
            refuse(s.schema, QStringLiteral("таблица \"%1\" неизвестна программе").arg(t));
    // A group the program makes on first use that nothing has written to is left for the
    // file's first use, as the file was before its push.
    const QList<TableGroup>& groups = knownTables(s.kind());
    // Starts at 1 because the first group is always made. A single row in one table keeps its
    // whole group, the empty tables included; a group without rows loses all its names here, so
    // neither its creation nor its copying takes place below.
    for (int g = 1; g < groups.size(); ++g) {
        const bool written =
            std::any_of(groups[g].tables.begin(), groups[g].tables.end(),
                        [&](const KnownTable& t) { return tables.contains(t.name)
                                                          && hasRows(server, s.schema, t.name); });
        if (!written)
            for (const KnownTable& t : groups[g].tables)
                tables.removeAll(t.name);
    }
    QList<const KnownTable*> known;
    for (const QString& t : tables)
        known << knownTable(s.kind(), t);
    // Qt keeps connections by name for the whole program, so a fresh UUID keeps this one apart
    // from any other open file.
    const QString conn = QStringLiteral("pull-") + QUuid::createUuid().toString();
    try {
        // The handle lives inside the try block and is gone by the time either path closes the
        // connection by name.
        QSqlDatabase file = database::create(conn, path);
        // The file as the program makes it: its first group always, the others where the
        // server has their tables.
        for (int g = 0; g < groups.size(); ++g) {
            const bool present =
                std::any_of(groups[g].tables.begin(), groups[g].tables.end(),
                            [&](const KnownTable& t) { return tables.contains(t.name); });
            if (g == 0 || present)
                groups[g].create(file);
        }
        // One transaction for the rows of the file: without it SQLite would commit after every
        // insert.
        Transaction tx(file);
        for (const KnownTable* k : known) {
            summary.rows +=
                copyRows(server, file, s.schema, *k, serverColumns(server, s.schema, *k));
            // Must follow copyRows, whose inserts move the same sqlite_sequence row.
            setCounter(server, file, s.schema, *k);
            ++summary.tables;
        }
        tx.commit();
    } catch (...) {
        database::close(conn);
        throw;
    }
    database::close(conn);
    ++summary.files;
}

// The folder is built beside its final name and renamed at the end, so a failed pull leaves
// no half-made configuration where the program would open it.
QString partialDir(const QString& dir)
{
    const QFileInfo target(dir);
    // A missing target and an empty folder are both accepted. A plain file, or a folder with even
    // one hidden entry, is refused.
    if (target.exists()
        && (!target.isDir()
            || !QDir(dir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)))
        throw KdsError(
            QStringLiteral("Папка %1 уже существует и не пуста: конфигурация не скопирована")
                .arg(QDir::toNativeSeparators(target.absoluteFilePath())));
    // The partial folder has the same parent as the target, so the final rename stays within one
    // place and copies no files.
    const QString partial = target.absoluteFilePath() + QStringLiteral(".partial-")
                            + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QDir().mkpath(partial))
        throw KdsError(
            QStringLiteral("Не удается создать папку %1").arg(QDir::toNativeSeparators(partial)));
    return partial;
}

void finish(const QString& partial, const QString& dir)
{
    const QString target = QFileInfo(dir).absoluteFilePath();
    // QDir::rename does not replace an existing folder, so the empty one goes first. rmdir removes
    // empty folders only: if something was put there during the pull, it stays and the rename
    // fails.
    if (QFileInfo(target).isDir())
        QDir().rmdir(target);
    if (!QDir().rename(partial, target))
        throw KdsError(
            QStringLiteral("Не удается переименовать папку %1 в %2")
                .arg(QDir::toNativeSeparators(partial), QDir::toNativeSeparators(target)));
}

} // namespace

CopySummary pullConfiguration(const ServerAddress& address, const QString& dir,
                              const CopyProgress& progress)
{
    const ServerConnection server(address);
    // Opened before the first read and held to the end, so the layout, the list of schemas and the
    // rows are read in one transaction.
    ServerTransaction snapshot(server, true);
    CopySummary summary;
    summary.name = requireLayout(server);
    const QList<SchemaToPull> schemas = schemasOf(server);
    if (schemas.isEmpty())
        throw KdsError(
            QStringLiteral("На сервере %1 нет ни одного года конфигурации").arg(address.shown));
    // Made after the checks of the server, so an unprepared or empty database leaves no folder
    // behind.
    const QString partial = partialDir(dir);
    const QString base = layout::withSlash(partial);
    try {
        for (int i = 0; i < schemas.size(); ++i) {
            const SchemaToPull& s = schemas[i];
            // The index counts what is done already: three schemas report 0, 1 and 2 of 3, and the
            // last call, with an empty name, 3 of 3.
            if (progress)
                progress(s.schema, i, int(schemas.size()));
            const QString yearDir = layout::yearDir(base, s.file.yearFolder);
            // Only the structure schema counts as a year: one with two levels adds 1 to the years
            // and 3 to the files.
            if (!s.file.level) {
                ++summary.years;
                if (!QDir().mkpath(yearDir + "forms") || !QDir().mkpath(yearDir + "data"))
                    throw KdsError(QStringLiteral("Не удается создать папку %1").arg(yearDir));
            } else if (!QDir().mkpath(yearDir)) {
                throw KdsError(QStringLiteral("Не удается создать папку %1").arg(yearDir));
            }
            pullSchema(server, s, s.path(base), summary);
        }
        finish(partial, dir);
    } catch (...) {
        QDir(partial).removeRecursively();
        throw;
    }
    if (progress)
        progress(QString(), int(schemas.size()), int(schemas.size()));
    return summary;
}

} // namespace kds::server
