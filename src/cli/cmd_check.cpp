/*
 * Runs the controls of the forms for a unit, a report, a selection of institutions or a node of
 * the administrative structure, and prints the error list. cmdCheck() checks the combination of
 * options before the year is opened, then sets the mode in program state and hands one kind of
 * check to FormControls; --group branches off to checkGroup(), which covers the institutions below
 * the node. Both paths end in printErrorList(), which reads the lines from program state, and give
 * kFound when the result counts error lines.
 */
#include "cli/clicommands.h"
#include "cli/cliform.h"
#include "cli/cliids.h"
#include "cli/cliprogress.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "engine/idset.h"
#include "forms/formcontrols.h"
#include "forms/groupcontrols.h"
#include "shell/programstate.h"
#include "storage/sql.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kds::cli {

namespace {

int medicalTypeOf(const ProgramState& state, int unit)
{
    const QVariant type =
        sql::scalar(state.mainDb(),
                    QStringLiteral("SELECT medicaltype FROM administration WHERE id = ?"), {unit});
    // The lookup also rejects an id with no row, before any control runs.
    if (!type.isValid())
        throw KdsError(QStringLiteral("Учреждение с кодом %1 не найдено").arg(unit));
    return type.toInt();
}

void printErrorList(CliContext& ctx, const ProgramState& state, bool codes, const QString& message)
{
    if (ctx.json) {
        QJsonArray lines;
        for (const ErrorLine& line : state.errorList) {
            // A line without a tab is a header and carries no code; in JSON the other lines have
            // their code whether or not --codes is set.
            const bool header = !line.text.contains(u'\t');
            QJsonObject o{{"text", line.text}, {"header", header}};
            if (!header)
                o.insert("code", line.code);
            lines.append(o);
        }
        ctx.out << QString::fromUtf8(
            QJsonDocument(QJsonObject{{"lines", lines}, {"message", message}})
                .toJson(QJsonDocument::Indented));
        return;
    }
    for (const ErrorLine& line : state.errorList) {
        // Headers get no code in front, even with --codes.
        if (codes && line.text.contains(u'\t'))
            ctx.out << line.code << '\t';
        ctx.out << line.text << Qt::endl;
    }
    ctx.out << message << Qt::endl;
}

// "Сплошной" for every institution below a node of the administrative structure.
int checkGroup(CliContext& ctx, int node, bool all, bool codes, bool otherOptions)
{
    // otherOptions is true when --form, --table, --inter, --interform or --net came along: --group
    // 5 --all is accepted, --group 5 --all --net is not.
    if (!all || otherOptions)
        throw KdsError(QStringLiteral("С --group проверяется всё: укажите --all"));
    ProgramState& state = openWorkingYear(ctx);
    WorkingModeGuard guard(state);
    state.networkFlag = false;
    CliProgress progress(ctx);
    const ControlRunResult result =
        checkInstitutionsBelow(state, node, [&progress](int done, int total, const QString& unit) {
            progress.update(done, total, unit);
        });
    printErrorList(ctx, state, codes, result.message);
    return result.errorLines > 0 ? kFound : kDone;
}

} // namespace

int cmdCheck(CliContext& ctx)
{
    const auto unit = ctx.args.option(QStringLiteral("unit"));
    const auto report = ctx.args.option(QStringLiteral("report"));
    const auto selection = ctx.args.option(QStringLiteral("selection"));
    const auto group = ctx.args.option(QStringLiteral("group"));
    const auto formName = ctx.args.option(QStringLiteral("form"));
    const auto table = ctx.args.option(QStringLiteral("table"));
    const bool inter = ctx.args.flag(QStringLiteral("inter"));
    const bool interform = ctx.args.flag(QStringLiteral("interform"));
    const bool all = ctx.args.flag(QStringLiteral("all"));
    const bool net = ctx.args.flag(QStringLiteral("net"));
    const bool codes = ctx.args.flag(QStringLiteral("codes"));
    ctx.args.finish();
    // Each option adds 0 or 1, so none given (0) and two given (2) both fail the test.
    if (int(unit.has_value()) + int(report.has_value()) + int(selection.has_value())
            + int(group.has_value())
        != 1)
        throw KdsError(QStringLiteral(
            "Укажите одно из --unit ID, --report ID, --selection ID,..., --group ID"));
    // Branches off before the test below, as checkGroup() has its own rule: --all must be there
    // and the options gathered here must not.
    if (group)
        return checkGroup(ctx, sql::parseIdList(*group).value(0), all, codes,
                          table || inter || interform || net || formName);
    if (int(table.has_value()) + int(inter) + int(interform) + int(all) != 1)
        throw KdsError(QStringLiteral("Укажите одно из --table T, --inter, --interform, --all"));
    // --interform and --all can do without a form; --net asks for one even with these.
    const bool needsForm = table || inter || net;
    if (needsForm && !formName)
        throw KdsError(QStringLiteral("Укажите форму: --form FORM"));

    ProgramState& state = openWorkingYear(ctx);
    WorkingModeGuard guard(state);
    state.networkFlag = net;
    // Stays -1 for a report or a selection, which have no single institution to take a type from.
    int medicalType = -1;
    if (unit) {
        state.mode = QStringLiteral("Input");
        state.dataTable = QStringLiteral("data");
        state.currentUnit = sql::parseIdList(*unit).value(0);
        medicalType = medicalTypeOf(state, state.currentUnit);
    } else if (report) {
        state.mode = net ? QStringLiteral("Net") : QStringLiteral("Svod");
        state.dataTable = QStringLiteral("repdata");
        state.currentUnit = sql::parseIdList(*report).value(0);
    } else {
        state.mode = QStringLiteral("Types");
        state.dataTable = QStringLiteral("data");
        state.selection = idset::toText(checkedSelection(state.mainDb(), *selection));
    }
    // Without --form the id is -1 and the name empty; only controls.interForm() and controls.all()
    // can be reached like that, and of the form they take the name alone.
    const CliForm form = formName ? findStoredForm(state, *formName) : CliForm{};

    FormControls controls(state);
    ControlRunResult result;
    if (table)
        result = controls.table(form.id, form.name, *table);
    else if (inter)
        result = controls.interTable(form.id, form.name);
    else if (interform)
        result = controls.interForm(form.name);
    else
        result = controls.all(listedForms(state, medicalType), form.name);
    printErrorList(ctx, state, codes, result.message);
    return result.errorLines > 0 ? kFound : kDone;
}

} // namespace kds::cli
