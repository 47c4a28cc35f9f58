#pragma once

#include "table/controlcellcolors.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace kds {

// One control that touches a cell, as the control editor lists it: "[Внутритабличный] ",
// "[Межтабличный] " or "[Межформенный] " before its comment.
struct CellControl {
    int code = 0;
    QString text;
};

// The controls of the table's form (its own table's, the inter-table ones) and the inter-form
// ones whose sides refer to the data cell (data row, data column), ordered by form, table
// and comment.
QList<CellControl> cellControls(const QSqlDatabase& main, const ControlCountTable& table,
                                int dataRow, int dataColumn);

} // namespace kds
