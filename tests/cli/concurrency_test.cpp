// Two kdsctl processes on one configuration: readers go on while a long load writes, a second
// writer waits within the time-out and then is told the database is busy, nothing is half
// written.
#include "support/crashinjection.h"
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// Each test gets a fresh home and demo base. The base folder is named to the demo command alone;
// common() passes just the home and the year, so later commands find the base through the home.
class TwoKdsctl : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto demo = run({"demo", "--institutions", "30", "--base", tmp.path("b")});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    }
    QStringList common() const { return {"--home", tmp.path("h"), "--year", "2024"}; }
    test::CtlResult run(QStringList args) { return test::runKdsctl(KDSCTL_PATH, common() + args); }
    QString dataFile() const { return tmp.path("b/2024/data0.mdb"); }
    test::TempHome tmp;
};

} // namespace

// The group load is slowed by a trigger that counts 550 * 550 = 302500 row pairs before each
// insert. While it runs, a check and an unload must finish and a second load must fail. The input
// files and the snapshot are prepared before the writer starts, and its state is tested again
// after each stage, since results gained after it ended would prove nothing.
TEST_F(TwoKdsctl, ReadersGoOnAndASecondWriterIsToldTheDatabaseIsBusy)
{
    QStringList files;
    // Institutions with nothing below them in the tree, as id and name parted by a tab.
    const QStringList units = test::rowsOf(tmp.path("b/2024/kdsmain.mdb"),
                                           "SELECT id, unit FROM administration a WHERE NOT EXISTS "
                                           "(SELECT 1 FROM administration c WHERE c.dependence = "
                                           "a.id) ORDER BY id");
    for (const QString& row : units) {
        const QString path = tmp.path(row.section('\t', 1) + ".kdd");
        ASSERT_EQ(run({"unload", "--unit", row.section('\t', 0, 0), path}).exitCode, 0);
        QByteArray bytes = test::readBytes(path);
        // Changes figures in the file so that the load has differences to store.
        test::writeBytes(path, bytes.replace("\"1\",", "\"7\","));
        files << path;
    }
    ASSERT_GT(units.size(), 3);
    const QString other = units.at(1).section('\t', 0, 0);
    ASSERT_EQ(run({"unload", "--unit", other, tmp.path("other.kdd")}).exitCode, 0);
    // A group load that holds the write lock for several seconds.
    test::rowsOf(dataFile(), "CREATE TRIGGER slow BEFORE INSERT ON data BEGIN SELECT count(*) "
                             "FROM (SELECT 1 FROM data LIMIT 550) a, (SELECT 1 FROM data LIMIT "
                             "550) b; END");
    const QString figures = "SELECT hospital, \"table\", \"column\", \"row\", data FROM data "
                            "ORDER BY 1, 2, 3, 4";
    const QStringList before = test::rowsOf(dataFile(), figures);

    QProcess writer;
    writer.start(KDSCTL_PATH, common() + QStringList{"load-group"} + files);
    ASSERT_TRUE(writer.waitForStarted());
    // Gives the writer time to start and reach its writes.
    QThread::msleep(700);
    ASSERT_EQ(writer.state(), QProcess::Running) << "the load ended too soon to overlap";

    // Readers do not wait for the writer: they are done while it still writes.
    const auto check = run({"check", "--unit", "4", "--all"});
    // Exit code 1 means that failing controls were found, which is a valid answer here.
    EXPECT_TRUE(check.exitCode == 0 || check.exitCode == 1) << check.err.toStdString();
    const auto unload = run({"unload", "--unit", "4", tmp.path("four.kdd")});
    EXPECT_EQ(unload.exitCode, 0) << unload.err.toStdString();
    EXPECT_EQ(writer.state(), QProcess::Running) << "the readers waited for the writer";

    // A second writer waits the time-out, then fails naming the file.
    const auto second = run({"load", "--unit", other, tmp.path("other.kdd")});
    // Must be tested right after the second load: had the first one ended, its lock would be gone
    // and the second could have succeeded.
    ASSERT_EQ(writer.state(), QProcess::Running) << "the load ended before the second writer";
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_TRUE(second.err.contains("База данных " + dataFile()
                                    + " занята другой программой; повторите позже"))
        << second.err.toStdString();
    ASSERT_TRUE(writer.waitForFinished(120000));
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    EXPECT_EQ(test::integrityOf(dataFile()), "ok");
    const QStringList after = test::rowsOf(dataFile(), figures);
    EXPECT_FALSE(after == before) << "the group load did not store";
}

// Starts two imports at once, one from a file with the controls and one from a file with the same
// controls twice, so the row count tells which one won. Both must end with exit code 0, so the one
// that has to wait must get its turn within the time-out.
TEST_F(TwoKdsctl, TwoWritersAtOnceLeaveOneWholeResult)
{
    ASSERT_EQ(run({"export-controls", tmp.path("c.kds")}).exitCode, 0);
    const QByteArray controls = test::readBytes(tmp.path("c.kds"));
    test::writeBytes(tmp.path("twice.kds"), controls + controls);
    const QString all = "SELECT count(*) FROM int_control";
    const int one = test::rowsOf(tmp.path("b/2024/kdsmain.mdb"), all).value(0).toInt();
    // Both replace every control at the same moment; whichever commits last wins whole.
    QProcess a, b;
    a.start(KDSCTL_PATH, common() + QStringList{"import-controls", tmp.path("c.kds"), "--replace"});
    b.start(KDSCTL_PATH,
            common() + QStringList{"import-controls", tmp.path("twice.kds"), "--replace"});
    ASSERT_TRUE(a.waitForFinished(60000) && b.waitForFinished(60000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    const int now = test::rowsOf(tmp.path("b/2024/kdsmain.mdb"), all).value(0).toInt();
    // With 10 controls at the start, 10 or 20 is one import whole; 30 would mean that both sets
    // were kept.
    EXPECT_TRUE(now == one || now == 2 * one)
        << now << " controls, not " << one << " or " << 2 * one;
    EXPECT_EQ(test::integrityOf(tmp.path("b/2024/kdsmain.mdb")), "ok");
}

// The desktop program stays open while a group load and a check run; a lock held by it would show
// as a failed load.
TEST_F(TwoKdsctl, TheDesktopProgramBesideAWriterKeepsNothingLocked)
{
    QStringList files;
    const QStringList units = test::rowsOf(tmp.path("b/2024/kdsmain.mdb"),
                                           "SELECT id, unit FROM administration a WHERE NOT EXISTS "
                                           "(SELECT 1 FROM administration c WHERE c.dependence = "
                                           "a.id) ORDER BY id");
    for (const QString& row : units) {
        const QString path = tmp.path(row.section('\t', 1) + ".kdd");
        ASSERT_EQ(run({"unload", "--unit", row.section('\t', 0, 0), path}).exitCode, 0);
        QByteArray bytes = test::readBytes(path);
        test::writeBytes(path, bytes.replace("\"1\",", "\"7\","));
        files << path;
    }
    // The main window open on the same configuration and year.
    QProcess desktop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform lets the window open without a display; the rest of the environment
    // is kept.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    desktop.setProcessEnvironment(env);
    desktop.start(KDS_PATH, {"--home", tmp.path("h")});
    ASSERT_TRUE(desktop.waitForStarted());
    QThread::msleep(1500);
    // A program that ended at once would leave nothing to test against.
    ASSERT_EQ(desktop.state(), QProcess::Running) << desktop.readAllStandardError().toStdString();

    const auto load = run(QStringList{"load-group"} + files);
    EXPECT_EQ(load.exitCode, 0) << load.err.toStdString();
    const auto check = run({"check", "--unit", "4", "--all"});
    EXPECT_TRUE(check.exitCode == 0 || check.exitCode == 1) << check.err.toStdString();
    desktop.kill();
    // The killed process must be gone before its database files are examined.
    desktop.waitForFinished();
    for (const char* file : {"kdsmain.mdb", "data0.mdb"})
        EXPECT_EQ(test::integrityOf(tmp.path("b/2024/") + file), "ok") << file;
}
