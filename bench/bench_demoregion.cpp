// Building the demo region, the fixture that the other benchmarks scale up.
#include "shell/demoregion.h"
#include "storage/programhome.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// Times createDemoRegion for 40 and for 1000 institutions, with a new temporary folder and home
// prepared off the clock in each iteration.
static void BM_CreateDemoRegion(benchmark::State& state)
{
    const int institutions = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        kds::ProgramHome home(dir.filePath("home"));
        home.ensure();
        state.ResumeTiming();
        kds::createDemoRegion(home, dir.filePath("base"), 2024, "Демо", {institutions, 1});
    }
    // Items are institutions: 3 iterations of 40 count as 120.
    state.SetItemsProcessed(state.iterations() * institutions);
}
BENCHMARK(BM_CreateDemoRegion)->Arg(40)->Arg(1000)->Unit(benchmark::kMillisecond);
