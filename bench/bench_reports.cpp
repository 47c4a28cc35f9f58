// Group recalculation of summary reports and summation of report levels on the demo region at
// 1000 institutions. Each iteration runs ours and a baseline that does the same data work with
// the fewest SQL statements; the counters give both times and their ratio. The region has its
// own connections, so the other benchmarks' program state is left alone.
#include "benchmeasure.h"
#include "benchtrail.h"
#include "engine/idset.h"
#include "organisation/groupreportrecalc.h"
#include "organisation/levelsummation.h"
#include "organisation/summaryreports.h"
#include "shell/catalogues.h"
#include "shell/demoregion.h"
#include "storage/database.h"
#include "storage/dialect.h"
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

// The summation's baseline does the same data work with the fewest statements: the two sources
// attached at once, one delete of the institutions' old rows, one grouped statement per table
// and the same trail rows as ours written with one insert, all in one transaction. It is given
// the trail rows; ours has to find out which cells changed.
void summationBaseline(ReportsRegion& r, const QList<int>& units, const QString& trail)
{
    sql::attach(r.data, layout::yearDatabase(r.base, kYear, r.halves[0]), "s1");
    sql::attach(r.data, layout::yearDatabase(r.base, kYear, r.halves[1]), "s2");
    {
        Transaction tx(r.data);
        sql::exec(r.data, "DELETE FROM data WHERE " + dialect::inIdList(r.data, "hospital"),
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
        bench::writeTrail(r.data, "Суммирование", trail);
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
    // Every figure of the target differs from its sum before each run, so that both have to
    // write each cell and record it in the trail.
    const auto disturb = [&] { sql::exec(r.data, "UPDATE data SET data = data + 1"); };
    qint64 oursNs = 0, baseNs = 0;
    qsizetype trailRows = 0;
    for (auto _ : st) {
        disturb();
        const qint64 before = bench::lastEvent(r.data);
        QElapsedTimer t;
        t.start();
        sumLevels(ctx, request, {});
        oursNs += t.nsecsElapsed();
        const QString trail = bench::trailOf(r.data, "Суммирование", before);
        trailRows = sql::scalar(r.data, "SELECT json_array_length(?)", {trail}).toLongLong();
        disturb();
        t.restart();
        summationBaseline(r, units, trail);
        baseNs += t.nsecsElapsed();
    }
    const double n = static_cast<double>(st.iterations());
    st.counters["ours_ms"] = oursNs / n / 1e6;
    st.counters["baseline_ms"] = baseNs / n / 1e6;
    st.counters["ratio"] = baseNs ? double(oursNs) / double(baseNs) : 0.0;
    st.counters["institutions"] = static_cast<double>(units.size());
    st.counters["trail_rows"] = static_cast<double>(trailRows);
}

} // namespace

BENCHMARK(BM_GroupRecalcAllReports1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumTwoLevelsIntoAnnual1000)->Unit(benchmark::kMillisecond);
