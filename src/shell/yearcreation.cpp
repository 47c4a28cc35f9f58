/*
 * Makes a year's folder from an earlier year and holds the file helpers this takes. The
 * createYear() overloads all end in the one that takes a Store and a folder name. That one first
 * checks the source, then makes the target folder, copies the print templates and leaves the
 * databases to Store::createYear(). Failures travel as KdsError, which is also what sets off the
 * removal of a half-made folder.
 */
#include "shell/yearcreation.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/shelltexts.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/store.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>

namespace kds {

namespace {

std::filesystem::path fsPath(const QString& path)
{
    // UTF-16 is converted by the path class itself, so Cyrillic names do not depend on the
    // program's locale.
    return std::filesystem::path(path.toStdU16String());
}

void makeDir(const QString& dir)
{
    // mkpath() also makes missing parents and succeeds on an existing folder, so an existing year
    // passes here.
    if (!QDir().mkpath(dir))
        throw KdsError(
            QStringLiteral("Не удается создать папку %1").arg(QDir::toNativeSeparators(dir)));
}

// File names are appended to toDir directly, so it must end in a separator.
void copyFormTemplates(const QString& fromDir, const QString& toDir)
{
    makeDir(toDir);
    // A missing source folder lists as empty, so a year without templates is no error. Subfolders
    // are not copied.
    const QFileInfoList files = QDir(fromDir).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& f : files)
        copyFileOverwriting(f.filePath(), toDir + f.fileName());
}

} // namespace

void copyFileOverwriting(const QString& from, const QString& to)
{
    std::error_code ec;
    // With the error code the copy does not throw filesystem_error, which createYear() would not
    // catch when it cleans up.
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
    createYear(home, Store::folder(base), QString::number(from), to, prompt);
}

void createYear(const ProgramHome& home, const QString& base, const QString& fromFolder, int to,
                UserPrompt& prompt)
{
    createYear(home, Store::folder(base), fromFolder, to, prompt);
}

void createYear(const ProgramHome& home, const Store& store, int from, int to, UserPrompt& prompt)
{
    createYear(home, store, QString::number(from), to, prompt);
}

// Source and target are compared as texts: folder "2024.1" may become 2024, but "2024" may not.
void createYear(const ProgramHome& home, const Store& store, const QString& fromFolder, int to,
                UserPrompt& prompt)
{
    // Copying a year onto itself would replace its figures by the empty template.
    if (fromFolder == QString::number(to))
        throw KdsError(QStringLiteral("Год %1 нельзя создать из самого себя").arg(to));
    store.requireYearSource(fromFolder);
    home.ensure();

    // A year folder made here and left half-filled would later pass for a year: it goes again
    // when a step fails. An existing folder is never removed.
    const QString base = store.baseDir();
    const QString target = layout::yearDir(base, to);
    // Must be read before makeDir(), after which the folder exists in either case.
    const bool madeHere = !QFileInfo::exists(target);
    try {
        makeDir(target);
        copyFormTemplates(layout::yearDir(base, fromFolder) + QStringLiteral("forms/"),
                          layout::formsDir(base, to));
        store.createYear(fromFolder, to, home.yearTemplate(),
                         [&prompt] { return prompt.question(shelltext::kKeepLevelsQuestion); });
    } catch (const KdsError&) {
        if (madeHere)
            QDir(target).removeRecursively();
        throw;
    }
}

} // namespace kds
