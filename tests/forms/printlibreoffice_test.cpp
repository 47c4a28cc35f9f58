/*
 * Runs the printed documents and exported workbooks through an installed LibreOffice, which must
 * be able to open and convert them. The first case collects the output files and converts them in
 * one batch, then looks at the read-only flag in a text format. The second follows a .doc template
 * through its conversion to .docx, and checks file times to see when the conversion is repeated.
 */
#include "printfixture.h"

#include "forms/formprinting.h"
#include "forms/formworkbook.h"
#include "office/officeconverter.h"
#include "office/xlsxworkbookwriter.h"

#include <QFileInfo>
#include <QThread>

using namespace kds;

namespace {

// What the print and export commands write, checked by LibreOffice: starting it costs
// seconds, so every file goes through one run.
class PrintLibreOfficeTest : public test::PrintFixture {
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        // The skip leaves SetUp at once and the test body does not run, but TearDown still does
        // and restores the settings.
        if (!OfficeConverter().isAvailable())
            GTEST_SKIP() << "LibreOffice is not installed";
        // With this mapping the figure 17 of graph 2, row 1 is printed in cell (2, 2) of table 1.
        writeMapping({"1,2,2,\"(1000)\",2,1,4,3"});
        addFigure(a, t1, 2, 1, 17);
    }
    FormPrinter printer() { return {state, f30, "Ф30", "A"}; }
};

TEST_F(PrintLibreOfficeTest, EveryDocumentAndWorkbookConvertsAndTheReportCopyOpensReadOnly)
{
    QStringList files;
    files << printer().roughPrint(out("draft.docx")).path;
    files << printer().debugPrint(out("debug.docx")).path;
    files << printer().printForReport().path;
    files << printer().protocol(out("protocol.docx")).path;
    XlsxWorkbookWriter form;
    const WorkbookForm f = workbookForm(state, "Ф30");
    fillFormWorkbook(state, form, f, a, "A", "data");
    form.save(out("form.xlsx"));
    files << out("form.xlsx");
    // The selection is needed from here on, as the next workbook has one sheet per selected unit.
    // "A" and "B" are short names, so an empty list will do.
    state.selection = QStringLiteral("%1,%2").arg(a).arg(b);
    XlsxWorkbookWriter table;
    fillTableOfIncluded(state, table, f, f.tables.at(0), {});
    table.save(out("table.xlsx"));
    files << out("table.xlsx");

    const QStringList pdfs = OfficeConverter().convert(files, "pdf", out("pdf"));
    // The sizes must agree before results are matched to inputs by position.
    ASSERT_EQ(pdfs.size(), files.size());
    for (const QString& pdf : pdfs) {
        EXPECT_GT(QFileInfo(pdf).size(), 1000) << qPrintable(pdf);
        EXPECT_TRUE(test::readBytes(pdf).startsWith("%PDF")) << qPrintable(pdf);
    }

    // Flat ODT is plain XML, so the setting can be found by a text search. Indexes 0 and 2 are the
    // draft and the report copy, so new files belong at the end of the list.
    const QStringList flat =
        OfficeConverter().convert({files.at(0), files.at(2)}, "fodt", out("flat"));
    const QByteArray readOnly = "config:name=\"LoadReadonly\" config:type=\"boolean\">";
    EXPECT_TRUE(test::readBytes(flat.at(0)).contains(readOnly + "false<"));
    EXPECT_TRUE(test::readBytes(flat.at(1)).contains(readOnly + "true<"));
}

TEST_F(PrintLibreOfficeTest, LegacyTemplateIsConvertedOnceAndAgainWhenItIsNewer)
{
    const QString legacy = OfficeConverter().convert(templatePath(), "doc", out("legacy"));
    const QString doc = QDir(formsDir()).filePath("Ф30.doc");
    ASSERT_TRUE(QFile::copy(legacy, doc));
    // Removed only now, since it was the source of the .doc. With the .docx gone the lookup has to
    // convert.
    QFile::remove(templatePath());

    EXPECT_EQ(printTemplatePath(formsDir(), "Ф30"), templatePath());
    ASSERT_TRUE(QFileInfo::exists(templatePath()));
    EXPECT_EQ(printer().roughPrint(out("draft.docx")).path, out("draft.docx"));
    EXPECT_EQ(DocxDocument::open(out("draft.docx")).table(1).cellText(2, 2), "17");

    const QDateTime converted = QFileInfo(templatePath()).lastModified();
    // The pause makes a second conversion visible as a different file time.
    QThread::msleep(20);
    printTemplatePath(formsDir(), "Ф30");
    EXPECT_EQ(QFileInfo(templatePath()).lastModified(), converted) << "converted once";

    QFile file(doc);
    // Qt can set file times only on an open file, and ReadWrite keeps the content.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(converted.addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    printTemplatePath(formsDir(), "Ф30");
    // The comparison is with the first conversion, because the .doc itself now carries a time a
    // minute ahead.
    EXPECT_GT(QFileInfo(templatePath()).lastModified(), converted) << "the newer .doc";
}

} // namespace
