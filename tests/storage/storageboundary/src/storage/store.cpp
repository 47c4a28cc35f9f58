// The storage layer itself may do all of it.
#include "storage/database.h"
QSqlDatabase openIt() { return database::open(name, layout::structureDatabase(base, 2024)); }
void tune() { sql::exec(db, "PRAGMA cache_size = -16384"); }
void join() { sql::attach(db, base + "data1.mdb", "h1"); }
