/*
 * Drives kdsctl's summary report commands, recalc-reports and sum-levels on a small demo region,
 * and compares what they print with what the year's databases then hold. The databases are queried
 * directly with SQL, so a stored result is not judged by the command that wrote it. Figures are
 * compared as a fingerprint of row count and rounded sum, such as "120/4567.5". Some tests first
 * add 1000 to stored figures, so that a recalculation, wanted or not, becomes visible. Commands
 * that must be refused are expected to exit with 2, and two tests also check that a refusal leaves
 * the data alone.
 */
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <gtest/gtest.h>

using namespace kds;

namespace {

// The summary report commands on the demo region.
class ReportCommands : public testing::Test {
protected:
    void SetUp() override
    {
        const auto demo = run({"demo", "--institutions", "12"});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    }
    test::CtlResult run(QStringList args)
    {
        args =
            QStringList{"--home", tmp.path("h"), "--base", tmp.path("b"), "--year", "2024"} + args;
        return test::runKdsctl(KDSCTL_PATH, args);
    }
    // A query on a year database of the demo.
    QString ask(const QString& file, const QString& statement)
    {
        // Declared outside the block so that the value outlives the database handle, which must be
        // gone before the connection is closed.
        QString out;
        {
            // Each call uses the same connection name, so it has to be closed again before the
            // next call can open another file under it.
            QSqlDatabase db = database::open("cli_check", tmp.path("b/2024/") + file);
            out = sql::scalar(db, statement).toString();
        }
        database::close("cli_check");
        return out;
    }

    test::TempHome tmp;
};

// One report goes through its whole life here. The steps build on each other: the id comes from
// the add, the population and the recalculation need the included institutions, and the deletion
// comes last.
TEST_F(ReportCommands, ListAddEditIncludeIncomingPopulationDelete)
{
    const auto list = run({"report", "list"});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    // value(1) is the second line, and gives an empty string if there is none, so a short list
    // fails the comparison instead of crashing.
    EXPECT_EQ(list.out.split('\n').value(1), "2\tСвод по сельским учреждениям области (Ф147)\tФ47")
        << list.out.toStdString();

    const auto added = run({"report", "add", "Новый свод", "--net"});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    const QString id = added.out.section('\t', 0, 0);
    EXPECT_EQ(added.out, id + "\tНовый свод\n");
    EXPECT_EQ(run({"report", "edit", id, "--name", "Свод Б", "--net", "off"}).exitCode, 0);
    // The third field is empty, so the line ends in a tab. The new report is also expected to be
    // the last in the list.
    EXPECT_TRUE(run({"report", "list"}).out.endsWith(id + "\tСвод Б\t\n"));
    EXPECT_EQ(run({"report", "edit", id, "--net", "maybe"}).exitCode, 2);

    // A group takes every institution below it; the stored list is the leaves in tree order.
    const QString district = ask("kdsmain.mdb", "SELECT id FROM administration WHERE dependence "
                                                "= (SELECT id FROM administration WHERE "
                                                "dependence = 0) ORDER BY ind LIMIT 1");
    // The district is the first child, by ind, of the root, which is the row whose dependence is
    // 0.
    const auto include = run({"report", "include", id, district});
    ASSERT_EQ(include.exitCode, 0) << include.err.toStdString();
    EXPECT_FALSE(include.out.trimmed().isEmpty());
    EXPECT_EQ(ask("kdsmain.mdb", "SELECT include FROM reports WHERE id = " + id),
              include.out.trimmed());

    const auto counted = run({"report", "population", id, "--count"});
    ASSERT_EQ(counted.exitCode, 0) << counted.err.toStdString();
    // The expected sum is taken straight from the stored list: "5,6" is wrapped into "[5,6]", and
    // json_each turns that into the rows 5 and 6.
    EXPECT_EQ(counted.out.section('\t', 0, 0),
              ask("kdsmain.mdb", "SELECT sum(common) FROM populations1 WHERE unit IN (SELECT "
                                 "value FROM json_each('[' || (SELECT include FROM reports WHERE "
                                 "id = "
                                     + id + ") || ']'))"));
    EXPECT_EQ(run({"report", "population", id, "--set", "10,5,2,3"}).out, "10\t5\t2\t3\n");
    // A separate process reads the four figures back, so they must have been saved and not merely
    // echoed.
    EXPECT_EQ(run({"report", "population", id}).out, "10\t5\t2\t3\n");
    EXPECT_EQ(run({"report", "population", id, "--set", "1,2,3"}).exitCode, 2);

    EXPECT_EQ(run({"report", "incoming", id, "1,2"}).out, "1,2\n");
    EXPECT_EQ(ask("kdsmain.mdb", "SELECT include FROM statistics WHERE base = " + id), "1,2");
    // A report can't be among its own incoming reports.
    EXPECT_EQ(run({"report", "incoming", id, id}).exitCode, 2);

    EXPECT_EQ(run({"recalc-reports", id}).out, id + "\nГотово!\n");
    // Without figures at this point the zero expected after the deletion would prove nothing.
    EXPECT_NE(ask("data0.mdb", "SELECT COUNT(*) FROM repdata WHERE hospital = " + id), "0");
    EXPECT_EQ(run({"report", "delete", id}).exitCode, 0);
    EXPECT_EQ(ask("data0.mdb", "SELECT COUNT(*) FROM repdata WHERE hospital = " + id), "0");
    EXPECT_FALSE(run({"report", "list"}).out.contains("Свод Б"));
}

TEST_F(ReportCommands, DemoReportsRecalculateToTheirStoredFigures)
{
    // The demo's district and territory reports already hold the sums of their institutions.
    const QString before = ask("data0.mdb", "SELECT count(*) || '/' || round(sum(data), 2) FROM "
                                            "repdata WHERE hospital > 2");
    // Reports 1 and 2 are left out both here and in the fingerprint, so the ids recalculated are
    // the ones compared.
    const auto ids = run({"report", "list"});
    QStringList territorial;
    for (const QString& line : ids.out.split('\n', Qt::SkipEmptyParts))
        if (line.section('\t', 0, 0).toInt() > 2)
            territorial << line.section('\t', 0, 0);
    // The last check takes every id but the last as incoming reports, which needs at least one id
    // before it.
    ASSERT_GE(territorial.size(), 2);
    const auto recalc = run({"recalc-reports", territorial.join(',')});
    ASSERT_EQ(recalc.exitCode, 0) << recalc.err.toStdString();
    // Rounding to two places keeps tiny floating-point differences from a changed order of
    // addition out of the comparison.
    EXPECT_EQ(ask("data0.mdb", "SELECT count(*) || '/' || round(sum(data), 2) FROM repdata WHERE "
                               "hospital > 2"),
              before);
    // The last report is fed by all the ones before it: for 3, 4 and 5 the list stored under base
    // 5 would be "3,4".
    EXPECT_EQ(
        ask("kdsmain.mdb", "SELECT include FROM statistics WHERE base = " + territorial.last()),
        QStringList(territorial.mid(0, territorial.size() - 1)).join(','));
}

TEST_F(ReportCommands, SumLevelsAddsTheHalvesUpToTheAnnualFigures)
{
    const QString annual = ask("data0.mdb", "SELECT count(*) || '/' || round(sum(data), 2) FROM "
                                            "data");
    {
        QSqlDatabase db = database::open("cli_wipe", tmp.path("b/2024/data0.mdb"));
        // Every figure is made wrong by 1000, so the old sum can return only if sum-levels
        // replaces the figures instead of adding to them.
        sql::exec(db, "UPDATE data SET data = data + 1000");
    }
    database::close("cli_wipe");
    // Refused without --keep-from; the same levels go through below once it is given.
    EXPECT_EQ(run({"sum-levels", "--from", "1,2", "--into", "0"}).exitCode, 2)
        << "no designated source";
    const auto sum = run({"sum-levels", "--from", "1,2", "--into", "0", "--keep-from", "2"});
    ASSERT_EQ(sum.exitCode, 0) << sum.err.toStdString();
    EXPECT_TRUE(sum.out.endsWith("Суммирование завершено!\n")) << sum.out.toStdString();
    EXPECT_EQ(ask("data0.mdb", "SELECT count(*) || '/' || round(sum(data), 2) FROM data"), annual);
    // A level can't be both a source and the target of the summing.
    EXPECT_EQ(run({"sum-levels", "--from", "1", "--into", "1", "--keep-from", "1"}).exitCode, 2);
}

TEST_F(ReportCommands, IdListsAreCheckedWholeBeforeAnythingChanges)
{
    // Report 1's figures marked, so that a recalculation of it would show.
    {
        QSqlDatabase db = database::open("cli_mark", tmp.path("b/2024/data0.mdb"));
        sql::exec(db, "UPDATE repdata SET data = data + 1000 WHERE hospital = 1");
    }
    database::close("cli_mark");
    // Joins the reports' included institutions, their incoming reports and the fingerprints of
    // both figure tables into one string, so a single comparison covers all four.
    const auto snapshot = [this] {
        return ask("kdsmain.mdb", "SELECT group_concat(id || ':' || include, ';') FROM reports")
               + '|'
               + ask("kdsmain.mdb", "SELECT group_concat(base || ':' || include) FROM "
                                    "statistics")
               + '|'
               + ask("data0.mdb", "SELECT count(*) || '/' || round(sum(data), 2) FROM repdata")
               + '|' + ask("data0.mdb", "SELECT count(*) || '/' || round(sum(data), 2) FROM data");
    };
    // Taken after the marking, so the raised figures of report 1 are part of what must stay.
    const QString before = snapshot();
    // An existing institution to put in front of the unknown ones: a command that worked through
    // its list one by one would have used it before meeting the error.
    const QString leaf = ask("kdsmain.mdb", "SELECT min(id) FROM administration WHERE "
                                            "medicaltype <> -1");
    struct Case {
        QStringList args;
        QString message;
    };
    // Unknown ids are reported together: of the three in the second case, the message names the
    // last two and uses the plural.
    const QList<Case> cases = {
        {{"report", "include", "1", "999999"}, "Учреждение с кодом 999999 не найдено"},
        {{"report", "include", "1", leaf + ",999999,999998"},
         "Учреждения с кодами 999999, 999998 не найдены"},
        {{"report", "incoming", "3", "1,999"}, "Сводный отчет с кодом 999 не найден"},
        {{"recalc-reports", "1,999"}, "Сводный отчет с кодом 999 не найден"},
        {{"sum-levels", "--from", "1,1", "--into", "0", "--keep-from", "1"},
         "указан среди источников суммирования дважды"},
        {{"sum-levels", "--from", "1,7", "--into", "0", "--keep-from", "1"},
         "Уровень отчета 7 не найден"},
        {{"sum-levels", "--from", "1,2", "--into", "0", "--keep-from", "1", "--units",
          leaf + ",999999"},
         "Учреждение с кодом 999999 не найдено"},
        {{"check", "--selection", leaf + ",999999", "--all"},
         "Учреждение с кодом 999999 не найдено"},
        {{"outliers", "--selection", "999999", "--form", "Ф101"},
         "Учреждение с кодом 999999 не найдено"},
        {{"indicators", "--selection", "999999", "--set", "2"},
         "Учреждение с кодом 999999 не найдено"},
        {{"breakdown", "--selection", "999999", "--form", "Ф101", "--table", "(1000)", "--row",
          "1"},
         "Учреждение с кодом 999999 не найдено"},
    };
    // Nothing is restored between the cases, because each must leave the databases exactly as it
    // found them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = run(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        // recalc-reports prints the id of a report it has done, so a leading "1" would mean that
        // the valid half of "1,999" was carried out.
        EXPECT_FALSE(r.out.startsWith("1\n")) << "report 1 recalculated";
        EXPECT_EQ(snapshot(), before);
    }
}

// The command is the one that succeeds in the summing test above, so only the contents of the
// positions file can be the reason for the refusal.
TEST_F(ReportCommands, SumLevelsRefusesADamagedPositionsFile)
{
    const QString annual = ask("data0.mdb", "SELECT count(*) || '/' || round(sum(data), 2) FROM "
                                            "data");
    const QString positions = tmp.path("h/Несуммируемые позиции.txt");
    struct Case {
        QByteArray bytes;
        QString message;
    };
    const QList<Case> cases = {
        {QString("Ф101,(1000),3\r\n").toUtf8(), "не в кодировке Windows-1251"},
        {QByteArray("\xd4\x31\x30\x31,(1000),abc\r\n"),
         "Файл " + positions + ", строка 1: \"abc\" не номер графы таблицы (1000)"},
        {QByteArray("\xd4\x31\x30\x31\r\n\xd4\x39\x39\x39\r\n"),
         "Файл " + positions + ", строка 2: форма \"Ф999\" не найдена"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // Each case writes the file anew, so no damage is left over from the one before.
        test::writeBytes(positions, c.bytes);
        const auto r = run({"sum-levels", "--from", "1,2", "--into", "0", "--keep-from", "2"});
        EXPECT_EQ(r.exitCode, 2) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("Суммирование завершено!"));
        EXPECT_EQ(ask("data0.mdb", "SELECT count(*) || '/' || round(sum(data), 2) FROM data"),
                  annual);
    }
}

} // namespace
