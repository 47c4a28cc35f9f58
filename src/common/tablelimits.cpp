/*
 * Stops an impossible table size with an exception that names the table, or "?" when the name is
 * empty, and gives both sizes.
 */
#include "common/tablelimits.h"

#include "common/kdserror.h"

namespace kds {

void checkTableSize(int columns, int rows, const QString& table)
{
    // Two more than each constant still passes: 1002 columns are accepted, 1003 throw.
    if (columns < 0 || rows < 0 || columns > kMaxTableColumns + 2 || rows > kMaxTableRows + 2)
        throw KdsError(QStringLiteral("Таблица %1: недопустимый размер (граф %2, строк %3; "
                                      "допустимо не более %4 граф и %5 строк)")
                           .arg(table.isEmpty() ? QStringLiteral("?") : table)
                           .arg(columns)
                           .arg(rows)
                           .arg(kMaxTableColumns)
                           .arg(kMaxTableRows));
}

} // namespace kds
