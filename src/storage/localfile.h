#pragma once

#include <QSqlDatabase>
#include <QString>

// SQLite files that the user brings and that are no part of a configuration's store: the
// ministry's Links.mdb and the databases converted from Access. They stay files of this
// machine, beside the configuration's local files or in the program home, whatever kind the
// store is.
namespace kds::localfile {

// Opens such a file read-only under a connection name, replacing one of that name.
QSqlDatabase openReadOnly(const QString& connectionName, const QString& path);
// Creates such a file, which must not exist.
QSqlDatabase create(const QString& connectionName, const QString& path);
void close(const QString& connectionName);

} // namespace kds::localfile
