#include "storage/sqlerror.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlDriver>
#include <sqlite3.h>

namespace kds::sqlerror {

namespace {

int primaryCode(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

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
    default:
        return {};
    }
}

QString engineText(const QSqlError& error)
{
    const QString text = error.databaseText();
    return text.isEmpty() ? error.text() : text;
}

} // namespace

QString fileOf(const QSqlDriver* driver)
{
    if (!driver)
        return {};
    const QVariant v = driver->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return {};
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

bool isBusy(const QSqlError& error)
{
    const int code = primaryCode(error);
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool isNotADatabase(const QSqlError& error) { return primaryCode(error) == SQLITE_NOTADB; }

bool isRefused(const QSqlError& error) { return error.nativeErrorCode() == QLatin1String("42501"); }

QString refusalMessage(const QSqlError& error, Action action)
{
    // The server names the table ("permission denied for table data", "... policy for table
    // \"data\""), the schema or the function; its English sentence is not shown.
    static const QRegularExpression object(
        QStringLiteral("for (table|schema|function|sequence) \"?([^\"\\s]+)\"?"));
    const QString text = error.databaseText();
    const QRegularExpressionMatch m = object.match(text);
    const QString kind = m.hasMatch() ? m.captured(1) : QString();
    const QString name = m.hasMatch() ? m.captured(2) : QString();
    QString what;
    if (text.contains(QLatin1String("row-level security")))
        what = QStringLiteral("запись в таблицу «%1» данных учреждения, не относящегося к "
                              "этому входу, отклонена сервером")
                   .arg(name);
    else if (kind == QLatin1String("table"))
        what = (action == Action::Read ? QStringLiteral("чтение таблицы «%1» запрещено этому входу")
                                       : QStringLiteral("изменение таблицы «%1» запрещено этому "
                                                        "входу"))
                   .arg(name);
    else if (kind == QLatin1String("schema"))
        what = QStringLiteral("изменение схемы «%1» запрещено этому входу").arg(name);
    else if (!kind.isEmpty())
        what = QStringLiteral("обращение к «%1» запрещено этому входу").arg(name);
    else
        what = action == Action::Read ? QStringLiteral("сервер отказал этому входу в чтении")
                                      : QStringLiteral("сервер отказал этому входу в изменении");
    return kRefusal + what;
}

bool isRefusalMessage(const QString& message) { return message.startsWith(kRefusal); }

QString describe(const QSqlError& error, const QString& file, Action action)
{
    // Before the busy check: the server's code, taken as an engine's number, reads as busy.
    if (isRefused(error))
        return refusalMessage(error, action);
    const QString where =
        file.isEmpty() ? QStringLiteral("в памяти") : QDir::toNativeSeparators(file);
    if (isBusy(error))
        return busyMessage(where);
    const QString what = fault(primaryCode(error));
    if (what.isEmpty())
        return engineText(error);
    return QStringLiteral("Ошибка при %1 базы данных %2: %3 (%4)")
        .arg(actionText(action), where, what, engineText(error));
}

} // namespace kds::sqlerror
