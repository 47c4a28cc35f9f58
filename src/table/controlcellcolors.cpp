/*
 * Counts which data cells the controls refer to, turns those counts into colours, and finds the
 * cells named by one side of a control. countControls() loads the three kinds of control and hands
 * each one to countControl(), which passes its two sides separately to countSide(). There the
 * side's rows and columns are expanded to numbers, checked against the table and added under a
 * "row,column" key. controlColour() later mixes one cell's counts into a tint. sideCells() is a
 * separate path that reads operands without checking their table.
 */
#include "table/controlcellcolors.h"

#include "common/kdserror.h"
#include "engine/formulaparser.h"
#include "storage/sql.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <cmath>

namespace kds {

namespace {

struct KindInfo {
    int red, green, blue;
    const char* title;
};
// Indexed by ControlCellColors::Kind, so the order of the entries must match that enum.
const KindInfo kKinds[3] = {
    {255, 255, 100, "Внутритабличные контроли"},
    {100, 180, 255, "Межтабличные контроли"},
    {255, 120, 180, "Межформенные контроли"},
};

// A list that cannot be expanded gives no numbers, so the caller's loops simply find no cells in
// it.
QList<int> numbersOf(const QString& list)
{
    try {
        return FormulaParser::expandToNumbers(list);
    } catch (const KdsError&) {
        return {};
    }
}

// A plain text search that rules out sides cheaply before they are parsed; termHolds() makes the
// exact comparison later.
bool containsTable(const QString& upperSide, const QString& tableNumber)
{
    const QString number = FormulaParser::upper(tableNumber);
    return upperSide.contains(number) || upperSide.contains(QStringLiteral("Т") + number);
}

// Whether one of the side's terms names this table (and form) and holds the pair.
bool termHolds(const QString& side, const QString& cycle, ControlCellColors::Kind kind,
               const ControlCountTable& table, int row, int graph)
{
    for (const QString& term : FormulaParser::splitTerms(side)) {
        if (FormulaParser::isOperatorItem(term))
            continue;
        const ReferenceParts parts =
            FormulaParser::referenceParts(FormulaParser::bracketTables(FormulaParser::upper(term)));
        if (!parts.hasTable
            || FormulaParser::upper(parts.tableNumber()) != FormulaParser::upper(table.tableNumber))
            continue;
        if (kind == ControlCellColors::InterForm && parts.form != table.formName)
            continue;
        const RowsAndColumns rc = FormulaParser::extractRowsAndColumns(term, cycle, false);
        // The row and the column must come from the same term; a match spread over two terms is
        // not enough.
        if (numbersOf(rc.rows).contains(row) && numbersOf(rc.columns).contains(graph))
            return true;
    }
    return false;
}

void countSide(ControlCounts& counts, const QString& side, const QString& cycle,
               ControlCellColors::Kind kind, const ControlCountTable& table)
{
    const QString upperSide = FormulaParser::upper(side);
    // Controls within the table skip both of these filters and also termHolds() below, so their
    // sides need not name the table.
    if (kind == ControlCellColors::InterTable && !containsTable(upperSide, table.tableNumber))
        return;
    if (kind == ControlCellColors::InterForm && !upperSide.contains(table.formName)
        && !containsTable(upperSide, table.tableNumber))
        return;
    // Rows and columns are collected over the whole side, so pairing them can produce cells that
    // no single term names. If one term has row 1, column 3 and another row 2, column 4, the pair
    // 1,4 also appears; for the other two kinds termHolds() drops it.
    const RowsAndColumns rc = FormulaParser::extractRowsAndColumns(side, cycle, false);
    const QList<int> rows = numbersOf(rc.rows);
    const QList<int> graphs = numbersOf(rc.columns);
    for (int n : rows) {
        if (n < 1)
            continue;
        for (int g : graphs) {
            if (g <= table.fixcols)
                continue;
            if (kind != ControlCellColors::IntraTable && !termHolds(side, cycle, kind, table, n, g))
                continue;
            // Row and column numbers start at 1 and columns include the fixed ones, while the key
            // starts at 0 in the data area: row 3, column 4 with fixcols 1 becomes "2,2". The two
            // sides are counted separately, so a cell named on both counts for each.
            counts[QString::number(n - 1) + u',' + QString::number(g - table.fixcols - 1)].add(
                kind);
        }
    }
}

} // namespace

// Each kind's base colour is first faded towards white by its own count, then weighted by its
// share of the total. One control within the table and one between tables both get strength 0.44,
// giving tints (255,255,187) and (187,222,255), which mix to (221,239,221).
CellRgb controlColour(const ControlCellColors& count)
{
    const int sum = count.total();
    if (sum <= 0)
        return CellRgb{};
    double channels[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const int c = count.count(ControlCellColors::Kind(k));
        // Strength grows from 0.44 for one control to 0.86 for four, and is full from five. The
        // 0.3 base keeps a single control visible.
        const double d = c >= 5 ? 1.0 : c <= 0 ? 0.0 : c / 5.0 * 0.7 + 0.3;
        const int base[3] = {kKinds[k].red, kKinds[k].green, kKinds[k].blue};
        const double w = double(c) / sum;
        for (int ch = 0; ch < 3; ++ch) {
            const int tint = int(std::lround(255 - (255 - base[ch]) * d));
            channels[ch] += w * tint;
        }
    }
    auto channel = [](double v) { return int(std::lround(qBound(0.0, v, 255.0))); };
    return CellRgb{channel(channels[0]), channel(channels[1]), channel(channels[2])};
}

void countControl(ControlCounts& counts, const ControlRow& control, ControlCellColors::Kind kind,
                  const ControlCountTable& table)
{
    for (const QString& side : {control.lft, control.rght}) {
        try {
            countSide(counts, side, control.cycl, kind, table);
        } catch (const std::exception&) {
            // A side that cannot be read adds nothing; the others still count.
        }
    }
}

ControlCounts countControls(const QSqlDatabase& main, const ControlCountTable& table,
                            const std::function<void(int)>& total,
                            const ControlCountProgress& progress)
{
    // The position in this array is cast to Kind below and also picks the title, so the order must
    // follow the enum.
    const QList<ControlRow> kinds[3] = {
        ControlEngine::tableControls(main, table.formId, table.tableNumber),
        ControlEngine::interTableControls(main, table.formId),
        ControlEngine::interFormControls(main),
    };
    const int all = int(kinds[0].size() + kinds[1].size() + kinds[2].size());
    if (total)
        total(all);
    ControlCounts counts;
    int position = 0;
    for (int k = 0; k < 3; ++k) {
        for (const ControlRow& control : kinds[k]) {
            ++position;
            // Reports every fifth control and the last one, before it is counted: 12 controls give
            // reports at 5, 10 and 12.
            if (progress && (position % 5 == 0 || position == all)) {
                const QString detail = control.commnt.isEmpty()
                                           ? QStringLiteral(" (%1/%2)").arg(position).arg(all)
                                           : QStringLiteral(": ") + control.commnt;
                progress(position, all, QString::fromUtf8(kKinds[k].title) + detail);
            }
            countControl(counts, control, ControlCellColors::Kind(k), table);
        }
    }
    return counts;
}

std::optional<ControlSides> readControlSides(const QSqlDatabase& main, int code)
{
    QSqlQuery q = sql::exec(
        main,
        QStringLiteral("SELECT lft, rght, reltion, commnt FROM int_control WHERE \"Код\" = ?"),
        {code});
    if (!sql::next(q))
        return std::nullopt;
    return ControlSides{q.value(0).toString(), q.value(1).toString()};
}

QList<QPoint> sideCells(const QString& side, const QString& cycleElement, int fixcols)
{
    static const QRegularExpression cut(QStringLiteral("[()*+\\-/]"));
    QList<QPoint> cells;
    const QString element = FormulaParser::upper(cycleElement);
    for (const QString& piece : FormulaParser::upper(side).split(cut)) {
        // The cycle element is appended to each piece before parsing, so an operand that lacks its
        // rows or columns can get them from it. Pieces still lacking either are skipped.
        const QString operand = piece + element;
        const ReferenceParts parts =
            FormulaParser::referenceParts(FormulaParser::bracketTables(operand));
        if (!parts.hasRows || !parts.hasColumns)
            continue;
        const QList<int> rows = numbersOf(parts.rows);
        const QList<int> graphs = numbersOf(parts.columns);
        for (int n : rows)
            for (int g : graphs)
                cells << QPoint(g - fixcols - 1, n - 1);
    }
    return cells;
}

} // namespace kds
