// "Поиск всех таблиц с расхождениями" over the demo region's controls with last year's
// structure present (the same structure, so every control is compared in full).
#include "common/scriptedprompt.h"
#include "controls/controlcomparison.h"
#include "controls/controlexpansion.h"
#include "engine/formulaparser.h"
#include "engine/referencedecipher.h"
#include "shell/demoregion.h"
#include "shell/programstate.h"
#include "shell/settingsfile.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace kds;

// Times controls::discrepancyReport against a baseline that calls compareWithPreviousYear for each
// reference found on either side of each control. The fixture builds a demo region, copies its
// structure into the previous year's folder, opens both databases under their global names and
// fills the global program state. Both timed halves read that state, so the fixture has to live as
// long as the loop. They run one after the other in the same iteration, and the counters hold
// per-iteration averages.
constexpr int kYear = 2024;

struct DemoWithLastYear {
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    int controls = 0;

    DemoWithLastYear()
    {
        ProgramHome home(dir.filePath("home"));
        home.ensure();
        const QString base = layout::withSlash(dir.filePath("base"));
        createDemoRegion(home, base, kYear, "Демо", {40, 1});
        // QFile::copy does not create folders, so last year's has to exist before the copy.
        QDir().mkpath(layout::yearDir(base, kYear - 1));
        QFile::copy(layout::structureDatabase(base, kYear),
                    layout::structureDatabase(base, kYear - 1));
        SettingsFile settings = SettingsFile::load(home.settingsFile());
        settings.setYear(kYear);
        settings.save();
        database::open(database::kMain, layout::structureDatabase(base, kYear));
        database::open(database::kData, layout::yearDatabase(base, kYear));
        ProgramState& state = programState();
        state.home = home;
        state.baseDir = base;
        state.prompt = &prompt;
        state.catalogues.rebuild(state.mainDb());
        controls = sql::scalar(state.mainDb(), "SELECT count(*) FROM int_control").toInt();
    }
    ~DemoWithLastYear()
    {
        // The global state outlives this object, so its pointer to the member prompt is dropped
        // before that member is destroyed.
        programState().prompt = nullptr;
        programState().catalogues.clear();
        database::close(database::kMain);
        database::close(database::kData);
    }
};

// The comparison as the old program made it: last year's database opened for every
// reference, every control of every section compared.
int comparePerReference(const ProgramState& state)
{
    const ReferenceDecipher decipher(state);
    // The LEFT JOIN keeps controls whose formid matches no form; their form name then reads as an
    // empty string.
    QSqlQuery q = sql::exec(state.mainDb(), "SELECT c.formid, c.tble, c.lft, c.cycl, c.rght, "
                                            "f.formname FROM int_control c LEFT JOIN forms f ON "
                                            "f.id = c.formid");
    int differing = 0;
    while (q.next()) {
        // The formid test comes first: formid 0 gives InterForm even when tble is filled, formid 5
        // with an empty tble gives InterTable, and formid 5 with a table gives IntraTable.
        const bool interForm = q.value(0).toInt() == 0;
        const QString table = q.value(1).toString();
        const controls::ControlKind kind = interForm         ? controls::ControlKind::InterForm
                                           : table.isEmpty() ? controls::ControlKind::InterTable
                                                             : controls::ControlKind::IntraTable;
        const QString form = FormulaParser::upper(q.value(5).toString());
        for (const QString& side : {q.value(2).toString(), q.value(4).toString()}) {
            const QString expanded =
                controls::expandSide(side, kind, form, table, q.value(3).toString());
            // A reference standing on both sides of a control is compared and counted once per
            // side.
            for (const QString& ref : ReferenceDecipher::referencesInText(expanded))
                if (decipher.compareWithPreviousYear(ref).differ)
                    ++differing;
        }
    }
    return differing;
}

void BM_FindAllDiscrepancies(benchmark::State& bench)
{
    DemoWithLastYear demo;
    double ours = 0, baseline = 0;
    for (auto _ : bench) {
        QElapsedTimer clock;
        clock.start();
        const QString report = controls::discrepancyReport(programState());
        ours += clock.nsecsElapsed() / 1e6;
        benchmark::DoNotOptimize(report.size());
        clock.restart();
        benchmark::DoNotOptimize(comparePerReference(programState()));
        baseline += clock.nsecsElapsed() / 1e6;
    }
    const double n = double(bench.iterations());
    bench.counters["controls"] = demo.controls;
    bench.counters["ours_ms"] = ours / n;
    bench.counters["baseline_ms"] = baseline / n;
    // A value below 1 means the report was faster: 12 ms against 48 ms gives 0.25. A zero baseline
    // gives 0 instead of a division by zero.
    bench.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
    bench.counters["ms_per_control"] = ours / n / qMax(1, demo.controls);
}
// With a fixed count the library does not rerun the function to find a suitable number of
// iterations, which would rebuild the demo region each time.
BENCHMARK(BM_FindAllDiscrepancies)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
