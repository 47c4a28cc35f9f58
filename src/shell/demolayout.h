#pragma once

#include "shell/demospec.h"

#include <QSqlDatabase>

namespace kds::demo {

// Ids given to the demo's forms and tables by the structure database.
struct FormIds {
    QList<int> forms;
    QList<QList<int>> tables; // per form, per table
};

// Writes forms, tables, column widths, row heights, titles and cell rules of demoForms();
// typeIds maps TypeKey to medicaltypes.id. The caller holds the transaction.
FormIds writeDemoForms(QSqlDatabase& db, const QList<int>& typeIds);
// Writes the controls of every table and demoExtraControls().
void writeDemoControls(QSqlDatabase& db, const FormIds& ids);

} // namespace kds::demo
