/*
 * Tests conversion, viewer commands and office settings without needing LibreOffice. Shell scripts
 * take the place of the converter program: they record their arguments and then create a file,
 * fail or hang, and the tests look at the returned path or at the text of the KdsError. Settings
 * and the document viewer are global to the process, so a test that changes them puts them back
 * before it ends.
 */
#include "officefixtures.h"
#include "support/testsupport.h"

#include "common/inifile.h"
#include "common/kdserror.h"
#include "office/documentviewer.h"
#include "office/docxdocument.h"
#include "office/officeconverter.h"
#include "office/officesettings.h"
#include "office/xlsxreader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// Returns an empty string when the action does not throw, so a "contains" check on the result also
// fails if the expected error never came. Exceptions other than KdsError pass through to the test
// framework.
QString messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const KdsError& e) {
        return e.message();
    }
    return {};
}

// A stand-in for soffice: a script that records its arguments and behaves as told.
QString fakeOffice(const test::TempHome& tmp, const QString& body)
{
    // The script writes its arguments one per line, replacing the list of an earlier run. The body
    // comes last, so its exit status becomes that of the script.
    const QString path = tmp.path("fake-soffice");
    test::writeBytes(
        path, ("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + tmp.path("args") + "\"\n" + body + "\n")
                  .toUtf8());
    // A newly written file is not executable; without this the converter could not start it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(OfficeConverter, MissingLibreOfficeGivesAClearMessage)
{
    test::TempHome tmp;
    test::writeBytes(tmp.path("old.doc"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    OfficeSettings settings;
    settings.sofficeProgram = tmp.path("no-such-soffice");
    setOfficeSettings(settings);
    EXPECT_FALSE(OfficeConverter().isAvailable());
    // The error is provoked through DocxDocument::open rather than the converter itself, so this
    // also shows that the message names the file the user asked for.
    const QString message = messageOf([&] { DocxDocument::open(tmp.path("old.doc")); });
    // The settings are reset before the checks; messageOf has caught the KdsError, so this line is
    // reached even though opening failed.
    setOfficeSettings({});
    EXPECT_TRUE(message.contains(QStringLiteral("LibreOffice"))) << qPrintable(message);
    EXPECT_TRUE(message.contains(QStringLiteral("не установлен"))) << qPrintable(message);
    EXPECT_TRUE(message.contains(QStringLiteral("old.doc"))) << qPrintable(message);
}

TEST(OfficeConverter, RunsTheProgramWithArgumentsOfItsOwn)
{
    test::TempHome tmp;
    test::writeBytes(tmp.path("-a; rm x.xls"), "x");
    // The script itself makes the expected result. The test does not create the "out" folder, so
    // the converter has to do so before the program starts, or touch would fail.
    const QString program =
        fakeOffice(tmp, QStringLiteral("touch \"%1\"").arg(tmp.path("out/-a; rm x.xlsx")));
    const QString out =
        OfficeConverter(program, 10).convert(tmp.path("-a; rm x.xls"), "xlsx", tmp.path("out"));
    EXPECT_EQ(out, tmp.path("out/-a; rm x.xlsx"));
    // One argument stands on each line, so a file name split at its space or semicolon would not
    // be found as a whole in this list.
    const QStringList args = QString::fromUtf8(test::readBytes(tmp.path("args"))).split('\n');
    EXPECT_TRUE(args.first().startsWith(QStringLiteral("-env:UserInstallation=file:///")));
    EXPECT_TRUE(args.contains(QStringLiteral("--headless")));
    // The file goes as one argument with its absolute path, never through a shell.
    EXPECT_TRUE(args.contains(tmp.path("-a; rm x.xls")));
}

TEST(OfficeConverter, FailuresAndTimeOutAreReported)
{
    test::TempHome tmp;
    test::writeBytes(tmp.path("a.doc"), "x");
    // Exit status 0 is not enough: the program produced no output file, and that has to be an
    // error naming the source.
    const QString silent = fakeOffice(tmp, QStringLiteral("exit 0"));
    EXPECT_TRUE(messageOf([&] {
                    OfficeConverter(silent, 10).convert(tmp.path("a.doc"), "docx", tmp.path("o"));
                }).contains(QStringLiteral("a.doc")));

    // What the program printed before it failed has to reach the message.
    const QString failing = fakeOffice(tmp, QStringLiteral("echo broken; exit 3"));
    EXPECT_TRUE(messageOf([&] {
                    OfficeConverter(failing, 10).convert(tmp.path("a.doc"), "docx", tmp.path("o"));
                }).contains(QStringLiteral("broken")));

    // With exec the sleep takes the place of the shell, so the process the converter started is
    // the very one that hangs, not a child of it.
    const QString slow = fakeOffice(tmp, QStringLiteral("exec sleep 30"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(messageOf([&] {
                  OfficeConverter(slow, 1).convert(tmp.path("a.doc"), "docx", tmp.path("o"));
              }),
              QStringLiteral("LibreOffice не закончил преобразование за 1 с"));
    // The limit lies well above the timeout of 1 s and below the 30 s of the sleep, so it shows
    // that the converter did not wait for the program to finish.
    EXPECT_LT(timer.elapsed(), 20000);

    test::writeBytes(tmp.path("a.xls"), "x");
    EXPECT_THROW(OfficeConverter(silent, 10)
                     .convert({tmp.path("a.doc"), tmp.path("a.xls")}, "pdf", tmp.path("o")),
                 KdsError);
}

TEST(DocumentViewer, CommandOfTheSettingsGetsThePath)
{
    // A command without %1 gets the path appended as a last argument; one with %1 gets it in that
    // place. The path is put in after the command is split, so its space does not break it in two.
    EXPECT_EQ(CommandDocumentViewer("xdg-open").commandFor("/tmp/a b.docx"),
              (QStringList{"xdg-open", "/tmp/a b.docx"}));
    EXPECT_EQ(
        CommandDocumentViewer("\"/opt/my office/run\" --view %1 --new").commandFor("/tmp/a.xlsx"),
        (QStringList{"/opt/my office/run", "--view", "/tmp/a.xlsx", "--new"}));
}

TEST(DocumentViewer, NothingInstalledFailsWithAMessage)
{
    // The earlier viewer is handed over to the test here and must be given back below, or later
    // tests would find none.
    auto previous = setDocumentViewer(nullptr);
    EXPECT_THROW(documentViewer().show("/tmp/x.docx"), KdsError);
    setDocumentViewer(std::move(previous));
}

TEST(OfficeSettings, ReadFromTheSettingsFile)
{
    const IniFile ini = IniFile::fromText(
        QStringLiteral("[Офис]\nLibreOffice=/opt/lo/soffice\nВремяПреобразования=30\n"
                       "Просмотр=xdg-open\n"));
    const OfficeSettings s = OfficeSettings::fromIni(ini);
    EXPECT_EQ(s.sofficeProgram, QStringLiteral("/opt/lo/soffice"));
    EXPECT_EQ(s.conversionTimeoutSeconds, 30);
    EXPECT_EQ(s.viewerCommand, QStringLiteral("xdg-open"));
    // An empty settings file leaves the default of 120 seconds.
    EXPECT_EQ(OfficeSettings::fromIni(IniFile()).conversionTimeoutSeconds, 120);
}

TEST(OfficeSettings, OutputFilesAreNewAndNamedAfterTheirStem)
{
    test::TempHome tmp;
    OfficeSettings settings;
    settings.outputDir = tmp.path("out");
    setOfficeSettings(settings);
    const QString first = newOutputFile(QStringLiteral("Ф30 / ошибки: 1"), "docx");
    // Writing the file takes the name, so the second call has to find another one even if both
    // fall within the same time stamp.
    test::writeBytes(first, "x");
    const QString second = newOutputFile(QStringLiteral("Ф30 / ошибки: 1"), "docx");
    setOfficeSettings({});
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QStringLiteral("Ф30 _ ошибки_ 1 ")));
    EXPECT_EQ(QFileInfo(first).absolutePath(), tmp.path("out"));
    EXPECT_NE(first, second);
}

// Captions of the result list are long; the files of two tables must still be told apart.
TEST(OfficeSettings, LongStemsKeepTheirStartAndTheirEnd)
{
    test::TempHome tmp;
    OfficeSettings settings;
    settings.outputDir = tmp.path("out");
    setOfficeSettings(settings);
    // The two captions differ only in the table number at their very end. Cutting a long stem at
    // the end alone would give both files the same stem.
    const QString caption = QStringLiteral("2024 - Демо-регион - Годовой: Приреченская городская "
                                           "больница - ошибки контроля: Ф101т(%1)");
    const QString one = QFileInfo(newOutputFile(caption.arg("1000"), "docx")).fileName();
    const QString two = QFileInfo(newOutputFile(caption.arg("2000"), "docx")).fileName();
    setOfficeSettings({});
    EXPECT_TRUE(one.startsWith("2024 - Демо-регион")) << one.toStdString();
    EXPECT_TRUE(one.contains(": Ф101т(1000) ") || one.contains("_ Ф101т(1000) "))
        << one.toStdString();
    EXPECT_TRUE(two.contains("Ф101т(2000) ")) << two.toStdString();
    // The stem part stays within its length; the time stamp and suffix follow it.
    EXPECT_LE(one.section(QStringLiteral(" 20"), 0, 0).size(), kOutputNameLength + 20);
}
