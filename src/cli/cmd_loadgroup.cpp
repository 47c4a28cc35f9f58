/*
 * Loads many exchange files in one run and lists the institutions that were skipped. expandFolders
 * turns the arguments into a flat list of files, which loadGroup works through while reporting
 * progress. Messages gathered by the prompt are printed after the load, ahead of the skipped names
 * and the totals.
 */
#include "cli/clicommands.h"
#include "cli/cliprogress.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "organisation/exchangereader.h"
#include "shell/programstate.h"

#include <QDirIterator>
#include <QFileInfo>

namespace kds::cli {

namespace {

// A folder stands for the institution files below it (as a group unload mirrors a subtree),
// so that a whole region's files need not fit on one command line.
QStringList expandFolders(const QStringList& arguments)
{
    QStringList files;
    for (const QString& argument : arguments) {
        // A path that does not exist is not a folder either, so it stays in the list and is left
        // to the loader.
        if (!QFileInfo(argument).isDir()) {
            files.append(argument);
            continue;
        }
        QStringList below;
        // Qt matches these name filters without regard to case unless told otherwise, so "A.KDD"
        // is found too.
        QDirIterator it(argument, {QStringLiteral("*.kdd"), QStringLiteral("*.kds")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            below.append(it.next());
        // QDirIterator promises no order, so sorting makes the load order repeatable. Each folder
        // is sorted by itself, and the order of the arguments is kept.
        below.sort();
        files += below;
    }
    return files;
}

} // namespace

int cmdLoadGroup(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    const QStringList files = expandFolders(ctx.args.remainingPositionals());
    ctx.args.finish();
    // This also catches folders that hold no matching files.
    if (files.isEmpty())
        throw KdsError(QStringLiteral("Не указаны файлы передачи"));
    CliProgress progress(ctx);
    exchange::ExchangeContext exchangeContext = exchange::ExchangeContext::fromState(state);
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
    // One skipped institution is enough for kFound, even if the other files were loaded.
    return r.skipped.isEmpty() ? kDone : kFound;
}

} // namespace kds::cli
