// Control highlighting of a table with many controls, and the decipher of a long reference.
#include "common/scriptedprompt.h"
#include "engine/referencedecipher.h"
#include "shell/newconfiguration.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"
#include "table/controlcellcolors.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace kds;

// Each benchmark builds its own small configuration holding one table's layout and its controls,
// with no figures stored. The fixture writes them with SQL, then rebuilds the catalogues of the
// global program state, which is where the measured code gets its databases and names. One
// benchmark counts the controls touching the table at two sizes, the other expands a single
// reference to the table's whole data area.
constexpr int kYear = 2024;

// Form Ф30 with table (1000) of `rows` by 20 data columns, two title columns and one header
// row; `controls` intra-table controls cycled over the graphs, as many inter-table and
// inter-form ones.
struct ControlledTable {
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    int formId = 0;

    // The number of rows must be at least 1 when there are controls, since the control loop
    // divides by it.
    ControlledTable(int rows, int controls)
    {
        ProgramHome home(dir.filePath("home"));
        home.ensure();
        const QString base = layout::withSlash(dir.filePath("base"));
        createEmptyConfiguration(home, base, kYear, "Замер");
        QSqlDatabase main = database::open(database::kMain, layout::structureDatabase(base, kYear));
        database::open(database::kData, layout::yearDatabase(base, kYear));
        ProgramState& state = programState();
        state.baseDir = base;
        state.home = home;
        state.prompt = &prompt;
        // All layout and control rows are written in one transaction, which spares a separate
        // commit for each insert.
        Transaction t(main);
        formId = int(sql::lastId(sql::exec(main, "INSERT INTO forms (formname, decipher, ind) "
                                                 "VALUES ('Ф30', 'Сведения', 1)")));
        // The 22 columns are the two title columns and 20 graphs, and the extra row is the header,
        // so 100 data rows make a table of 101.
        const int table = int(sql::lastId(
            sql::exec(main,
                      "INSERT INTO tables (form, tablen, name, colcount, rowcount, fixcols, "
                      "fixrows) VALUES (?, '(1000)', 'Таблица', 22, ?, 2, 1)",
                      {formId, rows + 1})));
        QSqlQuery title = sql::prepare(main, "INSERT INTO titles (\"table\", \"column\", \"row\", "
                                             "union_sc, union_sr, union_ec, union_er, txt) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (int c = 3; c <= 22; ++c)
            sql::run(title, {table, c, 1, c, 1, c, 1, QStringLiteral("Графа %1").arg(c)});
        for (int r = 2; r <= rows + 1; ++r) {
            sql::run(title, {table, 1, r, 1, r, 1, r, QStringLiteral("Строка %1").arg(r - 1)});
            sql::run(title, {table, 2, r, 2, r, 2, r, QString::number(r - 1)});
        }
        QSqlQuery control =
            sql::prepare(main, "INSERT INTO int_control (formid, tble, lft, reltion, rght, cycl, "
                               "commnt) VALUES (?, ?, ?, '<=', ?, ?, 'замер')");
        for (int i = 0; i < controls; ++i) {
            const int r = 1 + i % rows;
            // The three kinds differ in how their owner is stored. The control within a table has
            // both form and table and is cycled over the graphs, the one between tables has a form
            // and a null table, and the one between forms has form 0 and an empty table.
            sql::run(control, {formId, "(1000)", QStringLiteral("СТР%1").arg(r),
                               QStringLiteral("СТР[1..%1]").arg(rows), "ГР[3..22]"});
            sql::run(control, {formId, QVariant(), QStringLiteral("Т(1000)СТР%1ГР3").arg(r),
                               QStringLiteral("Т(2000)СТР%1ГР3").arg(r), QString()});
            sql::run(control, {0, QString(), QStringLiteral("Ф30Т(1000)СТР%1ГР4").arg(r),
                               QStringLiteral("Ф31Т(1000)СТР%1ГР4").arg(r), QString()});
        }
        t.commit();
        // Comes after the inserts because it reads the form and table just written; earlier it
        // would not find them.
        state.catalogues.rebuild(main);
    }
    // The catalogues are emptied and both connections closed while the directory still exists, and
    // the state lets go of the prompt before that member is destroyed.
    ~ControlledTable()
    {
        programState().prompt = nullptr;
        programState().catalogues.clear();
        database::close(database::kMain);
        database::close(database::kData);
    }
};

void BM_ControlHighlightCounts(benchmark::State& bench)
{
    // The argument is the number of controls of each kind, so 500 means 1500 stored controls.
    ControlledTable table(100, int(bench.range(0)));
    const ControlCountTable what{table.formId, "Ф30", "(1000)", 2};
    for (auto _ : bench) {
        const ControlCounts counts = countControls(programState().mainDb(), what);
        benchmark::DoNotOptimize(counts.size());
    }
    // Counts all three kinds as items: 10 iterations at 500 are reported as 15000 items.
    bench.SetItemsProcessed(bench.iterations() * bench.range(0) * 3);
}
// Two sizes five times apart show how the cost grows with the number of controls.
BENCHMARK(BM_ControlHighlightCounts)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_DecipherLongReference(benchmark::State& bench)
{
    ControlledTable table(100, 1);
    // Built once outside the loop, so only the deciphering is measured. One control of each kind
    // is enough for the fixture here.
    const ReferenceDecipher highlight(programState());
    for (auto _ : bench) {
        const QString text = highlight.decipher("Ф30т(1000)СТР1..100ГР3..22");
        benchmark::DoNotOptimize(text.size());
    }
}
BENCHMARK(BM_DecipherLongReference)->Unit(benchmark::kMillisecond);

} // namespace
