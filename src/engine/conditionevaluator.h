#pragma once

#include "engine/idset.h"

#include <QString>
#include <functional>

namespace kds {

class UserPrompt;

// Reduces a cell rule's institution condition to a set of institutions: groups in
// parentheses first, AND (intersection) and OR (union) strictly left to right inside a group.
// The primitive conditions, the ones that name a form, are evaluated by the caller, each one
// query, in the order they are met, so the reference state they carry over stays the
// caller's.
class ConditionEvaluator {
public:
    // Evaluates one primitive (it contains "Ф") over the base set.
    using Primitive = std::function<idset::Ids(const QString& primitive, const idset::Ids& base)>;

    ConditionEvaluator(Primitive primitive, UserPrompt* prompt)
        : m_primitive(std::move(primitive)), m_prompt(prompt)
    {}

    // The institutions of base that the condition selects. A ")" without "(" shows
    // "Не хватает левой скобки" and selects nobody.
    idset::Ids evaluate(const QString& condition, const idset::Ids& base);

    // The text the evaluation starts from: upper-cased, without blanks and line ends, tables
    // bracketed.
    static QString normalized(const QString& condition);

private:
    struct SubResult {
        bool isSet = true;
        idset::Ids ids;
        QList<int> refs;    // a compound: sub-results joined by the operators
        QList<bool> andOps; // between refs[i] and refs[i + 1]: true AND, false OR
    };

    int reduceGroup(const QString& inner, const idset::Ids& base);
    int addPrimitive(const QString& text, const idset::Ids& base);
    idset::Ids resolve(int index, int depth) const;
    idset::Ids resolveFinal(const QString& text, const QString& condition) const;

    Primitive m_primitive;
    UserPrompt* m_prompt;
    QList<SubResult> m_subs;
};

} // namespace kds
