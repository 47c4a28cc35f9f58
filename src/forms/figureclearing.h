#pragma once

#include <QSqlDatabase>

namespace kds {

// "Очистить" of the forms list: the figures of one unit in `data`, all of them, those of one
// form's tables or those of one table. The year is not part of the filter: a year database
// holds one year. Each returns the number of rows deleted.
namespace figureclearing {

int clearUnit(const QSqlDatabase& data, int unit);
int clearForm(const QSqlDatabase& main, const QSqlDatabase& data, int unit, int formId);
int clearTable(const QSqlDatabase& data, int unit, int tableIdent);

} // namespace figureclearing
} // namespace kds
