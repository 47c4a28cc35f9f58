#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>

namespace kds {

// Which rules cover a data cell, by the key "<data row>,<data column>".
// A cell colour as the painting takes it (the core links no graphics).
struct CellRgb {
    int red = 255;
    int green = 255;
    int blue = 255;
    bool operator==(const CellRgb&) const = default;
};

enum RuleMark { CellRuleMark = 1, RowRuleMark = 2, ColumnRuleMark = 4 };
using RuleMarks = QHash<QString, int>;

inline QString cellKey(int dataRow, int dataColumn)
{
    return QString::number(dataRow) + u',' + QString::number(dataColumn);
}

// The marks of the rules of a table that have a formula or a condition: a cell rule marks its
// cell, a row rule the columns 0..colcount of its row, a column rule the rows 0..rowcount of
// its column.
RuleMarks collectRuleMarks(const QSqlDatabase& main, int tableIdent, int colcount, int rowcount);

// The tints of the marks averaged with white; white for no mark.
CellRgb ruleColour(int flags);

} // namespace kds
