/*
 * Checks what the office code writes: font names, a sheet's page setup and the PDF made from a
 * document. The first test compares strings in memory; the others write into a temporary folder.
 * Written documents and workbooks are read back by Python libraries rather than by the code that
 * wrote them, so a mistake shared by a writer and its own reader would still show. A test skips
 * itself where the outside program it needs is not installed, and the PDF test does so only after
 * its first half.
 */
#include "support/openpyxlsheets.h"
#include "support/testsupport.h"

#include "common/kdserror.h"
#include "office/documentfonts.h"
#include "office/docxdocument.h"
#include "office/officeconverter.h"
#include "office/officesettings.h"
#include "office/pdfexport.h"
#include "office/sheetprintlayout.h"
#include "office/xlsxworkbookwriter.h"
#include "office/zippackage.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kds;

// The suffix goes only when it is a separate last word with a face name before it. "Tahoma
// Cyrillic" and a lone "Cyr" come back unchanged, and so does an empty name.
TEST(DocumentFonts, CyrillicVariantsBecomeTheirBaseFaces)
{
    const struct {
        const char* stored;
        const char* written;
    } cases[] = {
        {"Arial Cyr", "Arial"},
        {"Times New Roman Cyr", "Times New Roman"},
        {"Courier New Cyr", "Courier New"},
        {"Arial CYR", "Arial"}, // as some old records spell it
        {"Arial", "Arial"},     // a base face stays
        {"Cyr", "Cyr"},         // no face left to name
        {"Tahoma Cyrillic", "Tahoma Cyrillic"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(documentFontName(QString::fromUtf8(c.stored)), QString::fromUtf8(c.written))
            << c.stored;

    // The content of w:t imitates an attribute whose value ends in Cyr. It has to survive, so the
    // replacement must tell font attributes from text and cannot be a plain search over the bytes.
    const QByteArray xml = R"(<w:rPr><w:rFonts w:ascii="Arial Cyr" w:hAnsi="Arial Cyr" )"
                           R"(w:cs="Times New Roman Cyr"/></w:rPr><w:t>Arial Cyr="x Cyr"</w:t>)"
                           R"(<w:font w:name="Courier New Cyr"/>)";
    EXPECT_EQ(withDocumentFontNames(xml),
              QByteArray(R"(<w:rPr><w:rFonts w:ascii="Arial" w:hAnsi="Arial" )"
                         R"(w:cs="Times New Roman"/></w:rPr><w:t>Arial Cyr="x Cyr"</w:t>)"
                         R"(<w:font w:name="Courier New"/>)"))
        << "the text of the document stays as it is";
}

// A template converted from the old program's .doc names "Times New Roman Cyr": the written
// document names the face every viewer has, and its text keeps what it said.
TEST(DocumentFonts, AWrittenDocumentNamesTheBaseFace)
{
    const test::PythonReader docx(QStringLiteral("docx"));
    if (!docx.available())
        GTEST_SKIP() << "python3-docx is not installed";
    QTemporaryDir dir;
    const QString templ = dir.filePath("template.docx");
    DocxDocument::createBlank().saveAs(templ);
    // The paragraph is put in by editing the package entry itself, so the template on disk really
    // holds the Cyr name. It goes in right after the opening body tag and becomes the first
    // paragraph, which is why its run is looked up at index 0 below.
    ZipPackage zip = ZipPackage::read(templ);
    QByteArray body = zip.entry("word/document.xml");
    body.replace("<w:body>", "<w:body><w:p><w:r><w:rPr><w:rFonts w:ascii=\"Times New Roman Cyr\" "
                             "w:hAnsi=\"Times New Roman Cyr\"/></w:rPr><w:t>Шрифт Times New "
                             "Roman Cyr</w:t></w:r></w:p>");
    zip.setEntry("word/document.xml", body);
    zip.save(templ);

    DocxDocument doc = DocxDocument::fromTemplate(templ);
    const QString written = dir.filePath("written.docx");
    doc.saveAs(written);
    const QJsonArray runs =
        docx.run("import docx, json, sys\n"
                 "d = docx.Document(sys.argv[1])\n"
                 "print(json.dumps([[r.text, r.font.name] for p in d.paragraphs for r in "
                 "p.runs], ensure_ascii=False))\n",
                 {written})
            .toArray();
    ASSERT_FALSE(runs.isEmpty());
    EXPECT_EQ(runs.at(0).toArray(), (QJsonArray{"Шрифт Times New Roman Cyr", "Times New Roman"}));
}

// What a sheet's page setup comes to, read by another program.
TEST(SheetPrintLayout, WideAndTallSheetsWithTheirCaptionsAndTitleRows)
{
    const test::PythonReader openpyxl(QStringLiteral("openpyxl"));
    if (!openpyxl.available())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    XlsxWorkbookWriter book;
    XlsxSheet& wide = book.addSheet();
    wide.setText(1, 1, "Свод & итог");
    // Nine columns of width 20 make the sheet 180 characters wide, so it is expected in landscape.
    // The numbers stand in row 4 and the text in A1, which makes the print area A1:I4.
    for (int c = 1; c <= 9; ++c) {
        wide.setColumnWidth(c, 20);
        wide.setNumber(4, c, c);
        wide.format(4, c).fontName = QStringLiteral("Arial Cyr");
    }
    setSheetPrintLayout(wide, "Свод & итог", std::pair{2, 3});
    XlsxSheet& tall = book.addSheet();
    for (int r = 1; r <= 70; ++r)
        tall.setText(r, 1, QStringLiteral("строка"));
    // A caption too long for a header is cut, never refused.
    setSheetPrintLayout(tall, QString(400, u'Я'));
    XlsxSheet& plain = book.addSheet();
    plain.setText(1, 1, "без разметки");
    QTemporaryDir dir;
    const QString path = dir.filePath("book.xlsx");
    book.save(path);

    const QJsonArray sheets = test::readWithOpenpyxl(openpyxl, path)["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 3);
    const QJsonObject w = sheets.at(0).toObject();
    EXPECT_EQ(w["orientation"].toString(), "landscape");
    // In a header or footer a single & starts a code, such as &P for the page number, so a literal
    // one has to be doubled.
    EXPECT_EQ(w["header"].toString(), "Свод && итог");
    EXPECT_EQ(w["footer"].toString(), "Страница &P из &N");
    EXPECT_TRUE(w["titleRows"].toString().endsWith("$2:$3"));
    EXPECT_TRUE(w["printArea"].toString().endsWith("$A$1:$I$4"));
    EXPECT_EQ(w["cells"]["C4"]["font"].toString(), "Arial");
    EXPECT_EQ(w["cells"]["C4"]["type"].toString(), "n");
    const QJsonObject t = sheets.at(1).toObject();
    EXPECT_EQ(t["orientation"].toString(), "portrait");
    EXPECT_EQ(t["titleRows"].toString(), "");
    EXPECT_TRUE(t["printArea"].toString().endsWith("$A$1:$A$70"));
    EXPECT_TRUE(t["header"].toString().startsWith("ЯЯЯ"));
    // The size is measured in UTF-8 bytes, where each Я takes two: the 400 letters would be 800
    // bytes, and at most 127 of them fit below 256.
    EXPECT_LT(t["header"].toString().toUtf8().size(), 256);
    // A sheet nobody laid out keeps the spreadsheet's defaults.
    const QJsonObject p = sheets.at(2).toObject();
    EXPECT_FALSE(p["fitToPage"].toBool());
    EXPECT_EQ(p["header"].toString(), "");
}

TEST(PdfExport, ADocumentBecomesAPdfBesideItOrTheUserLearnsWhatToInstall)
{
    QTemporaryDir dir;
    const QString document = dir.filePath("Контроли.docx");
    DocxDocument doc = DocxDocument::createBlank();
    doc.appendParagraph(QStringLiteral("Печать в PDF"));
    doc.saveAs(document);

    // The settings are shared by the whole process, so the real ones are kept and put back before
    // the second half. ADD_FAILURE records the failure without leaving the test, so the restore is
    // still reached after it.
    const OfficeSettings saved = officeSettings();
    OfficeSettings missing = saved;
    missing.sofficeProgram = dir.filePath("no-soffice");
    setOfficeSettings(missing);
    try {
        writePdfBeside(document);
        ADD_FAILURE() << "a PDF without LibreOffice";
    } catch (const KdsError& e) {
        EXPECT_EQ(e.message(), kPdfNeedsLibreOffice);
        EXPECT_TRUE(e.message().contains("libreoffice-writer-nogui"));
    }
    setOfficeSettings(saved);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Контроли.pdf")));

    // The refusal above needs no LibreOffice and has been checked by now; only the real conversion
    // depends on the installed program.
    if (!OfficeConverter().isAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString pdf = writePdfBeside(document);
    EXPECT_EQ(pdf, QDir(dir.path()).absoluteFilePath("Контроли.pdf"));
    EXPECT_TRUE(test::readBytes(pdf).startsWith("%PDF"));
}
