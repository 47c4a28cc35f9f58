/*
 * Loads several exchange files in one run and prints the prompt's messages, the skipped names and
 * the totals. One skipped name is enough to end with kFound, even when the other files were
 * loaded.
 */
#include "cli/clicommands.h"
#include "cli/cliprogress.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "organisation/exchangereader.h"
#include "shell/programstate.h"

namespace kds::cli {

int cmdLoadGroup(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    const QStringList files = ctx.args.remainingPositionals();
    ctx.args.finish();
    if (files.isEmpty())
        throw KdsError(QStringLiteral("Не указаны файлы передачи"));
    CliProgress progress(ctx);
    exchange::ExchangeContext exchangeContext = exchange::ExchangeContext::fromState(state);
    // The loader reports label, done, total, while the progress line takes done, total, label. The
    // callback holds progress by reference, so progress has to outlive loadGroup.
    exchangeContext.progress = [&progress](const QString& label, int done, int total) {
        progress.update(done, total, label);
    };
    const exchange::GroupLoadResult r =
        exchange::loadGroup(exchangeContext, files, {}, &ctx.prompt);
    for (const QString& message : ctx.prompt.messages())
        ctx.out << message << Qt::endl;
    if (!r.skipped.isEmpty()) {
        ctx.out << QStringLiteral("Пропущенные ЛПУ") << Qt::endl;
        for (const QString& name : r.skipped)
            ctx.out << name << u'\t' << Qt::endl;
    }
    ctx.out
        << QStringLiteral("Загружено файлов: %1, значений: %2").arg(r.loadedFiles).arg(r.inserted)
        << Qt::endl
        << r.message << Qt::endl;
    return r.skipped.isEmpty() ? kDone : kFound;
}

} // namespace kds::cli
