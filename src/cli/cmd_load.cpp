/*
 * Loads one exchange file into the working year, for either a report or a single institution. The
 * target decides which options are allowed and which loader runs; for an institution the file is
 * first checked for belonging to another one, unless --force is given. Both loaders return the
 * same kind of result, so the report and exit code are shared.
 */
#include "cli/clicommands.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "organisation/exchangereader.h"
#include "organisation/institutionfinder.h"
#include "shell/programstate.h"

namespace kds::cli {

int cmdLoad(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    const CliTarget target = takeTarget(ctx, state);
    const std::optional<QString> forms = ctx.args.option(QStringLiteral("forms"));
    const bool clearSelected = ctx.args.flag(QStringLiteral("clear-selected"));
    const bool force = ctx.args.flag(QStringLiteral("force"));
    const QString file = ctx.args.positional(QStringLiteral("файл передачи"));
    ctx.args.finish();
    // loadReport takes no form selection, so --forms would have no effect on a report and is
    // refused instead.
    if (target.report && forms)
        throw KdsError(QStringLiteral("Выбор форм действует только при загрузке учреждения"));
    if (clearSelected && !forms)
        throw KdsError(QStringLiteral("--clear-selected действует только вместе с --forms"));
    // The file's name is the only sign of whose figures it holds.
    if (!target.report && !force)
        if (const auto foreign = exchange::foreignInstitutionFile(state.mainDb(), file, target.id))
            throw KdsError(foreign->refusal());
    // The variable shares its name with the namespace. The exchange:: prefixes below still find
    // the namespace, because C++ ignores variables when it looks up a name before "::".
    const auto exchange = exchange::ExchangeContext::fromState(state);
    const exchange::LoadResult r =
        target.report ? exchange::loadReport(exchange, file, target.id, target.name)
                      : exchange::loadInstitution(exchange, file, target.id, target.name,
                                                  exchange::FormSelection::fromText(
                                                      forms.value_or(QString()), clearSelected));
    ctx.out << QStringLiteral("Загружено значений: %1, не загружено строк: %2")
                   .arg(r.inserted)
                   .arg(r.ignored)
            << Qt::endl
            << r.message << Qt::endl;
    // Lines left out are something found: a script must not take the load for complete.
    return r.ignored > 0 ? kFound : kDone;
}

} // namespace kds::cli
