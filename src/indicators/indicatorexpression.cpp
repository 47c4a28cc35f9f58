#include "indicators/indicatorexpression.h"

#include "common/kdserror.h"
#include "common/textutil.h"
#include "engine/controlengine.h"
#include "engine/formulaparser.h"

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

CellFormula splitSuffix(const QString& formula)
{
    const qsizetype semicolon = formula.indexOf(u';');
    if (semicolon < 0)
        return {formula, {}};
    return {formula.left(semicolon), formula.mid(semicolon + 1)};
}

Identifier parseIdentifier(const QString& text)
{
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return {FormulaParser::upper(withoutBlanks(text)), {}, false};
    const QString name = FormulaParser::upper(withoutBlanks(text.left(eq)));
    return {name, text.mid(eq + 1), !name.isEmpty()};
}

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

QString substitute(const QString& expression, const OperandResolver& resolve)
{
    if (expression.contains(kOutside))
        return expression;
    const QString text =
        FormulaParser::bracketTables(FormulaParser::upper(withoutBlanks(expression)));
    QString out, operand;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!isOperator(c)) {
            operand += c;
            continue;
        }
        out += operand.isEmpty() ? operand : resolve(operand);
        out += c;
        operand.clear();
    }
    if (!operand.isEmpty())
        out += resolve(operand);
    return out;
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

bool isValue(const QString& text)
{
    return !text.isEmpty() && text != QLatin1String("-")
           && FormulaParser::isSignedNumberOrEmpty(text);
}

std::optional<double> leadingNumber(const QString& shown)
{
    qsizetype end = 0;
    if (end < shown.size() && shown.at(end) == u'-')
        ++end;
    while (end < shown.size() && (shown.at(end).isDigit() || shown.at(end) == u'.'))
        ++end;
    bool ok = false;
    const double value = parseNumber(shown.left(end), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace kds::indicatorexpr
