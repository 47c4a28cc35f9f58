/*
 * Lists the controls that touch one data cell. It reads candidate rows from int_control, decides
 * the kind of each from its form and table fields, and lets countControl report which cells the
 * control refers to. Only controls that reach the requested cell are kept, with a prefix naming
 * the kind.
 */
#include "table/cellcontrols.h"

#include "storage/sql.h"

#include <QSqlQuery>

namespace kds {

QList<CellControl> cellControls(const QSqlDatabase& main, const ControlCountTable& given,
                                int dataRow, int dataColumn)
{
    ControlCountTable table = given;
    // A number stored with square brackets is looked for in its parenthesised form.
    table.tableNumber.replace(u'[', u'(').replace(u']', u')');
    // The query takes the table number as given, while countControl gets the copy with
    // parentheses.
    QSqlQuery q = sql::exec(main,
                            QStringLiteral("SELECT \"Код\", lft, rght, reltion, commnt, cycl, "
                                           "formid, tble FROM int_control WHERE (formid = ? AND "
                                           "(tble = ? OR tble IS NULL OR tble = '')) OR formid = 0 "
                                           "ORDER BY formid, tble, commnt"),
                            {table.formId, given.tableNumber});
    const QString key = cellKey(dataRow, dataColumn);
    QList<CellControl> found;
    while (sql::next(q)) {
        ControlRow c;
        c.code = q.value(0).toInt();
        c.lft = q.value(1).toString();
        c.rght = q.value(2).toString();
        c.reltion = q.value(3).toString();
        c.commnt = q.value(4).toString();
        c.cycl = q.value(5).toString();
        c.formId = q.value(6).toInt();
        c.tble = q.value(7).toString();
        // The form is tested first, so a control with formid 0 is inter-form whatever its tble; a
        // NULL tble reads as an empty string.
        const ControlCellColors::Kind kind = c.formId == 0      ? ControlCellColors::InterForm
                                             : c.tble.isEmpty() ? ControlCellColors::InterTable
                                                                : ControlCellColors::IntraTable;
        // Counts start empty for each control, so finding the key means that this control touches
        // the cell.
        ControlCounts counts;
        countControl(counts, c, kind, table);
        if (!counts.contains(key))
            continue;
        const char* prefix = kind == ControlCellColors::InterForm    ? "[Межформенный] "
                             : kind == ControlCellColors::InterTable ? "[Межтабличный] "
                                                                     : "[Внутритабличный] ";
        found.append({c.code, QString::fromUtf8(prefix) + c.commnt});
    }
    return found;
}

} // namespace kds
