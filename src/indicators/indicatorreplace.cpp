/*
 * Replaces a text throughout the stored cell formulas of a scope and reports the outcome. The
 * request is checked first, then each formula in the scope is read and passed through the repeated
 * replacement, and the new texts are gathered in memory. Only after the reading ends are they
 * written, in one transaction. A formula that outgrows the bound is never written; it goes into
 * the result, which can put itself into words for the user.
 */
#include "indicators/indicatorreplace.h"

#include "common/kdserror.h"
#include "common/textutil.h"
#include "storage/sql.h"

#include <optional>

namespace kds {

QString IndicatorReplaceResult::message() const
{
    QString text = QStringLiteral("Замен произведено: %1").arg(changed);
    if (!stopped.isEmpty()) {
        text += QStringLiteral("\r\nЗамена остановлена (текст формулы превысил %1 КБ), формулы не "
                               "изменены:")
                    .arg(IndicatorReplace::kMaxFormulaLength / 1024);
        for (const Stopped& s : stopped)
            text += QStringLiteral("\r\nнабор %1, строка %2, графа %3")
                        .arg(s.term)
                        .arg(s.row)
                        .arg(s.column);
    }
    return text;
}

// Replacing can create a new occurrence that begins left of the replaced piece, so the search
// steps back by one less than the search length. With "ab" replaced by nothing, "aabb" matches at
// 1 and becomes "ab", the search resumes at 0, matches again and leaves an empty text.
std::optional<QString> replaceRepeatedly(QString text, const QString& search,
                                         const QString& replacement, qsizetype bound)
{
    if (search.isEmpty())
        return text;
    // The length bound ends every growing loop; a loop of texts that do not grow cannot
    // outlast as many steps as the bound either.
    qsizetype steps = 0;
    for (qsizetype at = text.indexOf(search); at >= 0;) {
        text.replace(at, search.size(), replacement);
        // Tested after each replacement, so a text already over the bound is given up at its first
        // match but comes back unchanged if nothing matches.
        if (text.size() > bound || ++steps > bound)
            return std::nullopt;
        // The same as searching from the start again: the text before the replaced piece held
        // no occurrence, so none can start further left than this.
        at = text.indexOf(search, std::max<qsizetype>(0, at - search.size() + 1));
    }
    return text;
}

IndicatorReplaceResult replaceInFormulas(const QSqlDatabase& main, const IndicatorReplace& r)
{
    using Scope = IndicatorReplace::Scope;
    if (r.search.isEmpty())
        throw KdsError(IndicatorReplace::kNoSearch);
    if (r.scope == Scope::Column && r.column < 0)
        throw KdsError(IndicatorReplace::kNoColumn);
    if (r.scope == Scope::Row && r.row < 0)
        throw KdsError(IndicatorReplace::kNoRow);
    // Row 0 and column 0 hold titles, not formulas, so 0 counts as an empty range; -1 has already
    // been answered above with its own message.
    if ((r.scope == Scope::Column && r.column < 1) || (r.scope == Scope::Row && r.row < 1))
        throw KdsError(IndicatorReplace::kEmptyRange);
    const QString search = shownToStored(r.search);
    const QString replacement = shownToStored(r.replacement);
    // Equal texts are refused here too. Growth that needs the neighbouring text passes this test
    // and is left to the bound: "ab" to "bbaa" turns "aab" into "abbaa", then "bbaabaa", which
    // holds "aab" again.
    if (replacement.contains(search))
        throw KdsError(IndicatorReplace::kSelfContaining);

    // Keeps out the identifiers, which sit in the same table with column -1.
    QString where = QStringLiteral("\"row\" >= 1 AND \"column\" >= 1");
    QVariantList values;
    // Values are appended in the order of their question marks, because they are bound by
    // position.
    if (r.scope != Scope::All) {
        where += QStringLiteral(" AND term = ?");
        values << r.term;
    }
    if (r.scope == Scope::Column) {
        where += QStringLiteral(" AND \"column\" = ?");
        values << r.column;
    } else if (r.scope == Scope::Row) {
        where += QStringLiteral(" AND \"row\" = ?");
        values << r.row;
    }
    struct Change {
        int term, row, column;
        QString formula;
    };
    QList<Change> changes;
    IndicatorReplaceResult result;
    QSqlQuery q =
        sql::exec(main,
                  QStringLiteral("SELECT term, \"row\", \"column\", formula FROM formulas WHERE ")
                      + where + QStringLiteral(" ORDER BY term, \"row\", \"column\""),
                  values);
    bool any = false;
    while (sql::next(q)) {
        any = true;
        const int term = q.value(0).toInt(), row = q.value(1).toInt(), column = q.value(2).toInt();
        const QString stored = q.value(3).toString();
        const std::optional<QString> text = replaceRepeatedly(stored, search, replacement);
        if (!text)
            result.stopped.append({term, row, column});
        else if (*text != stored)
            changes.append({term, row, column, *text});
    }
    // Raised only when the scope holds no formulas at all; formulas without a match give a result
    // with 0 changed.
    if (!any)
        throw KdsError(IndicatorReplace::kEmptyRange);

    Transaction tx(main);
    QSqlQuery update = sql::prepare(
        main, QStringLiteral("UPDATE formulas SET formula = ? WHERE term = ? AND \"row\" = ? AND "
                             "\"column\" = ?"));
    for (const Change& c : changes)
        sql::run(update, {c.formula, c.term, c.row, c.column});
    tx.commit();
    // Counts formulas, not single replacements: "aabb" above takes two steps and counts once.
    result.changed = int(changes.size());
    return result;
}

} // namespace kds
