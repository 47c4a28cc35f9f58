#pragma once

#include <QString>

namespace kds {

// A log of lines "[yyyy-mm-dd hh:nn:ss] LEVEL: message", appended and flushed one line at a
// time, safe to write from several threads. A log that cannot be written drops its lines:
// logging never stops the work it describes.
class LogFile {
public:
    LogFile() = default;
    explicit LogFile(const QString& path) : m_path(path) {}

    // "update_<yyyy>_<mm>_<dd>.log" of today in <folder>/logs/; the first opening of a file in
    // a run writes "Логгер инициализирован".
    static LogFile openUpdateLog(const QString& folder);

    const QString& path() const { return m_path; }
    bool isOpen() const { return !m_path.isEmpty(); }

    void info(const QString& message) const { write(QStringLiteral("INFO"), message); }
    void warning(const QString& message) const { write(QStringLiteral("WARNING"), message); }
    void error(const QString& message) const { write(QStringLiteral("ERROR"), message); }
    void write(const QString& level, const QString& message) const;

private:
    QString m_path;
};

} // namespace kds
