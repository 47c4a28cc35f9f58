/*
 * Appends timestamped lines to a daily update log. openUpdateLog() picks today's file and marks
 * its first opening in the process; write() then reopens the file for each line. Both share one
 * mutex, which guards the set of opened paths and the appends.
 */
#include "updates/updatelog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <mutex>

namespace kds {

namespace {
std::mutex& logMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

LogFile LogFile::openUpdateLog(const QString& folder)
{
    const QString dir = QDir(folder).filePath(QStringLiteral("logs"));
    QDir().mkpath(dir);
    const QDate today = QDate::currentDate();
    // Zero padding keeps names sortable: month 3 becomes "03".
    LogFile log(QDir(dir).filePath(QStringLiteral("update_%1_%2_%3.log")
                                       .arg(today.year())
                                       .arg(today.month(), 2, 10, QLatin1Char('0'))
                                       .arg(today.day(), 2, 10, QLatin1Char('0'))));
    // Every window and command opens the log again; the line marks the start of a run.
    static QSet<QString> opened;
    bool first = false;
    {
        // The lock ends with this block because info() below reaches write(), which takes the same
        // non-recursive mutex; still holding it there would deadlock.
        std::lock_guard lock(logMutex());
        first = !opened.contains(log.path());
        opened.insert(log.path());
    }
    if (first)
        log.info(QStringLiteral("Логгер инициализирован"));
    return log;
}

void LogFile::write(const QString& level, const QString& message) const
{
    // A default-constructed log has no path and drops its lines.
    if (m_path.isEmpty())
        return;
    const QString line =
        QStringLiteral("[%1] %2: %3\r\n")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                 level, message);
    std::lock_guard lock(logMutex());
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(line.toUtf8());
    file.flush();
}

} // namespace kds
