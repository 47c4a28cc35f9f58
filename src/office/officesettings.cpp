/*
 * Keeps one process-wide settings record, fills such records from an ini section and builds names
 * for documents about to be shown. Name building reads the output folder from the shared record,
 * so a configured folder takes effect only once the settings have been installed.
 */
#include "office/officesettings.h"

#include "common/inifile.h"
#include "common/kdserror.h"
#include "common/safefilename.h"
#include "storage/programhome.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace kds {

namespace {
OfficeSettings& current()
{
    // officeSettings() hands out a reference to this one object, so a later setOfficeSettings()
    // changes what a holder of that reference sees.
    static OfficeSettings settings;
    return settings;
}
} // namespace

OfficeSettings OfficeSettings::fromIni(const IniFile& ini)
{
    OfficeSettings s;
    s.sofficeProgram = ini.value(kSection, QStringLiteral("LibreOffice")).trimmed();
    const int timeout = ini.intValue(kSection, QStringLiteral("ВремяПреобразования"), 0);
    // An absent, zero or negative value leaves the default of 120 seconds.
    if (timeout > 0)
        s.conversionTimeoutSeconds = timeout;
    s.viewerCommand = ini.value(kSection, QStringLiteral("Просмотр")).trimmed();
    return s;
}

OfficeSettings OfficeSettings::ofHome(const ProgramHome& home)
{
    OfficeSettings s = fromIni(IniFile::load(home.settingsFile()));
    s.outputDir = home.tempDir();
    return s;
}

const OfficeSettings& officeSettings() { return current(); }
void setOfficeSettings(const OfficeSettings& settings) { current() = settings; }

QString newOutputFile(const QString& stem, const QString& suffix)
{
    QString dir = officeSettings().outputDir;
    if (dir.isEmpty())
        dir = QDir::temp().filePath(QStringLiteral("kds-documents"));
    if (!QDir().mkpath(dir))
        throw KdsError(QStringLiteral("Не удалось создать папку %1").arg(dir));
    // A long caption keeps its start (year, configuration) and its distinguishing end (the
    // unit, the form and table), which a plain cut would lose.
    QString caption = stem.trimmed();
    if (caption.size() > kOutputNameLength) {
        // With 60 characters allowed tail is 40: 19 from the start, the ellipsis and 40 from the
        // end make 60 before trimming.
        const qsizetype tail = kOutputNameLength * 2 / 3;
        caption = caption.left(kOutputNameLength - tail - 1).trimmed() + QChar(0x2026)
                  + caption.right(tail).trimmed();
    }
    QString name = caption.isEmpty() ? QString() : safeFileName(caption);
    if (name.isEmpty())
        name = QStringLiteral("Документ");
    name +=
        QLatin1Char(' ') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QDir folder(dir);
    QString path = folder.absoluteFilePath(name + QLatin1Char('.') + suffix);
    // The first candidate has no number, so the next one gets 2. The name is looked up, not
    // reserved: two calls in the same second with the same stem return the same path unless the
    // file is written in between.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.absoluteFilePath(QStringLiteral("%1 %2.%3").arg(name).arg(n).arg(suffix));
    return path;
}

} // namespace kds
