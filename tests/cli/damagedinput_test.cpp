// Damage beyond text: truncated and zero-filled databases, a read-only year folder, a full
// disk. Each gives a clear message naming the file and no crash; a failed write leaves the
// old file.
#include "common/kdserror.h"
#include "common/textfile.h"
#include "support/crashinjection.h"
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace kds;

namespace {

// Every test starts from a demo base of 30 institutions in a temporary home, with the figures of
// unit 4 already unloaded to four.kdd. That file is made while the base is still sound, so a load
// that fails later fails because of the damaged base and not because of its input.
class DamagedInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only this command is given --base. The later ones name just the home and the year and
        // find the base through them, so the demo has to run first; a failed ASSERT here keeps the
        // test body from starting.
        const auto demo = run({"demo", "--institutions", "30", "--base", tmp.path("b")});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
        ASSERT_EQ(run({"unload", "--unit", "4", tmp.path("four.kdd")}).exitCode, 0);
    }
    QStringList common() const { return {"--home", tmp.path("h"), "--year", "2024"}; }
    test::CtlResult run(QStringList args) { return test::runKdsctl(KDSCTL_PATH, common() + args); }
    // Runs kdsctl from a shell after its setup line (limits), through a wrapper command
    // (another user) when given.
    test::CtlResult runThrough(const QString& setup, const QStringList& args,
                               const QString& wrapper = {})
    {
        // Each argument goes into single quotes so that the shell passes spaces and parentheses on
        // unchanged. A quote inside an argument closes the string, adds an escaped quote and opens
        // it again: a'b becomes 'a'\''b'.
        QStringList quoted;
        for (const QString& a : common() + args)
            quoted << "'" + QString(a).replace("'", "'\\''") + "'";
        QProcess p;
        // With exec the shell is replaced by the program, so the limits set in setup stay in force
        // and the exit status is the program's own. Under a plain child a crash would reach
        // QProcess as a normal exit of bash with a code above 128, and the NormalExit check would
        // miss it.
        p.start("/bin/bash", {"-c", setup + " exec " + wrapper + " '" + QString(KDSCTL_PATH) + "' "
                                        + quoted.join(' ')});
        p.waitForFinished(120000);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "kdsctl crashed";
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QString year(const QString& name) const { return tmp.path("b/2024/" + name); }
    test::TempHome tmp;
};

} // namespace

TEST_F(DamagedInput, TruncatedOrZeroedDatabasesAreToldByName)
{
    const QString pristine = tmp.path("pristine");
    test::copyFolder(tmp.path("b"), pristine);
    // Stands for a file the user already has. The unload below targets it, so a command that opens
    // its output before it has read the base would show up as changed contents.
    test::writeBytes(tmp.path("out.kdd"), "old contents");
    // The sizes count in database pages of 4096 bytes. Zeroing keeps the length of the file, while
    // the last two cases shorten it: 4096 + 1000 leaves 5096 bytes, which ends 1000 bytes into the
    // second page. The empty case matters by itself, because SQLite opens an empty file as a valid
    // database without tables.
    const struct {
        const char* name;
        std::function<QByteArray(const QByteArray&)> damage;
    } damages[] = {
        {"empty", [](const QByteArray&) { return QByteArray(); }},
        {"zero-filled", [](const QByteArray& b) { return QByteArray(b.size(), '\0'); }},
        {"first page zeroed",
         [](const QByteArray& b) { return QByteArray(4096, '\0') + b.mid(4096); }},
        {"cut after the first page", [](const QByteArray& b) { return b.left(4096); }},
        {"cut inside the second page", [](const QByteArray& b) { return b.left(4096 + 1000); }},
    };
    const QList<QStringList> commands{
        {"check", "--unit", "4", "--all"},
        {"unload", "--unit", "4", tmp.path("out.kdd")},
        {"recalc", "--report", "1", "--all-forms"},
        {"load", "--unit", "4", tmp.path("four.kdd")},
    };
    // Two files, five kinds of damage and four commands make 40 runs. Each command has to notice
    // damage in either file, whichever of the two it mainly works on.
    for (const char* file : {"kdsmain.mdb", "data0.mdb"}) {
        for (const auto& d : damages) {
            for (const QStringList& command : commands) {
                // Restored before each run, since both the damage and a command that writes would
                // otherwise carry over into the next case.
                test::copyFolder(pristine, tmp.path("b"));
                test::writeBytes(year(file), d.damage(test::readBytes(year(file))));
                // Called with no setup for the sake of its crash check: a program killed by a
                // signal must not pass for one that reported an error.
                const auto r = runThrough("", command);
                const std::string what =
                    std::string(file) + ", " + d.name + ": " + command.join(' ').toStdString();
                EXPECT_EQ(r.exitCode, 2) << what << "\n" << r.out.toStdString();
                EXPECT_TRUE(r.err.contains(year(file))) << what << "\n" << r.err.toStdString();
                // out.kdd lies outside the restored folder, so an overwrite by one run is not
                // undone and fails the later runs as well.
                EXPECT_EQ(test::readBytes(tmp.path("out.kdd")), QByteArray("old contents")) << what;
            }
        }
    }
}

// A damaged page met while the rows of a query are read is an error naming the file, never a
// result cut short: each page of the figures file in turn is zeroed, and every command either
// gives what it gives on the sound file (the page is not one it reads) or fails naming the file.
TEST_F(DamagedInput, ZeroedPageOfFiguresFailsNamingTheFileInsteadOfAShortResult)
{
    const QString pristine = tmp.path("pristine");
    test::copyFolder(tmp.path("b"), pristine);
    const QList<QStringList> commands{
        {"indicators", "--report", "1", "--set", "2"},
        {"indicators", "--report", "1", "--by-institution", "--set", "2", "--breakdown", "1"},
        {"export-dbf", "--report", "1", "--territory", "450100", tmp.path("out.dbf")},
    };
    const QString file = year("data0.mdb");
    // Pages are counted from 0 here. The loop starts at 1, as page 0 holds the database header and
    // its loss is covered by the test above; page 3, for example, is the bytes from 12288 to
    // 16383.
    const qint64 pages = QFileInfo(file).size() / 4096;
    ASSERT_GT(pages, 10);
    int failures = 0;
    for (const QStringList& command : commands) {
        test::copyFolder(pristine, tmp.path("b"));
        // The output on the sound file is the measure for every damaged run of the same command,
        // so it is taken afresh from the pristine copy.
        const auto sound = run(command);
        ASSERT_EQ(sound.exitCode, 0) << command.join(' ').toStdString() << sound.err.toStdString();
        for (qint64 page = 1; page < pages; ++page) {
            test::copyFolder(pristine, tmp.path("b"));
            QByteArray bytes = test::readBytes(file);
            bytes.replace(page * 4096, 4096, QByteArray(4096, '\0'));
            test::writeBytes(file, bytes);
            const auto r = run(command);
            const std::string what =
                "page " + std::to_string(page) + ": " + command.join(' ').toStdString();
            // Success is allowed only with the same output as on the sound file. A query that
            // stops at the bad page and prints the rows it has so far would exit with 0 and differ
            // here.
            if (r.exitCode == 0) {
                EXPECT_EQ(r.out.toStdString(), sound.out.toStdString()) << what;
                continue;
            }
            ++failures;
            EXPECT_TRUE(r.err.contains(file)) << what << "\n" << r.err.toStdString();
        }
    }
    // If no command ever read a zeroed page, all the runs above would pass without testing
    // anything.
    EXPECT_GT(failures, 0) << "no zeroed page was read at all";
}

TEST_F(DamagedInput, ReadOnlyYearFolderReadsButRefusesToWrite)
{
    QString prefix;
    if (geteuid() == 0) {
        // The superuser writes anywhere: the commands run as nobody instead.
        if (QStandardPaths::findExecutable("setpriv").isEmpty())
            GTEST_SKIP() << "setpriv is missing";
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
        // The other user needs the search permission on every folder from the temporary one up to
        // the root, or the files could not be reached at all.
        for (QString dir = tmp.dir(); dir != "/"; dir = QFileInfo(dir).path())
            QFile::setPermissions(dir, QFile::permissions(dir) | QFile::ExeOther);
        // The capital X gives the execute bit to folders, and to files only if they have it
        // already, so the databases become readable without becoming executable.
        QProcess::execute("chmod", {"-R", "o+rX", tmp.dir()});
    }
    const QString folder = tmp.path("b/2024");
    // The folder loses its write permission along with the files, because SQLite creates its
    // journal beside the database.
    QProcess::execute("chmod", {"-R", "a-w", folder});
    const QByteArray before = test::readBytes(year("data0.mdb"));

    const auto check = runThrough("", {"check", "--unit", "4", "--all"}, prefix);
    // Both 0 (no control errors) and 1 (some found) mean that the figures were read; only a
    // failure to read them would give 2.
    EXPECT_TRUE(check.exitCode == 0 || check.exitCode == 1) << check.err.toStdString();
    const auto load = runThrough("", {"load", "--unit", "4", tmp.path("four.kdd")}, prefix);
    EXPECT_EQ(load.exitCode, 2);
    EXPECT_TRUE(load.err.contains(year("data0.mdb"))) << load.err.toStdString();
    EXPECT_TRUE(load.err.contains("только для чтения")) << load.err.toStdString();
    // An ordinary owner cannot delete files from a folder without write permission, so it is given
    // back before the fixture goes away.
    QProcess::execute("chmod", {"-R", "u+w", folder});
    EXPECT_EQ(test::readBytes(year("data0.mdb")), before);
}

TEST_F(DamagedInput, FullDiskFailsTheWriteAndLeavesTheOldData)
{
    // Every institution's file with new figures: the load writes far more than the limit.
    QStringList files;
    // Takes the institutions on which no other row depends, the leaves of the tree. Each row comes
    // back as the id and the name with a tab between them.
    const QStringList units = test::rowsOf(
        year("kdsmain.mdb"), "SELECT id, unit FROM administration a WHERE NOT EXISTS (SELECT 1 "
                             "FROM administration c WHERE c.dependence = a.id) ORDER BY id");
    for (const QString& row : units) {
        // The file is named after the institution because load-group finds the institution by the
        // name of the file.
        const QString path = tmp.path(row.section('\t', 1) + ".kdd");
        ASSERT_EQ(run({"unload", "--unit", row.section('\t', 0, 0), path}).exitCode, 0);
        QByteArray bytes = test::readBytes(path);
        // Only whole fields change: "1", becomes "7", while "11", stays. The files then differ
        // from what the base holds.
        test::writeBytes(path, bytes.replace("\"1\",", "\"7\","));
        files << path;
    }
    // The fixed order makes the two lists comparable even if the rows are stored differently after
    // the failed load.
    const QString figures = "SELECT hospital, \"table\", \"column\", \"row\", data FROM data "
                            "ORDER BY 1, 2, 3, 4";
    const QStringList before = test::rowsOf(year("data0.mdb"), figures);
    // No file may grow beyond 64 KiB; the signal of a write past it is ignored, so that the
    // write fails as on a full disk.
    const QString limited = "trap '' XFSZ; ulimit -f 64;";
    // An ignored signal and a size limit both survive exec, so the program inherits them and its
    // write returns an error instead of killing it.
    const auto load = runThrough(limited, QStringList{"load-group"} + files);
    EXPECT_EQ(load.exitCode, 2) << load.out.toStdString();
    EXPECT_TRUE(load.err.contains(year("data0.mdb"))) << load.err.toStdString();
    EXPECT_EQ(test::integrityOf(year("data0.mdb")), "ok");
    EXPECT_TRUE(test::rowsOf(year("data0.mdb"), figures) == before) << "figures changed";
}

TEST(TextFileOnAFullDisk, FailedWriteLeavesTheOldFile)
{
    test::TempHome tmp;
    const QString path = tmp.path("out.kdd");
    test::writeBytes(path, "old contents");
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of this signal ends the process, here the test program itself, so it is
    // ignored before the limit is lowered.
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit goes down. The hard one stays, which lets an unprivileged process raise
    // the soft limit again at the end.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool refused = false;
    for (const auto durability : {textfile::Durability::Synced, textfile::Durability::Batch}) {
        try {
            // 1000 lines of 40 digits are at least 40000 bytes, far beyond the 4096 allowed, so
            // the write cannot fit in either mode.
            textfile::writeLines(path, QStringList(1000, QString(40, u'7')), durability);
        } catch (const KdsError& e) {
            refused = e.message().startsWith("Не удается записать файл " + path);
        }
        EXPECT_TRUE(refused);
        EXPECT_EQ(test::readBytes(path), QByteArray("old contents"));
    }
    // The limit holds for the whole process, so tests that run after this one would fail on larger
    // files if it stayed.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
}
