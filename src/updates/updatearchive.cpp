/*
 * Unpacks, builds and checksums ZIP files with libzip. Extraction works in two passes: the first
 * checks each entry's name, kind and declared size and collects a plan, the second writes that
 * plan out and compares the real sizes with the declared ones. Creation goes the other way,
 * gathering a folder into a temporary archive that takes the final name only when complete. A
 * refused archive and a failed file operation both surface as KdsError, while fileChecksum answers
 * with an empty string.
 */
#include "updates/updatearchive.h"

#include "common/kdserror.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <memory>
#include <sys/stat.h>
#include <zip.h>

namespace kds::updates {

namespace {

// Extraction only reads, so the archive is dropped with zip_discard, which closes it without
// trying to write anything back.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

QString zipText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The message may belong to the error object, so it is copied into a QString before
    // zip_error_fini releases it.
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

KdsError refused(const QString& archive, const QString& why)
{
    return KdsError(
        QStringLiteral("Архив %1 отклонен: %2").arg(QDir::toNativeSeparators(archive), why));
}

// Why an entry name may not be unpacked, or empty when it may.
QString unsafeName(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("пустое имя файла");
    if (name.startsWith(u'/'))
        return QStringLiteral("абсолютный путь ") + name;
    if (name.contains(u'\\'))
        return QStringLiteral("обратная косая черта в имени ") + name;
    // Catches "C:x" as well as "C:/x": the second character alone decides.
    if (name.size() >= 2 && name.at(1) == u':')
        return QStringLiteral("имя диска в пути ") + name;
    // Whole components are compared: "a/../b" is refused, while "a..b" is an ordinary name.
    for (const QString& part : name.split(u'/'))
        if (part == QLatin1String(".."))
            return QStringLiteral("выход за папку распаковки: ") + name;
    return {};
}

// Archives made on Unix keep the file mode in the upper 16 bits of the external attributes:
// 0xA1FF0000 shifted by 16 gives 0xA1FF, octal 120777, a symbolic link.
bool isLink(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

} // namespace

void extractArchive(const QString& archivePath, const QString& folder,
                    const ExtractionLimits& limits)
{
    int code = 0;
    Archive archive(zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code));
    if (!archive)
        throw refused(archivePath, zipText(code));
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count > limits.maxEntries)
        throw refused(archivePath, QStringLiteral("слишком много файлов (%1)").arg(count));
    QDir().mkpath(folder);
    // canonicalFilePath resolves links and gives an empty string for a path that does not exist,
    // so the folder has to be created first.
    const QString root = QFileInfo(folder).canonicalFilePath();
    struct Planned {
        zip_uint64_t index;
        QString target;
        bool dir;
        zip_uint64_t size;
    };
    std::vector<Planned> plan;
    zip_uint64_t total = 0;
    // Everything is checked before the first byte is written.
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0)
            throw refused(archivePath, QString::fromLocal8Bit(zip_strerror(archive.get())));
        const QString name = QString::fromUtf8(st.name);
        if (const QString why = unsafeName(name); !why.isEmpty())
            throw refused(archivePath, why);
        if (isLink(archive.get(), zip_uint64_t(i)))
            throw refused(archivePath, QStringLiteral("ссылка в архиве: ") + name);
        const QString target = QDir::cleanPath(root + u'/' + name);
        // The slash belongs to the comparison: with root "/tmp/x" it keeps "/tmp/xy" out. An entry
        // "./" cleans to the root itself and is refused too.
        if (!target.startsWith(root + u'/'))
            throw refused(archivePath, QStringLiteral("выход за папку распаковки: ") + name);
        total += st.size;
        // Compared after each entry: with a limit of 200 MB, entries of 150 and 60 MB are refused
        // at the second one.
        if (total > zip_uint64_t(limits.maxTotalBytes))
            throw refused(archivePath,
                          QStringLiteral("слишком большой объем распакованных данных"));
        // The directory mark is taken from the name, because cleanPath has already removed the
        // trailing slash from target.
        plan.push_back({zip_uint64_t(i), target, name.endsWith(u'/'), st.size});
    }
    for (const Planned& p : plan) {
        if (p.dir) {
            QDir().mkpath(p.target);
            continue;
        }
        // An archive need not hold entries for its folders, so the parent is created for each
        // file.
        QDir().mkpath(QFileInfo(p.target).absolutePath());
        zip_file_t* in = zip_fopen_index(archive.get(), p.index, 0);
        if (!in)
            throw refused(archivePath, QString::fromLocal8Bit(zip_strerror(archive.get())));
        // An exception before commit() leaves no partial file under this name, but files of
        // earlier entries stay in the folder for the caller to remove.
        QSaveFile out(p.target);
        if (!out.open(QIODevice::WriteOnly)) {
            zip_fclose(in);
            throw KdsError(
                QStringLiteral("Не удалось создать файл %1: %2").arg(p.target, out.errorString()));
        }
        char buffer[65536];
        zip_uint64_t written = 0;
        zip_int64_t n = 0;
        while ((n = zip_fread(in, buffer, sizeof buffer)) > 0) {
            written += zip_uint64_t(n);
            // The stored size may lie; what comes out is bounded by what was declared.
            if (written > p.size) {
                zip_fclose(in);
                throw refused(archivePath,
                              QStringLiteral("размер файла не совпадает с заявленным"));
            }
            // The result is not tested here: QSaveFile remembers a failed write and commit() then
            // returns false.
            out.write(buffer, n);
        }
        zip_fclose(in);
        // A negative n is a read or checksum error; a short file, say 80 bytes where 100 were
        // declared, fails the comparison.
        if (n < 0 || written != p.size)
            throw refused(archivePath, QStringLiteral("поврежденный файл в архиве"));
        if (!out.commit())
            throw KdsError(
                QStringLiteral("Ошибка записи файла %1: %2").arg(p.target, out.errorString()));
    }
}

void createArchive(const QString& folder, const QString& archivePath)
{
    const QString temp = archivePath + QStringLiteral(".part");
    QFile::remove(temp);
    int code = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(temp).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        throw KdsError(QStringLiteral("Ошибка при создании ZIP архива: ") + zipText(code));
    const QDir root(folder);
    QStringList files, dirs;
    // Names with a leading dot are packed too: what the folder holds is what unpacks.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        (it.fileInfo().isDir() ? dirs : files) << root.relativeFilePath(path);
    }
    // The iterator's order depends on the file system; sorting gives the same order of entries for
    // the same folder, with directories ahead of files.
    dirs.sort();
    files.sort();
    auto fail = [&](const QString& what) {
        // The text belongs to the archive and has to be copied before zip_discard frees it.
        const QString text = QString::fromLocal8Bit(zip_strerror(archive));
        zip_discard(archive);
        QFile::remove(temp);
        return KdsError(QStringLiteral("Ошибка при создании ZIP архива: %1: %2").arg(what, text));
    };
    for (const QString& d : dirs)
        if (zip_dir_add(archive, d.toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0)
            throw fail(d);
    for (const QString& f : files) {
        // Only names the file. libzip reads the contents in zip_close, so the files must stay in
        // place until then.
        zip_source_t* source =
            zip_source_file(archive, QFile::encodeName(root.filePath(f)).constData(), 0, 0);
        if (!source)
            throw fail(f);
        if (zip_file_add(archive, f.toUtf8().constData(), source,
                         ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
            < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it is
            // still ours to free.
            zip_source_free(source);
            throw fail(f);
        }
    }
    if (zip_close(archive) != 0) {
        const QString text = QString::fromLocal8Bit(zip_strerror(archive));
        // A failed zip_close leaves the archive open, so it still has to be discarded.
        zip_discard(archive);
        QFile::remove(temp);
        throw KdsError(QStringLiteral("Ошибка при создании ZIP архива: ") + text);
    }
    // libzip writes no file for an archive without entries: an empty folder gives the empty
    // archive (its end record alone), and an older archive of that name is not lost for it.
    if (!QFileInfo::exists(temp)) {
        QFile empty(temp);
        // The four signature bytes and 18 zeros make the 22 bytes of an end record with no entries
        // and no comment.
        const QByteArray end = QByteArray("PK\x05\x06") + QByteArray(18, '\0');
        if (!empty.open(QIODevice::WriteOnly) || empty.write(end) != end.size())
            throw KdsError(QStringLiteral("Ошибка при создании ZIP архива: ") + temp);
    }
    // QFile::rename does not overwrite, so the old archive has to go first. By now the new one is
    // complete.
    QFile::remove(archivePath);
    if (!QFile::rename(temp, archivePath))
        throw KdsError(QStringLiteral("Ошибка при создании ZIP архива: ") + archivePath);
}

QString fileChecksum(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The file is read through the hash in pieces, not loaded whole. A readable file of zero
    // length still gives 64 digits, so an empty result means failure.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace kds::updates
