/*
 * Finds out which tables a configuration consists of by running the program's own creation code on
 * an in-memory SQLite database, reads the result back, and makes matching tables in PostgreSQL.
 * knownTables() builds this catalogue once and keeps it for the run, so pointers into it stay
 * valid; knownTable() and createMissingTables() both work from it. A change to the SQLite
 * definitions therefore changes the server's tables too. The naming functions tie each year folder
 * and level to a schema.
 */
#include "storage/serverlayout.h"

#include "common/kdserror.h"
#include "storage/figureaudit.h"
#include "storage/schema.h"
#include "storage/sql.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>

namespace kds::server {

QString structureSchema(const QString& yearFolder) { return u'y' + yearFolder; }

QString levelSchema(const QString& yearFolder, int level)
{
    return structureSchema(yearFolder) + QStringLiteral("_l") + QString::number(level);
}

// Reverses structureSchema and levelSchema: "y2024_l3" gives folder "2024" and level 3, "y2024"
// gives the folder with no level, and "kds" gives nullopt.
std::optional<SchemaOfFile> parseSchema(const QString& schema)
{
    // At most nine digits for the level keep it within an int, so the toInt() below cannot
    // overflow.
    static const QRegularExpression pattern(
        QStringLiteral("^y([0-9]+(?:\\.[0-9]+)*)(?:_l([0-9]{1,9}))?$"));
    const QRegularExpressionMatch m = pattern.match(schema);
    if (!m.hasMatch())
        return std::nullopt;
    SchemaOfFile s{m.captured(1), std::nullopt};
    if (m.hasCaptured(2))
        s.level = m.captured(2).toInt();
    return s;
}

QString quoted(const QString& identifier)
{
    QString inner = identifier;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QString qualified(const QString& schema, const QString& table)
{
    return quoted(schema) + u'.' + quoted(table);
}

// SQLite's own rules for the affinity of a declared type, in its order.
Affinity affinityOf(const QString& declaredType)
{
    // The order of the tests decides: "FLOATING POINT" is Integer because INT is found in POINT
    // before FLOA is looked for. "DATETIME" matches nothing and ends as Numeric.
    const QString t = declaredType.toUpper();
    if (t.contains(QLatin1String("INT")))
        return Affinity::Integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB"))
        || t.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
        return Affinity::Blob;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA"))
        || t.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

// Ignores case, as SQLite does with column names. The pointer leads into this table's own list and
// lasts only as long as that list is unchanged.
const KnownColumn* KnownTable::column(const QString& name) const
{
    for (const KnownColumn& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Gives nullptr for a table without a key, for a key of several columns and for a single key that
// is not an integer. Testing the count first keeps the null `key` from being read.
const KnownColumn* KnownTable::generatedKey() const
{
    const KnownColumn* key = nullptr;
    int keys = 0;
    for (const KnownColumn& c : columns)
        if (c.primaryKey) {
            key = &c;
            ++keys;
        }
    return keys == 1 && key->affinity == Affinity::Integer ? key : nullptr;
}

bool KnownTable::hasKey() const
{
    return std::any_of(columns.begin(), columns.end(),
                       [](const KnownColumn& c) { return c.primaryKey; });
}

namespace {

QStringList tableNames(const QSqlDatabase& db)
{
    QStringList names;
    // The name filter drops SQLite's own tables, such as sqlite_sequence, which appears as soon as
    // a table uses AUTOINCREMENT.
    QSqlQuery q =
        sql::exec(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = "
                                     "'table' AND name NOT LIKE 'sqlite%' ORDER BY name"));
    while (sql::next(q))
        names << q.value(0).toString();
    return names;
}

QList<KnownIndex> indexesOf(const QSqlDatabase& db, const QString& table)
{
    QList<KnownIndex> out;
    QSqlQuery list = sql::exec(db, QStringLiteral("PRAGMA index_list(%1)").arg(quoted(table)));
    while (sql::next(list)) {
        // Only the indexes a definition names; keys and unique constraints come with the table.
        if (list.value(3).toString() != QLatin1String("c"))
            continue;
        // In index_list, value 1 is the name, 2 the unique flag and 3 the origin, where "c" means
        // made by CREATE INDEX.
        KnownIndex index{list.value(1).toString(), list.value(2).toInt() != 0, {}};
        QSqlQuery info =
            sql::exec(db, QStringLiteral("PRAGMA index_info(%1)").arg(quoted(index.name)));
        while (sql::next(info))
            index.columns << info.value(2).toString();
        out << index;
    }
    return out;
}

KnownTable describeTable(const QSqlDatabase& db, const QString& name)
{
    KnownTable t{name, {}, indexesOf(db, name), false};
    QSqlQuery info = sql::exec(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(name)));
    // Value 5 is the column's place in the primary key counted from 1, or 0 outside it, so the
    // test takes in every column of a composite key. NOT NULL and defaults are not recorded.
    while (sql::next(info))
        t.columns << KnownColumn{info.value(1).toString(), affinityOf(info.value(2).toString()),
                                 info.value(5).toInt() > 0};
    // table_info does not report AUTOINCREMENT, so the word is looked for in the table's stored
    // definition.
    t.autoincrement = sql::scalar(db,
                                  QStringLiteral("SELECT sql FROM sqlite_master WHERE type = "
                                                 "'table' AND name = ?"),
                                  {name})
                          .toString()
                          .contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
    return t;
}

// The groups as the program's own definitions make them in an empty database.
QList<TableGroup> readGroups(const QList<std::function<void(QSqlDatabase&)>>& creators)
{
    const QString name = QStringLiteral("server-catalogue-") + QUuid::createUuid().toString();
    QList<TableGroup> groups;
    {
        // The inner block ends this handle before removeDatabase() is called on its name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open())
            throw KdsError(QStringLiteral("Нет доступа к SQLite в памяти"));
        QStringList seen;
        // The creators run one after another on the same database, so later ones find the earlier
        // tables in place. A table is listed only in the group that first made it, which `seen`
        // ensures.
        for (const auto& create : creators) {
            create(db);
            TableGroup group{{}, create};
            for (const QString& table : tableNames(db))
                if (!seen.contains(table)) {
                    seen << table;
                    group.tables << describeTable(db, table);
                }
            groups << group;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return groups;
}

} // namespace

const QList<TableGroup>& knownTables(FileKind kind)
{
    // The order of the creators is the group number: kEpokazGroup (1) and kUpdatesGroup (2) index
    // this list, so a new creator belongs at the end. The first call builds both catalogues,
    // whichever kind it asks for.
    static const QList<TableGroup> structure = readGroups({
        [](QSqlDatabase& db) { schema::createStructureDatabase(db); },
        [](QSqlDatabase& db) { schema::ensureEpokazControls(db); },
        [](QSqlDatabase& db) { schema::ensureUpdateTables(db); },
    });
    static const QList<TableGroup> year = readGroups({
        [](QSqlDatabase& db) { schema::createYearDatabase(db); },
        [](QSqlDatabase& db) { figureaudit::ensureTables(db); },
    });
    return kind == FileKind::Structure ? structure : year;
}

const KnownTable* knownTable(FileKind kind, const QString& name)
{
    for (const TableGroup& group : knownTables(kind))
        for (const KnownTable& t : group.tables)
            if (t.name.compare(name, Qt::CaseInsensitive) == 0)
                return &t;
    return nullptr;
}

QString serverTypeOf(Affinity affinity)
{
    switch (affinity) {
    case Affinity::Integer:
        return QStringLiteral("bigint");
    case Affinity::Real:
        return QStringLiteral("double precision");
    case Affinity::Blob:
        return QStringLiteral("bytea");
    // SQLite lets a Numeric column keep text that is no number, so only text can take whatever
    // such a column holds.
    case Affinity::Text:
    case Affinity::Numeric:
        break;
    }
    return QStringLiteral("text");
}

namespace {

// Names carry no schema, so the table lands in the schema the connection works in. A key ID
// INTEGER with a NAME TEXT gives "ID" bigint GENERATED BY DEFAULT AS IDENTITY, "NAME" text,
// PRIMARY KEY ("ID").
void createOnServer(const QSqlDatabase& db, const KnownTable& table)
{
    const KnownColumn* counter = table.generatedKey();
    QStringList defs, keys;
    for (const KnownColumn& c : table.columns) {
        // Compares addresses, which works because generatedKey() points into the same list and `c`
        // is a reference. BY DEFAULT still accepts explicit key values, so copied rows can keep
        // theirs.
        defs << quoted(c.name) + u' ' + serverTypeOf(c.affinity)
                    + (&c == counter ? QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY")
                                     : QString());
        if (c.primaryKey)
            keys << quoted(c.name);
    }
    // A table without a key gets the rowid column as its key, so `keys` is never empty when the
    // PRIMARY KEY clause is built.
    if (hasServerRowId(table)) {
        defs << quoted(kRowIdColumn) + QStringLiteral(" bigint GENERATED BY DEFAULT AS IDENTITY");
        keys << quoted(kRowIdColumn);
    }
    defs << QStringLiteral("PRIMARY KEY (%1)").arg(keys.join(", "));
    sql::exec(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table.name), defs.join(", ")));
    for (const KnownIndex& index : table.indexes) {
        QStringList columns;
        for (const QString& c : index.columns)
            columns << quoted(c);
        sql::exec(db, QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                          .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(),
                               quoted(index.name), quoted(table.name), columns.join(", ")));
    }
}

} // namespace

// The group must be a valid index into knownTables(kind). Existing tables are left alone, even if
// their columns differ from the catalogue.
void createMissingTables(const QSqlDatabase& db, FileKind kind, int group)
{
    const QList<KnownTable>& tables = knownTables(kind).at(group).tables;
    QList<const KnownTable*> missing;
    for (const KnownTable& t : tables)
        if (!sql::tableExists(db, t.name))
            missing << &t;
    if (missing.isEmpty())
        return;
    // Opened only when something is missing; the commit comes after the last table, so a group is
    // not left half made.
    Transaction tx(db);
    for (const KnownTable* t : missing)
        createOnServer(db, *t);
    tx.commit();
}

bool hasServerRowId(const KnownTable& table) { return !table.hasKey(); }

bool isServerOnlyColumn(const KnownTable& table, const QString& column)
{
    // Both names are compared with case, unlike in column(). A rowid column in a table that has a
    // key of its own does not count as server-only.
    return (table.name == kTrailEvents && column == kTrailLoginColumn)
           || (hasServerRowId(table) && column == kRowIdColumn);
}

} // namespace kds::server
