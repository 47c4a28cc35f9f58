#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace kds::database {

// Names of the two connections that the program keeps open.
inline const QString kMain = QStringLiteral("dbmain");
inline const QString kData = QStringLiteral("dbdat");

// Opens an existing database file read-write under a connection name, replacing a connection
// of that name. Never creates a file: a missing file fails with the engine's message, a file
// that is not a database of this system fails with a message naming it. Registers the
// Unicode-aware upper() and LIKE, turns foreign keys off and sets a busy time-out.
QSqlDatabase open(const QString& connectionName, const QString& path);

// Creates a new database file (which must not exist) and opens it as open() does.
QSqlDatabase create(const QString& connectionName, const QString& path);

// Opens a file read-only (the previous year's structure, for comparisons).
QSqlDatabase openReadOnly(const QString& connectionName, const QString& path);

void close(const QString& connectionName);
// Closes every connection, as a program does before it ends: the files go back to the
// rollback journal, so that they open in a read-only folder too.
void closeAll();

// True when the file starts with the SQLite header. It reads the file through a descriptor of
// its own, whose closing drops this process's locks on the file: never use it on a file a
// connection of this process may hold.
bool isSqliteFile(const QString& path);

// Copies a database that other programs may have open, through the engine's backup, so that
// the copy holds whole commits; a target that exists (and may be open too) gets its contents
// replaced under its own lock instead of being overwritten as a file.
void copyDatabase(const QString& from, const QString& to);

// Numbers that change whenever the main database of the connection may have changed, by this
// connection or another one; empty when they cannot be had (then assume a change), as always
// on a server.
QList<qint64> changeStamp(const QSqlDatabase& db);

// Bounds the memory the connection keeps for pages of its file; a server's memory is the
// server's own setting, so there it does nothing.
void limitPageCache(const QSqlDatabase& db, int kibibytes);

// Makes upper() and LIKE fold Cyrillic (and every other script) on an open connection.
void registerFunctions(QSqlDatabase& db);

} // namespace kds::database
