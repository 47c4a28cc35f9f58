/*
 * Draws a single progress line on standard error and wipes it again. The constructor decides once
 * whether to draw and starts the clock, update() limits the redraws, and the destructor wipes a
 * line left by work that stopped early.
 */
#include "cli/cliprogress.h"

#include "cli/clicontext.h"

#include <QTextStream>
#include <unistd.h>

namespace kds::cli {

CliProgress::CliProgress(const CliContext& ctx) : m_err(ctx.err)
{
    m_active = !ctx.quiet && isatty(STDERR_FILENO) == 1;
    m_timer.start();
}

CliProgress::~CliProgress()
{
    if (m_drawn) {
        m_err << "\r\x1b[K";
        m_err.flush();
    }
}

QString CliProgress::line(int done, int total, const QString& item, qint64 elapsedMs, int width)
{
    // Multiplied in 64 bits so that large counts do not overflow: 120 of 1000 at width 20 gives
    // 2400 / 1000 = 2 marks.
    const int filled = total > 0 ? int(qint64(done) * width / total) : 0;
    QString text = u'[' + QString(filled, u'#') + QString(width - filled, u'-') + u']'
                   + QStringLiteral(" %1/%2").arg(done).arg(total);
    if (!item.isEmpty())
        text += u' ' + item;
    if (done > 0 && total > done) {
        // Average time per finished item times the items left, rounded up to whole seconds: 10 of
        // 40 after 5000 ms leaves 15000 ms, shown as 0:15.
        const qint64 leftSeconds = (elapsedMs * (total - done) / done + 999) / 1000;
        text += QStringLiteral(", осталось %1:%2")
                    .arg(leftSeconds / 60)
                    .arg(leftSeconds % 60, 2, 10, QLatin1Char('0'));
    }
    return text;
}

void CliProgress::update(int done, int total, const QString& item)
{
    if (!m_active)
        return;
    if (done >= total) { // done: the line goes, so that the results stand alone
        if (m_drawn)
            m_err << "\r\x1b[K";
        m_err.flush();
        m_drawn = false;
        return;
    }
    // A few redraws a second are enough to follow and cost nothing next to the work.
    const qint64 now = m_timer.elapsed();
    // m_lastDrawMs starts at -1000, so the first update always passes.
    if (now - m_lastDrawMs < 100)
        return;
    m_lastDrawMs = now;
    QString text = line(done, total, item, now);
    if (text.size() > 100)
        text = text.left(99) + QChar(0x2026);
    m_err << "\r\x1b[K" << text;
    m_err.flush();
    m_drawn = true;
}

} // namespace kds::cli
