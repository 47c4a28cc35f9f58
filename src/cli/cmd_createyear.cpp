#include "cli/clicommands.h"

#include "common/kdserror.h"
#include "shell/yearcreation.h"

namespace kds::cli {

int cmdCreateYear(CliContext& ctx)
{
    const int from = ctx.args.intOption(QStringLiteral("from"), 0);
    const bool keepLevels = ctx.args.flag(QStringLiteral("keep-levels"));
    ctx.args.finish();
    if (from == 0)
        throw KdsError(QStringLiteral("Не задан исходный год: --from YYYY"));
    // The one question of year creation, whether to keep the report levels, is answered by
    // the option.
    ctx.prompt.push(keepLevels);
    createYear(ctx.home, ctx.resolveStore(), from, ctx.year, ctx.prompt);
    ctx.out << QStringLiteral("Создана база данных за %1 год из %2 года").arg(ctx.year).arg(from)
            << Qt::endl;
    return kDone;
}

} // namespace kds::cli
