#pragma once

#include "engine/controlplan.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The text steps of indicator formulas: the suffix after ";", identifiers "NAME=expression",
// the substitution of operands and the arithmetic of control expressions.
namespace kds::indicatorexpr {

inline const QString kOutside = QStringLiteral("ВПТ");
inline const QString kPopulation = QStringLiteral("НАСЕЛЕНИЕ");

struct CellFormula {
    QString expression; // before the first ";"
    QString suffix;     // after it, appended unchanged to the value
};
CellFormula splitSuffix(const QString& formula);

struct Identifier {
    QString name;       // upper-cased, without blanks
    QString expression; // empty when the text has no "="
    bool valid = false; // the text has a name and "="
};
Identifier parseIdentifier(const QString& text);

enum class OperandKind { Number, TableReference, Population, Name };
// Number first, then a text holding "Ф", then "НАСЕЛЕНИЕ…", else an identifier's name.
OperandKind classify(const QString& operand);

using OperandResolver = std::function<QString(const QString& operand)>;
// Upper-cases the text (line ends and blanks dropped), brackets the tables, and replaces every
// operand between the operators ( ) * + - / by what the resolver gives. A text that already
// holds a "ВПТ" operand is left as it is.
QString substitute(const QString& expression, const OperandResolver& resolve);
// The text substitute() works on: upper-cased, without blanks, tables bracketed.
QString normalize(const QString& expression);
// substitute() of a text that normalize() gave, for texts evaluated many times.
QString substituteNormalized(const QString& text, const OperandResolver& resolve);

// Parentheses innermost first, then "*", "/", "-", "+", two decimals. A text that still holds
// a name, an unresolved reference or a "ВПТ" operand is reduced as far as it goes.
QString reduce(QString text);

// Why a cell formula's expression (the text before ";") or an identifier's expression (after
// "=") is not a whole expression: a bracket left open or closed too often, an operator at the
// end, a table reference without its table code or with an empty or unreadable list of rows
// or graphs. Such a text is what a file cut in the middle of a formula leaves. nullopt when
// the text is whole; an empty text and a plain word (a name, a note) are whole.
std::optional<QString> incompleteness(const QString& expression);

// A normalized text of two or more operands joined by * / - + only, none of them empty and no
// brackets: its value can be worked out on numbers, as reduce() works it out on texts.
struct PlainExpression {
    QStringList operands;
    ControlPlan::Arithmetic arithmetic; // not usable: the text is not plain
};
PlainExpression plainExpression(const QString& normalizedText);

// A value text that is a number, optionally negative.
bool isValue(const QString& text);
// The number a shown value starts with (the suffix left out), for charts.
std::optional<double> leadingNumber(const QString& shown);

// A shown value taken apart: the number it starts with, the digits after its point and the
// text after it (the cell's suffix, as a rule).
struct ShownNumber {
    double value = 0;
    int decimals = 0;
    QString suffix;
};
std::optional<ShownNumber> shownNumber(const QString& shown);

} // namespace kds::indicatorexpr
