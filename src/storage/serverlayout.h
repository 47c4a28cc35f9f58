#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The layout of a configuration on a server: which schema holds which file, and the tables
// and columns the program knows, read from its own SQLite definitions.
namespace kds::server {

// Raised whenever the layout changes, so that a program finds a database it cannot read.
inline constexpr int kLayoutVersion = 2;
inline const QString kLayoutSchema = QStringLiteral("kds");

// "y2024" for the structure database of the year folder "2024".
QString structureSchema(const QString& yearFolder);
// "y2024_l0" for data0.mdb, "y2024_l3" for data3.mdb.
QString levelSchema(const QString& yearFolder, int level);

// A schema of the layout taken apart; nullopt for any other schema.
struct SchemaOfFile {
    QString yearFolder;
    std::optional<int> level; // nullopt: the structure database
};
std::optional<SchemaOfFile> parseSchema(const QString& schema);

// An identifier in double quotes with its quotes doubled, for names the program has checked.
QString quoted(const QString& identifier);
QString qualified(const QString& schema, const QString& table);

enum class Affinity { Integer, Real, Text, Blob, Numeric };
Affinity affinityOf(const QString& declaredType);

struct KnownColumn {
    QString name;
    Affinity affinity = Affinity::Blob;
    bool primaryKey = false;
};

struct KnownIndex {
    QString name;
    bool unique = false;
    QStringList columns;
};

struct KnownTable {
    QString name;
    QList<KnownColumn> columns;
    QList<KnownIndex> indexes;
    bool autoincrement = false; // an INTEGER PRIMARY KEY AUTOINCREMENT, counted in sqlite_sequence
    const KnownColumn* column(const QString& name) const;
    // The integer key whose new values the engine gives (a COUNTER).
    const KnownColumn* generatedKey() const;
    bool hasKey() const;
};

// The tables of one kind of file, in groups as the program creates them: the first group with
// every new file, the others when an operation first needs them.
struct TableGroup {
    QList<KnownTable> tables;
    std::function<void(QSqlDatabase&)> create;
};

enum class FileKind { Structure, Year };
const QList<TableGroup>& knownTables(FileKind kind);
// The structure's groups after its first: the ministry's controls, the updates' tables.
inline constexpr int kEpokazGroup = 1;
inline constexpr int kUpdatesGroup = 2;

// The server's type of a column that holds no values to choose by.
QString serverTypeOf(Affinity affinity);
// Creates those tables of the group that the schema a server's connection works in lacks, as
// a push makes them when the file has them empty: when an operation first needs them.
void createMissingTables(const QSqlDatabase& db, FileKind kind, int group);
// The table of that name, or nullptr when the program does not know it.
const KnownTable* knownTable(FileKind kind, const QString& name);

// The login that wrote a trail's event: only the server knows who connected, so only its
// tables have the column, and a pull leaves it behind.
inline const QString kTrailEvents = QStringLiteral("figure_events");
inline const QString kTrailLoginColumn = QStringLiteral("login");
// A table without a key has SQLite's rowid, which the program orders, updates and deletes by;
// on the server such a table has a column of that name (an identity, the table's primary
// key), into which a push copies the file's rowid so that the rows keep their order.
inline const QString kRowIdColumn = QStringLiteral("rowid");
bool hasServerRowId(const KnownTable& table);
// The columns only the server's tables have, which a pull leaves behind.
bool isServerOnlyColumn(const KnownTable& table, const QString& column);

} // namespace kds::server
