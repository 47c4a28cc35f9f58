#pragma once

#include <QList>
#include <QString>

namespace kds {

struct ProgramState;

// One table's figures in memory, indexed by storage coordinates: columns fixcols + 1 ...
// colcount + 1 and rows fixrows + 1 ... rowcount + 1 (the first column and row are never
// used). A missing figure is 0.
class FigureArray {
public:
    FigureArray() = default;
    FigureArray(int fixcols, int fixrows, int colcount, int rowcount);

    bool isEmpty() const { return m_values.isEmpty(); }
    int firstColumn() const { return m_firstColumn; }
    int lastColumn() const { return m_lastColumn; }
    int firstRow() const { return m_firstRow; }
    int lastRow() const { return m_lastRow; }
    bool contains(int column, int row) const;
    // Coordinates where stored figures belong: the array without its unused first column/row.
    bool holdsFigure(int column, int row) const;

    double at(int column, int row) const;
    void set(int column, int row, double value);
    void add(int column, int row, double value);
    void fill(double value);

private:
    qsizetype index(int column, int row) const;

    int m_firstColumn = 0;
    int m_lastColumn = -1;
    int m_firstRow = 0;
    int m_lastRow = -1;
    QList<double> m_values;
};

// Reads the figures of table `tableId` for the unit of the working mode: the current unit's
// rows of the current data table, or in "Types" the sum over the institutions of the current
// selection (always from `data`). Rows outside the table's present bounds are ignored. With
// unit 0 outside "Types" nothing is read.
void loadFigures(const ProgramState& state, int tableId, FigureArray& array);

} // namespace kds
