// Group load and group unload of the demo region's 1000 institution files, each against a
// baseline run in the same iteration; the counters give both times and their ratio.
#include "benchmeasure.h"
#include "benchtrail.h"
#include "organisation/exchangereader.h"
#include "organisation/exchangewriter.h"
#include "shell/catalogues.h"
#include "shell/demoregion.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <array>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using namespace kds;

namespace {

constexpr int kInstitutions = 1000;
constexpr int kYear = 2024;

// One demo region of 1000 institutions, unloaded once into its data folder.
struct Region {
    QTemporaryDir dir;
    ProgramHome home{dir.filePath("home")};
    QString base = layout::withSlash(dir.filePath("base"));
    QSqlDatabase main, data;
    Catalogues catalogues;
    QList<UnitNode> tree;
    QStringList files;
    std::vector<std::array<double, 6>> rows; // the figures as they stand after the demo

    Region()
    {
        home.ensure();
        createDemoRegion(home, base, kYear, "Демо", DemoOptions{kInstitutions, 1});
        main = database::open(database::kMain, layout::structureDatabase(base, kYear));
        data = database::open(database::kData, layout::yearDatabase(base, kYear));
        catalogues.rebuild(main);
        tree = catalogues.buildUnitTree();
        for (const UnitNode& root : tree)
            exchange::unloadGroup(context(), root);
        QDirIterator it(exchange::institutionFolder(context()), {"*.kdd"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        QSqlQuery q = sql::exec(data,
                                "SELECT hospital, data, year, \"table\", \"column\", "
                                "\"row\" FROM data WHERE year = ?",
                                {kYear});
        while (q.next())
            rows.push_back({q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toDouble(),
                            q.value(3).toDouble(), q.value(4).toDouble(), q.value(5).toDouble()});
    }
    exchange::ExchangeContext context() const
    {
        return {catalogues, main, data, kYear, base, "Годовой", {}};
    }
};

Region& region()
{
    static std::unique_ptr<Region> r = std::make_unique<Region>();
    return *r;
}

// The rows the files carry, inserted with one prepared statement.
void insertRows(Region& r)
{
    QSqlQuery insert = sql::prepare(r.data, "INSERT INTO data (hospital, data, year, \"table\", "
                                            "\"column\", \"row\") VALUES (?, ?, ?, ?, ?, ?)");
    for (const auto& row : r.rows) {
        insert.bindValue(0, int(row[0]));
        insert.bindValue(1, row[1]);
        insert.bindValue(2, int(row[2]));
        insert.bindValue(3, int(row[3]));
        insert.bindValue(4, int(row[4]));
        insert.bindValue(5, int(row[5]));
        sql::run(insert);
    }
}

// The group unload's baseline: the rows the files carry inserted with one prepared statement
// in one transaction, after the old rows are gone (the removal is not timed).
qint64 timedBaseline(Region& r)
{
    sql::exec(r.data, "DELETE FROM data WHERE year = ?", {kYear});
    QElapsedTimer timer;
    timer.start();
    Transaction tx(r.data);
    insertRows(r);
    tx.commit();
    return timer.nsecsElapsed();
}

// Runs ours and the baseline once per iteration, so both see the same machine load.
template <typename Ours, typename After>
void compare(benchmark::State& state, Ours ours, After after)
{
    Region& r = region();
    qint64 oursNs = 0, baseNs = 0;
    for (auto _ : state) {
        baseNs += timedBaseline(r);
        QElapsedTimer timer;
        timer.start();
        ours(r);
        const qint64 ns = timer.nsecsElapsed();
        oursNs += ns;
        state.SetIterationTime(double(ns) / 1e9);
        after(r);
    }
    bench::reportRatio(state, oursNs, baseNs);
    state.counters["files"] = double(r.files.size());
    state.counters["rows"] = double(r.rows.size());
}

// Half the institutions' figures differ from their files before each load, so that the
// trail has cells to record.
void disturb(Region& r)
{
    sql::exec(r.data, "UPDATE data SET data = data + 1 WHERE year = ? AND hospital % 2 = 0",
              {kYear});
}

// The group load's baseline does the load's data work with the fewest statements: it reads
// and parses every file, deletes the year's old rows, inserts the same rows with one prepared
// statement and writes the same trail rows as ours with one insert, all in one transaction.
// It knows beforehand which rows the files carry and which cells changed; ours has to find
// out.
void groupLoadBaseline(Region& r, const QString& trail)
{
    qsizetype lines = 0;
    for (const QString& path : r.files)
        lines += exchange::readExchangeFile(path).size();
    benchmark::DoNotOptimize(lines);
    Transaction tx(r.data);
    sql::exec(r.data, "DELETE FROM data WHERE year = ?", {kYear});
    insertRows(r);
    bench::writeTrail(r.data, "Подгрузка", trail);
    tx.commit();
}

// The group load of the 1000 files, the audit trail on, against its baseline.
void BM_GroupLoad(benchmark::State& state)
{
    Region& r = region();
    qint64 oursNs = 0, baseNs = 0;
    qsizetype trailRows = 0;
    for (auto _ : state) {
        disturb(r);
        const qint64 before = bench::lastEvent(r.data);
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(exchange::loadGroup(r.context(), r.files).inserted);
        const qint64 ns = timer.nsecsElapsed();
        oursNs += ns;
        state.SetIterationTime(double(ns) / 1e9);
        const QString trail = bench::trailOf(r.data, "Подгрузка", before);
        trailRows = sql::scalar(r.data, "SELECT json_array_length(?)", {trail}).toLongLong();
        disturb(r);
        timer.restart();
        groupLoadBaseline(r, trail);
        baseNs += timer.nsecsElapsed();
    }
    bench::reportRatio(state, oursNs, baseNs);
    state.counters["files"] = double(r.files.size());
    state.counters["rows"] = double(r.rows.size());
    state.counters["trail_rows"] = double(trailRows);
}

// The group unload of the whole tree into a new folder, as a first unload writes it; the folder
// is removed before the next iteration.
void BM_GroupUnload(benchmark::State& state)
{
    int run = 0;
    const auto folder = [&run](Region& r) {
        return r.dir.filePath(QStringLiteral("unload%1").arg(run));
    };
    compare(
        state,
        [&](Region& r) {
            ++run;
            for (const UnitNode& root : r.tree)
                benchmark::DoNotOptimize(exchange::unloadGroup(r.context(), root, folder(r)).files);
        },
        [&](Region& r) { QDir(folder(r)).removeRecursively(); });
}

} // namespace

BENCHMARK(BM_GroupLoad)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupUnload)->UseManualTime()->Unit(benchmark::kMillisecond);
