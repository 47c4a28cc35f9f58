/*
 * Reads and writes configurations and options through an ini file held in memory; changes reach
 * the disk only with save.
 */
#include "shell/settingsfile.h"

#include "common/inputfile.h"

#include <QFileInfo>

namespace kds {

SettingsFile SettingsFile::load(const QString& path)
{
    SettingsFile s;
    s.m_ini = IniFile::load(path);
    return s;
}

bool SettingsFile::exists(const QString& path) { return QFileInfo(path).isFile(); }

QString SettingsFile::configurationDir(const QString& name) const
{
    QString dir = m_ini.value(kConfigurations, name);
    // Removes repeated separators but leaves a single one: "/srv/kds//" gives "/srv/kds" and "/"
    // stays.
    while (dir.size() > 1 && (dir.endsWith(u'/') || dir.endsWith(u'\\')))
        dir.chop(1);
    return dir;
}

int SettingsFile::indexOf(const QString& name) const
{
    const QStringList names = configurationNames();
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void SettingsFile::setConfiguration(const QString& name, const QString& dir)
{
    QString d = dir;
    while (d.size() > 1 && (d.endsWith(u'/') || d.endsWith(u'\\')))
        d.chop(1);
    m_ini.setValue(kConfigurations, name, d);
}

qint64 SettingsFile::maxInputFileSize() const
{
    const int mb = m_ini.intValue(kConfiguration, QStringLiteral("MaxInputFileMB"), 0);
    // Widening to qint64 comes before the multiplication, as 2048 MB already exceeds a 32-bit int.
    // Zero, negative or absent values give the default.
    return mb > 0 ? qint64(mb) * 1024 * 1024 : inputfile::kDefaultMaxSize;
}

} // namespace kds
