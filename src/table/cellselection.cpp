/*
 * Turns a rectangular cell selection into the short statistics text shown for it. CellRange orders
 * two corners into a rectangle; summarise() walks that rectangle over the figure array, and
 * summaryText() puts the resulting sum, count and average into words.
 */
#include "table/cellselection.h"

#include "common/textutil.h"
#include "engine/cellarray.h"

#include <cmath>

namespace kds {

CellRange CellRange::spanning(const QPoint& a, const QPoint& b)
{
    return {qMin(a.x(), b.x()), qMin(a.y(), b.y()), qMax(a.x(), b.x()), qMax(a.y(), b.y())};
}

QList<QPoint> CellRange::cells() const
{
    QList<QPoint> all;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            all << QPoint(c, r);
    return all;
}

FigureSummary summarise(const CellArray& figures, const CellRange& range, int fixcols, int fixrows)
{
    FigureSummary summary;
    for (int r = range.top; r <= range.bottom; ++r)
        for (int c = range.left; c <= range.right; ++c) {
            // The array is offset from the data cells by the fixed columns or rows plus two: with
            // fixcols 1, data column 0 is read from array column 3.
            const double v = figures.value(c + fixcols + 2, r + fixrows + 2);
            // Zero stands for an empty cell, so it must not raise the count and pull the average
            // down.
            if (v == 0.0)
                continue;
            summary.sum += v;
            ++summary.count;
        }
    return summary;
}

namespace {

// Figures have at most two decimals; so have their sum and average as shown (which also
// drops the binary noise of adding decimals).
QString summaryNumber(double value) { return formatNumber(std::round(value * 100) / 100); }

} // namespace

QString summaryText(const FigureSummary& summary)
{
    QString text = QStringLiteral("Сумма: %1  Количество: %2")
                       .arg(summaryNumber(summary.sum))
                       .arg(summary.count);
    if (summary.count > 0)
        text += QStringLiteral("  Среднее: ") + summaryNumber(summary.average());
    return text;
}

} // namespace kds
