/*
 * Builds the sample files that the office tests share: a form template, a report made from it, and
 * a workbook. The template is assembled from raw WordprocessingML, so its structure does not
 * depend on the document classes under test, while the report and the workbook go through the
 * layer's own writing classes. The template must exist before the report is written from it. Tests
 * compare exact texts, positions and spans, so a change here has to be matched there.
 */
#include "officefixtures.h"

#include "office/docxdocument.h"
#include "office/xlsxworkbookwriter.h"
#include "office/zippackage.h"

namespace kds::test {

namespace {

// The first run takes the cell text in its own formatting; w:sz counts half points, so 28 is 14
// pt. The second run has no formatting and starts with a space, which xml:space="preserve" keeps.
// With the second paragraph, this lets tests see how runs and paragraphs are joined and what
// happens to formatting when a cell is filled.
const char* kFormattedCell =
    R"(<w:tc><w:tcPr><w:tcW w:w="2000" w:type="dxa"/></w:tcPr><w:p><w:pPr><w:jc w:val="center"/></w:pPr>)"
    R"(<w:r><w:rPr><w:rFonts w:ascii="Arial" w:hAnsi="Arial"/><w:b/><w:sz w:val="28"/></w:rPr><w:t>%1</w:t></w:r>)"
    R"(<w:r><w:t xml:space="preserve"> хвост</w:t></w:r></w:p><w:p><w:r><w:t>второй абзац</w:t></w:r></w:p></w:tc>)";

// The text goes into the XML as it is, so callers must pass nothing that needs escaping. The
// properties follow the width, the place the format gives to spans and merges. Both values are put
// in by one arg call, so a percent sign in the first is not taken for a placeholder.
QString cell(const QString& text, const QString& props = {})
{
    return QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"1500\" w:type=\"dxa\"/>%1</w:tcPr>"
                          "<w:p><w:r><w:t>%2</w:t></w:r></w:p></w:tc>")
        .arg(props, text);
}

// A cell that continues a vertical merge is still present in its row, with an empty paragraph,
// because the format wants at least one paragraph in a cell.
QString merged(const QString& props) { return cell(QString(), props); }

} // namespace

void writeFormTemplate(const QString& path)
{
    QString table1 =
        QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/>"
                       "<w:tblBorders><w:top w:val=\"single\" w:sz=\"4\"/>"
                       "<w:left w:val=\"single\" w:sz=\"4\"/><w:bottom w:val=\"single\" "
                       "w:sz=\"4\"/><w:right w:val=\"single\" w:sz=\"4\"/><w:insideH "
                       "w:val=\"single\" w:sz=\"4\"/><w:insideV w:val=\"single\" "
                       "w:sz=\"4\"/></w:tblBorders></w:tblPr><w:tblGrid><w:gridCol "
                       "w:w=\"2000\"/><w:gridCol w:w=\"2000\"/><w:gridCol "
                       "w:w=\"2000\"/></w:tblGrid>");
    for (int r = 1; r <= 3; ++r) {
        table1 += QStringLiteral("<w:tr>");
        // Each text names its own position, for example "r2c3" for row 2, column 3, so a wrong
        // cell shows up in a failed comparison.
        for (int c = 1; c <= 3; ++c)
            table1 += QString::fromUtf8(kFormattedCell).arg(QStringLiteral("r%1c%2").arg(r).arg(c));
        table1 += QStringLiteral("</w:tr>");
    }
    table1 += QStringLiteral("</w:tbl>");

    // Row 1: "Наименование" merged down to row 3, "Графы" over three columns.
    // Row 2: the three graph titles. Row 3: their numbers.
    const QString restart = QStringLiteral("<w:vMerge w:val=\"restart\"/>");
    // A vMerge without a value continues the merge begun above it, so rows 2 and 3 both need it in
    // their first cell.
    const QString cont = QStringLiteral("<w:vMerge/>");
    const QString span3 = QStringLiteral("<w:gridSpan w:val=\"3\"/>");
    QString table2 =
        QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>"
                       "<w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"1500\"/>"
                       "<w:gridCol w:w=\"1500\"/><w:gridCol w:w=\"1500\"/></w:tblGrid>");
    // This row has two cells for four grid columns: one of width 1 and one spanning 3. Cell
    // numbers and grid columns therefore differ here.
    table2 += QStringLiteral("<w:tr>") + cell(QStringLiteral("Наименование"), restart)
              + cell(QStringLiteral("Графы"), span3) + QStringLiteral("</w:tr>");
    table2 += QStringLiteral("<w:tr>") + merged(cont) + cell(QStringLiteral("Всего"))
              + cell(QStringLiteral("Город")) + cell(QStringLiteral("Село"))
              + QStringLiteral("</w:tr>");
    // The last cell is left empty, so the header also has a column without a number.
    table2 += QStringLiteral("<w:tr>") + merged(cont) + cell(QStringLiteral("1"))
              + cell(QStringLiteral("2")) + cell(QString()) + QStringLiteral("</w:tr>");
    table2 += QStringLiteral("</w:tbl>");

    // The empty paragraph between the tables keeps them apart; word processors treat tables that
    // follow each other directly as one. Page sizes are in twentieths of a point: 11906 by 16838
    // is A4 upright.
    const QString body =
        QStringLiteral("<w:p w14:paraId=\"1A2B3C4D\"><w:r><w:t>Форма 30</w:t></w:r></w:p>") + table1
        + QStringLiteral("<w:p/>") + table2
        + QStringLiteral("<w:p/><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar "
                         "w:top=\"1134\" w:right=\"850\" w:bottom=\"1134\" w:left=\"1418\" "
                         "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>");
    // The blank document supplies the other parts of the package. It is saved and read back as a
    // plain package so that the main part alone can be replaced. The w14 prefix used by the
    // paragraph id is declared and marked ignorable there, so that readers which don't know it can
    // pass over it.
    DocxDocument blank = DocxDocument::createBlank();
    blank.saveAs(path);
    ZipPackage package = ZipPackage::read(path);
    package.setEntry(QStringLiteral("word/document.xml"),
                     QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                                    "wordprocessingml/2006/main\" xmlns:r=\"http://"
                                    "schemas.openxmlformats.org/officeDocument/2006/"
                                    "relationships\" xmlns:mc=\"http://schemas.openxmlformats.org/"
                                    "markup-compatibility/2006\" xmlns:w14=\"http://"
                                    "schemas.microsoft.com/office/word/2010/wordml\" "
                                    "mc:Ignorable=\"w14\"><w:body>%1</w:body></w:document>")
                         .arg(body)
                         .toUtf8());
    package.save(path);
}

void writeReportDocument(const QString& templatePath, const QString& path)
{
    DocxDocument doc = DocxDocument::fromTemplate(templatePath);
    DocxTable table = doc.table(1);
    table.setCellText(2, 2, QStringLiteral("125.5"));
    // Formula-like text, a tag and an escaped ampersand in one string: the document must show all
    // of it literally.
    table.setCellText(3, 3, QStringLiteral("=СУММ(A1) <b>&amp;"));
    doc.addSection();
    const QString heading = QStringLiteral("Ф30 Больница №1 2024 01.02.2025 10:00");
    // Sections count from 1. The loop comes after addSection, so the new section gets the header
    // as well.
    for (int s = 1; s <= doc.sectionCount(); ++s) {
        DocxHeader header;
        header.text = heading;
        header.fontSize = 10;
        header.pageNumbers = true;
        doc.setHeader(s, header);
        doc.setHeaderDistance(s, 15);
    }
    // The protocol goes into the section just added. Its title is inserted at the start of that
    // section and the rest is appended to the end of the document, so the order of these calls is
    // the order of the text.
    const int last = doc.sectionCount();
    doc.applyDefaultParagraphStyle(last);
    doc.setOrientation(last, PageOrientation::Portrait);
    doc.insertParagraphAtSectionStart(last, QStringLiteral("Протокол печати Ф30"));
    doc.appendParagraph(QStringLiteral("Внимание! Данный протокол является неотъемлемой частью "
                                       "печатной формы при ее сдаче вышестоящей организации!"));
    doc.appendParagraph(QStringLiteral("Учреждение - Больница №1"));
    DocxTableLook look;
    // Both rows are data, so the first must not be styled as a heading.
    look.headingRow = false;
    doc.appendTable({{QStringLiteral("Форма в целом"), QStringLiteral("4294967295")},
                     {QStringLiteral("(1000)"), QStringLiteral("12345")}},
                    look);
    doc.protectReadOnly(kProtectionPassword);
    doc.saveAs(path);
}

void writeTableWorkbook(const QString& path)
{
    XlsxWorkbookWriter book;
    // The reference is used again after the second addSheet below, so it has to stay valid when
    // the workbook grows.
    XlsxSheet& sheet = book.addSheet();
    book.renameSheet(sheet, QStringLiteral("Ф30(1000)"));
    sheet.setText(1, 1, QStringLiteral("Ф30 - Таблица 1000 - Штаты"));
    sheet.setColumnWidth(2, 30);
    sheet.setColumnWidth(3, 8);
    sheet.setRowHeight(2, 38.25);
    XlsxFormat title;
    title.fontName = QStringLiteral("Arial");
    title.fontSize = 10;
    title.bold = true;
    title.numberFormat = QStringLiteral("@");
    title.wrap = true;
    title.horizontal = XlsxHorizontal::Center;
    title.vertical = XlsxVertical::Center;
    sheet.setText(2, 2, QStringLiteral("Наименование должностей"));
    sheet.setText(2, 3, QStringLiteral("Всего по учреждению"));
    // Ranges are first row, first column, last row, last column: here row 2, columns 3 to 5. Only
    // the first cell has text; the covered ones read back without a value.
    sheet.merge({2, 3, 2, 5});
    sheet.setFormat({2, 2, 2, 5}, title);
    XlsxFormat turned = title;
    turned.rotation = 90;
    turned.bold = false;
    turned.italic = true;
    // Stored with setText, so it must stay a string although it looks like a formula.
    sheet.setText(3, 2, QStringLiteral("=1+1"));
    sheet.format(3, 2) = turned;
    XlsxFormat indented;
    indented.horizontal = XlsxHorizontal::Left;
    indented.vertical = XlsxVertical::Top;
    indented.indent = 2;
    sheet.setText(4, 2, QStringLiteral("<Врачи> & \"прочие\""));
    sheet.format(4, 2) = indented;
    XlsxFormat number;
    number.numberFormat = QStringLiteral("0.00");
    // The format changes the display only: the stored value stays 12.5, and tests read that back,
    // not "12.50".
    sheet.setNumber(4, 3, 12.5);
    sheet.format(4, 3) = number;
    sheet.setNumber(4, 4, -3);
    // A value this small tests that numbers are written without losing digits to a fixed number of
    // decimals.
    sheet.setNumber(4, 5, 1e-7);
    sheet.setBorders({2, 2, 4, 5});
    sheet.freezePanes(5, 4);

    // This sheet keeps the name the workbook gives it. The first one has been renamed by now, so
    // "Лист1" is free again and tests expect it here.
    XlsxSheet& second = book.addSheet();
    second.setText(1, 1, QStringLiteral("второй лист"));
    second.setNumber(2, 2, 42);
    book.setActiveSheet(sheet);
    book.save(path);
}

} // namespace kds::test
