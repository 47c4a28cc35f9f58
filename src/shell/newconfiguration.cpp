/*
 * Builds the folders and databases of a configuration's first year, then records it in the
 * settings file. A clashing name is refused before any folder is made, and the settings are saved
 * last, so a failed creation leaves no new entry behind.
 */
#include "shell/newconfiguration.h"

#include "common/kdserror.h"
#include "shell/settingsfile.h"
#include "storage/programhome.h"
#include "storage/store.h"

#include <QDir>
#include <QFileInfo>

namespace kds {

void makeEmptyYear(const ProgramHome& home, const QString& base, int year)
{
    const QString baseDir = layout::withSlash(QDir(base).absolutePath());
    const QString yearDir = layout::yearDir(baseDir, year);
    if (QFileInfo::exists(yearDir))
        throw KdsError(QStringLiteral("Папка %1 уже существует: конфигурация не создана")
                           .arg(QDir::toNativeSeparators(yearDir)));
    home.ensure();
    // mkpath() also creates the missing parents, the base folder included.
    if (!QDir().mkpath(yearDir + "forms") || !QDir().mkpath(yearDir + "data"))
        throw KdsError(QStringLiteral("Не удается создать папку %1").arg(yearDir));
    Store::folder(baseDir).createEmptyYear(year, home.yearTemplate());
}

QString createEmptyConfiguration(const ProgramHome& home, const QString& base, int year,
                                 const QString& name)
{
    const QString baseDir = layout::withSlash(QDir(base).absolutePath());
    // absolutePath() drops a trailing slash, which would make fileName() empty: "/srv/stat/" gives
    // "stat".
    const QString displayName =
        name.isEmpty() ? QFileInfo(QDir(base).absolutePath()).fileName() : name;
    const QString settingsPath = home.settingsFile();
    SettingsFile settings = SettingsFile::load(settingsPath);
    const int existing = settings.indexOf(displayName);
    // A name already registered for this same folder passes, so another year can be added to it.
    if (existing >= 0
        && QDir(settings.configurationDir(settings.configurationNames().at(existing)))
               != QDir(baseDir))
        throw KdsError(QStringLiteral("Конфигурация \"%1\" уже зарегистрирована с другой папкой")
                           .arg(displayName));

    makeEmptyYear(home, baseDir, year);
    settings.setConfiguration(displayName, baseDir);
    settings.setYear(year);
    // The index is looked up again because a new name had none before setConfiguration().
    settings.setLast(settings.indexOf(displayName));
    settings.save();
    return displayName;
}

} // namespace kds
