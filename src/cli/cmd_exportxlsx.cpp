/*
 * Writes a form with a target's figures to Excel workbooks, either for the target itself or, with
 * --each-included, for the units it includes. cmdExportXlsx opens the year, puts the state on the
 * target and builds the form, which tableOf narrows to a single table on request. selectIncluded
 * must run before the exports of included units, since those calls receive the state and not the
 * target. The saved paths gather in one list, which feeds both the printed output and the PDF
 * step.
 */
#include "cli/clicommands.h"
#include "cli/cliprogress.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "common/safefilename.h"
#include "common/textfile.h"
#include "engine/idset.h"
#include "forms/formworkbook.h"
#include "office/officesettings.h"
#include "office/pdfexport.h"
#include "office/xlsxworkbookwriter.h"
#include "organisation/shortnames.h"
#include "shell/programstate.h"
#include "storage/sql.h"

#include <QDir>
#include <QFileInfo>

namespace kds::cli {

namespace {

// The units a report or a group includes, as the forms list gets them from its opener.
void selectIncluded(ProgramState& state, const CliTarget& target, bool incoming)
{
    // A report keeps its included units as a list of ids in its row: in statistics, found by base,
    // for incoming figures, otherwise in reports, found by id. Parsing the list and writing it
    // again brings it to the text form that idset produces.
    if (target.report) {
        const QString include =
            incoming ? sql::scalar(state.mainDb(),
                                   QStringLiteral("SELECT include FROM statistics WHERE base = ?"),
                                   {target.id})
                           .toString()
                     : sql::scalar(state.mainDb(),
                                   QStringLiteral("SELECT include FROM reports WHERE id = ?"),
                                   {target.id})
                           .toString();
        state.selection = idset::toText(sql::parseIdList(include));
        return;
    }
    // A group has no stored list, so its units are the leaves under its node in the unit tree. A
    // target that is not in the tree leaves the selection empty instead of keeping an earlier one.
    const QList<UnitNode> tree = state.catalogues.buildUnitTree();
    const UnitNode* node = findUnitNode(tree, target.id);
    state.selection = node ? idset::toText(leafUnitIds(*node)) : QString();
}

// Returns a copy, which matters to the caller: it replaces form.tables with the result, and a
// reference into that list would not survive this. The number must equal the table's code exactly.
WorkbookTable tableOf(const WorkbookForm& form, const QString& number)
{
    for (const WorkbookTable& t : form.tables)
        if (t.code() == number)
            return t;
    throw KdsError(QStringLiteral("Таблица %1 не найдена в форме %2").arg(number, form.name()));
}

} // namespace

int cmdExportXlsx(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    const CliTarget target = takeTarget(ctx, state);
    const auto formName = ctx.args.option(QStringLiteral("form"));
    const auto tableNumber = ctx.args.option(QStringLiteral("table"));
    const auto each = ctx.args.option(QStringLiteral("each-included"));
    const auto out = ctx.args.option(QStringLiteral("out"));
    const bool incoming = ctx.args.flag(QStringLiteral("incoming"));
    const bool pdf = ctx.args.flag(QStringLiteral("pdf"));
    ctx.args.finish();
    if (!formName)
        throw KdsError(QStringLiteral("Укажите форму: --form FORM"));
    // This check needs the target, so it cannot stand before takeTarget.
    if (incoming && !target.report)
        throw KdsError(QStringLiteral("--incoming относится только к сводному отчету"));

    // The guard is constructed before workOnTarget and lives until the command returns, so it
    // spans the exports and the PDF step.
    WorkingModeGuard guard(state);
    workOnTarget(state, target, incoming);
    WorkbookForm form = workbookForm(state, *formName);
    // From here on a given --table means that form.tables holds exactly one entry, which the later
    // calls to first() rely on.
    if (tableNumber)
        form.tables = {tableOf(form, *tableNumber)};

    QStringList written;
    if (!each) {
        XlsxWorkbookWriter book;
        fillFormWorkbook(state, book, form, target.id, target.name, state.dataTable);
        const QString path = out ? *out
                                 : newOutputFile(target.name + QStringLiteral(" - ") + form.name(),
                                                 QStringLiteral("xlsx"));
        book.save(path);
        written << path;
    } else {
        selectIncluded(state, target, incoming);
        // An existing folder is fine: mkpath reports success for it.
        if (!QDir().mkpath(*each))
            throw KdsError(QStringLiteral("Не удалось создать папку %1").arg(*each));
        CliProgress progress(ctx);
        const ExportProgress unitDone = [&progress](int done, int total, const QString& unit) {
            progress.update(done, total, unit);
        };
        // A whole form may give several files, named by the export itself; a single table puts its
        // units together in one workbook.
        if (!tableNumber) {
            written = exportFormOfIncluded(state, form, *each, {}, unitDone);
        } else {
            // The short names file is optional, and without it the table is filled with an empty
            // list of lines.
            const QString file = shortnames::filePath(state.home);
            const QStringList lines =
                QFileInfo::exists(file) ? textfile::readLines(file) : QStringList();
            XlsxWorkbookWriter book;
            fillTableOfIncluded(state, book, form, form.tables.first(), lines, {}, unitDone);
            // Without --out, the form name "F" and table "1000" give "F 1000.xlsx" in the folder.
            // The extension is added after safeFileName, so just the name passes through it.
            const QString path =
                out ? *out
                    : QDir(*each).filePath(
                        safeFileName(form.name() + u' ' + form.tables.first().code())
                        + QStringLiteral(".xlsx"));
            book.save(path);
            written << path;
        }
    }
    for (const QString& path : written)
        ctx.out << path << Qt::endl;
    // The PDFs are made from the saved workbooks, so this must follow the save calls. Their paths
    // are printed after those of the workbooks.
    if (pdf)
        for (const QString& path : writePdfsBeside(written))
            ctx.out << path << Qt::endl;
    for (const QString& message : ctx.prompt.messages())
        ctx.out << message << Qt::endl;
    ctx.out << kExcelFinished << Qt::endl;
    return kDone;
}

} // namespace kds::cli
