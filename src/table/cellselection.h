#pragma once

#include <QList>
#include <QPoint>
#include <QString>

namespace kds {

class CellArray;

// A rectangle of data cells (data coordinates, both corners included).
struct CellRange {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    // The rectangle between two cells, in whichever order they are given.
    static CellRange spanning(const QPoint& a, const QPoint& b);
    bool contains(int column, int row) const
    {
        return column >= left && column <= right && row >= top && row <= bottom;
    }
    int columns() const { return right - left + 1; }
    int rows() const { return bottom - top + 1; }
    int cellCount() const { return columns() * rows(); }
    // Row by row, left to right.
    QList<QPoint> cells() const;
    bool operator==(const CellRange&) const = default;
};

// What a spreadsheet's status bar shows of a selection: the sum, the number and the average of
// the figures in it (cells without a figure are not counted).
struct FigureSummary {
    double sum = 0.0;
    int count = 0;
    double average() const { return count > 0 ? sum / count : 0.0; }
};

FigureSummary summarise(const CellArray& figures, const CellRange& range, int fixcols, int fixrows);
// "Сумма: 12  Количество: 2  Среднее: 6", the average left out when nothing is counted.
QString summaryText(const FigureSummary& summary);

} // namespace kds
