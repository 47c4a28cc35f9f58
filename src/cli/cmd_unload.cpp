/*
 * Writes data of the working year to exchange files. With --group a whole subtree goes into a
 * folder; otherwise one report or institution goes into a single file. The group option is looked
 * at first because the two forms take different words and targets. Both build their exchange
 * context from the opened program state and print the message of the result.
 */
#include "cli/clicommands.h"
#include "cli/cliprogress.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "organisation/exchangewriter.h"
#include "shell/catalogues.h"
#include "shell/programstate.h"
#include "storage/sql.h"

namespace kds::cli {

namespace {

// The administrative structure window's "Выгрузить группу": the node's subtree mirrored into
// FOLDER, one file per institution, which load-group takes back whole.
int unloadGroupOf(CliContext& ctx, const QString& groupText)
{
    const QString folder = ctx.args.positional(QStringLiteral("папка выгрузки"));
    ctx.args.finish();
    ProgramState& state = openWorkingYear(ctx);
    // value(0) takes the first id and gives 0 for an empty list.
    const int id = int(sql::parseIdList(groupText).value(0));
    // Has to outlive the unload below, since the node found next points into it.
    const QList<UnitNode> tree = state.catalogues.buildUnitTree();
    const UnitNode* node = findUnitNode(tree, id);
    if (!node)
        throw KdsError(
            QStringLiteral("Узел административной структуры с кодом %1 не найден").arg(id));
    // A node without children is an institution here, and the message sends the user to the
    // single-file form.
    if (node->children.isEmpty())
        throw KdsError(
            QStringLiteral("Узел %1 - учреждение, а не группа: укажите --unit %1").arg(id));
    CliProgress progress(ctx);
    exchange::ExchangeContext exchange = exchange::ExchangeContext::fromState(state);
    exchange.progress = [&progress](const QString& label, int done, int total) {
        progress.update(done, total, label);
    };
    const exchange::GroupUnloadResult r = exchange::unloadGroup(exchange, *node, folder);
    for (const QString& note : r.notes)
        ctx.out << note << Qt::endl;
    ctx.out << QStringLiteral("Выгружено файлов: %1 в папку %2").arg(r.files).arg(r.folder)
            << Qt::endl
            << r.message << Qt::endl;
    return kDone;
}

} // namespace

int cmdUnload(CliContext& ctx)
{
    // Group mode returns from here, so takeTarget below is reached only without --group.
    if (const std::optional<QString> group = ctx.args.option(QStringLiteral("group")))
        return unloadGroupOf(ctx, *group);
    ProgramState& state = openWorkingYear(ctx);
    const CliTarget target = takeTarget(ctx, state);
    const QString file = ctx.args.positional(QStringLiteral("файл передачи"));
    ctx.args.finish();
    const auto exchange = exchange::ExchangeContext::fromState(state);
    // The target tells whether its id is that of a report or of an institution, and this picks the
    // matching writer.
    const exchange::WriteResult r =
        target.report ? exchange::writeReportFile(exchange, file, target.id, target.name)
                      : exchange::writeInstitutionFile(exchange, file, target.id, target.name);
    ctx.out << r.message << Qt::endl;
    return kDone;
}

} // namespace kds::cli
