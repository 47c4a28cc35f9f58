// Structure edits of a large table and the breakdown of a summary row by 1000 institutions.
// Each benchmark times ours and, in the same iteration, a baseline; the counters give both
// times and their ratio.
#include "benchmeasure.h"
#include "benchregion.h"
#include "common/scriptedprompt.h"
#include "engine/cellarray.h"
#include "engine/idset.h"
#include "shell/demoregion.h"
#include "shell/newconfiguration.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"
#include "table/cellbreakdown.h"
#include "table/figureloader.h"
#include "table/tablelayout.h"
#include "table/tablestructureedit.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace kds;

constexpr int kYear = 2024;

// Runs ours, its undo, the baseline and its undo in that order, so both sides start from the same
// data. An undo that left something behind would change what the next timed step works on.
template <typename Ours, typename Baseline, typename UndoOurs, typename UndoBase>
void measure(benchmark::State& st, Ours ours, Baseline baseline, UndoOurs undoOurs,
             UndoBase undoBase)
{
    qint64 oursNs = 0, baseNs = 0;
    for (auto _ : st) {
        QElapsedTimer t;
        t.start();
        ours();
        oursNs += t.nsecsElapsed();
        // The undo is kept out of both clocks: oursNs has already been read, the library's timing
        // is paused, and t restarts only afterwards. The library's own time therefore covers ours
        // and the baseline together; only the counters separate them.
        st.PauseTiming();
        undoOurs();
        st.ResumeTiming();
        t.restart();
        baseline();
        baseNs += t.nsecsElapsed();
        st.PauseTiming();
        undoBase();
        st.ResumeTiming();
    }
    // Nanoseconds over all iterations become milliseconds per iteration: 45 000 000 ns in 3
    // iterations give 15 ms. The ratio is taken from the totals, and is 0 if the baseline measured
    // no time.
    const double n = static_cast<double>(st.iterations());
    st.counters["ours_ms"] = oursNs / n / 1e6;
    st.counters["baseline_ms"] = baseNs / n / 1e6;
    st.counters["ratio"] = baseNs ? double(oursNs) / double(baseNs) : 0.0;
}

// Table (1000) of Ф30: 300 data rows by 40 graphs under 3 header rows, with 33 title columns
// of row titles, so that it holds 10 119 title cells; a rule in every cell of the first 25
// rows, a rule of every row and of every graph.
struct LargeTable {
    static constexpr int kDataRows = 300;
    static constexpr int kDataColumns = 40;
    static constexpr int kFixCols = 33;
    static constexpr int kFixRows = 3;

    QTemporaryDir dir;
    ScriptedPrompt prompt;
    int table = 0;

    LargeTable()
    {
        ProgramHome home(dir.filePath("home"));
        home.ensure();
        const QString base = layout::withSlash(dir.filePath("base"));
        createEmptyConfiguration(home, base, kYear, "Замер");
        QSqlDatabase main = database::open(database::kMain, layout::structureDatabase(base, kYear));
        database::open(database::kData, layout::yearDatabase(base, kYear));
        programState().prompt = &prompt;
        const int colcount = kFixCols + kDataColumns;
        const int rowcount = kFixRows + kDataRows;
        // One transaction for about 11 800 inserts; otherwise each would be committed on its own
        // and the set-up would take far longer.
        Transaction t(main);
        const int form = int(sql::lastId(
            sql::exec(main, "INSERT INTO forms (formname, decipher, ind) VALUES ('Ф30', '', 1)")));
        table = int(sql::lastId(sql::exec(main,
                                          "INSERT INTO tables (form, tablen, name, colcount, "
                                          "rowcount, fixcols, fixrows) VALUES (?, '(1000)', '', ?, "
                                          "?, ?, ?)",
                                          {form, colcount, rowcount, kFixCols, kFixRows})));
        // There is no column list, so the values have to follow the column order of titles. The
        // cell's column and row are bound three times: as its position and as both ends of its
        // union, so every title covers just one cell.
        QSqlQuery title = sql::prepare(
            main,
            "INSERT INTO titles VALUES (?, ?, ?, ?, ?, ?, ?, 'Arial Cyr', 10, 0, 0, 'CC00', ?)");
        // Title columns run through all rows and header rows through all columns: 33 * 303 + 40 *
        // 3 = 9 999 + 120 = 10 119 cells.
        for (int c = 1; c <= colcount; ++c)
            for (int r = 1; r <= rowcount; ++r)
                if (c <= kFixCols || r <= kFixRows)
                    sql::run(title,
                             {table, c, r, c, r, c, r, QStringLiteral("%1:%2").arg(c).arg(r)});
        QSqlQuery size = sql::prepare(main, "INSERT INTO rows VALUES (?, ?, 15)");
        for (int r = 1; r <= rowcount; ++r)
            sql::run(size, {table, r});
        QSqlQuery width = sql::prepare(main, "INSERT INTO columns VALUES (?, ?, 40)");
        for (int c = 1; c <= colcount; ++c)
            sql::run(width, {table, c});
        QSqlQuery rule =
            sql::prepare(main, "INSERT INTO conditions (tid, \"row\", \"column\", type, "
                               "formula, condition, koeff, country, lft, rght, midle, "
                               "types) VALUES (?, ?, ?, 1, 'Ф30Т(1000)СТР1ГР40', '', "
                               "1, 0, '', '', 0, '*,')");
        // Rules count data rows and graphs from 0, without the titles, and -1 stands for the whole
        // line in the other direction. That gives 25 * 40 + 300 + 40 = 1 340 rules.
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < kDataColumns; ++c)
                sql::run(rule, {table, r, c});
        for (int r = 0; r < kDataRows; ++r)
            sql::run(rule, {table, r, -1});
        for (int c = 0; c < kDataColumns; ++c)
            sql::run(rule, {table, -1, c});
        t.commit();
    }
    ~LargeTable()
    {
        // The body runs before the members are destroyed, so the pointer to prompt is cleared and
        // the databases are closed before dir deletes their files.
        programState().prompt = nullptr;
        database::close(database::kMain);
        database::close(database::kData);
    }
};

// The statements that shift the layout for a new layout row N (data row n) or take the shift
// back, in one transaction.
void shiftBare(const QSqlDatabase& main, int table, int layoutRow, int dataRow, int by)
{
    // With by = 1 the lines from layoutRow on move down and leave a gap that nothing fills; with
    // by = -1 they move back up. In titles each of the three columns is tested separately: for
    // layoutRow 13 a title spanning rows 12 to 14 keeps its start and ends at 15, while one ending
    // at row 12 is not touched.
    Transaction t(main);
    sql::exec(main, "UPDATE tables SET rowcount = rowcount + ? WHERE ident = ?", {by, table});
    // The title shift as insertDataLine writes it: one statement over the three columns.
    sql::exec(main,
              "UPDATE titles SET \"row\" = CASE WHEN \"row\" >= ? THEN \"row\" + ? ELSE \"row\" "
              "END, union_sr = CASE WHEN union_sr >= ? THEN union_sr + ? ELSE union_sr END, "
              "union_er = CASE WHEN union_er >= ? THEN union_er + ? ELSE union_er END WHERE "
              "\"table\" = ? AND union_er >= ?",
              {layoutRow, by, layoutRow, by, layoutRow, by, table, layoutRow});
    sql::exec(main, "UPDATE rows SET \"row\" = \"row\" + ? WHERE \"table\" = ? AND \"row\" >= ?",
              {by, table, layoutRow});
    // Rules are compared with the data row, not the layout row. Those of whole graphs have row -1,
    // which is below any data row, so they stay as they are.
    sql::exec(main, "UPDATE conditions SET \"row\" = \"row\" + ? WHERE tid = ? AND \"row\" >= ?",
              {by, table, dataRow});
    t.commit();
}

void BM_InsertRowLargeTable(benchmark::State& st)
{
    // Built on each call of this function, outside the timed loop, and closed again at its end.
    LargeTable large;
    const QSqlDatabase main = programState().mainDb();
    // Before data row 10 (layout row 13): 290 rows below it move.
    const int dataRow = 9;
    // dataRow counts from 0 and layout rows from 1 with the header included: 9 + 3 + 1 = 13.
    const int layoutRow = dataRow + LargeTable::kFixRows + 1;
    // After the baseline's shift the former row 13 stands at 14, so its undo starts one line
    // further on, at layout row 14 and data row 10, and moves everything from there up by one. The
    // row count goes from 303 to 304 and back.
    measure(
        st, [&] { insertDataLine(main, large.table, TableLine::Row, dataRow, false); },
        [&] { shiftBare(main, large.table, layoutRow, dataRow, 1); },
        [&] { deleteDataLine(main, large.table, TableLine::Row, dataRow); },
        [&] { shiftBare(main, large.table, layoutRow + 1, dataRow + 1, -1); });
}
BENCHMARK(BM_InsertRowLargeTable)->Unit(benchmark::kMillisecond);

// The demo region with 1000 institutions and a report over all of them.
struct Region {
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    idset::Ids institutions;

    Region()
    {
        bench::openScaledDemo(dir, prompt, kYear, 1000);
        ProgramState& state = programState();
        QSqlQuery q = sql::exec(state.mainDb(), "SELECT id FROM administration WHERE "
                                                "medicaltype <> -1 ORDER BY ind");
        while (q.next())
            institutions << q.value(0).toLongLong();
    }
};

void BM_BreakdownRow1000(benchmark::State& st)
{
    // Static, because the library may call this function several times while it settles the number
    // of iterations, and the region is costly to build.
    static Region region;
    ProgramState& state = programState();
    // Taken before mode, dataTable and selection are overwritten; the function itself does not put
    // them back.
    WorkingModeGuard guard(state);
    state.mode = QStringLiteral("Svod");
    state.dataTable = QStringLiteral("repdata");
    state.selection = idset::toText(region.institutions);
    const int form = formIdByName(state.mainDb(), QStringLiteral("Ф101"));
    const TableLayout layout = loadTableLayout(state.mainDb(), form, QStringLiteral("(1000)"));
    const TableRecord& t = layout.table;
    // Figures are stored one line beyond their layout position: the first graph has column fixcols
    // + 2 and the last colcount + 1, hence the extra line in both directions. The request only
    // points to totals, so it has to live as long as the request is used.
    CellArray totals(TableBounds{t.colcount + 1, t.rowcount + 1, t.fixcols, t.fixrows});
    BreakdownRequest request;
    request.table = t;
    request.scope = BreakdownScope::Row;
    request.totals = &totals;
    int lines = 0;
    // The baseline does the same data work with one grouped statement: the institutions'
    // names in their order, the row's figures of every institution read at once, then one
    // tab-separated line per institution.
    QSqlQuery allUnits = sql::prepare(
        state.dataDb(), "SELECT hospital, \"column\", data FROM data WHERE year = ? AND "
                        "\"table\" = ? AND \"row\" = ? AND hospital IN "
                        "(SELECT value FROM json_each(?))");
    // The whole set is bound as one JSON array, such as [3,7], so the statement text does not
    // depend on the number of institutions.
    const QString units = idset::toJson(region.institutions);
    // Nothing has to be undone between the two halves, so the loop keeps its own times instead of
    // going through measure with its undo steps.
    qint64 oursNs = 0, baseNs = 0;
    for (auto _ : st) {
        QElapsedTimer timer;
        timer.start();
        const Breakdown b = breakDown(state, request);
        lines = int(b.lines.size());
        oursNs += timer.nsecsElapsed();
        timer.restart();
        QHash<qint64, QStringList> fieldsOf;
        // Row fixrows + 2 is the first data row, by the same offset as for columns.
        sql::run(allUnits, {kYear, t.ident, t.fixrows + 2, units});
        while (allUnits.next()) {
            QStringList& fields = fieldsOf[allUnits.value(0).toLongLong()];
            // An institution's list is created empty by its first figure and sized once, with a
            // blank for every graph, so graphs without a figure still take up a field.
            if (fields.isEmpty())
                fields.resize(t.colcount - t.fixcols);
            // Turns the stored column into a field index from 0: with 2 title columns, column 4
            // gives 0 and column 6 gives 2. Columns outside the graphs are skipped.
            const int p = allUnits.value(1).toInt() - t.fixcols - 2;
            if (p >= 0 && p < fields.size())
                fields[p] = allUnits.value(2).toString();
        }
        QStringList baseline;
        QSqlQuery names = sql::exec(state.mainDb(),
                                    "SELECT id, unit FROM administration WHERE id IN (SELECT "
                                    "value FROM json_each(?)) ORDER BY ind, id",
                                    {units});
        while (names.next()) {
            // An institution without a single figure is not in the hash and gets a list of blanks
            // instead, so it still has a line with the same number of tabs.
            const QStringList fields = fieldsOf.value(names.value(0).toLongLong(),
                                                      QStringList(t.colcount - t.fixcols));
            baseline << names.value(1).toString() + u'\t' + fields.join(u'\t');
        }
        benchmark::DoNotOptimize(baseline.size());
        baseNs += timer.nsecsElapsed();
    }
    const double n = static_cast<double>(st.iterations());
    st.counters["ours_ms"] = oursNs / n / 1e6;
    st.counters["baseline_ms"] = baseNs / n / 1e6;
    st.counters["ratio"] = baseNs ? double(oursNs) / double(baseNs) : 0.0;
    st.counters["lines"] = lines;
}
BENCHMARK(BM_BreakdownRow1000)->Unit(benchmark::kMillisecond);

} // namespace
