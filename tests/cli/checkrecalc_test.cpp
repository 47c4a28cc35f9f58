/*
 * Runs check and recalc of kdsctl on a demo base and compares their exit codes and texts, then
 * reads the database to confirm what recalc stored. For check, exit code 0 goes with no violation,
 * 1 with violations found and 2 with options that do not go together. For recalc, the expected
 * sums are computed independently in SQL from the institutions' figures and matched against the
 * report's rows.
 */
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include "storage/database.h"
#include "storage/sql.h"

#include <gtest/gtest.h>

using namespace kds;

namespace {

// The demo region plants three failing controls; check must list them and recalc must
// rebuild a report as the sums of its institutions.
class DemoCheckRecalc : public testing::Test {
protected:
    void SetUp() override
    {
        const auto demo = run({"demo"});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    }

    test::CtlResult run(QStringList args)
    {
        args =
            QStringList{"--home", tmp.path("h"), "--base", tmp.path("b"), "--year", "2024"} + args;
        return test::runKdsctl(KDSCTL_PATH, args);
    }

    test::TempHome tmp;
};

TEST_F(DemoCheckRecalc, CheckListsThePlantedViolations)
{
    // The whole output is compared, so a second violation or a changed message would fail here
    // too. The two sides of the control print as 28.00=29.00, joined by the relation that should
    // hold.
    const auto hospital = run({"check", "--unit", "4", "--all", "--codes"});
    EXPECT_EQ(hospital.exitCode, 1);
    EXPECT_EQ(hospital.out,
              "Ф101т(1000)\n1\t28.00=29.00\tГР8Ф101Т[1000]\tСтрока 1 («Врачи — всего») не "
              "равна сумме строк 2..6\nОбнаружены ошибки контроля\n");
    const auto rural = run({"check", "--unit", "12", "--form", "Ф101", "--inter"});
    EXPECT_EQ(rural.exitCode, 1);
    EXPECT_TRUE(rural.out.startsWith("Ф101 - межтабличный контроль\n368.00<=365.00\tСТР2Ф101\t"))
        << rural.out.toStdString();
    const auto polyclinic = run({"check", "--unit", "6", "--interform"});
    EXPECT_EQ(polyclinic.exitCode, 1);
    // The second field, which holds a code in the violations above, is empty here.
    EXPECT_TRUE(polyclinic.out.contains("3744.00<=3741.00\t\t")) << polyclinic.out.toStdString();
    const auto clean = run({"check", "--unit", "11", "--all"});
    EXPECT_EQ(clean.exitCode, 0) << clean.out.toStdString();
    EXPECT_EQ(clean.out, "Ошибок контроля нет\n");
    const auto table = run({"check", "--unit", "4", "--form", "Ф101", "--table", "(1000)"});
    EXPECT_EQ(table.exitCode, 1);
    EXPECT_TRUE(table.out.startsWith("28.00=29.00\tГР8Ф101Т[1000]\t")) << table.out.toStdString();
    EXPECT_TRUE(table.out.endsWith("\nОбнаружены ошибки - 1\n")) << table.out.toStdString();
    const auto cleanTable = run({"check", "--unit", "11", "--form", "Ф101", "--table", "(1000)"});
    EXPECT_EQ(cleanTable.exitCode, 0);
    EXPECT_EQ(cleanTable.out, "Ошибок контроля нет\n");
    EXPECT_EQ(run({"check", "--unit", "4", "--all", "--inter", "--form", "Ф101"}).exitCode, 2);
}

TEST_F(DemoCheckRecalc, RecalcRebuildsAReportAsTheSumOfItsInstitutions)
{
    const auto result = run({"recalc", "--report", "1", "--all-forms"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "Пересчет отчета закончен\n");

    QSqlDatabase db = database::open("checkrecalc", tmp.path("b/2024/data0.mdb"));
    // Attaching the structure base lets one query join the figures with their tables and forms.
    sql::exec(db, "ATTACH DATABASE ? AS m", {tmp.path("b/2024/kdsmain.mdb")});
    const QString include =
        sql::scalar(db, "SELECT include FROM m.reports WHERE id = 1").toString();
    // The institution list is stored as comma-separated ids; in brackets it becomes a JSON array
    // that json_each turns into rows, so 4,5 is passed as [4,5]. Sums of zero are left out because
    // the report is expected to store no row for them.
    const QString sums =
        "SELECT d.\"table\", d.\"column\", d.\"row\", sum(d.data) AS s FROM data d "
        "JOIN m.tables t ON t.ident = d.\"table\" JOIN m.forms f ON f.id = t.form "
        "WHERE d.year = 2024 AND NOT f.net AND d.hospital IN (SELECT value FROM json_each(?)) "
        "GROUP BY 1, 2, 3 HAVING s <> 0";
    const int expected =
        sql::scalar(db, "SELECT count(*) FROM (" + sums + ")", {"[" + include + "]"}).toInt();
    EXPECT_GT(expected, 0);
    // The join finds each expected sum among the report's rows; the small tolerance absorbs
    // rounding from adding doubles in another order.
    const int matching =
        sql::scalar(db,
                    "SELECT count(*) FROM (" + sums
                        + ") x JOIN repdata r ON r.hospital = 1 AND "
                          "r.\"table\" = x.\"table\" AND r.\"column\" = x.\"column\" AND "
                          "r.\"row\" = x.\"row\" AND abs(r.data - x.s) < 1e-9",
                    {"[" + include + "]"})
            .toInt();
    EXPECT_EQ(matching, expected);
    // Matching alone would miss surplus rows; an equal row count rules them out.
    EXPECT_EQ(sql::scalar(db, "SELECT count(*) FROM repdata WHERE hospital = 1").toInt(), expected);
    // Qt needs the last handle gone before a connection is removed, so db is reset first.
    db = QSqlDatabase();
    database::close("checkrecalc");
}

TEST_F(DemoCheckRecalc, NetworkRecalcAsksAboutRounding)
{
    const auto result = run({"recalc", "--report", "2", "--net", "--form", "Ф147", "--round"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "Пересчет формы закончен\n");
    QSqlDatabase db = database::open("checkrecalc", tmp.path("b/2024/data0.mdb"));
    // Every rounded figure is whole.
    EXPECT_EQ(sql::scalar(db, "SELECT count(*) FROM repdata WHERE hospital = 2 AND \"table\" IN "
                              "(9, 10) AND data <> round(data)")
                  .toInt(),
              0);
    // The check above also passes with no rows stored, so the form must have some.
    EXPECT_GT(sql::scalar(db, "SELECT count(*) FROM repdata WHERE hospital = 2 AND \"table\" = 9")
                  .toInt(),
              0);
    db = QSqlDatabase();
    database::close("checkrecalc");
    EXPECT_EQ(run({"recalc", "--report", "2", "--net", "--all-forms"}).exitCode, 2);
}

} // namespace
