/*
 * Stateless text steps that turn an indicator formula into a shown value. A formula is cut at its
 * suffix, normalized, has its operands replaced through a resolver, and is then reduced
 * arithmetically. Normalized texts without brackets can instead be split into operands and
 * operators for calculation on numbers. Further functions check that an expression is whole and
 * take a shown value apart again.
 */
#include "indicators/indicatorexpression.h"

#include "common/kdserror.h"
#include "common/textutil.h"
#include "engine/controlengine.h"
#include "engine/formulaparser.h"

#include <cmath>

namespace kds::indicatorexpr {

namespace {

bool isOperator(QChar c)
{
    return c == u'(' || c == u')' || c == u'*' || c == u'+' || c == u'-' || c == u'/';
}

QString withoutBlanks(QString text)
{
    text.remove(u' ');
    text.remove(u'\t');
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

} // namespace

// Only the first semicolon counts: "A+B;%;x" gives the expression "A+B" and the suffix "%;x".
CellFormula splitSuffix(const QString& formula)
{
    const qsizetype semicolon = formula.indexOf(u';');
    if (semicolon < 0)
        return {formula, {}};
    return {formula.left(semicolon), formula.mid(semicolon + 1)};
}

// Splits at the first "=". " ab = 1+2" gives the name "AB" and the expression " 1+2", whose blanks
// are kept; "=5" has no name and is not valid.
Identifier parseIdentifier(const QString& text)
{
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return {FormulaParser::upper(withoutBlanks(text)), {}, false};
    const QString name = FormulaParser::upper(withoutBlanks(text.left(eq)));
    return {name, text.mid(eq + 1), !name.isEmpty()};
}

// The order decides: an identifier such as "ФАКТ" counts as a table reference because it holds
// "Ф". An empty operand counts as a number. The comparisons are case-sensitive, so operands should
// already be upper-cased.
OperandKind classify(const QString& operand)
{
    if (FormulaParser::isNumberOrEmpty(operand))
        return OperandKind::Number;
    if (operand.contains(u'Ф'))
        return OperandKind::TableReference;
    if (operand.left(kPopulation.size()) == kPopulation)
        return OperandKind::Population;
    return OperandKind::Name;
}

QString normalize(const QString& expression)
{
    return FormulaParser::bracketTables(FormulaParser::upper(withoutBlanks(expression)));
}

QString substitute(const QString& expression, const OperandResolver& resolve)
{
    // Tested before normalizing, so such a text comes back with its own case and blanks.
    if (expression.contains(kOutside))
        return expression;
    return substituteNormalized(normalize(expression), resolve);
}

QString substituteNormalized(const QString& text, const OperandResolver& resolve)
{
    if (text.contains(kOutside))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    qsizetype start = 0;
    // Runs one step past the end so that the last operand is resolved too: in "A+B", A is resolved
    // at i = 1 and B at i = 3. Empty stretches, as between "(" and "-", do not reach the resolver.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isOperator(text.at(i)))
            continue;
        if (i > start)
            out += resolve(text.mid(start, i - start));
        if (i < text.size())
            out += text.at(i);
        start = i + 1;
    }
    return out;
}

PlainExpression plainExpression(const QString& normalizedText)
{
    PlainExpression plain;
    if (normalizedText.contains(kOutside))
        return plain;
    ControlPlan::Arithmetic a;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= normalizedText.size(); ++i) {
        if (i < normalizedText.size() && !isOperator(normalizedText.at(i)))
            continue;
        // Also met by an empty text and by "A+", where the end of the text follows the operator
        // directly.
        if (i == start)
            return {}; // an empty operand: a sign, or a bracket
        a.items << int(plain.operands.size());
        a.literal << std::nan(""); // every operand's value comes with the unit
        plain.operands << normalizedText.mid(start, i - start);
        if (i < normalizedText.size()) {
            const QChar op = normalizedText.at(i);
            if (op == u'(' || op == u')')
                return {};
            a.ops << char(op.unicode());
        }
        start = i + 1;
    }
    // "A+B*C" gives three items and two operators and is usable; a single operand has no operator
    // and is not.
    a.usable = !a.ops.isEmpty() && a.ops.size() == a.items.size() - 1;
    plain.arithmetic = a;
    return plain;
}

QString reduce(QString text)
{
    if (text.isEmpty() || text.contains(kOutside))
        return text;
    try {
        ControlEngine::reduceSide(text);
    } catch (const KdsError&) {
        // Left as far as it was reduced: the cell shows what remains.
    }
    return text;
}

namespace {

// Depth must not fall below zero on the way, so ")(" is refused although its counts match. For
// "(A))" the depth runs 1, 0, -1.
std::optional<QString> bracketProblem(const QString& text, QChar open, QChar close)
{
    int depth = 0;
    for (const QChar c : text) {
        if (c == open)
            ++depth;
        else if (c == close && --depth < 0)
            return QStringLiteral("лишняя закрывающая скобка \"%1\"").arg(close);
    }
    if (depth > 0)
        return QStringLiteral("не закрыта скобка \"%1\"").arg(open);
    return std::nullopt;
}

// A part that is absent is fine; one that is present but empty is a problem.
std::optional<QString> listProblem(bool present, const QString& list, const QString& what)
{
    if (!present)
        return std::nullopt;
    if (list.isEmpty())
        return QStringLiteral("в ссылке не указаны %1").arg(what);
    try {
        // The expanded list is dropped; the call only shows whether the text can be read.
        FormulaParser::expandList(list);
    } catch (const KdsError& e) {
        return QStringLiteral("в ссылке неверный список: %1").arg(e.message());
    }
    return std::nullopt;
}

std::optional<QString> referenceProblem(const QString& operand)
{
    const ReferenceParts parts = FormulaParser::referenceParts(operand);
    // An identifier may have a name with "Ф" in it ("ФАКТ"); a form name has a digit after it.
    const bool namesForm = operand.size() > 1 && operand.at(0) == u'Ф' && operand.at(1).isDigit();
    if ((parts.hasTable && parts.tableCode.isEmpty()) || (!parts.hasTable && namesForm))
        return QStringLiteral("в ссылке \"%1\" не указана таблица").arg(operand);
    if (auto p = listProblem(parts.hasRows, parts.rows, QStringLiteral("строки")))
        return p;
    return listProblem(parts.hasColumns, parts.columns, QStringLiteral("графы"));
}

} // namespace

std::optional<QString> incompleteness(const QString& expression)
{
    const QString text = FormulaParser::upper(withoutBlanks(expression));
    if (text.isEmpty())
        return std::nullopt;
    if (auto p = bracketProblem(text, u'(', u')'))
        return p;
    if (auto p = bracketProblem(text, u'[', u']'))
        return p;
    const QChar last = text.back();
    if (last == u'+' || last == u'-' || last == u'*' || last == u'/')
        return QStringLiteral("выражение оканчивается знаком \"%1\"").arg(last);
    const QString bracketed = FormulaParser::bracketTables(text);
    std::optional<QString> problem;
    // Used only to walk the operands: each is returned unchanged, the result is ignored and the
    // first problem is kept. A text holding "ВПТ" is not walked, so its references go unchecked.
    substituteNormalized(bracketed, [&](const QString& operand) {
        if (!problem && classify(operand) == OperandKind::TableReference)
            problem = referenceProblem(operand);
        return operand;
    });
    return problem;
}

// The numeric check accepts an empty text, so that is ruled out first, as is a lone minus sign.
bool isValue(const QString& text)
{
    return !text.isEmpty() && text != QLatin1String("-")
           && FormulaParser::isSignedNumberOrEmpty(text);
}

// "-12.50 %" gives the value -12.5, 2 decimals (6 - 3 - 1) and the suffix " %". The scan accepts
// digits and points in any order and leaves it to parseNumber() to judge the result.
std::optional<ShownNumber> shownNumber(const QString& shown)
{
    qsizetype end = 0;
    if (end < shown.size() && shown.at(end) == u'-')
        ++end;
    while (end < shown.size() && (shown.at(end).isDigit() || shown.at(end) == u'.'))
        ++end;
    bool ok = false;
    const QString number = shown.left(end);
    const double value = parseNumber(number, &ok);
    if (!ok)
        return std::nullopt;
    const qsizetype point = number.indexOf(u'.');
    return ShownNumber{value, point < 0 ? 0 : int(number.size() - point - 1), shown.mid(end)};
}

std::optional<double> leadingNumber(const QString& shown)
{
    const std::optional<ShownNumber> number = shownNumber(shown);
    if (!number)
        return std::nullopt;
    return number->value;
}

} // namespace kds::indicatorexpr
