/*
 * Sends saved controls to a server as JSON without holding up the caller. The settings read by
 * fromIni give the address and time limits, controlDocument builds the body, and sendInBackground
 * queues the post on a pool of two threads shared by all sends. A KdsError from a post ends in the
 * log file.
 */
#include "controls/controlupload.h"

#include "common/inifile.h"
#include "common/kdserror.h"
#include "controls/controlstore.h"
#include "updates/updatelog.h"

#include <QThreadPool>

namespace kds::controls {

namespace {

// Created on first use and never deleted, so no static destructor waits for unfinished sends at
// exit; waitForSends does that when called.
QThreadPool& sendPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

QString text(const QString& value) { return u'"' + http::jsonEscape(value) + u'"'; }

} // namespace

ControlServerSettings ControlServerSettings::fromIni(const IniFile& ini)
{
    ControlServerSettings s;
    s.address = ini.value(kSection, QStringLiteral("АдресСервера")).trimmed();
    const int seconds = ini.intValue(kSection, QStringLiteral("ВремяОжидания"), 5);
    // The setting is held between 1 and 120 seconds: 0 becomes 1000 ms and 500 becomes 120000 ms.
    s.timeouts.totalMs = qBound(1, seconds, 120) * 1000;
    // Connecting may not outlast the whole exchange: a total of 1000 ms also limits it to 1000.
    s.timeouts.connectMs = qMin(s.timeouts.totalMs, 2000);
    return s;
}

QString ControlServerSettings::url() const
{
    if (address.isEmpty())
        return {};
    if (address.endsWith(kPath))
        return address;
    // kPath begins with a slash, so those at the end of the address are dropped to avoid doubling
    // it.
    QString base = address;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + kPath;
}

// The form id, table and code come from the arguments; those inside c are not used.
QByteArray controlDocument(int formId, const QString& table, const ControlRecord& c, int year,
                           int code)
{
    QString doc = QStringLiteral("{\"formid\":") + QString::number(formId)
                  + QStringLiteral(",\"tble\":") + text(table) + QStringLiteral(",\"lft\":")
                  + text(c.lft) + QStringLiteral(",\"reltion\":") + text(c.reltion)
                  + QStringLiteral(",\"rght\":") + text(c.rght) + QStringLiteral(",\"cycl\":")
                  + text(c.cycl) + QStringLiteral(",\"commnt\":") + text(c.commnt)
                  + QStringLiteral(",\"year\":") + QString::number(year);
    if (code > 0)
        doc += QStringLiteral(",\"id\":") + QString::number(code);
    doc += u'}';
    return doc.toUtf8();
}

void sendInBackground(const ControlServerSettings& settings, const QByteArray& document,
                      const QString& logFile)
{
    const QString url = settings.url();
    if (url.isEmpty())
        return;
    const http::Timeouts timeouts = settings.timeouts;
    // The lambda holds its own copies, so the caller's settings and document may be gone when it
    // runs.
    sendPool().start([url, document, timeouts, logFile] {
        try {
            http::postJson(url, document, timeouts);
        } catch (const KdsError& e) {
            LogFile(logFile).error(
                QStringLiteral("Контроль не отправлен на сервер %1: %2").arg(url, e.message()));
        }
    });
}

// Returns after timeoutMs even if sends are still running; the result of the wait is not passed
// on.
void waitForSends(int timeoutMs) { sendPool().waitForDone(timeoutMs); }

bool sendsPending() { return sendPool().activeThreadCount() > 0; }

} // namespace kds::controls
