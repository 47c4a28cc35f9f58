/*
 * Loads controls from a file into the main database of the working year, adding to the existing
 * ones unless --replace is given, and reports how many were loaded and rejected.
 */
#include "cli/clicommands.h"
#include "cli/cliyear.h"

#include "controls/controlfile.h"
#include "shell/programstate.h"

#include <QDir>

namespace kds::cli {

int cmdImportControls(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    const bool replace = ctx.args.flag(QStringLiteral("replace"));
    const QString file = ctx.args.positional(QStringLiteral("файл контролей"));
    ctx.args.finish();
    const controls::ControlLoadResult r = controls::loadControls(
        state.mainDb(), file, replace ? controls::LoadMode::Replace : controls::LoadMode::Append);
    ctx.out << QStringLiteral("Загружено контролей: %1").arg(r.inserted) << Qt::endl;
    // Each rejected control takes two entries in r.rejects, so 6 entries are reported as 3
    // controls.
    if (!r.rejectsFile.isEmpty())
        ctx.out << QStringLiteral("Отклонено контролей: %1, см. %2")
                       .arg(r.rejects.size() / 2)
                       .arg(QDir::toNativeSeparators(r.rejectsFile))
                << Qt::endl;
    for (const QString& message : r.messages)
        ctx.out << message << Qt::endl;
    // Rejected controls do not stop the command but turn the exit code into kFound, so a script
    // can tell a partial load from a full one.
    return r.rejects.isEmpty() ? kDone : kFound;
}

} // namespace kds::cli
