/*
 * Checks how a computed indicator grid leaves the program: as number formats, as a workbook and as
 * a text document. A hand-made grid and its finished texts go in together; indicatorWorkbook turns
 * a text such as "4.60 ‰" back into a number with a format, while indicatorDocument keeps it as
 * text in tab-separated lines. The workbook is saved and read back through Python's openpyxl, so a
 * second implementation judges the file. The addresses and widths expected below follow from
 * bedsGrid, so a change there has to be carried into the tests.
 */
#include "support/openpyxlsheets.h"
#include "support/testsupport.h"

#include "indicators/indicatorcalculator.h"
#include "indicators/indicatoroutput.h"
#include "indicators/indicatorset.h"
#include "office/docxdocument.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// Beds, a rate with its suffix, a share, and a cell whose table could not be read.
IndicatorGrid bedsGrid()
{
    // Row 0 and column 0 hold the titles, so 2 rows and 5 columns leave one row of four cells,
    // keyed {row, column}. Titles and widths need one entry per column, heights one per row.
    IndicatorGrid grid;
    grid.columnCount = 5;
    grid.rowCount = 2;
    grid.columnTitles = {"", "Койки", "На 1000 населения", "Доля", "Прочее"};
    grid.rowTitles = {"", "Всего коек\r\nв районе"};
    grid.widths = {180, 71, 120, 64, 90};
    grid.heights = {40, 20};
    grid.cells = {{{1, 1}, "Ф30Т(1000)СТР1ГР3"},
                  {{1, 2}, "Ф30Т(1000)СТР1ГР3/НАСЕЛЕНИЕ0*1000; ‰"},
                  {{1, 3}, "Ф30Т(1000)СТР2ГР3/Ф30Т(1000)СТР1ГР3*100;%"},
                  {{1, 4}, "Ф99Т(1)СТР1ГР1"}};
    return grid;
}

// Written by hand in the form a calculation gives, so these tests need no database.
IndicatorValues bedsValues()
{
    IndicatorValues values;
    values.cells = {
        {{1, 1}, "941.00"}, {{1, 2}, "4.60 ‰"}, {{1, 3}, "37.9%"}, {{1, 4}, "Ф99Т(1)СТР1ГР1"}};
    return values;
}

} // namespace

TEST(IndicatorOutput, NumberFormatsCarryDecimalsAndSuffix)
{
    // The decimals become zeros after the point and the suffix a quoted literal. The quotes matter
    // for "%": a bare percent sign in a number format multiplies by 100, so 37.9 would show as
    // 3790%.
    const struct {
        int decimals;
        const char* suffix;
        const char* format;
    } cases[] = {
        {2, "", "0.00"},
        {0, "", "0"},
        {2, " ‰", "0.00\" ‰\""},
        {1, "%", "0.0\"%\""},
        {2, " \"к\"", "0.00\" \"\\\"\"к\"\\\""}, // quotes of the suffix escaped between texts
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownNumberFormat(c.decimals, QString::fromUtf8(c.suffix)),
                  QString::fromUtf8(c.format))
            << c.suffix;
}

// Read by another program: numbers where the grid computed numbers, shown as the grid shows
// them, the grid's widths, lines around every cell and the titles on every page.
TEST(IndicatorOutput, WorkbookHoldsNumbersWithTheGridsLook)
{
    const test::PythonReader openpyxl(QStringLiteral("openpyxl"));
    if (!openpyxl.available())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    // KDS_OFFICE_OUTPUT keeps the workbook for a look.
    QTemporaryDir dir;
    const QString keep = qEnvironmentVariable("KDS_OFFICE_OUTPUT");
    const QString path = QDir(keep.isEmpty() ? dir.path() : keep).filePath("indicators.xlsx");
    indicatorWorkbook("Свод", "Коечный фонд", bedsGrid(), bedsValues()).save(path);

    const QJsonObject sheet =
        test::readWithOpenpyxl(openpyxl, path)["sheets"].toArray().at(0).toObject();
    // Cells are looked up by address. The grid starts at B4, below the two heading lines, so grid
    // cell {1, 2} is found at D5.
    const QJsonObject cells = sheet["cells"].toObject();
    EXPECT_EQ(cells["A1"]["value"].toString(), "Свод");
    EXPECT_EQ(cells["A2"]["value"].toString(), "Коечный фонд");
    EXPECT_TRUE(cells["A2"]["bold"].toBool());
    EXPECT_EQ(cells["C4"]["value"].toString(), "Койки");
    // The title's "\r\n" has to arrive as a single "\n", the line break inside a cell.
    EXPECT_EQ(cells["B5"]["value"].toString(), "Всего коек\nв районе");

    const struct {
        const char* cell;
        const char* type;
        double number;
        const char* format;
    } expected[] = {
        {"C5", "n", 941, "0.00"},
        {"D5", "n", 4.6, "0.00\" ‰\""},
        {"E5", "n", 37.9, "0.0\"%\""},
        {"F5", "s", 0, "General"}, // what was left as text stays text
    };
    for (const auto& e : expected) {
        const QJsonObject c = cells[e.cell].toObject();
        EXPECT_EQ(c["type"].toString(), e.type) << e.cell;
        // The number of a text row in the table is a mere filler; the text of F5 is compared after
        // the loop.
        if (QLatin1String(e.type) == QLatin1String("n")) {
            EXPECT_DOUBLE_EQ(c["value"].toDouble(), e.number) << e.cell;
        }
        EXPECT_EQ(c["format"].toString(), QString::fromUtf8(e.format)) << e.cell;
        EXPECT_EQ(c["border"].toString(), "thin") << e.cell;
    }
    EXPECT_EQ(cells["F5"]["value"].toString(), "Ф99Т(1)СТР1ГР1");
    EXPECT_EQ(cells["B4"]["border"].toString(), "thin");

    // 180 and 120 pixels of the grid: 25 and 16 characters and a bit.
    const QJsonObject widths = sheet["widths"].toObject();
    EXPECT_NEAR(widths["B"].toDouble(), 25, 1);
    EXPECT_NEAR(widths["D"].toDouble(), 16.4, 1);
    EXPECT_TRUE(sheet["titleRows"].toString().endsWith("$4:$4"));
    EXPECT_TRUE(sheet["printArea"].toString().endsWith("$A$1:$F$5"));
    EXPECT_EQ(sheet["header"].toString(), "Свод - Коечный фонд");
}

TEST(IndicatorOutput, DocumentFitsItsColumnsAndTurnsWideGridsAcross)
{
    // Just the column count and the widths are cut; titles and cells of columns 3 and 4 stay in
    // the grid. The expected line with three fields shows that columnCount decides what is
    // written, and that the line break of the title becomes a blank here.
    IndicatorGrid narrow = bedsGrid();
    narrow.columnCount = 3;
    narrow.widths = {120, 64, 64};
    const TabularDocument small = indicatorDocument("Свод", "Коечный фонд", narrow, bedsValues());
    EXPECT_TRUE(small.fitColumns);
    EXPECT_FALSE(small.landscape);
    EXPECT_EQ(small.tableLines.value(1), "Всего коек в районе\t941.00\t4.60 ‰");

    IndicatorGrid wide = bedsGrid();
    // Titles and widths grow together to match the column count of 9. The widths then add up to
    // 525 + 4 * 120 = 1005 pixels, against 248 in the narrow grid.
    for (int c = 5; c < 9; ++c) {
        wide.columnTitles << QStringLiteral("Графа %1").arg(c);
        wide.widths << 120;
    }
    wide.columnCount = 9;
    const TabularDocument across = indicatorDocument("Свод", "Коечный фонд", wide, bedsValues());
    EXPECT_TRUE(across.landscape);
    EXPECT_EQ(buildTabularDocument(across).orientation(1), PageOrientation::Landscape);
}
