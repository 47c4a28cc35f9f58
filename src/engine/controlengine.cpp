/*
 * Checks batches of controls against the figures of a unit or a selection and adds a line to the
 * state's error list for each one that fails. ControlReader fetches the control rows; checkBatch
 * gets a plan for m_batch from planFor, loads the tables the plan names through tableFigures and
 * hands each check to addErrorLine. That method tries a purely numeric comparison first and
 * reduces the sides as text when this does not show a pass. The table loaded last stays in m_cells
 * and is where the next batch's plan starts, so the order of batches matters.
 */
#include "engine/controlengine.h"

#include "common/kdserror.h"
#include "common/textutil.h"
#include "engine/formulaparser.h"
#include "engine/idset.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/dialect.h"
#include "storage/sql.h"

#include <QPointer>
#include <QSqlDriver>
#include <charconv>
#include <cmath>

namespace kds {

namespace {

// Wraps operators in exclamation marks so that reduceFlat can tell them from the sign of a result
// it has written back: "3-5+1" becomes "3!-!5!+!1", then "-2.00!+!1", where the bare minus belongs
// to the number.
QString marked(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (c == u'*' || c == u'+' || c == u'-' || c == u'/')
            out += u'!' + QString(c) + u'!';
        else
            out += c;
    }
    return out;
}

QString unmarked(QString text)
{
    for (const char* op : {"*", "/", "-", "+"})
        text.replace(QStringLiteral("!%1!").arg(QLatin1String(op)), QLatin1String(op));
    return text;
}

double apply(QChar op, double l, double r)
{
    switch (op.unicode()) {
    case u'*':
        return l * r;
    case u'/':
        return r == 0 ? 0.0 : l / r; // a division by zero in a control is 0.00
    case u'-':
        return l - r;
    default:
        return l + r;
    }
}

// Every "*" first (leftmost first), then every "/", then "-", then "+": 8/2*2 is 2.00.
QString reduceFlat(const QString& text)
{
    QString s = marked(text);
    for (QChar op : {u'*', u'/', u'-', u'+'}) {
        const QString mark = u'!' + QString(op) + u'!';
        // The search starts afresh after each step because the replacement shifts the positions.
        // In "8!/!2!*!2" the "*" is found first with 2 on both sides, giving "8!/!4.00", and the
        // division then gives 2.00.
        for (qsizetype p = s.indexOf(mark); p >= 0; p = s.indexOf(mark)) {
            const qsizetype leftStart = p == 0 ? 0 : s.lastIndexOf(u'!', p - 1) + 1;
            const qsizetype rightStart = p + 3;
            qsizetype rightEnd = s.indexOf(u'!', rightStart);
            if (rightEnd < 0)
                rightEnd = s.size();
            // A text that begins with an operator gets 0 as its left operand. This serves negative
            // group results: "(3-5)*2" comes here as "-2.00*2", turns into "!-!4.00" and ends as 0
            // - 4 = -4.00.
            const QString left = p == 0 ? QStringLiteral("0") : s.mid(leftStart, p - leftStart);
            const QString right = s.mid(rightStart, rightEnd - rightStart);
            // An operand that is no number stops the reduction; the text is returned as far as it
            // got, with plain operators, and can be shown in the error line.
            if (!FormulaParser::isSignedNumberOrEmpty(left)
                || !FormulaParser::isSignedNumberOrEmpty(right)) {
                s.replace(p, 3, op);
                return unmarked(s);
            }
            const double value =
                apply(op, FormulaParser::toNumber(left), FormulaParser::toNumber(right));
            // Each intermediate result is rounded to two decimals before the next step reads it:
            // 1/3+1/3 gives 0.33+0.33 = 0.66.
            s.replace(leftStart, rightEnd - leftStart, twoDecimalsText(value));
        }
    }
    return unmarked(s);
}

// Whole hundredths make the comparison exact, free of binary fractions: "12.34" becomes 1234.
qint64 hundredths(const QString& number)
{
    return std::llround(FormulaParser::toNumber(number) * 100);
}

// The value indexes follow the SELECT list in ControlReader::read, and the initialiser follows the
// member order of ControlRow.
QList<ControlRow> readRows(QSqlQuery& q)
{
    QList<ControlRow> rows;
    while (sql::next(q))
        rows << ControlRow{q.value(0).toInt(),    q.value(1).toString(), q.value(2).toString(),
                           q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                           q.value(6).toInt(),    q.value(7).toString()};
    return rows;
}

const char* kTableWhere = "formid = ? AND tble = ? ORDER BY \"Код\"";
const char* kInterTableWhere = "formid = ? AND (tble IS NULL OR tble = '') ORDER BY \"Код\"";
const char* kInterFormWhere = "formid = 0 ORDER BY lft, \"Код\"";

} // namespace

ControlEngine::ControlEngine(ProgramState& state) : m_state(state) {}

QList<ControlRow> ControlReader::read(std::unique_ptr<QSqlQuery>& query, const QString& where,
                                      const QVariantList& values)
{
    // The statement is prepared on first use and then run again with new values. where is ignored
    // from then on, so each query slot must stay with one condition.
    if (!query)
        query = std::make_unique<QSqlQuery>(
            sql::prepare(m_main, QStringLiteral("SELECT \"Код\", lft, rght, reltion, commnt, "
                                                "cycl, formid, tble FROM int_control WHERE ")
                                     + where));
    sql::run(*query, values);
    return readRows(*query);
}

QList<ControlRow> ControlReader::tableControls(int formId, const QString& tableNumber)
{
    return read(m_table, QString::fromUtf8(kTableWhere), {formId, tableNumber});
}

QList<ControlRow> ControlReader::interTableControls(int formId)
{
    return read(m_interTable, QString::fromUtf8(kInterTableWhere), {formId});
}

QList<ControlRow> ControlReader::interFormControls()
{
    return read(m_interForm, QString::fromUtf8(kInterFormWhere), {});
}

namespace {

// The controls as last read from a connection, with the database's change stamp then. The
// driver pointer goes null when the connection is removed (every open makes a new one).
struct ReadControls {
    QPointer<QSqlDriver> driver;
    QString databaseName;
    QList<qint64> stamp;
    QList<ControlRow> rows;
};

} // namespace

QList<ControlRow> ControlReader::allControls()
{
    // "Сплошной" reads every control each time; the forms list runs it again and again, so
    // the rows are kept while the database cannot have changed.
    static ReadControls last;
    // The stamp is taken before the rows are read: a change made during the read leaves an older
    // stamp in the cache, and the next call reads again. An empty stamp rules out reuse.
    const QList<qint64> stamp = database::changeStamp(m_main);
    if (!stamp.isEmpty() && last.driver && last.driver == m_main.driver()
        && last.databaseName == m_main.databaseName() && last.stamp == stamp)
        return last.rows;
    std::unique_ptr<QSqlQuery> query;
    last = {m_main.driver(), m_main.databaseName(), stamp,
            read(query, QStringLiteral("1 = 1 ORDER BY \"Код\""), {})};
    return last.rows;
}

// This and the next two build a reader for a single call, so the statement is prepared each time;
// a caller with many forms or tables gains by keeping one ControlReader.
QList<ControlRow> ControlEngine::tableControls(const QSqlDatabase& main, int formId,
                                               const QString& tableNumber)
{
    return ControlReader(main).tableControls(formId, tableNumber);
}

QList<ControlRow> ControlEngine::interTableControls(const QSqlDatabase& main, int formId)
{
    return ControlReader(main).interTableControls(formId);
}

QList<ControlRow> ControlEngine::interFormControls(const QSqlDatabase& main)
{
    return ControlReader(main).interFormControls();
}

namespace {

// A plan with what it was worked out from, to tell a hash collision from the same batch.
struct CachedPlan {
    QString context;
    ControlPlan::Table held;
    QList<ControlRow> batch;
    ControlPlan plan;

    // The relation, comment and code of the rows may differ, because addErrorLine takes them from
    // the current batch through check.row. What is compared here must cover the values hashed in
    // planFor.
    bool isFor(const QString& c, const ControlPlan::Table& h, const QList<ControlRow>& rows) const
    {
        if (context != c || held.form != h.form || held.table != h.table || held.bounds != h.bounds
            || batch.size() != rows.size())
            return false;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const ControlRow &a = batch.at(i), &b = rows.at(i);
            if (a.lft != b.lft || a.rght != b.rght || a.cycl != b.cycl)
                return false;
        }
        return true;
    }
};

} // namespace

// The returned reference points into the static cache, which a later call may clear, so it must
// not be kept beyond the batch.
const ControlPlan& ControlEngine::planFor(const QString& context)
{
    // The -1 stands in place of the held table's ident, which enters neither the key nor isFor.
    const ControlPlan::Table held{m_arrayOf.form, m_arrayOf.table, m_cells.bounds(), -1};
    size_t key = qHashMulti(0, context, held.form, held.table, held.bounds.columns,
                            held.bounds.rows, held.bounds.fixcols, held.bounds.fixrows);
    for (const ControlRow& row : m_batch)
        key = qHashMulti(key, row.lft, row.rght, row.cycl);
    // Plans outlive the engine: the forms list and the table editor check the same controls
    // again and again, and a region's check the same batches for every institution. A plan is
    // taken only while the catalogue answers its lookups alike.
    static QMultiHash<size_t, CachedPlan> plans;
    for (auto it = plans.find(key); it != plans.end() && it.key() == key; ++it)
        if (it->isFor(context, held, m_batch) && it->plan.holdsFor(m_state.catalogues))
            return it->plan;
    if (plans.size() > 1000)
        plans.clear();
    // Plans still under this key failed the test above, through a hash collision or a changed
    // catalogue; they make way for the new one.
    plans.remove(key);
    auto it =
        plans.insert(key, CachedPlan{context, held, m_batch,
                                     planControls(m_batch, context, m_state.catalogues, held)});
    return it->plan;
}

int ControlEngine::checkBatch(const QString& context)
{
    if (m_batch.isEmpty()) {
        m_loads = 0;
        return 0;
    }
    const ControlPlan& plan = planFor(FormulaParser::upper(context));
    // The passes' loads in their order; the cells held before the batch stand first.
    QList<const CellArray*> arrays{&m_cells};
    QList<CellArray> loaded;
    // arrays keeps pointers to the elements of loaded; without the reservation an append could
    // move them and leave those pointers dangling.
    loaded.reserve(plan.tables.size());
    if (plan.tables.size() > 1) {
        // The unit cannot change within a batch: its key is looked at once.
        if (!m_reuse) {
            // Without reuse the loaded figures serve this batch alone, though a table the plan
            // names twice is still read once.
            m_unitTables.clear();
        } else if (const QString key = unitKey(); key != m_unitKey) {
            m_unitTables.clear(); // one unit's figures at a time
            m_unitKey = key;
        }
    }
    // Entry 0 stands for the cells already held, so loading starts at 1. Each table thus lands in
    // arrays at its own index in the plan, which is what a piece's slot refers to.
    for (qsizetype i = 1; i < plan.tables.size(); ++i) {
        loaded << tableFigures(plan.tables.at(i));
        arrays << &loaded.last();
    }
    m_loads = int(plan.tables.size() - 1);

    int added = 0;
    for (const ControlPlan::Check& check : plan.checks)
        added += addErrorLine(check, arrays) ? 1 : 0;
    // This has to follow the checks, as arrays still points to m_cells while they run. When
    // nothing was loaded, the held table remains.
    if (!loaded.isEmpty()) {
        m_cells = loaded.last();
        m_arrayOf = {plan.after.form, plan.after.table};
    }
    // The checks refer to their rows by index in m_batch, so it is emptied last.
    clearBatch();
    return added;
}

namespace {

void sumsOf(const ControlPlan::Side& side, const QList<const CellArray*>& arrays,
            QVarLengthArray<double, 32>& values)
{
    values.resize(side.pieces.size());
    for (qsizetype i = 0; i < side.pieces.size(); ++i) {
        const ControlPlan::Piece& piece = side.pieces.at(i);
        if (piece.slot < 0) {
            // A piece with a negative slot is literal text; the NaN fills its place so that values
            // and pieces share their indexes.
            values[i] = std::nan("");
            continue;
        }
        const CellArray& cells = *arrays.at(piece.slot);
        double sum = 0;
        for (const auto& [column, row] : piece.cells)
            sum += cells.value(column, row);
        values[i] = sum;
    }
}

// Puts the side together again with the sums in place of the cell references: sums of 12.5 and 3
// around a "+" piece give "12.50+3.00".
QString textOf(const ControlPlan::Side& side, const QVarLengthArray<double, 32>& values)
{
    QString text;
    for (qsizetype i = 0; i < side.pieces.size(); ++i)
        text += side.pieces.at(i).slot < 0 ? side.pieces.at(i).text : twoDecimalsText(values[i]);
    return text;
}

} // namespace

bool ControlEngine::addErrorLine(const ControlPlan::Check& check,
                                 const QList<const CellArray*>& arrays)
{
    const ControlRow& row = m_batch.at(check.row);
    QVarLengthArray<double, 32> leftValues, rightValues;
    sumsOf(check.left, arrays, leftValues);
    sumsOf(check.right, arrays, rightValues);
    // A check the plan has already marked as failed skips both calculations and is reported with
    // its sides unreduced.
    bool failed = check.failed;
    if (!failed && check.left.arithmetic.usable && check.right.arithmetic.usable) {
        // Sums are written with two decimals before the reduction reads them.
        QVarLengthArray<double, 32> l2 = leftValues, r2 = rightValues;
        for (double& v : l2)
            v = roundedToTwoDecimals(v);
        for (double& v : r2)
            v = roundedToTwoDecimals(v);
        double l = 0, r = 0;
        // The numeric way can only confirm a pass. A violation or a value that cannot be worked
        // out goes on to the text reduction, which decides the outcome and supplies the text of
        // the error line.
        if (arithmeticValue(check.left.arithmetic, l2, l)
            && arithmeticValue(check.right.arithmetic, r2, r)
            && !violatesHundredths(std::llround(l * 100), row.reltion, std::llround(r * 100)))
            return false;
    }
    QString left = textOf(check.left, leftValues), right = textOf(check.right, rightValues);
    if (!failed) {
        try {
            // A side marked outside is not reduced; violates judges it as it stands.
            if (!check.left.outside)
                reduceSide(left);
            if (!check.right.outside)
                reduceSide(right);
            failed = violates(left, row.reltion, right);
        } catch (const KdsError&) {
            failed = true;
        }
    }
    if (!failed)
        return false;
    // The line holds the two sides around the relation, then the cycle and the comment after tabs,
    // such as "10.00=12.00" followed by both.
    m_state.errorList << ErrorLine{
        left + row.reltion + right + u'\t' + check.cycle + u'\t' + row.commnt, row.code};
    return true;
}

// Holds what loadFigures selects by, apart from the table, whose ident is the key within
// m_unitTables. The separator keeps neighbours apart: unit 12 with selection "3" differs from unit
// 1 with "23".
QString ControlEngine::unitKey() const
{
    return m_state.mode + u'\x1f' + m_state.figuresTable() + u'\x1f'
           + QString::number(m_state.workingYear) + u'\x1f' + QString::number(m_state.currentUnit)
           + u'\x1f' + m_state.selection;
}

const CellArray& ControlEngine::tableFigures(const ControlPlan::Table& table)
{
    if (m_status)
        m_status(table.form + QStringLiteral(" - ") + table.table);
    auto it = m_unitTables.find(table.ident);
    // Figures are reused just while the bounds agree; a table whose size has changed since is
    // loaded again. The status is reported in either case.
    if (it != m_unitTables.end() && it->bounds() == table.bounds)
        return *it;
    CellArray cells(table.bounds, table.form + QStringLiteral("Т") + table.table);
    loadFigures(cells, table.ident);
    return *m_unitTables.insert(table.ident, std::move(cells));
}

void ControlEngine::loadFigures(CellArray& cells, int ident)
{
    const bool types = m_state.mode == QLatin1String("Types");
    // Outside the "Types" mode, unit 0 means there is no unit to read, and the cells stay without
    // figures.
    if (!types && m_state.currentUnit == 0)
        return;
    const QString figures = m_state.figuresTable();
    // The prefix is needed because the two modes use different statements on the same figures
    // table: one sums over a list of units, the other reads a single unit.
    const QString key = (types ? QStringLiteral("types:") : QStringLiteral("unit:")) + figures;
    auto it = m_loadStatements.find(key);
    if (it == m_loadStatements.end()) {
        // Figures outside the table's present bounds are dropped by the cell array itself.
        QString text = QStringLiteral("SELECT \"column\", \"row\", %1 FROM %2 WHERE year = ? AND "
                                      "\"table\" = ? AND ")
                           .arg(types ? dialect::sum(m_state.dataDb(), QStringLiteral("data"))
                                      : QStringLiteral("data"),
                                figures);
        text += types ? dialect::inIdList(m_state.dataDb(), QStringLiteral("hospital"))
                            + QStringLiteral(" GROUP BY \"column\", \"row\"")
                      : QStringLiteral("hospital = ?");
        it = m_loadStatements.insert(
            key, std::make_shared<QSqlQuery>(sql::prepare(m_state.dataDb(), text)));
    }
    QSqlQuery& q = **it;
    q.bindValue(0, m_state.workingYear);
    q.bindValue(1, ident);
    if (types)
        q.bindValue(2, idset::toJson(sql::parseIdList(m_state.selection)));
    else
        q.bindValue(2, m_state.currentUnit);
    // The values are already bound by position, in the order year, table, hospital, so the list
    // passed here is empty.
    sql::run(q, {});
    // Figures are added, not set, so several rows for one cell of the table sum up.
    while (sql::next(q))
        cells.add(q.value(0).toInt(), q.value(1).toInt(), q.value(2).toDouble());
}

void ControlEngine::reduceSide(QString& side)
{
    if (FormulaParser::isNumber(side))
        return; // a single value: nothing to reduce

    // The first ")" and the last "(" before it enclose an innermost group. "2*(3+(4-1))" becomes
    // "2*(3+3.00)", then "2*6.00", and the final flat reduction gives "12.00".
    while (side.contains(u')')) {
        const qsizetype close = side.indexOf(u')');
        const qsizetype open = side.lastIndexOf(u'(', close);
        // With no "(" to match, the side is left as it is, and violates judges the unreduced text.
        if (open < 0)
            return;
        side.replace(open, close - open + 1, reduceFlat(side.mid(open + 1, close - open - 1)));
    }
    side = reduceFlat(side);
}

bool ControlEngine::violates(const QString& left, const QString& relation, const QString& right)
{
    // A side that could not be reduced to a number counts as a violation, so such a control is
    // reported instead of being passed over.
    if (!FormulaParser::isSignedNumberOrEmpty(left) || !FormulaParser::isSignedNumberOrEmpty(right))
        return true;
    return violatesHundredths(hundredths(left), relation, hundredths(right));
}

// Each branch tests the opposite of its relation: ">=" with 1250 and 1251 hundredths is violated
// because 1250 < 1251.
bool ControlEngine::violatesHundredths(qint64 l, const QString& relation, qint64 r)
{
    const QString rel = relation.trimmed();
    if (rel == QLatin1String("="))
        return l != r;
    if (rel == QLatin1String("<>"))
        return l == r;
    if (rel == QLatin1String(">"))
        return l <= r;
    if (rel == QLatin1String(">="))
        return l < r;
    if (rel == QLatin1String("<"))
        return l >= r;
    if (rel == QLatin1String("<="))
        return l > r;
    // A relation that is none of the six counts as not violated.
    return false;
}

} // namespace kds
