/*
 * Writes the structure of one form of the working year, found by its name, to a file and prints
 * the text exportForm returns. An unknown form name ends the command before exportForm is called.
 */
#include "cli/clicommands.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "shell/catalogues.h"
#include "shell/programstate.h"
#include "structure/formdefinitionfile.h"

namespace kds::cli {

int cmdExportForm(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    const QString form = ctx.args.positional(QStringLiteral("форма"));
    const QString file = ctx.args.positional(QStringLiteral("файл структуры формы"));
    ctx.args.finish();
    const int id = formIdByName(state.mainDb(), form);
    if (id < 0)
        throw KdsError(QStringLiteral("Форма %1 не найдена").arg(form));
    ctx.out << formdef::exportForm(state.mainDb(), id, file) << Qt::endl;
    return kDone;
}

} // namespace kds::cli
