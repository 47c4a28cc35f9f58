#pragma once

#include "common/inifile.h"

#include <QStringList>

namespace kds {

// The settings file of the installation: the configurations in section "Конфигурации" (display
// name = base directory), and in section "Конфигурация" the last "Year" and the index "Last".
class SettingsFile {
public:
    static inline const QString kConfigurations = QStringLiteral("Конфигурации");
    static inline const QString kConfiguration = QStringLiteral("Конфигурация");

    static SettingsFile load(const QString& path);
    static bool exists(const QString& path);
    void save() const { m_ini.save(); }

    QStringList configurationNames() const { return m_ini.keys(kConfigurations); }
    // The stored directory, without a trailing separator; empty when the name has no value.
    QString configurationDir(const QString& name) const;
    int indexOf(const QString& name) const;
    void setConfiguration(const QString& name, const QString& dir);

    int year(int fallback) const { return m_ini.intValue(kConfiguration, "Year", fallback); }
    void setYear(int year) { m_ini.setValue(kConfiguration, "Year", QString::number(year)); }
    int last() const { return m_ini.intValue(kConfiguration, "Last", 0); }
    void setLast(int index) { m_ini.setValue(kConfiguration, "Last", QString::number(index)); }

    // "LiveControls" of section "Конфигурация": the table editor's "Контроль при вводе", 1 on,
    // 0 off (any other number counts as on, as flags do in the databases).
    bool liveControls() const { return m_ini.intValue(kConfiguration, "LiveControls", 0) != 0; }
    void setLiveControls(bool on)
    {
        m_ini.setValue(kConfiguration, "LiveControls",
                       on ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // The largest file a reader takes ("MaxInputFileMB" of section "Конфигурация"), in bytes.
    qint64 maxInputFileSize() const;

    const IniFile& ini() const { return m_ini; }

private:
    IniFile m_ini;
};

} // namespace kds
