/*
 * Builds the completeness matrix from the catalogues and the two databases of the working year,
 * then writes it out as indented JSON when ctx.json is set and as text lines otherwise. Both
 * outputs come from the same matrix. The command returns kDone in either case, so gaps in the data
 * show in the output and not in the exit code.
 */
#include "cli/clicommands.h"
#include "cli/cliyear.h"

#include "organisation/completeness.h"
#include "shell/programstate.h"
#include "storage/sql.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kds::cli {

// "Полнота сведений" of the whole territory or of a node.
int cmdCompleteness(CliContext& ctx)
{
    const auto group = ctx.args.option(QStringLiteral("group"));
    ctx.args.finish();
    ProgramState& state = openWorkingYear(ctx);
    // Only the first id of --group is used, so "12,15" selects 12. Without the option, or when no
    // id can be parsed from it, the argument is 0.
    const completeness::Matrix matrix =
        completeness::build(state.catalogues, state.mainDb(), state.dataDb(), state.workingYear,
                            group ? int(sql::parseIdList(*group).value(0)) : 0);
    if (ctx.json) {
        QJsonArray forms, lines;
        for (const completeness::Form& f : matrix.forms)
            forms.append(f.name);
        for (const completeness::Line& line : matrix.lines) {
            QJsonArray percent;
            // A form without a percentage stays in the array as null, since skipping it would
            // shift the values after it.
            for (const std::optional<int>& p : line.percent)
                percent.append(p ? QJsonValue(*p) : QJsonValue(QJsonValue::Null));
            QJsonObject o{{"id", line.unitId},
                          {"name", line.name},
                          {"depth", line.depth},
                          {"group", line.group},
                          {"complete", line.completeForms},
                          {"expected", line.expectedForms}};
            // Lines that are groups get no "percent" key at all, so a reader of the JSON has to
            // look at "group" first.
            if (!line.group)
                o.insert("percent", percent);
            lines.append(o);
        }
        ctx.out << QString::fromUtf8(QJsonDocument(QJsonObject{{"forms", forms}, {"lines", lines}})
                                         .toJson(QJsonDocument::Indented));
        return kDone;
    }
    for (const QString& line : completeness::textLines(matrix))
        ctx.out << line << Qt::endl;
    return kDone;
}

} // namespace kds::cli
