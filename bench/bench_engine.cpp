// Engine benchmarks on the demo region scaled up to 1000 institutions. Each benchmark runs
// the engine's operation and, in the same iteration, a baseline that does the same data work
// with the fewest SQL statements; the counters give both times and their ratio.
#include "benchcontrolloads.h"
#include "benchmeasure.h"
#include "benchregion.h"
#include "common/scriptedprompt.h"
#include "engine/controlengine.h"
#include "engine/formulaparser.h"
#include "engine/idset.h"
#include "forms/formcontrols.h"
#include "forms/formrecalculation.h"
#include "forms/groupcontrols.h"
#include "shell/demoregion.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kds;

namespace {

// Times the control checks and the recalculations on one region that is built on first use and
// shared by the benchmarks. The working mode, data table, unit and selection live in the global
// program state, so a benchmark first sets the fields it depends on and then asks for its forms
// and tables. Table lists and prepared statements for the baselines are made before measuring
// starts, which leaves just their execution in the timed part. The recalculation baselines write
// under a report id of their own, apart from the rows the engine writes.
constexpr int kYear = 2024;
constexpr int kInstitutions = 1000;

// The scaled-up region, created once per run and opened into program state.
struct Region {
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    idset::Ids institutions;
    int reportId = 0;
    int firstHospital = 0;
    int firstHospitalType = -1;

    // The region has to be opened first, because the queries below go through the main database
    // held in program state.
    Region()
    {
        bench::openScaledDemo(dir, prompt, kYear, kInstitutions);
        ProgramState& state = programState();
        QSqlQuery q = sql::exec(state.mainDb(), "SELECT id, medicaltype FROM administration "
                                                "WHERE medicaltype <> -1 ORDER BY dependence, ind");
        while (q.next()) {
            institutions << q.value(0).toLongLong();
            // Zero means that no institution has been taken yet, so the first row of the query
            // supplies both the id and its type; later rows only extend the list.
            if (firstHospital == 0) {
                firstHospital = q.value(0).toInt();
                firstHospitalType = q.value(1).toInt();
            }
        }
        // The added report includes the ids just collected. The recalculation benchmarks make it
        // the current unit, so its id is kept from the query that inserted it.
        QSqlQuery r = sql::exec(
            state.mainDb(), "INSERT INTO reports (report, net, include, ind) VALUES (?, 0, ?, 99)",
            {"Все учреждения", idset::toText(institutions)});
        reportId = static_cast<int>(sql::lastId(r));
    }
};

Region& region()
{
    // Built on the first call and reused afterwards. The benchmarks call this ahead of measure(),
    // so creating the region stays out of their times.
    static Region r;
    return r;
}

using bench::measure;
using bench::tablesCheckedFor;
using bench::tablesNamedIn;

void loadTable(QSqlQuery& q, int ident, int unit)
{
    // The values follow the placeholders of unitTableLoad(): year, table, hospital.
    sql::run(q, {kYear, ident, unit});
    // Summing the figures forces the rows to be fetched and converted; DoNotOptimize keeps the
    // compiler from dropping the unused sum.
    double sink = 0;
    while (q.next())
        sink += q.value(2).toDouble();
    benchmark::DoNotOptimize(sink);
}

// Prepared once per benchmark and run again for each table, so preparing the SQL is not counted
// against the baseline.
QSqlQuery unitTableLoad()
{
    return sql::prepare(programState().dataDb(),
                        "SELECT \"column\", \"row\", data FROM data WHERE year = ? AND "
                        "\"table\" = ? AND hospital = ?");
}

void BM_ControlAllOneInstitution(benchmark::State& st)
{
    Region& r = region();
    ProgramState& state = programState();
    state.mode = "Input";
    state.dataTable = "data";
    state.networkFlag = false;
    state.currentUnit = r.firstHospital;
    const QList<ListedForm> forms = listedForms(state, r.firstHospitalType);
    const QList<int> loads = tablesCheckedFor(state, r.firstHospitalType);
    QSqlQuery load = unitTableLoad();
    // The forms list keeps one FormControls for as long as it is open, and so does this run;
    // every run still asks whether the controls changed and reads them again when they did.
    FormControls controls(state);
    // The first check is timed by itself, so first_run_ms shows the cost with a fresh
    // FormControls, while measure() starts with one that has already run.
    QElapsedTimer first;
    first.start();
    benchmark::DoNotOptimize(controls.all(forms, QString()).errorLines);
    st.counters["first_run_ms"] = first.nsecsElapsed() / 1e6;
    measure(
        st, [&] { benchmark::DoNotOptimize(controls.all(forms, QString()).errorLines); },
        [&] {
            for (int ident : loads)
                loadTable(load, ident, r.firstHospital);
        });
    st.counters["table_loads"] = loads.size();
}

// "Сплошной" over every institution of the region against loading every table each one needs
// once, one query per table load.
void BM_ControlAllRegion(benchmark::State& st)
{
    // Called just for its effect: when this benchmark is run alone, nothing before it has opened
    // the region.
    region();
    ProgramState& state = programState();
    state.networkFlag = false;
    // The lowest id with dependence 0 is the unit from which checkInstitutionsBelow() starts.
    const int top = sql::scalar(state.mainDb(), "SELECT min(id) FROM administration WHERE "
                                                "dependence = 0")
                        .toInt();
    // Table lists are worked out once per type, not per institution: 1000 units of 5 types would
    // need 5 calls of tablesCheckedFor().
    QHash<int, QList<int>> loadsOfType;
    QList<std::pair<int, int>> units; // (id, type)
    QSqlQuery q = sql::exec(state.mainDb(), "SELECT id, medicaltype FROM administration WHERE "
                                            "medicaltype <> -1");
    while (q.next()) {
        units << std::pair{q.value(0).toInt(), q.value(1).toInt()};
        if (!loadsOfType.contains(units.last().second))
            loadsOfType.insert(units.last().second, tablesCheckedFor(state, units.last().second));
    }
    QSqlQuery load = unitTableLoad();
    int errorLines = 0;
    measure(
        st,
        [&] {
            WorkingModeGuard guard(state);
            // Assigned, not added up, so the error_lines counter shows the count of the last run.
            errorLines = checkInstitutionsBelow(state, top).errorLines;
        },
        [&] {
            for (const auto& [unit, type] : units)
                for (int ident : loadsOfType.value(type))
                    loadTable(load, ident, unit);
        });
    // Counts loads, not distinct tables: two institutions of a type that needs 3 tables add 6.
    qsizetype loads = 0;
    for (const auto& [unit, type] : units)
        loads += loadsOfType.value(type).size();
    st.counters["institutions"] = units.size();
    st.counters["table_loads"] = loads;
    st.counters["error_lines"] = errorLines;
}

// Baseline write of one table: delete, then one INSERT ... SELECT sum(data) ... GROUP BY, in
// its own transaction (a savepoint inside a caller's). It writes no audit trail.
void baselineSumTable(QSqlQuery& remove, QSqlQuery& insert, int report, int ident,
                      const QString& hospitals, const QString& sources)
{
    QSqlDatabase db = programState().dataDb();
    Transaction transaction(db);
    // Deleting first keeps repeated iterations from piling up rows for the same report and table.
    sql::run(remove, {kYear, ident, report});
    // The order is that of the placeholders in baselineInsert(), where the source tables come
    // before the hospitals, the reverse of this function's parameters.
    sql::run(insert, {report, ident, kYear, sources, hospitals});
    transaction.commit();
}

// json_each() unpacks a list bound as one JSON text, so the same prepared statement serves lists
// of different lengths. Grouping by column and row adds up hospitals and source tables together:
// figures 2, 3 and 5 in one cell become a single row holding 10, and a cell without source rows
// gets no row.
QSqlQuery baselineInsert()
{
    return sql::prepare(
        programState().dataDb(),
        "INSERT INTO repdata (hospital, data, year, \"table\", \"column\", \"row\") "
        "SELECT ?, sum(data), year, ?, \"column\", \"row\" FROM data WHERE year = ? "
        "AND \"table\" IN (SELECT value FROM json_each(?)) AND hospital IN "
        "(SELECT value FROM json_each(?)) GROUP BY \"column\", \"row\"");
}

QSqlQuery baselineDelete()
{
    return sql::prepare(programState().dataDb(), "DELETE FROM repdata WHERE year = ? AND "
                                                 "\"table\" = ? AND hospital = ?");
}

void BM_RecalcReport1000(benchmark::State& st)
{
    Region& r = region();
    ProgramState& state = programState();
    state.mode = "Svod";
    state.dataTable = "repdata";
    state.networkFlag = false;
    state.currentUnit = r.reportId;
    state.selection = idset::toText(r.institutions);
    const QList<ListedForm> forms = listedForms(state, -1);
    QList<int> tables;
    for (const ListedForm& f : forms)
        for (const auto& [ident, tablen] : FormRecalculation::tablesOf(state.mainDb(), f.id))
            tables << ident;
    const QString hospitals = idset::toJson(r.institutions);
    QSqlQuery remove = baselineDelete(), insert = baselineInsert();
    // A separate id keeps the baseline's deletes and inserts off the rows written for the real
    // report: with report 12 the baseline writes under 1012.
    const int baselineReport = r.reportId + 1000;
    measure(
        st,
        [&] {
            r.prompt.clear();
            FormRecalculation recalculation(state);
            recalculation.recalculateReport("Все учреждения", forms);
        },
        [&] {
            // The whole report in one transaction, as the recalculation writes it: each
            // table's own transaction nests in it.
            Transaction report(state.dataDb());
            // Here a table is summed from the same table of the institutions, so its source list
            // holds just its own ident.
            for (int ident : tables)
                baselineSumTable(remove, insert, baselineReport, ident, hospitals,
                                 idset::toJson(QList<int>{ident}));
            report.commit();
        });
    st.counters["tables"] = tables.size();
    st.counters["institutions"] = r.institutions.size();
}

void BM_RecalcNetworkForm(benchmark::State& st)
{
    Region& r = region();
    ProgramState& state = programState();
    state.mode = "Net";
    state.dataTable = "repdata";
    // Set before listedForms() is called, since that call receives the flag through the state.
    state.networkFlag = true;
    state.currentUnit = r.reportId;
    state.selection = idset::toText(r.institutions);
    const QList<ListedForm> forms = listedForms(state, -1);
    if (forms.isEmpty()) {
        st.SkipWithError("no network form");
        return;
    }
    const ListedForm& form = forms.first();
    // Per table: the source tables its rules read, summed over the selection in one statement.
    QList<std::pair<int, QString>> tables = FormRecalculation::tablesOf(state.mainDb(), form.id);
    QList<QString> sources;
    for (const auto& [ident, tablen] : tables) {
        // A set, because several rules of a table may name the same source: rules naming 5, 7 and
        // 5 leave two entries.
        QSet<int> named;
        QSqlQuery q = sql::exec(state.mainDb(),
                                "SELECT formula, condition FROM conditions WHERE tid = ?", {ident});
        // The plus sign keeps the end of a formula from running into the start of its condition
        // when the joined text is searched for tables.
        while (q.next())
            named += tablesNamedIn(q.value(0).toString() + "+" + q.value(1).toString());
        sources << idset::toJson(QList<int>(named.begin(), named.end()));
    }
    const QString hospitals = idset::toJson(r.institutions);
    QSqlQuery remove = baselineDelete(), insert = baselineInsert();
    const int baselineReport = r.reportId + 1000;
    measure(
        st,
        [&] {
            r.prompt.clear();
            FormRecalculation recalculation(state);
            recalculation.recalculateForm(form.id, form.name);
        },
        [&] {
            // tables and sources were filled in the same order, so one index serves both. If a
            // table's rules name no source, its list is empty: the old rows are deleted and none
            // are inserted.
            for (qsizetype i = 0; i < tables.size(); ++i)
                baselineSumTable(remove, insert, baselineReport, tables.at(i).first, hospitals,
                                 sources.at(i));
        });
    // The flag belongs to the shared program state and would otherwise stay set after this
    // benchmark.
    state.networkFlag = false;
    st.counters["tables"] = tables.size();
}

} // namespace

BENCHMARK(BM_ControlAllOneInstitution)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ControlAllRegion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecalcReport1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecalcNetworkForm)->Unit(benchmark::kMillisecond);
