/*
 * Reads the forms, and the tables of one form, for the two pickers, copying each row's columns by
 * position into PickerForm or PickerTable; a form without tables gives an empty list.
 */
#include "controls/formtablepickers.h"

#include "storage/sql.h"

#include <QSqlQuery>

namespace kds::controls {

QList<PickerForm> pickerForms(const QSqlDatabase& main)
{
    QSqlQuery q = sql::exec(main, "SELECT id, formname, decipher FROM forms ORDER BY ind, id");
    QList<PickerForm> forms;
    while (sql::next(q))
        forms.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()});
    return forms;
}

QList<PickerTable> pickerTables(const QSqlDatabase& main, int formId)
{
    QSqlQuery q =
        sql::exec(main, "SELECT tablen, name FROM tables WHERE form = ? ORDER BY tablen", {formId});
    QList<PickerTable> tables;
    while (sql::next(q))
        tables.append({q.value(0).toString(), q.value(1).toString()});
    return tables;
}

} // namespace kds::controls
