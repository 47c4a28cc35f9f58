/*
 * Runs kdsctl set-admin-password with the password on standard input, then checks the result
 * through AdminPassword on the same home.
 */
#include "shell/adminpassword.h"
#include "support/testsupport.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace kds;

namespace {

int runWithInput(const QStringList& args, const QByteArray& input)
{
    QProcess p;
    p.start(KDSCTL_PATH, args);
    p.write(input);
    // Closing the channel gives the program end of input, which the case with no bytes at all
    // depends on.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return p.exitCode();
}

} // namespace

TEST(KdsctlSetAdminPassword, ReadsTheNewPasswordFromStandardInput)
{
    test::TempHome tmp;
    const QStringList args{"--home", tmp.home().dir(), "set-admin-password"};
    // The line end is not part of the password, even as CR LF.
    ASSERT_EQ(runWithInput(args, "Secret pass\r\n"), 0);
    const AdminPassword password(tmp.home());
    EXPECT_TRUE(password.check("Secret pass"));
    EXPECT_FALSE(password.check("zvezdochka"));
    EXPECT_FALSE(test::readBytes(password.filePath()).contains("Secret"));
}

TEST(KdsctlSetAdminPassword, RefusesAnEmptyPasswordAndKeepsTheOldOne)
{
    test::TempHome tmp;
    const QStringList args{"--home", tmp.home().dir(), "set-admin-password"};
    EXPECT_EQ(runWithInput(args, "\n"), 2);
    EXPECT_EQ(runWithInput(args, ""), 2);
    EXPECT_TRUE(AdminPassword(tmp.home()).check("zvezdochka"));
}
