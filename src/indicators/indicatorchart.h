#pragma once

#include "indicators/indicatorcalculator.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QChart;

namespace kds {

// The pictures of indicators: the current row of a grid as bars per column, and the lines of a
// breakdown as one bar per unit. Values that do not start with a number (unresolved texts,
// "ВПТ") get no bar. Every bar is labelled with its value; axes show whole numbers without
// decimals.
namespace indicatorchart {

inline const QSize kDefaultSize{900, 520};
// One of several charts of a row.
inline const QSize kSmallSize{440, 340};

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


// The columns of a row that go into one chart: values of one kind (the same text after the
// number) and comparable size (the largest at most kComparable times the smallest non-zero
// one), so no bar is squashed by another. Indexes into the values, in their order.
inline constexpr double kComparable = 10;
QList<QList<int>> rowChartGroups(const QStringList& values);

// One chart per group of the row's columns; the caller owns them (or hands them to views).
// A single group's chart carries the title; several charts are titled by their columns.
std::vector<std::unique_ptr<QChart>>
rowCharts(const QString& title, const QStringList& columnTitles, const QStringList& values);
// One column of the breakdown, by its index in breakdown.columns. The "Всего" value is drawn
// as a line across the bars only when it compares with them (an average or a rate lies
// between the smallest and the largest unit); a sum of the units is said in the title.
QChart* breakdownChart(const QString& title, const IndicatorBreakdown& breakdown, int columnIndex);
// Whether the "Всего" value lies within the units' values, so a line of it reads.
bool totalComparesWithUnits(double total, const QList<double>& units);

// Tall enough for a bar per unit.
QSize breakdownSize(const IndicatorBreakdown& breakdown);
// Room for the charts of a row side by side, three to a line.
QSize rowChartsSize(qsizetype charts);

// Draws the chart at the size and writes it as PNG; throws KdsError naming the file.
void savePng(QChart* chart, const QString& path, const QSize& size = kDefaultSize);
// Several charts of a row in one picture, three to a line, under the title.
void savePng(const std::vector<std::unique_ptr<QChart>>& charts, const QString& title,
             const QString& path);

} // namespace indicatorchart

} // namespace kds
