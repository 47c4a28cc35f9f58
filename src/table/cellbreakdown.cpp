/*
 * Lists how much each unit contributes to a cell, a data row or a data column of a table.
 * breakDown writes the heading, lets either netFigures or unitFigures add the unit lines, and
 * closes with the total line. Heading, total and stored figures count the same positions, numbered
 * from 0 by positionCount and turned into storage coordinates by storageOf, so the three must stay
 * in agreement for the fields to line up. Both figure functions append to lines and unitIds
 * together, which keeps the two lists parallel up to the total line, which has no id.
 */
#include "table/cellbreakdown.h"

#include "common/textutil.h"
#include "engine/cellarray.h"
#include "engine/formulaengine.h"
#include "engine/formulaparser.h"
#include "engine/idset.h"
#include "shell/programstate.h"
#include "storage/dialect.h"
#include "storage/sql.h"
#include "table/cellrules.h"

#include <QHash>
#include <QSqlQuery>

namespace kds {

namespace {

struct Unit {
    qint64 id = 0;
    QString name;
};

// The units of the ids that are still in the structure, in their `ind` order.
QList<Unit> unitsOf(const QSqlDatabase& main, const idset::Ids& ids, bool reports)
{
    QList<Unit> units;
    // No ids means no query at all; callers take the empty list as nothing to show.
    if (ids.isEmpty())
        return units;
    QSqlQuery q = sql::exec(main,
                            reports ? QStringLiteral("SELECT id, report FROM reports WHERE ")
                                          + dialect::inIdList(main, QStringLiteral("id"))
                                          + QStringLiteral(" ORDER BY ind, id")
                                    : QStringLiteral("SELECT id, unit FROM administration WHERE ")
                                          + dialect::inIdList(main, QStringLiteral("id"))
                                          + QStringLiteral(" ORDER BY ind, id"),
                            {idset::toJson(ids)});
    while (sql::next(q))
        units << Unit{q.value(0).toLongLong(), q.value(1).toString()};
    return units;
}

// Fixed lines are part of colcount and rowcount, so they are taken off: colcount 10 with fixcols 2
// gives 8 positions.
int positionCount(const BreakdownRequest& r)
{
    switch (r.scope) {
    case BreakdownScope::Cell:
        return 1;
    case BreakdownScope::Row:
        return r.table.colcount - r.table.fixcols;
    case BreakdownScope::Graph:
        return r.table.rowcount - r.table.fixrows;
    }
    return 0;
}

// Storage coordinates of position p.
std::pair<int, int> storageOf(const BreakdownRequest& r, int p)
{
    // Position p replaces the column in a Row breakdown and the row in a Graph breakdown; in a
    // Cell breakdown it is ignored. The fixed lines and 2 are then added: data column 0 with
    // fixcols 1 is stored as column 3.
    const int column = r.scope == BreakdownScope::Row ? p : r.column;
    const int row = r.scope == BreakdownScope::Graph ? p : r.row;
    return {column + r.table.fixcols + 2, row + r.table.fixrows + 2};
}

QString headingOf(const BreakdownRequest& r)
{
    QString heading = QStringLiteral("Подразделение");
    for (int p = 0; p < positionCount(r); ++p) {
        // True when the fields are columns, that is for Cell and Row. Columns are numbered with
        // the fixed ones counted, so position 0 with fixcols 1 reads "2", while the rows of a
        // Graph breakdown start at "1" whatever fixrows is.
        const bool graph = r.scope != BreakdownScope::Graph;
        const int position = r.scope == BreakdownScope::Cell ? r.column : p;
        heading += u'\t' + QString::number(graph ? position + r.table.fixcols + 1 : position + 1);
    }
    return heading;
}

QString totalOf(const BreakdownRequest& r)
{
    QString total = QStringLiteral("Всего");
    for (int p = 0; p < positionCount(r); ++p) {
        const int pos = r.scope == BreakdownScope::Cell ? 0 : p;
        const auto [column, row] = storageOf(r, pos);
        // The total comes from the summary handed in by the caller and is not added up from the
        // unit lines.
        const double value = r.totals ? r.totals->value(column, row) : 0.0;
        total += u'\t' + formatNumber(value, r.decimals ? 2 : 0);
    }
    return total;
}

// Outside "Net": the stored figures of the units, all positions in one grouped read.
void unitFigures(ProgramState& state, const BreakdownRequest& r, Breakdown& out)
{
    const bool terrain = state.mode == QLatin1String("Terrain");
    const idset::Ids ids = sql::parseIdList(state.selection);
    const QList<Unit> units = unitsOf(state.mainDb(), ids, terrain);
    if (units.isEmpty())
        return;
    const int positions = positionCount(r);
    // Only one coordinate varies with the position, so the first and last positions bound a strip
    // one cell wide and the two BETWEEN ranges cover exactly the wanted cells. With no positions
    // qMax keeps the last index at 0, and the range check on p below drops whatever is read.
    const auto [firstColumn, firstRow] = storageOf(r, 0);
    const auto [lastColumn, lastRow] = storageOf(r, qMax(0, positions - 1));
    QSqlQuery q = sql::exec(
        state.dataDb(),
        QStringLiteral("SELECT hospital, \"column\", \"row\", data FROM %1 WHERE year = ? AND "
                       "\"table\" = ? AND ")
                .arg(terrain ? QStringLiteral("repdata") : QStringLiteral("data"))
            + dialect::inIdList(state.dataDb(), QStringLiteral("hospital"))
            + QStringLiteral(" AND \"column\" BETWEEN ? AND ? AND \"row\" BETWEEN ? AND ?"),
        {state.workingYear, r.table.ident, idset::toJson(ids), firstColumn, lastColumn, firstRow,
         lastRow});
    // Each unit starts with one empty field per position, so a unit with few or no stored figures
    // still gives a line with the right number of tabs.
    QHash<qint64, QStringList> fields;
    for (const Unit& u : units)
        fields.insert(u.id, QStringList(positions, QString()));
    while (sql::next(q)) {
        // The query filters by the selected ids, which may include some that unitsOf did not find;
        // their figures are dropped here.
        auto it = fields.find(q.value(0).toLongLong());
        if (it == fields.end())
            continue;
        const int column = q.value(1).toInt();
        const int row = q.value(2).toInt();
        // Reverses storageOf: with fixcols 1, storage column 3 becomes position 0 of a Row
        // breakdown.
        const int p = r.scope == BreakdownScope::Row     ? column - r.table.fixcols - 2
                      : r.scope == BreakdownScope::Graph ? row - r.table.fixrows - 2
                                                         : 0;
        // A field that already holds text is kept, so a further record for the same cell does not
        // replace it.
        if (p >= 0 && p < positions && (*it)[p].isEmpty())
            (*it)[p] = formatNumber(q.value(3).toDouble());
    }
    // The hash has no order of its own, so the lines follow the unit list, which is sorted by
    // `ind`.
    for (const Unit& u : units) {
        out.lines << u.name + u'\t' + fields.value(u.id).join(u'\t');
        out.unitIds << u.id;
    }
}

// The cell's rule as the breakdown reads it: its own, or its lines' with the crossing rule's
// condition and counting mode, the primary rule's types and its condition as a second filter.
struct NetRule {
    CellRule rule;
    QString secondFilter;
};

std::optional<NetRule> netRuleOf(const QSqlDatabase& main, const BreakdownRequest& r)
{
    const int tid = r.table.ident;
    // A rule stored for the cell itself wins outright; the line rules are not even read then, and
    // the second filter stays empty.
    if (auto own = readRule(main, RuleAddress::of(tid, RuleLine::Cell, r.column, r.row)))
        return NetRule{*own, {}};
    // With scan equal to 1 the column rule is the primary one, with any other value the row rule;
    // the crossing rule is the one of the other direction.
    const RuleLine primaryLine = r.table.scan == 1 ? RuleLine::Column : RuleLine::Row;
    const RuleLine crossingLine = primaryLine == RuleLine::Row ? RuleLine::Column : RuleLine::Row;
    const auto primary = readRule(main, RuleAddress::of(tid, primaryLine, r.column, r.row));
    const auto crossing = readRule(main, RuleAddress::of(tid, crossingLine, r.column, r.row));
    // A cell without a rule of its own needs both line rules. If either is missing there is no
    // rule, and the breakdown holds just the total line.
    if (!primary || !crossing)
        return std::nullopt;
    NetRule net;
    net.rule.types = primary->types;
    net.rule.country = primary->country || crossing->country;
    net.rule.condition = crossing->condition;
    net.rule.summing = crossing->summing;
    // The primary formula is put in place of each "*" of the crossing formula: primary "A" and
    // crossing "*-B" give "A-B".
    net.rule.formula =
        FormulaParser::upper(QString(crossing->formula).replace(u'*', primary->formula));
    net.secondFilter = primary->condition;
    return net;
}

// Narrows the institutions in steps, first by type, then by the rule's condition, then by the
// second filter, and works out figures just for those that remain. A unit must pass both
// conditions of a composed rule.
void netFigures(ProgramState& state, const BreakdownRequest& r, Breakdown& out)
{
    const std::optional<NetRule> net = netRuleOf(state.mainDb(), r);
    if (!net)
        return;
    FormulaEngine engine(state);
    idset::Ids selected = engine.selectByTypes(net->rule);
    if (selected.isEmpty())
        return;
    selected = engine.filterSelection(net->rule, selected);
    if (!net->secondFilter.isEmpty() && !selected.isEmpty()) {
        // Only the condition is filled in, so this pass adds the primary line's filter and leaves
        // the other rule fields at their defaults.
        CellRule second;
        second.condition = net->secondFilter;
        selected = engine.filterSelection(second, selected);
    }
    const QList<Unit> units = unitsOf(state.mainDb(), selected, false);
    QHash<qint64, double> values;
    if (net->rule.summing) {
        const QString text = FormulaParser::bracketTables(FormulaParser::upper(net->rule.formula));
        QString term;
        double sign = 1;
        // Closes the term collected so far, using the sign that stood before it. Plain numbers and
        // empty terms add nothing to a unit, which also covers the empty term in front of a
        // leading minus.
        auto addTerm = [&] {
            const QString reference = term.trimmed();
            if (!FormulaParser::isNumberOrEmpty(reference)) {
                const QHash<qint64, double> sums = engine.termSumsByUnit(reference, selected);
                for (auto it = sums.cbegin(); it != sums.cend(); ++it)
                    values[it.key()] += sign * it.value();
            }
            term.clear();
        };
        for (QChar c : text) {
            if (c == u'+' || c == u'-') {
                // The finished term must be added before sign changes, because the operator just
                // read belongs to the next term. For "A-B" with unit sums 10 and 4, A adds 10,
                // then the sign turns negative and B brings the value to 6.
                addTerm();
                sign = c == u'+' ? 1 : -1;
            } else {
                term += c;
            }
        }
        // No operator follows the last term, so it is added here.
        addTerm();
    }
    // Units absent from values show 0: those without a sum, and under a counting rule all of them,
    // since the hash is then never filled.
    for (const Unit& u : units) {
        out.lines << u.name + u'\t' + formatNumber(values.value(u.id), net->rule.summing ? 2 : 0);
        out.unitIds << u.id;
    }
}

// Joins the titles of each box of the block that lies over the given line, in layout order: boxes
// "A" and "B" give "A: B:".
QString titlesCovering(const TableLayout& layout, TitleBlock block, int layoutIndex)
{
    QStringList texts;
    for (const TitleBox& box : layout.boxes)
        if (box.block == block && box.covers(layoutIndex))
            texts << box.title.text + u':';
    return texts.join(u' ');
}

} // namespace

Breakdown breakDown(ProgramState& state, const BreakdownRequest& request)
{
    Breakdown out;
    out.heading = headingOf(request);
    // Ф47 over a group of the administrative structure runs with the network flag but without
    // the mode: its figures come from the cell rules all the same, never from stored figures.
    if (state.mode == QLatin1String("Net") || state.networkFlag)
        netFigures(state, request, out);
    else
        unitFigures(state, request, out);
    out.lines << totalOf(request);
    return out;
}

QString breakdownMessage(const TableLayout& layout, const QString& formCaption,
                         const QString& tableCaption, int column, int row, BreakdownScope scope)
{
    const TableRecord& t = layout.table;
    QString message = formCaption + QStringLiteral(" - ") + tableCaption + QStringLiteral(" - ");
    // Titles are looked up by layout index, which is one less than the storage index: data row 0
    // with fixrows 1 is 2 here and 3 in storage.
    if (scope != BreakdownScope::Graph)
        message += titlesCovering(layout, TitleBlock::RowTitles, row + t.fixrows + 1);
    if (scope != BreakdownScope::Row)
        message += QStringLiteral(" - ")
                   + titlesCovering(layout, TitleBlock::Header, column + t.fixcols + 1);
    return message;
}

} // namespace kds
