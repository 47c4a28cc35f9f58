/*
 * Works out which configuration a command runs against: --base first, then --config, then the
 * entry the settings file marks with last(). resolveBase() must produce a directory or throw,
 * while resolveConfigName() may end with an empty name.
 */
#include "cli/clicontext.h"

#include "common/kdserror.h"
#include "shell/settingsfile.h"
#include "storage/programhome.h"

namespace kds::cli {

QString CliContext::resolveBase() const
{
    if (!base.isEmpty())
        return layout::withSlash(base);
    const SettingsFile settings = SettingsFile::load(home.settingsFile());
    const QStringList names = settings.configurationNames();
    QString name = configName;
    if (name.isEmpty()) {
        const int last = settings.last();
        // last() is an index into the names: with two configurations only 0 and 1 pass, and with
        // none this throws.
        if (last < 0 || last >= names.size())
            throw KdsError(QStringLiteral("Конфигурация не задана: укажите --base или --config"));
        name = names.at(last);
    } else if (settings.indexOf(name) < 0) {
        throw KdsError(QStringLiteral("Конфигурация \"%1\" не найдена").arg(name));
    }
    return layout::withSlash(settings.configurationDir(name));
}

QString CliContext::resolveConfigName() const
{
    if (!configName.isEmpty())
        return configName;
    const SettingsFile settings = SettingsFile::load(home.settingsFile());
    const QStringList names = settings.configurationNames();
    for (const QString& n : names)
        if (!base.isEmpty()
            && layout::withSlash(settings.configurationDir(n)) == layout::withSlash(base))
            return n;
    const int last = settings.last();
    // A --base that matched no configuration must not borrow the name of the last one.
    return base.isEmpty() && last >= 0 && last < names.size() ? names.at(last) : QString();
}

} // namespace kds::cli
