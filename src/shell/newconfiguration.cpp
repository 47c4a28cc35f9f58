#include "shell/newconfiguration.h"

#include "common/kdserror.h"
#include "shell/settingsfile.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace kds {

namespace {
void makeStructureDatabase(const QString& path)
{
    const QString conn = QStringLiteral("init-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = database::create(conn, path);
        schema::createStructureDatabase(db);
    }
    database::close(conn);
}
} // namespace

void makeEmptyYear(const ProgramHome& home, const QString& base, int year)
{
    const QString baseDir = layout::withSlash(QDir(base).absolutePath());
    const QString yearDir = layout::yearDir(baseDir, year);
    if (QFileInfo::exists(yearDir))
        throw KdsError(QStringLiteral("Папка %1 уже существует: конфигурация не создана")
                           .arg(QDir::toNativeSeparators(yearDir)));
    home.ensure();
    if (!QDir().mkpath(yearDir + "forms") || !QDir().mkpath(yearDir + "data"))
        throw KdsError(QStringLiteral("Не удается создать папку %1").arg(yearDir));
    makeStructureDatabase(layout::structureDatabase(baseDir, year));
    if (!QFile::copy(home.yearTemplate(), layout::yearDatabase(baseDir, year)))
        throw KdsError(QStringLiteral("Не удается скопировать %1").arg(home.yearTemplate()));
}

QString createEmptyConfiguration(const ProgramHome& home, const QString& base, int year,
                                 const QString& name)
{
    const QString baseDir = layout::withSlash(QDir(base).absolutePath());
    const QString displayName =
        name.isEmpty() ? QFileInfo(QDir(base).absolutePath()).fileName() : name;
    const QString settingsPath = home.settingsFile();
    SettingsFile settings = SettingsFile::load(settingsPath);
    const int existing = settings.indexOf(displayName);
    if (existing >= 0
        && QDir(settings.configurationDir(settings.configurationNames().at(existing)))
               != QDir(baseDir))
        throw KdsError(QStringLiteral("Конфигурация \"%1\" уже зарегистрирована с другой папкой")
                           .arg(displayName));

    makeEmptyYear(home, baseDir, year);
    settings.setConfiguration(displayName, baseDir);
    settings.setYear(year);
    settings.setLast(settings.indexOf(displayName));
    settings.save();
    return displayName;
}

} // namespace kds
