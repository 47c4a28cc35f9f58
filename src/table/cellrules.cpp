/*
 * Reads, writes, deletes and combines the rules kept in the `conditions` table, where tid, row and
 * column together pick out a rule. RuleAddress::of turns a grid position into such a key, and the
 * read, store and delete functions all bind that key in the same order. typesText and parseTypes
 * are the two directions of the text kept in `types`. composeCellRule touches no database: it
 * merges two rules already read into one.
 */
#include "table/cellrules.h"

#include "common/kdserror.h"
#include "storage/sql.h"

namespace kds {

// The axis that the line runs along gets -1. Row 2, column 4 gives {tid, 2, -1} for Row, {tid, -1,
// 4} for Column and {tid, 2, 4} for Cell.
RuleAddress RuleAddress::of(int tid, RuleLine line, int column, int row)
{
    switch (line) {
    case RuleLine::Row:
        return {tid, row, -1};
    case RuleLine::Column:
        return {tid, -1, column};
    case RuleLine::Cell:
        break;
    }
    return {tid, row, column};
}

std::optional<CellRule> readRule(const QSqlDatabase& main, const RuleAddress& at)
{
    QSqlQuery q = sql::exec(main,
                            QStringLiteral("SELECT type, formula, condition, koeff, country, "
                                           "midle, types FROM conditions WHERE tid = ? AND "
                                           "\"row\" = ? AND \"column\" = ?"),
                            {at.tid, at.row, at.column});
    if (!sql::next(q))
        return std::nullopt;
    CellRule r;
    r.row = at.row;
    r.column = at.column;
    r.summing = q.value(0).toInt() != 0;
    r.formula = q.value(1).toString();
    r.condition = q.value(2).toString();
    // NULL leaves the optional empty, which keeps it distinct from a stored 0.
    if (!q.value(3).isNull())
        r.koeff = q.value(3).toInt();
    r.country = q.value(4).toInt() != 0;
    r.midle = q.value(5).toInt() != 0;
    r.types = q.value(6).toString();
    return r;
}

void storeRule(const QSqlDatabase& main, const RuleAddress& at, const CellRule& rule)
{
    // An absent coefficient is written as 1, so reading a NULL rule and storing it again turns the
    // NULL into 1.
    const QVariant koeff = rule.koeff ? QVariant(*rule.koeff) : QVariant(1);
    // The existence test and the write it selects share one transaction, so the choice between
    // UPDATE and INSERT belongs to the same unit of work as the write.
    Transaction transaction(main);
    const bool exists = sql::scalar(main,
                                    QStringLiteral("SELECT count(*) FROM conditions WHERE tid = ? "
                                                   "AND \"row\" = ? AND \"column\" = ?"),
                                    {at.tid, at.row, at.column})
                            .toInt()
                        > 0;
    if (exists)
        sql::exec(main,
                  QStringLiteral("UPDATE conditions SET formula = ?, condition = ?, type = ?, "
                                 "koeff = ?, midle = ?, types = ?, country = ? WHERE tid = ? AND "
                                 "\"row\" = ? AND \"column\" = ?"),
                  {rule.formula, rule.condition, rule.summing ? 1 : 0, koeff, rule.midle ? 1 : 0,
                   rule.types, rule.country ? 1 : 0, at.tid, at.row, at.column});
    else
        sql::exec(main,
                  QStringLiteral("INSERT INTO conditions (tid, \"row\", \"column\", type, formula, "
                                 "condition, koeff, country, lft, rght, midle, types) VALUES "
                                 "(?, ?, ?, ?, ?, ?, ?, ?, '', '', ?, ?)"),
                  {at.tid, at.row, at.column, rule.summing ? 1 : 0, rule.formula, rule.condition,
                   koeff, rule.country ? 1 : 0, rule.midle ? 1 : 0, rule.types});
    transaction.commit();
}

void deleteRule(const QSqlDatabase& main, const RuleAddress& at)
{
    sql::exec(main,
              QStringLiteral("DELETE FROM conditions WHERE tid = ? AND \"row\" = ? AND "
                             "\"column\" = ?"),
              {at.tid, at.row, at.column});
}

// The trailing comma matters because parseTypes cuts the last character unseen: ids 3 and 7 give
// "3,7,". An empty list gives an empty text, and `all` wins over any ids.
QString typesText(const QList<int>& ids, bool all)
{
    if (all)
        return QStringLiteral("*,");
    QString text;
    for (int id : ids)
        text += QString::number(id) + u',';
    return text;
}

RuleTypes parseTypes(const QString& types)
{
    RuleTypes result;
    // The text must end in its comma: "3,7," becomes "3,7" and "*," becomes "*". An empty text
    // stays empty and yields neither `all` nor ids.
    const QString body = types.left(types.size() - 1);
    if (body.trimmed() == u'*') {
        result.all = true;
        return result;
    }
    for (const QString& piece : body.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = piece.trimmed().toInt(&ok);
        // Pieces that are not integers are skipped without an error.
        if (ok)
            result.ids << id;
    }
    return result;
}

CellRule composeCellRule(const std::optional<CellRule>& primary,
                         const std::optional<CellRule>& crossing)
{
    CellRule rule;
    rule.koeff = 1;
    if (primary) {
        rule.types = primary->types;
        rule.formula = primary->formula;
        rule.condition = primary->condition;
        rule.koeff = primary->koeff.value_or(1);
        rule.country = primary->country;
        rule.midle = primary->midle;
    }
    // Kept aside because the crossing formula overwrites rule.formula below, yet needs the primary
    // text for its "*".
    const QString primaryFormula = rule.formula;
    if (crossing) {
        rule.summing = crossing->summing;
        // The brackets keep an "or" inside either condition from mixing with the joining "and".
        if (!rule.condition.isEmpty() && !crossing->condition.isEmpty())
            rule.condition = QStringLiteral("(") + rule.condition + QStringLiteral(") and\n\r(")
                             + crossing->condition + u')';
        else if (!crossing->condition.isEmpty())
            rule.condition = crossing->condition;
        // Here "*" is a placeholder, not multiplication: primary "5" and crossing "*+1" give
        // "5+1". A crossing formula without "*" drops the primary formula. The copy is needed
        // because replace() edits in place.
        rule.formula = QString(crossing->formula).replace(u'*', primaryFormula);
        rule.country = rule.country || crossing->country;
    } else {
        // Without a crossing rule no formula results, though the primary's condition, types and
        // coefficient stay set.
        rule.summing = false;
        rule.formula.clear();
    }
    return rule;
}

} // namespace kds
