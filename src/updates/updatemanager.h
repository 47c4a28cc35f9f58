#pragma once

#include "updates/http.h"
#include "updates/updatearchive.h"
#include "updates/updatelog.h"
#include "updates/updatemanifest.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kds {
class ProgramHome;
}

namespace kds::updates {

// What the update manager works with.
struct UpdateSettings {
    QSqlDatabase main;
    QString backupRoot; // <home>/Backup/
    QString tempDir;    // <home>/temp/
    QString printDir;   // the year's print templates, <base><year>/forms/
    QString serverUrl;
    // False when kds.ini names no UpdateServerURL (the default server is used then).
    bool serverSet = false;
    QString settingsFile; // <home>/kds.ini
    int year = 0;
    http::Timeouts timeouts{5000, 300000};
    ExtractionLimits limits;
    LogFile log;

    static inline const QString kDefaultServer = QStringLiteral("http://localhost/api/v1/updates/");
    // From section [Настройки] of <home>/kds.ini: UpdateServerURL (the default when missing or
    // empty), MaxArchiveSizeMB and MaxArchiveEntries (the bounds of an unpacked archive); the
    // backup and temporary folders of the home; the log in <home>/logs/.
    static UpdateSettings fromHome(const ProgramHome& home, const QSqlDatabase& main, int year,
                                   const QString& printDir);
    // <server>/<year>/updates_list.json.
    QString listUrl() const;
    // What a window says when no server is set, before it tries the default one.
    QString serverNotSetMessage() const;
};

// Checks the update server for updates of the year, installs one with a backup of what it
// replaces, and rolls it back. Every step goes to the update log; callers get true or false
// (or no list) and show their own summary.
class UpdateManager {
public:
    explicit UpdateManager(UpdateSettings settings);

    const UpdateSettings& settings() const { return m_s; }

    // The updates of the list that are not installed for the year; nullopt when no list
    // could be fetched or read.
    std::optional<QList<UpdateInfo>> checkForUpdates();
    // Every update of the server's list for the year, installed or not; nullopt when no list
    // could be fetched or read.
    std::optional<QList<UpdateInfo>> fetchList();
    // Downloads, verifies (before anything is unpacked), unpacks and installs the update as a
    // whole: every form's backup taken, all database changes in one transaction, print
    // templates copied and put back on failure. Recorded only when everything is in.
    bool installUpdate(const QString& id, const QString& archiveUrl, const QString& checksum);
    // Installs an update from an archive already on disk (the same steps without the
    // download; the archive is left in place).
    bool installArchive(const QString& id, const QString& archive, const QString& checksum);
    // Restores forms, controls and print templates from the update's backup and marks its row
    // "rolled back", so it is offered again.
    bool rollbackUpdate(const QString& id);
    // Ids installed for the year (status "installed").
    QStringList installedUpdates() const;

    // Told at each step of an installation: (steps done, kInstallSteps, the step under way),
    // then (kInstallSteps, kInstallSteps) once the update is in.
    void setProgress(std::function<void(int, int, const QString&)> progress)
    {
        m_progress = std::move(progress);
    }
    static constexpr int kInstallSteps = 4;

    QString backupFolder(const QString& id) const;
    QString printTemplateFolder() const;

private:
    bool installStaged(const QString& id, const QString& archive, const QString& checksum);

    void step(int done, const QString& text) const
    {
        if (m_progress)
            m_progress(done, kInstallSteps, text);
    }

    UpdateSettings m_s;
    std::function<void(int, int, const QString&)> m_progress;
};

} // namespace kds::updates
