/*
 * Evaluates a condition by rewriting it: each group becomes an entry of m_subs, and its text
 * becomes "#n", the index of that entry. Primitives run at that moment, while the joins are only
 * recorded. When nothing but references is left, resolveFinal reads them and resolve follows the
 * entries down to their sets. evaluate clears m_subs at its start, so an index has a meaning only
 * within one evaluation.
 */
#include "engine/conditionevaluator.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "engine/formulaparser.h"
#include "storage/sql.h"

#include <QRegularExpression>

namespace kds {

namespace {

const QString kForm = QStringLiteral("Ф");

// "#n" -> n, or -1.
int reference(const QString& text)
{
    if (!text.startsWith(u'#'))
        return -1;
    bool ok = false;
    const int n = text.mid(1).toInt(&ok);
    return ok ? n : -1;
}

} // namespace

QString ConditionEvaluator::normalized(const QString& condition)
{
    QString text = FormulaParser::upper(condition);
    text.remove(u' ');
    text.remove(u'\n');
    text.remove(u'\r');
    return FormulaParser::bracketTables(text);
}

idset::Ids ConditionEvaluator::evaluate(const QString& condition, const idset::Ids& base)
{
    m_subs.clear();
    QString text = normalized(condition);
    auto reduceAt = [&](qsizetype open, qsizetype close) {
        const int index = reduceGroup(text.mid(open + 1, close - open - 1), base);
        text.replace(open, close - open + 1, QStringLiteral("#%1").arg(index));
    };
    if (!text.contains(u')')) {
        text = u'(' + text + u')';
        reduceAt(0, text.size() - 1);
    } else {
        // A form reference left outside the groups, as in "(Ф1)ANDФ2", keeps the loop going after
        // the last ")": the remaining "#0ANDФ2" is then wrapped and reduced as a group of its own.
        while (text.contains(u')') || text.contains(kForm)) {
            qsizetype close = text.indexOf(u')');
            qsizetype open = 0;
            if (close < 0) {
                text = u'(' + text + u')';
                close = text.size() - 1;
            } else {
                open = text.lastIndexOf(u'(', close);
                if (open < 0) {
                    if (m_prompt)
                        m_prompt->message(QStringLiteral("Не хватает левой скобки"));
                    return {};
                }
            }
            reduceAt(open, close);
        }
    }
    return resolveFinal(text, condition);
}

// The text left after the groups: one "#n", or several joined by AND and OR when groups
// stood side by side, as in (A)AND(B).
idset::Ids ConditionEvaluator::resolveFinal(const QString& text, const QString& condition) const
{
    static const QRegularExpression compound(QStringLiteral("^#(\\d+)((?:(?:AND|OR)#\\d+)*)$"));
    static const QRegularExpression next(QStringLiteral("(AND|OR)#(\\d+)"));
    const auto m = compound.match(text);
    if (!m.hasMatch())
        throw KdsError(QStringLiteral("Невозможно разобрать условие \"%1\"").arg(condition));
    idset::Ids acc = resolve(m.captured(1).toInt(), 0);
    // No precedence here either: "#0OR#1AND#2" intersects the union of the first two with the
    // third.
    for (auto it = next.globalMatch(m.captured(2)); it.hasNext();) {
        const auto op = it.next();
        const idset::Ids right = resolve(op.captured(2).toInt(), 0);
        acc = op.captured(1) == QLatin1String("AND") ? idset::intersect(acc, right)
                                                     : idset::unite(acc, right);
    }
    return acc;
}

// The Latin letters "A" and "O" of the upper-cased text can only be the words AND and OR:
// references are written in Cyrillic.
int ConditionEvaluator::reduceGroup(const QString& inner, const idset::Ids& base)
{
    SubResult compound;
    compound.isSet = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < inner.size();) {
        const QChar c = inner.at(i);
        if (c != u'A' && c != u'O') {
            ++i;
            continue;
        }
        // "#0ANDФ2" gives the pieces "#0" and "Ф2" and one AND. Each piece is evaluated as it is
        // met, so the caller's queries run in text order.
        compound.refs << addPrimitive(inner.mid(start, i - start), base);
        compound.andOps << (c == u'A');
        i += c == u'A' ? 3 : 2;
        start = i;
    }
    const int last = addPrimitive(inner.mid(start), base);
    // A group without operators needs no entry of its own; the index of its single piece stands
    // for it.
    if (compound.refs.isEmpty())
        return last;
    compound.refs << last;
    m_subs << compound;
    return static_cast<int>(m_subs.size() - 1);
}

int ConditionEvaluator::addPrimitive(const QString& text, const idset::Ids& base)
{
    SubResult sub;
    if (text.contains(kForm)) {
        sub.ids = m_primitive(text, base);
    } else if (const int ref = reference(text); ref >= 0) {
        // An earlier group's result, passed through.
        sub.isSet = false;
        sub.refs << ref;
    } else {
        sub.ids = sql::parseIdList(text);
    }
    m_subs << sub;
    return static_cast<int>(m_subs.size() - 1);
}

idset::Ids ConditionEvaluator::resolve(int index, int depth) const
{
    // Entries made from groups point to lower indexes, but a "#n" written in the condition itself
    // can point elsewhere. "#0" alone becomes entry 0 referring to entry 0, and the depth limit
    // turns that loop into an error.
    if (index < 0 || index >= m_subs.size() || depth > m_subs.size())
        throw KdsError(QStringLiteral("Ссылка на несуществующее условие #%1").arg(index));
    const SubResult& sub = m_subs.at(index);
    if (sub.isSet)
        return sub.ids;
    // An entry that is not a set has at least one reference and one operator fewer than
    // references, so first() and at(i - 1) stay in range.
    idset::Ids acc = resolve(sub.refs.first(), depth + 1);
    for (qsizetype i = 1; i < sub.refs.size(); ++i) {
        const idset::Ids right = resolve(sub.refs.at(i), depth + 1);
        acc = sub.andOps.at(i - 1) ? idset::intersect(acc, right) : idset::unite(acc, right);
    }
    return acc;
}

} // namespace kds
