#include "common/textfile.h"

#include "common/codec.h"
#include "common/inputfile.h"
#include "common/kdserror.h"

#include <QFile>
#include <QSaveFile>
#include <filesystem>

namespace kds::textfile {

QString readText(const QString& path) { return codec::fromCp1251(inputfile::read(path)); }

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        // The LF of a CR LF pair is skipped, or it would count as a second line end: "a\r\nb"
        // gives two lines, "a\n\nb" three with an empty one between.
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // When the text ends in a line end, start equals n and nothing is added; an empty text gives
    // no lines.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QStringList readLines(const QString& path) { return splitLines(readText(path)); }

QStringList readCp1251Lines(const QString& path)
{
    // The check needs the raw bytes, so the file is read here once and decoded only after it has
    // passed.
    const QByteArray bytes = inputfile::read(path);
    inputfile::refuseUnlessCp1251(path, bytes);
    return splitLines(codec::fromCp1251(bytes));
}

namespace {
[[noreturn]] void failWrite(const QString& path, const QString& reason)
{
    throw KdsError(QStringLiteral("Не удается записать файл %1: %2").arg(path, reason));
}

void writeSynced(const QString& path, const QByteArray& bytes, Access access)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        failWrite(path, file.errorString());
    // The temporary file takes the target's permissions when it exists: narrowed here, before
    // anything is in it, it is renamed over the target as it is.
    if (access == Access::OwnerOnly
        && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        failWrite(path, QStringLiteral("не удается ограничить права доступа к файлу"));
    }
    // A write cut short by a full disk or a file size limit reports fewer bytes and no error;
    // committing then would put half a file in place of the old one.
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.error() != QFileDevice::NoError
                                   ? file.errorString()
                                   : QStringLiteral("запись прервана (нет места на диске?)");
        file.cancelWriting();
        failWrite(path, reason);
    }
    if (!file.commit())
        failWrite(path, file.errorString());
}

void writeBatch(const QString& path, const QByteArray& bytes)
{
    // The temporary file lies beside the target, so the rename stays within one file system;
    // Truncate clears what an earlier broken run left.
    const QString partial = path + QStringLiteral(".part");
    {
        QFile file(partial);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            failWrite(path, file.errorString());
        // flush() hands Qt's buffer to the system, so a late write error shows here and not
        // unnoticed on closing.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            const QString reason = file.error() != QFileDevice::NoError
                                       ? file.errorString()
                                       : QStringLiteral("запись прервана (нет места на диске?)");
            file.close();
            QFile::remove(partial);
            failWrite(path, reason);
        }
    }
    // rename() replaces an existing file in one step, unlike QFile::rename.
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(partial).toStdString(),
                            QFile::encodeName(path).toStdString(), error);
    if (error) {
        QFile::remove(partial);
        failWrite(path, QString::fromStdString(error.message()));
    }
}
} // namespace

void writeText(const QString& path, const QString& text, Durability durability, Access access)
{
    const QByteArray bytes = codec::toCp1251(text);
    // A secret is never left to the batch writer's plain file, which the umask governs.
    if (durability == Durability::Batch && access == Access::Default)
        writeBatch(path, bytes);
    else
        writeSynced(path, bytes, access);
}

void writeLines(const QString& path, const QStringList& lines, Durability durability)
{
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    writeText(path, text, durability);
}

} // namespace kds::textfile
