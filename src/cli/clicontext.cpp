/*
 * Turns --base and --config into the store a command works on and the name it is captioned with.
 * resolveStore(), and through it resolveBase(), as well as requireFolder() start from the raw
 * value that configurationValue() finds; resolveConfigName() looks the other way, from a folder or
 * URI to its registered name. Each lookup in the settings file loads it anew, so no state is kept
 * between calls.
 */
#include "cli/clicontext.h"

#include "common/kdserror.h"
#include "shell/settingsfile.h"
#include "storage/programhome.h"

namespace kds::cli {

namespace {

// Folders compare with or without their closing '/'; a server's URI as it is written.
bool sameConfiguration(const QString& a, const QString& b)
{
    if (server::ServerAddress::isUri(a) || server::ServerAddress::isUri(b))
        return a == b;
    return layout::withSlash(a) == layout::withSlash(b);
}

// The value of the configuration: --base as it is, else the settings file's entry of --config
// or of the last one chosen.
QString configurationValue(const CliContext& ctx)
{
    if (!ctx.base.isEmpty())
        return ctx.base;
    const SettingsFile settings = SettingsFile::load(ctx.home.settingsFile());
    const QStringList names = settings.configurationNames();
    QString name = ctx.configName;
    if (name.isEmpty()) {
        const int last = settings.last();
        // An index past the end counts as no choice: with three names, 3 is refused just as -1 is.
        if (last < 0 || last >= names.size())
            throw KdsError(QStringLiteral("Конфигурация не задана: укажите --base или --config"));
        name = names.at(last);
    } else if (settings.indexOf(name) < 0) {
        throw KdsError(QStringLiteral("Конфигурация \"%1\" не найдена").arg(name));
    }
    return settings.configurationDir(name);
}

} // namespace

void warnIfUnprotected(const CliContext& ctx, const server::ServerAddress& address)
{
    const QString warning = server::unprotectedConnectionWarning(address);
    if (!warning.isEmpty())
        ctx.err << warning << Qt::endl;
}

Store CliContext::resolveStore() const
{
    const Store store = Store::fromSetting(configurationValue(*this), home);
    if (store.isServer())
        warnIfUnprotected(*this, store.address());
    return store;
}

QString CliContext::resolveBase() const { return resolveStore().baseDir(); }

void CliContext::requireFolder(const QString& command) const
{
    // With neither option given nothing is looked up, so the last chosen configuration is not
    // examined here.
    if (base.isEmpty() && configName.isEmpty())
        return;
    const QString value = configurationValue(*this);
    if (server::ServerAddress::isUri(value))
        throw KdsError(QStringLiteral("Команда %1 работает только с конфигурацией в папке, а "
                                      "конфигурация %2 хранится на сервере")
                           .arg(command, server::ServerAddress::parse(value).shown));
}

QString CliContext::resolveConfigName() const
{
    // The name is returned as typed; the check that it is registered belongs to
    // configurationValue(), which does not get to it when --base is given.
    if (!configName.isEmpty())
        return configName;
    const SettingsFile settings = SettingsFile::load(home.settingsFile());
    const QStringList names = settings.configurationNames();
    for (const QString& n : names)
        if (!base.isEmpty() && sameConfiguration(settings.configurationDir(n), base))
            return n;
    const int last = settings.last();
    // An unregistered --base yields an empty name, since the last chosen one would caption another
    // configuration.
    return base.isEmpty() && last >= 0 && last < names.size() ? names.at(last) : QString();
}

} // namespace kds::cli
