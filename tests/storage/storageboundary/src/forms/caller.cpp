#include "forms/caller.h"

void Caller::attach()
{
    const QSqlDatabase main = state.store().openStructure(name, year);
    sql::exec(main, "PRAGMA foreign_keys = ON"); // flagged
    sql::exec(main, "pragma table_info(data)"); // flagged
    sql::exec(main, "ATTACH DATABASE ? AS h1", {path}); // flagged
    sql::exec(main, "attach 'other.db' as o"); // flagged
    sql::scalar(main, "SELECT count(*) FROM sqlite_master"); // flagged
    sql::scalar(main, "SELECT seq FROM sqlite_sequence"); // flagged
    sql::exec(main, "SELECT value FROM json_each(?)"); // flagged
    database::open(name, path); // flagged
    database::openReadOnly(name, path); // flagged
    database::create(name, path); // flagged
    database::copyDatabase(from, to); // flagged
    sql::attach(main, path, "h1"); // flagged
    const QString file = layout::yearDatabase(base, year, 1); // flagged
    const QString links = layout::linksDatabase(base, year); // flagged
    const QString open = state.dataDbPath(); // flagged
    const QString name = base + QStringLiteral("data0.mdb"); // flagged
    // Allowed: closing a connection, the files' folders, and messages that name a file.
    database::close(name);
    const QString forms = layout::formsDir(base, year);
    throw KdsError(QStringLiteral("Не найден файл Links.mdb: %1").arg(path));
}
