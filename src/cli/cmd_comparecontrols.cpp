#include "cli/clicommands.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "controls/controlcomparison.h"
#include "shell/catalogues.h"
#include "shell/programstate.h"

namespace kds::cli {

// The controls of a form that refer to other cells than last year ("Формулы с
// расхождениями"), one "Код<tab>comment" a line; without --form the administrator's report
// of "Поиск всех таблиц с расхождениями".
int cmdCompareControls(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    const std::optional<QString> form = ctx.args.option(QStringLiteral("form"));
    ctx.args.finish();
    if (!form) {
        const QString report = controls::discrepancyReport(state);
        ctx.out << report << Qt::endl;
        return report.contains(QStringLiteral("Есть расхождения")) ? kFound : kDone;
    }
    const int id = formIdByName(state.mainDb(), *form);
    if (id < 0)
        throw KdsError(QStringLiteral("Форма %1 не найдена").arg(*form));
    const QStringList lines = controls::differingFormControls(state, id);
    for (const QString& line : lines)
        ctx.out << line << Qt::endl;
    if (lines.isEmpty()) {
        ctx.out << QStringLiteral("Расхождений не найдено") << Qt::endl;
        return kDone;
    }
    ctx.out << QStringLiteral("Контролей с расхождениями: %1").arg(lines.size()) << Qt::endl;
    return kFound;
}

} // namespace kds::cli
