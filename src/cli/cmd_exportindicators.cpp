/*
 * Writes one indicator set, given by id or name, or all of them to a file, then names what was
 * exported.
 */
#include "cli/clicommands.h"
#include "cli/cliyear.h"

#include "indicators/indicatorset.h"
#include "indicators/sttfile.h"
#include "shell/programstate.h"

namespace kds::cli {

// Without --set every top-level set goes below the file's empty root.
int cmdExportIndicators(CliContext& ctx)
{
    const auto set = ctx.args.option(QStringLiteral("set"));
    const QString file = ctx.args.positional(QStringLiteral("файл"));
    ctx.args.finish();
    ProgramState& state = openWorkingYear(ctx);
    const int root = set ? indicatorSetByIdOrName(state.mainDb(), *set) : 0;
    exportSttFile(state.mainDb(), root, file);
    // A root of 0 has no set to name, so the message shows the file argument instead.
    const QString name = root ? indicatorSetName(state.mainDb(), root) : file;
    ctx.out << name << QStringLiteral(" - выгружено") << Qt::endl;
    return kDone;
}

} // namespace kds::cli
