/*
 * Writes one report or one institution of the working year to an exchange file; both arguments are
 * read before the exchange context is built from the open year, and the writer's message is
 * printed as the result.
 */
#include "cli/clicommands.h"
#include "cli/cliyear.h"

#include "organisation/exchangewriter.h"
#include "shell/programstate.h"

namespace kds::cli {

int cmdUnload(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    const CliTarget target = takeTarget(ctx, state);
    const QString file = ctx.args.positional(QStringLiteral("файл передачи"));
    ctx.args.finish();
    const auto exchange = exchange::ExchangeContext::fromState(state);
    const exchange::WriteResult r =
        target.report ? exchange::writeReportFile(exchange, file, target.id, target.name)
                      : exchange::writeInstitutionFile(exchange, file, target.id, target.name);
    ctx.out << r.message << Qt::endl;
    return kDone;
}

} // namespace kds::cli
