/*
 * Starts the built kdsctl and kds as separate processes and compares their output and exit status
 * with programVersion() of the test's own build. It also checks that kds turns down unknown words
 * with its usage text, and that --version after a kdsctl command is left to that command.
 */
#include "support/kdsctlrun.h"

#include "common/programversion.h"

#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// Both programs print the one version of the build; kds refuses what it does not know
// instead of starting.
TEST(ProgramOptions, VersionAndUnknownOptions)
{
    // With an empty version the two comparisons below could pass while printing no number at all.
    EXPECT_FALSE(programVersion().isEmpty());
    const auto ctl = test::runKdsctl(KDSCTL_PATH, {"--version"});
    EXPECT_EQ(ctl.exitCode, 0);
    EXPECT_EQ(ctl.out, "kdsctl " + programVersion() + "\n");
    const auto kds = test::runKdsctl(KDS_PATH, {"--version"});
    EXPECT_EQ(kds.exitCode, 0);
    EXPECT_EQ(kds.out, "kds " + programVersion() + "\n");

    const struct {
        QStringList args;
        const char* reason;
    } unknown[] = {
        {{"--frobnicate"}, "an option kds does not have"},
        {{"--home", "/nonexistent", "extra"}, "a word after the home"},
    };
    for (const auto& u : unknown) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets kds run without a display, so a missing screen cannot be the
        // cause of the exit.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(KDS_PATH, u.args);
        // A kds that starts its window instead of refusing would never end by itself: the wait
        // then fails after 30 seconds, and the QProcess destructor kills the program.
        ASSERT_TRUE(p.waitForFinished(30000)) << u.reason;
        EXPECT_EQ(p.exitCode(), 2) << u.reason;
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains("kds [--home DIR]")) << u.reason << err.toStdString();
    }
    // A command's own --version stays the command's.
    const auto make =
        test::runKdsctl(KDSCTL_PATH, {"--home", "/nonexistent-kds-home", "make-update", "--version",
                                      "1.0", "--description", "x"});
    EXPECT_EQ(make.exitCode, 2);
    EXPECT_FALSE(make.out.startsWith("kdsctl ")) << make.out.toStdString();
}

} // namespace
