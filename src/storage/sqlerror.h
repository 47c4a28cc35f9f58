#pragma once

#include "common/kdserror.h"

#include <QSqlError>
#include <QString>

class QSqlDriver;

// The engine's failures put into words the user can act on: which database file, what the
// program was doing, and what went wrong, with the engine's own text kept in parentheses.
namespace kds::sqlerror {

enum class Action { Open, Read, Write };

// A failure of a statement: the message the user is shown, and the engine's own code for the
// callers that try the work again.
class StatementError : public KdsError {
public:
    StatementError(const QString& message, const QSqlError& error);
    // Another session changed the same rows first (on a server): the work may run again.
    bool isConflict() const { return m_conflict; }

private:
    bool m_conflict = false;
};

// The file of a connection's main database (empty for an in-memory one); for a server, its
// address without the password.
QString fileOf(const QSqlDriver* driver);

// Read for statements that only look (SELECT, WITH, a PRAGMA without '='), Write otherwise.
Action actionOf(const QString& statement);

// The message of a failure: for a busy or damaged database, a full disk, an unreadable or
// read-only file, a Russian sentence naming the file; for a statement the database refused
// (a constraint, a syntax error) the engine's message as before.
QString describe(const QSqlError& error, const QString& file, Action action);

// What the user is told when another program holds the database past the time-out.
QString busyMessage(const QString& file);
// What the user is told when another session kept changing the same data.
QString conflictMessage();

// True when the failure is another program holding the database.
bool isBusy(const QSqlError& error);
// True when the engine found no database in the file (a foreign file or a damaged header).
bool isNotADatabase(const QSqlError& error);
// True when a server gave up the transaction for another session's change (a serialization
// failure, a deadlock).
bool isConflict(const QSqlError& error);

} // namespace kds::sqlerror
