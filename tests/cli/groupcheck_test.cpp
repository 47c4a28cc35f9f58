/*
 * Compares the check of a group of institutions with separate checks of each of them, which must
 * give the same lines in the same order. The base is a demo made anew for every test; some tests
 * first spoil its figures, which has to happen before any run whose output is compared. The
 * expected text is partly built from the single runs and partly fixed, in the code or in a data
 * file, so that a mistake common to both ways of checking is noticed too. Further tests cover
 * refused arguments, the progress line and the help.
 */
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include "storage/database.h"
#include "storage/sql.h"

#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// The check of a whole region on the demo, and the same region with figures disturbed so that
// many controls fail in every way (negative sums, fractions, missing rows).
class GroupCheck : public testing::Test {
protected:
    void SetUp() override
    {
        const auto demo = run({"demo"});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    }

    // Gives the home, the base and the year to every command, the demo included, so that none
    // depends on settings saved by an earlier one.
    test::CtlResult run(QStringList args)
    {
        args =
            QStringList{"--home", tmp.path("h"), "--base", tmp.path("b"), "--year", "2024"} + args;
        return test::runKdsctl(KDSCTL_PATH, args);
    }

    // Institutions in tree order with their names, as the structure lists them.
    QList<std::pair<QString, QString>> institutions()
    {
        // The order of this listing is kept in the result, because the group check has to print
        // its institutions in the same order.
        const auto units = run({"catalog", "units"});
        QList<std::pair<QString, QString>> list;
        QSqlDatabase db = database::open("groupcheck-main", tmp.path("b/2024/kdsmain.mdb"));
        for (const QString& line : units.out.split(u'\n', Qt::SkipEmptyParts)) {
            const QString id = line.section(u'\t', 0, 0);
            // A node on which others depend is a group and not an institution, so only nodes
            // without children are kept.
            const QVariant children = sql::scalar(
                db, "SELECT count(*) FROM administration WHERE dependence = ?", {id.toInt()});
            if (children.toInt() == 0)
                list << std::pair{id, line.section(u'\t', 1)};
        }
        return list;
    }

    void disturbFigures()
    {
        QSqlDatabase db = database::open("groupcheck-data", tmp.path("b/2024/data0.mdb"));
        // Every change depends on the rowid alone, so each test gets the same disturbed region, as
        // the stored lines require. The first adds from -5 to 5: rowid 8 gives 296 % 11 = 10, so 5
        // is added. The order counts where rows overlap: at rowid 116 a figure of 10 is first
        // lowered by 3 and then negated to -7, while the other way round it would be -13.
        for (const char* statement :
             {"UPDATE data SET data = data + ((rowid * 37) % 11) - 5 WHERE rowid % 4 = 0",
              "UPDATE data SET data = -data WHERE rowid % 29 = 0",
              "UPDATE data SET data = data + 0.25 WHERE rowid % 13 = 0",
              "DELETE FROM data WHERE rowid % 31 = 0"})
            sql::exec(db, statement);
    }

    // The group run must be the per-institution runs one after the other, each under its name.
    void expectGroupEqualsInstitutionRuns()
    {
        QString expected;
        int withErrors = 0;
        for (const auto& [id, name] : institutions()) {
            const auto one = run({"check", "--unit", id, "--all", "--codes"});
            // Status 2 means that the check did not run, so its output could not serve as a model.
            ASSERT_NE(one.exitCode, 2) << one.err.toStdString();
            // An institution without errors leaves no trace in the group output, not even its
            // name.
            if (one.exitCode == 0)
                continue;
            ++withErrors;
            QString lines = one.out;
            // Each single run ends with this closing line, but the group prints it once, after the
            // last institution. The size is counted in characters of the QString, 27 here, and not
            // in bytes, as Cyrillic letters take two bytes each in UTF-8.
            lines.chop(QStringLiteral("Обнаружены ошибки контроля\n").size());
            expected += name + u'\n' + lines;
        }
        expected += withErrors ? "Обнаружены ошибки контроля\n" : "Ошибок контроля нет\n";
        const auto group = run({"check", "--group", "1", "--all", "--codes"});
        EXPECT_EQ(group.exitCode, withErrors ? 1 : 0);
        EXPECT_EQ(group.out, expected);
        EXPECT_TRUE(group.err.isEmpty()) << group.err.toStdString(); // no progress off a terminal
    }

    test::TempHome tmp;
};

TEST_F(GroupCheck, ListsThePlantedViolationsUnderTheirInstitutions)
{
    const auto group = run({"check", "--group", "1", "--all", "--codes"});
    EXPECT_EQ(group.exitCode, 1);
    // The comparison with single runs alone would pass if both left out the same violation, so the
    // errors of the untouched demo are also spelled out.
    EXPECT_EQ(group.out,
              "Приреченская городская больница\n"
              "Ф101т(1000)\n"
              "1\t28.00=29.00\tГР8Ф101Т[1000]\tСтрока 1 («Врачи — всего») не равна сумме строк "
              "2..6\n"
              "Городская поликлиника № 1\n"
              "Межформенный контроль\n"
              "29\t3744.00<=3741.00\t\tВыписано из дневных стационаров поликлиник больше, чем "
              "посещений по заболеваниям\n"
              "Участковая больница с. Березовка\n"
              "Ф101 - межтабличный контроль\n"
              "26\t368.00<=365.00\tСТР2Ф101\tВыписано сельских жителей больше, чем всего выписано "
              "больных по профилю коек\n"
              "Обнаружены ошибки контроля\n");
    expectGroupEqualsInstitutionRuns();
}

TEST_F(GroupCheck, DisturbedRegionGivesTheLinesOfEveryInstitutionRun)
{
    disturbFigures();
    expectGroupEqualsInstitutionRuns();
}

// The lines of these runs were taken from the engine before its passes were planned once per
// batch; every line must stay as it was, in the same order.
TEST_F(GroupCheck, RunsOnTheDisturbedRegionKeepTheirLines)
{
    disturbFigures();
    QFile golden(QStringLiteral(KDS_CLI_TEST_DATA "/perturbed-demo-checks.txt"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    QString actual;
    QStringList ids;
    QSqlDatabase db = database::open("groupcheck-main", tmp.path("b/2024/kdsmain.mdb"));
    QSqlQuery q =
        sql::exec(db, "SELECT id FROM administration WHERE medicaltype <> -1 ORDER BY id");
    while (q.next())
        ids << q.value(0).toString();
    // The status is recorded with each unit, so a change of the exit code alone, with the same
    // lines, is noticed as well.
    for (const QString& id : ids) {
        const auto one = run({"check", "--unit", id, "--all", "--codes"});
        actual += "== " + id + "\n" + one.out + "rc " + QString::number(one.exitCode) + "\n";
    }
    // All the units again in one run, where the lines must come out the same as the stored ones
    // too.
    actual +=
        "== selection\n" + run({"check", "--selection", ids.join(u','), "--all", "--codes"}).out;
    actual += "== report 1\n" + run({"check", "--report", "1", "--all", "--codes"}).out;
    EXPECT_EQ(actual.toStdString(), QString::fromUtf8(golden.readAll()).toStdString());
}

TEST_F(GroupCheck, RefusesWhatItCannotRun)
{
    // Two combinations are refused: a group with --inter and --form, and a group together with a
    // single unit.
    EXPECT_EQ(run({"check", "--group", "1", "--inter", "--form", "Ф101"}).exitCode, 2);
    EXPECT_EQ(run({"check", "--group", "1", "--unit", "4", "--all"}).exitCode, 2);
    const auto unknown = run({"check", "--group", "99999", "--all"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("99999")) << unknown.err.toStdString();
    // A single institution as the node checks just it.
    const auto one = run({"check", "--group", "4", "--all"});
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_TRUE(one.out.startsWith("Приреченская городская больница\nФ101т(1000)\n"))
        << one.out.toStdString();
}

// Progress goes to standard error of a terminal only; --quiet and a pipe keep it away.
TEST_F(GroupCheck, ProgressOnlyOnATerminal)
{
    // The script tool runs a command on a pseudo-terminal, which a plain QProcess pipe is not.
    // Without it the terminal case cannot be tried.
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        GTEST_SKIP() << "script (util-linux) is not installed";
    // The redirections are carried out by the shell inside the pseudo-terminal, so standard error
    // is a file although the command was started from a terminal.
    const QString command = QStringLiteral("%1 --home %2 --base %3 --year 2024 check --group 1 "
                                           "--all %4 2>%5 >%6");
    for (const bool quiet : {false, true}) {
        const QString err = tmp.path(quiet ? "quiet.err" : "err"), out = tmp.path("out");
        QProcess p;
        p.start(script, {"-qec",
                         command.arg(KDSCTL_PATH, tmp.path("h"), tmp.path("b"),
                                     quiet ? "--quiet" : "", err, out),
                         "/dev/null"});
        ASSERT_TRUE(p.waitForFinished(60000));
        QFile e(err), o(out);
        ASSERT_TRUE(e.open(QIODevice::ReadOnly) && o.open(QIODevice::ReadOnly));
        const QString errText = QString::fromUtf8(e.readAll());
        const QString outText = QString::fromUtf8(o.readAll());
        EXPECT_TRUE(outText.startsWith("Приреченская городская больница\n"));
        // The demo has 40 institutions, so /40 is the mark of the progress count; it must not get
        // among the results.
        EXPECT_FALSE(outText.contains("/40")) << outText.toStdString();
        // Redirected stderr is a file, not the terminal: no line either way.
        EXPECT_TRUE(errText.isEmpty()) << errText.toStdString();
    }
    // Standard error left on the terminal gets the line with the count and the unit.
    QProcess p;
    // Only standard output is discarded here. Standard error stays on the pseudo-terminal, and
    // script copies what appears there to its own standard output, where the test reads it.
    p.start(script, {"-qec",
                     QStringLiteral("%1 --home %2 --base %3 --year 2024 check --group 1 --all "
                                    ">/dev/null")
                         .arg(KDSCTL_PATH, tmp.path("h"), tmp.path("b")),
                     "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString terminal = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(terminal.contains("/40 ")) << terminal.toStdString();
    // The carriage return and the erase sequence clear the line, so the progress is redrawn in
    // place instead of filling the screen.
    EXPECT_TRUE(terminal.contains("\r\x1b[K")) << terminal.toStdString();
    // Here --quiet stands before the command, while the loop above puts it after; both places have
    // to be accepted.
    p.start(script, {"-qec",
                     QStringLiteral("%1 --home %2 --base %3 --year 2024 --quiet check --group 1 "
                                    "--all >/dev/null")
                         .arg(KDSCTL_PATH, tmp.path("h"), tmp.path("b")),
                     "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_FALSE(QString::fromUtf8(p.readAllStandardOutput()).contains("/40"));
    // The demo reports its steps the same way.
    p.start(script, {"-qec",
                     QStringLiteral("%1 --home %2 --base %3 --year 2024 demo >/dev/null")
                         .arg(KDSCTL_PATH, tmp.path("h2"), tmp.path("b2")),
                     "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(60000));
    // The home and the base are new folders, so this demo starts from nothing, and the count
    // begins at 0 of 3 steps.
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains("0/3 структура"));
}

TEST_F(GroupCheck, HelpSaysWhatItTakes)
{
    // Called without a home, a base or a year, since the help has to work before any of them
    // exists.
    const auto help = test::runKdsctl(KDSCTL_PATH, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("check --group ID --all")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--quiet"));
}

} // namespace
