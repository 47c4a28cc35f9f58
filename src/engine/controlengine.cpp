#include "engine/controlengine.h"

#include "common/kdserror.h"
#include "common/textutil.h"
#include "engine/formulaparser.h"
#include "engine/idset.h"
#include "shell/programstate.h"
#include "storage/sql.h"

#include <charconv>
#include <cmath>

namespace kds {

namespace {

const QString kOutside = QStringLiteral("ВПТ");
const QString kRowsMarker = QStringLiteral("СТР");
const QString kColumnsMarker = QStringLiteral("ГР");

bool isMarkedChar(QChar c)
{
    return c == u'(' || c == u')' || c == u'*' || c == u'+' || c == u'-' || c == u'/';
}

// Operand values and intermediate results travel as texts with two decimals.
QString twoDecimals(double value)
{
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (error != std::errc())
        return formatNumber(value, 2);
    const QString text = QString::fromLatin1(buffer, end - buffer);
    // -0.00 would not read back as the same text as 0.00.
    return text == QLatin1String("-0.00") ? QStringLiteral("0.00") : text;
}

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
        for (qsizetype p = s.indexOf(mark); p >= 0; p = s.indexOf(mark)) {
            const qsizetype leftStart = p == 0 ? 0 : s.lastIndexOf(u'!', p - 1) + 1;
            const qsizetype rightStart = p + 3;
            qsizetype rightEnd = s.indexOf(u'!', rightStart);
            if (rightEnd < 0)
                rightEnd = s.size();
            const QString left = p == 0 ? QStringLiteral("0") : s.mid(leftStart, p - leftStart);
            const QString right = s.mid(rightStart, rightEnd - rightStart);
            if (!FormulaParser::isSignedNumberOrEmpty(left)
                || !FormulaParser::isSignedNumberOrEmpty(right)) {
                s.replace(p, 3, op);
                return unmarked(s);
            }
            const double value =
                apply(op, FormulaParser::toNumber(left), FormulaParser::toNumber(right));
            s.replace(leftStart, rightEnd - leftStart, twoDecimals(value));
        }
    }
    return unmarked(s);
}

qint64 hundredths(const QString& number)
{
    return std::llround(FormulaParser::toNumber(number) * 100);
}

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

QList<ControlRow> ControlReader::allControls()
{
    std::unique_ptr<QSqlQuery> query;
    return read(query, QStringLiteral("1 ORDER BY \"Код\""), {});
}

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

QList<ControlEngine::Check> ControlEngine::expandCycles(const QString& context) const
{
    QList<Check> checks;
    for (const ControlRow& row : m_batch) {
        const QString cycle = FormulaParser::upper(row.cycl.trimmed());
        Check check{&row, context, row.lft, row.rght, false};
        if (cycle.isEmpty()) {
            checks << check;
            continue;
        }
        const QString prefix = cycle.startsWith(kColumnsMarker) ? kColumnsMarker
                               : cycle.startsWith(kRowsMarker)  ? kRowsMarker
                                                                : QString();
        if (prefix.isEmpty()) {
            // Not a cycle of the language: reported as it stands rather than guessed at.
            check.cycle = row.cycl + context;
            check.failed = true;
            checks << check;
            continue;
        }
        QString list = cycle.mid(prefix.size());
        if (list.startsWith(u'['))
            list = list.mid(1, list.size() - 2);
        for (int n : FormulaParser::expandToNumbers(list)) {
            check.cycle = prefix + QString::number(n) + context;
            checks << check;
        }
    }
    return checks;
}

int ControlEngine::checkBatch(const QString& context)
{
    m_loads = 0;
    QList<Check> checks = expandCycles(FormulaParser::upper(context));
    do {
        m_loaded.reset();
        m_loadedInPass = false;
        for (Check& check : checks) {
            if (check.failed)
                continue;
            if (!check.leftDone)
                check.leftDone = evaluateSide(check.left, check);
            if (!check.failed && !check.rightDone)
                check.rightDone = evaluateSide(check.right, check);
        }
    } while (m_loadedInPass);

    int added = 0;
    for (const Check& check : checks) {
        QString left = check.left, right = check.right;
        bool failed = check.failed;
        if (!failed) {
            try {
                if (!left.contains(kOutside))
                    reduceSide(left);
                if (!right.contains(kOutside))
                    reduceSide(right);
                failed = violates(left, check.row->reltion, right);
            } catch (const KdsError&) {
                failed = true;
            }
        }
        if (!failed)
            continue;
        m_state.errorList << ErrorLine{left + check.row->reltion + right + u'\t' + check.cycle
                                           + u'\t' + check.row->commnt,
                                       check.row->code};
        ++added;
    }
    clearBatch();
    return added;
}

bool ControlEngine::evaluateSide(QString& side, Check& check)
{
    QString text = FormulaParser::upper(side);
    if (text.contains(kOutside))
        return true;
    m_pending = false;
    text = FormulaParser::bracketTables(text);
    QString out, operand;
    for (QChar c : text) {
        if (!isMarkedChar(c)) {
            operand += c;
            continue;
        }
        out += operandValue(operand, check) + c;
        operand.clear();
    }
    out += operandValue(operand, check);
    side = out;
    return !m_pending || side.contains(kOutside);
}

QString ControlEngine::operandValue(const QString& operand, Check& check)
{
    if (check.failed || FormulaParser::isNumberOrEmpty(operand) || operand.contains(kOutside))
        return operand;
    const ReferenceParts parts = FormulaParser::referenceParts(operand + check.cycle);
    if (parts.namesFormOrTable()) {
        const Loaded named{parts.form, parts.tableNumber()};
        if (m_loaded) {
            if (m_loaded->form != named.form || m_loaded->table != named.table) {
                m_pending = true; // a later pass loads its table
                return operand;
            }
        } else if (!load(named.form, named.table)) {
            m_pending = true;
            return operand;
        }
    } else if (m_loaded) {
        m_pending = true;
        return operand;
    }
    return cellsValue(parts.rows, parts.columns, check, operand);
}

QString ControlEngine::cellsValue(const QString& rowsList, const QString& columnsList, Check& check,
                                  const QString& operand)
{
    QList<int> rows, columns;
    try {
        rows = expanded(rowsList);
        columns = expanded(columnsList);
    } catch (const KdsError&) {
        check.failed = true;
        return operand;
    }
    const TableBounds& b = m_cells.bounds();
    double sum = 0;
    for (int g : columns) {
        for (int r : rows) {
            if (g < b.fixcols + 1 || g > b.columns - 1 || r < 1 || r > b.rows - 1 - b.fixrows)
                return QStringLiteral("ВПТ %1%2 гр%3стр%4")
                    .arg(m_arrayOf.form, m_arrayOf.table)
                    .arg(g)
                    .arg(r);
            sum += m_cells.value(g + 1, b.fixrows + r + 1);
        }
    }
    return twoDecimals(sum);
}

const QList<int>& ControlEngine::expanded(const QString& list)
{
    auto it = m_expanded.constFind(list);
    if (it == m_expanded.constEnd())
        it = m_expanded.insert(list, FormulaParser::expandToNumbers(list));
    return *it;
}

bool ControlEngine::load(const QString& form, const QString& table)
{
    const Catalogues& cat = m_state.catalogues;
    const TableBounds bounds = cat.tableBounds(form, table);
    if (!bounds.found())
        return false;
    m_cells = CellArray(bounds, form + QStringLiteral("Т") + table);
    m_arrayOf = {form, table};
    m_loaded = m_arrayOf;
    m_loadedInPass = true;
    ++m_loads;
    if (m_status)
        m_status(form + QStringLiteral(" - ") + table);

    const int ident = cat.tableId(form, table);
    const bool types = m_state.mode == QLatin1String("Types");
    if (!types && m_state.currentUnit == 0)
        return true;
    const QString figures = m_state.figuresTable();
    // Figures outside the table's present bounds are dropped by the cell array itself.
    QString text = QStringLiteral("SELECT \"column\", \"row\", %1 FROM %2 WHERE year = ? AND "
                                  "\"table\" = ? AND ")
                       .arg(types ? QStringLiteral("sum(data)") : QStringLiteral("data"), figures);
    QVariantList values{m_state.workingYear, ident};
    if (types) {
        text += idset::inBound(QStringLiteral("hospital"))
                + QStringLiteral(" GROUP BY \"column\", \"row\"");
        values << idset::toJson(sql::parseIdList(m_state.selection));
    } else {
        text += QStringLiteral("hospital = ?");
        values << m_state.currentUnit;
    }
    const QString key = (types ? QStringLiteral("types:") : QStringLiteral("unit:")) + figures;
    auto it = m_loadStatements.find(key);
    if (it == m_loadStatements.end())
        it = m_loadStatements.insert(
            key, std::make_shared<QSqlQuery>(sql::prepare(m_state.dataDb(), text)));
    QSqlQuery& q = **it;
    sql::run(q, values);
    while (sql::next(q))
        m_cells.add(q.value(0).toInt(), q.value(1).toInt(), q.value(2).toDouble());
    return true;
}

void ControlEngine::reduceSide(QString& side)
{
    if (FormulaParser::isNumber(side))
        return; // a single value: nothing to reduce

    while (side.contains(u')')) {
        const qsizetype close = side.indexOf(u')');
        const qsizetype open = side.lastIndexOf(u'(', close);
        if (open < 0)
            return;
        side.replace(open, close - open + 1, reduceFlat(side.mid(open + 1, close - open - 1)));
    }
    side = reduceFlat(side);
}

bool ControlEngine::violates(const QString& left, const QString& relation, const QString& right)
{
    if (!FormulaParser::isSignedNumberOrEmpty(left) || !FormulaParser::isSignedNumberOrEmpty(right))
        return true;
    const qint64 l = hundredths(left), r = hundredths(right);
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
    return false;
}

} // namespace kds
