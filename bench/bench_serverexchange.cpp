// Group load of the demo region's 1000 institution files into the region pushed to a server,
// the audit trail on, against a baseline that sends the load's data work through libpq.
#include "benchserver.h"
#include "benchservertrail.h"
#include "organisation/exchangereader.h"
#include "organisation/exchangewriter.h"
#include "storage/database.h"
#include "storage/sql.h"

#include <QDirIterator>
#include <array>
#include <memory>
#include <benchmark/benchmark.h>
#include <vector>

using namespace kds;
using bench::PgConnection;
using bench::ServerRegion;

namespace {

const std::string kYearText = std::to_string(ServerRegion::kYear);
// Rows per INSERT of the baseline: six values each, within what one statement may bind.
constexpr int kRowsPerInsert = 1000;

// The region's files, unloaded once from its folder before the push, and the rows they carry
// as the figures stood, in text form for libpq.
struct LoadFiles {
    QStringList files;
    std::vector<std::array<std::string, 6>> rows;

    explicit LoadFiles(const ServerRegion& r)
    {
        read(r);
        database::close("bench_serverload_main");
        database::close("bench_serverload_data");
    }

private:
    void read(const ServerRegion& r)
    {
        const QSqlDatabase main = database::open("bench_serverload_main",
                                                 layout::structureDatabase(r.folder, r.kYear));
        const QSqlDatabase data =
            database::open("bench_serverload_data", layout::yearDatabase(r.folder, r.kYear));
        Catalogues catalogues;
        catalogues.rebuild(main);
        const exchange::ExchangeContext ctx{catalogues, main, data, r.kYear, r.folder,
                                            "Годовой",  {}};
        for (const UnitNode& root : catalogues.buildUnitTree())
            exchange::unloadGroup(ctx, root);
        QDirIterator it(exchange::institutionFolder(ctx), {"*.kdd"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        QSqlQuery q = sql::exec(data,
                                "SELECT hospital, data, year, \"table\", \"column\", \"row\" "
                                "FROM data WHERE year = ?",
                                {r.kYear});
        while (sql::next(q)) {
            std::array<std::string, 6> row;
            for (int i = 0; i < 6; ++i)
                row[i] = q.value(i).toString().toStdString();
            rows.push_back(std::move(row));
        }
    }
};

std::string rowsInsert(int rows)
{
    std::string statement =
        "INSERT INTO data (hospital, data, year, \"table\", \"column\", \"row\") VALUES ";
    for (int i = 0; i < rows; ++i) {
        const int at = i * 6;
        statement += (i ? ",($" : "($") + std::to_string(at + 1);
        for (int k = 2; k <= 6; ++k)
            statement += ",$" + std::to_string(at + k);
        statement += ')';
    }
    return statement;
}

// The rows the files carry, a thousand to a statement.
void insertRows(PgConnection& pg, const LoadFiles& load)
{
    std::vector<std::string> values;
    const auto flush = [&](const std::string& statement) {
        if (!values.empty())
            pg.run(statement, values);
        values.clear();
    };
    for (const auto& row : load.rows) {
        values.insert(values.end(), row.begin(), row.end());
        if (values.size() == 6 * kRowsPerInsert)
            flush("rows");
    }
    if (!values.empty()) {
        pg.prepare("tail", rowsInsert(int(values.size() / 6)));
        flush("tail");
        pg.exec("DEALLOCATE tail");
    }
}

// The group load's data work with the fewest statements: it reads and parses every file,
// deletes the year's old rows, inserts the same rows in statements of many rows and writes the
// same trail rows as ours with one insert, all in one transaction. It knows beforehand which
// rows the files carry and which cells changed; ours has to find out.
void groupLoadBaseline(PgConnection& pg, bench::ServerTrail& trail, const LoadFiles& load,
                       const std::string& cells)
{
    qsizetype lines = 0;
    for (const QString& path : load.files)
        lines += exchange::readExchangeFile(path).size();
    benchmark::DoNotOptimize(lines);
    pg.exec("BEGIN");
    pg.run("clear", {kYearText});
    insertRows(pg, load);
    trail.write("Подгрузка", cells);
    pg.exec("COMMIT");
}

void BM_ServerGroupLoad(benchmark::State& st)
{
    ServerRegion* r = bench::serverRegion(st);
    if (!r)
        return;
    static std::unique_ptr<LoadFiles> files;
    if (!files && !bench::readOnServer(st, [&] { files = std::make_unique<LoadFiles>(*r); }))
        return;
    const LoadFiles& load = *files;
    auto pg = r->baselineConnection(r->levelSchema());
    pg->prepare("clear", "DELETE FROM data WHERE year = $1");
    pg->prepare("rows", rowsInsert(kRowsPerInsert));
    pg->prepare("disturb",
                "UPDATE data SET data = data + 1 WHERE year = $1 AND hospital % 2 = 0");
    bench::ServerTrail trail(*pg);
    const exchange::ExchangeContext ctx{r->catalogues,       r->main,   r->data, r->kYear,
                                        r->store.baseDir(), "Годовой", {}};
    std::string before = "0", cells = "[]";
    // Half the institutions' figures differ from their files before each load, so that the
    // trail has cells to record; the baseline is given what ours recorded.
    bool oursNext = true;
    bench::measureOnServer(
        st, [&] { benchmark::DoNotOptimize(exchange::loadGroup(ctx, load.files).inserted); },
        [&] { groupLoadBaseline(*pg, trail, load, cells); },
        [&] {
            if (oursNext)
                before = trail.lastEvent();
            else
                cells = trail.since("Подгрузка", before);
            pg->run("disturb", {kYearText});
            oursNext = !oursNext;
        });
    st.counters["files"] = double(load.files.size());
    st.counters["rows"] = double(load.rows.size());
}

} // namespace

BENCHMARK(BM_ServerGroupLoad)->Unit(benchmark::kMillisecond);
