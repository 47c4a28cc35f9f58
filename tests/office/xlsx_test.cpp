/*
 * Tests the workbook writer and reader, mostly by writing a file and reading it back. Written
 * values must return with their type, position and sheet name, and names that the format forbids
 * must be refused without harm to the workbook. A package put together by hand covers forms that
 * the reader must accept from other programs. Rows and columns count from 1 throughout, with the
 * row first, while sheets count from 0.
 */
#include "officefixtures.h"
#include "support/testsupport.h"

#include "common/kdserror.h"
#include "office/xlsxreader.h"
#include "office/xlsxworkbookwriter.h"
#include "office/zippackage.h"

#include <gtest/gtest.h>

using namespace kds;

TEST(XlsxWorkbook, TableLayoutReadsBackTheSameValues)
{
    test::TempHome tmp;
    const QString path = tmp.path("table.xlsx");
    test::writeTableWorkbook(path);
    const XlsxReader reader = XlsxReader::open(path);
    EXPECT_EQ(reader.sheetNames(), (QStringList{"Ф30(1000)", "Лист1"}));
    const XlsxSheetValues& sheet = reader.sheet(0);
    EXPECT_EQ(sheet.value(1, 1), QVariant(QStringLiteral("Ф30 - Таблица 1000 - Штаты")));
    EXPECT_EQ(sheet.value(2, 3), QVariant(QStringLiteral("Всего по учреждению")));
    // Column 4 lies under the merged title of columns 3 to 5, where only the first cell has a
    // value.
    EXPECT_FALSE(sheet.value(2, 4).isValid());
    // Text from the program stays text: no formula, no markup.
    EXPECT_EQ(sheet.value(3, 2), QVariant(QStringLiteral("=1+1")));
    EXPECT_EQ(sheet.value(4, 2), QVariant(QStringLiteral("<Врачи> & \"прочие\"")));
    EXPECT_EQ(sheet.value(4, 3), QVariant(12.5));
    // Numbers come back as doubles, even those written from an integer such as -3.
    EXPECT_EQ(sheet.value(4, 4), QVariant(-3.0));
    EXPECT_EQ(sheet.value(4, 5), QVariant(1e-7));
    // The text form shows the stored value and ignores the cell's "0.00" format.
    EXPECT_EQ(sheet.text(4, 3), QStringLiteral("12.5"));
    ASSERT_EQ(sheet.merges.size(), 1u);
    EXPECT_EQ(sheet.merges.front(), (XlsxRange{2, 3, 2, 5}));
    ASSERT_TRUE(sheet.frozenAt.has_value());
    EXPECT_EQ(*sheet.frozenAt, std::make_pair(5, 4));
    EXPECT_EQ(reader.sheet(1).value(2, 2), QVariant(42.0));
    // The name is looked up with a small first letter, so case does not matter. Comparing
    // addresses shows that the result is the reader's own sheet and not a copy.
    EXPECT_EQ(reader.findSheet(QStringLiteral("ф30(1000)")), &reader.sheet(0));
    // No formula was written anywhere.
    EXPECT_FALSE(ZipPackage::read(path).entry("xl/worksheets/sheet1.xml").contains("<f>"));
}

TEST(XlsxWorkbook, SheetNamesTheFormatRefusesAreReported)
{
    struct Case {
        QString name;
        bool accepted;
        const char* why;
    };
    // The limit counts characters, not bytes: 31 Cyrillic letters take 62 bytes in UTF-8 and are
    // still accepted.
    const QList<Case> cases = {
        {QString(31, QChar(u'Ж')), true, "31 characters is the limit"},
        {QString(32, QChar(u'Ж')), false, "32 characters is one too many"},
        {QString(), false, "empty"},
        {QStringLiteral("Ф30:1000"), false, "colon"},
        {QStringLiteral("a/b"), false, "slash"},
        {QStringLiteral("[x]"), false, "brackets"},
        {QStringLiteral("'x"), false, "leading apostrophe"},
        {QStringLiteral("ДРУГОЙ"), false, "another sheet's name, ignoring case"},
        {QStringLiteral("Ф30(1000)"), true, "parentheses are fine"},
    };
    for (const Case& c : cases) {
        // A new workbook for each case keeps a name accepted earlier from clashing with a later
        // one.
        XlsxWorkbookWriter book;
        XlsxSheet& other = book.addSheet();
        book.renameSheet(other, QStringLiteral("Другой"));
        XlsxSheet& sheet = book.addSheet();
        // A refused name must leave the sheet as it was, so the name is remembered to compare
        // after the exception.
        const QString before = sheet.name();
        if (c.accepted) {
            EXPECT_NO_THROW(book.renameSheet(sheet, c.name)) << c.why;
            EXPECT_EQ(sheet.name(), c.name) << c.why;
        } else {
            EXPECT_THROW(book.renameSheet(sheet, c.name), KdsError) << c.why;
            EXPECT_EQ(sheet.name(), before) << c.why;
        }
    }
}

TEST(XlsxWorkbook, SheetsInsertedInFrontKeepTheirOrderAndTheCallerGoesOnAfterARefusal)
{
    test::TempHome tmp;
    XlsxWorkbookWriter book;
    for (const QString& unit :
         {QStringLiteral("ЦРБ"), QString(32, QChar(u'Б')), QStringLiteral("Поликлиника")}) {
        // Each sheet goes in front of the earlier ones, so the file lists them in reverse: the
        // last unit comes first. The second name has 32 characters and is refused, which leaves
        // that sheet with its given name "Лист1" between the other two.
        XlsxSheet& sheet = book.insertSheet(0);
        try {
            book.renameSheet(sheet, unit);
        } catch (const KdsError&) {
            // The sheet keeps the name the workbook gave it.
        }
        // Cell text is not bound by the limit on sheet names, so the full name of the refused unit
        // is still found in its sheet.
        sheet.setText(1, 1, unit);
        book.setActiveSheet(sheet);
    }
    book.save(tmp.path("units.xlsx"));
    const XlsxReader reader = XlsxReader::open(tmp.path("units.xlsx"));
    EXPECT_EQ(reader.sheetNames(), (QStringList{"Поликлиника", "Лист1", "ЦРБ"}));
    EXPECT_EQ(reader.sheet(1).value(1, 1).toString(), QString(32, QChar(u'Б')));
}

TEST(XlsxWorkbook, UsedRangeCoversValuesFormatsAndMerges)
{
    XlsxWorkbookWriter book;
    XlsxSheet& sheet = book.addSheet();
    // An empty sheet has its last row and column before the first, so a loop over the range does
    // nothing.
    EXPECT_EQ(sheet.usedRange(), (XlsxRange{1, 1, 0, 0}));
    sheet.setText(2, 3, QStringLiteral("x"));
    sheet.merge({4, 1, 6, 2});
    // The range starts at row 1 although the first content is in row 2. Its end is the larger of
    // both entries: row 6 from the merge, column 3 from the text.
    EXPECT_EQ(sheet.usedRange(), (XlsxRange{1, 1, 6, 3}));
    // Row 0 does not exist; it is refused instead of being moved to row 1.
    EXPECT_THROW(sheet.setText(0, 1, "x"), KdsError);
}

TEST(XlsxReader, ReadsWorkbooksOfOtherApplications)
{
    // Inline strings, formula results, truth values, rich shared strings and cells without a
    // reference, as spreadsheet applications write them.
    test::TempHome tmp;
    ZipPackage p;
    // This target starts with a slash and counts from the root of the package, while those of the
    // workbook below are relative to the xl folder. The part names are unusual on purpose: the
    // reader has to follow the relationships instead of assuming sheet1.xml.
    p.setEntry(
        "_rels/.rels",
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/xl/workbook.xml"/></Relationships>)");
    p.setEntry(
        "xl/workbook.xml",
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Данные" sheetId="1" r:id="rId7"/></sheets></workbook>)");
    p.setEntry(
        "xl/_rels/workbook.xml.rels",
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="sheets/data.xml"/><Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/></Relationships>)");
    // Entry 1 is split into two runs that together give "богатая". The rPh element is a reading
    // aid, not part of the text, so its "x" must not appear.
    p.setEntry(
        "xl/strings.xml",
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>простая</t></si><si><r><t>бог</t></r><r><rPr><b/></rPr><t>атая</t></r><rPh><t>x</t></rPh></si></sst>)");
    // Row 2 is missing, so row numbers must come from the r attribute. The first three cells of
    // row 3 have no reference and take columns 1, 2 and 3 by their order.
    p.setEntry(
        "xl/sheets/data.xml",
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="inlineStr"><is><t>встроенная</t></is></c></row>)"
        R"(<row r="3"><c t="str"><f>A1</f><v>итог</v></c><c t="b"><v>1</v></c><c><v>3.25</v></c><c r="E3"/></row>)"
        R"(</sheetData></worksheet>)");
    p.save(tmp.path("other.xlsx"));
    const XlsxReader reader = XlsxReader::open(tmp.path("other.xlsx"));
    ASSERT_EQ(reader.sheetCount(), 1);
    const XlsxSheetValues& s = reader.sheet(0);
    EXPECT_EQ(s.name, QStringLiteral("Данные"));
    EXPECT_EQ(s.value(1, 1), QVariant(QStringLiteral("простая")));
    EXPECT_EQ(s.value(1, 2), QVariant(QStringLiteral("богатая")));
    EXPECT_EQ(s.value(1, 3), QVariant(QStringLiteral("встроенная")));
    // A cell with a formula gives its saved result, not the formula.
    EXPECT_EQ(s.value(3, 1), QVariant(QStringLiteral("итог")));
    EXPECT_EQ(s.value(3, 2), QVariant(true));
    EXPECT_EQ(s.value(3, 3), QVariant(3.25));
    EXPECT_FALSE(s.value(3, 5).isValid());
    // Three cells in row 1 and three in row 3. E3 has a reference but no value and is not stored.
    EXPECT_EQ(s.cells.size(), 6);
}

TEST(XlsxReader, CellReferences)
{
    EXPECT_EQ(parseCellReference("A1"), std::make_pair(1, 1));
    // Letters are digits in base 26 with A as 1: AB is 1 * 26 + 2 = 28. The result has the row
    // first, the reverse of the written order.
    EXPECT_EQ(parseCellReference("AB12"), std::make_pair(12, 28));
    EXPECT_EQ(parseCellReference("$C$3"), std::make_pair(3, 3));
    // Refused are a reference without a column, a row 0, and a column far beyond the last one of
    // the format, XFD.
    EXPECT_FALSE(parseCellReference("12").has_value());
    EXPECT_FALSE(parseCellReference("A0").has_value());
    EXPECT_FALSE(parseCellReference("ZZZZ1").has_value());
}
