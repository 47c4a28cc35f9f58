#pragma once

#include <QString>

// Schemas that a running program adds to a central database: a report level made for a year
// and a new year made from the previous one. Each runs in the caller's transaction and closes
// its schema as push closes the schemas it copies.
namespace kds::server {

class ServerConnection;

// The level's schema with the tables of a new year database, empty; a schema the level
// already has goes first, with its figures.
void createLevelSchema(const ServerConnection& server, const QString& yearFolder, int level);

// The structure schema of a year with the tables of a new structure database, empty.
void createStructureSchema(const ServerConnection& server, const QString& yearFolder);

// The structure schema of year toFolder as a copy of fromFolder's: every table with its rows,
// keys, indexes and counters.
void copyStructureSchema(const ServerConnection& server, const QString& fromFolder,
                         const QString& toFolder);

} // namespace kds::server
