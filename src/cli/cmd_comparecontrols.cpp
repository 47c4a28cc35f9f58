/*
 * Reports the controls that differ from last year's, for one form or for all of them. With --form,
 * differingFormControls() gives the lines for the form's id; without it, searchDiscrepancies()
 * gives a summary that is printed as a report or, through searchJson(), as an object. Both ways
 * return kFound when there are differences and kDone when there are none, whatever the output
 * format.
 */
#include "cli/clicommands.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "controls/controlcomparison.h"
#include "shell/catalogues.h"
#include "shell/programstate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kds::cli {

namespace {

// Whether a kind of control was checked is written apart from its result, so an empty list with
// checked false does not read as "no differences".
QJsonObject searchJson(const controls::DiscrepancySearch& found)
{
    return {
        {"controls", found.anyControls},
        {"interForm",
         QJsonObject{{"checked", found.interFormChecked}, {"differs", found.interFormDiffers}}},
        {"interTable", QJsonObject{{"checked", found.interTableChecked},
                                   {"forms", QJsonArray::fromStringList(found.interTableForms)}}},
        {"intraTable", QJsonObject{{"checked", found.intraTableChecked},
                                   {"tables", QJsonArray::fromStringList(found.intraTables)}}}};
}

} // namespace

// The controls of a form that refer to other cells than last year ("Формулы с
// расхождениями"), one "Код<tab>comment" a line; without --form the administrator's report
// of "Поиск всех таблиц с расхождениями".
int cmdCompareControls(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    const std::optional<QString> form = ctx.args.option(QStringLiteral("form"));
    ctx.args.finish();
    if (!form) {
        const controls::DiscrepancySearch found = controls::searchDiscrepancies(state);
        // The checked flags do not count here; only differences found decide the exit status.
        const bool differing = found.interFormDiffers || !found.interTableForms.isEmpty()
                               || !found.intraTables.isEmpty();
        if (ctx.json)
            ctx.out << QJsonDocument(searchJson(found)).toJson(QJsonDocument::Indented);
        else
            ctx.out << controls::discrepancyReport(found) << Qt::endl;
        return differing ? kFound : kDone;
    }
    const int id = formIdByName(state.mainDb(), *form);
    if (id < 0)
        throw KdsError(QStringLiteral("Форма %1 не найдена").arg(*form));
    const QStringList lines = controls::differingFormControls(state, id);
    if (ctx.json) {
        QJsonArray array;
        // Only the first tab separates: "12\ta\tb" gives code 12 and comment "a\tb"; a code that
        // is no number gives 0.
        for (const QString& line : lines)
            array.append(QJsonObject{{"code", line.section(u'\t', 0, 0).toInt()},
                                     {"comment", line.section(u'\t', 1)}});
        ctx.out << QJsonDocument(array).toJson(QJsonDocument::Indented);
        return lines.isEmpty() ? kDone : kFound;
    }
    for (const QString& line : lines)
        ctx.out << line << Qt::endl;
    // The closing line belongs to the text output; JSON has returned by now, with an empty array
    // standing for no differences.
    if (lines.isEmpty()) {
        ctx.out << QStringLiteral("Расхождений не найдено") << Qt::endl;
        return kDone;
    }
    ctx.out << QStringLiteral("Контролей с расхождениями: %1").arg(lines.size()) << Qt::endl;
    return kFound;
}

} // namespace kds::cli
