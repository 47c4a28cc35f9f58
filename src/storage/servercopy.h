#pragma once

#include "storage/serverlayout.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>

// A configuration moved between a folder of SQLite files and a central database on a server,
// with the layout of serverlayout.h. Every failure throws KdsError and leaves the target as it
// was: a push runs in one transaction of the server, a pull builds its folder aside.
namespace kds::server {

struct ServerAddress;
class ServerConnection;

// What a push or a pull moved.
struct CopySummary {
    QString name; // the configuration's name kept on the server
    int years = 0;
    int files = 0;
    int tables = 0;
    qint64 rows = 0;
};

// step, files done, files in all.
using CopyProgress = std::function<void(const QString&, int, int)>;

// Makes an empty database a central database: the schema kds with the layout version and the
// configuration's name. Refuses a database that already holds one.
void prepareServer(const ServerAddress& address, const QString& name);

// Throws unless the database was prepared for this layout version; returns the name.
QString requireLayout(const ServerConnection& server);
// The same on an open connection; `shown` names the server in the message.
QString requireLayout(const QSqlDatabase& db, const QString& shown);

// Copies every year folder of the base (kdsmain.mdb and each data<id>.mdb) to the server.
// Refuses a year that the server already holds and any table or column the program does not
// know; nothing stays on the server when any file fails.
CopySummary pushConfiguration(const QString& base, const ServerAddress& address,
                              const CopyProgress& progress = {});

// Copies one SQLite file of that kind into a new schema, within the caller's transaction, and
// gives the schema the privileges and policies of the layout.
void pushFileToSchema(const ServerConnection& server, const QString& path, FileKind kind,
                      const QString& schema, CopySummary& summary);

// Makes a folder configuration of the server's: dir must not exist or be empty.
CopySummary pullConfiguration(const ServerAddress& address, const QString& dir,
                              const CopyProgress& progress = {});

} // namespace kds::server
