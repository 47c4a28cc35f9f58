#include "cli/clicommands.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "shell/programstate.h"
#include "structure/formdefinitionfile.h"

namespace kds::cli {

int cmdImportForm(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    const QString file = ctx.args.positional(QStringLiteral("файл структуры формы"));
    const bool force = ctx.args.flag(QStringLiteral("force"));
    ctx.args.finish();
    // Tables missing from the file are kept: deleting them takes their figures too, which a
    // script should not do unasked. The window asks; here the answer is No.
    ctx.prompt.push(false);
    // A file with tables shorter than they say is most often cut: a script gets it refused
    // unless it says --force.
    if (!force) {
        const QStringList incomplete =
            formdef::incompleteTables(formdef::parseForm(file, &ctx.prompt));
        if (!incomplete.isEmpty())
            throw KdsError(formdef::incompleteTablesText(file, incomplete)
                           + QStringLiteral("\r\nФорма не импортирована. Чтобы импортировать "
                                            "ее такой, укажите --force."));
    }
    const formdef::ImportResult r = formdef::importForm(
        state.mainDb(), state.dataDb(), file, ctx.prompt, formdef::IncompleteTables::Import);
    for (const QString& message : ctx.prompt.messages())
        ctx.out << message << Qt::endl;
    if (!r.missingTables.isEmpty())
        ctx.out << QStringLiteral("Таблицы, отсутствующие в импорте, оставлены: ")
                << r.missingTables.join(QStringLiteral(", ")) << Qt::endl;
    ctx.out << (r.created ? QStringLiteral("Создана форма ") : QStringLiteral("Обновлена форма "))
            << r.form.name << Qt::endl
            << r.message << Qt::endl;
    return kDone;
}

} // namespace kds::cli
