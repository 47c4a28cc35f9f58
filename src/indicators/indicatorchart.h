#pragma once

#include "indicators/indicatorcalculator.h"

#include <QSize>
#include <QString>
#include <QStringList>

class QChart;

namespace kds {

// The pictures of indicators: the current row of a grid as one bar per column, and the lines of
// a breakdown as one bar per unit with the "Всего" value as a reference line. Values that do
// not start with a number (unresolved texts, "ВПТ") get no bar.
namespace indicatorchart {

inline const QSize kDefaultSize{900, 520};

// A breakdown of thousands of units cannot be drawn, nor read, as a bar each: beyond kMostBars
// the largest units keep their bars, in list order, and the others are summed into a last bar
// "Остальные (N)".
inline constexpr int kMostBars = 40;
struct UnitBar {
    QString name;
    QString text; // the value as the list shows it
    double value = 0;
};
QList<UnitBar> largestWithRest(const QList<UnitBar>& bars);

// The caller owns the chart (or hands it to a view).
QChart* rowChart(const QString& title, const QStringList& columnTitles, const QStringList& values);
// One column of the breakdown, by its index in breakdown.columns.
QChart* breakdownChart(const QString& title, const IndicatorBreakdown& breakdown, int columnIndex);

// Tall enough for a bar per unit.
QSize breakdownSize(const IndicatorBreakdown& breakdown);

// Draws the chart at the size and writes it as PNG; throws KdsError naming the file.
void savePng(QChart* chart, const QString& path, const QSize& size = kDefaultSize);

} // namespace indicatorchart

} // namespace kds
