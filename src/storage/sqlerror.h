#pragma once

#include <QSqlError>
#include <QString>

class QSqlDriver;

// The engine's failures put into words the user can act on: which database file, what the
// program was doing, and what went wrong, with the engine's own text kept in parentheses.
namespace kds::sqlerror {

enum class Action { Open, Read, Write };

// The file of a connection's main database (empty for an in-memory one).
QString fileOf(const QSqlDriver* driver);

// Read for statements that only look (SELECT, WITH, a PRAGMA without '='), Write otherwise.
Action actionOf(const QString& statement);

// The message of a failure: for a busy or damaged database, a full disk, an unreadable or
// read-only file, a Russian sentence naming the file; for a statement the database refused
// (a constraint, a syntax error) the engine's message as before.
QString describe(const QSqlError& error, const QString& file, Action action);

// What the user is told when another program holds the database past the time-out.
QString busyMessage(const QString& file);

// True when the failure is another program holding the database.
bool isBusy(const QSqlError& error);
// True when a server refused the login the statement (SQLSTATE 42501: a missing privilege or
// a row-level security policy).
bool isRefused(const QSqlError& error);
// What the user is told then: kRefusal and what was refused, in words.
QString refusalMessage(const QSqlError& error, Action action);
inline const QString kRefusal = QStringLiteral("Недостаточно прав: ");
// True for the message of such a refusal: trying again cannot help.
bool isRefusalMessage(const QString& message);

// True when the engine found no database in the file (a foreign file or a damaged header).
bool isNotADatabase(const QSqlError& error);

} // namespace kds::sqlerror
