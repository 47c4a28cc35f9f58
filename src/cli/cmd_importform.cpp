#include "cli/clicommands.h"
#include "cli/cliyear.h"

#include "shell/programstate.h"
#include "structure/formdefinitionfile.h"

namespace kds::cli {

int cmdImportForm(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    const QString file = ctx.args.positional(QStringLiteral("файл структуры формы"));
    ctx.args.finish();
    // Tables missing from the file are kept: deleting them takes their figures too, which a
    // script should not do unasked. The window asks; here the answer is No.
    ctx.prompt.push(false);
    const formdef::ImportResult r =
        formdef::importForm(state.mainDb(), state.dataDb(), file, ctx.prompt);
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
