/*
 * Drives kdsctl through the whole life of an update package, with two separate homes under one
 * temporary folder. The centre builds a package and publishes it into www, the test server serves
 * that folder, and the institution finds the server through its kds.ini and then checks, installs
 * and rolls back. The tests judge the result by exit status, printed text, exported controls and
 * file bytes, and the last two cover a server that cannot be reached or is not set.
 */
#include "support/httptestserver.h"
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include "common/codec.h"
#include "storage/database.h"
#include "storage/sql.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// The regional centre changes a control of Ф101, builds a package and publishes it into a
// folder that a web server serves; an institution with the same forms checks, installs it,
// sees the control, and rolls it back.
class UpdateCommands : public testing::Test {
protected:
    void SetUp() override
    {
        // Both sides start from the same demo data, so a later difference between them comes from
        // what a test changes or installs.
        ASSERT_EQ(centre({"demo"}).exitCode, 0);
        ASSERT_EQ(institution({"demo"}).exitCode, 0);
        // The server has to run before kds.ini is written, because the file holds its URL.
        server =
            std::make_unique<test::TestHttpServer>(test::TestHttpServer::folder(tmp.path("www")));
        test::writeBytes(tmp.path("inst/kds.ini"), codec::toCp1251("[Настройки]\r\nUpdateServerURL="
                                                                   + server->url("/") + "\r\n"));
    }
    // The name picks both the home and the base inside it: "inst" works in inst and inst/base. The
    // general options go before the command's own words.
    test::CtlResult run(const QString& who, QStringList args)
    {
        args = QStringList{"--home", tmp.path(who), "--base", tmp.path(who + "/base"),
                           "--year", "2024"}
               + args;
        return test::runKdsctl(KDSCTL_PATH, args);
    }
    test::CtlResult centre(const QStringList& a) { return run("centre", a); }
    test::CtlResult institution(const QStringList& a) { return run("inst", a); }
    // Exports the institution's controls of Ф101 as they are now and decodes them from CP1251, so
    // that Russian text can be searched for and two exports compared.
    QString controls(const QString& file)
    {
        EXPECT_EQ(institution({"export-controls", "--form", "Ф101", tmp.path(file)}).exitCode, 0);
        return codec::fromCp1251(test::readBytes(tmp.path(file)));
    }

    test::TempHome tmp;
    // Declared after tmp, so it is destroyed first and the server is gone before the folder it
    // serves.
    std::unique_ptr<test::TestHttpServer> server;
};

TEST_F(UpdateCommands, PackagePublishCheckInstallRollBack)
{
    {
        // The block ends the handle's life before the connection is closed by name; Qt wants no
        // handle left on a connection that is being removed.
        QSqlDatabase db = database::open("centre", tmp.path("centre/base/2024/kdsmain.mdb"));
        // Exactly one control is changed, the one with the lowest code in table (1000), and its
        // comment becomes the mark that the later exports are searched for.
        sql::exec(db, "UPDATE int_control SET commnt = 'изменено центром' WHERE \"Код\" = "
                      "(SELECT min(\"Код\") FROM int_control WHERE formid = (SELECT id FROM forms "
                      "WHERE formname = 'Ф101') AND tble = '(1000)')");
    }
    database::close("centre");
    const auto made = centre(
        {"make-update", "--forms", "Ф101", "--description", "Контроль Ф101", "--version", "1.1.0"});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // The first line of the output is the path of the archive, which publish-update takes as it
    // stands.
    const QString archive = made.out.section('\n', 0, 0);
    EXPECT_TRUE(archive.endsWith("Updates/update_package_2024_v1.1.0.zip"));
    const auto published = centre({"publish-update", archive, tmp.path("www")});
    ASSERT_EQ(published.exitCode, 0) << published.err.toStdString();
    EXPECT_TRUE(QFile::exists(tmp.path("www/2024/update_package_2024_v1.1.0.zip")));

    // Taken before the installation, this export shows that the mark is not there yet and is what
    // the rollback must restore exactly.
    const QString before = controls("before.kds");
    EXPECT_FALSE(before.contains("изменено центром"));
    const auto check = institution({"update", "check"});
    // Exit status 1 says that an update was found; the tests of a failing server below expect 2
    // instead.
    EXPECT_EQ(check.exitCode, 1) << check.err.toStdString();
    EXPECT_TRUE(check.out.startsWith("update_package_2024_v1.1.0\t1.1.0\t"));
    const auto checkJson = institution({"--json", "update", "check"});
    EXPECT_EQ(checkJson.exitCode, 1) << checkJson.err.toStdString();
    const QJsonArray available = QJsonDocument::fromJson(checkJson.out.toUtf8()).array();
    ASSERT_EQ(available.size(), 1) << checkJson.out.toStdString();
    EXPECT_EQ(available.at(0)["id"].toString(), "update_package_2024_v1.1.0");
    EXPECT_EQ(available.at(0)["forms"].toArray(), QJsonArray{"Ф101"});
    const auto install = institution({"update", "install", "update_package_2024_v1.1.0"});
    ASSERT_EQ(install.exitCode, 0) << install.err.toStdString();
    EXPECT_TRUE(controls("after.kds").contains("изменено центром"));
    // Here --json follows the command, while the check above has it in front: both places must
    // work.
    EXPECT_EQ(QJsonDocument::fromJson(institution({"update", "installed", "--json"}).out.toUtf8())
                  .array(),
              QJsonArray{"update_package_2024_v1.1.0"});
    EXPECT_EQ(institution({"update", "installed"}).out, "update_package_2024_v1.1.0\n");
    // An installed package is no longer offered, though the server still publishes it.
    EXPECT_EQ(institution({"update", "check"}).out, "Обновления не найдены.\n");
    const auto rollback = institution({"update", "rollback", "update_package_2024_v1.1.0"});
    ASSERT_EQ(rollback.exitCode, 0) << rollback.err.toStdString();
    EXPECT_EQ(controls("back.kds"), before);
    // Once rolled back, the package is on offer again. Rolling back a name that was never
    // installed is an error, not a silent success.
    EXPECT_EQ(institution({"update", "check"}).exitCode, 1);
    EXPECT_EQ(institution({"update", "rollback", "nothing"}).exitCode, 2);
}

// The centre's print templates of Ф101 travel in a package into the institution's own
// forms/ folder and go back to the institution's on rollback, byte for byte.
TEST_F(UpdateCommands, PrintTemplatesTravelAndRollBack)
{
    const QString centreForms = tmp.path("centre/base/2024/forms/");
    const QString instForms = tmp.path("inst/base/2024/forms/");
    const QByteArray centreDocx = test::readBytes(centreForms + "Ф101.docx");
    const QByteArray centreTxt = test::readBytes(centreForms + "Ф101.txt");
    ASSERT_FALSE(centreDocx.isEmpty());
    ASSERT_FALSE(centreTxt.isEmpty());
    // Both homes got their templates from the same demo, so the institution's are first made
    // different. Otherwise an installation that copied nothing would pass.
    test::writeBytes(instForms + "Ф101.docx", "свой шаблон");
    test::writeBytes(instForms + "Ф101.txt", "1,3,2,\"(1000)\",2,1,4,4\r\n");
    const QByteArray ownDocx = test::readBytes(instForms + "Ф101.docx");
    const QByteArray ownTxt = test::readBytes(instForms + "Ф101.txt");

    // The package is built with print files and without structure or controls, so installation and
    // rollback are tried on the templates alone.
    const auto made =
        centre({"make-update", "--forms", "Ф101", "--description", "Шаблоны", "--version", "1.3.0",
                "--no-structure", "--no-controls", "--print-files"});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    ASSERT_EQ(centre({"publish-update", made.out.section('\n', 0, 0), tmp.path("www")}).exitCode,
              0);
    const QString id = "update_package_2024_v1.3.0";
    const auto install = institution({"update", "install", id});
    ASSERT_EQ(install.exitCode, 0) << install.err.toStdString();
    EXPECT_EQ(test::readBytes(instForms + "Ф101.docx"), centreDocx);
    EXPECT_EQ(test::readBytes(instForms + "Ф101.txt"), centreTxt);
    const auto rollback = institution({"update", "rollback", id});
    ASSERT_EQ(rollback.exitCode, 0) << rollback.err.toStdString();
    // The rollback must bring back the institution's own files, not the demo's.
    EXPECT_EQ(test::readBytes(instForms + "Ф101.docx"), ownDocx);
    EXPECT_EQ(test::readBytes(instForms + "Ф101.txt"), ownTxt);
}

// The installation's steps show on a terminal only; standard output is the same under --quiet.
TEST_F(UpdateCommands, InstallShowsItsStepsOnATerminalOnly)
{
    const auto made =
        centre({"make-update", "--forms", "Ф101", "--description", "Формы", "--version", "1.2.0"});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    ASSERT_EQ(centre({"publish-update", made.out.section('\n', 0, 0), tmp.path("www")}).exitCode,
              0);
    const QString id = "update_package_2024_v1.2.0";
    // The ASSERT inside the lambda leaves only the lambda: a failed rollback is recorded, but the
    // test goes on with the next step.
    const auto rollBack = [&] { ASSERT_EQ(institution({"update", "rollback", id}).exitCode, 0); };
    const auto plain = institution({"update", "install", id});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    // ESC [K erases to the end of the line and belongs to the redrawn progress line. Here standard
    // error is captured and is no terminal, so it must not appear.
    EXPECT_FALSE(plain.err.contains("\x1b[K")) << plain.err.toStdString();
    rollBack();
    // The same package is installed again, which is why it was rolled back just before; the two
    // outputs can then be compared word for word.
    const auto quiet = institution({"--quiet", "update", "install", id});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err.toStdString();
    EXPECT_EQ(quiet.out.toStdString(), plain.out.toStdString());
    rollBack();

    // The checks above have already run by now, so without the tool only the terminal part is left
    // out.
    if (QStandardPaths::findExecutable("script").isEmpty())
        GTEST_SKIP() << "script (util-linux) is not installed";
    QProcess p;
    // script runs the command on a pseudo-terminal and copies what appears there to its own
    // output. The command's standard output goes to /dev/null, so what is read back is its
    // standard error. The last argument throws away the typescript file.
    p.start(QStandardPaths::findExecutable("script"),
            {"-qec",
             QStringLiteral("'%1' --home '%2' --base '%3' --year 2024 update install %4 >/dev/null")
                 .arg(KDSCTL_PATH, tmp.path("inst"), tmp.path("inst/base"), id),
             "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString shown = QString::fromUtf8(p.readAllStandardOutput());
    // A step looks like [#####---------------] 1/4 and some text: a bar of twenty characters, a
    // count from 0 to 3 out of 4, and the line erased before it is drawn.
    EXPECT_TRUE(shown.contains(QRegularExpression("\r\x1b\\[K\\[[#-]{20}\\] [0-3]/4 \\S")))
        << shown.toStdString();
    // The last thing written is an erased line, so no progress bar stays on the screen.
    EXPECT_TRUE(shown.endsWith("\r\x1b[K")) << shown.toStdString();
    EXPECT_EQ(institution({"update", "installed"}).out.toStdString(), id.toStdString() + "\n");
}

// Nothing is expected to listen on port 1 of the local machine, so the connection fails at once.
// It must end in exit status 2 and a message, not look like an empty list of updates.
TEST_F(UpdateCommands, AnUnreachableServerIsAFailure)
{
    test::writeBytes(tmp.path("inst/kds.ini"),
                     codec::toCp1251("[Настройки]\r\nUpdateServerURL=http://127.0.0.1:1/\r\n"));
    const auto check = institution({"update", "check"});
    EXPECT_EQ(check.exitCode, 2);
    EXPECT_TRUE(check.err.contains("Сервер обновлений недоступен")) << check.err.toStdString();
}

TEST_F(UpdateCommands, WithoutKdsIniNoServerIsSet)
{
    // SetUp wrote this file with a working address; without it the message has to name the
    // parameter, the section and the file to fill in.
    QFile::remove(tmp.path("inst/kds.ini"));
    const auto check = institution({"update", "check"});
    EXPECT_EQ(check.exitCode, 2);
    EXPECT_TRUE(check.err.startsWith("Сервер обновлений не задан. Укажите его адрес в параметре "
                                     "UpdateServerURL раздела [Настройки] файла "))
        << check.err.toStdString();
}

} // namespace
