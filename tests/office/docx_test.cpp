/*
 * Checks reading and writing of Word documents by saving them, opening them again and, where the
 * interface is not enough, looking into the stored XML. One group starts from a form template and
 * covers cell text, merged cells, sections, headers and protection. The other starts from a blank
 * document and covers appended paragraphs, tables and styles. Tables, rows, columns and sections
 * are counted from 1 throughout, and each test works in its own temporary directory.
 */
#include "officefixtures.h"
#include "support/testsupport.h"

#include "common/kdserror.h"
#include "office/docxdocument.h"
#include "office/protectionhash.h"
#include "office/tabulardocument.h"
#include "office/wordml.h"
#include "office/zippackage.h"

#include <gtest/gtest.h>

using namespace kds;

namespace {

// The first paragraph of a cell, as stored; doc keeps it alive.
QDomElement firstParagraphOfCell(QDomDocument& doc, const QString& path, int table, int row,
                                 int column)
{
    doc = wordml::parse(ZipPackage::read(path).entry(QStringLiteral("word/document.xml")),
                        "document");
    const QDomElement body = wordml::child(doc.documentElement(), QStringLiteral("body"));
    // The numbers passed in count from 1, the lists from 0. The column counts the cells stored in
    // the row, so a merged cell counts once.
    const QDomElement tbl = wordml::children(body, QStringLiteral("tbl")).at(table - 1);
    const QDomElement tr = wordml::children(tbl, QStringLiteral("tr")).at(row - 1);
    const QDomElement tc = wordml::children(tr, QStringLiteral("tc")).at(column - 1);
    return wordml::child(tc, QStringLiteral("p"));
}

} // namespace

// Writing a cell replaces its whole content, both paragraphs and each run, but keeps the
// formatting of the first run and paragraph. That is why the checks below look at the XML and not
// only at the text.
TEST(DocxDocument, TemplateCopyKeepsCellFormattingAndOtherCells)
{
    test::TempHome tmp;
    const QString templ = tmp.path("form.docx");
    test::writeFormTemplate(templ);
    DocxDocument doc = DocxDocument::fromTemplate(templ);
    // A copy made from a template has no path until it is saved, so it cannot be written over the
    // template by mistake.
    EXPECT_TRUE(doc.path().isEmpty());
    ASSERT_EQ(doc.tableCount(), 2);
    DocxTable table = doc.table(1);
    EXPECT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.columnCount(), 3);
    // Paragraphs of a cell are joined with a carriage return.
    EXPECT_EQ(table.cellText(2, 2), QStringLiteral("r2c2 хвост\rвторой абзац"));
    table.setCellText(2, 2, QStringLiteral("125.5"));
    // A leading equals sign, angle brackets and a ready-made entity must come back as plain text,
    // neither calculated nor unescaped twice.
    table.setCellText(3, 1, QStringLiteral("=1+2 <b>&amp; \"x\""));
    const QString out = tmp.path("copy.docx");
    doc.saveAs(out);

    DocxDocument back = DocxDocument::open(out);
    DocxTable t = back.table(1);
    EXPECT_EQ(t.cellText(2, 2), QStringLiteral("125.5"));
    EXPECT_EQ(t.cellText(3, 1), QStringLiteral("=1+2 <b>&amp; \"x\""));
    EXPECT_EQ(t.cellText(1, 1), QStringLiteral("r1c1 хвост\rвторой абзац"));
    QDomDocument xml;
    const QDomElement p = firstParagraphOfCell(xml, out, 1, 2, 2);
    const QDomElement run = wordml::child(p, QStringLiteral("r"));
    EXPECT_EQ(wordml::children(p, QStringLiteral("r")).size(), 1);
    const QDomElement rPr = wordml::child(run, QStringLiteral("rPr"));
    EXPECT_FALSE(wordml::child(rPr, QStringLiteral("b")).isNull());
    // Word stores the size in half points, so 28 is 14 points.
    EXPECT_EQ(wordml::attr(wordml::child(rPr, QStringLiteral("sz")), "val"), "28");
    EXPECT_EQ(wordml::attr(wordml::child(rPr, QStringLiteral("rFonts")), "ascii"), "Arial");
    const QDomElement pPr = wordml::child(p, QStringLiteral("pPr"));
    EXPECT_EQ(wordml::attr(wordml::child(pPr, QStringLiteral("jc")), "val"), "center");
    // What the word processor declared stays declared: it ignores w14 only when it is.
    const QByteArray xmlText = ZipPackage::read(out).entry(QStringLiteral("word/document.xml"));
    // The part before the body holds the root element with its namespace declarations.
    const QByteArray root = xmlText.left(xmlText.indexOf("<w:body"));
    EXPECT_TRUE(root.contains("mc:Ignorable=\"w14\"")) << root.constData();
    EXPECT_TRUE(root.contains("xmlns:w14=")) << root.constData();
    EXPECT_TRUE(xmlText.contains("w14:paraId=\"1A2B3C4D\""));
    // The template itself is untouched.
    EXPECT_EQ(DocxDocument::open(templ).table(1).cellText(2, 2),
              QStringLiteral("r2c2 хвост\rвторой абзац"));
}

// Each expected cell lists its text, first row, first column, last row and last column. The 8
// cells cover the 3 by 4 grid exactly: 3 for the merged column, 3 for the wide heading and 6
// single ones.
TEST(DocxDocument, MergedGridReadsSpansAndVerticalMerges)
{
    test::TempHome tmp;
    test::writeFormTemplate(tmp.path("form.docx"));
    const DocxTableGrid grid = DocxDocument::open(tmp.path("form.docx")).table(2).grid();
    EXPECT_EQ(grid.rowCount, 3);
    EXPECT_EQ(grid.columnCount, 4);
    const QList<DocxGridCell> expected = {
        {QStringLiteral("Наименование"), 1, 1, 3, 1}, // merged down to the last row
        {QStringLiteral("Графы"), 1, 2, 1, 4},        // over three columns
        {QStringLiteral("Всего"), 2, 2, 2, 2},
        {QStringLiteral("Город"), 2, 3, 2, 3},
        {QStringLiteral("Село"), 2, 4, 2, 4},
        {QStringLiteral("1"), 3, 2, 3, 2},
        {QStringLiteral("2"), 3, 3, 3, 3},
        {QString(), 3, 4, 3, 4}, // empty cells still count
    };
    EXPECT_EQ(grid.cells, expected);
    ASSERT_NE(grid.startingAt(1, 2), nullptr);
    // Position (1, 3) lies inside the heading that starts at (1, 2), so no cell starts there and
    // the result is null.
    EXPECT_EQ(grid.startingAt(1, 3), nullptr);
}

// Cells are addressed by their place among the row's stored cells, not by grid column: the wide
// heading is cell 2 of 2 in a grid four columns wide. A position covered from above is refused for
// reading and for writing, so text cannot get lost in a cell that is not shown.
TEST(DocxDocument, CellCoveredByMergeOrMissingFails)
{
    test::TempHome tmp;
    test::writeFormTemplate(tmp.path("form.docx"));
    DocxDocument doc = DocxDocument::open(tmp.path("form.docx"));
    DocxTable table = doc.table(2);
    EXPECT_EQ(table.cellCount(1), 2);
    EXPECT_EQ(table.cellText(1, 2), QStringLiteral("Графы"));
    EXPECT_THROW(table.cellText(2, 1), KdsError); // covered from above
    EXPECT_THROW(table.setCellText(3, 1, "x"), KdsError);
    EXPECT_THROW(table.cellText(1, 3), KdsError); // the row has two cells
    EXPECT_THROW(table.cellText(4, 1), KdsError);
    EXPECT_THROW(doc.table(3), KdsError);
}

TEST(DocxDocument, ReportCopyHasSectionsHeadersAndProtection)
{
    test::TempHome tmp;
    test::writeFormTemplate(tmp.path("form.docx"));
    const QString out = tmp.path("report.docx");
    test::writeReportDocument(tmp.path("form.docx"), out);

    DocxDocument doc = DocxDocument::open(out);
    EXPECT_TRUE(doc.isProtected());
    EXPECT_TRUE(doc.protectionPasswordMatches(test::kProtectionPassword));
    EXPECT_FALSE(doc.protectionPasswordMatches(QStringLiteral("abcdefghijl")));
    ASSERT_EQ(doc.sectionCount(), 2);
    // Both sections must carry the same header. The carriage return separates its two paragraphs.
    for (int s = 1; s <= 2; ++s)
        EXPECT_EQ(doc.headerText(s), QStringLiteral("Ф30 Больница №1 2024 01.02.2025 10:00\r1"));
    EXPECT_EQ(doc.orientation(2), PageOrientation::Portrait);
    EXPECT_EQ(doc.tableCount(), 3);
    // The largest unsigned 32-bit value, which would show if the number had passed through a
    // signed or rounded type on its way.
    EXPECT_EQ(doc.table(3).cellText(1, 2), QStringLiteral("4294967295"));
    EXPECT_EQ(doc.table(1).cellText(3, 3), QStringLiteral("=СУММ(A1) <b>&amp;"));
    const QStringList paragraphs = doc.paragraphTexts();
    const qsizetype protocol = paragraphs.indexOf(QStringLiteral("Протокол печати Ф30"));
    // indexOf gives -1 when the heading is missing, and the next line would then read the wrong
    // paragraph, so the test stops here.
    ASSERT_GE(protocol, 0);
    EXPECT_EQ(paragraphs.at(protocol + 2), QStringLiteral("Учреждение - Больница №1"));

    const QByteArray settings = ZipPackage::read(out).entry(QStringLiteral("word/settings.xml"));
    EXPECT_TRUE(settings.contains("w:edit=\"readOnly\""));
    // The settings must hold what is derived from the password, never the text itself.
    EXPECT_FALSE(settings.contains(test::kProtectionPassword.toUtf8()));
    EXPECT_FALSE(DocxDocument::open(tmp.path("form.docx")).isProtected());
}

TEST(DocxDocument, ProtectionKeyFollowsTheLegacyAlgorithm)
{
    // The legacy key is a pure function of the first 15 characters; its text is eight
    // upper-case hexadecimal digits.
    const QString key = protectionhash::legacyKey(QStringLiteral("abcdefghijk"));
    EXPECT_EQ(key.size(), 8);
    EXPECT_EQ(key, key.toUpper());
    // The two texts differ only from the 16th character on, so their keys are equal. The next
    // check changes the 11th character, which does count.
    EXPECT_EQ(protectionhash::legacyKey(QStringLiteral("abcdefghijklmnopq")),
              protectionhash::legacyKey(QStringLiteral("abcdefghijklmnoXY")));
    EXPECT_NE(key, protectionhash::legacyKey(QStringLiteral("abcdefghijl")));
    const QByteArray salt(16, 'x');
    EXPECT_EQ(protectionhash::hash("abc", salt, 10).size(), 64);
    // One more round gives another result, so the round count has to be stored with the hash for a
    // later check to succeed.
    EXPECT_NE(protectionhash::hash("abc", salt, 10), protectionhash::hash("abc", salt, 11));
}

TEST(DocxDocument, BlankDocumentWithParagraphsAndTable)
{
    test::TempHome tmp;
    DocxDocument doc = DocxDocument::createBlank();
    // The pieces of a list become one paragraph, while a line break inside a single text starts a
    // new one. Two calls therefore give three paragraphs.
    doc.appendParagraph(QStringList{QStringLiteral("Первый - "), QStringLiteral("второй <&>")});
    doc.appendParagraph(QStringLiteral("строка 1\r\nстрока 2"));
    // The rows differ in length. The table takes the width of the longest, and the missing third
    // cell of the first row reads as empty.
    doc.appendTable({{"А", "Б"}, {"1", "2", "3"}});
    doc.appendParagraph(QStringLiteral("после таблицы"));
    doc.setOrientation(1, PageOrientation::Landscape);
    doc.saveAs(tmp.path("blank.docx"));
    const DocxDocument back = DocxDocument::open(tmp.path("blank.docx"));
    EXPECT_EQ(back.paragraphTexts().mid(0, 3),
              (QStringList{"Первый - второй <&>", "строка 1", "строка 2"}));
    EXPECT_EQ(back.paragraphTexts().last().isEmpty()
                  || back.paragraphTexts().contains("после таблицы"),
              true);
    EXPECT_TRUE(back.paragraphTexts().contains("после таблицы"));
    ASSERT_EQ(back.tableCount(), 1);
    EXPECT_EQ(back.table(1).columnCount(), 3);
    EXPECT_EQ(back.table(1).cellText(2, 3), QStringLiteral("3"));
    EXPECT_EQ(back.table(1).cellText(1, 3), QString());
    EXPECT_EQ(back.orientation(1), PageOrientation::Landscape);
    EXPECT_FALSE(back.isProtected());
}

TEST(DocxDocument, OpeningWhatIsNotADocumentFails)
{
    test::TempHome tmp;
    // Begins with the signature of a zip archive but has no archive behind it, so checking the
    // first bytes alone would accept it.
    test::writeBytes(tmp.path("note.docx"), "PK\x03\x04 broken");
    EXPECT_THROW(DocxDocument::open(tmp.path("note.docx")), KdsError);
    EXPECT_THROW(DocxDocument::open(tmp.path("missing.docx")), KdsError);
}

TEST(TabularDocument, ParagraphsThenOneTable)
{
    test::TempHome tmp;
    TabularDocument content;
    // Each inner list is one paragraph put together from its pieces.
    content.paragraphs = {{"Ф30"}, {"Т1000"}, {"Внутритабличные - ", "все"}};
    // Tabs separate the cells, so the first line gives three and the second two.
    content.tableLines = {"=Г1\t>\t<Г2>", "a\tb"};
    content.headingRow = false; // the control lines have no heading
    buildTabularDocument(content).saveAs(tmp.path("controls.docx"));
    const DocxDocument doc = DocxDocument::open(tmp.path("controls.docx"));
    EXPECT_EQ(doc.paragraphTexts().mid(0, 3),
              (QStringList{"Ф30", "Т1000", "Внутритабличные - все"}));
    ASSERT_EQ(doc.tableCount(), 1);
    EXPECT_EQ(doc.table(1).rowCount(), 2);
    EXPECT_EQ(doc.table(1).cellText(1, 1), QStringLiteral("=Г1"));
    EXPECT_EQ(doc.table(1).cellText(1, 3), QStringLiteral("<Г2>"));
    const QByteArray xml = ZipPackage::read(tmp.path("controls.docx")).entry("word/document.xml");
    // tblHeader marks a row that Word repeats on each page, which would be wrong for a table that
    // starts with data.
    EXPECT_FALSE(xml.contains("tblHeader"));
    EXPECT_TRUE(xml.contains("&lt;Г2"));
}

TEST(DocxDocument, SectionGetsTheDefaultParagraphStyleWhateverItsName)
{
    // Word localises style ids: in a Russian template "Normal" is "a".
    test::TempHome tmp;
    DocxDocument::createBlank().saveAs(tmp.path("blank.docx"));
    // Renames the style id inside the saved package, which gives a template whose default
    // paragraph style is not called "Normal". Code that relied on that id would fail here.
    ZipPackage package = ZipPackage::read(tmp.path("blank.docx"));
    package.setEntry("word/styles.xml", QString::fromUtf8(package.entry("word/styles.xml"))
                                            .replace("w:styleId=\"Normal\"", "w:styleId=\"a\"")
                                            .toUtf8());
    package.save(tmp.path("russian.dotx"));

    DocxDocument doc = DocxDocument::fromTemplate(tmp.path("russian.dotx"));
    doc.appendParagraph(QStringLiteral("форма"));
    doc.addSection();
    doc.appendParagraph(QStringLiteral("протокол"));
    doc.appendTable({{"Форма в целом", "1"}});
    // Called after the section has its content, since the style is set on the paragraphs and
    // tables already there.
    doc.applyDefaultParagraphStyle(2);
    doc.saveAs(tmp.path("styled.docx"));
    const QString xml =
        QString::fromUtf8(ZipPackage::read(tmp.path("styled.docx")).entry("word/document.xml"));
    const qsizetype form = xml.indexOf(QStringLiteral("форма"));
    const qsizetype protocol = xml.indexOf(QStringLiteral("протокол"));
    const QString style = QStringLiteral("<w:pStyle w:val=\"a\"/>");
    // The first sectPr closes the first section, so what stands before it belongs to that section.
    const qsizetype sectionEnd = xml.indexOf(QStringLiteral("<w:sectPr"));
    EXPECT_FALSE(xml.left(sectionEnd).contains(style)); // the first section keeps its styles
    // A paragraph's style is written before its text, so the style of the protocol paragraph lies
    // between the two words searched for.
    EXPECT_TRUE(xml.mid(form, protocol - form).contains(style)); // the protocol's paragraph
    EXPECT_TRUE(xml.mid(protocol).contains(style));              // the table's paragraphs
}
