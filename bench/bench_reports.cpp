// Group recalculation of summary reports and summation of report levels on the demo region at
// 1000 institutions. Each iteration runs ours and a baseline that does the same data work with
// the fewest SQL statements; the counters give both times and their ratio. The region has its
// own connections, so the other benchmarks' program state is left alone.
#include "benchmeasure.h"
#include "engine/idset.h"
#include "organisation/groupreportrecalc.h"
#include "organisation/levelsummation.h"
#include "organisation/summaryreports.h"
#include "shell/catalogues.h"
#include "shell/demoregion.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>

using namespace kds;

namespace {

constexpr int kYear = 2024;
constexpr int kInstitutions = 1000;

struct ReportsRegion {
    QTemporaryDir dir;
    QString base;
    QSqlDatabase main;
    QSqlDatabase data;
    Catalogues catalogues;
    QList<int> reports;
    QList<int> halves;

    ReportsRegion()
    {
        ProgramHome home(dir.filePath("home"));
        home.ensure();
        base = layout::withSlash(dir.filePath("base"));
        createDemoRegion(home, base, kYear, "Бенчмарк сводов", DemoOptions{kInstitutions, 7});
        main = database::open("bench_reports_main", layout::structureDatabase(base, kYear));
        data = database::open("bench_reports_data", layout::yearDatabase(base, kYear));
        catalogues.rebuild(main);
        for (const ReportRow& r : readReports(main))
            reports.append(r.id);
        QSqlQuery q = sql::exec(main, "SELECT id FROM subreps ORDER BY id");
        while (q.next())
            halves.append(q.value(0).toInt());
    }
};

ReportsRegion& region()
{
    static ReportsRegion r;
    return r;
}

using bench::measure;

// One INSERT ... SELECT sum(data) ... GROUP BY per report and table, after one delete per
// report, each report in one transaction.
void recalcBaseline(ReportsRegion& r)
{
    QSqlQuery remove = sql::prepare(r.data, "DELETE FROM repdata WHERE hospital = ? AND year = ?");
    QSqlQuery insert = sql::prepare(r.data, R"(INSERT INTO repdata SELECT ?, sum(data), year,
        "table", "column", "row" FROM data WHERE year = ? AND "table" = ? AND hospital IN
        (SELECT value FROM json_each(?)) GROUP BY "column", "row" HAVING sum(data) <> 0)");
    const QList<int> tables = recalculatedTables(r.catalogues);
    for (int report : r.reports) {
        const QString include = idset::toJson(reportInclude(r.main, report));
        Transaction tx(r.data);
        sql::run(remove, {report, kYear});
        for (int t : tables)
            sql::run(insert,
                     {report, kYear, r.catalogues.tableMatrix[t][Catalogues::Ident], include});
        tx.commit();
    }
}

void BM_GroupRecalcAllReports1000(benchmark::State& st)
{
    ReportsRegion& r = region();
    GroupRecalcContext ctx{r.catalogues, r.main, r.data, kYear, {}, {}, {}};
    measure(
        st, [&] { recalculateReports(ctx, r.reports); }, [&] { recalcBaseline(r); });
    st.counters["reports"] = static_cast<double>(r.reports.size());
}

// The same summation with the two sources attached at once and one grouped statement per table,
// all in one transaction.
void summationBaseline(ReportsRegion& r, const QList<int>& units)
{
    sql::attach(r.data, layout::yearDatabase(r.base, kYear, r.halves[0]), "s1");
    sql::attach(r.data, layout::yearDatabase(r.base, kYear, r.halves[1]), "s2");
    {
        Transaction tx(r.data);
        sql::exec(r.data, "DELETE FROM data WHERE " + idset::inBound("hospital"),
                  {idset::toJson(units)});
        QSqlQuery insert = sql::prepare(r.data, R"(INSERT INTO data SELECT hospital, sum(data),
            ?, "table", "column", "row" FROM (SELECT * FROM s1.data WHERE year = ? AND
            "table" = ? UNION ALL SELECT * FROM s2.data WHERE year = ? AND "table" = ?)
            WHERE hospital IN (SELECT value FROM json_each(?)) AND "column" BETWEEN ? AND ?
            AND "row" BETWEEN ? AND ? GROUP BY hospital, "column", "row"
            HAVING sum(data) <> 0)");
        const QString unitSet = idset::toJson(units);
        for (const auto& m : r.catalogues.tableMatrix)
            sql::run(insert, {kYear, kYear, m[Catalogues::Ident], kYear, m[Catalogues::Ident],
                              unitSet, m[Catalogues::FixCols] + 2, m[Catalogues::ColCount] + 1,
                              m[Catalogues::FixRows] + 2, m[Catalogues::RowCount] + 1});
        tx.commit();
    }
    sql::detach(r.data, "s1");
    sql::detach(r.data, "s2");
}

void BM_SumTwoLevelsIntoAnnual1000(benchmark::State& st)
{
    ReportsRegion& r = region();
    const QList<int> units = summedInstitutions(r.main);
    SummationContext ctx{r.catalogues, r.main, r.base, kYear, {}};
    const SummationRequest request{r.halves, 0, r.halves[0], std::nullopt};
    // Every figure of the target differs from its sum before each run, so that ours has to
    // write each cell as the baseline does.
    measure(
        st, [&] { sumLevels(ctx, request, {}); }, [&] { summationBaseline(r, units); },
        [&] { sql::exec(r.data, "UPDATE data SET data = data + 1"); });
    st.counters["institutions"] = static_cast<double>(units.size());
}

} // namespace

BENCHMARK(BM_GroupRecalcAllReports1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumTwoLevelsIntoAnnual1000)->Unit(benchmark::kMillisecond);
