#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/sql.h"

namespace kds::cli {

ProgramState& openWorkingYear(CliContext& ctx)
{
    ProgramState& state = programState();
    const QString base = ctx.resolveBase();
    state.baseDir = base;
    state.configName = ctx.resolveConfigName();
    state.workingYear = ctx.year;
    database::open(database::kMain, layout::structureDatabase(base, ctx.year));
    database::open(database::kData, layout::yearDatabase(base, ctx.year, ctx.level));
    state.reportLevel = ReportLevel{};
    if (ctx.level != 0) {
        const QVariant name = sql::scalar(
            state.mainDb(), QStringLiteral("SELECT name FROM subreps WHERE id = ?"), {ctx.level});
        if (!name.isValid())
            throw KdsError(QStringLiteral("Уровень отчета %1 не найден").arg(ctx.level));
        state.reportLevel = ReportLevel{name.toString(), ctx.level};
    }
    state.catalogues.rebuild(state.mainDb());
    state.errorList.clear();
    state.prompt = &ctx.prompt;
    return state;
}

QString applicationTitle(CliContext& ctx)
{
    const ProgramState& state = programState();
    return QStringLiteral("%1 - %2 - %3:")
        .arg(ctx.year)
        .arg(state.configName, state.reportLevel.name);
}

} // namespace kds::cli
