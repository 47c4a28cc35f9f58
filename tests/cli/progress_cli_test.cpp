// The progress line of the long commands: drawn on standard error of a terminal only, so that
// standard output is the same with it, without it and under --quiet.
#include "support/crashinjection.h"
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace kds;

namespace {

class LongCommandProgress : public testing::Test {
protected:
    void SetUp() override
    {
        const auto demo = run({"demo"});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
        test::copyFolder(tmp.path("b"), tmp.path("pristine"));
    }
    QStringList common() const
    {
        return {"--home", tmp.path("h"), "--base", tmp.path("b"), "--year", "2024"};
    }
    test::CtlResult run(const QStringList& args)
    {
        return test::runKdsctl(KDSCTL_PATH, common() + args);
    }
    // Each command starts from the same region, whatever the one before changed.
    void restore() { test::copyFolder(tmp.path("pristine"), tmp.path("b")); }

    // What a terminal shows when kdsctl runs on it with standard output sent away.
    // The options name the home and the base unless given.
    QString onTerminal(const QStringList& args, bool ownOptions = false)
    {
        QStringList quoted;
        for (const QString& a :
             QStringList{KDSCTL_PATH} + (ownOptions ? QStringList() : common()) + args)
            quoted << "'" + QString(a).replace("'", "'\\''") + "'";
        QProcess p;
        p.start(QStandardPaths::findExecutable("script"),
                {"-qec", quoted.join(' ') + " >/dev/null", "/dev/null"});
        EXPECT_TRUE(p.waitForFinished(120000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QList<QStringList> longCommands() const
    {
        return {
            {"recalc-reports", "1,2"},
            {"sum-levels", "--from", "1,2", "--into", "0", "--keep-from", "2"},
            {"indicators", "--report", "1", "--by-institution", "--set", "2", "--breakdown", "1"},
            {"export-xlsx", "--report", "1", "--form", "Ф101", "--each-included", tmp.path("each")},
            {"export-xlsx", "--report", "1", "--form", "Ф101", "--table", "(1000)",
             "--each-included", tmp.path("table")},
            {"export-dbf", "--report", "1", "--territory", "450100", tmp.path("out.dbf")},
            {"ministry-import", tmp.path("b/demo-ministry-controls.txt")},
            {"print", "--report", "1", "--form", "Ф101", "--draft", "--out", tmp.path("p.docx")},
        };
    }

    test::TempHome tmp;
};

TEST_F(LongCommandProgress, StandardOutputIsTheSameWithAndWithoutQuiet)
{
    for (const QStringList& command : longCommands()) {
        const std::string what = command.join(' ').toStdString();
        restore();
        const auto plain = run(command);
        restore();
        const auto quiet = run(QStringList{"--quiet"} + command);
        // 1 is a finding (lines the ministry import skips), not a failure.
        EXPECT_LT(plain.exitCode, 2) << what << "\n" << plain.err.toStdString();
        EXPECT_EQ(plain.exitCode, quiet.exitCode) << what;
        EXPECT_FALSE(plain.out.isEmpty()) << what;
        EXPECT_EQ(plain.out.toStdString(), quiet.out.toStdString()) << what;
        // Standard error is a pipe here, not a terminal: no line on it either.
        EXPECT_FALSE(plain.err.contains("\x1b[K")) << what << "\n" << plain.err.toStdString();
        EXPECT_FALSE(plain.out.contains(QRegularExpression("\\[[#-]+\\] \\d+/\\d+"))) << what;
    }
}

TEST_F(LongCommandProgress, ATerminalSeesTheLineUnlessQuiet)
{
    if (QStandardPaths::findExecutable("script").isEmpty())
        GTEST_SKIP() << "script (util-linux) is not installed";
    const QRegularExpression line("\r\x1b\\[K\\[[#-]{20}\\] \\d+/[1-9]\\d*");
    const QStringList demo{"--home", tmp.path("h2"), "--base", tmp.path("b2"),
                           "--year", "2024",         "demo"};
    QList<QStringList> commands = longCommands();
    commands << demo;
    for (const QStringList& command : commands) {
        const std::string what = command.join(' ').toStdString();
        const bool own = command == demo;
        for (const bool quiet : {false, true}) {
            restore();
            QDir(tmp.path("h2")).removeRecursively();
            QDir(tmp.path("b2")).removeRecursively();
            const QString shown =
                onTerminal(quiet ? QStringList{"--quiet"} + command : command, own);
            if (quiet) {
                EXPECT_FALSE(shown.contains("\x1b[K")) << what << "\n" << shown.toStdString();
                continue;
            }
            EXPECT_TRUE(shown.contains(line)) << what << "\n" << shown.toStdString();
            // The line is taken away when the work is done, so the results stand alone.
            EXPECT_TRUE(shown.endsWith("\r\x1b[K")) << what << "\n" << shown.toStdString();
        }
    }
}

} // namespace
