// Indicator benchmarks on the demo region scaled up to 1000 institutions: the demo's indicator
// sets over a report of all institutions ("Svod") and over all institutions ("Types"), and the
// breakdown of one row by the 1000 institutions. Each iteration runs ours and a same-process
// baseline that reads each referenced table once with one query.
#include "benchmeasure.h"
#include "benchregion.h"
#include "common/scriptedprompt.h"
#include "engine/formulaparser.h"
#include "engine/idset.h"
#include "indicators/indicatorcalculator.h"
#include "indicators/indicatorset.h"
#include "shell/demoregion.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kds;

namespace {

// Times the indicator calculator on 1000 institutions in three ways: every set over one report,
// every set over the institutions directly, and the breakdown of one row by institution. The
// fixture adds a report with ready-made sums of figures and population, so no recalculation has to
// run first. Grids are read once, before timing, and shared by the two set benchmarks. The
// baselines find the tables that the formulas name, or that the breakdown asks for, and read them
// with plain queries.
constexpr int kYear = 2024;
constexpr int kInstitutions = 1000;

struct IndicatorRegion {
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    idset::Ids institutions;
    int reportId = 0;
    QList<int> sets; // every set with a grid
    int supplySet = 0;

    IndicatorRegion()
    {
        bench::openScaledDemo(dir, prompt, kYear, kInstitutions);
        ProgramState& state = programState();
        QSqlQuery q = sql::exec(state.mainDb(), "SELECT id FROM administration WHERE medicaltype "
                                                "<> -1 ORDER BY dependence, ind");
        while (q.next())
            institutions << q.value(0).toLongLong();
        // Inserted before the sums below, because its new id is the unit they are stored under.
        QSqlQuery r = sql::exec(
            state.mainDb(), "INSERT INTO reports (report, net, include, ind) VALUES (?, 0, ?, 99)",
            {"Все учреждения", idset::toText(institutions)});
        reportId = static_cast<int>(sql::lastId(r));
        // The report's figures are the sums of its institutions, as a recalculation leaves them.
        sql::exec(state.dataDb(),
                  "INSERT INTO repdata SELECT ?, sum(data), year, \"table\", \"column\", \"row\" "
                  "FROM data WHERE year = ? GROUP BY year, \"table\", \"column\", \"row\"",
                  {reportId, kYear});
        // Population is summed in the same way, from the per-institution table into the one that
        // holds the report's row. This insert is positional too.
        sql::exec(state.mainDb(),
                  "INSERT INTO populations SELECT ?, year, sum(common), sum(olds), sum(teens), "
                  "sum(childs) FROM populations1 WHERE year = ? GROUP BY year",
                  {reportId, kYear});
        // A formula row carries the number of its set in term, so the distinct terms are the sets
        // that have at least one formula.
        QSqlQuery s = sql::exec(state.mainDb(), "SELECT DISTINCT term FROM formulas ORDER BY term");
        while (s.next())
            sets << s.value(0).toInt();
        supplySet =
            indicatorSetByIdOrName(state.mainDb(), "Обеспеченность населения койками и врачами");
    }
};

// Built on the first call and then shared by all three benchmarks. It opens the databases into the
// program state, so it has to run before programState() is read.
IndicatorRegion& region()
{
    static IndicatorRegion r;
    return r;
}
using bench::measure;

// The tables the formulas of the sets name, each once.
QList<int> referencedTables(const QList<int>& sets)
{
    // The form is required here: "Ф30Т[1100]" yields "Ф30" and "1100", while a bare "Т[1100]" does
    // not match and adds no table.
    static const QRegularExpression ref(QStringLiteral("(Ф[^Т\\[]*)Т\\[([^\\]]*)\\]"));
    QSet<int> idents;
    for (int term : sets) {
        QSqlQuery q = sql::exec(programState().mainDb(),
                                "SELECT formula FROM formulas WHERE term = ?", {term});
        while (q.next()) {
            const QString t =
                FormulaParser::bracketTables(FormulaParser::upper(q.value(0).toString()));
            for (auto it = ref.globalMatch(t); it.hasNext();) {
                const auto m = it.next();
                const int ident =
                    programState().catalogues.tableId(m.captured(1), "(" + m.captured(2) + ")");
                // A negative ident is skipped, so a reference that the catalogue lookup answers
                // that way costs the baseline no query.
                if (ident >= 0)
                    idents.insert(ident);
            }
        }
    }
    return idents.values();
}

// The grids as the display reads them when it opens; what is timed is the computation.
const QList<IndicatorGrid>& grids()
{
    // Filled by the first call, which also builds the region if needed. The benchmarks call
    // grids() once before measuring, so that this reading does not fall into the first timed run.
    static const QList<IndicatorGrid> all = [] {
        QList<IndicatorGrid> list;
        for (int term : region().sets)
            list << readIndicatorGrid(programState().mainDb(), term);
        return list;
    }();
    return all;
}

void computeSets(const IndicatorSource& source)
{
    for (const IndicatorGrid& grid : grids()) {
        // A new calculator for each grid, so nothing held inside one calculator carries over from
        // one set to the next.
        IndicatorCalculator calculator(programState(), source);
        benchmark::DoNotOptimize(calculator.compute(grid));
    }
}

// One query per referenced table, every figure read.
void loadTables(const QList<int>& tables, const QString& statement, const QVariant& unit)
{
    QSqlQuery q = sql::prepare(programState().dataDb(), statement);
    double sink = 0;
    for (int ident : tables) {
        // The unit is whatever the statement expects as its third placeholder: a single report id,
        // or a JSON list of institutions. The figure must be the third column in either case.
        sql::run(q, {kYear, ident, unit});
        while (q.next())
            sink += q.value(2).toDouble();
    }
    benchmark::DoNotOptimize(sink);
}

void BM_IndicatorSetsSvod1000(benchmark::State& st)
{
    IndicatorRegion& r = region();
    const IndicatorSource source{IndicatorSource::Mode::Svod, r.reportId, r.institutions};
    const QList<int> tables = referencedTables(r.sets);
    grids();
    // Each set reads its own tables: the baseline reads them once per set as well.
    measure(
        st, [&] { computeSets(source); },
        [&] {
            // The formulas are read and searched again in this loop, so the baseline's time covers
            // finding the tables as well as loading them.
            for (int term : r.sets)
                loadTables(referencedTables({term}),
                           "SELECT \"column\", \"row\", data FROM repdata WHERE year = ? AND "
                           "\"table\" = ? AND hospital = ?",
                           r.reportId);
        });
    // Distinct tables over all sets. With sets naming A, B and B, C this shows 3, while the
    // baseline makes 4 loads.
    st.counters["tables"] = double(tables.size());
}

void BM_IndicatorSetsTypesAllInstitutions(benchmark::State& st)
{
    IndicatorRegion& r = region();
    const IndicatorSource source = IndicatorSource::forTypes(r.institutions);
    // The whole list travels as one JSON text, which json_each turns back into rows, so 1000
    // institutions need one placeholder.
    const QString all = idset::toJson(r.institutions);
    grids();
    measure(
        st, [&] { computeSets(source); },
        [&] {
            for (int term : r.sets)
                loadTables(referencedTables({term}),
                           "SELECT \"column\", \"row\", sum(data) FROM data WHERE year = ? AND "
                           "\"table\" = ? AND hospital IN (SELECT value FROM json_each(?)) "
                           "GROUP BY \"column\", \"row\"",
                           all);
        });
}

void BM_IndicatorBreakdownRow1000(benchmark::State& st)
{
    IndicatorRegion& r = region();
    const IndicatorSource source{IndicatorSource::Mode::Single, r.reportId, r.institutions};
    const IndicatorGrid grid = readIndicatorGrid(programState().mainDb(), r.supplySet);
    IndicatorCalculator calculator(programState(), source);
    // The breakdown takes the computed values as input. They are worked out once, before
    // measuring, so only the breakdown itself is timed.
    const IndicatorValues values = calculator.compute(grid);
    // The same data work: the tables the row needs, each read once for all units.
    calculator.breakdown(grid, values, 1);
    // Asked for after the untimed breakdown above, because the answer concerns the row that was
    // broken down.
    const QList<int> tables = calculator.breakdownTables();
    const QString all = idset::toJson(r.institutions);
    // Overwritten in each run, so the counter shows the queries of the last breakdown and not a
    // running total.
    int queries = 0;
    measure(
        st,
        [&] {
            benchmark::DoNotOptimize(calculator.breakdown(grid, values, 1));
            queries = calculator.breakdownQueries();
        },
        [&] {
            // The same data work: the units' names, their populations and the figures of
            // each table the row needs, one query each.
            double sink = 0;
            // Text cannot be summed, so the length of each name goes into sink; that still makes
            // the loop read it.
            QSqlQuery names = sql::exec(programState().mainDb(),
                                        "SELECT id, unit FROM administration WHERE id IN "
                                        "(SELECT value FROM json_each(?))",
                                        {all});
            while (names.next())
                sink += names.value(1).toString().size();
            // SQLite's total() gives 0.0 where sum() would give NULL, so a unit with only empty
            // values still adds a number.
            QSqlQuery people = sql::exec(programState().mainDb(),
                                         "SELECT unit, total(common) FROM populations1 WHERE "
                                         "year = ? AND unit IN (SELECT value FROM json_each(?)) "
                                         "GROUP BY unit",
                                         {kYear, all});
            while (people.next())
                sink += people.value(1).toDouble();
            // The figures are not summed in SQL, because a breakdown needs them per institution:
            // 50 cells filled in by 1000 units come back as 50000 rows.
            QSqlQuery q = sql::prepare(programState().dataDb(),
                                       "SELECT hospital, \"column\", \"row\", data FROM data "
                                       "WHERE year = ? AND \"table\" = ? AND hospital IN "
                                       "(SELECT value FROM json_each(?))");
            for (int ident : tables) {
                sql::run(q, {kYear, ident, all});
                while (q.next())
                    sink += q.value(3).toDouble();
            }
            benchmark::DoNotOptimize(sink);
        });
    st.counters["queries"] = queries;
    st.counters["units"] = double(r.institutions.size());
}

} // namespace

BENCHMARK(BM_IndicatorSetsSvod1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndicatorSetsTypesAllInstitutions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndicatorBreakdownRow1000)->Unit(benchmark::kMillisecond);
