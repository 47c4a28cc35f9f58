/*
 * Works out a grid of indicator formulas, and breaks one row of it down by the units behind the
 * total. compute replaces operands in the formula texts pass by pass, holding one table's cells at
 * a time, then reduces what is left to values. breakdown takes its totals from the values compute
 * returned, loads the cells the row needs for all units together, and evaluates each formula per
 * unit. Both share the cached parsing of references and the bounds check in referenceSum, so a
 * cell outside its table gives the same note in either.
 */
#include "indicators/indicatorcalculator.h"

#include "common/kdserror.h"
#include "engine/formulaparser.h"
#include "indicators/indicatorexpression.h"
#include "shell/programstate.h"
#include "storage/dialect.h"
#include "storage/sql.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <variant>

namespace kds {

using namespace indicatorexpr;

namespace {

// The text has a point as decimal separator whatever the locale. A value too long for the buffer
// gives "0.00", and a tiny negative such as -0.001, which would print as "-0.00", loses its sign.
QString twoDecimals(double value)
{
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    const QString text =
        error == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QStringLiteral("0.00");
    return text == QLatin1String("-0.00") ? QStringLiteral("0.00") : text;
}

// A formula that only adds and subtracts counts something (beds, visits): its whole value reads
// without ".00", as populations do; a ratio keeps its two decimals.
QString shownValue(const CellFormula& formula, const QString& value)
{
    // Only a complete number ending in ".00" is shortened: "12.00" becomes "12" when the formula
    // has neither "/" nor "*", while "12.50" and notes about cells outside a table stay as they
    // are. The suffix is added after the test, since it would keep the pattern from matching.
    static const QRegularExpression whole(QStringLiteral("^-?\\d+\\.00$"));
    const bool counts = !formula.expression.contains(u'/') && !formula.expression.contains(u'*');
    const QString text = counts && whole.match(value).hasMatch() ? value.chopped(3) : value;
    return text + formula.suffix;
}

// The pair "\r\n" goes first, so that a Windows line break becomes one space and not two. The
// callers join texts with tabs into single lines, which a line break inside a text would split.
QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

} // namespace

// Lives for one line of the breakdown. An identifier used by several columns is worked out once
// for the unit and then taken from the hash; sharing the object between units would carry one
// unit's values into another.
struct IndicatorCalculator::UnitContext {
    qint64 id = 0;
    PopulationFigures population{};
    QHash<QString, QString> identifierValues; // computed for this unit
};

// Row 0 and column 0 hold the headings and come from the grid; the other cells come from the
// computed values. Both are addressed by the same row and column numbers, so the values must
// belong to this grid.
QList<QStringList> indicatorTable(const IndicatorGrid& grid, const IndicatorValues& values)
{
    QList<QStringList> rows;
    for (int r = 0; r < grid.rowCount; ++r) {
        QStringList row;
        for (int c = 0; c < grid.columnCount; ++c)
            row << (r == 0 || c == 0 ? grid.text(r, c) : values.cell(r, c));
        rows << row;
    }
    return rows;
}

QStringList indicatorTableLines(const IndicatorGrid& grid, const IndicatorValues& values)
{
    QStringList lines;
    // The row is taken by value because its texts are changed below.
    for (QStringList row : indicatorTable(grid, values)) {
        for (QString& text : row)
            text = oneLine(text);
        lines << row.join(u'\t');
    }
    return lines;
}

QString IndicatorBreakdown::heading() const
{
    return (QStringList{kUnitHeading} + columnTitles).join(u'\t');
}

// The total line comes last and has the same layout as the units' lines: a name, then one value
// for each column of the heading.
QStringList IndicatorBreakdown::listLines() const
{
    QStringList out;
    for (const Line& line : lines)
        out << (QStringList{line.name} + line.values).join(u'\t');
    out << (QStringList{kTotal} + total).join(u'\t');
    return out;
}

IndicatorCalculator::IndicatorCalculator(const ProgramState& state, IndicatorSource source)
    : m_state(state), m_source(std::move(source))
{}

IndicatorCalculator::~IndicatorCalculator() = default;

// Identifiers and cells are kept as texts that are rewritten until no pass loads a table. Invalid
// identifiers are passed through with their original text, and cells outside the grid's row and
// column counts are left out of the result. The per-run state is reset first, so the method can be
// called again and reads the figures anew.
IndicatorValues IndicatorCalculator::compute(const IndicatorGrid& grid)
{
    m_loads = 0;
    m_done.clear();
    m_population.reset();
    QList<Identifier> identifiers;
    QStringList identifierValues; // the substituted expressions
    QHash<QString, int> identifierIndex;
    for (const IndicatorIdentifier& id : grid.identifiers) {
        const Identifier parsed = parseIdentifier(id.text);
        identifiers << parsed;
        identifierValues << parsed.expression;
        // When a name is defined twice, the first definition is the one formulas see. The later
        // one is still evaluated and listed in its own place.
        if (parsed.valid && !identifierIndex.contains(parsed.name))
            identifierIndex.insert(parsed.name, int(identifiers.size() - 1));
    }
    QList<QPair<int, int>> keys = grid.cells.keys();
    std::sort(keys.begin(), keys.end());
    QHash<QPair<int, int>, CellFormula> formulas;
    QHash<QPair<int, int>, QString> substituted;
    for (const auto& key : keys) {
        if (key.first >= grid.rowCount || key.second >= grid.columnCount)
            continue;
        formulas.insert(key, splitSuffix(grid.cells.value(key)));
        substituted.insert(key, formulas.value(key).expression);
    }
    // Captures the identifier texts by reference, so a name resolves to whatever its text has
    // become by the time of the call.
    const auto resolver = [&](const QString& operand) {
        return gridOperand(operand, identifierValues, identifierIndex);
    };

    // Each pass reads one table after another: a reference to a table other than the one
    // loaded in the pass waits for a later pass.
    do {
        // With nothing loaded, the next reference to a table not yet done picks the table for this
        // pass. With references to tables A, B and A again, the first pass loads A and replaces
        // both of its references, the second loads B, and the third loads nothing and ends the
        // loop. Each load marks its table as done, so the loop cannot go on for ever.
        m_loaded.reset();
        m_loadedInPass = false;
        for (int i = 0; i < identifiers.size(); ++i)
            if (identifiers.at(i).valid)
                identifierValues[i] = substitute(identifierValues.at(i), resolver);
        for (auto it = substituted.begin(); it != substituted.end(); ++it)
            it.value() = substitute(it.value(), resolver);
    } while (m_loadedInPass);

    IndicatorValues values;
    // Identifiers are reduced in list order. One that names an earlier identifier finds its final
    // value, while one that names a later identifier gets a number only if that text is already a
    // value. The cells are reduced after this loop because they may name any of the identifiers.
    for (int i = 0; i < identifiers.size(); ++i) {
        if (identifiers.at(i).valid)
            identifierValues[i] = reduce(substitute(identifierValues.at(i), resolver));
        values.identifiers << (identifiers.at(i).valid
                                   ? identifiers.at(i).name + u'=' + identifierValues.at(i)
                                   : grid.identifiers.at(i).text);
    }
    for (const auto& key : keys) {
        if (!substituted.contains(key))
            continue;
        values.cells.insert(key, shownValue(formulas.value(key),
                                            reduce(substitute(substituted.value(key), resolver))));
    }
    return values;
}

// Returning the operand unchanged means "not known yet": the text keeps it, and a later pass or
// the final reduction meets it again. The populations are read from the database at the first
// operand that needs them and kept until the next compute.
QString IndicatorCalculator::gridOperand(const QString& operand,
                                         const QList<QString>& identifierValues,
                                         const QHash<QString, int>& identifierIndex)
{
    switch (classify(operand)) {
    case OperandKind::Number:
        return operand;
    case OperandKind::TableReference:
        return tableOperand(operand);
    case OperandKind::Population:
        if (!m_population)
            m_population = sourcePopulation(m_state.mainDb(), m_source, m_state.workingYear);
        return populationOperand(operand, *m_population);
    case OperandKind::Name: {
        const auto it = identifierIndex.constFind(operand);
        // An identifier is put in only once its text is a finished value. Inserting an unfinished
        // expression would mix its operators with those around the name.
        if (it != identifierIndex.constEnd() && isValue(identifierValues.at(*it)))
            return identifierValues.at(*it);
        return operand;
    }
    }
    return operand;
}

// Parses an operand once and keeps the result for later passes, units and calls, which is possible
// because it depends on the text alone. Lists of rows or columns that cannot be expanded are
// recorded in listsOk instead of thrown, so one bad reference does not stop the whole grid.
const IndicatorCalculator::Reference& IndicatorCalculator::reference(const QString& operand)
{
    auto it = m_references.find(operand);
    if (it != m_references.end())
        return *it;
    const ReferenceParts parts = FormulaParser::referenceParts(operand);
    Reference ref;
    ref.named = parts.hasForm && parts.hasTable;
    ref.table = {parts.form, parts.tableNumber()};
    try {
        ref.rows = FormulaParser::expandToNumbers(parts.rows);
        ref.columns = FormulaParser::expandToNumbers(parts.columns);
        ref.listsOk = true;
    } catch (const KdsError&) {
        ref.listsOk = false;
    }
    return *m_references.insert(operand, ref);
}

QString IndicatorCalculator::tableOperand(const QString& operand)
{
    const Reference& ref = reference(operand);
    if (!ref.named)
        return operand; // no table to read it from
    const QString key = ref.table.key();
    // While a table is loaded, only its own references are answered. When none is, the first
    // reference to a table not yet done loads it. A table that cannot be found leaves the operand
    // as text.
    if (m_loaded) {
        if (m_loaded->key() != key)
            return operand; // a later pass, or a table already passed over
    } else if (m_done.contains(key) || !load(ref.table)) {
        return operand;
    }
    return cellsValue(operand, ref, m_cells);
}

QString IndicatorCalculator::populationOperand(const QString& operand,
                                               const PopulationFigures& figures) const
{
    // The last character of the operand picks one of the figures 0 to 3; digitValue gives -1 for a
    // character that is no digit, and the operand then stays as it is.
    const int which = operand.back().digitValue();
    if (which < 0 || which > 3)
        return operand;
    return QString::number(figures.at(which));
}

namespace {

// The sum of a reference's cells in the order the text evaluation adds them, or, when one of
// them lies outside the table's data area, the note the cell shows instead (as controls show
// it).
template <typename Value>
std::variant<double, QString> referenceSum(const QString& form, const QString& table,
                                           const QList<int>& columns, const QList<int>& rows,
                                           const TableBounds& b, Value value)
{
    // Graph and row numbers are shifted to stored positions by g + 1 and fixrows + r + 1. With 6
    // columns, 1 fixed column, 10 rows and 2 fixed rows, graphs 2 to 5 and rows 1 to 7 are
    // allowed, and the last of them, graph 5 and row 7, is stored at column 6 and row 10. The
    // first cell outside ends the sum, and the note names it.
    double sum = 0;
    for (int g : columns) {
        for (int r : rows) {
            if (g < b.fixcols + 1 || g > b.columns - 1 || r < 1 || r > b.rows - 1 - b.fixrows)
                return QStringLiteral("ВПТ %1%2 гр%3стр%4").arg(form, table).arg(g).arg(r);
            sum += value(g + 1, b.fixrows + r + 1);
        }
    }
    return sum;
}

// The column fills the upper 32 bits and the row the lower ones: column 3 and row 5 give
// 12884901893. The cast to unsigned keeps a negative row from spreading over the column's bits.
// The condition in loadBreakdownTables builds the same number in SQL, so the two must change
// together.
qint64 storageKey(int column, int row) { return (qint64(column) << 32) | quint32(row); }

} // namespace

QString IndicatorCalculator::cellsValue(const QString& operand, const Reference& ref,
                                        const CellArray& cells) const
{
    if (!ref.listsOk)
        return operand;
    const auto sum = referenceSum(ref.table.form, ref.table.table, ref.columns, ref.rows,
                                  cells.bounds(), [&](int c, int r) { return cells.value(c, r); });
    if (const QString* outside = std::get_if<QString>(&sum))
        return *outside;
    return twoDecimals(std::get<double>(sum));
}

// A unit without figures in the table and a cell without a slot both read as 0, so a unit that
// reported nothing still gets a sum.
double IndicatorCalculator::BreakdownFigures::value(qint64 unit, int column, int row) const
{
    const auto slot = slotOf.constFind(storageKey(column, row));
    const auto values = units.constFind(unit);
    return slot == slotOf.constEnd() || values == units.constEnd() ? 0.0 : values->at(*slot);
}

// The counterpart of cellsValue for one unit, reading the figures loadBreakdownTables has
// gathered. A table that was not loaded there leaves the operand as text.
QString IndicatorCalculator::breakdownCellsValue(const QString& operand, const Reference& ref,
                                                 qint64 unit) const
{
    const auto figures = m_breakdownFigures.constFind(ref.table.key());
    if (!ref.named || !ref.listsOk || figures == m_breakdownFigures.constEnd())
        return operand;
    const auto sum =
        referenceSum(ref.table.form, ref.table.table, ref.columns, ref.rows, figures->bounds,
                     [&](int c, int r) { return figures->value(unit, c, r); });
    if (const QString* outside = std::get_if<QString>(&sum))
        return *outside;
    return twoDecimals(std::get<double>(sum));
}

// Gives no number wherever the text form would be the bare operand or a note about a cell outside
// the table. unitValue then falls back to the text evaluation, which can show them.
std::optional<double> IndicatorCalculator::breakdownCellsNumber(const Reference& ref,
                                                                qint64 unit) const
{
    const auto figures = m_breakdownFigures.constFind(ref.table.key());
    if (!ref.named || !ref.listsOk || figures == m_breakdownFigures.constEnd())
        return std::nullopt;
    const auto sum =
        referenceSum(ref.table.form, ref.table.table, ref.columns, ref.rows, figures->bounds,
                     [&](int c, int r) { return figures->value(unit, c, r); });
    if (!std::holds_alternative<double>(sum))
        return std::nullopt;
    // The value its text reads back as: two decimals.
    const double value = roundedToTwoDecimals(std::get<double>(sum));
    return std::isnan(value) ? std::nullopt : std::optional<double>(value);
}

bool IndicatorCalculator::load(const TableKey& table)
{
    const Catalogues& cat = m_state.catalogues;
    // A table missing from the catalogue is refused before any state changes, so the pass stays
    // free to load another one.
    const TableBounds bounds = cat.tableBounds(table.form, table.table);
    if (!bounds.found())
        return false;
    m_cells = CellArray(bounds);
    m_loaded = table;
    m_loadedInPass = true;
    m_done.insert(table.key());
    ++m_loads;
    const bool types = m_source.mode == IndicatorSource::Mode::Types;
    // The statement is prepared once and run again for each table. Its text depends on the mode
    // but not on the table: in the mode Types it adds up the selection from data, otherwise it
    // reads a single unit from repdata. The last bound value has to match, a JSON list in the
    // first case and one id in the second.
    if (!m_loadStatement) {
        const QString text =
            types ? QStringLiteral("SELECT \"column\", \"row\", ")
                        + dialect::sum(m_state.dataDb(), QStringLiteral("data"))
                        + QStringLiteral(" FROM data WHERE year = ? AND \"table\" = ? AND ")
                        + dialect::inIdList(m_state.dataDb(), QStringLiteral("hospital"))
                        + QStringLiteral(" GROUP BY \"column\", \"row\"")
                  : QStringLiteral("SELECT \"column\", \"row\", data FROM repdata WHERE year = ? "
                                   "AND \"table\" = ? AND hospital = ?");
        m_loadStatement = std::make_unique<QSqlQuery>(sql::prepare(m_state.dataDb(), text));
    }
    const QVariant unit =
        types ? QVariant(idset::toJson(m_source.selection)) : QVariant(m_source.unit);
    sql::run(*m_loadStatement, {m_state.workingYear, cat.tableId(table.form, table.table), unit});
    while (sql::next(*m_loadStatement))
        m_cells.add(m_loadStatement->value(0).toInt(), m_loadStatement->value(1).toInt(),
                    m_loadStatement->value(2).toDouble());
    return true;
}

// For Terrain the lines are the incoming reports of the unit, otherwise the selected entries of
// administration. The lines follow the order of the ids, not that of the query, and an id with no
// row in the database gets no line.
QList<IndicatorBreakdown::Line> IndicatorCalculator::breakdownUnits() const
{
    const bool terrain = m_source.mode == IndicatorSource::Mode::Terrain;
    // Ids are used whole, however many digits they have.
    const idset::Ids ids =
        terrain ? incomingReports(m_state.mainDb(), m_source.unit) : m_source.selection;
    QSqlQuery q =
        sql::exec(m_state.mainDb(),
                  terrain ? QStringLiteral("SELECT id, report FROM reports WHERE ")
                                + dialect::inIdList(m_state.mainDb(), QStringLiteral("id"))
                          : QStringLiteral("SELECT id, unit FROM administration WHERE ")
                                + dialect::inIdList(m_state.mainDb(), QStringLiteral("id")),
                  {idset::toJson(ids)});
    QHash<qint64, QString> names;
    while (sql::next(q))
        names.insert(q.value(0).toLongLong(), q.value(1).toString());
    QList<IndicatorBreakdown::Line> lines;
    for (qint64 id : ids)
        if (names.contains(id))
            lines.append({id, names.value(id), {}});
    return lines;
}

// First collects the table references of the texts, then runs one query per table for all units
// together. The figures go to m_breakdownFigures, so this must come before any unitValue call of
// the breakdown.
void IndicatorCalculator::loadBreakdownTables(const QStringList& texts, const idset::Ids& units)
{
    QList<TableKey> tables;
    QHash<QString, QList<const Reference*>> references; // per table key
    QSet<QString> seenOperands;
    // The substitution is used only to visit the operands: the callback returns each one unchanged
    // and the resulting text is dropped.
    for (const QString& text : texts)
        substitute(text, [&](const QString& operand) {
            if (classify(operand) == OperandKind::TableReference
                && !seenOperands.contains(operand)) {
                seenOperands.insert(operand);
                const Reference& ref = reference(operand);
                if (ref.named) {
                    if (!references.contains(ref.table.key()))
                        tables << ref.table;
                    references[ref.table.key()] << &ref;
                }
            }
            return operand;
        });
    const Catalogues& cat = m_state.catalogues;
    QSqlQuery q = sql::prepare(
        m_state.dataDb(),
        QStringLiteral("SELECT hospital, \"column\", \"row\", data FROM %1 WHERE year = ? AND "
                       "\"table\" = ? AND ")
                .arg(m_source.breakdownFiguresTable())
            + dialect::inIdList(m_state.dataDb(), QStringLiteral("hospital"))
            + QStringLiteral(" AND ")
            + dialect::inIdList(m_state.dataDb(),
                                QStringLiteral("(CAST(\"column\" AS bigint) << 32 | \"row\")")));
    const QString unitsJson = idset::toJson(units);
    for (const TableKey& table : tables) {
        const TableBounds bounds = cat.tableBounds(table.form, table.table);
        if (!bounds.found())
            continue;
        CellArray(bounds, table.form + QStringLiteral("Т") + table.table); // refuses a damaged size
        BreakdownFigures& figures = m_breakdownFigures[table.key()];
        figures.bounds = bounds;
        // Only the cells the references name are kept, each unit's in one small vector.
        for (const Reference* ref : references.value(table.key()))
            if (ref->listsOk)
                for (int g : ref->columns)
                    for (int r : ref->rows) {
                        const qint64 key = storageKey(g + 1, bounds.fixrows + r + 1);
                        // The current size is the next free slot, so slots run 0, 1, 2 without
                        // gaps, and a cell named by several references gets just one. Cells
                        // outside the table may get a slot too, but referenceSum returns its note
                        // before reading them.
                        if (!figures.slotOf.contains(key))
                            figures.slotOf.insert(key, int(figures.slotOf.size()));
                    }
        // Taken after all references are entered, since each unit's vector is created with this
        // length and indexed by slot.
        const size_t slotCount = size_t(figures.slotOf.size());
        m_breakdownTables << cat.tableId(table.form, table.table);
        // The database leaves out the cells no reference names.
        sql::run(q,
                 {m_state.workingYear, cat.tableId(table.form, table.table), unitsJson,
                  idset::toJson(idset::Ids(figures.slotOf.keyBegin(), figures.slotOf.keyEnd()))});
        ++m_breakdownQueries;
        qint64 lastUnit = 0;
        std::vector<double>* values = nullptr;
        while (sql::next(q)) {
            const auto slot =
                figures.slotOf.constFind(storageKey(q.value(1).toInt(), q.value(2).toInt()));
            if (slot == figures.slotOf.constEnd())
                continue;
            // The index gives a unit's rows together.
            const qint64 unit = q.value(0).toLongLong();
            // The pointer is looked up again only when the unit changes, and insertions happen
            // only at that point, just before it is set anew. A unit whose rows were not together
            // would still be added to its existing vector.
            if (!values || unit != lastUnit) {
                lastUnit = unit;
                auto it = figures.units.find(unit);
                if (it == figures.units.end())
                    it = figures.units.insert(unit, std::vector<double>(slotCount, 0.0));
                values = &*it;
            }
            (*values)[size_t(*slot)] += q.value(3).toDouble();
        }
    }
}

// Resolves an operand for one unit, working out identifiers on demand by calling unitValue, which
// calls back here for the operands inside them. A result that is no value is cached as well, so it
// is not tried again, but the text then keeps the identifier's name.
QString IndicatorCalculator::unitOperand(const QString& operand, UnitContext& unit,
                                         QSet<QString>& visiting)
{
    switch (classify(operand)) {
    case OperandKind::Number:
        return operand;
    case OperandKind::TableReference:
        return breakdownCellsValue(operand, reference(operand), unit.id);
    case OperandKind::Population:
        return populationOperand(operand, unit.population);
    case OperandKind::Name: {
        if (const auto known = unit.identifierValues.constFind(operand);
            known != unit.identifierValues.constEnd())
            return isValue(*known) ? *known : operand;
        if (visiting.contains(operand))
            return operand; // an identifier that needs itself stays a name
        const auto text = m_identifierTexts.constFind(operand);
        if (text == m_identifierTexts.constEnd())
            return operand;
        // Must be set before the call below. With A = B + 1 and B = A + 1, asking for A evaluates
        // B, which meets A in this set and gets the bare name back instead of recursing without
        // end.
        visiting.insert(operand);
        const QString value = unitValue(*text, unit, visiting);
        visiting.remove(operand);
        unit.identifierValues.insert(operand, value);
        return isValue(value) ? value : operand;
    }
    }
    return operand;
}

// The number an operand's text stands for once substituted, as the text reduction reads it; none
// when the text is no unsigned number (the reduction then reads it otherwise).
std::optional<double> IndicatorCalculator::unitNumber(const QString& operand, UnitContext& unit,
                                                      QSet<QString>& visiting)
{
    if (classify(operand) == OperandKind::TableReference)
        return breakdownCellsNumber(reference(operand), unit.id);
    // Goes through the text so that identifiers share the unit's cache with the text evaluation.
    const QString text = unitOperand(operand, unit, visiting);
    if (!FormulaParser::isNumber(text))
        return std::nullopt;
    try {
        return FormulaParser::toNumber(text);
    } catch (const KdsError&) {
        return std::nullopt;
    }
}

// The expression must already be normalized; breakdown sees to that for the cells and for the
// identifiers' texts. Numbers are tried first, and the text evaluation takes over when the
// expression is not plain arithmetic, an operand is no number or arithmeticValue gives no result.
QString IndicatorCalculator::unitValue(const QString& expression, UnitContext& unit,
                                       QSet<QString>& visiting)
{
    // Plain arithmetic is worked out on numbers; the text evaluation stays for everything else
    // and for whatever the numbers cannot answer as the texts would.
    auto plain = m_plainExpressions.find(expression);
    if (plain == m_plainExpressions.end())
        plain = m_plainExpressions.insert(expression, plainExpression(expression));
    if (plain->arithmetic.usable) {
        QVarLengthArray<double, 32> values;
        bool numbers = true;
        // The values must stand in the order of the operands, as arithmeticValue gets them by
        // position. One operand without a number is enough to give up this way.
        for (const QString& operand : std::as_const(plain->operands)) {
            const std::optional<double> v = unitNumber(operand, unit, visiting);
            if (!v) {
                numbers = false;
                break;
            }
            values.append(*v);
        }
        double value = 0;
        if (numbers && arithmeticValue(plain->arithmetic, values, value))
            return twoDecimalsText(value);
    }
    return reduce(substituteNormalized(
        expression, [&](const QString& operand) { return unitOperand(operand, unit, visiting); }));
}

// A column of 1 or more gives that column alone, anything lower gives all of them. The values must
// come from compute for the same grid, because the totals are copied from them and not added up
// from the lines: a ratio's total is not the sum of the units' ratios.
IndicatorBreakdown IndicatorCalculator::breakdown(const IndicatorGrid& grid,
                                                  const IndicatorValues& values, int row,
                                                  int column)
{
    m_grid = &grid;
    m_breakdownQueries = 0;
    m_breakdownFigures.clear();
    m_plainExpressions.clear();
    m_breakdownTables.clear();
    m_identifierTexts.clear();
    for (const IndicatorIdentifier& id : grid.identifiers) {
        const Identifier parsed = parseIdentifier(id.text);
        // The first definition of a name wins, as in compute; otherwise the lines and the total
        // could rest on different formulas.
        if (parsed.valid && !m_identifierTexts.contains(parsed.name))
            m_identifierTexts.insert(parsed.name, normalize(parsed.expression));
    }
    IndicatorBreakdown result;
    if (column >= 1)
        result.columns << column;
    else
        for (int c = 1; c < grid.columnCount; ++c)
            result.columns << c;
    for (int c : result.columns) {
        result.columnTitles << oneLine(grid.columnTitles.value(c));
        result.total << values.cell(row, c);
    }
    result.lines = breakdownUnits();
    idset::Ids ids;
    for (const IndicatorBreakdown::Line& line : result.lines)
        ids << line.unit;

    // Only the tables the row needs: its formulas and the identifiers they name, in turn.
    QStringList texts;
    for (int c : result.columns)
        texts << splitSuffix(grid.cell(row, c)).expression;
    QSet<QString> named;
    // The list grows while it is walked, which is why it is indexed and each text copied. For a
    // cell A/B with A = C*2, the texts of A and B are added first and that of C when A's turn
    // comes. Each name is added once, so identifiers that name each other do not keep the loop
    // running.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString text = texts.at(i); // the list grows below
        substitute(text, [&](const QString& operand) {
            const auto it = m_identifierTexts.constFind(operand);
            if (classify(operand) == OperandKind::Name && it != m_identifierTexts.constEnd()
                && !named.contains(operand)) {
                named.insert(operand);
                texts << *it;
            }
            return operand;
        });
    }
    loadBreakdownTables(texts, ids);
    m_unitPopulations = unitPopulations(m_state.mainDb(), m_source, ids, m_state.workingYear);
    ++m_breakdownQueries;

    // Suffixes are split off and expressions normalized once here, not again for every unit. An
    // empty cell is kept as a gap, so that each line has as many values as there are columns.
    QList<std::optional<CellFormula>> cells;
    for (int c : result.columns) {
        const QString formula = grid.cell(row, c);
        if (formula.isEmpty()) {
            cells << std::nullopt;
            continue;
        }
        CellFormula cell = splitSuffix(formula);
        cell.expression = normalize(cell.expression);
        cells << cell;
    }
    const int total = int(result.lines.size());
    int done = 0;
    for (IndicatorBreakdown::Line& line : result.lines) {
        // Reported before a unit is worked out, with the number already finished: for three units
        // 0, 1 and 2, then 3 of 3 with an empty name after the loop.
        if (m_breakdownProgress)
            m_breakdownProgress(done++, total, line.name);
        UnitContext unit{line.unit, m_unitPopulations.value(line.unit), {}};
        for (const std::optional<CellFormula>& cell : cells) {
            if (!cell) {
                line.values << QString();
                continue;
            }
            // Starts empty for each cell, as it describes only the chain of identifiers being
            // worked out at the moment.
            QSet<QString> visiting;
            line.values << shownValue(*cell, unitValue(cell->expression, unit, visiting));
        }
    }
    if (m_breakdownProgress)
        m_breakdownProgress(total, total, QString());
    m_grid = nullptr;
    return result;
}

} // namespace kds
