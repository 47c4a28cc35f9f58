/*
 * Fills in the missing descriptions of imported conditions. Each row's form and table are taken
 * from the stored row or, failing that, from the references in its sides. The table's size then
 * decides whether the cycle is worded as all rows or columns or as a list. Updates share one
 * transaction, and a row that fails with a KdsError or lacks a known table is passed over.
 */
#include "common/kdserror.h"
#include "engine/formulaparser.h"
#include "ministry/ministryconditionsteps.h"
#include "ministry/ministrycontrolimporter.h"
#include "storage/dialect.h"
#include "storage/schema.h"
#include "storage/sql.h"

#include <QSqlQuery>

// "Проставить описания для всех контролей": a readable text of every imported condition.
namespace kds::ministry {

namespace {

// Counts without the fixed rows and columns; cycleText compares the cycle's range with them.
// `found` tells a missing table from one whose counts are zero.
struct Measures {
    bool found = false;
    int columns = 0; // colcount - fixcols
    int rows = 0;    // rowcount - fixrows
};

// "1000" becomes "(1000)", while a code with an opening bracket stays as it is. Blank stays blank,
// because the caller tests for an empty table.
QString parenthesised(const QString& code)
{
    const QString c = code.trimmed();
    return c.isEmpty() || c.contains(u'(') || c.contains(u'[')
               ? c
               : QLatin1Char('(') + c + QLatin1Char(')');
}

QString readable(const QString& expression)
{
    // A stored list is bare or bracketed; the description writes every list of several items
    // as "стр(…)".
    QString side = steps::bracketedLists(expression, true);
    // Brackets change only after bracketedLists has written its square ones. "СТР[1..3]" ends as
    // "стр(1+..+3)" and "ГР[1,3]" as "гр(1+3)".
    side.replace(u'[', u'(').replace(u']', u')');
    side = side.toLower();
    side.replace(u',', u'+');
    side.replace(QStringLiteral(".."), QStringLiteral("+..+"));
    return side;
}

// Words the cycle for the end of the description, with a leading space so it can be appended
// directly. With 6 columns "ГР[1..6]" gives " по всем графам" and "ГР[2,4]" gives " по гр[2,4]".
// An empty cycle adds nothing.
QString cycleText(const QString& cycle, const Measures& m)
{
    const QString c = cycle.trimmed();
    const QString upper = FormulaParser::upper(c);
    // `from` skips the keyword and its opening bracket: 3 characters for "ГР[" and 4 for "СТР[".
    // The closing bracket is then cut off.
    auto listOf = [&](int from) {
        QString list = c.mid(from);
        list.chop(1);
        if (list.endsWith(u']'))
            list.chop(1);
        return list;
    };
    if (upper.startsWith(QStringLiteral("ГР"))) {
        const QString list = listOf(3);
        if (list.contains(QStringLiteral("1..%1").arg(m.columns)))
            return QStringLiteral(" по всем графам");
        return QStringLiteral(" по гр[") + list + QLatin1Char(']');
    }
    if (upper.startsWith(QStringLiteral("СТР"))) {
        const QString list = listOf(4);
        if (list.contains(QStringLiteral("1..%1").arg(m.rows)))
            return QStringLiteral(" по всем строкам");
        // Row lists are spelled with plus signs, unlike column lists: "СТР[1..3,5]" gives " по
        // стр[1+..+3+5]".
        return QStringLiteral(" по стр[")
               + QString(list)
                     .replace(QStringLiteral(".."), QStringLiteral("+..+"))
                     .replace(u',', u'+')
               + QLatin1Char(']');
    }
    return {};
}

} // namespace

int MinistryControlImporter::writeDescriptions(const std::function<void(int, int)>& progress)
{
    QSqlDatabase main = m_main;
    schema::ensureEpokazControls(main);
    struct Pending {
        int id;
        QString left, right, relation, cycle, table;
        int formId;
    };
    QList<Pending> rows;
    // Rows already described are not selected, so a repeated run fills only the gaps. A row naming
    // a table but no form is left out, while one lacking both is taken, since its expressions may
    // supply them.
    QSqlQuery q =
        sql::exec(main, "SELECT id, lft, rght, reltion, cycl, project_formid, project_tble "
                        "FROM epokaz_controls WHERE (commnt IS NULL OR commnt = '') "
                        "AND NOT (coalesce(project_formid, 0) = 0 "
                        "AND trim(coalesce(project_tble, '')) <> '') ORDER BY id");
    while (sql::next(q))
        rows.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
                     q.value(3).toString(), q.value(4).toString(),
                     parenthesised(q.value(6).toString()), q.value(5).toInt()});
    if (rows.isEmpty())
        return 0;

    QHash<QString, Measures> measures;
    // Looks up each form and table pair once, as many conditions share a table. A failed lookup is
    // cached too, with `found` false.
    auto measuresOf = [&](int formId, const QString& table) {
        const QString key = QString::number(formId) + u'|' + table;
        if (!measures.contains(key)) {
            Measures m;
            QSqlQuery t = sql::exec(main,
                                    "SELECT colcount - fixcols, rowcount - fixrows FROM tables "
                                    "WHERE form = ? AND tablen = ? ORDER BY ident",
                                    {formId, table});
            if (sql::next(t))
                m = {true, t.value(0).toInt(), t.value(1).toInt()};
            measures.insert(key, m);
        }
        return measures.value(key);
    };

    int stored = 0;
    Transaction tx(main);
    for (int i = 0; i < rows.size(); ++i) {
        Pending& r = rows[i];
        if (progress)
            progress(i + 1, int(rows.size()));
        try {
            // A row without its table finds one in its expressions.
            for (const QString& side : {r.left, r.right}) {
                // The left side is searched first; the right one is read only if no table came out
                // of it.
                if (!r.table.isEmpty())
                    break;
                for (const QString& term : FormulaParser::splitTerms(side)) {
                    if (FormulaParser::isOperatorItem(term))
                        continue;
                    const ReferenceParts parts = FormulaParser::referenceParts(
                        FormulaParser::bracketTables(FormulaParser::upper(term.trimmed())));
                    // The first form found stays for the row. An unknown name leaves 0, so the
                    // next term may supply it.
                    if (r.formId == 0 && parts.hasForm)
                        r.formId =
                            sql::scalar(main,
                                        QStringLiteral("SELECT id FROM forms WHERE ")
                                            + dialect::upper(main, QStringLiteral("formname"))
                                            + QStringLiteral(" = ")
                                            + dialect::upper(main, QStringLiteral("?")),
                                        {parts.form})
                                .toInt();
                    // The table code is tried in both of its spellings, and the stored one is kept
                    // because measuresOf searches by the exact text.
                    if (parts.hasTable && r.formId > 0) {
                        const QVariant t =
                            sql::scalar(main,
                                        "SELECT tablen FROM tables WHERE form = ? AND (tablen = ? "
                                        "OR tablen = ?) "
                                        "ORDER BY ident",
                                        {r.formId, parts.tableCode, parts.tableNumber()});
                        if (t.isValid()) {
                            r.table = parenthesised(t.toString());
                            break;
                        }
                    }
                }
            }
            if (r.formId == 0 || r.table.isEmpty())
                continue;
            const Measures m = measuresOf(r.formId, r.table);
            if (!m.found)
                continue;
            const QString text = readable(r.left) + QLatin1Char(' ') + r.relation + QLatin1Char(' ')
                                 + readable(r.right) + cycleText(r.cycle, m);
            // Only the description is saved; a form or table found in the expressions is used for
            // this text and not written back.
            sql::exec(main, "UPDATE epokaz_controls SET commnt = ? WHERE id = ?", {text, r.id});
            ++stored;
        } catch (const KdsError&) {
            // That row stays without a description; the others go on.
        }
    }
    tx.commit();
    return stored;
}

} // namespace kds::ministry
