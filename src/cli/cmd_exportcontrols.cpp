/*
 * Writes the controls of the working year to a file, either those of all forms or, with --form,
 * those of one form, and prints the text the writing function returns.
 */
#include "cli/clicommands.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "controls/controlfile.h"
#include "shell/catalogues.h"
#include "shell/programstate.h"

namespace kds::cli {

int cmdExportControls(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    const std::optional<QString> form = ctx.args.option(QStringLiteral("form"));
    const QString file = ctx.args.positional(QStringLiteral("файл контролей"));
    ctx.args.finish();
    if (!form) {
        ctx.out << controls::writeAllControls(state.mainDb(), file) << Qt::endl;
        return kDone;
    }
    const int id = formIdByName(state.mainDb(), *form);
    // A negative id means the name matched no form, and the command stops before the file is
    // written.
    if (id < 0)
        throw KdsError(QStringLiteral("Форма %1 не найдена").arg(*form));
    ctx.out << controls::writeFormControls(state.mainDb(), id, file) << Qt::endl;
    return kDone;
}

} // namespace kds::cli
