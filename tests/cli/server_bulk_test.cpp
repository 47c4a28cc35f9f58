// The region's bulk commands on a configuration pushed to a server give what they give on the
// folder it came from.
#include "storage/database.h"
#include "storage/serverconnection.h"
#include "storage/sql.h"
#include "support/audittrail.h"
#include "support/crashinjection.h"
#include "support/kdsctlrun.h"
#include "support/testpostgres.h"
#include "support/testsupport.h"

#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>

using namespace kds;

namespace {

test::CtlResult kdsctl(const test::TempHome& tmp, const QStringList& args)
{
    return test::runKdsctl(
        KDSCTL_PATH, QStringList{"--home", tmp.path("h"), "--year", "2024", "--quiet"} + args);
}

} // namespace

TEST(ServerBulk, CheckOfTheRegionListsWhatItListsOnTheFolder)
{
    KDS_USE_TEST_POSTGRES(server);
    test::TempHome tmp;
    const QString uri = server->createDatabase();
    ASSERT_EQ(kdsctl(tmp, {"--base", tmp.path("a"), "demo", "--institutions", "40"}).exitCode, 0);
    ASSERT_EQ(kdsctl(tmp, {"server", "init", uri}).exitCode, 0);
    ASSERT_EQ(kdsctl(tmp, {"server", "push", "--base", tmp.path("a"), uri}).exitCode, 0);
    const QStringList check{"check", "--group", "1", "--all", "--codes"};
    const test::CtlResult onFolder = kdsctl(tmp, QStringList{"--base", tmp.path("a")} + check);
    const test::CtlResult onServer = kdsctl(tmp, QStringList{"--base", uri} + check);
    EXPECT_EQ(onServer.exitCode, onFolder.exitCode) << onServer.err.toStdString();
    EXPECT_FALSE(onFolder.out.isEmpty());
    EXPECT_EQ(onServer.out, onFolder.out);
}

namespace {

// Every summary report figure of the year file, in one order.
QStringList reportFigures(const QString& path)
{
    return test::rowsOf(path, "SELECT hospital, year, \"table\", \"column\", \"row\", data FROM "
                              "repdata ORDER BY 1, 2, 3, 4, 5");
}

// A demo region of 40 institutions in the folder "a", its reports recalculated there, pushed to
// the server.
void pushRecalculatedDemo(const test::TempHome& tmp, const QString& uri)
{
    ASSERT_EQ(kdsctl(tmp, {"--base", tmp.path("a"), "demo", "--institutions", "40"}).exitCode, 0);
    // The folder's own recalculation, which also makes the trail's tables that go with it.
    ASSERT_EQ(kdsctl(tmp, {"--base", tmp.path("a"), "recalc-reports", "1,2"}).exitCode, 0);
    ASSERT_EQ(kdsctl(tmp, {"server", "init", uri}).exitCode, 0);
    ASSERT_EQ(kdsctl(tmp, {"server", "push", "--base", tmp.path("a"), uri}).exitCode, 0);
}

} // namespace

// The recalculation on the server writes its reports' figures, with their trail, as on the
// folder: the server's report figures are cleared first, so that only the recalculation can
// bring them back.
TEST(ServerBulk, ReportRecalculationWritesWhatItWritesOnTheFolder)
{
    KDS_USE_TEST_POSTGRES(server);
    test::TempHome tmp;
    const QString uri = server->createDatabase();
    ASSERT_NO_FATAL_FAILURE(pushRecalculatedDemo(tmp, uri));
    {
        const server::ServerConnection connection(server::ServerAddress::parse(uri));
        connection.exec("DELETE FROM y2024_l0.repdata WHERE hospital IN (1, 2)");
    }
    const test::CtlResult recalc = kdsctl(tmp, {"--base", uri, "recalc-reports", "1,2"});
    EXPECT_EQ(recalc.exitCode, 0) << recalc.err.toStdString();
    ASSERT_EQ(kdsctl(tmp, {"server", "pull", uri, tmp.path("b")}).exitCode, 0);
    const QStringList expected = reportFigures(tmp.path("a/2024/data0.mdb"));
    EXPECT_GT(expected.size(), 100);
    EXPECT_EQ(reportFigures(tmp.path("b/2024/data0.mdb")), expected);
}

// The same changes of the reports' figures on the folder and on the server: a changed cell, a
// missing one and one outside the data area, which the recalculation puts right and records.
void spoilReports(const QSqlDatabase& db, const QString& repdata)
{
    sql::exec(db, QStringLiteral("UPDATE %1 SET data = data + 1 WHERE hospital = 1 AND \"table\" "
                                 "= (SELECT min(\"table\") FROM %1 WHERE hospital = 1)")
                      .arg(repdata));
    sql::exec(db, QStringLiteral("DELETE FROM %1 WHERE hospital = 2 AND \"row\" = "
                                 "(SELECT min(\"row\") FROM %1 WHERE hospital = 2)")
                      .arg(repdata));
    sql::exec(db, QStringLiteral("INSERT INTO %1 (hospital, data, year, \"table\", \"column\", "
                                 "\"row\") SELECT 1, 5, 2024, min(\"table\"), 1, 1 FROM %1")
                      .arg(repdata));
}

// A figure of the report's first institution that makes every sum it goes into too large.
void overflowFirstInstitution(const QSqlDatabase& db, const QString& data, int institution)
{
    sql::exec(db, QStringLiteral("UPDATE %1 SET data = 2e15 WHERE hospital = ?").arg(data),
              {institution});
}

// Recalculated on the server, the reports' trail holds the cells the folder's holds, and a sum
// beyond the readers' bound is refused with the folder's words, leaving the report as it was.
TEST(ServerBulk, ReportRecalculationRecordsAndRefusesAsOnTheFolder)
{
    KDS_USE_TEST_POSTGRES(server);
    test::TempHome tmp;
    const QString uri = server->createDatabase();
    ASSERT_NO_FATAL_FAILURE(pushRecalculatedDemo(tmp, uri));
    const server::ServerConnection connection(server::ServerAddress::parse(uri));
    connection.exec("SET search_path TO y2024_l0");
    const QString file = tmp.path("a/2024/data0.mdb");
    const auto onFolder = [&](const std::function<void(const QSqlDatabase&)>& work) {
        {
            const QSqlDatabase db = database::open("server-bulk-write", file);
            work(db);
        }
        database::close("server-bulk-write");
    };
    onFolder([](const QSqlDatabase& db) { spoilReports(db, "repdata"); });
    spoilReports(connection.db(), "repdata");

    const QStringList recalc{"recalc-reports", "1,2"};
    ASSERT_EQ(kdsctl(tmp, QStringList{"--base", tmp.path("a")} + recalc).exitCode, 0);
    const test::CtlResult onServer = kdsctl(tmp, QStringList{"--base", uri} + recalc);
    ASSERT_EQ(onServer.exitCode, 0) << onServer.err.toStdString();
    QStringList folderTrail;
    onFolder([&](const QSqlDatabase& db) {
        folderTrail = test::recordedCells(db, "Групповой пересчет", "repdata");
    });
    EXPECT_GE(folderTrail.size(), 3);
    EXPECT_EQ(test::recordedCells(connection.db(), "Групповой пересчет", "repdata"), folderTrail);

    const int first = connection.scalar("SELECT min(hospital) FROM data").toInt();
    onFolder([&](const QSqlDatabase& db) { overflowFirstInstitution(db, "data", first); });
    overflowFirstInstitution(connection.db(), "data", first);
    const QString figures = "SELECT count(*) || ' ' || sum(data) FROM repdata";
    const QString before = connection.scalar(figures).toString();
    const QStringList all{"recalc-reports", "1,2"};
    const test::CtlResult refusedOnFolder = kdsctl(tmp, QStringList{"--base", tmp.path("a")} + all);
    const test::CtlResult refusedOnServer = kdsctl(tmp, QStringList{"--base", uri} + all);
    EXPECT_NE(refusedOnFolder.exitCode, 0);
    EXPECT_TRUE(refusedOnFolder.err.contains("вне допустимых пределов"))
        << refusedOnFolder.err.toStdString();
    EXPECT_EQ(refusedOnServer.exitCode, refusedOnFolder.exitCode);
    EXPECT_EQ(refusedOnServer.err, refusedOnFolder.err);
    EXPECT_EQ(connection.scalar(figures).toString(), before);
}

// Statements with id lists are planned for each run's values, however often they run.
TEST(ServerBulk, ConnectionsPlanEachRunForItsValues)
{
    KDS_USE_TEST_POSTGRES(server);
    const server::ServerConnection connection(
        server::ServerAddress::parse(server->createDatabase()));
    EXPECT_EQ(connection.scalar("SHOW plan_cache_mode").toString(), "force_custom_plan");
}
