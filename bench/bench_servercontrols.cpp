// "Сплошной" over every institution of the demo region pushed to a server, against loading
// every table each one needs once through libpq, one prepared query per table load.
#include "benchcontrolloads.h"
#include "benchserver.h"
#include "common/scriptedprompt.h"
#include "forms/groupcontrols.h"
#include "storage/database.h"
#include "storage/sql.h"

#include <QHash>
#include <benchmark/benchmark.h>
#include <optional>

using namespace kds;
using bench::ServerRegion;

namespace {

// Program state on the server configuration for as long as it lives: the program's two
// connections of the working year, its store and catalogues. What the other benchmarks opened
// is put back afterwards.
class ServerProgramState {
public:
    explicit ServerProgramState(const ServerRegion& r) : m_state(programState())
    {
        // Both clones are made before the store opens its own connections under the same names,
        // and the fields are copied before they are overwritten. In the other order the destructor
        // would put the server's state back instead of the earlier one.
        save(database::kMain, m_savedMain);
        save(database::kData, m_savedData);
        m_year = m_state.workingYear;
        m_baseDir = m_state.baseDir;
        m_store = m_state.serverStore;
        m_catalogues = m_state.catalogues;
        m_prompt = m_state.prompt;
        r.store.openStructure(database::kMain, r.kYear);
        r.store.openFigures(database::kData, r.kYear);
        m_state.workingYear = r.kYear;
        m_state.baseDir = r.store.baseDir();
        m_state.serverStore = r.store;
        m_state.catalogues = r.catalogues;
        // The program state now points into this object, so the destructor has to put the old
        // pointer back before m_answers is destroyed.
        m_state.prompt = &m_answers;
    }
    ~ServerProgramState()
    {
        restore(database::kMain, m_savedMain);
        restore(database::kData, m_savedData);
        m_state.workingYear = m_year;
        m_state.baseDir = m_baseDir;
        m_state.serverStore = m_store;
        m_state.catalogues = m_catalogues;
        m_state.prompt = m_prompt;
    }
    // A copy would run the same restore a second time, removing the connections just put back and
    // finding no saved clones to open.
    ServerProgramState(const ServerProgramState&) = delete;
    ServerProgramState& operator=(const ServerProgramState&) = delete;

private:
    // Without a connection of that name saved stays empty, which tells restore to open nothing.
    // Otherwise the connection's settings are kept under a second name; the clone itself is not
    // opened.
    static void save(const QString& name, std::optional<QString>& saved)
    {
        if (!QSqlDatabase::contains(name))
            return;
        saved = name + QStringLiteral("_saved_by_server_bench");
        QSqlDatabase::cloneDatabase(name, *saved);
    }
    static void restore(const QString& name, const std::optional<QString>& saved)
    {
        QSqlDatabase::removeDatabase(name);
        if (!saved)
            return;
        // The name was freed above because it still belonged to the server connection. A clone
        // starts closed, hence the open(), and the saved one goes last, once its settings have
        // been copied back.
        QSqlDatabase::cloneDatabase(*saved, name).open();
        QSqlDatabase::removeDatabase(*saved);
    }

    ProgramState& m_state;
    ScriptedPrompt m_answers;
    std::optional<QString> m_savedMain, m_savedData;
    int m_year = 0;
    QString m_baseDir;
    Store m_store;
    Catalogues m_catalogues;
    UserPrompt* m_prompt = nullptr;
};

void BM_ServerControlAllRegion(benchmark::State& st)
{
    ServerRegion* r = bench::serverRegion(st);
    if (!r)
        return;
    // Has to precede the read below: tablesCheckedFor is given the program state and must find the
    // server's catalogues in it.
    ServerProgramState onServer(*r);
    ProgramState& state = programState();
    state.networkFlag = false;
    int top = 0;
    QHash<int, QList<int>> loadsOfType;
    QList<std::pair<int, int>> units; // (id, type)
    const auto read = [&] {
        top = sql::scalar(r->main, "SELECT min(id) FROM administration WHERE dependence = 0")
                  .toInt();
        QSqlQuery q = sql::exec(r->main,
                                "SELECT id, medicaltype FROM administration WHERE medicaltype <> -1");
        while (sql::next(q)) {
            units << std::pair{q.value(0).toInt(), q.value(1).toInt()};
            // The table list depends on the type alone, so two institutions of one type cost one
            // call.
            if (!loadsOfType.contains(units.last().second))
                loadsOfType.insert(units.last().second,
                                   bench::tablesCheckedFor(state, units.last().second));
        }
    };
    if (!bench::readOnServer(st, read))
        return;
    auto pg = r->baselineConnection(r->levelSchema());
    pg->prepare("load", "SELECT \"column\", \"row\", data FROM data WHERE year = $1 AND "
                        "\"table\" = $2 AND hospital = $3");
    const std::string year = std::to_string(r->kYear);
    int errorLines = 0;
    bench::measureOnServer(
        st,
        [&] {
            WorkingModeGuard guard(state);
            errorLines = checkInstitutionsBelow(state, top).errorLines;
        },
        [&] {
            double sink = 0;
            // One query per institution and table: 1000 institutions with 12 tables each would
            // make 12 000. The type is always found, since read added a list for every type it put
            // into units. Index 2 is data, the third selected column, and each result lives until
            // its sum has been taken.
            for (const auto& unit : units)
                for (int ident : loadsOfType.value(unit.second))
                    sink += bench::PgConnection::sumColumn(
                        pg->run("load", {year, std::to_string(ident), std::to_string(unit.first)})
                            .get(),
                        2);
            benchmark::DoNotOptimize(sink);
        });
    st.counters["institutions"] = double(units.size());
    st.counters["error_lines"] = errorLines;
}

} // namespace

BENCHMARK(BM_ServerControlAllRegion)->Unit(benchmark::kMillisecond);
