// Group recalculation of summary reports and summation of two levels into the annual one on
// the demo region of 1000 institutions pushed to a server. Each baseline sends the data work
// of the folder benchmarks' baselines to the same server through libpq: the fewest statements,
// every value bound.
#include "benchserver.h"
#include "benchservertrail.h"
#include "engine/idset.h"
#include "organisation/groupreportrecalc.h"
#include "organisation/levelsummation.h"
#include "organisation/summaryreports.h"
#include "storage/sql.h"

#include <benchmark/benchmark.h>

using namespace kds;
using bench::PgConnection;
using bench::ServerRegion;

namespace {

const std::string kYearText = std::to_string(ServerRegion::kYear);

// The report ids and the tables a recalculation writes, read once through the program.
struct RecalcPlan {
    QList<int> reports;
    QList<std::string> includes; // each report's institutions as a PostgreSQL array
    QList<int> tableIdents;
};

RecalcPlan recalcPlan(const ServerRegion& r)
{
    RecalcPlan plan;
    for (const ReportRow& row : readReports(r.main)) {
        plan.reports << row.id;
        plan.includes << bench::pgArray(reportInclude(r.main, row.id));
    }
    for (int t : recalculatedTables(r.catalogues))
        plan.tableIdents << r.catalogues.tableMatrix[t][Catalogues::Ident];
    return plan;
}

// Each report in one transaction: one delete, then one INSERT ... SELECT sum(data) ... GROUP BY
// per table.
void recalcBaseline(PgConnection& pg, const RecalcPlan& plan)
{
    for (qsizetype i = 0; i < plan.reports.size(); ++i) {
        const std::string report = std::to_string(plan.reports[i]);
        pg.exec("BEGIN");
        pg.run("remove", {report, kYearText});
        for (int ident : plan.tableIdents)
            pg.run("insert", {report, kYearText, std::to_string(ident), plan.includes[i]});
        pg.exec("COMMIT");
    }
}

void BM_ServerGroupRecalcAllReports(benchmark::State& st)
{
    ServerRegion* r = bench::serverRegion(st);
    if (!r)
        return;
    RecalcPlan plan;
    if (!bench::readOnServer(st, [&] { plan = recalcPlan(*r); }))
        return;
    auto pg = r->baselineConnection(r->levelSchema());
    pg->prepare("remove", "DELETE FROM repdata WHERE hospital = $1 AND year = $2");
    // The sums as ours makes them, of the figures' decimals: a double's sum drifts in the last
    // digit (564.9399999999999 for 564.94), so that ours would find every such cell changed
    // after the baseline's run and record it in the trail, which the baseline does not write.
    pg->prepare("insert", R"(INSERT INTO repdata (hospital, data, year, "table", "column", "row")
        SELECT $1::integer, CAST(sum(CAST(data AS numeric)) AS double precision), year, "table",
        "column", "row" FROM data WHERE year = $2 AND "table" = $3 AND hospital = ANY($4::int[])
        GROUP BY year, "table", "column", "row" HAVING sum(CAST(data AS numeric)) <> 0)");
    GroupRecalcContext ctx{r->catalogues, r->main, r->data, ServerRegion::kYear, {}, {}, {}};
    bench::measureOnServer(
        st, [&] { recalculateReports(ctx, plan.reports); }, [&] { recalcBaseline(*pg, plan); });
    st.counters["reports"] = double(plan.reports.size());
}

// The two sources read from their schemas at once, one delete of the institutions' old rows,
// one grouped statement per table and the same trail rows as ours with one insert, all in one
// transaction. It is given the trail rows; ours has to find out which cells changed.
void summationBaseline(PgConnection& pg, bench::ServerTrail& trail, const ServerRegion& r,
                       const std::string& units, const std::string& cells)
{
    pg.exec("BEGIN");
    pg.run("clear", {units});
    for (const auto& m : r.catalogues.tableMatrix)
        pg.run("sum", {kYearText, std::to_string(m[Catalogues::Ident]), units,
                       std::to_string(m[Catalogues::FixCols] + 2),
                       std::to_string(m[Catalogues::ColCount] + 1),
                       std::to_string(m[Catalogues::FixRows] + 2),
                       std::to_string(m[Catalogues::RowCount] + 1)});
    trail.write("Суммирование", cells);
    pg.exec("COMMIT");
}

void BM_ServerSumTwoLevelsIntoAnnual(benchmark::State& st)
{
    ServerRegion* r = bench::serverRegion(st);
    if (!r)
        return;
    QList<int> halves, summed;
    const auto read = [&] {
        QSqlQuery q = sql::exec(r->main, "SELECT id FROM subreps ORDER BY id");
        while (sql::next(q))
            halves << q.value(0).toInt();
        summed = summedInstitutions(r->main);
    };
    if (!bench::readOnServer(st, read))
        return;
    if (halves.size() < 2) {
        st.SkipWithError("the demo region has fewer than two levels");
        return;
    }
    const std::string units = bench::pgArray(summed);
    auto pg = r->baselineConnection(r->levelSchema());
    const std::string s1 = server::qualified(r->levelSchema(halves[0]), "data").toStdString();
    const std::string s2 = server::qualified(r->levelSchema(halves[1]), "data").toStdString();
    pg->prepare("clear", "DELETE FROM data WHERE hospital = ANY($1::int[])");
    // The sums as ours makes them, of the figures' decimals: a double's sum drifts in the last
    // digit (124.96000000000001 for 62.48 + 62.48), so that the baseline would write other
    // figures than ours and the trail it is given would not be theirs.
    pg->prepare("sum", R"(INSERT INTO data (hospital, data, year, "table", "column", "row")
        SELECT hospital, CAST(sum(CAST(data AS numeric)) AS double precision), $1::integer,
        "table", "column", "row" FROM (SELECT * FROM )" + s1
                           + R"( WHERE year = $1 AND "table" = $2 UNION ALL SELECT * FROM )" + s2
                           + R"( WHERE year = $1 AND "table" = $2) s WHERE hospital =
        ANY($3::int[]) AND "column" BETWEEN $4 AND $5 AND "row" BETWEEN $6 AND $7
        GROUP BY hospital, "table", "column", "row" HAVING sum(CAST(data AS numeric)) <> 0)");
    bench::ServerTrail trail(*pg);
    SummationContext ctx{r->catalogues, r->main, r->store.baseDir(), ServerRegion::kYear, {},
                         r->store};
    const SummationRequest request{halves, 0, halves[0], std::nullopt};
    std::string before = "0", cells = "[]";
    // Every figure of the target differs from its sum before each run, so that both have to
    // write each cell and record it in the trail; the baseline is given what ours recorded.
    bool oursNext = true;
    bench::measureOnServer(
        st, [&] { sumLevels(ctx, request, {}); },
        [&] { summationBaseline(*pg, trail, *r, units, cells); },
        [&] {
            if (oursNext)
                before = trail.lastEvent();
            else
                cells = trail.since("Суммирование", before);
            pg->exec("UPDATE data SET data = data + 1");
            oursNext = !oursNext;
        });
}

} // namespace

BENCHMARK(BM_ServerGroupRecalcAllReports)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerSumTwoLevelsIntoAnnual)->Unit(benchmark::kMillisecond);
