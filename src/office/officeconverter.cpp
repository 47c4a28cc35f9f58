/*
 * Runs LibreOffice as a child process and accepts a conversion only when the expected result files
 * exist. The constructor resolves the program once, so whether conversion is available is fixed
 * for the life of the object. The list form of convert checks its inputs and builds the whole
 * argument list before anything starts, then waits for the process, and turns a failed start,
 * time-out, bad exit or absent result into a KdsError. The conversions share one temporary profile
 * folder, held in a static.
 */
#include "office/officeconverter.h"

#include "common/kdserror.h"
#include "office/officesettings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace kds {

namespace {

// A configured program is used or nothing is: when it cannot be found or run, the default names
// are not tried, so a wrong setting shows up as LibreOffice being unavailable. An absolute path
// must be executable; any other value is searched for on the PATH.
QString findProgram(const QString& configured)
{
    if (!configured.isEmpty()) {
        const QFileInfo info(configured);
        if (info.isAbsolute())
            return info.isExecutable() ? info.absoluteFilePath() : QString();
        return QStandardPaths::findExecutable(configured);
    }
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// One profile for the conversions of this run of the program: a fresh profile costs LibreOffice
// seconds to build, and it must not be the user's own.
QString profileUrl()
{
    // The static owner keeps the folder between calls, and QTemporaryDir removes it when the
    // static is destroyed at exit. A folder that could not be created is tried again at the next
    // call.
    static std::unique_ptr<QTemporaryDir> profile;
    if (!profile || !profile->isValid())
        profile = std::make_unique<QTemporaryDir>(QDir::tempPath()
                                                  + QStringLiteral("/kds-soffice-XXXXXX"));
    return QUrl::fromLocalFile(profile->path()).toString();
}

} // namespace

OfficeConverter::OfficeConverter()
    : OfficeConverter(officeSettings().sofficeProgram, officeSettings().conversionTimeoutSeconds)
{}

OfficeConverter::OfficeConverter(const QString& program, int timeoutSeconds)
    : m_program(findProgram(program)), m_timeoutSeconds(timeoutSeconds)
{}

QStringList OfficeConverter::convert(const QStringList& files, const QString& format,
                                     const QString& outDir) const
{
    // Checked before availability, so an empty list succeeds even without LibreOffice.
    if (files.isEmpty())
        return {};
    if (!isAvailable())
        throw KdsError(
            QStringLiteral("Не удалось открыть файл %1: для файлов этого формата нужен "
                           "LibreOffice (программа soffice), а он не установлен. Установите "
                           "LibreOffice или сохраните файл в формате .docx или .xlsx.")
                .arg(QFileInfo(files.first()).fileName()));
    QStringList outputs;
    // Absolute paths: a name starting with "-" cannot pass for an option.
    QStringList arguments = {QStringLiteral("-env:UserInstallation=") + profileUrl(),
                             QStringLiteral("--headless"),
                             QStringLiteral("--norestore"),
                             QStringLiteral("--nologo"),
                             QStringLiteral("--convert-to"),
                             format,
                             QStringLiteral("--outdir"),
                             QFileInfo(outDir).absoluteFilePath()};
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (!info.exists())
            throw KdsError(QStringLiteral("Файл не найден: %1").arg(file));
        arguments << info.absoluteFilePath();
        // Only the last suffix is dropped: "a.b.doc" converted to "docx" is expected as
        // "a.b.docx".
        const QString output =
            QDir(outDir).absoluteFilePath(info.completeBaseName() + QLatin1Char('.') + format);
        // Inputs such as "a.doc" and "a.rtf" would both be written to "a.docx", one replacing the
        // other.
        if (outputs.contains(output))
            throw KdsError(QStringLiteral("Файлы с одинаковым именем %1 нельзя преобразовать "
                                          "в одну папку")
                               .arg(info.completeBaseName()));
        // A result left by an earlier run would otherwise pass the existence check at the end.
        QFile::remove(output);
        outputs << output;
    }
    QDir().mkpath(outDir);

    QProcess process;
    // One merged stream lets the error messages below quote both normal and error output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(m_program, arguments);
    if (!process.waitForStarted(30000))
        throw KdsError(QStringLiteral("Не удалось запустить LibreOffice (%1): %2")
                           .arg(m_program, process.errorString()));
    if (!process.waitForFinished(m_timeoutSeconds * 1000)) {
        // The wait after the kill lets the process end before the QProcess object is destroyed.
        process.kill();
        process.waitForFinished(5000);
        throw KdsError(
            QStringLiteral("LibreOffice не закончил преобразование за %1 с").arg(m_timeoutSeconds));
    }
    const QString log = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw KdsError(QStringLiteral("LibreOffice не смог преобразовать файл: %1").arg(log));
    // An exit code of 0 does not prove that each file was converted. The loop above adds one
    // output per input, so index i names the matching source file.
    for (qsizetype i = 0; i < outputs.size(); ++i)
        if (!QFileInfo::exists(outputs.at(i)))
            throw KdsError(QStringLiteral("LibreOffice не смог преобразовать файл %1: %2")
                               .arg(files.at(i), log));
    return outputs;
}

QString OfficeConverter::convert(const QString& file, const QString& format,
                                 const QString& outDir) const
{
    // A list of one file yields one path or throws, so first() has an element to return.
    return convert(QStringList{file}, format, outDir).first();
}

} // namespace kds
