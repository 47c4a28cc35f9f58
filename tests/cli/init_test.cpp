/*
 * Checks that kdsctl init creates the year database, the source copy and the named configuration
 * once, and that a repeated init or a bad command line ends with exit code 2.
 */
#include "shell/settingsfile.h"
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kds;

TEST(KdsctlInit, CreatesOnceThenRefuses)
{
    test::TempHome tmp;
    const QStringList args{"--home", tmp.path("h"), "--base", tmp.path("b"), "--year",
                           "2024",   "init",        "--name", "Демо"};
    const auto first = test::runKdsctl(KDSCTL_PATH, args);
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(QFileInfo(tmp.path("b/2024/kdsmain.mdb")).isFile());
    EXPECT_TRUE(QFileInfo(tmp.path("h/source/data0.mdb")).isFile());
    EXPECT_EQ(SettingsFile::load(tmp.path("h/kds")).configurationNames(), QStringList{"Демо"});

    // The same arguments are used again, so only the files left by the first run can cause the
    // refusal.
    const auto second = test::runKdsctl(KDSCTL_PATH, args);
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_TRUE(second.err.contains("уже существует")) << second.err.toStdString();
}

TEST(KdsctlInit, UnknownOptionsAndCommandsFail)
{
    test::TempHome tmp;
    EXPECT_EQ(test::runKdsctl(KDSCTL_PATH, {"--home", tmp.path("h"), "init", "--bogus"}).exitCode,
              2);
    EXPECT_EQ(test::runKdsctl(KDSCTL_PATH, {"--home", tmp.path("h"), "nosuch"}).exitCode, 2);
    // Calling the program with no arguments at all counts as a usage error too.
    EXPECT_EQ(test::runKdsctl(KDSCTL_PATH, {}).exitCode, 2);
}
