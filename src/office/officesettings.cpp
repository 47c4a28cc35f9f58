#include "office/officesettings.h"

#include "common/inifile.h"
#include "common/kdserror.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace kds {

namespace {
OfficeSettings& current()
{
    static OfficeSettings settings;
    return settings;
}
} // namespace

OfficeSettings OfficeSettings::fromIni(const IniFile& ini)
{
    OfficeSettings s;
    s.sofficeProgram = ini.value(kSection, QStringLiteral("LibreOffice")).trimmed();
    const int timeout = ini.intValue(kSection, QStringLiteral("ВремяПреобразования"), 0);
    if (timeout > 0)
        s.conversionTimeoutSeconds = timeout;
    s.viewerCommand = ini.value(kSection, QStringLiteral("Просмотр")).trimmed();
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
    QString name;
    for (const QChar c : stem.trimmed().left(60))
        name += (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) ? QChar('_') : c;
    if (name.isEmpty())
        name = QStringLiteral("Документ");
    name +=
        QLatin1Char(' ') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QDir folder(dir);
    QString path = folder.absoluteFilePath(name + QLatin1Char('.') + suffix);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.absoluteFilePath(QStringLiteral("%1 %2.%3").arg(name).arg(n).arg(suffix));
    return path;
}

} // namespace kds
