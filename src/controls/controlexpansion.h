#pragma once

#include <QString>

namespace kds::controls {

// Kinds of control, as the editor's radio group numbers them.
enum class ControlKind { IntraTable = 0, InterTable = 1, InterForm = 2 };

// Puts the cycle into an expression expanded to full references: a row cycle takes the place
// of the expression's "СТР[...]" group (or goes before its "ГР[", or at the end), a graph
// cycle the place of its "ГР[...]" group (or after its "СТР[...]", or at the end). Searches
// ignore letter case; the cycle is inserted as typed. Other cycles leave the text as it is.
QString substituteCycle(const QString& expanded, const QString& cycle);

// A control side expanded to full references for the kind, form and table, with the cycle
// substituted when there is one.
QString expandSide(const QString& side, ControlKind kind, const QString& formName,
                   const QString& tableCode, const QString& cycle);

} // namespace kds::controls
