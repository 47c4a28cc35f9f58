/*
 * Checks for, installs and rolls back updates of one year, using settings read from the program
 * home. A check subtracts the installed ids in the database from the server's list. An
 * installation goes through download, checksum, unpacking, manifest validation and backup before
 * it changes forms, controls and print templates; the database part sits in one transaction, while
 * template copies are tracked separately. Rollback reads the backup folder that installation
 * filled, so both must agree on its layout. Failures are logged and mostly returned as false or
 * nullopt, and the message functions at the end turn them into text for the user.
 */
#include "updates/updatemanager.h"

#include "common/inifile.h"
#include "common/kdserror.h"
#include "shell/catalogues.h"
#include "storage/programhome.h"
#include "storage/schema.h"
#include "storage/sql.h"
#include "structure/formdefinitionfile.h"
#include "updates/printtemplatefiles.h"
#include "updates/updatecomponents.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <limits>

namespace kds::updates {

namespace {

const QString kSettings = QStringLiteral("Настройки");

// An update list is a short text: a server that sends more is not an update server.
constexpr qint64 kMaxListBytes = 16 * 1024 * 1024;

// Splits on "/" only: "Forms/a.txt" gives "a.txt", a name without a slash comes back whole, and
// "Forms/" gives an empty string. A backslash stays in the result, where safeComponent() rejects
// it.
QString lastComponent(const QString& path) { return path.section(u'/', -1); }

// A name that becomes one component of a path: no separators, not "." or "..".
bool safeComponent(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\')
           && name != QLatin1String(".") && name != QLatin1String("..");
}

// The id names the download, the extraction and the backup folders: it must stay one name.
bool safeId(const QString& id) { return safeComponent(id); }

// Form names are checked whole because they become folder names. Listed files are checked by their
// last component, the only part installStaged() uses, so "x/y/a.txt" passes as "a.txt" while "x/"
// fails. An empty entry means the update does not carry that part and is accepted.
bool safeManifest(const UpdateManifest& m)
{
    for (const FormUpdateInfo& f : m.forms) {
        if (!safeComponent(f.formName))
            return false;
        for (const QString& file : QStringList{f.formFile, f.controlsFile} + f.printFiles)
            if (!file.isEmpty() && !safeComponent(lastComponent(file)))
                return false;
    }
    return true;
}

// An existing but empty folder counts as no files. installStaged() leaves such a folder when there
// was nothing to back up, and a later installation may then still take a backup.
bool hasFiles(const QString& dir)
{
    return QDir(dir).exists()
           && !QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
}

// A copy that replaces the target.
bool copyOver(const QString& from, const QString& to, QString* why)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    const QString temp = to + QStringLiteral(".part");
    // QFile::copy() refuses to overwrite, so a ".part" file left by an interrupted copy would make
    // this one fail.
    QFile::remove(temp);
    QFile source(from);
    if (!source.copy(temp)) {
        *why = source.errorString();
        return false;
    }
    // QFile::rename() does not replace an existing file, so the old target has to go first. That
    // happens only after the full copy is on disk: a copy that fails halfway leaves the target
    // untouched.
    QFile::remove(to);
    if (!QFile::rename(temp, to)) {
        *why = QStringLiteral("не удалось заменить файл");
        return false;
    }
    return true;
}

// Print templates written by an installation, and how to put each back.
struct PrintCopy {
    QString target;
    QString previous; // the backup copy, empty when there was none
};

} // namespace

UpdateSettings UpdateSettings::fromHome(const ProgramHome& home, const QSqlDatabase& main, int year,
                                        const QString& printDir)
{
    const IniFile ini = IniFile::load(home.updateSettingsFile());
    UpdateSettings s;
    s.main = main;
    s.printDir = printDir;
    s.backupRoot = home.backupDir();
    s.tempDir = home.tempDir();
    s.settingsFile = home.updateSettingsFile();
    s.serverUrl = ini.value(kSettings, QStringLiteral("UpdateServerURL")).trimmed();
    // Must be read before the default is filled in below, or serverSet would be true even with no
    // server configured. The trimming above makes a value of blanks count as missing.
    s.serverSet = !s.serverUrl.isEmpty();
    if (s.serverUrl.isEmpty())
        s.serverUrl = kDefaultServer;
    s.year = year;
    // The cast to qint64 comes before the multiplications: 200 MB gives 209715200 bytes, but 4096
    // MB would already overflow a 32-bit int. Zero or a negative setting is raised to 1 MB.
    s.limits.maxTotalBytes =
        qint64(qMax(1, ini.intValue(kSettings, QStringLiteral("MaxArchiveSizeMB"), 200))) * 1024
        * 1024;
    s.limits.maxEntries =
        qMax(1, ini.intValue(kSettings, QStringLiteral("MaxArchiveEntries"), 10000));
    // Reads a positive whole number: a missing key gives the fallback, and zero or less becomes 1,
    // so a setting cannot turn a limit into zero.
    const auto setting = [&](const char* key, long fallback) {
        return long(qMax(1, ini.intValue(kSettings, QString::fromLatin1(key), int(fallback))));
    };
    // A reference into s.timeouts, so each assignment replaces the default that was just read as
    // its own fallback. The file holds seconds and the fields milliseconds: the default 10000 is
    // offered as 10 and stored as 10000 again.
    http::Timeouts& t = s.timeouts;
    t.connectMs = int(setting("ConnectTimeoutSec", t.connectMs / 1000) * 1000);
    t.totalMs = int(setting("ListTimeoutSec", t.totalMs / 1000) * 1000);
    t.lowSpeedSeconds = setting("LowSpeedTimeSec", t.lowSpeedSeconds);
    t.lowSpeedBytesPerSecond = setting("LowSpeedBytesPerSec", t.lowSpeedBytesPerSecond);
    s.log = LogFile::openUpdateLog(home.dir());
    return s;
}

// Adds transfer time in proportion to the size. With the default 60000 ms, a 16 MiB archive adds
// 16777216 * 1000 / 16384 = 1024000 ms, 1084000 ms in all. An unknown size (zero or less) is taken
// as the largest allowed, and a larger claim is cut to it, so the list cannot stretch the wait
// without bound. The result is capped at the int maximum before narrowing.
http::Timeouts UpdateSettings::archiveTimeouts(qint64 size) const
{
    http::Timeouts t = timeouts;
    const qint64 bytes = size > 0 ? qMin(size, limits.maxTotalBytes) : limits.maxTotalBytes;
    t.totalMs =
        int(qMin<qint64>(std::numeric_limits<int>::max(),
                         t.totalMs + bytes * 1000 / UpdateSettings::kArchiveMinAverageRate));
    return t;
}

QString UpdateSettings::listUrl() const
{
    // The configured address may or may not end in a slash; exactly one is added when it is
    // missing, so the year does not run into the last path part.
    QString url = serverUrl;
    if (!url.endsWith(u'/'))
        url += u'/';
    return url + QString::number(year) + QStringLiteral("/updates_list.json");
}

QString UpdateSettings::serverNotSetMessage() const
{
    return QStringLiteral("Сервер обновлений не задан. Укажите его адрес в параметре "
                          "UpdateServerURL раздела [Настройки] файла %1")
        .arg(QDir::toNativeSeparators(settingsFile));
}

UpdateManager::UpdateManager(UpdateSettings settings) : m_s(std::move(settings))
{
    m_s.log.recordErrors(m_errors);
    // Both folders and the update tables are prepared here because the other methods rely on them:
    // downloads are written straight into tempDir, and installedUpdates() queries the updates
    // table. mkpath() succeeds on a folder that already exists.
    QDir().mkpath(m_s.tempDir);
    QDir().mkpath(m_s.backupRoot);
    schema::ensureUpdateTables(m_s.main);
}

// The year is part of the path, so equal ids in two years keep separate backups. The id is
// inserted as it is; callers check it with safeId() before touching the folder.
QString UpdateManager::backupFolder(const QString& id) const
{
    return QDir(m_s.backupRoot).filePath(QString::number(m_s.year) + u'/' + id);
}

// Throws instead of returning an empty path, because QDir("") means the current directory and
// templates would be read from and written to it.
QString UpdateManager::printTemplateFolder() const
{
    if (m_s.printDir.isEmpty())
        throw KdsError(QStringLiteral("Не задана папка шаблонов печати"));
    return m_s.printDir;
}

// Takes the first entry since beginOperation() because later ones tend to be more general: a
// failed download logs the address and reason first, then a plain summary line.
QString UpdateManager::lastFailure() const
{
    return m_errors->isEmpty() ? QString() : m_errors->first();
}

// Only rows with status "installed" count, so a rolled back update drops out of this list, is
// offered by checkForUpdates() again and passes the duplicate check in installStaged().
QStringList UpdateManager::installedUpdates() const
{
    QStringList ids;
    QSqlQuery q = sql::exec(m_s.main,
                            QStringLiteral("SELECT update_id FROM updates WHERE year = ? AND "
                                           "status = 'installed' ORDER BY id"),
                            {m_s.year});
    while (sql::next(q))
        ids << q.value(0).toString();
    return ids;
}

std::optional<QList<UpdateInfo>> UpdateManager::fetchList()
{
    beginOperation();
    // Cleared at the start so that a failure from an earlier fetch is not reported for this one.
    // Only a failed transfer sets it; an unreadable list leaves it empty, and unreachableMessage()
    // then turns to lastFailure().
    m_listFailure.clear();
    const LogFile& log = m_s.log;
    const QString url = m_s.listUrl();
    const QString file =
        QDir(m_s.tempDir)
            .filePath(
                QStringLiteral("updates_list_%1.json").arg(QDateTime::currentMSecsSinceEpoch()));
    log.info(QStringLiteral("Загрузка списка обновлений: ") + url);
    try {
        http::getToFile(url, file, m_s.timeouts, transfer(kMaxListBytes));
    } catch (const KdsError& e) {
        m_listFailure = e.message();
        log.error(QStringLiteral("Ошибка при загрузке списка обновлений: ") + url);
        log.error(QStringLiteral("Исключение при загрузке списка обновлений: ") + e.message());
        return std::nullopt;
    }
    log.info(QStringLiteral("Список обновлений загружен: ") + file);
    // If the file cannot be opened, bytes stays empty and the parser decides the outcome. The file
    // is closed before removal because Windows does not delete a file that is open.
    QFile f(file);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    f.close();
    QFile::remove(file);
    QString why;
    const std::optional<UpdatesList> list = parseUpdatesList(bytes, url, &why);
    if (!list) {
        log.error(QStringLiteral("Исключение при загрузке списка обновлений: ") + why);
        return std::nullopt;
    }
    return list->updates;
}

std::optional<QList<UpdateInfo>> UpdateManager::checkForUpdates(const ListFetchRunner& run)
{
    const LogFile& log = m_s.log;
    try {
        // The database is queried before and outside the runner: a QSqlDatabase connection may be
        // used only from the thread that created it, while run may execute fetchList() on another
        // thread.
        const QStringList installed = installedUpdates();
        const ListFetch fetch = [this] { return fetchList(); };
        const std::optional<QList<UpdateInfo>> all = run ? run(fetch) : fetch();
        if (!all) {
            log.warning(QStringLiteral("Не удалось загрузить список обновлений"));
            return std::nullopt;
        }
        QList<UpdateInfo> available;
        for (const UpdateInfo& u : *all)
            if (!installed.contains(u.id))
                available << u;
        log.info(QStringLiteral("Найдено обновлений: ") + QString::number(available.size()));
        log.info(QStringLiteral("Проверка обновлений завершена. Найдено: ")
                 + QString::number(available.size()));
        return available;
    } catch (const std::exception& e) {
        log.error(QStringLiteral("Исключение при проверке обновлений: ")
                  + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

bool UpdateManager::installUpdate(const QString& id, const QString& archiveUrl,
                                  const QString& checksum, qint64 size)
{
    // downloadArchive() and installArchive() each start a new operation and clear the error list.
    // Returning at once on a failed download therefore keeps its errors for lastFailure().
    const std::optional<QString> archive = downloadArchive(id, archiveUrl, size);
    if (!archive)
        return false;
    // installArchive() turns standard exceptions into false, so the removal below is reached after
    // a failed installation too.
    const bool done = installArchive(id, *archive, checksum);
    // The downloaded archive never outlives the operation.
    QFile::remove(*archive);
    return done;
}

std::optional<QString> UpdateManager::downloadArchive(const QString& id, const QString& archiveUrl,
                                                      qint64 size)
{
    beginOperation();
    const LogFile& log = m_s.log;
    // Checked before the id is built into a file name in the temporary folder; an id such as
    // "../x" would otherwise point outside it.
    if (!safeId(id)) {
        log.error(QStringLiteral("Недопустимый идентификатор обновления: ") + id);
        return std::nullopt;
    }
    const QString archive = QDir(m_s.tempDir).filePath(id + QStringLiteral(".zip"));
    log.info(QStringLiteral("Загрузка архива обновления..."));
    step(0, QStringLiteral("Загрузка архива обновления"));
    log.info(QStringLiteral("Начата загрузка обновления: ") + archiveUrl);
    try {
        // The limit on unpacked size also caps the bytes downloaded. transfer() adds the cancel
        // flag, so setCancelFlag() must be called before the download starts to have an effect on
        // it.
        http::getToFile(archiveUrl, archive, m_s.archiveTimeouts(size),
                        transfer(m_s.limits.maxTotalBytes));
    } catch (const KdsError& e) {
        log.error(QStringLiteral("Ошибка при загрузке обновления: ") + archiveUrl + u' '
                  + e.message());
        log.error(QStringLiteral("Ошибка при загрузке архива обновления"));
        return std::nullopt;
    }
    log.info(QStringLiteral("Загрузка завершена: ") + archive);
    return archive;
}

bool UpdateManager::installArchive(const QString& id, const QString& archive,
                                   const QString& checksum)
{
    // This is the outer catch for installStaged(), which throws freely, for example on a failed
    // backup copy or an unset template folder. Callers see only false and the log.
    beginOperation();
    try {
        return installStaged(id, archive, checksum);
    } catch (const std::exception& e) {
        m_s.log.error(QStringLiteral("Исключение при установке обновления: ")
                      + QString::fromUtf8(e.what()));
        return false;
    }
}

bool UpdateManager::installStaged(const QString& id, const QString& archive,
                                  const QString& checksum)
{
    const LogFile& log = m_s.log;
    log.info(QStringLiteral("Начата установка обновления: ") + id);
    // Repeated here because installArchive() can be called directly with an archive from disk,
    // without passing through downloadArchive().
    if (!safeId(id)) {
        log.error(QStringLiteral("Недопустимый идентификатор обновления: ") + id);
        return false;
    }
    if (installedUpdates().contains(id)) {
        log.error(QStringLiteral("Обновление уже установлено: ") + id);
        return false;
    }
    log.info(QStringLiteral("Проверка контрольной суммы..."));
    // Steps are numbered from the download, which is step 0, so an installation from a local
    // archive starts its progress at 1 of 4.
    step(1, QStringLiteral("Проверка контрольной суммы"));
    const QString actual = fileChecksum(archive);
    // A missing checksum fails the update instead of skipping the check, and so does an archive
    // for which no checksum could be computed. Letter case and surrounding blanks do not matter,
    // as hex digests are written both ways.
    if (checksum.trimmed().isEmpty() || actual.isEmpty()
        || actual.compare(checksum.trimmed(), Qt::CaseInsensitive) != 0) {
        log.error(QStringLiteral("Контрольная сумма архива не совпадает"));
        return false;
    }
    const QString extracted = QDir(m_s.tempDir).filePath(id + QStringLiteral("_extracted"));
    // Removes what an interrupted earlier run may have left, so that old files do not mix with
    // this archive's.
    QDir(extracted).removeRecursively();
    log.info(QStringLiteral("Распаковка архива..."));
    step(2, QStringLiteral("Распаковка архива"));
    try {
        extractArchive(archive, extracted, m_s.limits);
    } catch (const KdsError& e) {
        log.error(QStringLiteral("Ошибка при распаковке архива: ") + e.message());
        // Needed here because the cleanup object below does not exist yet when extraction fails.
        QDir(extracted).removeRecursively();
        return false;
    }
    // Deletes the extracted files on each later way out, whether by return or by exception. It is
    // declared before the transaction and the copying, so it is destroyed after them and the
    // sources stay available throughout.
    struct Cleanup {
        QString dir;
        ~Cleanup() { QDir(dir).removeRecursively(); }
    } cleanup{extracted};
    const QString manifestFile = QDir(extracted).filePath(QStringLiteral("update_manifest.json"));
    if (!QFileInfo::exists(manifestFile)) {
        log.error(QStringLiteral("Манифест не найден в архиве"));
        log.error(QStringLiteral("Манифест не найден: ") + manifestFile);
        return false;
    }
    log.info(QStringLiteral("Установка компонентов обновления..."));
    step(3, QStringLiteral("Установка компонентов обновления"));
    const std::optional<UpdateManifest> manifest = readManifestFile(manifestFile);
    if (!manifest) {
        log.error(QStringLiteral("Ошибка при загрузке манифеста"));
        return false;
    }
    // Form names and file names become paths below the extraction, backup and template
    // folders: one that could climb out of them fails the manifest.
    if (!manifest->valid() || !safeManifest(*manifest)) {
        log.error(QStringLiteral("Манифест не прошел валидацию"));
        return false;
    }

    // Backups of everything the update replaces, before anything changes. A backup from an
    // earlier installation of this update is kept as it is.
    const QString backup = backupFolder(id);
    // Decided once, before the loop writes anything. Asked again inside the loop, the first form's
    // new backup would look like an old one and the remaining forms would get none. Keeping the
    // old copy matters after an earlier failed or partial run, as a new one could capture updated
    // data in place of the original.
    const bool keepBackup = hasFiles(backup);
    // Fetched here, ahead of all changes, because it throws when no template folder is set. This
    // applies even to an update without print files.
    const QString printDir = printTemplateFolder();
    if (keepBackup)
        log.info(QStringLiteral("Резервная копия уже существует и сохраняется: ") + backup);
    for (const FormUpdateInfo& f : manifest->forms) {
        const int formId = formIdByName(m_s.main, f.formName);
        // A negative id means the database has no such form, so there is nothing to export for it.
        if (formId < 0 || keepBackup)
            continue;
        if (!f.formFile.isEmpty()) {
            QDir().mkpath(backup + QStringLiteral("/forms_backup"));
            formdef::exportForm(m_s.main, formId,
                                backup + QStringLiteral("/forms_backup/") + f.formName
                                    + QStringLiteral(".frs"));
        }
        if (!f.controlsFile.isEmpty()) {
            QDir().mkpath(backup + QStringLiteral("/controls_backup"));
            writeFormControls(m_s.main, formId,
                              backup + QStringLiteral("/controls_backup/controls_") + f.formName
                                  + QStringLiteral(".kds"));
        }
        // The names come from printTemplateFiles(), not from the manifest. rollbackUpdate() asks
        // the same function, so what is stored here under the form's folder is found again there.
        for (const QString& file : printTemplateFiles(f.formName)) {
            const QString current = QDir(printDir).filePath(file);
            if (!QFileInfo::exists(current))
                continue;
            QString why;
            const QString copy =
                backup + QStringLiteral("/print_files_backup/") + f.formName + u'/' + file;
            // A backup that cannot be completed stops the installation through the exception,
            // while the database and the templates are still unchanged.
            if (!copyOver(current, copy, &why))
                throw KdsError(
                    QStringLiteral("Ошибка при копировании файла %1: %2").arg(current, why));
        }
    }
    // Created even when no form had anything to back up, for example when all are new:
    // rollbackUpdate() refuses an update whose backup folder does not exist.
    QDir().mkpath(backup);

    QList<PrintCopy> printed;
    // File copies are outside the database transaction, so they need their own way back. A file
    // that cannot be restored is logged and the loop goes on with the others.
    auto restorePrinted = [&] {
        for (const PrintCopy& p : printed) {
            QString why;
            if (p.previous.isEmpty())
                QFile::remove(p.target);
            else if (!copyOver(p.previous, p.target, &why))
                log.error(
                    QStringLiteral("Ошибка при восстановлении файла %1: %2").arg(p.target, why));
        }
    };
    int installedForms = 0;
    {
        // The block bounds the transaction: leaving it without commit() drops the database changes
        // before restorePrinted() runs below.
        Transaction transaction(m_s.main);
        for (const FormUpdateInfo& f : manifest->forms) {
            const QString dir = QDir(extracted).filePath(f.formName);
            // Carries a failure through the three parts of a form. Once it is false, the later
            // parts are skipped and the loop over the forms stops.
            bool ok = true;
            if (!f.formFile.isEmpty()) {
                log.info(QStringLiteral("Установка структуры формы: ") + f.formName);
                try {
                    installFormHeader(m_s.main, QDir(dir).filePath(lastComponent(f.formFile)));
                    log.info(QStringLiteral("Структура формы установлена: ") + f.formName);
                    // The form and its controls have separate versions in one row per form name.
                    // This statement and the one for controls each update only their own version
                    // column, so updating one part keeps the recorded version of the other. An
                    // empty version leaves the row alone.
                    if (!f.formVersion.isEmpty())
                        sql::exec(m_s.main,
                                  QStringLiteral("INSERT INTO installed_form_versions (form_name, "
                                                 "form_version, last_update_id, last_update_date) "
                                                 "VALUES (?, ?, ?, ?) ON CONFLICT(form_name) DO "
                                                 "UPDATE SET form_version = excluded.form_version, "
                                                 "last_update_id = excluded.last_update_id, "
                                                 "last_update_date = excluded.last_update_date"),
                                  {f.formName, f.formVersion, id, QDateTime::currentDateTime()});
                } catch (const KdsError& e) {
                    log.error(QStringLiteral("Ошибка при установке структуры формы: ") + f.formName
                              + QStringLiteral(" (") + e.message() + u')');
                    ok = false;
                }
            }
            // Controls come after the header because installFormHeader() inserts the forms row of
            // a new form, which thus exists by the time its controls are written.
            if (ok && !f.controlsFile.isEmpty()) {
                log.info(QStringLiteral("Установка контролей формы: ") + f.formName);
                try {
                    installFormControls(m_s.main, f.formName,
                                        QDir(dir).filePath(lastComponent(f.controlsFile)), log);
                    log.info(QStringLiteral("Контроли формы установлены: ") + f.formName);
                    if (!f.controlsVersion.isEmpty())
                        sql::exec(
                            m_s.main,
                            QStringLiteral("INSERT INTO installed_form_versions (form_name, "
                                           "controls_version, last_update_id, "
                                           "last_update_date) VALUES (?, ?, ?, ?) ON "
                                           "CONFLICT(form_name) DO UPDATE SET "
                                           "controls_version = excluded.controls_version, "
                                           "last_update_id = excluded.last_update_id, "
                                           "last_update_date = excluded.last_update_date"),
                            {f.formName, f.controlsVersion, id, QDateTime::currentDateTime()});
                } catch (const KdsError& e) {
                    log.error(QStringLiteral("Ошибка при установке контролей формы: ") + f.formName
                              + QStringLiteral(" (") + e.message() + u')');
                    ok = false;
                }
            }
            // After a failure the loop gets an empty list and copies nothing.
            for (const QString& listed : ok ? f.printFiles : QStringList()) {
                const QString name = lastComponent(listed);
                // Archive layout: form and controls files lie directly in the form's folder, print
                // files in its "Forms" subfolder. Any folders in the listed name are dropped.
                const QString from = QDir(dir).filePath(QStringLiteral("Forms/") + name);
                // A listed file that is absent from the archive is only a warning and does not
                // fail the update, unlike a copy that fails.
                if (!QFileInfo::exists(from)) {
                    log.warning(QStringLiteral("Печатный файл не найден в архиве: ") + listed);
                    continue;
                }
                const QString to = QDir(printDir).filePath(name);
                const QString previous =
                    backup + QStringLiteral("/print_files_backup/") + f.formName + u'/' + name;
                QString why;
                // Built before the copy, because afterwards the target exists in any case and the
                // check would no longer tell whether it was there before.
                PrintCopy record{to, QFileInfo::exists(to) && QFileInfo::exists(previous)
                                         ? previous
                                         : QString()};
                if (!copyOver(from, to, &why)) {
                    log.error(
                        QStringLiteral("Ошибка при копировании файла %1: %2").arg(listed, why));
                    ok = false;
                    break;
                }
                printed << record;
                log.info(QStringLiteral("Скопирован печатный файл: ") + name);
            }
            if (!ok)
                break;
            ++installedForms;
        }
        // The loop breaks at the first failed form, so a lower count means failure: with three
        // forms and the second one failing, the count stays at 1 and nothing is committed.
        if (installedForms == manifest->forms.size()) {
            // Written in the same transaction as the forms, so the update is never recorded
            // without its database changes or the other way round. The size is measured on the
            // archive itself, not taken from the list, and the checksum is stored in lower case.
            sql::exec(m_s.main,
                      QStringLiteral("INSERT INTO updates (update_id, version, year, install_date, "
                                     "status, description, archive_checksum, archive_size) VALUES "
                                     "(?, ?, ?, ?, 'installed', ?, ?, ?)"),
                      {id, manifest->version, m_s.year, QDateTime::currentDateTime(),
                       manifest->description, checksum.trimmed().toLower(),
                       QFileInfo(archive).size()});
            transaction.commit();
            log.info(QStringLiteral("Обновление успешно установлено: ") + id);
            step(kInstallSteps, QString());
            return true;
        }
    }
    // Any form that failed takes the whole update back: the transaction is gone, the print
    // templates are put back.
    log.error(QStringLiteral("Ошибка при установке обновления: ") + id);
    log.info(QStringLiteral("Выполняется автоматический откат..."));
    // Runs after the transaction's block has ended and touches only the files listed in printed.
    restorePrinted();
    return false;
}

bool UpdateManager::rollbackUpdate(const QString& id)
{
    beginOperation();
    const LogFile& log = m_s.log;
    const QString backup = backupFolder(id);
    // safeId() comes first, so the file system is not consulted for an id that is not a plain
    // name. No installed row is required: the backup of a failed installation can be restored as
    // well.
    if (!safeId(id) || !QDir(backup).exists()) {
        log.error(QStringLiteral("Резервная копия не найдена: ") + backup);
        log.error(QStringLiteral("Ошибка при откате обновления: ") + id);
        return false;
    }
    log.info(QStringLiteral("Начат откат обновления: ") + id);
    try {
        // An exception anywhere below skips commit() and leads to the catch, so the database is
        // restored in full or not at all.
        Transaction transaction(m_s.main);
        const QDir forms(backup + QStringLiteral("/forms_backup"));
        for (const QString& file : forms.entryList({QStringLiteral("*.frs")}, QDir::Files)) {
            // The form name is the file name without ".frs". A form that has since disappeared
            // from the database is skipped, not created again.
            const QString name = file.chopped(4);
            if (formIdByName(m_s.main, name) < 0)
                continue;
            log.info(QStringLiteral("Восстановление формы из резервной копии: ") + name);
            installFormHeader(m_s.main, forms.filePath(file));
            log.info(QStringLiteral("Форма восстановлена: ") + name);
        }
        const QDir controlsDir(backup + QStringLiteral("/controls_backup"));
        for (const QString& file :
             controlsDir.entryList({QStringLiteral("controls_*.kds")}, QDir::Files)) {
            // Strips the 9 characters of "controls_" and the 4 of ".kds": "controls_Main.kds"
            // gives "Main". The name written by the backup step in installStaged() must keep this
            // pattern.
            const QString name = file.mid(9).chopped(4);
            if (formIdByName(m_s.main, name) < 0)
                continue;
            log.info(QStringLiteral("Восстановление контролей из резервной копии: ") + name);
            installFormControls(m_s.main, name, controlsDir.filePath(file), log);
            log.info(QStringLiteral("Контроли восстановлены: ") + name);
        }
        const QDir prints(backup + QStringLiteral("/print_files_backup"));
        // Each subfolder is named after a form, but the templates themselves go back into one
        // common folder.
        for (const QString& sub : prints.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QString& file : printTemplateFiles(sub)) {
                const QString from = prints.filePath(sub + u'/' + file);
                if (!QFileInfo::exists(from))
                    continue;
                QString why;
                // Copying comes after the form and control changes but before the commit, so a
                // template that cannot be restored also cancels the database part.
                if (!copyOver(from, QDir(printTemplateFolder()).filePath(file), &why))
                    throw KdsError(
                        QStringLiteral("Ошибка при восстановлении файла %1: %2").arg(file, why));
                log.info(QStringLiteral("Восстановлен печатный файл: ") + file);
            }
        }
        // The row is kept as a record and only its status changes. A later installation adds a new
        // row, and the status condition makes the next rollback touch that one alone.
        sql::exec(m_s.main,
                  QStringLiteral("UPDATE updates SET status = 'rolled back' WHERE update_id = ? "
                                 "AND year = ? AND status = 'installed'"),
                  {id, m_s.year});
        transaction.commit();
    } catch (const std::exception& e) {
        log.error(QStringLiteral("Исключение при откате обновления: ")
                  + QString::fromUtf8(e.what()));
        log.error(QStringLiteral("Ошибка при откате обновления: ") + id);
        return false;
    }
    log.info(QStringLiteral("Откат обновления завершен: ") + id);
    return true;
}

QString unreachableMessage(const UpdateManager& manager)
{
    // A timeout is matched by prefix, because the text after it is carried over into the message;
    // cancellation is matched as a whole. Other failures get the general text with the reason on a
    // second line, taken from the error list when the transfer itself did not fail.
    const QString& failure = manager.listFailure();
    if (failure.startsWith(http::kTimedOut))
        return QStringLiteral("Сервер обновлений не ответил за отведенное время: ")
               + failure.mid(http::kTimedOut.size());
    if (failure == http::kCancelled)
        return QStringLiteral("Проверка обновлений отменена");
    const QString reason = failure.isEmpty() ? manager.lastFailure() : failure;
    return reason.isEmpty() ? kUnreachable : kUnreachable + u'\n' + reason;
}

QString failureMessage(const QString& summary, const UpdateManager& manager)
{
    // With no recorded error the summary stands alone, without an empty second line.
    const QString reason = manager.lastFailure();
    return reason.isEmpty() ? summary : summary + u'\n' + reason;
}

} // namespace kds::updates
