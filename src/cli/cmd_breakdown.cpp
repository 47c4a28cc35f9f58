/*
 * Shows which units make up a cell, a row or a graph of a table, as tab-separated lines or JSON.
 * cmdBreakdown() first rejects wrong combinations of options, then opens the year, sets mode, data
 * table, unit and selection in program state, and turns the printed numbers into data coordinates.
 * breakDown() gets that state and a request that carries the scope, the coordinates and the loaded
 * totals. Messages that appear in the prompt during its run become the command's failure.
 */
#include "cli/clicommands.h"
#include "cli/cliform.h"
#include "cli/cliids.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "engine/cellarray.h"
#include "engine/idset.h"
#include "shell/programstate.h"
#include "storage/sql.h"
#include "table/cellbreakdown.h"
#include "table/figureloader.h"
#include "table/tablelayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kds::cli {

namespace {

// A report's units: its included institutions, or with --incoming its incoming reports.
void setUpReport(ProgramState& state, int id, bool incoming)
{
    QSqlQuery q =
        sql::exec(state.mainDb(), QStringLiteral("SELECT include FROM reports WHERE id = ?"), {id});
    // The query runs with --incoming too, where its value is replaced, because it also proves that
    // the report exists.
    if (!sql::next(q))
        throw KdsError(QStringLiteral("Сводный отчет с кодом %1 не найден").arg(id));
    QString included = q.value(0).toString();
    // A base without a row in statistics gives an empty text here, not an error.
    if (incoming)
        included =
            sql::scalar(state.mainDb(),
                        QStringLiteral("SELECT include FROM statistics WHERE base = ?"), {id})
                .toString();
    state.dataTable = QStringLiteral("repdata");
    state.currentUnit = id;
    state.selection = idset::toText(sql::parseIdList(included));
}

// "ROW,GRAPH", "ROW" or "GRAPH" as printed, into data coordinates.
int number(const QString& text, const QString& what)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Printed numbers start at 1, so 0 and negative ones are refused here together with text that
    // is no number.
    if (!ok || n < 1)
        throw KdsError(QStringLiteral("Неверный номер %1: \"%2\"").arg(what, text));
    return n;
}

} // namespace

int cmdBreakdown(CliContext& ctx)
{
    const auto report = ctx.args.option(QStringLiteral("report"));
    const auto selection = ctx.args.option(QStringLiteral("selection"));
    const auto formName = ctx.args.option(QStringLiteral("form"));
    const auto tableNumber = ctx.args.option(QStringLiteral("table"));
    const auto cell = ctx.args.option(QStringLiteral("cell"));
    const auto row = ctx.args.option(QStringLiteral("row"));
    const auto graph = ctx.args.option(QStringLiteral("graph"));
    const bool net = ctx.args.flag(QStringLiteral("net"));
    const bool incoming = ctx.args.flag(QStringLiteral("incoming"));
    ctx.args.finish();
    // True when both are given or neither is.
    if (report.has_value() == selection.has_value())
        throw KdsError(QStringLiteral("Укажите одно из --report ID, --selection ID,..."));
    if (!formName || !tableNumber)
        throw KdsError(QStringLiteral("Укажите форму и таблицу: --form FORM --table T"));
    if (int(cell.has_value()) + int(row.has_value()) + int(graph.has_value()) != 1)
        throw KdsError(
            QStringLiteral("Укажите одно из --cell ROW,GRAPH, --row ROW, --graph GRAPH"));
    if ((net || incoming) && !report)
        throw KdsError(QStringLiteral("--net и --incoming относятся к --report"));
    if (net && row)
        throw KdsError(QStringLiteral("В отчете Ф47 строка не разрезается"));

    ProgramState& state = openWorkingYear(ctx);
    // The guard is set up before the mode, data table and selection are changed below.
    WorkingModeGuard guard(state);
    state.networkFlag = net;
    if (report) {
        state.mode = net        ? QStringLiteral("Net")
                     : incoming ? QStringLiteral("Terrain")
                                : QStringLiteral("Svod");
        // Only the first id counts; an empty list gives 0, which setUpReport() then looks up like
        // any other.
        setUpReport(state, int(sql::parseIdList(*report).value(0)), incoming);
    } else {
        state.mode = QStringLiteral("Types");
        state.dataTable = QStringLiteral("data");
        state.currentUnit = 0;
        state.selection = idset::toText(checkedSelection(state.mainDb(), *selection));
    }
    const int formId = findStoredForm(state, *formName).id;
    const TableLayout layout = loadTableLayout(state.mainDb(), formId, *tableNumber);
    const TableRecord& t = layout.table;

    BreakdownRequest request;
    request.table = t;
    request.decimals = t.floattype;
    if (cell) {
        const QStringList parts = cell->split(u',');
        if (parts.size() != 2)
            throw KdsError(QStringLiteral("--cell ждет ROW,GRAPH"));
        request.scope = BreakdownScope::Cell;
        // Rows need only the step from 1-based to 0-based numbers: row 1 becomes 0.
        request.row = number(parts.at(0), QStringLiteral("строки")) - 1;
        // Printed graph numbers count the fixed columns as well: with fixcols 2, graph 3 becomes 3
        // - 2 - 1 = 0, the first data column, and graph 2 becomes -1, which the range check below
        // refuses.
        request.column = number(parts.at(1), QStringLiteral("графы")) - t.fixcols - 1;
    } else if (row) {
        request.scope = BreakdownScope::Row;
        request.row = number(*row, QStringLiteral("строки")) - 1;
    } else {
        request.scope = BreakdownScope::Graph;
        request.column = number(*graph, QStringLiteral("графы")) - t.fixcols - 1;
    }
    // A row or graph scope sets one coordinate only; the other keeps the default of
    // BreakdownRequest and goes through the same test.
    if (request.row < 0 || request.row >= layout.dataRows() || request.column < 0
        || request.column >= layout.dataColumns())
        throw KdsError(QStringLiteral("Ячейка вне таблицы %1").arg(*tableNumber));

    // "Всего" is what the cell array holds, as the table editor opened on the report shows it:
    // the stored summary (summed over the selection in "Types"). Nothing is recalculated here.
    CellArray totals(TableBounds{t.colcount + 1, t.rowcount + 1, t.fixcols, t.fixrows});
    loadFigures(state, t.ident, totals);
    // The request holds only the address of totals, so the array has to live until breakDown()
    // returns.
    request.totals = &totals;
    // The count taken before the call separates the messages of breakDown() from those shown
    // earlier.
    const qsizetype shownBefore = ctx.prompt.messages().size();
    const Breakdown breakdown = breakDown(state, request);
    // A rule whose condition cannot be read lists nobody; the window says why in a message
    // box, here it is the command's failure.
    const QStringList shown = ctx.prompt.messages().mid(shownBefore);
    if (!shown.isEmpty())
        throw KdsError(shown.join(u'\n'));
    if (ctx.json) {
        // Each tab-separated line becomes an array of its cells, and so does the heading.
        QJsonArray lines;
        for (const QString& line : breakdown.lines)
            lines.append(QJsonArray::fromStringList(line.split(u'\t')));
        ctx.out << QString::fromUtf8(
            QJsonDocument(
                QJsonObject{{"heading", QJsonArray::fromStringList(breakdown.heading.split(u'\t'))},
                            {"lines", lines}})
                .toJson(QJsonDocument::Indented));
        return kDone;
    }
    ctx.out << breakdown.heading << Qt::endl;
    for (const QString& line : breakdown.lines)
        ctx.out << line << Qt::endl;
    return kDone;
}

} // namespace kds::cli
