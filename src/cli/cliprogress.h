#pragma once

#include <QElapsedTimer>
#include <QString>

class QTextStream;

namespace kds::cli {

struct CliContext;

// The progress line of a long command: "[####------] 120/1000 ЦРБ №3, осталось 0:42". It is
// drawn on standard error only while that is a terminal and --quiet is not given, so nothing
// of it reaches standard output or a log file.
class CliProgress {
public:
    explicit CliProgress(const CliContext& ctx);
    ~CliProgress();
    CliProgress(const CliProgress&) = delete;
    CliProgress& operator=(const CliProgress&) = delete;

    bool active() const { return m_active; }
    void update(int done, int total, const QString& item);

    // The line for done of total after elapsedMs, the bar width characters wide.
    static QString line(int done, int total, const QString& item, qint64 elapsedMs, int width = 20);

private:
    QTextStream& m_err;
    bool m_active = false;
    bool m_drawn = false;
    QElapsedTimer m_timer;
    qint64 m_lastDrawMs = -1000;
};

} // namespace kds::cli
