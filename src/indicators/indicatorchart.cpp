/*
 * Turns the shown texts of indicator values into Qt charts and writes charts as PNG. A row is
 * split by rowChartGroups and becomes one chart for each group; a breakdown passes through
 * largestWithRest and becomes a single horizontal chart. Both paths fill a Bars and hand it to
 * barChart, which builds the series, the axes and the optional reference line. Nothing is kept
 * between calls: charts go to the caller, and savePng only borrows them.
 */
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
#include <cmath>
#include <numeric>

namespace kds::indicatorchart {

namespace {

// The room above several charts of a row for their common title.
constexpr int kTitleHeight = 40;

// categories and values are parallel, so both must be filled together.
struct Bars {
    QStringList categories;
    QList<double> values;
    QString suffix; // the text after every value, shown after each bar's label
};

// The text after the numbers when all of them have the same, else empty.
QString commonSuffix(const QStringList& shown)
{
    std::optional<QString> common;
    for (const QString& text : shown) {
        const auto number = indicatorexpr::shownNumber(text);
        if (!number)
            continue;
        if (common && *common != number->suffix)
            return {};
        common = number->suffix;
    }
    return common.value_or(QString());
}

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
    // Three equal titles "A" become "A", "A (2)" and "A (3)". The number is added after the cut to
    // 40 characters, so long titles with the same beginning stay apart too.
    for (int n = 2; taken.contains(candidate); ++n)
        candidate = QStringLiteral("%1 (%2)").arg(shown).arg(n) + value;
    return candidate;
}

// Axis labels with as many decimals as the step between ticks needs: "500", not "500.0".
QString axisLabelFormat(const QValueAxis& axis)
{
    // An axis from 0 to 1 with 5 ticks has a step of 0.25; scaled it gives 0.25, 2.5 and 25, so
    // two decimals are the first that fit. The lower bound of 1 avoids a division by zero with a
    // single tick.
    const double step = (axis.max() - axis.min()) / std::max(1, axis.tickCount() - 1);
    for (int decimals = 0; decimals < 4; ++decimals) {
        const double scaled = step * std::pow(10.0, decimals);
        if (std::abs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, std::abs(scaled)))
            return QStringLiteral("%.%1f").arg(decimals);
    }
    return QStringLiteral("%.4f");
}

// Vertical bars for the columns of a row; horizontal ones for the units of a breakdown, whose
// long names read best on the left, the first unit on top.
QChart* barChart(const QString& title, const Bars& bars, const QString& seriesName, bool horizontal,
                 std::optional<double> reference = std::nullopt)
{
    // The series owns the set, and the chart owns the series and axes added to it, so deleting the
    // returned chart frees them all. The chart itself has no parent and belongs to the caller.
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* set = new QBarSet(seriesName);
    for (double v : bars.values)
        *set << v;
    QAbstractBarSeries* series =
        horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries) : new QBarSeries;
    series->append(set);
    // Labels print the value with up to twelve significant digits: 941, 4.6.
    series->setLabelsVisible(true);
    series->setLabelsFormat(QStringLiteral("@value") + bars.suffix);
    series->setLabelsPrecision(12);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    set->setLabelColor(Qt::black);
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
    // Bars grow from zero, so the lower end is never above 0, and with no value above 0 the upper
    // end becomes 1. Values 20 and 100 give 0 to 115 before rounding.
    const double top = all.isEmpty() ? 1.0 : *std::max_element(all.cbegin(), all.cend());
    const double bottom =
        all.isEmpty() ? 0.0 : std::min(0.0, *std::min_element(all.cbegin(), all.cend()));
    auto* values = new QValueAxis;
    // Room above the longest bar for its label.
    values->setRange(bottom, top > 0 ? top * 1.15 : 1.0);
    // This moves the ends to round numbers and may change the tick count, so the label format has
    // to be worked out after it.
    values->applyNiceNumbers();
    values->setLabelFormat(axisLabelFormat(*values));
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
        // breakdownChart finds this line as the last series of the chart, so it must be added
        // after the bars.
        chart->addSeries(line);
        // A hidden numeric axis carries the positions: -0.5 to 2.5 for 3 bars. It is reversed
        // together with the category axis, while the value axis is shared with the bars so that
        // the line stands at the right value.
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

// Whether a value joins a group of values: no more than kComparable times apart, zeros
// going with anything.
bool comparable(const QList<double>& group, double value)
{
    // low and high become the smallest and largest non-zero sizes, signs dropped, of the group and
    // the new value. For a group of 5 and 40, the value 60 is refused because it exceeds 5 * 10,
    // while 0 is let in. low stays 0 only when everything is zero.
    double low = std::abs(value);
    double high = low;
    for (const double v : group) {
        const double a = std::abs(v);
        if (a == 0)
            continue;
        low = low == 0 ? a : std::min(low, a);
        high = std::max(high, a);
    }
    return low == 0 || high <= low * kComparable;
}

QString groupTitle(const QStringList& columnTitles, const QList<int>& group)
{
    QStringList titles;
    for (const int i : group)
        titles << uniqueCategory(columnTitles.value(i), QString(), {});
    QString text = titles.join(QStringLiteral("; "));
    if (text.size() > 60)
        text = text.left(59) + QChar(0x2026);
    return text;
}

} // namespace

// Each value joins the first group that has its trimmed suffix and passes comparable(), or else
// opens a new one, so the result depends on the order. With equal suffixes, 5, 100 and 30 give the
// groups {0, 2} and {1}. groups, kinds and numbers are parallel and must grow together.
QList<QList<int>> rowChartGroups(const QStringList& values)
{
    QList<QList<int>> groups;
    QList<QString> kinds;
    QList<QList<double>> numbers;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const std::optional<indicatorexpr::ShownNumber> n =
            indicatorexpr::shownNumber(values.at(i));
        if (!n)
            continue;
        const QString kind = n->suffix.trimmed();
        qsizetype g = 0;
        while (g < groups.size() && !(kinds.at(g) == kind && comparable(numbers.at(g), n->value)))
            ++g;
        if (g == groups.size()) {
            groups.append(QList<int>());
            kinds << kind;
            numbers.append(QList<double>());
        }
        groups[g] << int(i);
        numbers[g] << n->value;
    }
    return groups;
}

std::vector<std::unique_ptr<QChart>>
rowCharts(const QString& title, const QStringList& columnTitles, const QStringList& values)
{
    const QList<QList<int>> groups = rowChartGroups(values);
    std::vector<std::unique_ptr<QChart>> charts;
    for (const QList<int>& group : groups) {
        Bars bars;
        // Only texts that shownNumber could read get into a group, so there is a number here. The
        // group's suffixes agree only after trimming; the first column's is used for all its bars.
        bars.suffix = indicatorexpr::shownNumber(values.at(group.first()))->suffix;
        for (const int i : group) {
            bars.categories << uniqueCategory(columnTitles.value(i), QString(), bars.categories);
            bars.values << *indicatorexpr::leadingNumber(values.at(i));
        }
        const QString chartTitle = groups.size() == 1 ? title : groupTitle(columnTitles, group);
        charts.emplace_back(barChart(chartTitle, bars, QStringLiteral("Значение"), false));
        charts.back()->legend()->hide();
    }
    // A row without any number still gives one chart with empty axes, so the result is never
    // empty.
    if (charts.empty()) {
        charts.emplace_back(barChart(title, {}, QStringLiteral("Значение"), false));
        charts.back()->legend()->hide();
    }
    return charts;
}

bool totalComparesWithUnits(double total, const QList<double>& units)
{
    if (units.isEmpty())
        return false;
    const double low = *std::min_element(units.cbegin(), units.cend());
    const double high = *std::max_element(units.cbegin(), units.cend());
    // Values shown with two decimals: rounding may put an average a hair outside.
    const double slack = std::max(0.01, (high - low) * 0.001);
    // Units from 10 to 90 give a slack of 0.08, so totals from 9.92 to 90.08 pass.
    return total >= low - slack && total <= high + slack;
}

QList<UnitBar> largestWithRest(const QList<UnitBar>& bars)
{
    if (bars.size() <= kMostBars)
        return bars;
    // Indexes are sorted instead of bars, so the list order survives for the loop that builds the
    // result. The sort is stable: among equal values the earlier unit is kept.
    QList<qsizetype> order(bars.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&bars](qsizetype a, qsizetype b) {
        return bars.at(a).value > bars.at(b).value;
    });
    QList<bool> kept(bars.size(), false);
    // One place is left for the rest: 100 units give 39 bars of their own and a last one for the
    // other 61.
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
    // Holds every unit with a number, before the smaller ones are folded together: the total is
    // compared with real units, not with the summed last bar.
    QList<double> unitValues;
    for (const IndicatorBreakdown::Line& line : breakdown.lines) {
        const QString text = line.values.value(columnIndex);
        if (const std::optional<double> v = indicatorexpr::leadingNumber(text)) {
            units << UnitBar{line.name, text, *v};
            unitValues << *v;
        }
    }
    Bars bars;
    QStringList shown;
    for (const UnitBar& unit : largestWithRest(units)) {
        bars.categories << uniqueCategory(unit.name, QString(), bars.categories);
        bars.values << unit.value;
        shown << unit.text;
    }
    bars.suffix = commonSuffix(shown);
    const QString totalText = breakdown.total.value(columnIndex);
    const std::optional<double> total = indicatorexpr::leadingNumber(totalText);
    // Units of 100 and 200 with a total of 300 fail the test, and the total goes into the title; a
    // total of 150 is drawn as a line.
    const bool line = total && totalComparesWithUnits(*total, unitValues);
    const QString totalLabel = IndicatorBreakdown::kTotal + QStringLiteral(": ") + totalText;
    QChart* chart =
        barChart(line || !total ? title : title + QStringLiteral(" (") + totalLabel + u')', bars,
                 breakdown.columnTitles.value(columnIndex), true, line ? total : std::nullopt);
    if (line)
        chart->series().last()->setName(totalLabel);
    return chart;
}

QSize rowChartsSize(qsizetype charts)
{
    if (charts <= 1)
        return kDefaultSize;
    // Five charts take 3 across and, rounded up, 2 down: 1320 by 720 with the title strip.
    const int across = int(std::min<qsizetype>(3, charts));
    const int down = int((charts + across - 1) / across);
    return {across * kSmallSize.width(), kTitleHeight + down * kSmallSize.height()};
}

QSize breakdownSize(const IndicatorBreakdown& breakdown)
{
    // largestWithRest draws no more than kMostBars, so the height stops growing at 1180. Up to 14
    // lines the default height is the larger one.
    const int bars = std::min(kMostBars, int(breakdown.lines.size()));
    return {kDefaultSize.width(), std::max(kDefaultSize.height(), 140 + 26 * bars)};
}

void savePng(QChart* chart, const QString& path, const QSize& size)
{
    // The view takes ownership of the chart and would delete it on leaving the function. An empty
    // chart therefore has to replace it before the check that may throw.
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

void savePng(const std::vector<std::unique_ptr<QChart>>& charts, const QString& title,
             const QString& path)
{
    if (charts.size() == 1) {
        savePng(charts.front().get(), path);
        return;
    }
    QImage image(rowChartsSize(qsizetype(charts.size())), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, which would show wherever the last line has fewer charts
    // than fit.
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(12);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, image.width(), kTitleHeight), Qt::AlignCenter, title);
    for (size_t i = 0; i < charts.size(); ++i) {
        QChartView view(charts[i].get());
        view.setRenderHint(QPainter::Antialiasing);
        view.resize(kSmallSize);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        QCoreApplication::processEvents();
        const int across = int(std::min<size_t>(3, charts.size()));
        painter.drawImage(QPoint(int(i % size_t(across)) * kSmallSize.width(),
                                 kTitleHeight + int(i / size_t(across)) * kSmallSize.height()),
                          view.grab().toImage());
        view.setChart(new QChart); // the caller keeps its charts
    }
    painter.end();
    if (!image.save(path, "PNG"))
        throw KdsError(QStringLiteral("Не удается записать рисунок в файл %1").arg(path));
}

} // namespace kds::indicatorchart
