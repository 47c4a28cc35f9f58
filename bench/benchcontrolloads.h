#pragma once

// Which tables "Сплошной" loads for an institution type: what the baselines of the region
// check load, on a folder and on a server alike.
#include "engine/controlengine.h"
#include "engine/formulaparser.h"
#include "forms/formcontrols.h"
#include "shell/programstate.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>

namespace kds::bench {

// Every table ident named as "Ф...Т[...]" in a text (formulas, conditions, controls).
inline QSet<int> tablesNamedIn(const QString& text, const QString& defaultForm = {})
{
    static const QRegularExpression ref(QStringLiteral("(Ф[^Т\\[!]*)?Т\\[([^\\]]*)\\]"));
    const QString t = FormulaParser::bracketTables(FormulaParser::upper(text));
    QSet<int> idents;
    for (auto it = ref.globalMatch(t); it.hasNext();) {
        const auto m = it.next();
        const QString form = m.captured(1).isEmpty() ? defaultForm : m.captured(1);
        const int ident = programState().catalogues.tableId(form, "(" + m.captured(2) + ")");
        if (ident >= 0)
            idents.insert(ident);
    }
    return idents;
}

// The tables "Сплошной" needs for an institution type, each once: each table batch its table,
// each form's inter-table batch the tables its controls name, the inter-form batch the tables
// its controls name.
inline QList<int> tablesCheckedFor(ProgramState& state, int medicalType)
{
    QList<int> loads;
    for (const ListedForm& f : listedForms(state, medicalType)) {
        for (const QString& t : f.tables)
            loads << state.catalogues.tableId(f.name, t);
        for (const ControlRow& c : ControlEngine::interTableControls(state.mainDb(), f.id))
            loads += tablesNamedIn(c.lft + "+" + c.rght, f.name).values();
    }
    for (const ControlRow& c : ControlEngine::interFormControls(state.mainDb()))
        loads += tablesNamedIn(c.lft + "+" + c.rght).values();
    QSet<int> seen;
    loads.removeIf([&seen](int ident) {
        const bool again = seen.contains(ident);
        seen.insert(ident);
        return again;
    });
    return loads;
}

} // namespace kds::bench
