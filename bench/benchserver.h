#pragma once

// The demo region of 1000 institutions on a PostgreSQL of the benchmark's own, started as the
// tests start theirs, and what the server benchmarks share: their skip when no server can run
// here, the program's run of an operation on the server, the baseline's libpq connections.
#include "benchlibpq.h"
#include "benchmeasure.h"
#include "shell/catalogues.h"
#include "shell/demoregion.h"
#include "storage/programhome.h"
#include "storage/servercopy.h"
#include "storage/serverlayout.h"
#include "storage/store.h"
#include "support/testpostgres.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace kds::bench {

struct ServerRegion {
    static constexpr int kYear = 2024;
    static constexpr int kInstitutions = 1000;

    QTemporaryDir dir;
    ProgramHome home{dir.filePath("home")};
    QString folder = layout::withSlash(dir.filePath("base")); // the region before its push
    QString uri;
    Store store;
    QSqlDatabase main, data;
    Catalogues catalogues;
    // Why the program's catalogues could not be read from the server, or empty.
    QString cataloguesFailure;

    explicit ServerRegion(test::TestPostgres& pg)
    {
        home.ensure();
        createDemoRegion(home, folder, kYear, "Бенчмарк сервера", DemoOptions{kInstitutions, 7});
        uri = pg.createDatabase();
        const server::ServerAddress address = server::ServerAddress::parse(uri);
        server::prepareServer(address, "Бенчмарк сервера");
        server::pushConfiguration(folder, address);
        store = Store::server(address, dir.filePath("serverfiles"));
        main = store.openStructure("bench_server_main", kYear);
        data = store.openFigures("bench_server_data", kYear);
        try {
            catalogues.rebuild(main);
        } catch (const std::exception& e) {
            cataloguesFailure = QString::fromUtf8(e.what());
        }
    }

    QString structureSchema() const { return server::structureSchema(QString::number(kYear)); }
    QString levelSchema(int level = 0) const
    {
        return server::levelSchema(QString::number(kYear), level);
    }
    // A libpq connection that sees the schema first, as the program's connection of it does.
    std::unique_ptr<PgConnection> baselineConnection(const QString& schema) const
    {
        return std::make_unique<PgConnection>(uri, schema);
    }
};

// The region, built at the first call; null, with the benchmark skipped and the reason given,
// where PostgreSQL or the driver is not installed or the program cannot read its catalogues.
inline ServerRegion* serverRegion(benchmark::State& st)
{
    static QString reason;
    static std::unique_ptr<ServerRegion> region = [] {
        test::TestPostgres* pg = test::TestPostgres::shared(&reason);
        return pg ? std::make_unique<ServerRegion>(*pg) : nullptr;
    }();
    if (!region) {
        st.SkipWithError(("no PostgreSQL here: " + reason).toStdString().c_str());
        return nullptr;
    }
    if (!region->cataloguesFailure.isEmpty()) {
        st.SkipWithError(("the program cannot read the catalogues on the server: "
                          + region->cataloguesFailure)
                             .toStdString()
                             .c_str());
        return nullptr;
    }
    return region.get();
}

// Runs what a benchmark reads through the program before it measures; false, with the benchmark
// skipped and the program's message given, when that does not work on a server.
template <typename Read>
bool readOnServer(benchmark::State& st, Read read)
{
    try {
        read();
        return true;
    } catch (const std::exception& e) {
        st.SkipWithError(("the program cannot read the region on the server: "
                          + std::string(e.what()))
                             .c_str());
        return false;
    }
}

// Runs ours and the baseline once per iteration, as measure() does, `untimed` before each of
// them. Where ours fails on the server the benchmark is skipped with the program's message and
// the baseline's time, which is still measured.
template <typename Ours, typename Baseline>
void measureOnServer(benchmark::State& st, Ours ours, Baseline baseline,
                     const std::function<void()>& untimed = {})
{
    qint64 oursNs = 0, baseNs = 0;
    std::string failure;
    for (auto _ : st) {
        if (untimed)
            untimed();
        QElapsedTimer t;
        t.start();
        if (failure.empty()) {
            try {
                ours();
            } catch (const std::exception& e) {
                failure = e.what();
            }
        }
        oursNs += t.nsecsElapsed();
        if (untimed)
            untimed();
        t.restart();
        baseline();
        baseNs += t.nsecsElapsed();
    }
    if (failure.empty()) {
        reportRatio(st, oursNs, baseNs);
        return;
    }
    const double baselineMs = double(baseNs) / double(st.iterations()) / 1e6;
    st.SkipWithError(("ours fails on the server (baseline " + std::to_string(int(baselineMs))
                      + " ms): " + failure)
                         .c_str());
}

} // namespace kds::bench
