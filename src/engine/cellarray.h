#pragma once

#include "shell/catalogues.h"

#include <QList>

namespace kds {

// One table's figures in memory, indexed by storage coordinates. Figures live in storage
// columns fixcols + 2 ... colcount + 1 and rows fixrows + 2 ... rowcount + 1; anything asked
// of or written to a coordinate outside that area is ignored, so figures left behind when a
// table was made smaller never reach the array.
class CellArray {
public:
    CellArray() = default;
    // Throws KdsError naming the table (when given) for a size beyond the system's bounds: the
    // sizes come from the structure database, which may be damaged.
    explicit CellArray(const TableBounds& bounds, const QString& table = {});

    const TableBounds& bounds() const { return m_bounds; }
    int firstColumn() const { return m_bounds.fixcols + 2; }
    int lastColumn() const { return m_bounds.columns; }
    int firstRow() const { return m_bounds.fixrows + 2; }
    int lastRow() const { return m_bounds.rows; }
    bool contains(int column, int row) const
    {
        return column >= firstColumn() && column <= lastColumn() && row >= firstRow()
               && row <= lastRow();
    }

    double value(int column, int row) const;
    void set(int column, int row, double value);
    void add(int column, int row, double value);
    void clear();

private:
    qsizetype index(int column, int row) const;

    TableBounds m_bounds;
    QList<double> m_values;
};

} // namespace kds
