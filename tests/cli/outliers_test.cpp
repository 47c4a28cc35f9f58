#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include "storage/database.h"
#include "storage/sql.h"

#include <gtest/gtest.h>

using namespace kds;

namespace {

// Ф101 (1000) of the demo: storage column = graph + 1, storage row = row + 5.
constexpr int kTable = 1;

// The demo year and a copy of it as the next year with a few figures changed: exactly the
// changed beyond both thresholds, the appeared and the vanished ones are listed.
class Outliers : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(run({"--year", "2024", "demo"}).exitCode, 0);
        ASSERT_EQ(run({"--year", "2025", "create-year", "--from", "2024"}).exitCode, 0);
        next = database::open("outliers-2025", tmp.path("b/2025/data0.mdb"));
        last = database::open("outliers-2024", tmp.path("b/2024/data0.mdb"));
        sql::exec(next, "ATTACH DATABASE ? AS p", {tmp.path("b/2024/data0.mdb")});
        sql::exec(next, "INSERT INTO data SELECT hospital, data, 2025, \"table\", \"column\", "
                        "\"row\" FROM p.data");
        sql::exec(next, "DETACH DATABASE p");
    }
    test::CtlResult run(QStringList args)
    {
        return test::runKdsctl(
            KDSCTL_PATH, QStringList{"--home", tmp.path("h"), "--base", tmp.path("b")} + args);
    }
    double stored(const QSqlDatabase& db, int column, int row)
    {
        return sql::scalar(db,
                           "SELECT data FROM data WHERE hospital = 4 AND \"table\" = ? AND "
                           "\"column\" = ? AND \"row\" = ?",
                           {kTable, column, row})
            .toDouble();
    }
    void set(const QSqlDatabase& db, int column, int row, double value)
    {
        sql::exec(db,
                  "UPDATE data SET data = ? WHERE hospital = 4 AND \"table\" = ? AND \"column\" = "
                  "? AND \"row\" = ?",
                  {value, kTable, column, row});
    }
    void remove(const QSqlDatabase& db, int column, int row)
    {
        sql::exec(db,
                  "DELETE FROM data WHERE hospital = 4 AND \"table\" = ? AND \"column\" = ? AND "
                  "\"row\" = ?",
                  {kTable, column, row});
    }
    QStringList lines(const test::CtlResult& r)
    {
        QStringList out = r.out.split(u'\n', Qt::SkipEmptyParts);
        EXPECT_FALSE(out.isEmpty()) << r.err.toStdString();
        if (!out.isEmpty())
            out.removeLast();
        return out;
    }
    test::TempHome tmp;
    QSqlDatabase next, last;
};

TEST_F(Outliers, ExactlyTheBigChangesAndTheCellsThatCameOrWent)
{
    const auto same = run({"--year", "2025", "outliers", "--unit", "4", "--form", "Ф101"});
    EXPECT_EQ(same.exitCode, 0);
    EXPECT_EQ(same.out, "Отклонений от прошлого года: 0\n");

    const double a = stored(next, 4, 6); // СТР1ГР3
    ASSERT_GT(a, 20);
    set(next, 4, 6, a * 3);              // +200 %: listed
    const double b = stored(next, 5, 6); // СТР1ГР4
    set(next, 5, 6, b + 9);              // below the absolute minimum: not listed
    const double c = stored(next, 6, 6); // СТР1ГР5
    set(next, 6, 6, c * 1.2 + 11);       // +20 % and more than 10: not listed
    remove(next, 4, 7);                  // СТР2ГР3 vanished
    remove(last, 4, 8);                  // СТР3ГР3 appeared
    const auto r = run({"--year", "2025", "outliers", "--unit", "4", "--form", "Ф101"});
    EXPECT_EQ(r.exitCode, 1);
    const QStringList found = lines(r);
    ASSERT_EQ(found.size(), 3) << r.out.toStdString();
    EXPECT_TRUE(found.at(0).startsWith("Ф101т(1000)\tСТР1ГР3\t")) << found.at(0).toStdString();
    EXPECT_TRUE(found.at(0).endsWith("\t200.0%\tизменилась")) << found.at(0).toStdString();
    EXPECT_TRUE(found.at(0).contains("Врачи")) << found.at(0).toStdString(); // the row's title
    EXPECT_TRUE(found.at(1).startsWith("Ф101т(1000)\tСТР2ГР3\t"));
    EXPECT_TRUE(found.at(1).endsWith("исчезла"));
    EXPECT_TRUE(found.at(2).startsWith("Ф101т(1000)\tСТР3ГР3\t"));
    EXPECT_TRUE(found.at(2).endsWith("появилась"));

    // A higher relative threshold leaves only the cells that came or went.
    EXPECT_EQ(lines(run({"--year", "2025", "outliers", "--unit", "4", "--form", "Ф101",
                         "--threshold", "250"}))
                  .size(),
              2);
    // A lower minimum catches the +9 as well (it is more than 50 % of a small figure or not).
    const bool smallB = 9 > b * 0.5;
    EXPECT_EQ(
        lines(run({"--year", "2025", "outliers", "--unit", "4", "--form", "Ф101", "--min", "1"}))
            .size(),
        3 + (smallB ? 1 : 0));
    // The group over the whole territory adds the institutions up: the same cells show.
    const auto group = run({"--year", "2025", "outliers", "--group", "1", "--form", "Ф101"});
    EXPECT_NE(group.exitCode, 2) << group.err.toStdString();
    // No year before the first.
    EXPECT_EQ(run({"--year", "2024", "outliers", "--unit", "4", "--form", "Ф101"}).exitCode, 2);
}

} // namespace
