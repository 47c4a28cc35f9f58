#include "indicators/indicatorchart.h"

#include "common/kdserror.h"
#include "common/textutil.h"
#include "indicators/indicatorexpression.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QPen>
#include <QValueAxis>

#include <algorithm>
#include <numeric>

namespace kds::indicatorchart {

namespace {

struct Bars {
    QStringList categories;
    QList<double> values;
};

// Category texts must differ, or the axis merges them: repeated titles get a number.
QString uniqueCategory(const QString& text, const QString& value, const QStringList& taken)
{
    QString shown = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    shown.replace(u'\n', u' ');
    if (shown.size() > 40)
        shown = shown.left(39) + QChar(0x2026);
    if (shown.isEmpty())
        shown = QStringLiteral("—");
    QString candidate = shown + value;
    for (int n = 2; taken.contains(candidate); ++n)
        candidate = QStringLiteral("%1 (%2)").arg(shown).arg(n) + value;
    return candidate;
}

// Vertical bars for the columns of a row; horizontal ones for the units of a breakdown, whose
// long names read best on the left, the first unit on top.
QChart* barChart(const QString& title, const Bars& bars, const QString& seriesName, bool horizontal,
                 std::optional<double> reference = std::nullopt)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* set = new QBarSet(seriesName);
    for (double v : bars.values)
        *set << v;
    QAbstractBarSeries* series =
        horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries) : new QBarSeries;
    series->append(set);
    chart->addSeries(series);

    const Qt::Alignment categoryEdge = horizontal ? Qt::AlignLeft : Qt::AlignBottom;
    const Qt::Alignment valueEdge = horizontal ? Qt::AlignBottom : Qt::AlignLeft;
    auto* categories = new QBarCategoryAxis;
    categories->append(bars.categories);
    if (horizontal)
        categories->setReverse(true);
    else if (bars.categories.size() > 6)
        categories->setLabelsAngle(-45);
    chart->addAxis(categories, categoryEdge);
    series->attachAxis(categories);

    QList<double> all = bars.values;
    if (reference)
        all << *reference; // the axis reaches the reference line too
    const double top = all.isEmpty() ? 1.0 : *std::max_element(all.cbegin(), all.cend());
    const double bottom =
        all.isEmpty() ? 0.0 : std::min(0.0, *std::min_element(all.cbegin(), all.cend()));
    auto* values = new QValueAxis;
    values->setRange(bottom, top > 0 ? top * 1.15 : 1.0);
    values->applyNiceNumbers();
    chart->addAxis(values, valueEdge);
    series->attachAxis(values);

    if (reference) {
        auto* line = new QLineSeries;
        const double n = double(std::max<qsizetype>(1, bars.values.size()));
        // The line runs along the category positions 0, 1, ... of the bars.
        if (horizontal) {
            line->append(*reference, -0.5);
            line->append(*reference, n - 0.5);
        } else {
            line->append(-0.5, *reference);
            line->append(n - 0.5, *reference);
        }
        QPen pen(QColor(200, 30, 30));
        pen.setWidth(2);
        pen.setStyle(Qt::DashLine);
        line->setPen(pen);
        chart->addSeries(line);
        auto* positions = new QValueAxis;
        positions->setRange(-0.5, n - 0.5);
        positions->setReverse(horizontal);
        positions->setVisible(false);
        chart->addAxis(positions, horizontal ? Qt::AlignRight : Qt::AlignTop);
        line->attachAxis(positions);
        line->attachAxis(values);
    }
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

} // namespace

QChart* rowChart(const QString& title, const QStringList& columnTitles, const QStringList& values)
{
    Bars bars;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const std::optional<double> v = indicatorexpr::leadingNumber(values.at(i));
        if (!v)
            continue;
        // The value goes with its title: bars of very different sizes still read.
        bars.categories << uniqueCategory(columnTitles.value(i), u'\n' + values.at(i),
                                          bars.categories);
        bars.values << *v;
    }
    QChart* chart = barChart(title, bars, QStringLiteral("Значение"), false);
    chart->legend()->hide();
    return chart;
}

QList<UnitBar> largestWithRest(const QList<UnitBar>& bars)
{
    if (bars.size() <= kMostBars)
        return bars;
    QList<qsizetype> order(bars.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&bars](qsizetype a, qsizetype b) {
        return bars.at(a).value > bars.at(b).value;
    });
    QList<bool> kept(bars.size(), false);
    for (int i = 0; i < kMostBars - 1; ++i)
        kept[order.at(i)] = true;
    QList<UnitBar> shown;
    double rest = 0;
    for (qsizetype i = 0; i < bars.size(); ++i) {
        if (kept.at(i))
            shown << bars.at(i);
        else
            rest += bars.at(i).value;
    }
    const qsizetype others = bars.size() - shown.size();
    shown << UnitBar{QStringLiteral("Остальные (%1)").arg(others), formatNumber(rest, 2), rest};
    return shown;
}

QChart* breakdownChart(const QString& title, const IndicatorBreakdown& breakdown, int columnIndex)
{
    QList<UnitBar> units;
    for (const IndicatorBreakdown::Line& line : breakdown.lines) {
        const QString text = line.values.value(columnIndex);
        if (const std::optional<double> v = indicatorexpr::leadingNumber(text))
            units << UnitBar{line.name, text, *v};
    }
    Bars bars;
    for (const UnitBar& unit : largestWithRest(units)) {
        bars.categories << uniqueCategory(unit.name, QStringLiteral(": ") + unit.text,
                                          bars.categories);
        bars.values << unit.value;
    }
    const std::optional<double> total =
        indicatorexpr::leadingNumber(breakdown.total.value(columnIndex));
    QChart* chart = barChart(title, bars, breakdown.columnTitles.value(columnIndex), true, total);
    if (total)
        chart->series().last()->setName(IndicatorBreakdown::kTotal + QStringLiteral(": ")
                                        + breakdown.total.value(columnIndex));
    return chart;
}

QSize breakdownSize(const IndicatorBreakdown& breakdown)
{
    const int bars = std::min(kMostBars, int(breakdown.lines.size()));
    return {kDefaultSize.width(), std::max(kDefaultSize.height(), 140 + 26 * bars)};
}

void savePng(QChart* chart, const QString& path, const QSize& size)
{
    QChartView view(chart);
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(size);
    // The chart lays itself out from queued events; the view is never put on the screen.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QCoreApplication::processEvents();
    const QImage image = view.grab().toImage();
    view.setChart(new QChart); // the caller keeps the chart it passed
    if (image.isNull() || !image.save(path, "PNG"))
        throw KdsError(QStringLiteral("Не удается записать рисунок в файл %1").arg(path));
}

} // namespace kds::indicatorchart
