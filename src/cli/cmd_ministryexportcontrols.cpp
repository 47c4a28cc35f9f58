/*
 * Exports the ministry controls of one form from the working year's main database to a file and
 * prints the text the export returns.
 */
#include "cli/clicommands.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "ministry/controlmatching.h"
#include "shell/catalogues.h"
#include "shell/programstate.h"

namespace kds::cli {

int cmdMinistryExportControls(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    const QString form = ctx.args.option(QStringLiteral("form"), QString());
    const QString file = ctx.args.positional(QStringLiteral("файл контролей"));
    ctx.args.finish();
    // An omitted form and an unknown one both end up below zero, so one check stops both; the
    // message then tells the two cases apart.
    const int id = form.isEmpty() ? -1 : formIdByName(state.mainDb(), form);
    if (id < 0)
        throw KdsError(form.isEmpty() ? QStringLiteral("Выберите форму")
                                      : QStringLiteral("Форма %1 не найдена").arg(form));
    ctx.out << ministry::exportMinistryControls(state.mainDb(), id, form, file) << Qt::endl;
    return kDone;
}

} // namespace kds::cli
