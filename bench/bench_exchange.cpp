// Group load and group unload of the demo region's institution files, against a baseline that
// inserts the same rows with one prepared statement in one transaction.
#include "organisation/exchangereader.h"
#include "organisation/exchangewriter.h"
#include "shell/catalogues.h"
#include "shell/demoregion.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QDirIterator>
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

    Region() {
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
    exchange::ExchangeContext context() const {
        return {catalogues, main, data, kYear, base, "Годовой", {}};
    }
};

Region& region() {
    static std::unique_ptr<Region> r = std::make_unique<Region>();
    return *r;
}

void BM_GroupLoad(benchmark::State& state) {
    Region& r = region();
    for (auto _ : state) {
        const auto result = exchange::loadGroup(r.context(), r.files);
        benchmark::DoNotOptimize(result.inserted);
    }
    state.counters["files"] = double(r.files.size());
    state.counters["rows"] = double(r.rows.size());
}

// Each run writes into a new folder, as a first unload does; the folder goes afterwards.
void BM_GroupUnload(benchmark::State& state) {
    Region& r = region();
    int run = 0;
    for (auto _ : state) {
        const QString folder = r.dir.filePath(QStringLiteral("unload%1").arg(++run));
        for (const UnitNode& root : r.tree)
            benchmark::DoNotOptimize(exchange::unloadGroup(r.context(), root, folder).files);
        state.PauseTiming();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["files"] = double(r.files.size());
    state.counters["rows"] = double(r.rows.size());
}

// The same rows inserted with one prepared statement in one transaction; the old rows are
// removed outside the measurement.
void BM_InsertBaseline(benchmark::State& state) {
    Region& r = region();
    for (auto _ : state) {
        state.PauseTiming();
        sql::exec(r.data, "DELETE FROM data WHERE year = ?", {kYear});
        state.ResumeTiming();
        Transaction tx(r.data);
        QSqlQuery insert = sql::prepare(r.data, "INSERT INTO data (hospital, data, year, "
                                                "\"table\", \"column\", \"row\") "
                                                "VALUES (?, ?, ?, ?, ?, ?)");
        for (const auto& row : r.rows) {
            insert.bindValue(0, int(row[0]));
            insert.bindValue(1, row[1]);
            insert.bindValue(2, int(row[2]));
            insert.bindValue(3, int(row[3]));
            insert.bindValue(4, int(row[4]));
            insert.bindValue(5, int(row[5]));
            sql::run(insert);
        }
        tx.commit();
    }
    state.counters["rows"] = double(r.rows.size());
}

} // namespace

BENCHMARK(BM_InsertBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupUnload)->Unit(benchmark::kMillisecond);
