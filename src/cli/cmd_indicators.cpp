/*
 * Computes a set of indicators for a report or a selection of ids and prints either the whole grid
 * or the breakdown of one row or cell, as text or JSON, with a chart if a path is given.
 * takeSource turns the options into the data source, the calculator computes the grid from it, and
 * the breakdown starts from those computed values. With --breakdown the grid is still computed but
 * not printed. Row 0 and column 0 of the grid are titles, so rows and columns of figures count
 * from 1.
 */
#include "cli/clicommands.h"
#include "cli/cliids.h"
#include "cli/cliprogress.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "indicators/indicatorcalculator.h"
#include "indicators/indicatorchart.h"
#include "shell/programstate.h"
#include "storage/sql.h"

#include <QChart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace kds::cli {

namespace {

// Takes its own options from ctx.args, so it has to run before cmdIndicators calls finish().
IndicatorSource takeSource(CliContext& ctx, const ProgramState& state)
{
    const auto report = ctx.args.option(QStringLiteral("report"));
    const auto selection = ctx.args.option(QStringLiteral("selection"));
    const bool byInstitution = ctx.args.flag(QStringLiteral("by-institution"));
    const bool incoming = ctx.args.flag(QStringLiteral("incoming"));
    // Equal answers mean that both options were given or neither. Past this line exactly one is
    // set, which is why report can be dereferenced below without another check.
    if (report.has_value() == selection.has_value())
        throw KdsError(QStringLiteral("Укажите либо --report ID, либо --selection ID,..."));
    if (selection) {
        if (byInstitution || incoming)
            throw KdsError(QStringLiteral("--by-institution и --incoming относятся к --report"));
        return IndicatorSource::forTypes(checkedSelection(state.mainDb(), *selection));
    }
    if (byInstitution && incoming)
        throw KdsError(QStringLiteral("Укажите не больше одного из --by-institution, --incoming"));
    bool ok = false;
    const int id = report->toInt(&ok);
    if (!ok)
        throw KdsError(QStringLiteral("Код должен быть целым числом: \"%1\"").arg(*report));
    // Selecting the constant 1 just asks whether the row exists: with no such report the scalar is
    // not valid.
    if (!sql::scalar(state.mainDb(), QStringLiteral("SELECT 1 FROM reports WHERE id = ?"), {id})
             .isValid())
        throw KdsError(QStringLiteral("Сводный отчет с кодом %1 не найден").arg(id));
    // The two flags were refused together above, so the order of these tests does not affect the
    // mode.
    const auto mode = incoming        ? IndicatorSource::Mode::Terrain
                      : byInstitution ? IndicatorSource::Mode::Single
                                      : IndicatorSource::Mode::Svod;
    return IndicatorSource::forReport(state.mainDb(), mode, id);
}

// A place in the grid to break down, counted from 1 in both directions; column -1 means that no
// column was named and the whole row is wanted.
struct BreakdownCell {
    int row = 0;
    int column = -1;
};

// Checks the cell against the grid, so it needs the grid already read. With rowCount 4, "3" gives
// row 3 and column -1, while "4" is refused because the rows of figures are 1 to 3; "2,1" gives
// row 2 and column 1. The size is tested first, so at(0) has an element to return.
BreakdownCell parseBreakdown(const QString& text, const IndicatorGrid& grid)
{
    const QList<qint64> numbers = sql::parseIdList(text);
    if (numbers.isEmpty() || numbers.size() > 2)
        throw KdsError(QStringLiteral("--breakdown: строка или строка,графа"));
    const BreakdownCell cell{int(numbers.at(0)), numbers.size() == 2 ? int(numbers.at(1)) : -1};
    if (cell.row < 1 || cell.row >= grid.rowCount)
        throw KdsError(QStringLiteral("В наборе нет строки %1").arg(cell.row));
    if (cell.column != -1 && (cell.column < 1 || cell.column >= grid.columnCount))
        throw KdsError(QStringLiteral("В наборе нет графы %1").arg(cell.column));
    return cell;
}

QJsonArray toJson(const QStringList& list) { return QJsonArray::fromStringList(list); }

// Both output forms come from the same tab-separated lines, so the JSON values are strings
// formatted exactly as in the text output.
void printGrid(CliContext& ctx, const IndicatorGrid& grid, const IndicatorValues& values)
{
    const QStringList lines = indicatorTableLines(grid, values);
    if (!ctx.json) {
        for (const QString& line : lines)
            ctx.out << line << Qt::endl;
        return;
    }
    QJsonArray rows;
    for (qsizetype r = 1; r < lines.size(); ++r) {
        QStringList fields = lines.at(r).split(u'\t');
        const QString title = fields.takeFirst();
        rows.append(QJsonObject{{"title", title}, {"values", toJson(fields)}});
    }
    ctx.out << QString::fromUtf8(
        QJsonDocument(QJsonObject{{"columns", toJson(lines.value(0).split(u'\t'))}, {"rows", rows}})
            .toJson(QJsonDocument::Indented));
}

// The heading is a single tab-separated string: text mode prints it whole, while JSON splits it
// into an array to go with the values of the lines.
void printBreakdown(CliContext& ctx, const IndicatorBreakdown& b)
{
    if (!ctx.json) {
        ctx.out << b.heading() << Qt::endl;
        for (const QString& line : b.listLines())
            ctx.out << line << Qt::endl;
        return;
    }
    QJsonArray lines;
    for (const IndicatorBreakdown::Line& line : b.lines)
        lines.append(
            QJsonObject{{"unit", line.unit}, {"name", line.name}, {"values", toJson(line.values)}});
    ctx.out << QString::fromUtf8(
        QJsonDocument(QJsonObject{{"heading", toJson(b.heading().split(u'\t'))},
                                  {"lines", lines},
                                  {"total", toJson(b.total)}})
            .toJson(QJsonDocument::Indented));
}

} // namespace

int cmdIndicators(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    const IndicatorSource source = takeSource(ctx, state);
    const QString setText = ctx.args.option(QStringLiteral("set"), QString());
    const auto breakdownText = ctx.args.option(QStringLiteral("breakdown"));
    const auto chartPath = ctx.args.option(QStringLiteral("chart"));
    ctx.args.finish();
    if (setText.isEmpty())
        throw KdsError(QStringLiteral("Укажите набор показателей: --set SET"));

    const int term = indicatorSetByIdOrName(state.mainDb(), setText);
    // The name is read back by id because --set may have been given as an id, and the chart titles
    // need the name.
    const QString name = indicatorSetName(state.mainDb(), term);
    const IndicatorGrid grid = readIndicatorGrid(state.mainDb(), term);
    IndicatorCalculator calculator(state, source);
    const IndicatorValues values = calculator.compute(grid);
    if (!breakdownText) {
        printGrid(ctx, grid, values);
        if (chartPath) {
            // The first row of values when no breakdown names one.
            const int row = grid.rowCount > 1 ? 1 : 0;
            // Row 0 of the table supplies the chart's column titles, and mid(1) drops the row
            // title in front of the figures. value() yields an empty list if the row does not
            // exist.
            const QList<QStringList> table = indicatorTable(grid, values);
            const QString title = name + QStringLiteral(" - ") + grid.rowTitles.value(row);
            indicatorchart::savePng(
                indicatorchart::rowCharts(title, table.value(0).mid(1), table.value(row).mid(1)),
                title, *chartPath);
        }
        return kDone;
    }
    // The cell is checked before the breakdown starts, so a wrong row or column ends the command
    // without output.
    const BreakdownCell cell = parseBreakdown(*breakdownText, grid);
    CliProgress progress(ctx);
    // The calculator holds a callback that refers to progress, so progress must still exist while
    // breakdown() runs.
    calculator.setBreakdownProgress([&progress](int done, int total, const QString& unit) {
        progress.update(done, total, unit);
    });
    const IndicatorBreakdown breakdown = calculator.breakdown(grid, values, cell.row, cell.column);
    printBreakdown(ctx, breakdown);
    if (chartPath) {
        // The chart is owned here: savePng gets a plain pointer, and the unique_ptr deletes the
        // chart after saving or when saving throws.
        std::unique_ptr<QChart> chart(indicatorchart::breakdownChart(
            name + QStringLiteral(" - ") + grid.rowTitles.value(cell.row), breakdown, 0));
        indicatorchart::savePng(chart.get(), *chartPath, indicatorchart::breakdownSize(breakdown));
    }
    return kDone;
}

} // namespace kds::cli
