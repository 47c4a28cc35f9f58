/*
 * Checks the layer's output against a real LibreOffice. The fixture picks a working folder and
 * skips when the program is missing; the tests write the shared fixture documents there, send them
 * through OfficeConverter and examine the results, either as raw bytes or through the document and
 * workbook readers. Each test writes its own inputs first, so neither depends on the other having
 * run.
 */
#include "officefixtures.h"
#include "support/testsupport.h"

#include "office/docxdocument.h"
#include "office/officeconverter.h"
#include "office/xlsxreader.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// Everything the layer writes, checked by LibreOffice in one run of the program: starting it
// costs seconds, converting a file a fraction of that. KDS_OFFICE_OUTPUT keeps the files.
class LibreOfficeCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so m_dir is set only
        // when a converter was found.
        if (!OfficeConverter().isAvailable())
            GTEST_SKIP() << "LibreOffice is not installed";
        const QString keep = qEnvironmentVariable("KDS_OFFICE_OUTPUT");
        // The temporary folder goes away with the fixture, while a folder named by the variable
        // stays. Both tests then share it and overwrite each other's form.docx and table.xlsx.
        m_dir = keep.isEmpty() ? m_temp.path() : keep;
        QDir().mkpath(m_dir);
    }
    QString path(const QString& name) const { return QDir(m_dir).filePath(name); }

    QTemporaryDir m_temp;
    QString m_dir;
};

} // namespace

TEST_F(LibreOfficeCheck, EveryWrittenFileConvertsAndReadsBack)
{
    const QString templ = path("form.docx");
    test::writeFormTemplate(templ);
    test::writeReportDocument(templ, path("report.docx"));
    test::writeTableWorkbook(path("table.xlsx"));
    const QStringList files = {templ, path("report.docx"), path("table.xlsx")};

    const QString pdfDir = path("pdf");
    const QStringList pdfs = OfficeConverter().convert(files, QStringLiteral("pdf"), pdfDir);
    ASSERT_EQ(pdfs.size(), files.size());
    for (const QString& pdf : pdfs) {
        EXPECT_GT(QFileInfo(pdf).size(), 1000) << qPrintable(pdf);
        EXPECT_TRUE(test::readBytes(pdf).startsWith("%PDF")) << qPrintable(pdf);
    }

    // LibreOffice opens the protected copy read-only and the template for editing, and reads
    // the program's text as text.
    const QString again = path("again");
    const QStringList flat =
        OfficeConverter().convert({templ, path("report.docx")}, QStringLiteral("fodt"), again);
    // The pattern stops just before the value, so appending "false<" or "true<" matches the
    // complete content of the setting.
    const QByteArray loadReadOnly = "config:name=\"LoadReadonly\" config:type=\"boolean\">";
    EXPECT_TRUE(test::readBytes(flat.at(0)).contains(loadReadOnly + "false<"));
    const QByteArray report = test::readBytes(flat.at(1));
    EXPECT_TRUE(report.contains(loadReadOnly + "true<"));
    // The cell's text already held an escaped ampersand; writing it to XML escapes that ampersand
    // once more, hence the doubled "amp;".
    EXPECT_TRUE(report.contains(QStringLiteral("=СУММ(A1) &lt;b&gt;&amp;amp;").toUtf8()));

    // Saved by another application, the workbook reads back the same values.
    const QString workbook = OfficeConverter().convert(path("table.xlsx"), "xlsx", again);
    const XlsxReader reader = XlsxReader::open(workbook);
    ASSERT_GE(reader.sheetCount(), 1);
    const XlsxSheetValues& sheet = reader.sheet(0);
    EXPECT_EQ(sheet.name, QStringLiteral("Ф30(1000)"));
    EXPECT_EQ(sheet.value(3, 2), QVariant(QStringLiteral("=1+1")));
    EXPECT_EQ(sheet.value(4, 2), QVariant(QStringLiteral("<Врачи> & \"прочие\"")));
    EXPECT_EQ(sheet.value(4, 3).toDouble(), 12.5);
}

TEST_F(LibreOfficeCheck, LegacyDocumentsAndWorkbooksAreConvertedOnOpening)
{
    test::writeFormTemplate(path("form.docx"));
    test::writeTableWorkbook(path("table.xlsx"));
    const QString legacy = path("legacy");
    const QString doc = OfficeConverter().convert(path("form.docx"), "doc", legacy);
    const QString xls = OfficeConverter().convert(path("table.xlsx"), "xls", legacy);

    const DocxDocument document = DocxDocument::open(doc);
    EXPECT_TRUE(document.path().isEmpty()); // a converted copy is saved under a new name
    ASSERT_EQ(document.tableCount(), 2);
    // The cell holds two runs and a second paragraph: runs join without a separator, paragraphs
    // are parted by a carriage return.
    EXPECT_EQ(document.table(1).cellText(2, 2), QStringLiteral("r2c2 хвост\rвторой абзац"));
    const DocxTableGrid grid = document.table(2).grid();
    ASSERT_NE(grid.startingAt(1, 1), nullptr);
    // The first cell of row 1 is merged down to row 3. The next one starts in column 2 and spans
    // three, so it ends at 2 + 3 - 1 = 4.
    EXPECT_EQ(grid.startingAt(1, 1)->lastRow, 3);
    EXPECT_EQ(grid.startingAt(1, 2)->lastColumn, 4);

    const XlsxReader reader = XlsxReader::open(xls);
    EXPECT_EQ(reader.sheet(0).value(4, 3).toDouble(), 12.5);
    EXPECT_EQ(reader.sheet(0).value(3, 2).toString(), QStringLiteral("=1+1"));
}
