/*
 * Recalculates one form, or all listed forms, of a summary report or of a group of institutions.
 * The setup helpers describe the subject in the shared ProgramState and return its caption;
 * FormRecalculation then works from that state. Answers to its questions are queued beforehand,
 * and the messages it showed are printed at the end.
 */
#include "cli/clicommands.h"
#include "cli/cliprogress.h"
#include "cli/cliform.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "engine/idset.h"
#include "forms/formcontrols.h"
#include "forms/formrecalculation.h"
#include "shell/programstate.h"
#include "storage/sql.h"

namespace kds::cli {

namespace {

// The report's included institutions and its name.
QString setUpReport(ProgramState& state, int id)
{
    QSqlQuery q = sql::exec(
        state.mainDb(), QStringLiteral("SELECT report, include FROM reports WHERE id = ?"), {id});
    if (!sql::next(q))
        throw KdsError(QStringLiteral("Сводный отчет с кодом %1 не найден").arg(id));
    // The included institutions become the selection, while the data table and current unit point
    // at the report itself.
    state.dataTable = QStringLiteral("repdata");
    state.currentUnit = id;
    state.selection = idset::toText(sql::parseIdList(q.value(1).toString()));
    return q.value(0).toString();
}

// The leaves below the group, depth-first in tree order, as the selection; the caption.
QString setUpGroup(ProgramState& state, int id)
{
    const QList<UnitNode> tree = state.catalogues.buildUnitTree();
    const UnitNode* group = findUnitNode(tree, id);
    if (!group)
        throw KdsError(QStringLiteral("Группа с кодом %1 не найдена").arg(id));
    const idset::Ids leaves = leafUnitIds(*group);
    // Checked before the state is touched, since an empty selection would leave nothing to sum up.
    if (leaves.isEmpty())
        throw KdsError(QStringLiteral("Под группой \"%1\" нет учреждений").arg(group->text));
    state.dataTable = QStringLiteral("data");
    state.currentUnit = id;
    state.selection = idset::toText(leaves);
    // Reads networkFlag, so the caller has to set it first. For a group "North" the caption is
    // "North" in a net run and "North - свод" otherwise.
    return state.networkFlag ? group->text : group->text + QStringLiteral(" - свод");
}

} // namespace

int cmdRecalc(CliContext& ctx)
{
    const auto report = ctx.args.option(QStringLiteral("report"));
    const auto group = ctx.args.option(QStringLiteral("group"));
    const auto formName = ctx.args.option(QStringLiteral("form"));
    const bool allForms = ctx.args.flag(QStringLiteral("all-forms"));
    const bool net = ctx.args.flag(QStringLiteral("net"));
    const bool round = ctx.args.flag(QStringLiteral("round"));
    ctx.args.finish();
    // Equal presence means that neither or both were given, and one comparison refuses the two
    // cases.
    if (report.has_value() == group.has_value())
        throw KdsError(QStringLiteral("Укажите одно из --report ID, --group ID"));
    // When both are given, --all-forms wins and the form name is not looked up.
    if (!formName && !allForms)
        throw KdsError(QStringLiteral("Укажите форму: --form FORM"));
    if (allForms && net)
        throw KdsError(QStringLiteral("\"Пересчитать отчет\" не выполняется для отчета Ф47"));

    ProgramState& state = openWorkingYear(ctx);
    WorkingModeGuard guard(state);
    // Must precede the setup call below, as setUpGroup builds its caption from this flag.
    state.networkFlag = net;
    state.mode = net ? QStringLiteral("Net") : QStringLiteral("Svod");
    // Called for its changes to the state as much as for the caption, which is used just in the
    // title of an all-forms run.
    const QString caption = report ? setUpReport(state, sql::parseIdList(*report).value(0))
                                   : setUpGroup(state, sql::parseIdList(*group).value(0));

    // The prompt is scripted, so the answers must be in place before the recalculation asks. The
    // first is yes; the value of --round follows for a net run over one form, and in other runs
    // the flag has no effect.
    ctx.prompt.push(true);
    if (net && !allForms)
        ctx.prompt.push(round);
    FormRecalculation recalculation(state);
    CliProgress progress(ctx);
    QString table;
    // The label is kept until the gauge callback prints it beside the position.
    recalculation.setStatusLabel([&table](const QString& label) { table = label; });
    recalculation.setGauge(
        [&](int position, int maximum) { progress.update(position, maximum, table); });
    if (allForms) {
        recalculation.recalculateReport(applicationTitle(ctx) + u' ' + caption,
                                        listedForms(state, -1));
    } else {
        const CliForm form = findStoredForm(state, *formName);
        recalculation.recalculateForm(form.id, form.name);
    }
    for (const QString& message : ctx.prompt.messages())
        ctx.out << message << Qt::endl;
    return kDone;
}

} // namespace kds::cli
