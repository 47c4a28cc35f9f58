/*
 * Recalculates the cells of a table from its rules, or sums the figures of the selected
 * institutions into them, and stores the result for one unit. For a rule, the institutions are
 * chosen by type, narrowed by country and condition, and then either counted or used as the set
 * over which the formula sums stored figures. Both ways of filling work on the array m_cells,
 * which writeTableBack saves, so filling must come first. Two pieces of state tie the steps
 * together: m_selected holds the set filtered last, and m_ref holds the parts of the last
 * reference, which later references inherit. The order in which rules and terms are worked through
 * therefore affects the result.
 */
#include "engine/formulaengine.h"

#include "common/kdserror.h"
#include "common/tablelimits.h"
#include "common/textutil.h"
#include "engine/conditionevaluator.h"
#include "engine/formulaparser.h"
#include "shell/programstate.h"
#include "storage/batchinsert.h"
#include "storage/dialect.h"
#include "storage/figureaudit.h"
#include "storage/sql.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace kds {

namespace {

const QString kForm = QStringLiteral("Ф");

// A relation written in a condition, as a fixed SQL operator.
QString relationOperator(const QString& written)
{
    // Only a text from this fixed list is returned, because the operator is placed in the SQL text
    // itself and cannot be bound like a number.
    static const QStringList known{"<=", ">=", "<>", "<", ">", "="};
    return known.contains(written) ? written : QString();
}

// "100<" before the figure, or ">0" after it: the relation and its number, so that the
// number is bound and only a known operator reaches the statement.
struct Comparison {
    QString op;
    double value = 0;
    bool present() const { return !op.isEmpty(); }
};

// An empty text means no comparison and gives one that is not present. "100<" with numberFirst
// gives the operator < and the value 100, later used as 100 < data; ">0" without it gives data >
// 0. A text that does not match as a whole throws, so no half-read condition reaches a query.
Comparison parseComparison(const QString& text, bool numberFirst, const QString& primitive)
{
    if (text.isEmpty())
        return {};
    static const QRegularExpression before(QStringLiteral("^(-?[0-9.]+)(<=|>=|<>|<|>|=)$"));
    static const QRegularExpression after(QStringLiteral("^(<=|>=|<>|<|>|=)(-?[0-9.]+)$"));
    const auto m = (numberFirst ? before : after).match(text);
    if (!m.hasMatch())
        throw KdsError(QStringLiteral("Невозможно разобрать условие \"%1\"").arg(primitive));
    const QString number = m.captured(numberFirst ? 1 : 2);
    return {relationOperator(m.captured(numberFirst ? 2 : 1)), FormulaParser::toNumber(number)};
}

// The comma keeps column 1, row 12 apart from column 11, row 2.
QString cellKey(int column, int row) { return QStringLiteral("%1,%2").arg(column).arg(row); }

} // namespace

// The selection is parsed here, so the engine works with the list as it stood when it was
// constructed.
FormulaEngine::FormulaEngine(ProgramState& state)
    : m_state(state), m_selection(sql::parseIdList(state.selection))
{}

FormulaEngine::~FormulaEngine() = default;

// The text is used only when the key is new. Whatever makes the text or the database differ must
// therefore show in the key, or a statement prepared for another query would run. The returned
// reference points to the query behind the shared pointer, so it stays good when the hash grows.
QSqlQuery& FormulaEngine::statement(const QString& key, const QString& text, bool onMain)
{
    auto it = m_statements.find(key);
    if (it == m_statements.end())
        it = m_statements.insert(key, std::make_shared<QSqlQuery>(sql::prepare(
                                          onMain ? m_state.mainDb() : m_state.dataDb(), text)));
    return **it;
}

QList<CellRule> FormulaEngine::readRules(const QSqlDatabase& main, int tableIdent)
{
    QSqlQuery q = sql::exec(main,
                            QStringLiteral("SELECT \"row\", \"column\", type, formula, condition, "
                                           "koeff, country, midle, types FROM conditions "
                                           "WHERE tid = ? ORDER BY \"row\", \"column\""),
                            {tableIdent});
    QList<CellRule> rules;
    while (sql::next(q)) {
        CellRule r;
        r.row = q.value(0).toInt();
        r.column = q.value(1).toInt();
        r.summing = q.value(2).toInt() != 0;
        r.formula = q.value(3).toString();
        r.condition = q.value(4).toString();
        // A null coefficient stays unset, which formulaValue treats like 0 and refuses.
        if (!q.value(5).isNull())
            r.koeff = q.value(5).toInt();
        r.country = q.value(6).toInt() != 0;
        r.midle = q.value(7).toInt() != 0;
        r.types = q.value(8).toString();
        rules << r;
    }
    return rules;
}

// Works in two stages. Rules for single cells come first and claim their cells; then each
// whole-column rule is crossed with each whole-row rule, and claimed cells are skipped. Rule
// positions count from 0 within the data area: with 1 fixed column and 2 fixed rows, the rule at
// column 0, row 0 is stored in column 3, row 4 and shown as row 1, column 2. An unknown ident
// throws before anything is touched.
void FormulaEngine::recalculateTable(int tableIdent, const ProgressLabel& label,
                                     const QString& labelPrefix)
{
    const Catalogues& cat = m_state.catalogues;
    const int index = cat.tableIndexOfIdent(tableIdent);
    if (index < 0)
        throw KdsError(QStringLiteral("Таблица с кодом %1 не найдена").arg(tableIdent));
    const auto& m = cat.tableMatrix.at(index);
    const int fc = m[Catalogues::FixCols], fr = m[Catalogues::FixRows];
    const int dataColumns = m[Catalogues::ColCount] - fc, dataRows = m[Catalogues::RowCount] - fr;
    const TableBounds bounds{m[Catalogues::ColCount] + 1, m[Catalogues::RowCount] + 1, fc, fr};
    if (m_cells.bounds() != bounds)
        createCells(bounds, cat.tables.value(index));
    // References must not inherit a form or table from the table calculated before; within this
    // table they carry over from rule to rule.
    m_ref = {};
    m_selected.clear();

    auto show = [&](int column, int row) {
        if (label)
            label(labelPrefix
                  + QStringLiteral("строка%1 графа%2").arg(row + 1).arg(column + fc + 1));
    };
    auto inColumns = [&](int c) { return c >= 0 && c < dataColumns; };
    auto inRows = [&](int r) { return r >= 0 && r < dataRows; };

    const QList<CellRule> rules = readRules(m_state.mainDb(), tableIdent);
    QSet<QString> ruleCells;
    for (const CellRule& rule : rules) {
        // Rules with -1 for the row or column drop out here and are taken up in the second stage;
        // positions beyond the table are passed over in both.
        if (!inRows(rule.row) || !inColumns(rule.column))
            continue;
        show(rule.column, rule.row);
        const idset::Ids candidates = selectByTypes(rule);
        if (!candidates.isEmpty())
            storeRuleValue(rule, rule.column + fc + 2, rule.row + fr + 2, QString(),
                           filterSelection(rule, candidates));
        // The cell is claimed even when no institution matched, so the crossing rules do not fill
        // it instead.
        ruleCells.insert(cellKey(rule.column, rule.row));
    }

    // The Scan setting decides which direction leads. The leading rule chooses the institutions by
    // its types and supplies the text for "*" in the formula of the crossing rule; the types of
    // the crossing rule are not consulted.
    const bool columnsPrimary = m[Catalogues::Scan] == 1;
    QList<CellRule> wholeColumns, wholeRows;
    for (const CellRule& rule : rules) {
        if (rule.row == -1 && inColumns(rule.column))
            wholeColumns << rule;
        else if (rule.column == -1 && inRows(rule.row))
            wholeRows << rule;
    }
    std::stable_sort(wholeColumns.begin(), wholeColumns.end(),
                     [](const CellRule& a, const CellRule& b) { return a.column < b.column; });
    const QList<CellRule>& primary = columnsPrimary ? wholeColumns : wholeRows;
    const QList<CellRule>& crossing = columnsPrimary ? wholeRows : wholeColumns;
    for (const CellRule& p : primary) {
        idset::Ids candidates = selectByTypes(p);
        if (candidates.isEmpty())
            continue;
        if (!p.condition.isEmpty()) {
            // The leading condition is evaluated once here, and each crossing rule then narrows a
            // copy of the result, so one crossing rule does not affect the set of the next.
            candidates = filterSelection(p, candidates);
            if (candidates.isEmpty())
                continue;
        }
        for (const CellRule& x : crossing) {
            const int column = columnsPrimary ? p.column : x.column;
            const int row = columnsPrimary ? x.row : p.row;
            if (ruleCells.contains(cellKey(column, row)))
                continue;
            show(column, row);
            const idset::Ids selectedSet = filterSelection(x, candidates);
            // With nobody left after filtering, nothing is stored and the cell keeps its value.
            if (!selectedSet.isEmpty())
                storeRuleValue(x, column + fc + 2, row + fr + 2, p.formula, selectedSet);
        }
    }
}

// A rule that does not sum stores the number of institutions. For a summing rule formulaValue
// reads m_selected rather than selectedSet, so filterSelection must be the last filter run before
// this call; both callers pass its result.
void FormulaEngine::storeRuleValue(const CellRule& rule, int column, int row,
                                   const QString& substitute, const idset::Ids& selectedSet)
{
    const double value =
        rule.summing ? formulaValue(rule, substitute) : static_cast<double>(selectedSet.size());
    m_cells.set(column, row, value);
}

idset::Ids FormulaEngine::selectByTypes(const CellRule& rule)
{
    // The last character is cut off before the text is read, so "*," counts as "*".
    const QString types = rule.types.left(rule.types.size() - 1).trimmed();
    // The selection is taken as it is, without a query; the country flag is then left to
    // filterSelection.
    if (types == QLatin1String("*"))
        return m_selection;
    QString text = QStringLiteral("SELECT id FROM administration WHERE ")
                   + dialect::inIdList(m_state.mainDb(), QStringLiteral("medicaltype"));
    // The key gains a letter for each optional condition, so the four possible texts are kept as
    // separate statements. The values are added in the order of their placeholders, and the
    // country condition has none.
    QString key = QStringLiteral("types");
    QVariantList values{idset::toJson(sql::parseIdList(types))};
    if (rule.country) {
        text += QStringLiteral(" AND country <> 0");
        key += u'c';
    }
    // An empty selection adds no restriction here: the institutions of the given types are then
    // taken from the whole table.
    if (!m_selection.isEmpty()) {
        text += QStringLiteral(" AND ") + dialect::inIdList(m_state.mainDb(), QStringLiteral("id"));
        key += u's';
        values << idset::toJson(m_selection);
    }
    QSqlQuery& q = statement(key, text + QStringLiteral(" ORDER BY ind"), true);
    sql::run(q, values);
    idset::Ids ids;
    while (sql::next(q))
        ids << q.value(0).toLongLong();
    return ids;
}

// Narrows the candidates by the country flag first and by the condition second, so the condition
// is evaluated only for institutions still in the set. It also leaves the result in m_selected,
// even when empty, for the formula that follows.
idset::Ids FormulaEngine::filterSelection(const CellRule& rule, const idset::Ids& candidates)
{
    idset::Ids set = candidates;
    if (rule.country && !set.isEmpty()) {
        QSqlQuery& q = statement(QStringLiteral("country"),
                                 QStringLiteral("SELECT id FROM administration WHERE country <> 0 "
                                                "AND ")
                                     + dialect::inIdList(m_state.mainDb(), QStringLiteral("id"))
                                     + QStringLiteral(" ORDER BY ind"),
                                 true);
        sql::run(q, {idset::toJson(set)});
        set.clear();
        while (sql::next(q))
            set << q.value(0).toLongLong();
    }
    if (!set.isEmpty() && !rule.condition.isEmpty()) {
        // The evaluator takes the condition apart and calls back for each primitive with the set
        // it is to be tested on.
        ConditionEvaluator evaluator(
            [this](const QString& primitive, const idset::Ids& base) {
                return evaluatePrimitive(primitive, base);
            },
            m_state.prompt);
        set = evaluator.evaluate(rule.condition, set);
    }
    m_selected = set;
    return set;
}

// Puts the leading formula in place of "*", then sums the terms, divides by the coefficient,
// averages if asked and rounds. With terms adding up to 300, a coefficient of 10 and an average
// over 4 institutions, the steps give 30, then 7.5, and 8 with rounding on.
double FormulaEngine::formulaValue(const CellRule& rule, const QString& substitute)
{
    QString text = rule.formula;
    text.replace(u'*', substitute);
    text = FormulaParser::bracketTables(FormulaParser::upper(text));
    // A plain number is the value as written: coefficient, average and rounding are not applied,
    // so such a rule needs no coefficient.
    if (FormulaParser::isNumberOrEmpty(text))
        return FormulaParser::toNumber(text);

    double value = 0;
    QString term;
    double sign = 1;
    for (QChar c : text) {
        // A sign closes the term before it and sets the sign of the next one. For A-B+C, A is
        // added at the minus, B is subtracted at the plus, and C is added after the loop, where no
        // sign follows to close it.
        if (c == u'+' || c == u'-') {
            value += sign * termSum(term);
            sign = c == u'+' ? 1 : -1;
            term.clear();
        } else {
            term += c;
        }
    }
    value += sign * termSum(term);

    if (rule.koeff.value_or(0) == 0)
        throw KdsError(QStringLiteral("Деление на ноль: коэффициент формулы \"%1\" равен 0")
                           .arg(rule.formula));
    value /= *rule.koeff;
    if (rule.midle) {
        if (m_selected.isEmpty())
            throw KdsError(QStringLiteral("Деление на ноль: среднее по пустому набору учреждений "
                                          "в формуле \"%1\"")
                               .arg(rule.formula));
        value /= static_cast<double>(m_selected.size());
    }
    if (rounding)
        value = std::nearbyint(value); // halves go to the even neighbour
    return value;
}

int FormulaEngine::formIdOf(const QString& formName)
{
    auto it = m_formIds.find(formName);
    if (it == m_formIds.end())
        it = m_formIds.insert(formName, formIdByName(m_state.mainDb(), formName));
    return *it;
}

// A form id of -1 gives an empty description without a lookup. Other answers are cached, including
// those for tables the catalogue does not have, so a change of the catalogue is not seen for a
// table already asked for.
FormulaEngine::TableInfo FormulaEngine::tableOf(int formId, const QString& tableNumber)
{
    if (formId == -1)
        return {};
    const QString key = QStringLiteral("%1%2").arg(formId).arg(tableNumber);
    auto it = m_tables.find(key);
    if (it == m_tables.end()) {
        const Catalogues& cat = m_state.catalogues;
        TableInfo info;
        info.bounds = cat.tableBoundsByFormId(formId, tableNumber);
        info.ident = cat.tableIdByFormId(QString::number(formId), tableNumber);
        it = m_tables.insert(key, info);
    }
    return *it;
}

// Overwrites only the parts that the reference names and leaves the others from the reference
// before. After one that names form, table, row 3 and column 4, a reference with only column 5
// reads row 3 of the same table. The form and table are set first because the row shift depends on
// the table's fixed rows.
void FormulaEngine::resolveReference(const QString& reference)
{
    const ReferenceParts parts = FormulaParser::referenceParts(reference);
    if (parts.hasForm)
        m_ref.formId = formIdOf(parts.form);
    if (parts.hasTable)
        m_ref.tableCode = parts.tableNumber();
    // No reference since the last reset has named a form, so there is nothing to inherit.
    if (!m_ref.formId)
        throw KdsError(QStringLiteral("Не указана форма в ссылке \"%1\"").arg(reference));
    const TableInfo table = tableOf(*m_ref.formId, m_ref.tableCode);
    if (parts.hasRows) {
        m_ref.rows = FormulaParser::expandToNumbers(parts.rows);
        // Written row 4 in a table with 2 fixed rows becomes storage row 7. Lists inherited from
        // an earlier reference are already storage numbers, so the shift belongs inside the branch
        // that reads a new list.
        for (int& r : m_ref.rows)
            r += table.bounds.fixrows + 1;
    }
    if (parts.hasColumns) {
        m_ref.columns = FormulaParser::expandToNumbers(parts.columns);
        for (int& c : m_ref.columns)
            c += 1;
    }
}

// Numbers outside the range are dropped without an error, so a reference partly beyond the table
// still uses the cells that exist.
QList<int> FormulaEngine::inBounds(const QList<int>& list, int first, int last) const
{
    QList<int> out;
    for (int n : list)
        if (n >= first && n <= last)
            out << n;
    return out;
}

// Sums the referenced cells over the institutions in m_selected for the working year. Nobody
// selected, an unknown table or no cell within bounds gives 0 without a query. The reference is
// resolved before the last two are tested, so later terms inherit its parts even when this one
// adds nothing.
double FormulaEngine::termSum(const QString& reference)
{
    if (m_selected.isEmpty())
        return 0;
    resolveReference(reference);
    const TableInfo table = tableOf(*m_ref.formId, m_ref.tableCode);
    if (table.ident < 0)
        return 0;
    const QList<int> columns =
        inBounds(m_ref.columns, table.bounds.firstDataColumn(), table.bounds.columns);
    const QList<int> rows = inBounds(m_ref.rows, table.bounds.firstDataRow(), table.bounds.rows);
    if (columns.isEmpty() || rows.isEmpty())
        return 0;
    QSqlQuery& q =
        statement(QStringLiteral("termsum"),
                  QStringLiteral("SELECT ") + dialect::sum(m_state.dataDb(), QStringLiteral("data"))
                      + QStringLiteral(" FROM data WHERE year = ? AND \"table\" = ? AND ")
                      + dialect::inIdList(m_state.dataDb(), QStringLiteral("hospital"))
                      + QStringLiteral(" AND ")
                      + dialect::inIdList(m_state.dataDb(), QStringLiteral("\"column\""))
                      + QStringLiteral(" AND ")
                      + dialect::inIdList(m_state.dataDb(), QStringLiteral("\"row\"")),
                  false);
    sql::run(q, {m_state.workingYear, table.ident, idset::toJson(m_selected),
                 idset::toJson(columns), idset::toJson(rows)});
    const double sum = sql::next(q) ? q.value(0).toDouble() : 0.0;
    // Only one row is read, so the result is released by hand before the cached statement waits
    // for its next use.
    q.finish();
    return sum;
}

// Finds the institutions with at least one cell that meets the primitive. In a primitive with "5<"
// before the form and "<=10" after the reference, a single cell must satisfy both 5 < data and
// data <= 10. Like a formula term, the reference goes through m_ref, so it inherits missing parts
// and passes its own on.
idset::Ids FormulaEngine::evaluatePrimitive(const QString& primitive, const idset::Ids& base)
{
    const qsizetype form = primitive.indexOf(kForm);
    qsizetype compare = -1;
    // The search starts at the form letter, so the relation of the part before it is not mistaken
    // for the one after the reference.
    for (qsizetype i = form; i < primitive.size(); ++i)
        if (primitive.at(i) == u'<' || primitive.at(i) == u'=' || primitive.at(i) == u'>') {
            compare = i;
            break;
        }
    const QString prefixText = primitive.left(form);
    const QString reference = primitive.mid(form, compare < 0 ? -1 : compare - form);
    const QString comparisonText = compare < 0 ? QString() : primitive.mid(compare);
    // writeTableBack stores no zero cells, so "=0" cannot be looked for as a value. The query runs
    // without this comparison, finds institutions that have rows in these cells, and the end of
    // the method removes them from the base.
    const bool absent = comparisonText == QLatin1String("=0");
    const Comparison prefix = parseComparison(prefixText, true, primitive);
    const Comparison comparison =
        absent ? Comparison{} : parseComparison(comparisonText, false, primitive);

    resolveReference(reference);
    const TableInfo table = tableOf(*m_ref.formId, m_ref.tableCode);
    const QList<int> columns =
        inBounds(m_ref.columns, table.bounds.firstDataColumn(), table.bounds.columns);
    const QList<int> rows = inBounds(m_ref.rows, table.bounds.firstDataRow(), table.bounds.rows);
    idset::Ids found;
    if (table.ident >= 0 && !columns.isEmpty() && !rows.isEmpty()) {
        QString text = QStringLiteral("SELECT DISTINCT hospital FROM data WHERE year = ?");
        QVariantList values{m_state.workingYear};
        if (!base.isEmpty()) {
            text += QStringLiteral(" AND ")
                    + dialect::inIdList(m_state.dataDb(), QStringLiteral("hospital"));
            values << idset::toJson(base);
        }
        text += QStringLiteral(" AND \"table\" = ? AND ")
                + dialect::inIdList(m_state.dataDb(), QStringLiteral("\"column\""))
                + QStringLiteral(" AND ")
                + dialect::inIdList(m_state.dataDb(), QStringLiteral("\"row\""));
        values << table.ident << idset::toJson(columns) << idset::toJson(rows);
        if (prefix.present()) {
            text += QStringLiteral(" AND (? %1 data)").arg(prefix.op);
            values << prefix.value;
        }
        if (comparison.present()) {
            text += QStringLiteral(" AND (data %1 ?)").arg(comparison.op);
            values << comparison.value;
        }
        // These three parts cover every way the text can vary: whether a base is given and which
        // operators stand before and after the figure. The numbers are bound and need no place in
        // the key.
        const QString key = QStringLiteral("prim%1|%2|%3")
                                .arg(base.isEmpty() ? 0 : 1)
                                .arg(prefix.op, comparison.op);
        QSqlQuery& q = statement(key, text, false);
        sql::run(q, values);
        while (sql::next(q))
            found << q.value(0).toLongLong();
    }
    return absent ? idset::subtract(base, found) : found;
}

// Adds up each cell of one table over the selected institutions. An unknown table throws, while an
// empty selection leaves the array without added sums. The query is limited to the range of the
// array, so rows stored beyond the present bounds do not reach m_cells.
void FormulaEngine::sumInstitutionsIntoTable(int formId, const QString& tableNumber,
                                             const ProgressGauge& gauge)
{
    const TableInfo table = tableOf(formId, tableNumber);
    if (!table.bounds.found())
        throw KdsError(QStringLiteral("Таблица %1 формы %2 не найдена")
                           .arg(tableNumber, m_state.catalogues.formNameOfId(formId)));
    if (m_cells.bounds() != table.bounds)
        createCells(table.bounds,
                    m_state.catalogues.formNameOfId(formId) + QStringLiteral("Т") + tableNumber);
    // An empty selection is a summary over nobody, never over the whole region.
    if (m_selection.isEmpty())
        return;
    QSqlQuery& q = statement(
        QStringLiteral("suminst"),
        QStringLiteral("SELECT \"column\", \"row\", ")
            + dialect::sum(m_state.dataDb(), QStringLiteral("data"))
            + QStringLiteral(" FROM data WHERE year = ? AND \"table\" = ? AND ")
            + dialect::inIdList(m_state.dataDb(), QStringLiteral("hospital"))
            + QStringLiteral(" AND \"column\" BETWEEN ? AND ? AND \"row\" BETWEEN ? AND ? "
                             "GROUP BY \"column\", \"row\""),
        false);
    sql::run(q,
             {m_state.workingYear, table.ident, idset::toJson(m_selection), m_cells.firstColumn(),
              m_cells.lastColumn(), m_cells.firstRow(), m_cells.lastRow()});
    struct Sum {
        int column, row;
        double value;
    };
    // The rows are collected before any is added, because the gauge needs the total from its first
    // call on.
    QList<Sum> sums;
    while (sql::next(q))
        sums << Sum{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toDouble()};
    for (qsizetype i = 0; i < sums.size(); ++i) {
        // Sums are added to what the cells hold, not set in their place.
        m_cells.add(sums.at(i).column, sums.at(i).row, sums.at(i).value);
        if (gauge)
            gauge(static_cast<int>(i + 1), static_cast<int>(sums.size()));
    }
}

// Replaces the stored figures of one unit and table with the contents of m_cells. All cells are
// checked before the transaction opens, and the form of the test also refuses NaN, for which no
// comparison holds. The error text turns storage positions back into written ones, the reverse of
// the shift in resolveReference: with 2 fixed rows, storage row 7 is reported as row 4.
void FormulaEngine::writeTableBack(int unit, int formId, const QString& tableNumber)
{
    const TableInfo table = tableOf(formId, tableNumber);
    if (table.ident < 0)
        throw KdsError(QStringLiteral("Таблица %1 формы %2 не найдена")
                           .arg(tableNumber, m_state.catalogues.formNameOfId(formId)));
    // A sum beyond the bound of the readers is no figure: stored, it would make files that the
    // system itself refuses to load. It fails the recalculation instead, and the old figures
    // stay.
    for (int c = m_cells.firstColumn(); c <= m_cells.lastColumn(); ++c)
        for (int r = m_cells.firstRow(); r <= m_cells.lastRow(); ++r)
            if (const double v = m_cells.value(c, r); !(std::fabs(v) <= kMaxFigure))
                throw KdsError(QStringLiteral("Сумма при пересчете таблицы %1 формы %2 вне "
                                              "допустимых пределов (не более %3 по модулю): "
                                              "строка %4, графа %5. Результат не записан")
                                   .arg(tableNumber, m_state.catalogues.formNameOfId(formId))
                                   .arg(kMaxFigure, 0, 'g')
                                   .arg(r - m_cells.bounds().fixrows - 1)
                                   .arg(c - 1));
    const QString figures = m_state.figuresTable();
    QSqlDatabase db = m_state.dataDb();
    Transaction transaction(db);
    // The recorder is created before the delete and records after the last insert, so it spans the
    // whole change, and its entry is made before the commit.
    figureaudit::ChangeRecorder audit(db, {figures, m_state.workingYear, {unit}, {table.ident}});
    // The table name is part of the text, so it must be part of the key as well.
    QSqlQuery& remove =
        statement(QStringLiteral("delete:") + figures,
                  QStringLiteral("DELETE FROM %1 WHERE year = ? AND \"table\" = ? AND hospital = ?")
                      .arg(figures),
                  false);
    sql::run(remove, {m_state.workingYear, table.ident, unit});
    sql::BatchInsert insert(
        db,
        QStringLiteral("%1 (hospital, data, year, \"table\", \"column\", \"row\")").arg(figures),
        6);
    // Zero cells are left out after the delete, so a missing row stands for 0; conditions with
    // "=0" depend on this.
    for (int c = m_cells.firstColumn(); c <= m_cells.lastColumn(); ++c)
        for (int r = m_cells.firstRow(); r <= m_cells.lastRow(); ++r)
            if (const double v = m_cells.value(c, r); v != 0)
                insert.add({unit, v, m_state.workingYear, table.ident, c, r});
    insert.finish();
    audit.record(QStringLiteral("Пересчет"),
                 m_state.catalogues.formNameOfId(formId) + QStringLiteral("т") + tableNumber);
    transaction.commit();
}

} // namespace kds
