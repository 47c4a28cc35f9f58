/*
 * Passes each call straight on to the database module, so that users of these files need not
 * include database.h themselves.
 */
#include "storage/localfile.h"

#include "storage/database.h"

namespace kds::localfile {

QSqlDatabase openReadOnly(const QString& connectionName, const QString& path)
{
    return database::openReadOnly(connectionName, path);
}

QSqlDatabase create(const QString& connectionName, const QString& path)
{
    return database::create(connectionName, path);
}

void close(const QString& connectionName) { database::close(connectionName); }

} // namespace kds::localfile
