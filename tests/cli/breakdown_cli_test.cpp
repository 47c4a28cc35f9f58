/*
 * Checks kdsctl's breakdown command by its exit code, its tab-separated output and its error text.
 * The fixture creates the demo base in a temporary home before each test, so a test may
 * recalculate or edit the databases without affecting another. Totals are compared with sums or
 * counts of the printed lines, where the first line is the header and the last is "Всего". One
 * test writes a figure straight into the data to tell a stored total from a computed one.
 */
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include "storage/database.h"
#include "storage/sql.h"

#include <gtest/gtest.h>

using namespace kds;

namespace {

class KdsctlBreakdown : public testing::Test {
protected:
    void SetUp() override
    {
        // The other commands read the base made here; a failed assertion in SetUp keeps the test
        // body from running.
        const auto demo = run({"demo"});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    }

    // Puts the common options before the test's own arguments. The runs of one test share the same
    // folders, so breakdown sees what an earlier recalc stored.
    test::CtlResult run(QStringList args)
    {
        args =
            QStringList{"--home", tmp.path("h"), "--base", tmp.path("b"), "--year", "2024"} + args;
        return test::runKdsctl(KDSCTL_PATH, args);
    }

    // The lines of the output split at tabs.
    static QList<QStringList> fields(const QString& out)
    {
        QList<QStringList> lines;
        // Skipping empty parts drops the piece after the final newline, so last() is the "Всего"
        // line. The split at tabs keeps empty fields, so field numbers still match the header.
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts))
            lines << line.split(u'\t');
        return lines;
    }

    test::TempHome tmp;
};

TEST_F(KdsctlBreakdown, ReportRowIsTheSumOfItsInstitutions)
{
    const auto result =
        run({"breakdown", "--report", "1", "--form", "Ф101", "--table", "(1000)", "--row", "1"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QList<QStringList> lines = fields(result.out);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.first(), (QStringList{"Подразделение", "3", "4", "5", "6", "7", "8"}));
    // 13 institutions, the header and the total make 15 lines.
    EXPECT_EQ(lines.size(), 13 + 2) << "the report's 13 institutions";
    const QStringList total = lines.last();
    ASSERT_EQ(total.first(), "Всего");
    for (int p = 1; p < total.size(); ++p) {
        double sum = 0;
        // Leaves out the header at 0 and the total at the end: of 15 lines, 1 to 13 are added up.
        // Field 0 holds the name, which is why p starts at 1.
        for (qsizetype i = 1; i + 1 < lines.size(); ++i)
            sum += lines.at(i).value(p).toDouble();
        EXPECT_EQ(sum, total.at(p).toDouble()) << "graph " << lines.first().at(p).toStdString();
    }
}

TEST_F(KdsctlBreakdown, NetCellListsWhatItsRuleSelects)
{
    // The report's figures as its recalculation stores them.
    const auto recalc = run({"recalc", "--report", "2", "--form", "Ф147", "--net"});
    ASSERT_EQ(recalc.exitCode, 0) << recalc.err.toStdString();
    // Data row 2 counts the rural hospitals of type 4; graph 5 sums their discharged patients.
    const auto count = run({"breakdown", "--report", "2", "--net", "--form", "Ф147", "--table",
                            "(1000)", "--cell", "2,3"});
    ASSERT_EQ(count.exitCode, 0) << count.err.toStdString();
    const QList<QStringList> counted = fields(count.out);
    ASSERT_GE(counted.size(), 3);
    // A counting rule has no figure to show per institution, so each line carries 0 and the total
    // is the number of lines instead.
    for (qsizetype i = 1; i + 1 < counted.size(); ++i)
        EXPECT_EQ(counted.at(i).value(1), "0");
    // The header and the total are not institutions: 5 lines would mean a total of 3.
    EXPECT_EQ(counted.last(), (QStringList{"Всего", QString::number(counted.size() - 2)}));

    const auto sum = run({"breakdown", "--report", "2", "--net", "--form", "Ф147", "--table",
                          "(1000)", "--cell", "2,5"});
    const QList<QStringList> summed = fields(sum.out);
    double total = 0;
    for (qsizetype i = 1; i + 1 < summed.size(); ++i) {
        // With no fractional part, the figures add up exactly as doubles, which the equality check
        // below relies on.
        EXPECT_TRUE(summed.at(i).value(1).endsWith(".00"));
        total += summed.at(i).value(1).toDouble();
    }
    // Without this, an output with no institution lines could pass with 0 equal to 0.
    EXPECT_GT(total, 0);
    EXPECT_EQ(summed.last().value(1).toDouble(), total);
    EXPECT_EQ(run({"breakdown", "--report", "2", "--net", "--form", "Ф147", "--table", "(1000)",
                   "--row", "2"})
                  .exitCode,
              2)
        << "the Ф47 report has no row breakdown";
}

// "Всего" is the report's figure as stored, not what its rule would give now; a rule whose
// condition cannot be read fails the command.
TEST_F(KdsctlBreakdown, NetTotalIsTheStoredFigureAndABrokenConditionFails)
{
    {
        // The handles and the query live in this block so that they are gone before
        // database::close; Qt warns when a connection is removed while still in use.
        QSqlDatabase main = database::open("bd_main", tmp.path("b/2024/kdsmain.mdb"));
        QSqlQuery t = sql::exec(main, "SELECT t.ident, t.fixrows FROM tables t JOIN forms f ON "
                                      "f.id = t.form WHERE f.formname = 'Ф147' AND "
                                      "t.tablen = '(1000)'");
        ASSERT_TRUE(t.next());
        const int ident = t.value(0).toInt(), fixrows = t.value(1).toInt();
        // An extra ")" leaves the brackets of these conditions unbalanced, which the last run of
        // this test must report.
        sql::exec(main,
                  "UPDATE conditions SET condition = condition || ')' WHERE tid = ? AND "
                  "condition LIKE 'Ф103%'",
                  {ident});
        QSqlDatabase data = database::open("bd_data", tmp.path("b/2024/data0.mdb"));
        // Data row 2, graph 3.
        sql::exec(data,
                  "DELETE FROM repdata WHERE hospital = 2 AND year = 2024 AND \"table\" = ? "
                  "AND \"column\" = 4 AND \"row\" = ?",
                  {ident, fixrows + 3});
        sql::exec(data, "INSERT INTO repdata VALUES (2, 777, 2024, ?, 4, ?)", {ident, fixrows + 3});
    }
    database::close("bd_main");
    database::close("bd_data");
    const auto stored = run({"breakdown", "--report", "2", "--net", "--form", "Ф147", "--table",
                             "(1000)", "--cell", "2,3"});
    ASSERT_EQ(stored.exitCode, 0) << stored.err.toStdString();
    EXPECT_EQ(fields(stored.out).last(), (QStringList{"Всего", "777"}));

    // Data row 6 counts the institutions with a day hospital: its condition lost a "(".
    const auto broken = run({"breakdown", "--report", "2", "--net", "--form", "Ф147", "--table",
                             "(1000)", "--cell", "6,3"});
    EXPECT_EQ(broken.exitCode, 2);
    EXPECT_TRUE(broken.err.contains("Не хватает левой скобки")) << broken.err.toStdString();
    // The command must fail before it prints any part of the table.
    EXPECT_TRUE(broken.out.isEmpty()) << broken.out.toStdString();
}

TEST_F(KdsctlBreakdown, SelectionGraphAndErrors)
{
    const auto result = run(
        {"breakdown", "--selection", "4,6", "--form", "Ф101", "--table", "(1000)", "--graph", "3"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QList<QStringList> lines = fields(result.out);
    // Two institutions plus the header and the total.
    EXPECT_EQ(lines.size(), 2 + 2);
    EXPECT_EQ(lines.first().size(), 1 + 7);
    // One unknown code fails the whole command, although 4 and 6 were accepted above.
    const auto unknown = run({"breakdown", "--selection", "4,6,999", "--form", "Ф101", "--table",
                              "(1000)", "--graph", "3"});
    EXPECT_EQ(unknown.exitCode, 2) << "999 is no institution";
    EXPECT_TRUE(unknown.err.contains("Учреждение с кодом 999 не найдено"))
        << unknown.err.toStdString();
    // The cell is given as row,graph, and this table's graphs start at 3, so graph 2 lies outside
    // it.
    const auto outside =
        run({"breakdown", "--report", "1", "--form", "Ф101", "--table", "(1000)", "--cell", "1,2"});
    EXPECT_EQ(outside.exitCode, 2);
    EXPECT_TRUE(outside.err.contains("вне таблицы")) << outside.err.toStdString();
}

} // namespace
