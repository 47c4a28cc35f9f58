/*
 * Copies a folder of SQLite files to the server, one schema for each file, with its tables, rows,
 * counters, indexes and rights. pushConfiguration finds the files, refuses years the server
 * already has and passes the files to pushFileToSchema in one transaction, so the server gets the
 * whole folder or nothing. A file is planned completely before its schema is made: planTable
 * compares the tables with those the program knows and picks the column types from the stored
 * values. The table, the rows, the counter and the indexes are then all made from that plan.
 */
#include "common/kdserror.h"
#include "storage/batchinsert.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/serverconnection.h"
#include "storage/servercopy.h"
#include "storage/serverlayout.h"
#include "storage/serverroles.h"
#include "storage/sql.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUuid>
#include <optional>

namespace kds::server {

namespace {

// A file of the folder and the schema it goes to.
struct FileToPush {
    QString path;
    FileKind kind;
    QString schema;
};

// A folder counts as a year when isYearDirName accepts its name and it holds kdsmain.mdb; without
// that file its data files are passed over too. The structure file of a year comes before its
// levels, and an empty list is left to the caller.
QList<FileToPush> filesOf(const QString& base)
{
    QList<FileToPush> files;
    // Nine digits at most, so the number always fits an int: 999999999 is below 2147483647.
    // data12.mdb is level 12, and names with anything more around the number are not taken.
    static const QRegularExpression yearData(QStringLiteral("^data([0-9]{1,9})\\.mdb$"));
    const QDir dir(base);
    for (const QString& year : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString yearDir = layout::yearDir(base, year);
        if (!layout::isYearDirName(year) || !QFileInfo(yearDir + "kdsmain.mdb").isFile())
            continue;
        files << FileToPush{yearDir + "kdsmain.mdb", FileKind::Structure, structureSchema(year)};
        for (const QString& name : QDir(yearDir).entryList(QDir::Files, QDir::Name)) {
            const QRegularExpressionMatch m = yearData.match(name);
            if (m.hasMatch())
                files << FileToPush{yearDir + name, FileKind::Year,
                                    levelSchema(year, m.captured(1).toInt())};
        }
    }
    return files;
}

// Which storage classes a column of the file holds, read in one pass over its table.
struct ColumnValues {
    // NULLs are counted nowhere, so a column of NULLs has four zeros, as does an empty table.
    qint64 integers = 0, reals = 0, texts = 0, blobs = 0;
    // Meaningful only when integers is not zero; without integers both read as 0.
    qint64 minInteger = 0, maxInteger = 0;
};

struct ColumnPlan {
    // Points to the program's own description of the column, or to the static rowId of planTable;
    // the plan does not own it.
    const KnownColumn* known;
    // Used twice, in CREATE TABLE and in serverValue, which converts the values by it, so the two
    // cannot disagree.
    QString serverType;
    bool identity = false;
};

struct TablePlan {
    const KnownTable* known;
    // Their order is the order of the server's columns and of the values in each copied row.
    QList<ColumnPlan> columns;
};

[[noreturn]] void refuse(const QString& file, const QString& what)
{
    throw KdsError(QStringLiteral("Файл %1 не переносится на сервер: %2")
                       .arg(QDir::toNativeSeparators(file), what));
}

// Asks for six figures per column in one SELECT: four counts, the smallest integer and the
// largest. The results lie side by side, so those of the second column are at 6 to 11; a figure
// added here must also change the step of 6 below.
QList<ColumnValues> scanValues(const QSqlDatabase& file, const QString& table,
                               const QList<const KnownColumn*>& columns)
{
    QStringList parts;
    for (const KnownColumn* c : columns) {
        const QString q = quoted(c->name);
        // The comparison is 1 or 0, so its sum is a count. Over an empty table sum gives NULL,
        // which coalesce turns into 0.
        for (const char* type : {"integer", "real", "text", "blob"})
            parts << QStringLiteral("coalesce(sum(typeof(%1) = '%2'), 0)")
                         .arg(q, QLatin1String(type));
        // The CASE has no ELSE, so values of other classes become NULL and min and max pass over
        // them. A text in the column therefore cannot pose as its largest value.
        parts << QStringLiteral("min(CASE WHEN typeof(%1) = 'integer' THEN %1 END)").arg(q)
              << QStringLiteral("max(CASE WHEN typeof(%1) = 'integer' THEN %1 END)").arg(q);
    }
    QSqlQuery q =
        sql::exec(file, QStringLiteral("SELECT %1 FROM %2").arg(parts.join(", "), quoted(table)));
    // A SELECT of aggregates without GROUP BY gives exactly one row, for an empty table too.
    sql::next(q);
    QList<ColumnValues> out;
    for (int i = 0; i < columns.size(); ++i) {
        const int at = i * 6;
        out << ColumnValues{q.value(at).toLongLong(),     q.value(at + 1).toLongLong(),
                            q.value(at + 2).toLongLong(), q.value(at + 3).toLongLong(),
                            q.value(at + 4).toLongLong(), q.value(at + 5).toLongLong()};
    }
    return out;
}

// The server's type that gives every value back as SQLite stored it: the column's affinity
// turns the integral doubles of a mixed column back into integers and the texts stay texts.
QString serverType(const KnownColumn& c, const ColumnValues& v, bool key, QString* problem)
{
    const bool numbers = v.integers || v.reals;
    // 2 to the power 53, or 9007199254740992. Beyond it a double no longer holds every integer:
    // 9007199254740993 would come back as 9007199254740992.
    constexpr qint64 exactInDouble = qint64(1) << 53;
    // A key is bigint whatever it holds, even in an empty table, so that ids may grow past the
    // range of integer; an identity column must be of an integer type in any case.
    if (key) {
        if (v.reals || v.texts || v.blobs)
            *problem = QStringLiteral("в ключе не только целые числа");
        return QStringLiteral("bigint");
    }
    if (v.texts && !numbers && !v.blobs)
        return QStringLiteral("text");
    if (v.blobs && !numbers && !v.texts)
        return QStringLiteral("bytea");
    // Pure texts and pure blobs have returned above, so what arrives here is a mixture that no
    // single server type gives back unchanged.
    if (v.texts || v.blobs) {
        *problem = QStringLiteral("значения разных типов");
        return {};
    }
    if (v.reals) {
        if (v.integers && (v.minInteger < -exactInDouble || v.maxInteger > exactInDouble))
            *problem = QStringLiteral("целые вне точности дробных рядом с дробными");
        return QStringLiteral("double precision");
    }
    // The range of integer is inclusive: 2147483647 still fits, 2147483648 makes the column
    // bigint.
    if (v.integers)
        return v.minInteger >= std::numeric_limits<qint32>::min()
                       && v.maxInteger <= std::numeric_limits<qint32>::max()
                   ? QStringLiteral("integer")
                   : QStringLiteral("bigint");
    // Reached with no values but NULLs, or no rows: the affinity the program declares decides.
    return serverTypeOf(c.affinity);
}

// Reads the file and writes nothing to the server, so a refusal here costs no cleaning up. The
// plan keeps the file's own order of columns, and a column the program knows but the file lacks is
// simply not in it.
TablePlan planTable(const QSqlDatabase& file, const FileToPush& f, const QString& table)
{
    const KnownTable* known = knownTable(f.kind, table);
    if (!known)
        refuse(f.path, QStringLiteral("таблица \"%1\" неизвестна программе").arg(table));
    QList<const KnownColumn*> columns;
    QSqlQuery info =
        sql::exec(file, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(known->name)));
    // In a row of table_info, field 1 is the column's name and field 2 its declared type.
    while (sql::next(info)) {
        const QString name = info.value(1).toString();
        const KnownColumn* c = known->column(name);
        if (!c)
            refuse(f.path, QStringLiteral("столбец \"%1\" таблицы \"%2\" неизвестен программе")
                               .arg(name, known->name));
        // Affinities are compared, not spellings, so two declarations that share one pass. A
        // different affinity is refused because a pull builds the file from the program's own
        // definition, where SQLite could convert the values to another storage class.
        if (affinityOf(info.value(2).toString()) != c->affinity)
            refuse(f.path, QStringLiteral("столбец \"%1\" таблицы \"%2\" объявлен как \"%3\", "
                                          "программа создает его другим")
                               .arg(name, known->name, info.value(2).toString()));
        columns << c;
    }
    const KnownColumn* key = known->generatedKey();
    const QList<ColumnValues> values = scanValues(file, known->name, columns);
    TablePlan plan{known, {}};
    for (int i = 0; i < columns.size(); ++i) {
        QString problem;
        const QString type = serverType(*columns[i], values[i], columns[i] == key, &problem);
        // The problem is read before the type is used, as serverType may return an empty type
        // along with it.
        if (!problem.isEmpty())
            refuse(f.path, QStringLiteral("столбец \"%1\" таблицы \"%2\": %3")
                               .arg(columns[i]->name, known->name, problem));
        plan.columns << ColumnPlan{columns[i], type, columns[i] == key};
    }
    // Last, so that an insert that lists no columns fills the file's columns as it does there.
    static const KnownColumn rowId{kRowIdColumn, Affinity::Integer, true};
    // The plan keeps the address of rowId after this method returns, which is why that is static.
    // Marked as an identity, the column gets a counter like a generated key, and copyRows selects
    // it from the file by its name.
    if (hasServerRowId(*known))
        plan.columns << ColumnPlan{&rowId, QStringLiteral("bigint"), true};
    return plan;
}

// An underscore in LIKE matches any character, so it is escaped: sqlite_sequence and SQLite's
// other tables are left out, while a name such as sqlitedata would stay.
QStringList tablesOfFile(const QSqlDatabase& file)
{
    QStringList names;
    QSqlQuery q = sql::exec(file, QStringLiteral("SELECT name FROM sqlite_master WHERE type = "
                                                 "'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE "
                                                 "'\\' ORDER BY name"));
    while (sql::next(q))
        names << q.value(0).toString();
    return names;
}

void createServerTable(const ServerConnection& server, const QString& schema, const TablePlan& plan)
{
    QStringList defs, keys;
    for (const ColumnPlan& c : plan.columns) {
        // BY DEFAULT lets copyRows insert the file's own ids; GENERATED ALWAYS would reject them.
        defs << quoted(c.known->name) + u' ' + c.serverType
                    + (c.identity ? QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY")
                                  : QString());
        // Gathered into one clause after the columns, since a key of two columns cannot be written
        // as two separate PRIMARY KEY marks.
        if (c.known->primaryKey)
            keys << quoted(c.known->name);
    }
    if (!keys.isEmpty())
        defs << QStringLiteral("PRIMARY KEY (%1)").arg(keys.join(", "));
    server.exec(QStringLiteral("CREATE TABLE %1 (%2)")
                    .arg(qualified(schema, plan.known->name), defs.join(", ")));
}

// A value of the file as the server's column takes it; empty texts stay texts, not NULL.
QVariant serverValue(const QSqlQuery& q, int i, const ColumnPlan& c)
{
    if (q.isNull(i))
        return QVariant();
    const QVariant v = q.value(i);
    // A column of this type may hold integers beside reals: 5 goes out as 5.0, and the column's
    // affinity makes it 5 again in a pulled file.
    if (c.serverType == QLatin1String("double precision"))
        return v.toDouble();
    if (c.serverType == QLatin1String("text")) {
        const QString s = v.toString();
        return s.isNull() ? QStringLiteral("") : s;
    }
    if (c.serverType == QLatin1String("bytea")) {
        const QByteArray b = v.toByteArray();
        return b.isNull() ? QByteArray("", 0) : b;
    }
    // What is left are integers of an integer or bigint column. A column typed by its affinity
    // alone holds nothing but NULLs, which have returned above.
    return v.toLongLong();
}

// Rows go in batches: a statement per row would cost a round trip each.
qint64 copyRows(const QSqlDatabase& file, const ServerConnection& server, const QString& schema,
                const TablePlan& plan)
{
    QStringList names;
    for (const ColumnPlan& c : plan.columns)
        names << quoted(c.known->name);
    const int width = int(names.size());
    // The width tells the batch where one row ends and the next begins, so each row added must
    // have exactly as many values as there are names.
    sql::BatchInsert insert(
        server.db(),
        QStringLiteral("%1 (%2)").arg(qualified(schema, plan.known->name), names.join(", ")),
        width);
    // The order of rowid is the file's own row order, which the pull tries to give back.
    QSqlQuery rows = sql::exec(file, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                         .arg(names.join(", "), quoted(plan.known->name)));
    qint64 count = 0;
    QVariantList row;
    while (sql::next(rows)) {
        row.clear();
        for (int i = 0; i < width; ++i)
            row << serverValue(rows, i, plan.columns[i]);
        insert.add(row);
        ++count;
    }
    // Sends the rows still waiting in a batch that never filled up; it has to come before the
    // counter and the indexes.
    insert.finish();
    return count;
}

// The counter goes on from where the file's went, so that ids are never given twice.
void setCounter(const QSqlDatabase& file, const ServerConnection& server, const QString& schema,
                const TablePlan& plan)
{
    // A table without an identity column has no counter to set.
    const auto identity = std::find_if(plan.columns.begin(), plan.columns.end(),
                                       [](const ColumnPlan& c) { return c.identity; });
    if (identity == plan.columns.end())
        return;
    const KnownColumn* key = identity->known;
    // max over an empty table is NULL, which reads as 0.
    qint64 last = sql::scalar(file, QStringLiteral("SELECT max(%1) FROM %2")
                                        .arg(quoted(key->name), quoted(plan.known->name)))
                      .toLongLong();
    // SQLite makes this table only once a file has an AUTOINCREMENT table, and selecting from it
    // before then would fail. A table without a row in it adds 0.
    if (sql::tableExists(file, QStringLiteral("sqlite_sequence")))
        last =
            qMax(last,
                 sql::scalar(file, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"),
                             {plan.known->name})
                     .toLongLong());
    // With a largest id of 40 and a seq of 57 the counter is set to 57 as already given, so the
    // next id is 58. For an empty table it is set to 1 as not yet given: the next id is 1, and
    // setval is spared the 0 that is below the counter's minimum.
    server.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), ?, ?)"),
                {qualified(schema, plan.known->name), key->name, qMax<qint64>(last, 1), last > 0});
}

// Called after the rows are in, so that an index is built once and not kept up row by row.
void createIndexes(const ServerConnection& server, const QString& schema, const TablePlan& plan)
{
    for (const KnownIndex& index : plan.known->indexes) {
        QStringList columns;
        for (const QString& name : index.columns) {
            const auto present =
                std::find_if(plan.columns.begin(), plan.columns.end(),
                             [&](const ColumnPlan& c) { return c.known->name == name; });
            if (present == plan.columns.end())
                break;
            columns << quoted(name);
        }
        // The loop stops at the first column the file lacks, so the list is shorter and the index
        // is left out whole. An index on the remaining columns would be another one, and if unique
        // could refuse valid rows.
        if (columns.size() != index.columns.size())
            continue;
        // An index goes to the schema of its table, so years may use the same index names.
        server.exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                        .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(),
                             quoted(index.name), qualified(schema, plan.known->name),
                             columns.join(", ")));
    }
}

// The tables the program adds to a file when an operation first needs them (the trail, the
// installed updates) are made with the schema, empty: on a server only a push makes tables,
// with the schema's rights, and a pull leaves them out again while nothing was written.
void createTablesMadeOnFirstUse(const ServerConnection& server, const FileToPush& f,
                                const QStringList& present)
{
    // The program's own creation code runs on an SQLite database in memory, and the tables found
    // there are planned like those of a file. The definitions thus stay in one place, and a table
    // added to a group reaches the server without a change here.
    const QString conn = QStringLiteral("push-known-") + QUuid::createUuid().toString();
    try {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open())
            throw KdsError(QStringLiteral("Нет доступа к SQLite в памяти"));
        for (const TableGroup& group : knownTables(f.kind))
            group.create(db);
        for (const QString& table : tablesOfFile(db)) {
            // A table the file brought has been made already, from its own columns and values.
            if (present.contains(table))
                continue;
            // The tables here are empty, so a key becomes bigint and the other columns follow
            // their affinity. With no rows to copy, the new counter starts at 1 by itself.
            const TablePlan plan = planTable(db, f, table);
            createServerTable(server, f.schema, plan);
            createIndexes(server, f.schema, plan);
        }
    } catch (...) {
        database::close(conn);
        throw;
    }
    database::close(conn);
}

} // namespace

CopySummary pushConfiguration(const QString& base, const ServerAddress& address,
                              const CopyProgress& progress)
{
    const QString baseDir = layout::withSlash(QDir(base).absolutePath());
    // Looked for before the connection is opened, so a wrong folder is reported without a server.
    const QList<FileToPush> files = filesOf(baseDir);
    if (files.isEmpty())
        throw KdsError(QStringLiteral("В папке %1 нет ни одного года конфигурации (папки года с "
                                      "kdsmain.mdb)")
                           .arg(QDir::toNativeSeparators(baseDir)));
    const ServerConnection server(address);
    CopySummary summary;
    summary.name = requireLayout(server);
    // Every year is checked before the first schema is made. mid(1) drops the first character of
    // the schema name to show the year.
    for (const FileToPush& f : files)
        if (f.kind == FileKind::Structure) {
            ++summary.years;
            if (server.schemaExists(f.schema))
                throw KdsError(QStringLiteral("На сервере %1 уже есть год %2 (схема %3): "
                                              "конфигурация не перенесена")
                                   .arg(address.shown, f.schema.mid(1), f.schema));
        }
    // Covers all files: an error in the last one takes back the schemas of those before it.
    ServerTransaction tx(server);
    for (int i = 0; i < files.size(); ++i) {
        if (progress)
            progress(QDir::toNativeSeparators(files[i].path), i, int(files.size()));
        pushFileToSchema(server, files[i].path, files[i].kind, files[i].schema, summary);
    }
    tx.commit();
    if (progress)
        progress(QString(), int(files.size()), int(files.size()));
    return summary;
}

// Opens no transaction of its own: after a failure halfway, the caller's transaction is what
// removes the schema and the rows.
void pushFileToSchema(const ServerConnection& server, const QString& path, FileKind kind,
                      const QString& schema, CopySummary& summary)
{
    const FileToPush f{path, kind, schema};
    const QString conn = QStringLiteral("push-") + QUuid::createUuid().toString();
    try {
        // The source is opened for reading only, so a push leaves the configuration in the folder
        // as it was.
        const QSqlDatabase file = database::openReadOnly(conn, f.path);
        QList<TablePlan> plans;
        const QStringList tables = tablesOfFile(file);
        // All tables are planned before CREATE SCHEMA, so an unknown table or an unsuitable value
        // is reported before any row travels.
        for (const QString& table : tables)
            plans << planTable(file, f, table);
        server.exec(QStringLiteral("CREATE SCHEMA ") + quoted(f.schema));
        for (const TablePlan& plan : plans) {
            createServerTable(server, f.schema, plan);
            summary.rows += copyRows(file, server, f.schema, plan);
            setCounter(file, server, f.schema, plan);
            createIndexes(server, f.schema, plan);
            // The server plans by what it knows of a table's rows: without this it knows
            // nothing of the pushed ones until its own analysis comes round, and reads the
            // figures the slow way meanwhile.
            server.exec(QStringLiteral("ANALYZE ") + qualified(f.schema, plan.known->name));
            ++summary.tables;
        }
        createTablesMadeOnFirstUse(server, f, tables);
        // Must come last: the grants reach the tables and sequences that exist at this moment, and
        // one made later would be left without rights.
        applyRights(server, f.schema);
    } catch (...) {
        database::close(conn);
        throw;
    }
    database::close(conn);
    ++summary.files;
}

} // namespace kds::server
