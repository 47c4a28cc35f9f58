/*
 * Sums the data of several report levels into a target level for the working year and prints the
 * institution and row counts, then a message. Options are collected first, then checked against
 * the opened year and gathered in one request. Positions that must not be summed are loaded from a
 * file in the home folder and passed along with it.
 */
#include "cli/clicommands.h"
#include "cli/cliids.h"
#include "cli/cliprogress.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "organisation/levelsummation.h"
#include "shell/programstate.h"
#include "storage/sql.h"

namespace kds::cli {

namespace {

// Narrows the parsed 64-bit ids to the int used for levels.
QList<int> ints(const QString& text)
{
    QList<int> out;
    for (qint64 id : sql::parseIdList(text))
        out.append(static_cast<int>(id));
    return out;
}

// Tells an absent option, which throws the caller's message, from one that does not hold exactly
// one id, which throws its own.
int oneId(const std::optional<QString>& text, const QString& missing)
{
    if (!text)
        throw KdsError(missing);
    const QList<int> ids = ints(*text);
    if (ids.size() != 1)
        throw KdsError(QStringLiteral("Ожидается один код уровня: \"%1\"").arg(*text));
    return ids.first();
}

} // namespace

int cmdSumLevels(CliContext& ctx)
{
    const std::optional<QString> from = ctx.args.option(QStringLiteral("from"));
    const std::optional<QString> into = ctx.args.option(QStringLiteral("into"));
    const std::optional<QString> keepFrom = ctx.args.option(QStringLiteral("keep-from"));
    const std::optional<QString> units = ctx.args.option(QStringLiteral("units"));
    ctx.args.finish();
    ProgramState& state = openWorkingYear(ctx);
    SummationRequest request;
    // Without --from the list stays empty and goes to sumLevels as it is; unlike the target, it is
    // not required here.
    request.sources =
        from ? checkedIdList(state.mainDb(), *from, IdKind::ReportLevel) : QList<int>();
    request.target = oneId(into, kNoTarget);
    request.keepFrom = oneId(keepFrom, kNoKeepFrom);
    if (units)
        request.units = checkedIdList(state.mainDb(), *units, IdKind::Institution);
    // Level 0 is the annual one and may not be a source; the check looks through the whole list,
    // so 0 among other levels is refused too.
    if (request.sources.contains(0))
        throw KdsError(QStringLiteral("\"Годовой\" не может быть источником суммирования"));
    const NonSummablePositions positions = NonSummablePositions::fromFile(
        state.home.path(NonSummablePositions::kFileName), state.catalogues);
    CliProgress progress(ctx);
    const SummationContext sum{state.catalogues, state.mainDb(), state.baseDir, state.workingYear,
                               [&progress](const QString& name, int done, int total) {
                                   progress.update(done, total, name);
                               },
                               state.store()};
    const SummationResult result = sumLevels(sum, request, positions);
    ctx.out << result.institutions << '\t' << result.rows << Qt::endl;
    ctx.out << result.message << Qt::endl;
    return kDone;
}

} // namespace kds::cli
