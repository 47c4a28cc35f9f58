/*
 * Recalculates the given reports of the working year and prints the id of each finished one, then
 * a closing line. The ids are checked against the main database before the work starts.
 */
#include "cli/clicommands.h"
#include "cli/cliids.h"
#include "cli/cliprogress.h"
#include "cli/cliyear.h"

#include "organisation/groupreportrecalc.h"
#include "shell/programstate.h"

namespace kds::cli {

int cmdRecalcReports(CliContext& ctx)
{
    const QString ids = ctx.args.positional(QStringLiteral("коды отчетов"));
    ctx.args.finish();
    ProgramState& state = openWorkingYear(ctx);
    const QList<int> reports = checkedIdList(state.mainDb(), ids, IdKind::Report);
    GroupRecalcContext recalc{
        state.catalogues, state.mainDb(), state.dataDb(), state.workingYear, {}, {}, {}};
    CliProgress progress(ctx);
    // The table callback gets no report name, so the start callback leaves it here for the
    // progress text.
    QString report;
    recalc.reportStarted = [&report](int, const QString& name) { report = name; };
    recalc.tableDone = [&](const QString& table, int done, int total) {
        progress.update(done, total, report + u' ' + table);
    };
    recalc.reportFinished = [&ctx](int id) { ctx.out << id << Qt::endl; };
    recalculateReports(recalc, reports);
    ctx.out << kGroupRecalcDone << Qt::endl;
    return kDone;
}

} // namespace kds::cli
