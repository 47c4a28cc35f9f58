// The command-line program fed what a careful user's mishaps produce: damaged databases,
// inputs that are not files, and a kill halfway through a write.
#include "common/codec.h"
#include "common/inifile.h"
#include "shell/settingsfile.h"
#include "support/crashinjection.h"
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kds;

namespace {

// Works on a demo base of 40 institutions, which gives the figures enough pages for one in the
// middle to be damaged. The tests change the databases directly through exec, behind the back of
// kdsctl, and then run it as a separate process.
class KdsctlFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto demo = run({"demo", "--institutions", "40", "--base", tmp.path("b")});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    }
    test::CtlResult run(QStringList args)
    {
        args = QStringList{"--home", tmp.path("h"), "--year", "2024"} + args;
        return test::runKdsctl(KDSCTL_PATH, args);
    }
    QString dataFile() const { return tmp.path("b/2024/data0.mdb"); }
    QString mainFile() const { return tmp.path("b/2024/kdsmain.mdb"); }
    // Runs a statement that changes data through the helper for queries; the rows it returns are
    // of no interest.
    void exec(const QString& file, const QString& statement) { test::rowsOf(file, statement); }
    test::TempHome tmp;
};

} // namespace

TEST_F(KdsctlFaults, ZeroedPageOfTheFiguresFailsTheUnloadNamingTheFile)
{
    // The leaf page that holds the middle one of the institution's figures: the leaves in key
    // order with their numbers of rows, against the rows that come before that figure.
    const QStringList leaves = test::rowsOf(
        dataFile(), "SELECT pageno, ncell FROM dbstat WHERE name = 'data' AND pagetype = 'leaf' "
                    "ORDER BY path");
    ASSERT_GT(leaves.size(), 4);
    // Counts the rows stored before the middle figure of unit 4. With 10 figures the offset is 5,
    // which picks the sixth, so the unload has already read good rows when it meets the bad page.
    const int before =
        test::rowsOf(dataFile(), "SELECT count(*) FROM data WHERE rowid < (SELECT rowid FROM "
                                 "data WHERE hospital = 4 ORDER BY rowid LIMIT 1 OFFSET (SELECT "
                                 "count(*) / 2 FROM data WHERE hospital = 4))")
            .value(0)
            .toInt();
    qint64 page = 0;
    // Adds up the rows leaf by leaf until the sum passes the count. With leaves of 100 rows each
    // and 150 rows before the figure, the sum is 200 after the second leaf, so that one holds it.
    // The comparison is strict because with exactly 100 rows before it the figure is the 101st,
    // again on the second leaf.
    for (int i = 0, seen = 0; i < leaves.size() && !page; ++i) {
        seen += leaves.at(i).section('\t', 1).toInt();
        if (seen > before)
            page = leaves.at(i).section('\t', 0, 0).toLongLong();
    }
    // 0 would mean that no leaf was found, and page 1 carries the database header, whose loss is a
    // different failure from the one tested.
    ASSERT_GT(page, 1);
    {
        // The inner block closes the file, so the zeros are written out before kdsctl opens it.
        QFile f(dataFile());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // SQLite numbers its pages from 1, so page 5 starts at byte 16384.
        f.seek((page - 1) * 4096);
        f.write(QByteArray(4096, '\0'));
    }
    const auto unload = run({"unload", "--unit", "4", tmp.path("u.kdd")});
    EXPECT_EQ(unload.exitCode, 2) << unload.out.toStdString();
    EXPECT_TRUE(unload.err.contains(dataFile())) << unload.err.toStdString();
    EXPECT_TRUE(unload.err.contains("поврежден")) << unload.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.path("u.kdd"))) << "a partial file was written";
}

TEST_F(KdsctlFaults, AbsurdTableSizeInTheStructureIsRefusedNamingTheTable)
{
    // Two thousand million still fits a signed 32-bit integer (up to 2147483647), so the number is
    // read without overflow and has to be caught by a check of its range, before memory is taken
    // for such a table.
    exec(mainFile(), "UPDATE tables SET colcount = 2000000000 WHERE tablen = '(1000)' AND "
                     "form = (SELECT id FROM forms WHERE formname = 'Ф101')");
    for (const QStringList& args : {QStringList{"check", "--unit", "4", "--form", "Ф101", "--all"},
                                    QStringList{"recalc", "--report", "1", "--form", "Ф101"}}) {
        const auto r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("(1000): недопустимый размер")) << r.err.toStdString();
    }
}

TEST_F(KdsctlFaults, InputThatIsNotARegularFileIsRefusedAtOnce)
{
    const QString fifo = tmp.path("pipe.kdd");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir().mkpath(tmp.path("folder.frs"));
    // Each input would go wrong differently if it were simply opened: a pipe without a writer
    // blocks, /dev/zero never ends and a folder cannot be read. The kind of file therefore has to
    // be checked first, by all three commands that take one.
    const QStringList inputs{fifo, "/dev/zero", tmp.path("folder.frs")};
    for (const QString& input : inputs) {
        for (const QStringList& args :
             {QStringList{"load", "--unit", "4", input}, QStringList{"import-form", input},
              QStringList{"import-controls", input}}) {
            const auto r = run(args);
            EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
            EXPECT_TRUE(r.err.contains("не является обычным файлом")) << r.err.toStdString();
        }
    }
}

TEST_F(KdsctlFaults, LoadTellsWhatWasLeftOutByItsExitStatus)
{
    ASSERT_EQ(run({"unload", "--unit", "4", tmp.path("a.kdd")}).exitCode, 0);
    // The count and the sum together show whether any figures of unit 5 were deleted or replaced.
    const QString figures = "SELECT count(*), sum(data) FROM data WHERE hospital = 5";
    const QStringList before = test::rowsOf(dataFile(), figures);
    QByteArray bytes = test::readBytes(tmp.path("a.kdd"));
    // replace changes the array in place, so it works on a copy; the original bytes are needed
    // again below. With every line moved to 2023 nothing is left to load for 2024.
    test::writeBytes(tmp.path("old.kdd"), QByteArray(bytes).replace("\"2024\"", "\"2023\""));
    const auto old = run({"load", "--unit", "5", tmp.path("old.kdd")});
    EXPECT_EQ(old.exitCode, 2);
    EXPECT_TRUE(old.err.contains("нет строк за 2024 год")) << old.err.toStdString();
    test::writeBytes(tmp.path("empty.kdd"), {});
    EXPECT_EQ(run({"load", "--unit", "5", tmp.path("empty.kdd")}).exitCode, 2);
    // A load replaces old figures, so a file with nothing to load must be refused before anything
    // is deleted.
    EXPECT_EQ(test::rowsOf(dataFile(), figures), before) << "figures deleted by a refused file";

    // One line of another year after a good file: the rest is loaded, the single line is counted
    // and the status becomes 1 instead of 0.
    test::writeBytes(tmp.path("some.kdd"),
                     bytes + codec::toCp1251("\"1\",\"2023\",\"Ф101\",\"(1000)\",\"3\",\"5\"\r\n"));
    const auto some = run({"load", "--unit", "5", tmp.path("some.kdd")});
    EXPECT_EQ(some.exitCode, 1) << some.err.toStdString();
    EXPECT_TRUE(some.out.contains("не загружено строк: 1")) << some.out.toStdString();
    EXPECT_EQ(run({"load", "--unit", "5", tmp.path("a.kdd")}).exitCode, 0);
}

TEST_F(KdsctlFaults, KilledReportRecalculationLeavesTheReportOldOrNew)
{
    // Old figures that the recalculation replaces, and a slow write so that kills land in
    // the middle of it.
    exec(dataFile(), "UPDATE repdata SET data = data + 1000 WHERE hospital = 1");
    // DISTINCT gives one extra row for each table, at column 99 and row 99, rather than one for
    // each row of the source.
    exec(dataFile(), "INSERT INTO repdata (hospital, data, year, \"table\", \"column\", "
                     "\"row\") SELECT DISTINCT 1, 1, 2024, \"table\", 99, 99 FROM repdata");
    // Each inserted row first counts 200 × 200 = 40000 pairs. The trigger is created after the
    // insert above, which would otherwise be slowed down too, and before the pristine copy, so
    // that every run has it.
    exec(dataFile(), "CREATE TRIGGER slow BEFORE INSERT ON repdata BEGIN SELECT count(*) FROM "
                     "(SELECT 1 FROM data LIMIT 200) a, (SELECT 1 FROM data LIMIT 200) b; END");
    const QString report =
        "SELECT \"table\", \"column\", \"row\", data FROM repdata WHERE hospital = 1 "
        "ORDER BY 1, 2, 3";
    const QStringList old = test::rowsOf(dataFile(), report);
    const QString pristine = tmp.path("pristine");
    test::copyFolder(tmp.path("b"), pristine);
    const QStringList args{"--home", tmp.path("h"), "--year", "2024",
                           "recalc", "--report",    "1",      "--all-forms"};
    // Measures a full run, which also leaves the new figures in the base; they are read next as
    // the second permitted state.
    const int whole = test::timeRun(KDSCTL_PATH, args);
    const QStringList recalculated = test::rowsOf(dataFile(), report);
    // If both states were equal, the comparison after a kill could not tell a finished write from
    // an untouched one.
    ASSERT_FALSE(recalculated == old);

    int killedOld = 0;
    const int kills = 12;
    for (int i = 1; i <= kills; ++i) {
        test::copyFolder(pristine, tmp.path("b"));
        // Spreads the kills evenly inside the run: with 1300 ms and 12 kills they fall at 100, 200
        // and so on up to 1200 ms.
        const int delay = whole * i / (kills + 1);
        const bool killed = test::runAndKill(KDSCTL_PATH, args, delay);
        // A kill inside a transaction leaves the SQLite journal behind, and the next reader rolls
        // the half-done write back from it.
        EXPECT_EQ(test::integrityOf(dataFile()), "ok") << "kill at " << delay << " ms";
        const QStringList now = test::rowsOf(dataFile(), report);
        EXPECT_TRUE(now == old || now == recalculated)
            << "kill at " << delay << " ms left " << now.size() << " rows, neither old ("
            << old.size() << ") nor new (" << recalculated.size() << ")";
        // A run that ended before its kill proves nothing, so only those really cut short with the
        // old figures still in place are counted.
        if (killed && now == old)
            ++killedOld;
    }
    EXPECT_GT(killedOld, 0) << "no kill landed before the end; the run took " << whole << " ms";
}

TEST_F(KdsctlFaults, InputLargerThanTheSettingIsRefusedBeforeItIsRead)
{
    // The setting is written into the home that run passes to kdsctl, after the demo, so it
    // applies to every command that follows.
    SettingsFile settings = SettingsFile::load(tmp.path("h/kds"));
    IniFile ini = settings.ini();
    ini.setValue(SettingsFile::kConfiguration, "MaxInputFileMB", "1");
    ini.save();
    ASSERT_EQ(run({"unload", "--unit", "4", tmp.path("a.kdd")}).exitCode, 0);
    QByteArray big = test::readBytes(tmp.path("a.kdd"));
    // Doubling repeats whole lines, so the size is what sets this file apart: 300 KB would grow to
    // 600 and then 1200 KB, past the 1 MB allowed.
    while (big.size() <= 1024 * 1024)
        big += big;
    test::writeBytes(tmp.path("big.kdd"), big);
    const auto r = run({"load", "--unit", "4", tmp.path("big.kdd")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("слишком велик")) << r.err.toStdString();
    // The small file still loads under the same setting.
    EXPECT_EQ(run({"load", "--unit", "4", tmp.path("a.kdd")}).exitCode, 0);
}
