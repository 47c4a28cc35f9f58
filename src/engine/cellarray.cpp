/*
 * Keeps one table's figures in a flat list sized once from the bounds, with the coordinates
 * checked before each access.
 */
#include "engine/cellarray.h"

#include "common/tablelimits.h"

namespace kds {

CellArray::CellArray(const TableBounds& bounds, const QString& table) : m_bounds(bounds)
{
    checkTableSize(bounds.columns, bounds.rows, table);
    if (bounds.fixcols < 0 || bounds.fixrows < 0)
        checkTableSize(-1, -1, table);
    // A table with nothing but fixed rows or columns gives an empty list, not a negative size.
    const int columns = qMax(0, lastColumn() - firstColumn() + 1);
    const int rows = qMax(0, lastRow() - firstRow() + 1);
    m_values = QList<double>(qsizetype(columns) * rows, 0.0);
}

// Columns lie one after another: with fixcols 1, fixrows 2 and rows 10, cell (4, 5) is at 1 * 7 +
// 1 = 8. Callers test contains first.
qsizetype CellArray::index(int column, int row) const
{
    const int rows = lastRow() - firstRow() + 1;
    return qsizetype(column - firstColumn()) * rows + (row - firstRow());
}

double CellArray::value(int column, int row) const
{
    return contains(column, row) ? m_values.at(index(column, row)) : 0.0;
}

void CellArray::set(int column, int row, double value)
{
    if (contains(column, row))
        m_values[index(column, row)] = value;
}

void CellArray::add(int column, int row, double value)
{
    if (contains(column, row))
        m_values[index(column, row)] += value;
}

void CellArray::clear() { m_values.fill(0.0); }

} // namespace kds
