/*
 * Compares one form with the previous year and prints the outliers, one per line, followed by
 * their count. The scope options are turned into fields of the shared program state (data table,
 * mode, current unit, selection), and the comparison takes its scope from that state, so the
 * fields must be set before it runs. Finding nothing gives kDone, finding anything gives kFound.
 */
#include "cli/clicommands.h"
#include "cli/cliids.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "engine/idset.h"
#include "forms/yearcomparison.h"
#include "shell/catalogues.h"
#include "shell/programstate.h"
#include "storage/sql.h"

#include <QLocale>

namespace kds::cli {

namespace {

// Reads in the C locale, so the decimal separator is a point whatever the system settings are. An
// absent option gives the fallback; zero is accepted, a negative number or other text throws.
double numberOption(CliContext& ctx, const QString& name, double fallback)
{
    const auto text = ctx.args.option(name);
    if (!text)
        return fallback;
    bool ok = false;
    const double value = QLocale::c().toDouble(*text, &ok);
    if (!ok || value < 0)
        throw KdsError(QStringLiteral("--%1: неотрицательное число").arg(name));
    return value;
}

} // namespace

// "Сравнение с прошлым годом" of a form for an institution, a report, a group or a selection.
int cmdOutliers(CliContext& ctx)
{
    const auto unit = ctx.args.option(QStringLiteral("unit"));
    const auto report = ctx.args.option(QStringLiteral("report"));
    const auto group = ctx.args.option(QStringLiteral("group"));
    const auto selection = ctx.args.option(QStringLiteral("selection"));
    const auto formName = ctx.args.option(QStringLiteral("form"));
    // The struct's own defaults serve as fallbacks, so each threshold can be overridden alone.
    OutlierThresholds thresholds;
    thresholds.percent = numberOption(ctx, QStringLiteral("threshold"), thresholds.percent);
    thresholds.minimum = numberOption(ctx, QStringLiteral("min"), thresholds.minimum);
    ctx.args.finish();
    // Each bool adds 0 or 1, so a sum of 0 means no scope was given and 2 or more means that they
    // conflict.
    if (int(unit.has_value()) + int(report.has_value()) + int(group.has_value())
            + int(selection.has_value())
        != 1)
        throw KdsError(QStringLiteral(
            "Укажите одно из --unit ID, --report ID, --group ID, --selection ID,..."));
    if (!formName)
        throw KdsError(QStringLiteral("Укажите форму: --form FORM"));

    ProgramState& state = openWorkingYear(ctx);
    // Taken before the fields below are changed.
    WorkingModeGuard guard(state);
    // Only a single report works on repdata; groups and selections use data even though a group
    // shares the Svod mode.
    state.dataTable = report ? QStringLiteral("repdata") : QStringLiteral("data");
    if (unit) {
        state.mode = QStringLiteral("Input");
        state.currentUnit = int(sql::parseIdList(*unit).value(0));
    } else if (report) {
        state.mode = QStringLiteral("Svod");
        state.currentUnit = int(sql::parseIdList(*report).value(0));
    } else if (group) {
        const int id = int(sql::parseIdList(*group).value(0));
        const QList<UnitNode> tree = state.catalogues.buildUnitTree();
        // The node points into the local tree, which therefore has to stay alive while the node is
        // used.
        const UnitNode* node = findUnitNode(tree, id);
        if (!node)
            throw KdsError(
                QStringLiteral("Узел административной структуры с кодом %1 не найден").arg(id));
        state.mode = QStringLiteral("Svod");
        state.currentUnit = id;
        // A node without children stands for itself; otherwise the leaves below it are selected,
        // not the intermediate nodes.
        state.selection =
            idset::toText(node->children.isEmpty() ? idset::Ids{id} : leafUnitIds(*node));
    } else {
        state.mode = QStringLiteral("Types");
        state.selection = idset::toText(checkedSelection(state.mainDb(), *selection));
    }
    const int formId = formIdByName(state.mainDb(), *formName);
    if (formId < 0)
        throw KdsError(QStringLiteral("Форма \"%1\" не найдена").arg(*formName));
    const QList<Outlier> outliers = compareWithPreviousYear(state, formId, thresholds);
    for (const Outlier& o : outliers)
        ctx.out << outlierLine(o) << Qt::endl;
    ctx.out << QStringLiteral("Отклонений от прошлого года: %1").arg(outliers.size()) << Qt::endl;
    return outliers.isEmpty() ? kDone : kFound;
}

} // namespace kds::cli
