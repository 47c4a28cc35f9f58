/*
 * Imports a ministry control file into the main database of the working year. The Links database
 * is looked up first and its connection is handed to the importer; when no such file is found, the
 * import still runs after a warning that numbers stay untranslated. Skipped entries are reported
 * and turn the exit code into kFound.
 */
#include "cli/clicommands.h"
#include "cli/cliprogress.h"
#include "cli/cliyear.h"

#include "ministry/linksdatabase.h"
#include "ministry/ministrycontrolimporter.h"
#include "shell/programstate.h"

#include <memory>

namespace kds::cli {

int cmdMinistryImport(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    const QString file = ctx.args.positional(QStringLiteral("файл контролей минздрава"));
    ctx.args.finish();
    // Declared before the importer that receives its connection, so it is destroyed after the
    // importer.
    std::unique_ptr<LinksDatabase> links;
    if (!LinksDatabase::find(state.home, state.store(), state.workingYear).isEmpty())
        links = std::make_unique<LinksDatabase>(state.home, state.store(), state.workingYear);
    else
        ctx.err << QStringLiteral("Не найден файл Links.mdb (%1 или %2): номера не переводятся")
                       .arg(state.store().linksFile(state.workingYear),
                            state.home.linksDatabase())
                << Qt::endl;
    ministry::MinistryControlImporter importer(state.mainDb(),
                                               links ? links->db() : QSqlDatabase());
    CliProgress progress(ctx);
    const ministry::MinistryImportResult r = importer.importFile(
        file, [&progress, &file](int line, int total) { progress.update(line, total, file); });
    if (!r.skippedMessage().isEmpty())
        ctx.out << r.skippedMessage() << Qt::endl;
    ctx.out << r.closingMessage() << Qt::endl;
    return r.skipped > 0 ? kFound : kDone;
}

} // namespace kds::cli
