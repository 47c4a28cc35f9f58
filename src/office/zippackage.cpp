/*
 * Loads a ZIP archive into a list of name and data pairs, lets callers look up, replace or add
 * entries, and writes the list back as a new archive. Reading goes through isolated libzip calls
 * that turn each failure into a KdsError with a message for the user. No archive handle outlives a
 * call, so a loaded package does not depend on its source file. Entry order is kept from read to
 * save, and a changed entry stays in its place.
 */
#include "office/zippackage.h"

#include "common/inputfile.h"
#include "common/kdserror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <memory>
#include <zip.h>

namespace kds {

namespace {

QString zipMessage(zip_error_t* error) { return QString::fromLocal8Bit(zip_error_strerror(error)); }

// Discarding closes the handle without writing anything, which suits an archive opened only for
// reading. The unique_ptr does not call it for a null handle, so a failed zip_open needs no
// special care.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

QByteArray readEntry(zip_t* archive, zip_uint64_t index, const QString& path)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0)
        throw KdsError(QStringLiteral("Не удалось прочитать архив %1").arg(path));
    // Office parts are small; a part claiming more is a damaged or hostile file, not one to
    // allocate memory for.
    constexpr zip_uint64_t kLargestPart = 512ull * 1024 * 1024;
    // The limit is 536870912 bytes and a part of exactly that size still passes. Checking it
    // before the buffer is made also keeps the cast to qsizetype within range.
    if (stat.size > kLargestPart)
        throw KdsError(QStringLiteral("Архив %1 поврежден: слишком большая часть %2")
                           .arg(path, QString::fromUtf8(stat.name)));
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file)
        throw KdsError(QStringLiteral("Не удалось прочитать архив %1").arg(path));
    QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(file, data.data(), stat.size);
    // The entry is closed before the result is judged, so the error path does not leak it. A read
    // shorter than the declared size counts as a failure, because the tail of the uninitialized
    // buffer would hold garbage.
    zip_fclose(file);
    if (got < 0 || zip_uint64_t(got) != stat.size)
        throw KdsError(QStringLiteral("Не удалось прочитать архив %1").arg(path));
    return data;
}

} // namespace

bool isZipFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than four bytes yields a shorter array and so compares unequal. An archive
    // without entries begins with a different signature and gives false too.
    return file.read(4) == QByteArray("PK\x03\x04", 4);
}

ZipPackage ZipPackage::read(const QString& path)
{
    inputfile::checkReadable(path);
    int code = 0;
    Archive archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code));
    if (!archive) {
        // When zip_open fails there is no archive to ask for the error, so one is built from the
        // code; its text must be copied before zip_error_fini releases it.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = zipMessage(&error);
        zip_error_fini(&error);
        throw KdsError(QStringLiteral("Файл %1 не является документом: %2").arg(path, text));
    }
    ZipPackage package;
    // Parts that unpack to more than an input file may be are a damaged or hostile archive.
    qint64 unpacked = 0;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name)
            continue;
        const QString entryName = QString::fromUtf8(name);
        // Names ending in a slash are directory entries; they carry no data and are not kept, so
        // save() does not write them back.
        if (entryName.endsWith(QLatin1Char('/')))
            continue;
        package.m_entries.push_back({entryName, readEntry(archive.get(), zip_uint64_t(i), path)});
        unpacked += package.m_entries.back().data.size();
        // The total is checked after each part is unpacked, so memory use can pass the limit by at
        // most the last part read.
        if (unpacked > inputfile::maxSize())
            throw KdsError(QStringLiteral("Архив %1 поврежден: распакованные части больше %2 МБ")
                               .arg(path)
                               .arg(inputfile::maxSize() / (1024 * 1024)));
    }
    return package;
}

void ZipPackage::save(const QString& path) const
{
    const QFileInfo target(path);
    // The temporary file sits in the target's own directory, so the final rename stays on one file
    // system. For "a.docx" the name is ".a.docx.", 32 hex digits and ".tmp". Both values go into
    // one arg() call, so a "%2" inside the file name is not taken for a placeholder.
    const QString temp = target.absoluteDir().filePath(
        QStringLiteral(".%1.%2.tmp")
            .arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    int code = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(temp).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        throw KdsError(QStringLiteral("Не удалось записать файл %1").arg(path));
    for (const Entry& e : m_entries) {
        // The last argument 0 means libzip does not own the bytes. It reads them during zip_close,
        // so m_entries must stay unchanged until then.
        zip_source_t* source =
            zip_source_buffer(archive, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        if (!source
            || zip_file_add(archive, e.name.toUtf8().constData(), source,
                            ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
                   < 0) {
            // A successful zip_file_add takes over the source; after a failed one it still belongs
            // to the caller.
            if (source)
                zip_source_free(source);
            const QString text = zipMessage(zip_get_error(archive));
            zip_discard(archive);
            QFile::remove(temp);
            throw KdsError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, text));
        }
    }
    // A failed zip_close leaves the archive open, so it must still be discarded. The error text is
    // taken first because it lives in the archive.
    if (zip_close(archive) != 0) {
        const QString text = zipMessage(zip_get_error(archive));
        zip_discard(archive);
        QFile::remove(temp);
        throw KdsError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, text));
    }
    // QFile::rename does not overwrite an existing file, so the old target has to go first. This
    // happens only once the new archive is completely written.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        QFile::remove(temp);
        throw KdsError(
            QStringLiteral("Не удалось записать файл %1: он занят или защищен").arg(path));
    }
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        throw KdsError(QStringLiteral("Не удалось записать файл %1").arg(path));
    }
}

bool ZipPackage::contains(const QString& name) const
{
    for (const Entry& e : m_entries)
        if (e.name == name)
            return true;
    return false;
}

// Names are compared exactly, including case, and the first match wins.
QByteArray ZipPackage::entry(const QString& name) const
{
    for (const Entry& e : m_entries)
        if (e.name == name)
            return e.data;
    throw KdsError(QStringLiteral("В документе нет части %1").arg(name));
}

// Replacing in place keeps the entry's position in the saved archive; an unknown name goes to the
// end.
void ZipPackage::setEntry(const QString& name, const QByteArray& data)
{
    for (Entry& e : m_entries)
        if (e.name == name) {
            e.data = data;
            return;
        }
    m_entries.push_back({name, data});
}

QStringList ZipPackage::names() const
{
    QStringList result;
    for (const Entry& e : m_entries)
        result << e.name;
    return result;
}

} // namespace kds
