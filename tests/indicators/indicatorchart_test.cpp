#include "indicators/indicatorchart.h"

#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChart>
#include <QValueAxis>
#include <gtest/gtest.h>

using namespace kds;

TEST(IndicatorChart, ColumnsShareAChartOnlyWhenTheyCompare)
{
    const struct {
        QStringList values;
        QList<QList<int>> groups;
        const char* why;
    } cases[] = {
        {{"941.00", "4.60‰"}, {{0}, {1}}, "beds beside a rate: two kinds"},
        {{"941.00", "4.60"}, {{0}, {1}}, "same kind, 200 times apart"},
        {{"941.00", "357.00", "120.00"}, {{0, 1, 2}}, "comparable counts"},
        {{"12.5%", "30.0 %", "4.00"}, {{0, 1}, {2}}, "the suffix decides, blanks aside"},
        {{"0.00", "941.00", "500.00"}, {{0, 1, 2}}, "a zero goes with anything"},
        {{"ВПТ", "941.00", "Ф30Т(1)"}, {{1}}, "texts get no bar"},
        {{"941.00", "4.60", "900.00", "5.10"}, {{0, 2}, {1, 3}}, "kinds gathered in order"},
        {{}, {}, "nothing to draw"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(indicatorchart::rowChartGroups(c.values), c.groups) << c.why;
}

TEST(IndicatorChart, TotalIsALineOnlyWhenItLiesAmongTheUnits)
{
    const struct {
        double total;
        QList<double> units;
        bool line;
        const char* why;
    } cases[] = {
        {941, {357, 300, 284}, false, "the sum towers over the units"},
        {313.67, {357, 300, 284}, true, "an average lies among them"},
        {4.6, {3.9, 5.2, 4.4}, true, "a rate over all units too"},
        {5.0, {100, 15, 40}, false, "outside them it would squash the bars"},
        {284, {357, 300, 284}, true, "at the edge"},
        {5, {}, false, "no units"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(indicatorchart::totalComparesWithUnits(c.total, c.units), c.line) << c.why;
}

TEST(IndicatorChart, BarsAreLabelledAndAxesShowWholeNumbers)
{
    IndicatorBreakdown cut;
    cut.columns = {1};
    cut.columnTitles = {"Койки"};
    cut.lines = {{1, "ЛПУ 1", {"357.00"}}, {2, "ЛПУ 2", {"300.00"}}, {3, "ЛПУ 3", {"284.00"}}};
    cut.total = {"941.00"};
    std::unique_ptr<QChart> chart(indicatorchart::breakdownChart("Коечный фонд", cut, 0));
    ASSERT_EQ(chart->series().size(), 1) << "the sum is no line";
    EXPECT_EQ(chart->title(), "Коечный фонд (Всего: 941.00)");
    auto* bars = qobject_cast<QAbstractBarSeries*>(chart->series().first());
    ASSERT_NE(bars, nullptr);
    EXPECT_TRUE(bars->isLabelsVisible());
    EXPECT_EQ(bars->labelsFormat(), "@value");
    EXPECT_EQ(bars->barSets().first()->count(), 3);
    QValueAxis* axis = nullptr;
    for (QAbstractAxis* a : chart->axes())
        if (auto* v = qobject_cast<QValueAxis*>(a))
            axis = v;
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->labelFormat(), "%.0f") << "500, not 500.0";
    EXPECT_GE(axis->max(), 357 * 1.15 - 1) << "room for the longest bar's label";

    cut.total = {"313.67"};
    chart.reset(indicatorchart::breakdownChart("Коечный фонд", cut, 0));
    ASSERT_EQ(chart->series().size(), 2) << "an average is drawn as a line";
    EXPECT_EQ(chart->series().last()->name(), "Всего: 313.67");
    EXPECT_EQ(chart->title(), "Коечный фонд");

    // A small range steps in tenths and says so; the labels carry the values' suffix.
    const auto charts = indicatorchart::rowCharts("Ставки", {"a", "b"}, {"0.25%", "0.40%"});
    ASSERT_EQ(charts.size(), size_t(1));
    EXPECT_EQ(charts.front()->title(), "Ставки");
    EXPECT_EQ(qobject_cast<QAbstractBarSeries*>(charts.front()->series().first())->labelsFormat(),
              "@value%");
    for (QAbstractAxis* a : charts.front()->axes()) {
        if (auto* v = qobject_cast<QValueAxis*>(a)) {
            EXPECT_EQ(v->labelFormat(), "%.1f");
        }
    }
}
