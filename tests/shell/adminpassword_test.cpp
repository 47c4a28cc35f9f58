/*
 * Checks how the administrator password is hashed, stored and compared. A published vector pins
 * down the key derivation, and the other tests each use a temporary home and work on the password
 * file kept there. They cover the default created by the first check, replacement through set, and
 * files whose content or permissions make check throw instead of answering yes or no.
 */
#include "common/kdserror.h"
#include "shell/adminpassword.h"
#include "support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kds;

TEST(AdminPassword, Pbkdf2MatchesTheRfcVector)
{
    // RFC 7914, section 11: PBKDF2-HMAC-SHA256, P = "passwd", S = "salt", c = 1, dkLen = 64.
    EXPECT_EQ(AdminPassword::pbkdf2Sha256("passwd", "salt", 1, 64).toHex(),
              QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
}

TEST(AdminPassword, DefaultIsWrittenOnFirstUseAndComparedExactly)
{
    test::TempHome tmp;
    const AdminPassword password(tmp.home());
    // Constructing the object writes nothing; the file appears with the first check.
    ASSERT_FALSE(QFileInfo::exists(password.filePath()));
    EXPECT_TRUE(password.check("zvezdochka"));
    EXPECT_TRUE(QFileInfo::exists(password.filePath()));
    EXPECT_FALSE(test::readBytes(password.filePath()).contains("zvezdochka"));
    for (const char* wrong : {"Zvezdochka", "zvezdochk", "zvezdochka ", "", "ZVEZDOCHKA"})
        EXPECT_FALSE(password.check(wrong)) << wrong;
}

TEST(AdminPassword, NewPasswordReplacesTheOldWithAFreshSalt)
{
    test::TempHome tmp;
    const AdminPassword password(tmp.home());
    password.set("первый пароль");
    const QByteArray first = test::readBytes(password.filePath());
    // The same password is stored twice on purpose: the bytes must differ although the password
    // doesn't.
    password.set("первый пароль");
    EXPECT_NE(test::readBytes(password.filePath()), first);
    EXPECT_TRUE(password.check("первый пароль"));
    EXPECT_FALSE(password.check("zvezdochka"));
    // An empty password is refused before the stored one is touched, so the earlier password still
    // passes below.
    EXPECT_THROW(password.set(""), KdsError);
    EXPECT_TRUE(password.check("первый пароль"));
}

TEST(AdminPassword, DamagedFileIsAnErrorNotAnOpenDoor)
{
    test::TempHome tmp;
    const AdminPassword password(tmp.home());
    // The cases are text without fields, a 0 in the second field, another scheme name and an empty
    // file. Each must throw, not just return false.
    for (const QByteArray& bad : {QByteArray("garbage"), QByteArray("pbkdf2-sha256$0$00$00"),
                                  QByteArray("md5$1$00$00"), QByteArray()}) {
        test::writeBytes(password.filePath(), bad);
        EXPECT_THROW(password.check(""), KdsError) << bad.constData();
    }
}

TEST(AdminPassword, FileIsTheOwnersAloneAndNotTrustedWhenOthersCanWriteIt)
{
    test::TempHome tmp;
    const AdminPassword password(tmp.home());
    // With the mask cleared, the permissions seen below come from the code that writes the file
    // and not from the environment. The mask belongs to the whole process, so it is put back at
    // once.
    const mode_t old = umask(0);
    password.check("zvezdochka"); // creates the default
    password.set("новый");
    umask(old);
    // On Unix, Qt reports the current user's rights beside the owner's, so these four flags
    // together mean mode 0600.
    EXPECT_EQ(QFile::permissions(password.filePath()),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                  | QFileDevice::WriteUser);
    EXPECT_TRUE(password.check("новый"));
    for (const auto extra : {QFileDevice::WriteOther, QFileDevice::WriteGroup}) {
        QFile::setPermissions(password.filePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | extra);
        try {
            // The password is the right one, so a failure here can come just from the added write
            // permission.
            password.check("новый");
            ADD_FAILURE() << "a file others can write was trusted";
        } catch (const KdsError& e) {
            EXPECT_TRUE(e.message().contains("доступен для записи другим")) << e.what();
        }
    }
}
