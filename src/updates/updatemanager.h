#pragma once

#include "updates/http.h"
#include "updates/updatearchive.h"
#include "updates/updatelog.h"
#include "updates/updatemanifest.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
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
    // A server that accepts and then says nothing, or trickles, is given up on soon: the
    // connection within 10 s, at least 1 KB a second over any 20 s, the list within a minute.
    http::Timeouts timeouts{10000, 60000, 1024, 20};
    ExtractionLimits limits;
    LogFile log;

    static inline const QString kDefaultServer = QStringLiteral("http://localhost/api/v1/updates/");
    // From section [Настройки] of <home>/kds.ini: UpdateServerURL (the default when missing or
    // empty), MaxArchiveSizeMB and MaxArchiveEntries (the bounds of an unpacked archive),
    // ConnectTimeoutSec, LowSpeedBytesPerSec, LowSpeedTimeSec and ListTimeoutSec (the bounds
    // of a transfer); the backup and temporary folders of the home; the log in <home>/logs/.
    static UpdateSettings fromHome(const ProgramHome& home, const QSqlDatabase& main, int year,
                                   const QString& printDir);
    // The bounds of an archive's download: the list's, with as much more time as its size
    // needs at kArchiveMinAverageRate (the size the list gives, else the largest archive
    // taken), and no more bytes than the largest archive.
    http::Timeouts archiveTimeouts(qint64 size) const;
    static constexpr qint64 kArchiveMinAverageRate = 16 * 1024; // bytes a second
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

    // The transfer of a check, fetchList(), handed to a caller that runs it elsewhere (on a
    // thread of its own while windows paint) and returns what it gave.
    using ListFetch = std::function<std::optional<QList<UpdateInfo>>()>;
    using ListFetchRunner = std::function<std::optional<QList<UpdateInfo>>(const ListFetch&)>;
    // The updates of the list that are not installed for the year; nullopt when no list
    // could be fetched or read. The database is read on the calling thread, the list fetched
    // through `run` when given.
    std::optional<QList<UpdateInfo>> checkForUpdates(const ListFetchRunner& run = {});
    // Every update of the server's list for the year, installed or not; nullopt when no list
    // could be fetched or read.
    std::optional<QList<UpdateInfo>> fetchList();
    // Downloads, verifies (before anything is unpacked), unpacks and installs the update as a
    // whole: every form's backup taken, all database changes in one transaction, print
    // templates copied and put back on failure. Recorded only when everything is in.
    // `size` is what the list says the archive has (0: not said); it bounds the download's time.
    bool installUpdate(const QString& id, const QString& archiveUrl, const QString& checksum,
                       qint64 size = 0);
    // The download of installUpdate() alone: the archive's path in the temporary folder, or
    // nullopt (logged) when it did not come.
    std::optional<QString> downloadArchive(const QString& id, const QString& archiveUrl,
                                           qint64 size = 0);
    // Installs an update from an archive already on disk (the same steps without the
    // download; the archive is left in place).
    bool installArchive(const QString& id, const QString& archive, const QString& checksum);
    // Restores forms, controls and print templates from the update's backup and marks its row
    // "rolled back", so it is offered again.
    bool rollbackUpdate(const QString& id);
    // Ids installed for the year (status "installed").
    QStringList installedUpdates() const;

    // Why the last fetch of the list failed, in the words of the transfer (http's message);
    // empty when it did not fail or the list came but could not be read.
    const QString& listFailure() const { return m_listFailure; }
    // Why the last check, installation or rollback failed: the first error it logged; empty
    // when it logged none.
    QString lastFailure() const;
    // A flag another thread may set to stop a download under way (the check's list or an
    // archive); the download then fails with http::kCancelled.
    void setCancelFlag(const std::atomic<bool>* cancelled) { m_cancelled = cancelled; }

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

    void beginOperation() const { m_errors->clear(); }
    http::Transfer transfer(qint64 maxBytes) const { return {maxBytes, m_cancelled}; }

    UpdateSettings m_s;
    QString m_listFailure;
    std::shared_ptr<QStringList> m_errors = std::make_shared<QStringList>();
    const std::atomic<bool>* m_cancelled = nullptr;
    std::function<void(int, int, const QString&)> m_progress;
};

inline const QString kUnreachable =
    QStringLiteral("Сервер обновлений недоступен. Проверьте подключение к интернету.");

// What the user is told when the check got no list: that the server did not answer in time,
// naming it, when so; that the check was cancelled; else kUnreachable and the reason.
QString unreachableMessage(const UpdateManager& manager);
// The summary of a failed installation or rollback and, on the next line, the first error the
// manager logged for it: the user sees why, not only "Проверьте логи".
QString failureMessage(const QString& summary, const UpdateManager& manager);

} // namespace kds::updates
