#pragma once

#include "updates/http.h"

#include <QByteArray>
#include <QString>

namespace kds {
class IniFile;
}

namespace kds::controls {

struct ControlRecord;

// Where saved controls are sent: section [Контроли] of the settings file, key АдресСервера
// (the server, such as http://kordis.example:8080; empty: nothing is sent) and
// ВремяОжидания (seconds for the whole exchange, 5 unless set).
struct ControlServerSettings {
    static inline const QString kSection = QStringLiteral("Контроли");
    static inline const QString kPath = QStringLiteral("/kordis/api/v1/control/");
    QString address;
    http::Timeouts timeouts{2000, 5000};

    static ControlServerSettings fromIni(const IniFile& ini);
    // The address with the path of the control collection, or empty when none is set.
    QString url() const;
};

// The document sent for one saved control: one line, no blanks, keys formid, tble, lft,
// reltion, rght, cycl, commnt, year and, for a stored control, id; texts JSON-escaped; UTF-8.
QByteArray controlDocument(int formId, const QString& table, const ControlRecord& control, int year,
                           int code);

// Posts the document on a worker thread, so the editor never waits for the server; a failure
// is written to the log file (when one is named) and to nothing else.
void sendInBackground(const ControlServerSettings& settings, const QByteArray& document,
                      const QString& logFile);
// Waits (for tests and at exit) until the sends started so far have ended.
void waitForSends(int timeoutMs);
// True while a send is still on its way.
bool sendsPending();

} // namespace kds::controls
