#pragma once

#include "engine/formulaengine.h"

#include <QList>
#include <QSqlDatabase>
#include <optional>

namespace kds {

// Which line a rule belongs to: a cell (row and column >= 0), a whole data row (column -1)
// or a whole data column (row -1).
enum class RuleLine { Cell, Row, Column };

struct RuleAddress {
    int tid = 0;
    int row = 0;
    int column = 0;
    // The address of the rule of `line` through data cell (column, row).
    static RuleAddress of(int tid, RuleLine line, int column, int row);
};

// The rule at an address, or none.
std::optional<CellRule> readRule(const QSqlDatabase& main, const RuleAddress& at);
// Updates the rule at the address or inserts it; texts go in exactly as typed.
void storeRule(const QSqlDatabase& main, const RuleAddress& at, const CellRule& rule);
void deleteRule(const QSqlDatabase& main, const RuleAddress& at);

// The institution types of a rule as `types` holds them: each id followed by a comma, or "*,"
// for all types.
QString typesText(const QList<int>& ids, bool all);
struct RuleTypes {
    bool all = false;
    QList<int> ids;
};
// Readers drop the final character and split at the commas.
RuleTypes parseTypes(const QString& types);

// The cell rule that the cell's primary and crossing line rules amount to: the primary's
// types, formula, condition, coefficient and average, the crossing rule's counting mode, both
// conditions joined by "and", the crossing formula with "*" standing for the primary formula,
// rural when either is.
CellRule composeCellRule(const std::optional<CellRule>& primary,
                         const std::optional<CellRule>& crossing);

} // namespace kds
