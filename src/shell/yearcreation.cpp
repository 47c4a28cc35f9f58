#include "shell/yearcreation.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/shelltexts.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QUuid>
#include <filesystem>

namespace kds {

namespace {

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

void makeDir(const QString& dir)
{
    if (!QDir().mkpath(dir))
        throw KdsError(
            QStringLiteral("Не удается создать папку %1").arg(QDir::toNativeSeparators(dir)));
}

void copyFormTemplates(const QString& fromDir, const QString& toDir)
{
    makeDir(toDir);
    const QFileInfoList files = QDir(fromDir).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& f : files)
        copyFileOverwriting(f.filePath(), toDir + f.fileName());
}

// A year database already in the target folder holds that year's figures: it is kept, and
// only a missing one is made from the empty template.
void provideYearDatabase(const ProgramHome& home, const QString& path)
{
    if (!QFileInfo::exists(path))
        copyFileOverwriting(home.yearTemplate(), path);
}

QList<int> subreportIds(const QSqlDatabase& db)
{
    QList<int> ids;
    QSqlQuery q = sql::exec(db, QStringLiteral("SELECT id FROM subreps ORDER BY id"));
    while (sql::next(q))
        ids << q.value(0).toInt();
    return ids;
}

// Keeps the report levels (each with an empty year database) or drops them from the new
// structure, as the user answers.
void carryReportLevels(const ProgramHome& home, const QString& base, int to, UserPrompt& prompt)
{
    const QString conn = QStringLiteral("newyear-") + QUuid::createUuid().toString();
    try {
        QSqlDatabase db = database::open(conn, layout::structureDatabase(base, to));
        const QList<int> ids = subreportIds(db);
        if (!ids.isEmpty()) {
            if (prompt.question(shelltext::kKeepLevelsQuestion)) {
                for (int id : ids)
                    provideYearDatabase(home, layout::yearDatabase(base, to, id));
            } else {
                sql::exec(db, QStringLiteral("DELETE FROM subreps"));
            }
        }
    } catch (...) {
        database::close(conn);
        throw;
    }
    database::close(conn);
}

} // namespace

void copyFileOverwriting(const QString& from, const QString& to)
{
    std::error_code ec;
    std::filesystem::copy_file(fsPath(from), fsPath(to),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        throw KdsError(QStringLiteral("Не удается скопировать %1 в %2: %3")
                           .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to),
                                QString::fromLocal8Bit(ec.message().c_str())));
}

QStringList yearDirectories(const QString& base)
{
    QStringList years;
    const QStringList names =
        QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names)
        if (layout::isYearDirName(name))
            years << name;
    return years;
}

void createYear(const ProgramHome& home, const QString& base, int from, int to, UserPrompt& prompt)
{
    createYear(home, base, QString::number(from), to, prompt);
}

void createYear(const ProgramHome& home, const QString& base, const QString& fromFolder, int to,
                UserPrompt& prompt)
{
    // Copying a year onto itself would replace its figures by the empty template.
    if (fromFolder == QString::number(to))
        throw KdsError(QStringLiteral("Год %1 нельзя создать из самого себя").arg(to));
    const QString sourceDir = layout::yearDir(base, fromFolder);
    const QString source = sourceDir + QStringLiteral("kdsmain.mdb");
    if (!QFileInfo(source).isFile())
        throw KdsError(QStringLiteral("Нет базы данных %1").arg(QDir::toNativeSeparators(source)));
    home.ensure();

    // A year folder made here and left half-filled would later pass for a year: it goes again
    // when a step fails. An existing folder is never removed.
    const QString target = layout::yearDir(base, to);
    const bool madeHere = !QFileInfo::exists(target);
    try {
        makeDir(target);
        copyFileOverwriting(source, layout::structureDatabase(base, to));
        provideYearDatabase(home, layout::yearDatabase(base, to));
        copyFormTemplates(sourceDir + QStringLiteral("forms/"), layout::formsDir(base, to));
        carryReportLevels(home, base, to, prompt);
    } catch (const KdsError&) {
        if (madeHere)
            QDir(target).removeRecursively();
        throw;
    }
}

} // namespace kds
