/*
 * Sorts a failed statement's QSqlError and puts it into Russian for the user. Two kinds of code
 * come in through nativeErrorCode(): SQLite's numbers and a server's five-character SQLSTATE, and
 * the length test keeps the two apart everywhere below. describe() asks the predicates first, then
 * the table of faults for that kind of code, and falls back to the engine's own text.
 * StatementError keeps the conflict verdict for code that may run the work again.
 */
#include "storage/sqlerror.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <sqlite3.h>

namespace kds::sqlerror {

namespace {

// A server's failures carry a five-character SQLSTATE; SQLite's codes have at most four digits.
bool isSqlState(const QSqlError& error) { return error.nativeErrorCode().size() == 5; }

// SQLite's extended codes keep the primary code in their low byte: 266 (a failed read) & 0xff is
// 10, SQLITE_IOERR. A SQLSTATE must be turned away first, since "40001" would parse as a number
// and be cut to a meaningless 65. The -1 equals no SQLite code, so it falls through every
// comparison and switch here.
int primaryCode(const QSqlError& error)
{
    if (isSqlState(error))
        return -1;
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

// The words stand in the case that "Ошибка при" requires, as describe() puts them straight after
// it.
QString actionText(Action action)
{
    switch (action) {
    case Action::Open:
        return QStringLiteral("открытии");
    case Action::Read:
        return QStringLiteral("чтении");
    case Action::Write:
        break;
    }
    return QStringLiteral("записи");
}

// What the user is told for the failures that are about the file, not about the statement.
QString fault(int code)
{
    switch (code) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("файл базы данных поврежден");
    case SQLITE_CANTOPEN:
        return QStringLiteral("файл не удается открыть");
    case SQLITE_IOERR:
        return QStringLiteral("ошибка ввода-вывода");
    case SQLITE_FULL:
        return QStringLiteral("на диске нет места");
    case SQLITE_READONLY:
        return QStringLiteral("файл доступен только для чтения");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("нет прав доступа к файлу");
    case SQLITE_NOMEM:
        return QStringLiteral("не хватает памяти");
    // Empty means the failure is not about the file, and describe() then shows the engine's text
    // alone.
    default:
        return {};
    }
}

// error.text() also covers a failure that only the driver reported, where the database text is
// empty.
QString engineText(const QSqlError& error)
{
    const QString text = error.databaseText();
    return text.isEmpty() ? error.text() : text;
}

// What the user is told for a server's failures that are not about the statement itself.
QString serverFault(const QString& state)
{
    // The first two characters of a SQLSTATE are its class, so this prefix takes in every
    // connection failure, such as 08006.
    if (state.startsWith(QLatin1String("08")))
        return QStringLiteral("нет связи с сервером");
    if (state == QLatin1String("53100"))
        return QStringLiteral("на сервере нет места");
    if (state == QLatin1String("53200"))
        return QStringLiteral("серверу не хватает памяти");
    if (state == QLatin1String("53300"))
        return QStringLiteral("к серверу подключено слишком много программ");
    if (state == QLatin1String("57014"))
        return QStringLiteral("выполнение прервано");
    if (state.startsWith(QLatin1String("57P")))
        return QStringLiteral("сервер остановлен или перезапускается");
    if (state == QLatin1String("25006"))
        return QStringLiteral("сервер доступен только для чтения");
    if (state.startsWith(QLatin1String("XX")))
        return QStringLiteral("внутренняя ошибка сервера");
    return {};
}

// A server's rows another session keeps locked past the wait.
bool isServerBusy(const QString& state) { return state == QLatin1String("55P03"); }

} // namespace

// The verdict is taken here because the QSqlError itself is not kept. The qualified name is
// needed: inside the class a plain isConflict would find the member function.
StatementError::StatementError(const QString& message, const QSqlError& error)
    : KdsError(message), m_conflict(sqlerror::isConflict(error))
{}

QString fileOf(const QSqlDriver* driver)
{
    if (!driver)
        return {};
    if (driver->dbmsType() == QSqlDriver::PostgreSQL) {
        // The driver does not say where it is connected; its connection does.
        for (const QString& name : QSqlDatabase::connectionNames()) {
            // The false keeps Qt from opening a closed connection just because its name is being
            // looked up.
            const QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.driver() == driver)
                return QStringLiteral("postgresql://%1%2/%3")
                    .arg(db.hostName(),
                         db.port() > 0 ? u':' + QString::number(db.port()) : QString(),
                         db.databaseName());
        }
        return {};
    }
    // The handle's type name is checked before the cast below, because another driver's handle
    // holds a different pointer type.
    const QVariant v = driver->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return {};
    // data() points at the stored pointer, not at the database, hence the extra dereference.
    sqlite3* handle = *static_cast<sqlite3* const*>(v.data());
    if (!handle)
        return {};
    const char* name = sqlite3_db_filename(handle, "main");
    return name ? QString::fromUtf8(name) : QString();
}

Action actionOf(const QString& statement)
{
    const QString head = statement.trimmed().left(8).toUpper();
    if (head.startsWith(QLatin1String("SELECT")) || head.startsWith(QLatin1String("WITH")))
        return Action::Read;
    if (head.startsWith(QLatin1String("PRAGMA")) && !statement.contains(u'='))
        return Action::Read;
    return Action::Write;
}

QString busyMessage(const QString& file)
{
    return QStringLiteral("База данных %1 занята другой программой; повторите позже")
        .arg(QDir::toNativeSeparators(file));
}

// False for every server error, as primaryCode() gives -1 there; describe() tests a server's lock
// wait by itself.
bool isBusy(const QSqlError& error)
{
    const int code = primaryCode(error);
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool isNotADatabase(const QSqlError& error) { return primaryCode(error) == SQLITE_NOTADB; }

bool isConflict(const QSqlError& error)
{
    const QString state = error.nativeErrorCode();
    // 40001 is a serialization failure and 40P01 a detected deadlock; after either the whole
    // transaction has to start over, not just the statement.
    return isSqlState(error)
           && (state == QLatin1String("40001") || state == QLatin1String("40P01"));
}

QString conflictMessage()
{
    return QStringLiteral("Данные одновременно изменяет другой пользователь; повторите позже");
}

// Busy and conflict come first because their messages ask the user to repeat later and carry no
// engine text.
QString describe(const QSqlError& error, const QString& file, Action action)
{
    const QString where =
        file.isEmpty() ? QStringLiteral("в памяти") : QDir::toNativeSeparators(file);
    if (isBusy(error) || (isSqlState(error) && isServerBusy(error.nativeErrorCode())))
        return busyMessage(where);
    if (isConflict(error))
        return conflictMessage();
    const QString what =
        isSqlState(error) ? serverFault(error.nativeErrorCode()) : fault(primaryCode(error));
    // A broken unique constraint, 2067, reduces to 19, which fault() does not list, so the
    // engine's message goes out unchanged.
    if (what.isEmpty())
        return engineText(error);
    // One arg() call with all four texts fills the places in a single pass, so a "%2" inside a
    // path or the engine's text is not taken for a placeholder.
    return QStringLiteral("Ошибка при %1 базы данных %2: %3 (%4)")
        .arg(actionText(action), where, what, engineText(error));
}

} // namespace kds::sqlerror
