/*
 * Prepares program state for commands that work on one year's figures. openWorkingYear() resolves
 * the store, checks the year, opens both databases and fills the shared ProgramState; takeTarget()
 * then looks up the unit or report in the opened structure database, and workOnTarget() points the
 * state at it. applicationTitle() reads the names that openWorkingYear() left in the state, so it
 * has to come after it.
 */
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/servercopy.h"
#include "storage/sql.h"

#include <QFileInfo>

namespace kds::cli {

ProgramState& openWorkingYear(CliContext& ctx)
{
    ProgramState& state = programState();
    const Store store = ctx.resolveStore();
    // Checked before this function changes anything in the state, so a missing year leaves the
    // earlier fields as they were.
    if (!store.hasYear(ctx.year)) {
        if (store.isServer())
            throw KdsError(QStringLiteral("На сервере %1 нет базы данных за %2 год")
                               .arg(store.shown())
                               .arg(ctx.year));
        throw KdsError(QStringLiteral("Нет базы данных %1 за %2 год")
                           .arg(layout::structureDatabase(store.baseDir(), ctx.year))
                           .arg(ctx.year));
    }
    state.home = ctx.home;
    // For a folder configuration serverStore is reset to an empty Store, so no server from an
    // earlier call stays behind.
    state.serverStore = store.isServer() ? store : Store();
    state.baseDir = store.baseDir();
    state.configName = ctx.resolveConfigName();
    state.workingYear = ctx.year;
    store.openStructure(database::kMain, ctx.year);
    store.openFigures(database::kData, ctx.year, ctx.level);
    // A server not registered in the settings file is named as its push named it.
    if (state.configName.isEmpty() && store.isServer())
        state.configName = server::requireLayout(state.mainDb(), store.shown());
    // Level 0 keeps this empty report level; any other must have a row in subreps.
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
    // The state keeps a pointer to the prompt inside ctx, so ctx must outlive the use of that
    // prompt.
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
    // Equal has_value() results mean both options or neither, and both cases are refused.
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
    // An invalid value means no row, so reading the name doubles as the check that the id exists.
    if (!name.isValid())
        throw KdsError(target.report ? QStringLiteral("Отчет %1 не найден").arg(target.id)
                                     : QStringLiteral("Учреждение %1 не найдено").arg(target.id));
    target.name = name.toString();
    return target;
}

void workOnTarget(ProgramState& state, const CliTarget& target, bool incoming)
{
    // incoming matters for a report only; a unit is put in "Input" whatever its value.
    state.mode = target.report ? (incoming ? QStringLiteral("Terrain") : QStringLiteral("Svod"))
                               : QStringLiteral("Input");
    state.dataTable = target.report ? QStringLiteral("repdata") : QStringLiteral("data");
    state.currentUnit = target.id;
}

} // namespace kds::cli
