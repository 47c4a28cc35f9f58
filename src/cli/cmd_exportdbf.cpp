/*
 * Exports one target's figures for the working year to a DBF file, for one territory and for
 * chosen sections. Territories and sections are looked up in the links database, whose needed
 * tables are required before the request is filled. The export then gets the main, data and links
 * databases together with the request, and its failure counts decide the exit code.
 */
#include "cli/clicommands.h"
#include "cli/cliprogress.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "ministry/linksdatabase.h"
#include "ministry/ministryexport.h"
#include "shell/programstate.h"
#include "storage/sql.h"

#include <QFileInfo>

namespace kds::cli {

int cmdExportDbf(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    const CliTarget target = takeTarget(ctx, state);
    const QString territory = ctx.args.option(QStringLiteral("territory"), QString());
    const QString sections = ctx.args.option(QStringLiteral("sections"), QString());
    QString file = ctx.args.positional(QStringLiteral("файл DBF"));
    ctx.args.finish();
    // The extension is added rather than swapped, and its case does not matter: "out.DBF" stays as
    // it is, "out.v2" becomes "out.v2.dbf".
    if (QFileInfo(file).suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) != 0)
        file += QStringLiteral(".dbf");

    LinksDatabase links(state.home, state.store(), state.workingYear);
    links.require({QStringLiteral("raz"), QStringLiteral("kodif"), QStringLiteral("tables"),
                   QStringLiteral("rows"), QStringLiteral("cols")});
    ministry::DbfExportRequest request;
    request.report = target.report;
    request.id = target.id;
    request.year = state.workingYear;
    request.file = file;
    // The loop runs to the end, so with a repeated code the last match wins. An empty item
    // afterwards means the territory was not found.
    for (const ministry::Territory& t : ministry::readTerritories(links.db()))
        if (t.code == territory.trimmed())
            request.territoryItem = t.item();
    if (request.territoryItem.isEmpty())
        throw KdsError(QStringLiteral("Территория %1 не найдена в %2 (таблица kodif)")
                           .arg(territory, links.path()));
    // Empty parts are dropped, so a missing --sections gives an empty list, which selects every
    // section below. Otherwise a section matches by its code or by the first five characters of
    // its item.
    const QStringList wanted = sections.split(u',', Qt::SkipEmptyParts);
    for (const ministry::MinistrySection& s : ministry::readSections(links.db()))
        if (wanted.isEmpty() || wanted.contains(s.code) || wanted.contains(s.item().left(5)))
            request.sections << s;
    if (request.sections.isEmpty())
        throw KdsError(
            QStringLiteral("Разделы %1 не найдены в %2 (таблица raz)").arg(sections, links.path()));
    CliProgress progress(ctx);
    // value() gives a default section when done is past the end: with 3 sections, done = 3 must
    // not index the list directly.
    const ministry::DbfExportResult r = ministry::exportDbf(
        state.mainDb(), state.dataDb(), links.db(), request, [&](int done, int total) {
            progress.update(done, total, request.sections.value(done).item());
        });
    for (const QString& e : r.errors)
        ctx.err << e << Qt::endl;
    ctx.out << QStringLiteral("Записей: %1").arg(r.records) << Qt::endl
            << r.closingMessage() << Qt::endl;
    // One failed read or insert is enough for kFound, so a script can tell a partial export from a
    // full one.
    return r.failedReads + r.failedInserts > 0 ? kFound : kDone;
}

} // namespace kds::cli
