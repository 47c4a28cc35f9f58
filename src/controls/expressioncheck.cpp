/*
 * Decides whether a control expression is well formed and names forms, tables, rows and columns
 * that the structure has, without computing a value. checkExpression and loadCheck normalise the
 * text, compare the bracket counts and hand it to checkGroups, which passes each innermost group
 * to checkFlat. Whatever passes is replaced by the number "1", so the text shrinks until one flat
 * expression is left. The two entry points differ in their operand test: one falls back on the
 * chosen form and table, the other completes each operand with the context of its line.
 */
#include "controls/expressioncheck.h"

#include "controls/structuredirectory.h"
#include "engine/formulaparser.h"

#include <QStringList>
#include <algorithm>

namespace kds::controls {

// Signs are wrapped as "!*!" first, so an operand is whatever lies between two marks; then each
// operator and its two operands become "1". "A+B*C" turns into "A!+!B!*!C", then "A!+!1", then
// "1". The operand test must therefore accept "1"; both tests in this file let numbers through
// before anything else.
bool checkFlat(QString text, const OperandTest& operand)
{
    const QString ops = QStringLiteral("*/+-");
    bool hasOperator = false;
    for (const QChar op : ops) {
        if (text.contains(op))
            hasOperator = true;
        text.replace(op, QStringLiteral("!") + op + u'!');
    }
    // Messages from the operand test are dropped here; a caller that wants them wraps the test, as
    // checkGroups does.
    QString unused;
    if (!hasOperator)
        return !text.isEmpty() && operand(text, unused);
    for (const QChar op : ops) {
        const QString marked = QStringLiteral("!") + op + u'!';
        for (qsizetype pos = text.indexOf(marked); pos >= 0; pos = text.indexOf(marked)) {
            // At position 0 a search from pos - 1 would start at the end of the text, because Qt
            // counts a negative start from the back.
            const qsizetype leftStart = pos == 0 ? 0 : text.lastIndexOf(u'!', pos - 1) + 1;
            const qsizetype rightStart = pos + 3;
            qsizetype rightEnd = text.indexOf(u'!', rightStart);
            if (rightEnd < 0)
                rightEnd = text.size();
            const QString left = text.mid(leftStart, pos - leftStart);
            const QString right = text.mid(rightStart, rightEnd - rightStart);
            // A missing operand fails, so a leading minus is refused: "-5" becomes "!-!5" with
            // nothing on its left. In "A*-B" the "*" has an empty right side and fails too.
            if (left.isEmpty() || right.isEmpty() || !operand(left, unused)
                || !operand(right, unused))
                return false;
            text.replace(leftStart, rightEnd - leftStart, QStringLiteral("1"));
        }
    }
    // A "!" that was already in the input is not removed by the steps above, so more than "1" is
    // left and the check fails.
    return text == QLatin1String("1");
}

bool checkGroups(QString text, const OperandTest& operand, QString& message)
{
    const OperandTest withMessage = [&](const QString& op, QString&) {
        return operand(op, message);
    };
    // The first ")" and the nearest "(" before it enclose a group with no parentheses inside, so
    // checkFlat can take it: "(A+B)*C" becomes "1*C". Each pass removes one pair. With equal
    // counts, which both callers in this file check beforehand, no "(" is left for the last
    // checkFlat.
    for (qsizetype close = text.indexOf(u')'); close >= 0; close = text.indexOf(u')')) {
        const qsizetype open = text.lastIndexOf(u'(', close);
        if (open < 0) {
            message = QStringLiteral("Неправильная последовательность скобок");
            return false;
        }
        if (!checkFlat(text.mid(open + 1, close - open - 1), withMessage))
            return false;
        text.replace(open, close - open + 1, QStringLiteral("1"));
    }
    return checkFlat(text, withMessage);
}

namespace {

// Digits only, because toInt alone would also take a sign or surrounding blanks. A number too
// large for int gives false through ok.
bool wholeNumber(const QString& text, int& value)
{
    if (text.isEmpty()
        || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

} // namespace

bool checkNumberList(const QString& list, int low, int high, const QString& label, QString& message)
{
    if (list.isEmpty())
        return true;
    for (const QString& item : list.split(u',')) {
        const qsizetype range = item.indexOf(QStringLiteral(".."));
        // A range is checked by its two ends: "1,3..5" tests 1, 3 and 5. The empty item in "1,,2"
        // is no whole number and fails.
        const QStringList ends =
            range < 0 ? QStringList{item} : QStringList{item.left(range), item.mid(range + 2)};
        for (const QString& end : ends) {
            int n = 0;
            if (!wholeNumber(end, n))
                return false;
            if (n < low || n > high) {
                message = label + QStringLiteral(" № ") + QString::number(n)
                          + QStringLiteral(" вне рабочей области таблицы");
                return false;
            }
        }
    }
    return true;
}

namespace {

// "!" before the first "Ф", "Т[", "СТР" and "ГР", and at the end: the parts lie between marks.
QString markParts(const QString& s)
{
    QList<qsizetype> marks;
    for (const QString& tag :
         {QStringLiteral("Ф"), QStringLiteral("Т["), QStringLiteral("СТР"), QStringLiteral("ГР")}) {
        const qsizetype at = s.indexOf(tag);
        if (at >= 0 && !marks.contains(at))
            marks << at;
    }
    // Inserting from the right keeps the smaller positions valid. "Ф1Т[1000]СТР3ГР4" becomes
    // "!Ф1!Т[1000]!СТР3!ГР4!".
    std::sort(marks.begin(), marks.end(), std::greater<>());
    QString marked = s;
    for (const qsizetype at : marks)
        marked.insert(at, u'!');
    return marked + u'!';
}

// The text after the tag up to the next mark; nullopt when the tag is absent.
std::optional<QString> partAfter(const QString& marked, const QString& tag)
{
    const qsizetype at = marked.indexOf(tag);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + tag.size();
    return marked.mid(start, marked.indexOf(u'!', start) - start);
}

// A row or column list: "[...]" must close, then the number-list rule.
bool checkListPart(const QString& part, int low, int high, const QString& label,
                   const QString& marked, QString& message)
{
    QString list = part;
    if (list.startsWith(u'[')) {
        if (!list.endsWith(u']')) {
            message = QStringLiteral("Ошибка в выражении ") + marked;
            return false;
        }
        list = list.mid(1, list.size() - 2);
    }
    return checkNumberList(list, low, high, label, message);
}

// The loader's operand test: joins context, operand and cycle into one reference and looks up
// form, table, rows and columns in that order, stopping at the first failure. The context stands
// in front and only the first tag of a kind is used, so a table named there is the one looked up.
// The structure is held by reference and must outlive the test.
class LoadOperandTest {
public:
    LoadOperandTest(const QString& context, const QString& cycle,
                    const StructureDirectory& structure)
        : m_context(context), m_cycle(cycle), m_structure(structure)
    {}

    bool operator()(const QString& operand, QString& message) const
    {
        // Numbers must leave before the context is joined on; otherwise a constant, or the "1" of
        // a reduced group, would be read as a cell reference.
        if (FormulaParser::isNumber(operand))
            return true;
        const QString s = markParts(FormulaParser::upper(m_context + operand + m_cycle));
        auto fail = [&](const char* text) {
            message = QString::fromUtf8(text) + u' ' + s;
            return false;
        };
        const std::optional<QString> form = partAfter(s, QStringLiteral("Ф"));
        if (!form)
            return fail("Не задана форма");
        const QString formName = QStringLiteral("Ф") + *form;
        if (!m_structure.forms.contains(formName))
            return fail("Несуществующая форма");
        const qsizetype tableAt = s.indexOf(QStringLiteral("Т["));
        if (tableAt < 0)
            return fail("Не указана таблица");
        const qsizetype tableEnd = s.indexOf(u']', tableAt);
        // Puts the number back into the parentheses the keys use: form "Ф1" with "Т[1000]" looks
        // for a key beginning "Ф1Т(1000)". A bracket that does not close counts as no table.
        const StructureDirectory::Table* table =
            tableEnd < 0 ? nullptr
                         : m_structure.tableStartingWith(
                             formName + QStringLiteral("Т(")
                             + s.mid(tableAt + 2, tableEnd - tableAt - 2) + u')');
        if (!table)
            return fail("Несуществующая таблица");
        // Row numbers leave the fixed rows out: rowCount 20 with fixRows 3 allows 1 to 17. An
        // operand without "СТР" has no row to check.
        if (const auto rows = partAfter(s, QStringLiteral("СТР")))
            if (!checkListPart(*rows, 1, table->rowCount - table->fixRows, QStringLiteral("Строка"),
                               s, message))
                return false;
        // Unlike the rows, columns run from fixCols up to colCount itself: colCount 8 with fixCols
        // 1 allows 1 to 8.
        if (const auto columns = partAfter(s, QStringLiteral("ГР")))
            if (!checkListPart(*columns, table->fixCols, table->colCount, QStringLiteral("Графа"),
                               s, message))
                return false;
        return true;
    }

private:
    QString m_context;
    QString m_cycle;
    const StructureDirectory& m_structure;
};

// The editor's operand test: the form and table come from the operand only where the kind
// requires them, otherwise from the editor's choice.
class EditorOperandTest {
public:
    EditorOperandTest(int kind, const QString& formName, const QString& tableNumber,
                      const StructureDirectory& structure)
        : m_kind(kind), m_form(FormulaParser::upper(formName)),
          m_table(FormulaParser::upper(tableNumber)), m_structure(structure)
    {}

    // Expects the operand upper-cased and its table bracketed, which checkExpression sees to; the
    // tags would not be found otherwise.
    bool operator()(const QString& operand, QString& message) const
    {
        if (FormulaParser::isNumber(operand))
            return true;
        const QString s = markParts(operand);
        QString form = m_form;
        if (m_kind == 2) {
            const std::optional<QString> part = partAfter(s, QStringLiteral("Ф"));
            if (!part) {
                message = QStringLiteral("Не задана форма");
                return false;
            }
            form = QStringLiteral("Ф") + *part;
            if (!m_structure.forms.contains(form)) {
                message = QStringLiteral("Несуществующая форма - ") + operand;
                return false;
            }
        }
        // The chosen table is used as passed, so it has to be spelled as in the keys, parentheses
        // included. A table named in the operand replaces it, for kind 0 too.
        QString table = m_table;
        const qsizetype tableAt = s.indexOf(QStringLiteral("Т["));
        if (tableAt >= 0) {
            const qsizetype tableEnd = s.indexOf(u']', tableAt);
            table = u'(' + s.mid(tableAt + 2, tableEnd - tableAt - 2) + u')';
        } else if (m_kind != 0) {
            message = QStringLiteral("Не задана таблица");
            return false;
        }
        const StructureDirectory::Table* found = exactTable(form + QStringLiteral("Т") + table);
        if (!found) {
            message = QStringLiteral("Несуществующая таблица - ") + operand;
            return false;
        }
        if (const auto rows = partAfter(s, QStringLiteral("СТР")))
            if (!checkEditorList(*rows, 1, found->rowCount - found->fixRows,
                                 QStringLiteral("Строка"), message))
                return false;
        if (const auto columns = partAfter(s, QStringLiteral("ГР")))
            if (!checkEditorList(*columns, found->fixCols, found->colCount, QStringLiteral("Графа"),
                                 message))
                return false;
        return true;
    }

private:
    // Compares whole keys, while the loader's test takes the first key with the right beginning.
    // The pointer refers into m_structure.tables.
    const StructureDirectory::Table* exactTable(const QString& key) const
    {
        for (const StructureDirectory::Table& t : m_structure.tables)
            if (t.key.compare(key, Qt::CaseInsensitive) == 0)
                return &t;
        return nullptr;
    }
    static bool checkEditorList(const QString& part, int low, int high, const QString& label,
                                QString& message)
    {
        QString list = part;
        if (list.startsWith(u'[')) {
            if (!list.endsWith(u']')) {
                message = QStringLiteral("Ошибка в выражении");
                return false;
            }
            list = list.mid(1, list.size() - 2);
        }
        return checkNumberList(list, low, high, label, message);
    }

    int m_kind;
    QString m_form;
    QString m_table;
    const StructureDirectory& m_structure;
};

} // namespace

CheckResult checkExpression(const QString& expression, int kind, const QString& formName,
                            const QString& tableNumber, const StructureDirectory& structure)
{
    const QString upper = FormulaParser::upper(expression);
    if (upper.count(u'(') != upper.count(u')'))
        return {false, QStringLiteral("Нарушен баланс скобок")};
    QString message;
    const EditorOperandTest test(kind, formName, tableNumber, structure);
    if (checkGroups(FormulaParser::bracketTables(upper), test, message))
        return {};
    return {false, message};
}

std::optional<QString> loadCheck(const QString& expression, const QString& form,
                                 const QString& table, const QString& cycle,
                                 const StructureDirectory& structure)
{
    // The table loses its first and last character and gets brackets, so "(1000)" becomes
    // "Т[1000]", the spelling the operand test searches for. An empty table adds nothing, and the
    // operand has to name its own.
    QString context = form;
    if (!table.isEmpty())
        context += QStringLiteral("Т[") + table.mid(1, table.size() - 2) + u']';
    const QString e = FormulaParser::bracketTables(FormulaParser::upper(expression));
    if (e.count(u'(') != e.count(u')'))
        return QStringLiteral("Нарушен баланс скобок");
    // Preset because checkGroups leaves the message alone when, say, an operand is missing or a
    // list item is no number. Such a failure is reported here with this text, whereas
    // checkExpression returns an empty one.
    QString message = QStringLiteral("Неправильная последовательность скобок");
    const LoadOperandTest test(FormulaParser::upper(context), FormulaParser::upper(cycle),
                               structure);
    if (checkGroups(e, test, message))
        return std::nullopt;
    return message;
}

} // namespace kds::controls
