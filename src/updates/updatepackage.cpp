/*
 * Builds an update package and publishes finished ones. buildPackage exports forms from the
 * database into a staging folder, collects in a ManifestInput what went in, writes the manifest
 * beside the files, archives the folder and hashes the archive; it reports failure through the log
 * and built = false. publishUpdate starts from an archive alone, takes year, version and forms
 * from the manifest inside, copies the archive into the year's folder and rewrites the list there,
 * throwing KdsError on failure. writeManifest derives file paths from form names, so the staging
 * layout here has to agree with it.
 */
#include "updates/updatepackage.h"

#include "common/kdserror.h"
#include "common/textfile.h"
#include "controls/controlfile.h"
#include "shell/catalogues.h"
#include "storage/sql.h"
#include "structure/formdefinitionfile.h"
#include "updates/printtemplatefiles.h"
#include "updates/updatearchive.h"
#include "updates/updatecomponents.h"
#include "updates/updatelog.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace kds::updates {

namespace {

// The name becomes a folder below staging, so a separator or a dot name would lead elsewhere: ".."
// and "a/b" are refused, "a..b" passes.
bool safeFormName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\')
           && name != QLatin1String(".") && name != QLatin1String("..");
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw KdsError(QStringLiteral("Ошибка записи файла %1: %2").arg(path, f.errorString()));
}

// Copies the form's print templates that exist into <formDir>/Forms/; returns their names.
QStringList packPrintTemplates(const QString& printDir, const QString& formName,
                               const QString& formDir, const LogFile& log)
{
    QStringList packed;
    for (const QString& file : printTemplateFiles(formName)) {
        const QString from = QDir(printDir).filePath(file);
        if (!QFileInfo::exists(from))
            continue;
        QDir().mkpath(formDir + QStringLiteral("/Forms"));
        if (!QFile::copy(from, formDir + QStringLiteral("/Forms/") + file))
            throw KdsError(QStringLiteral("Ошибка при копировании файла ") + from);
        log.info(QStringLiteral("Скопирован печатный файл: ") + file);
        packed << file;
    }
    return packed;
}

} // namespace

QStringList packageFormNames(const QSqlDatabase& main)
{
    QSqlQuery q = sql::exec(main, QStringLiteral("SELECT formname FROM forms ORDER BY formname"));
    QStringList names;
    while (sql::next(q))
        names << q.value(0).toString();
    return names;
}

QString packageFileName(int year, const QString& version)
{
    return QStringLiteral("update_package_%1_v%2.zip").arg(year).arg(version);
}

PackageResult buildPackage(const QSqlDatabase& main, const QString& printDir,
                           const QString& outputDir, const PackageInput& in, const LogFile& log,
                           const PackageProgress& progress)
{
    // An empty std::function throws when called, and `progress` defaults to empty.
    auto step = [&](int percent, const QString& text) {
        if (progress)
            progress(percent, text);
    };
    PackageResult result;
    QString staging;
    try {
        QDir().mkpath(outputDir);
        step(0, QStringLiteral("Создание временной папки..."));
        staging = QDir(outputDir).filePath(
            QStringLiteral("temp_%1").arg(QDateTime::currentMSecsSinceEpoch()));
        if (!QDir().mkpath(staging))
            throw KdsError(QStringLiteral("Не удалось создать папку ") + staging);
        ManifestInput manifest;
        manifest.version = in.version;
        manifest.releaseDate = QDate::currentDate().toString(Qt::ISODate);
        manifest.year = QString::number(in.year);
        manifest.description = in.description;
        const qsizetype n = in.forms.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QString& name = in.forms.at(i);
            const int id = formIdByName(main, name);
            // Such a form is skipped with a warning and the build goes on, so a package can hold
            // fewer forms than were asked for.
            if (id < 0 || !safeFormName(name)) {
                log.warning(QStringLiteral("Форма не найдена в БД: ") + name);
                continue;
            }
            const QString dir = QDir(staging).filePath(name);
            QDir().mkpath(dir);
            // Forms take the range 0 to 19: with five forms the steps are 0, 4, 8, 12 and 16.
            // Inside the loop n is at least 1.
            step(int(i * 20 / n), QStringLiteral("Экспорт формы: ") + name);
            if (in.structure)
                formdef::exportForm(main, id, QDir(dir).filePath(name + QStringLiteral(".frs")));
            if (in.controls)
                writeFormControls(main, id,
                                  QDir(dir).filePath(QStringLiteral("controls_") + name
                                                     + QStringLiteral(".kds")));
            QStringList packed;
            if (in.printFiles)
                packed = packPrintTemplates(printDir, name, dir, log);
            // Positional, in the declaration order of ManifestInput::Form. With print files
            // requested but none found, the flag stays true and the manifest gets an empty
            // printFiles array.
            manifest.forms.append({name, in.structure, in.controls, in.printFiles, in.formVersion,
                                   in.controlsVersion, packed});
        }
        if (in.globalControls) {
            step(80, QStringLiteral("Экспорт общих контролей..."));
            textfile::writeLines(QDir(staging).filePath(QStringLiteral("controls_all.kds")),
                                 controls::allControlLines(main));
            manifest.globalControls = true;
            manifest.globalVersion = in.globalVersion;
            manifest.globalStrategy = in.globalStrategy;
        }
        step(85, QStringLiteral("Создание манифеста..."));
        // Written after the exports, because it lists what they packed, and before createArchive,
        // because it travels in the archive.
        writeBytes(QDir(staging).filePath(QStringLiteral("update_manifest.json")),
                   writeManifest(manifest));
        step(90, QStringLiteral("Создание ZIP архива..."));
        const QString archive = QDir(outputDir).filePath(packageFileName(in.year, in.version));
        // An archiving failure gets its own log text. The early return skips the cleanup at the
        // end, so staging is removed here too.
        try {
            createArchive(staging, archive);
        } catch (const KdsError& e) {
            log.error(QStringLiteral("Ошибка при создании ZIP архива: ") + e.message());
            QDir(staging).removeRecursively();
            return result;
        }
        step(95, QStringLiteral("Расчет контрольной суммы..."));
        result.archive = archive;
        result.checksum = fileChecksum(archive);
        result.size = QFileInfo(archive).size();
        log.info(QStringLiteral("Пакет обновления создан: ") + archive);
        log.info(QStringLiteral("Контрольная сумма: ") + result.checksum);
        log.info(QStringLiteral("Размер: %1 байт").arg(result.size));
        step(100, QStringLiteral("Готово"));
        // Set last: a std::exception from the checksum or the progress callback still ends in the
        // catch, which drops the fields already filled.
        result.built = true;
    } catch (const std::exception& e) {
        log.error(QStringLiteral("Исключение при генерации пакета: ")
                  + QString::fromUtf8(e.what()));
        result = PackageResult();
    }
    // QDir takes an empty path for the current directory, so without this test a failure before
    // staging had a name would delete that one.
    if (!staging.isEmpty())
        QDir(staging).removeRecursively();
    return result;
}

UpdateInfo publishUpdate(const QString& archive, const QString& dir)
{
    if (!QFileInfo::exists(archive))
        throw KdsError(QStringLiteral("Файл не найден: ") + archive);
    QTemporaryDir unpacked;
    extractArchive(archive, unpacked.path());
    const std::optional<UpdateManifest> m =
        readManifestFile(unpacked.filePath(QStringLiteral("update_manifest.json")));
    // Nothing in `dir` has been touched up to here; valid() guarantees a non-empty year, which
    // names the folder below.
    if (!m || !m->valid())
        throw KdsError(QStringLiteral("Манифест не найден или не прошел валидацию: ") + archive);
    const QString yearDir = QDir(dir).filePath(m->year);
    QDir().mkpath(yearDir);
    const QString name = QFileInfo(archive).fileName();
    const QString target = QDir(yearDir).filePath(name);
    // An archive published from its own year folder is its own target; removing the target first
    // would destroy it. In other cases the removal is needed because QFile::copy does not
    // overwrite.
    if (QFileInfo(archive).absoluteFilePath() != QFileInfo(target).absoluteFilePath()) {
        QFile::remove(target);
        if (!QFile::copy(archive, target))
            throw KdsError(QStringLiteral("Ошибка при копировании файла ") + archive);
    }
    UpdateInfo info;
    // Cuts at the last dot alone: update_package_2024_v1.2.0.zip gives update_package_2024_v1.2.0,
    // where baseName would stop at v1.
    info.id = QFileInfo(archive).completeBaseName();
    info.version = m->version;
    info.releaseDate = m->releaseDate;
    info.description = m->description;
    for (const FormUpdateInfo& f : m->forms)
        info.forms << f.formName;
    info.size = QFileInfo(target).size();
    info.archiveUrl = name;
    info.checksum = fileChecksum(target);

    const QString listFile = QDir(yearDir).filePath(QStringLiteral("updates_list.json"));
    UpdatesList list;
    // No list yet means the year's first publication. A list that cannot be read or parsed throws
    // instead, since starting empty would lose its entries.
    if (QFileInfo::exists(listFile)) {
        QFile f(listFile);
        if (!f.open(QIODevice::ReadOnly))
            throw KdsError(QStringLiteral("Не удалось прочитать ") + listFile);
        const std::optional<UpdatesList> read = parseUpdatesList(f.readAll());
        if (!read)
            throw KdsError(QStringLiteral("Список обновлений поврежден: ") + listFile);
        list = *read;
    }
    list.year = m->year;
    list.lastUpdate = QDate::currentDate().toString(Qt::ISODate);
    // An entry with the same id is overwritten in place and keeps its position, so publishing an
    // archive again adds no second entry.
    bool replaced = false;
    for (UpdateInfo& u : list.updates)
        if (u.id == info.id) {
            u = info;
            replaced = true;
        }
    if (!replaced)
        list.updates.append(info);
    // The list a web server hands out is replaced whole, never seen half written.
    QSaveFile out(listFile);
    const QByteArray bytes = writeUpdatesList(list);
    // commit runs after a complete write alone; otherwise QSaveFile discards its temporary file
    // and the former list stays.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw KdsError(QStringLiteral("Ошибка записи файла ") + listFile);
    return info;
}

} // namespace kds::updates
