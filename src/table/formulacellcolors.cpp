/*
 * Marks the data cells that a table's rules cover and gives each combination of marks a colour.
 * collectRuleMarks spreads row and column rules over their cells and combines the marks as bit
 * flags under cellKey; ruleColour takes such a set of flags.
 */
#include "table/formulacellcolors.h"

#include "storage/sql.h"

namespace kds {

RuleMarks collectRuleMarks(const QSqlDatabase& main, int tableIdent, int colcount, int rowcount)
{
    // The trim tests leave out rules whose formula and condition are both NULL or only spaces.
    QSqlQuery q = sql::exec(main,
                            QStringLiteral("SELECT \"row\", \"column\" FROM conditions WHERE tid = "
                                           "? AND ((formula IS NOT NULL AND trim(formula) <> '') "
                                           "OR (condition IS NOT NULL AND trim(condition) <> ''))"),
                            {tableIdent});
    RuleMarks marks;
    while (sql::next(q)) {
        const int row = q.value(0).toInt();
        const int column = q.value(1).toInt();
        // Marks are OR-ed in, so a cell covered by several rules keeps each mark whatever the
        // order of rows. An address with -1 for both row and column fits no branch and marks
        // nothing.
        if (row >= 0 && column >= 0)
            marks[cellKey(row, column)] |= CellRuleMark;
        else if (row >= 0 && column == -1)
            for (int c = 0; c <= colcount; ++c)
                marks[cellKey(row, c)] |= RowRuleMark;
        else if (row == -1 && column >= 0)
            for (int r = 0; r <= rowcount; ++r)
                marks[cellKey(r, column)] |= ColumnRuleMark;
    }
    return marks;
}

CellRgb ruleColour(int flags)
{
    struct Tint {
        int flag, red, green, blue;
    };
    static const Tint tints[] = {
        {CellRuleMark, 255, 255, 208},
        {RowRuleMark, 208, 255, 208},
        {ColumnRuleMark, 208, 208, 255},
    };
    // The sum starts with white, which is why the divisor is n + 1. Cell and row marks together
    // give red 718 / 3 = 239, green 765 / 3 = 255 and blue 671 / 3 = 223.
    int red = 255, green = 255, blue = 255, n = 0;
    for (const Tint& t : tints)
        if (flags & t.flag) {
            red += t.red;
            green += t.green;
            blue += t.blue;
            ++n;
        }
    return CellRgb{qMin(255, red / (n + 1)), qMin(255, green / (n + 1)), qMin(255, blue / (n + 1))};
}

} // namespace kds
