/*
 * Settles where the program keeps its own files and how the folders of a configuration are laid
 * out. resolve() chooses the home folder, a ProgramHome built on it makes the paths, and ensure()
 * has to run before the year template is copied. Apart from ensure(), nothing here touches the
 * disk: a path returned says nothing about whether the file exists.
 */
#include "storage/programhome.h"

#include "common/kdserror.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

namespace kds {

// The first non-empty source wins, an empty variable counting as unset. The option and KDS_HOME
// name the home itself, while kds is appended to XDG_DATA_HOME: /srv/d gives /srv/d/kds.
QString ProgramHome::resolve(const QString& homeOption)
{
    if (!homeOption.isEmpty())
        return QDir(homeOption).absolutePath();
    const QString env = qEnvironmentVariable("KDS_HOME");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (xdg.isEmpty())
        xdg = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(xdg).absoluteFilePath(QStringLiteral("kds"));
}

// Made absolute once, so a later change of the working directory does not move the home.
ProgramHome::ProgramHome(const QString& dir) : m_dir(QDir(dir).absolutePath()) {}

QString ProgramHome::path(const QString& name) const { return QDir(m_dir).filePath(name); }
QString ProgramHome::settingsFile() const { return path(QStringLiteral("kds")); }
QString ProgramHome::updateSettingsFile() const { return path(QStringLiteral("kds.ini")); }
QString ProgramHome::yearTemplate() const { return path(QStringLiteral("source/data0.mdb")); }
QString ProgramHome::linksDatabase() const { return path(QStringLiteral("Links.mdb")); }
QString ProgramHome::backupDir() const { return path(QStringLiteral("Backup/")); }
QString ProgramHome::tempDir() const { return path(QStringLiteral("temp/")); }
QString ProgramHome::logDir() const { return path(QStringLiteral("logs/")); }

void ProgramHome::ensure() const
{
    // mkpath() creates the home along with source and also succeeds when both exist.
    if (!QDir().mkpath(path(QStringLiteral("source"))))
        throw KdsError(QStringLiteral("Не удается создать папку %1").arg(path("source")));
    const QString tpl = yearTemplate();
    if (QFileInfo::exists(tpl))
        return;
    // Built beside the final name and renamed, so an interrupted start never leaves a
    // half-made template that later years would be copied from.
    const QString partial = tpl + QStringLiteral(".new");
    // A leftover of an interrupted start would stop create(), which wants no file there.
    QFile::remove(partial);
    const QString conn = QStringLiteral("template-") + QUuid::createUuid().toString();
    {
        // The handle lives in its own block because Qt wants no QSqlDatabase copy left when a
        // connection is removed.
        QSqlDatabase db = database::create(conn, partial);
        schema::createYearDatabase(db);
    }
    database::close(conn);
    if (!QFile::rename(partial, tpl))
        throw KdsError(QStringLiteral("Не удается создать файл %1").arg(tpl));
}

namespace layout {

// Adds a slash only where it is missing, so /srv/kds and /srv/kds/ give the same paths.
QString withSlash(const QString& dir) { return dir.endsWith(u'/') ? dir : dir + u'/'; }

QString yearDir(const QString& base, int year) { return yearDir(base, QString::number(year)); }

QString yearDir(const QString& base, const QString& folder)
{
    return withSlash(base) + folder + u'/';
}

QString structureDatabase(const QString& base, int year)
{
    return yearDir(base, year) + QStringLiteral("kdsmain.mdb");
}

QString yearDatabase(const QString& base, int year, int level)
{
    return yearDir(base, year) + QStringLiteral("data%1.mdb").arg(level);
}

QString formsDir(const QString& base, int year) { return yearDir(base, year) + "forms/"; }
QString dataDir(const QString& base, int year) { return yearDir(base, year) + "data/"; }
QString reportDataDir(const QString& base) { return withSlash(base) + "data/"; }
QString linksDatabase(const QString& base, int year) { return yearDir(base, year) + "Links.mdb"; }

// 2024 and 2024.1 pass; 2024-old and an empty name do not.
bool isYearDirName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[0-9.]+$"));
    return re.match(name).hasMatch();
}

} // namespace layout

} // namespace kds
