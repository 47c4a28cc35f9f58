/*
 * Runs the kdsctl program on a freshly built demo base and checks the documents that its print and
 * export-xlsx commands leave on disk. Every test builds its own temporary home and base, so it may
 * delete templates, edit the settings or change figures without disturbing the others. The tests
 * take result paths from standard output, mostly its first line, and open the files with the
 * program's own docx and xlsx classes. Exit code 0 stands for success, 1 for a report copy whose
 * figures have changed since it was printed, and 2 for a refusal or an error.
 */
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include "common/codec.h"
#include "office/docxdocument.h"
#include "office/officeconverter.h"
#include "office/xlsxreader.h"
#include "storage/database.h"
#include "storage/sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// The demo ships a template and mapping for every form, so the print and export commands
// work on it as built.
class PrintCli : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test starts on a half-built
    // demo.
    void SetUp() override
    {
        const auto demo = run({"demo"});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    }

    // The common options go in front of the command. The year is fixed at 2024 because the tests
    // look for templates and data under b/2024.
    test::CtlResult run(QStringList args)
    {
        args =
            QStringList{"--home", tmp.path("h"), "--base", tmp.path("b"), "--year", "2024"} + args;
        return test::runKdsctl(KDSCTL_PATH, args);
    }

    test::TempHome tmp;
};

// The report copy's header carries the date the Russian way, also under the C locale.
TEST_F(PrintCli, TheReportCopysDateIsRussianWhateverTheLocale)
{
    // run() passes on arguments only, so this test starts the process itself to be able to change
    // its environment.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", "C");
    // LC_ALL overrides LANG and the separate LC_ variables, so the C locale holds whatever the
    // machine has set.
    env.insert("LC_ALL", "C");
    p.setProcessEnvironment(env);
    p.start(KDSCTL_PATH, {"--home", tmp.path("h"), "--base", tmp.path("b"), "--year", "2024",
                          "print", "--unit", "4", "--form", "Ф101", "--for-report"});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString copy = QString::fromUtf8(p.readAllStandardOutput()).section(u'\n', 0, 0);
    const QString header = DocxDocument::open(copy).headerText(1);
    // Matches for example "05.03.2024 9:07", anywhere in the header: two-digit day and month,
    // four-digit year, and an hour of one or two digits.
    EXPECT_TRUE(
        QRegularExpression("\\d{2}\\.\\d{2}\\.\\d{4} \\d{1,2}:\\d{2}").match(header).hasMatch())
        << header.toStdString();
}

// Without --out a document goes to the home's temp/ folder; the office settings are the
// window's, from section [Офис] of the settings file.
TEST_F(PrintCli, DocumentsGoToTheHomesTempAndTheOfficeSectionIsRead)
{
    const auto draft = run({"print", "--unit", "4", "--form", "Ф101", "--draft"});
    ASSERT_EQ(draft.exitCode, 0) << draft.err.toStdString();
    const QString path = draft.out.section(u'\n', 0, 0);
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(tmp.path("h/temp")).absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(path));

    // A legacy template newer than the .docx goes through the LibreOffice the settings name.
    const QString soffice = tmp.path("fake-soffice");
    // The script prints a marker and fails with 3. Finding the marker in kdsctl's error text
    // proves that the program named in the settings was the one started.
    test::writeBytes(soffice, "#!/bin/sh\necho fake-soffice-ran\nexit 3\n");
    QFile::setPermissions(soffice, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile settings(tmp.path("h/kds"));
    // Appending keeps whatever the settings file already holds; the leading line break in the text
    // puts the section header on a line of its own.
    ASSERT_TRUE(settings.open(QIODevice::Append));
    settings.write(codec::toCp1251("\r\n[Офис]\r\nLibreOffice=" + soffice + "\r\n"));
    settings.close();
    // With the .docx gone the .doc is the only template left for the form, so printing can't avoid
    // the conversion.
    QFile::remove(tmp.path("b/2024/forms/Ф101.docx"));
    test::writeBytes(tmp.path("b/2024/forms/Ф101.doc"), "старый шаблон");
    const auto converted = run({"print", "--unit", "4", "--form", "Ф101", "--draft"});
    EXPECT_EQ(converted.exitCode, 2);
    EXPECT_TRUE(converted.err.contains("fake-soffice-ran")) << converted.err.toStdString();
}

// Three runs of one command: the first writes the copy, the second finds it up to date, and the
// third, after a figure has changed, warns but leaves the printed file as it was.
TEST_F(PrintCli, ReportCopyIsWrittenOnceAndAChangeIsReported)
{
    const auto first = run({"print", "--unit", "4", "--form", "Ф101", "--for-report"});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const QString copy = first.out.section(u'\n', 0, 0);
    EXPECT_EQ(QFileInfo(copy).absolutePath(),
              QFileInfo(tmp.path("b/2024/Report")).absoluteFilePath());
    EXPECT_TRUE(first.out.endsWith("Печать формы завершена. Документ записан: " + copy + "\n"))
        << first.out.toStdString();
    EXPECT_TRUE(DocxDocument::open(copy).isProtected());
    const QByteArray printed = test::readBytes(copy);

    const auto same = run({"print", "--unit", "4", "--form", "Ф101", "--for-report"});
    EXPECT_EQ(same.exitCode, 0);
    // Only the path comes back, without the closing message of the first run: nothing was printed
    // anew.
    EXPECT_EQ(same.out, copy + "\n");

    {
        QSqlDatabase db = database::open("printcli", tmp.path("b/2024/data0.mdb"));
        // min(rowid) picks a single row of unit 4, so one changed figure has to be enough for the
        // warning.
        sql::exec(db, "UPDATE data SET data = data + 1 WHERE hospital = 4 AND rowid = "
                      "(SELECT min(rowid) FROM data WHERE hospital = 4)");
        // The handle is dropped before the close, since Qt expects no QSqlDatabase object to be
        // using a connection when it is removed.
        db = QSqlDatabase();
        database::close("printcli");
    }
    const auto changed = run({"print", "--unit", "4", "--form", "Ф101", "--for-report"});
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_EQ(changed.out, copy + "\nВнимание! После печати формы в нее были внесены изменения!\n");
    // A byte-for-byte comparison: the copy still shows the figures as they were at the first
    // print.
    EXPECT_EQ(test::readBytes(copy), printed);
}

TEST_F(PrintCli, DraftAndExportsOfTheDemo)
{
    const QString draft = tmp.path("draft.docx");
    const auto printed = run({"print", "--unit", "4", "--form", "Ф101", "--draft", "--out", draft});
    ASSERT_EQ(printed.exitCode, 0) << printed.err.toStdString();
    EXPECT_FALSE(DocxDocument::open(draft).table(1).cellText(2, 3).isEmpty());
    // Print needs to be told which kind of document to make: with neither --draft nor --for-report
    // it refuses.
    EXPECT_EQ(run({"print", "--unit", "4", "--form", "Ф101"}).exitCode, 2);
    // Every demo form has a template whose mapping fits it whole.
    for (const char* form : {"Ф101", "Ф102", "Ф103", "Ф147"}) {
        const auto all = run(
            {"print", "--report", "1", "--form", form, "--draft", "--out", tmp.path("all.docx")});
        EXPECT_EQ(all.exitCode, 0) << form << all.out.toStdString() << all.err.toStdString();
    }
    // This has to follow the loop above, which still prints Ф102 with all its files in place.
    QFile::remove(tmp.path("b/2024/forms/Ф102.txt"));
    const auto broken = run({"print", "--unit", "4", "--form", "Ф102", "--debug"});
    EXPECT_EQ(broken.exitCode, 2);
    EXPECT_TRUE(broken.err.contains("Ошибка: не удалось открыть файл "))
        << broken.err.toStdString();

    const QString book = tmp.path("unit.xlsx");
    const auto unit = run({"export-xlsx", "--unit", "4", "--form", "Ф101", "--out", book});
    ASSERT_EQ(unit.exitCode, 0) << unit.err.toStdString();
    EXPECT_EQ(unit.out, book + "\nПередача данных в Excel завершена!\n");
    EXPECT_EQ(XlsxReader::open(book).sheetNames(), (QStringList{"(1000)", "(2000)", "(3000)"}));

    const auto each = run(
        {"export-xlsx", "--report", "1", "--form", "Ф101", "--each-included", tmp.path("each")});
    ASSERT_EQ(each.exitCode, 0) << each.err.toStdString();
    const QStringList files = QDir(tmp.path("each")).entryList({"*.xlsx"});
    EXPECT_GT(files.size(), 3);
    // One line for each workbook and one closing line: 5 files would give 6 line breaks.
    EXPECT_EQ(each.out.count(u'\n'), files.size() + 1);

    // With --table the same institutions share one workbook, a sheet for each, so its sheet count
    // must equal the number of files written above.
    const auto table = run({"export-xlsx", "--report", "1", "--form", "Ф101", "--table", "(2000)",
                            "--each-included", tmp.path("table")});
    ASSERT_EQ(table.exitCode, 0) << table.err.toStdString();
    const XlsxReader sheets = XlsxReader::open(table.out.section(u'\n', 0, 0));
    EXPECT_EQ(sheets.sheetCount(), files.size());
}

// --pdf writes the PDF beside the document and names it after the document's path.
TEST_F(PrintCli, PdfBesideTheDraftAndTheWorkbook)
{
    if (!OfficeConverter().isAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString draft = tmp.path("pdf/draft.docx");
    // The folder is made beforehand, so the test doesn't depend on the command creating it.
    QDir().mkpath(tmp.path("pdf"));
    const auto printed =
        run({"print", "--unit", "4", "--form", "Ф101", "--draft", "--out", draft, "--pdf"});
    ASSERT_EQ(printed.exitCode, 0) << printed.err.toStdString();
    const QString pdf = QDir(tmp.path("pdf")).absoluteFilePath("draft.pdf");
    EXPECT_TRUE(printed.out.startsWith(draft + "\n" + pdf + "\n")) << printed.out.toStdString();
    // The signature at the start shows that the file has PDF content and not just the name.
    EXPECT_TRUE(test::readBytes(pdf).startsWith("%PDF"));

    const QString book = tmp.path("pdf/unit.xlsx");
    const auto exported =
        run({"export-xlsx", "--unit", "4", "--form", "Ф101", "--out", book, "--pdf"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.out.contains(QDir(tmp.path("pdf")).absoluteFilePath("unit.pdf")))
        << exported.out.toStdString();
    EXPECT_TRUE(test::readBytes(tmp.path("pdf/unit.pdf")).startsWith("%PDF"));
}

} // namespace
