#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QFileInfo>

namespace kds::cli {

ProgramState& openWorkingYear(CliContext& ctx)
{
    ProgramState& state = programState();
    const QString base = ctx.resolveBase();
    const QString structure = layout::structureDatabase(base, ctx.year);
    if (!QFileInfo::exists(structure))
        throw KdsError(QStringLiteral("Нет базы данных %1 за %2 год").arg(structure).arg(ctx.year));
    state.home = ctx.home;
    state.baseDir = base;
    state.configName = ctx.resolveConfigName();
    state.workingYear = ctx.year;
    database::open(database::kMain, structure);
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
    state.refreshRights();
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

CliTarget takeTarget(CliContext& ctx, const ProgramState& state)
{
    const std::optional<QString> unit = ctx.args.option(QStringLiteral("unit"));
    const std::optional<QString> report = ctx.args.option(QStringLiteral("report"));
    if (unit.has_value() == report.has_value())
        throw KdsError(QStringLiteral("Укажите либо --unit ID, либо --report ID"));
    CliTarget target;
    target.report = report.has_value();
    const QString text = target.report ? *report : *unit;
    bool ok = false;
    target.id = text.toInt(&ok);
    if (!ok)
        throw KdsError(QStringLiteral("Код должен быть целым числом: \"%1\"").arg(text));
    const QVariant name =
        sql::scalar(state.mainDb(),
                    target.report ? "SELECT report FROM reports WHERE id = ?"
                                  : "SELECT unit FROM administration WHERE id = ?",
                    {target.id});
    if (!name.isValid())
        throw KdsError(target.report ? QStringLiteral("Отчет %1 не найден").arg(target.id)
                                     : QStringLiteral("Учреждение %1 не найдено").arg(target.id));
    target.name = name.toString();
    return target;
}

void workOnTarget(ProgramState& state, const CliTarget& target, bool incoming)
{
    state.mode = target.report ? (incoming ? QStringLiteral("Terrain") : QStringLiteral("Svod"))
                               : QStringLiteral("Input");
    state.dataTable = target.report ? QStringLiteral("repdata") : QStringLiteral("data");
    state.currentUnit = target.id;
}

} // namespace kds::cli
