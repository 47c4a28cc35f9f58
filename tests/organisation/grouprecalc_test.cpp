/*
 * Runs the group recalculation of reports on a small configuration, first through
 * recalculateReports and then through its window. A report's sums are built from the figures of
 * the institutions in its include list and stored in repdata with the report's number in the
 * hospital column. The fixture plants institution figures and old report rows, then the tests
 * compare repdata as sorted text. They pin which rows are replaced or kept, what reaches the audit
 * trail, and that a failing report keeps its old rows while reports finished earlier keep their
 * new ones.
 */
#include "admfixture.h"
#include "support/audittrail.h"

#include "common/kdserror.h"
#include "organisation/groupreportrecalc.h"
#include "organisation/reportgrouprecalcwindow.h"
#include "organisation/reportswindow.h"

#include <QListWidget>

using namespace kds;
using namespace kds::test;

namespace {

// Report 1 sums "ЦРБ А" and "Поликлиника А"; report 2 includes nobody. Catalogue order:
// Ф30 (1000), Ф30 (2000), Ф12 (1000), Ф47 (1000).
class GroupRecalcTest : public AdmFixture {
protected:
    void SetUp() override
    {
        AdmFixture::SetUp();
        // The include column lists institution numbers. Reports 1 and 3 share no institution, so
        // each sum shows whose figures went in: 1 + 2 = 3 for report 1, 4 for report 3.
        sql::exec(main, "INSERT INTO reports (id, report, net, include, ind) VALUES "
                        "(1, 'Район А', 0, '4,5', 0), (2, 'Пустой', 0, '', 1), "
                        "(3, 'Район Б', 0, '6', 2)");
        addFigure(4, t1000, 3, 4, 1);
        addFigure(5, t1000, 3, 4, 2);
        addFigure(6, t1000, 3, 4, 4);
        addFigure(4, t1000, 2, 4, 100);  // a title column: outside the data area
        addFigure(4, t1000, 3, 12, 100); // below the last row
        addFigure(4, t1000, 3, 4, 1000, 2023);
        addFigure(4, t2000, 5, 7, 8);
        addFigure(5, t12, 4, 5, 3);
        addFigure(4, t47, 3, 4, 9);
        // Each of the two reports starts with three stored rows: a stale 50 that a recalculation
        // must remove, a 77 in Ф47 and a 5 of 2023 that must both survive it. The values follow
        // the column order hospital, data, year, table, column, row.
        for (int report : {1, 2})
            sql::exec(data,
                      "INSERT INTO repdata VALUES (?, 50, 2024, ?, 5, 5), (?, 77, 2024, ?, 3, 4), "
                      "(?, 5, 2023, ?, 3, 4)",
                      {report, t1000, report, t47, report, t1000});
    }
    QStringList figures(int report) const
    {
        // Year comes first in the order, so rows of 2023, marked with an asterisk, lead the
        // expected lists.
        QSqlQuery q = sql::exec(data,
                                "SELECT \"table\", \"column\", \"row\", data, year FROM repdata "
                                "WHERE hospital = ? ORDER BY year, \"table\", \"column\", \"row\"",
                                {report});
        QStringList out;
        while (q.next()) {
            const int t = q.value(0).toInt();
            out << QString("%1/%2/%3=%4%5")
                       .arg(t == t1000   ? "30a"
                            : t == t2000 ? "30b"
                            : t == t12   ? "12"
                                         : "47")
                       .arg(q.value(1).toInt())
                       .arg(q.value(2).toInt())
                       .arg(q.value(3).toDouble())
                       .arg(q.value(4).toInt() == 2024 ? "" : "*");
        }
        return out;
    }
    GroupRecalcContext context() const
    {
        return {programState().catalogues, main, data, 2024, {}, {}, {}};
    }
};

TEST_F(GroupRecalcTest, TwoReportsOneOfThemWithoutInstitutions)
{
    QStringList labels;
    GroupRecalcContext ctx = context();
    // Progress counts tables within one report and starts again at 1 for the next. The total is 3
    // because Ф47 is not recalculated.
    ctx.tableDone = [&labels](const QString& label, int done, int total) {
        labels << QString("%1/%2 %3").arg(done).arg(total).arg(label.section(" - ", 0, 0));
    };
    recalculateReports(ctx, {1, 2});
    EXPECT_EQ(figures(1),
              (QStringList{"30a/3/4=5*", "30a/3/4=3", "30b/5/7=8", "12/4/5=3", "47/3/4=77"}));
    // An empty composition sums nobody: the report's tables are cleared, the Ф47 tables and
    // other years kept.
    EXPECT_EQ(figures(2), (QStringList{"30a/3/4=5*", "47/3/4=77"}));
    EXPECT_EQ(figures(3), QStringList{}) << "not ticked";
    EXPECT_EQ(labels, (QStringList{"1/3 Ф30*Т(1000)", "2/3 Ф30*Т(2000)", "3/3 Ф12*Т(1000)",
                                   "1/3 Ф30*Т(1000)", "2/3 Ф30*Т(2000)", "3/3 Ф12*Т(1000)"}));
}

TEST_F(GroupRecalcTest, TheTrailHoldsTheChangedSumsOnlyAndARepeatAddsNothing)
{
    recalculateReports(context(), {1, 2});
    const auto cell = [this](int table, const char* rest) {
        return QString("Групповой пересчет|%1/%2").arg(table).arg(rest);
    };
    // A trail entry reads table/column/row:old>new, with a dash for no row. Thus 3/4:->3 is a new
    // sum and 5/5:50>- a removed one.
    QStringList first = test::auditTrail(data, 1, "repdata");
    first.sort();
    QStringList expected{cell(t1000, "3/4:->3"), cell(t1000, "5/5:50>-"), cell(t2000, "5/7:->8"),
                         cell(t12, "4/5:->3")};
    expected.sort();
    EXPECT_EQ(first, expected) << "the Ф47 figure and the other year are untouched";
    EXPECT_EQ(test::auditTrail(data, 2, "repdata"), QStringList{cell(t1000, "5/5:50>-")});
    EXPECT_TRUE(test::auditTrail(data, 4).isEmpty()) << "institutions' figures are only read";

    recalculateReports(context(), {1, 2});
    QStringList second = test::auditTrail(data, 1, "repdata");
    second.sort();
    EXPECT_EQ(second, expected);
    // The first run leaves two events for two reports; the repeat finds the same sums and adds
    // none.
    EXPECT_EQ(sql::scalar(data, "SELECT count(*) FROM figure_events").toInt(), 2);
}

TEST_F(GroupRecalcTest, AFailureLeavesTheReportOldWithAllItsTables)
{
    // The last table of report 1 fails after the first two were rebuilt.
    sql::exec(data, QString("CREATE TRIGGER fail BEFORE INSERT ON repdata WHEN NEW.hospital = 1 "
                            "AND NEW.\"table\" = %1 BEGIN SELECT RAISE(ABORT, 'injected'); END")
                        .arg(t12));
    const QStringList before = figures(1);
    // The order 3, 1, 2 puts one report on each side of the failure, which shows that every report
    // is stored on its own and that the run stops at the first error.
    EXPECT_THROW(recalculateReports(context(), {3, 1, 2}), KdsError);
    EXPECT_EQ(figures(1), before);
    EXPECT_EQ(figures(3), QStringList{"30a/3/4=4"}) << "done before the failure";
    EXPECT_EQ(figures(2).size(), 3) << "never started";
}

TEST_F(GroupRecalcTest, ASumBeyondTheReadersBoundLeavesTheReportOldAndNamesTheCell)
{
    // Only the cell 3/4 of institution 4 holds 1, so one summand changes. The bound itself is
    // allowed, but 1e15 + 2 exceeds it. The message names graph 2, which is storage column 3.
    sql::exec(data, "UPDATE data SET data = 1e15 WHERE hospital = 4 AND data = 1");
    const QStringList before = figures(1);
    try {
        recalculateReports(context(), {1});
        FAIL() << "1e15 + 2 was stored";
    } catch (const KdsError& e) {
        EXPECT_TRUE(e.message().startsWith("Сумма при пересчете отчета Район А, таблица Ф30"))
            << e.what();
        EXPECT_TRUE(e.message().contains("(не более 1e+15 по модулю)")) << e.what();
        EXPECT_TRUE(e.message().contains(", графа 2. Результат не записан")) << e.what();
    }
    EXPECT_EQ(figures(1), before);
}

TEST_F(GroupRecalcTest, WindowUnticksTheDoneReportsAndSaysReady)
{
    ReportsWindow reports(programState(), ReportsWindow::Mode::Svod);
    // The handler is registered before GroupRecalcClick because the modal window holds that call
    // until it is closed. The handler must therefore press the exit button itself.
    whenModal([this](QWidget* dialog) {
        auto* w = qobject_cast<ReportGroupRecalcWindow*>(dialog);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), "Пересчет группы отчетов");
        EXPECT_EQ(w->list()->count(), 3);
        w->RecalcClick();
        EXPECT_EQ(prompt.messages().last(), "Выберите отчеты");
        // tick takes a report number, not a list position: reports 1 and 3 are recalculated, and
        // report 2 still has its three planted rows.
        w->tick(1);
        w->tick(3);
        w->RecalcClick();
        EXPECT_EQ(prompt.messages().last(), "Готово!");
        for (int i = 0; i < w->list()->count(); ++i)
            EXPECT_EQ(w->list()->item(i)->checkState(), Qt::Unchecked);
        buttonWithText(dialog, "Выход")->click();
    });
    reports.GroupRecalcClick();
    EXPECT_EQ(figures(3), QStringList{"30a/3/4=4"});
    EXPECT_EQ(figures(2).size(), 3);
}

} // namespace
