/*
 * Runs kdsctl as a separate process on a demo base in a temporary folder and checks the change
 * lines its audit command prints. The fixture first unloads institution 4 to a file, which then
 * serves as the record of the original figures. A test shifts stored figures directly with SQL,
 * lets load or recalc put them right, and reads through lines() what that command recorded.
 * Commands that find nothing to change must leave the trail empty.
 */
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include "storage/database.h"
#include "storage/sql.h"

#include <gtest/gtest.h>

using namespace kds;

namespace {

// The trail of the demo's figures as kdsctl writes and prints it.
class Audit : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(run({"demo"}).exitCode, 0);
        // The unload has to come before a test alters the base: loading this file later must bring
        // back the demo's own figures.
        ASSERT_EQ(run({"unload", "--unit", "4", file()}).exitCode, 0);
    }
    test::CtlResult run(QStringList args)
    {
        args =
            QStringList{"--home", tmp.path("h"), "--base", tmp.path("b"), "--year", "2024"} + args;
        return test::runKdsctl(KDSCTL_PATH, args);
    }
    QString file() const { return tmp.path("ЦРБ.kdd"); }
    void changeStored(const QString& statement)
    {
        QSqlDatabase db = database::open("audit-data", tmp.path("b/2024/data0.mdb"));
        sql::exec(db, statement);
    }
    QStringList lines(const QStringList& args)
    {
        const auto r = run(QStringList{"audit"} + args);
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so
        // cannot stand in a function returning a list.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList out = r.out.split(u'\n', Qt::SkipEmptyParts);
        // An empty trail still prints its count line, so there is a line to drop and the result is
        // an empty list.
        out.removeLast(); // "Изменений: N"
        return out;
    }
    test::TempHome tmp;
};

TEST_F(Audit, LoadsRecordTheChangedCellsWithTheFileAndANoOpRecordsNothing)
{
    ASSERT_EQ(run({"load", "--unit", "4", file()}).exitCode, 0);
    EXPECT_TRUE(lines({"--unit", "4", "--form", "Ф101"}).isEmpty());
    EXPECT_EQ(run({"audit", "--unit", "4", "--form", "Ф101"}).out, "Изменений: 0\n");

    // Ф101 (1000) row 1 graph 3 is storage column 4; the file brings back the stored figure.
    changeStored("UPDATE data SET data = data + 5 WHERE hospital = 4 AND \"table\" = 1 AND "
                 "\"column\" = 4 AND \"row\" = (SELECT min(\"row\") FROM data WHERE hospital = 4 "
                 "AND \"table\" = 1 AND \"column\" = 4)");
    ASSERT_EQ(run({"load", "--unit", "4", file()}).exitCode, 0);
    const QStringList all = lines({"--unit", "4", "--form", "Ф101"});
    ASSERT_EQ(all.size(), 1);
    const QStringList f = all.first().split(u'\t');
    ASSERT_EQ(f.size(), 9);
    EXPECT_EQ(f.at(2), "kdsctl");
    EXPECT_EQ(f.at(3), "Подгрузка");
    EXPECT_EQ(f.at(4), "ЦРБ.kdd");
    EXPECT_EQ(f.at(5), "Ф101т(1000)");
    // Field 7 is the figure before the load and field 8 the one after it: a figure 10 raised to 15
    // and loaded back gives 15 and 10, and 10 + 5 = 15.
    EXPECT_EQ(f.at(8).toDouble() + 5, f.at(7).toDouble());
    EXPECT_TRUE(lines({"--unit", "4", "--form", "Ф102"}).isEmpty());
    EXPECT_TRUE(lines({"--unit", "4", "--form", "Ф101", "--since", "2999-01-01"}).isEmpty());
}

TEST_F(Audit, RecalculationRecordsTheSumsItChanged)
{
    // A report over the first territories includes institution 4: its sums move with it.
    EXPECT_EQ(run({"recalc", "--report", "1", "--all-forms"}).exitCode, 0);
    EXPECT_TRUE(lines({"--report", "1", "--form", "Ф101"}).isEmpty()); // the sums were right
    // This raises each stored figure of the table for institution 4, so the number of sums that
    // move is not fixed; the test asks for at least one line and then checks them all.
    changeStored("UPDATE data SET data = data + 2 WHERE hospital = 4 AND \"table\" = 1");
    EXPECT_EQ(run({"recalc", "--report", "1", "--all-forms"}).exitCode, 0);
    const QStringList all = lines({"--report", "1", "--form", "Ф101"});
    ASSERT_FALSE(all.isEmpty());
    for (const QString& line : all) {
        EXPECT_EQ(line.section(u'\t', 3, 3), "Пересчет") << line.toStdString();
        EXPECT_EQ(line.section(u'\t', 5, 5), "Ф101т(1000)") << line.toStdString();
    }
    // The institution's own trail knows nothing of it.
    EXPECT_TRUE(lines({"--unit", "4", "--form", "Ф101"}).isEmpty());
}

TEST_F(Audit, OneCellsHistoryAfterThreeChanges)
{
    const char* bump = "UPDATE data SET data = data + 1 WHERE hospital = 4 AND \"table\" = 1 AND "
                       "\"column\" = 4 AND \"row\" = (SELECT min(\"row\") FROM data WHERE "
                       "hospital = 4 AND \"table\" = 1 AND \"column\" = 4)";
    // Each load undoes the bump before it, so each pass makes one real change; without a new bump
    // the second load would record nothing.
    for (int i = 0; i < 3; ++i) {
        changeStored(bump);
        ASSERT_EQ(run({"load", "--unit", "4", file()}).exitCode, 0);
    }
    const QStringList cell =
        lines({"--unit", "4", "--form", "Ф101", "--table", "(1000)", "--cell", "1,3"});
    ASSERT_EQ(cell.size(), 3);
    for (const QString& line : cell)
        EXPECT_EQ(line.section(u'\t', 6, 6), "СТР1ГР3");
    const auto json = run(
        {"--json", "audit", "--unit", "4", "--form", "Ф101", "--table", "(1000)", "--cell", "1,3"});
    EXPECT_TRUE(json.out.contains("\"command\": \"Подгрузка\"")) << json.out.toStdString();
    // A cell given without its table is refused with exit code 2.
    EXPECT_EQ(run({"audit", "--unit", "4", "--form", "Ф101", "--cell", "1,3"}).exitCode, 2);
}

} // namespace
