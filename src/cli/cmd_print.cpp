/*
 * Prints a stored form for one target in one of four ways: draft, debug, copy for a report or
 * protocol. The target is put into the program state before the form is looked up and the printer
 * is built, since both work from that state. The path of the result is printed, then the path of a
 * PDF if asked for, then the messages shown during the run, which also help to decide the exit
 * code.
 */
#include "cli/clicommands.h"
#include "cli/cliform.h"
#include "cli/cliprogress.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "forms/formprinting.h"
#include "office/officesettings.h"
#include "office/pdfexport.h"
#include "shell/programstate.h"

namespace kds::cli {

int cmdPrint(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    const CliTarget target = takeTarget(ctx, state);
    const auto formName = ctx.args.option(QStringLiteral("form"));
    const bool draft = ctx.args.flag(QStringLiteral("draft"));
    const bool debug = ctx.args.flag(QStringLiteral("debug"));
    const bool forReport = ctx.args.flag(QStringLiteral("for-report"));
    const bool protocol = ctx.args.flag(QStringLiteral("protocol"));
    const auto out = ctx.args.option(QStringLiteral("out"));
    const bool pdf = ctx.args.flag(QStringLiteral("pdf"));
    ctx.args.finish();
    if (!formName)
        throw KdsError(QStringLiteral("Укажите форму: --form FORM"));
    if (int(draft) + int(debug) + int(forReport) + int(protocol) != 1)
        throw KdsError(
            QStringLiteral("Укажите одно из --draft, --debug, --for-report, --protocol"));
    if (forReport && out)
        throw KdsError(QStringLiteral("Копия для отчета всегда пишется в папку Report"));

    // The guard comes before workOnTarget, which is given the state to set up.
    WorkingModeGuard guard(state);
    workOnTarget(state, target);
    const CliForm form = findStoredForm(state, *formName);
    FormPrinter printer(state, form.id, form.name, target.name);
    CliProgress progress(ctx);
    // The printer reports step names and positions through separate callbacks, so the last name is
    // kept here for the progress line.
    QString step;
    printer.setProgress(
        {[&step](const QString& text) { step = text; },
         // A maximum of 0 hides the gauge, and so takes the line away.
         [&](int position, int maximum) { progress.update(position, maximum, step); }});
    const QString stem = form.name + u' ' + target.name;
    const QString path = out ? *out : newOutputFile(stem, QStringLiteral("docx"));

    PrintResult result;
    if (draft)
        result = printer.roughPrint(path);
    else if (debug)
        result = printer.debugPrint(path);
    else if (forReport)
        result = printer.printForReport();
    else
        result = printer.protocol(path);

    // The debug print reports a missing mapping file or template instead of throwing.
    if (debug && result.path.isEmpty())
        throw KdsError(ctx.prompt.messages().join(u'\n'));
    if (!result.path.isEmpty())
        ctx.out << result.path << Qt::endl;
    // The PDF is made from the finished document, so it needs a path from the printing step.
    if (pdf && !result.path.isEmpty())
        ctx.out << writePdfBeside(result.path) << Qt::endl;
    int problems = 0;
    for (const ScriptedPrompt::Shown& shown : ctx.prompt.shown()) {
        // The warning before a report copy is answered here; it is no finding.
        if (shown.caption == QStringLiteral("Внимание!"))
            continue;
        ctx.out << shown.text << Qt::endl;
        ++problems;
    }
    // A debug print counts as a finding from its second message on: with problems at 1 and no
    // other sign the result is kDone, with 2 it is kFound. In the other modes messages alone do
    // not change the code.
    const bool found = result.changed || result.unreadable || !result.skippedLines.isEmpty()
                       || (debug && problems > 1);
    return found ? kFound : kDone;
}

} // namespace kds::cli
