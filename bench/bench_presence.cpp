// "Справка" -> "По базе" over the whole demo region of 1000 institutions: the report as the
// window builds it (one grouped count, then the lines), against a baseline that counts each
// institution's rows with a statement of its own.
#include "organisation/admstructure.h"
#include "organisation/completeness.h"
#include "organisation/presencereport.h"
#include "shell/catalogues.h"
#include "shell/demoregion.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace kds;

namespace {

// Compares ways of counting the stored rows of 1000 institutions by unit and table. One benchmark
// counts with a single call and builds the presence report; its counterpart fills the same nested
// map with one query per leaf of the tree and builds the same report, so their difference lies in
// the counting. The third times the completeness matrix against the grouped count alone. All of
// them share one region, built on first use, and read its data without changing it.
constexpr int kInstitutions = 1000;
constexpr int kYear = 2024;

struct PresenceRegion {
    // Must stay the first member: home and base are initialised from it, and members are
    // initialised in the order they are declared.
    QTemporaryDir dir;
    ProgramHome home{dir.filePath("home")};
    QString base = layout::withSlash(dir.filePath("base"));
    QSqlDatabase main, data;
    Catalogues catalogues;
    QList<AdmTreeNode> tree;

    PresenceRegion()
    {
        home.ensure();
        createDemoRegion(home, base, kYear, "Демо", DemoOptions{kInstitutions, 1});
        // Connections of its own: other benchmarks of the program keep theirs open.
        main = database::open("bench_presence_main", layout::structureDatabase(base, kYear));
        data = database::open("bench_presence_data", layout::yearDatabase(base, kYear));
        catalogues.rebuild(main);
        tree = readAdmTree(main);
    }
};

// Created on the first call and kept for the rest of the run, so building 1000 institutions is
// paid for once.
PresenceRegion& region()
{
    static std::unique_ptr<PresenceRegion> r = std::make_unique<PresenceRegion>();
    return *r;
}

// Walks the tree depth first and appends the ids of leaves only. Units with children are passed
// through, so they get no query of their own in the baseline.
void collectLeaves(const AdmTreeNode& node, QList<int>& out)
{
    if (node.isLeaf())
        out.append(node.row.id);
    for (const AdmTreeNode& child : node.children)
        collectLeaves(child, out);
}

void BM_PresenceByBase(benchmark::State& state)
{
    PresenceRegion& r = region();
    qsizetype lines = 0;
    for (auto _ : state) {
        const auto counts = presence::countRowsPerUnit(r.data, kYear);
        // Reset in each iteration, so the counter shows the lines of one report and not the sum
        // over all iterations.
        lines = 0;
        for (const AdmTreeNode& root : r.tree)
            lines += presence::reportFromDatabase(r.catalogues, root, counts).size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_PresenceByBase)->Unit(benchmark::kMillisecond);

// The counting the report did before: one statement per institution.
void BM_PresenceByBase_QueryPerInstitution(benchmark::State& state)
{
    PresenceRegion& r = region();
    QList<int> leaves;
    for (const AdmTreeNode& root : r.tree)
        collectLeaves(root, leaves);
    for (auto _ : state) {
        // Unit, then table, then number of rows. It starts empty in each iteration, and a unit
        // without rows gets no entry, since entries are made only while reading results.
        QHash<int, QMap<int, int>> counts;
        QSqlQuery q = sql::prepare(r.data, "SELECT \"table\", COUNT(*) FROM data WHERE year = ? "
                                           "AND hospital = ? GROUP BY \"table\"");
        for (int id : leaves) {
            sql::run(q, {kYear, id});
            while (q.next())
                counts[id][q.value(0).toInt()] = q.value(1).toInt();
        }
        qsizetype lines = 0;
        for (const AdmTreeNode& root : r.tree)
            lines += presence::reportFromDatabase(r.catalogues, root, counts).size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["institutions"] = static_cast<double>(leaves.size());
}
BENCHMARK(BM_PresenceByBase_QueryPerInstitution)->Unit(benchmark::kMillisecond);

// "Полнота сведений" over the 1000 institutions against its grouped count query alone.
void BM_CompletenessMatrix(benchmark::State& state)
{
    PresenceRegion& r = region();
    qint64 oursNs = 0, baseNs = 0;
    qsizetype lines = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const completeness::Matrix m = completeness::build(r.catalogues, r.main, r.data, kYear);
        lines = m.lines.size();
        oursNs += t.nsecsElapsed();
        // The baseline starts its own measurement here, so the two times do not overlap although
        // they share an iteration.
        t.restart();
        benchmark::DoNotOptimize(presence::countRowsPerUnit(r.data, kYear).size());
        baseNs += t.nsecsElapsed();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = oursNs / n / 1e6;
    state.counters["baseline_ms"] = baseNs / n / 1e6;
    // Shows how much the matrix costs beyond counting: 30 ms against 20 ms gives 1.5. A zero
    // baseline gives 0.
    state.counters["ratio"] = baseNs ? double(oursNs) / double(baseNs) : 0.0;
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_CompletenessMatrix)->Unit(benchmark::kMillisecond);

} // namespace
