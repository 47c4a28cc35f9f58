#include "printfixture.h"

#include "common/kdserror.h"
#include "forms/formworkbook.h"
#include "office/xlsxreader.h"
#include "office/xlsxworkbookwriter.h"
#include "office/zippackage.h"
#include "storage/sql.h"
#include "support/openpyxlsheets.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

using namespace kds;

namespace {

class FormWorkbookTest : public test::PrintFixture {
protected:
    // The title's own cell is also the start of its merged area, so column and row are bound
    // twice. The arguments ec and er are the last column and row, not counts: (2, 1, 4, 1) covers
    // three cells of one row. The insert is positional, so the values must keep the column order
    // of the titles table.
    void addTitle(int table, int column, int row, int ec, int er, const QString& text,
                  const QString& tchars = "CC00", bool bold = false)
    {
        sql::exec(state.mainDb(),
                  "INSERT INTO titles VALUES (?, ?, ?, ?, ?, ?, ?, 'Arial', 9, ?, 0, ?, ?)",
                  {table, column, row, column, row, ec, er, bold ? 1 : 0, tchars, text});
    }
    void addWidth(int table, int column, double width)
    {
        sql::exec(state.mainDb(), "INSERT INTO columns VALUES (?, ?, ?)", {table, column, width});
    }

    // The text follows the caption in cell (1, 1), and the id selects whose titles and figures are
    // read.
    WorkbookTable table1() const { return {QStringLiteral("(1000) - Таблица (1000)"), t1}; }

    // The workbook saved and read back, with the XML of its first sheet and its styles.
    XlsxReader saved(const XlsxWorkbookWriter& book, QByteArray* sheetXml = nullptr,
                     QByteArray* styles = nullptr)
    {
        // The name is fixed, so a second call in one case replaces the first file. Saving must
        // come before both reads below.
        const QString path = out("book.xlsx");
        book.save(path);
        const ZipPackage zip = ZipPackage::read(path);
        // A null pointer means the case does not need this part.
        if (sheetXml)
            *sheetXml = zip.entry("xl/worksheets/sheet1.xml");
        if (styles)
            *styles = zip.entry("xl/styles.xml");
        return XlsxReader::open(path);
    }
};

TEST(SheetColumnWidth, ConvertsStoredWidthsAndKeepsNarrowColumnsVisible)
{
    // The pairs fit (stored - 3.75) / 5.25, rounded and never below 1. 100 gives 18.33 and so 18,
    // 11.625 gives exactly 1.5 and so 2, while 3.75, 0 and -20 would give nothing or less and are
    // raised to 1.
    const struct {
        double stored;
        double characters;
    } cases[] = {{100, 18}, {30, 5}, {11.625, 2}, {3.75, 1}, {0, 1}, {-20, 1}, {530, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(formSheetColumnWidth(c.stored), c.characters) << c.stored;
}

TEST_F(FormWorkbookTest, TableSheetHasTitlesMergesFormatsAndFiguresAtStorageCoordinates)
{
    // A title over layout columns 2..4 of row 1, stored twice; a turned, indented one below.
    addTitle(t1, 2, 1, 4, 1, QStringLiteral("Койки%1 всего").arg(QChar(3)), "TL12", true);
    // The exact duplicate must not add a second merge of the same cells.
    addTitle(t1, 2, 1, 4, 1, QStringLiteral("Койки%1 всего").arg(QChar(3)), "TL12", true);
    addTitle(t1, 1, 2, 1, 4, QStringLiteral("Строки"), "XQ10");
    // Layout columns 4 and 1 are sheet columns 5 and 2, where the width checks below look.
    addWidth(t1, 4, 100);
    addWidth(t1, 1, 2);
    // Layout row 2 is sheet row 3, so that row must carry the height 31.5.
    sql::exec(state.mainDb(), "INSERT INTO rows VALUES (?, 2, 31.5)", {t1});
    // addStored takes storage coordinates, column first, and they equal the sheet coordinates:
    // this figure is expected in E7.
    addStored(a, t1, 5, 7, 42.5);
    addStored(b, t1, 5, 6, 9); // another institution
    addStored(a, t1, 4, 6, 8); // another year
    // The row is picked by its figure, so 8 must stay unique among the figures of this case.
    sql::exec(state.dataDb(), "UPDATE data SET year = 2023 WHERE data = 8");

    XlsxWorkbookWriter book;
    XlsxSheet& sheet = book.addSheet();
    fillTableSheet(state, sheet, table1(), a, "A", "data");
    QByteArray xml, styles;
    const XlsxReader reader = saved(book, &xml, &styles);
    const XlsxSheetValues& s = reader.sheet(0);

    EXPECT_EQ(s.text(1, 1), "A - (1000) - Таблица (1000)");
    EXPECT_EQ(s.text(2, 3), "Койки: всего");
    ASSERT_EQ(s.merges.size(), size_t(2));
    // A range is first row, first column, last row, last column. Layout columns 2..4 of row 1
    // become sheet columns 3..5 of row 2.
    EXPECT_EQ(std::count(s.merges.begin(), s.merges.end(), XlsxRange{2, 3, 2, 5}), 1)
        << "three columns, merged once";
    EXPECT_EQ(std::count(s.merges.begin(), s.merges.end(), XlsxRange{3, 2, 5, 2}), 1);
    EXPECT_EQ(s.value(7, 5).toDouble(), 42.5) << "storage column 5, row 7";
    EXPECT_FALSE(s.value(6, 5).isValid());
    EXPECT_FALSE(s.value(6, 4).isValid()) << "figures of another year stay out";
    // Width 100 gives 18 characters in the sheet column of layout column 4; 2 is clamped to 1.
    EXPECT_TRUE(xml.contains("<col min=\"5\" max=\"5\" width=\"18.")) << xml.constData();
    // The dot after the 1 lets the fraction vary but rules out widths such as 10 or 18.
    EXPECT_TRUE(xml.contains("<col min=\"2\" max=\"2\" width=\"1.")) << xml.constData();
    EXPECT_TRUE(xml.contains("<row r=\"3\" spans=\"1:5\" ht=\"31.5\"")) << xml.constData();
    // Top and left, bold, text format, wrapped; the second title: turned, indent 2, and the
    // unknown letters leave the alignment alone.
    EXPECT_TRUE(styles.contains("<alignment horizontal=\"left\" vertical=\"top\" indent=\"2\" "
                                "textRotation=\"90\" wrapText=\"1\"/>"))
        << styles.constData();
    // "XQ10" gives only the rotation: X and Q set no horizontal or vertical alignment, and the
    // final 0 adds no indent.
    EXPECT_TRUE(styles.contains("<alignment textRotation=\"90\" wrapText=\"1\"/>"))
        << styles.constData();
    EXPECT_TRUE(styles.contains("formatCode=\"@\""));
    // Lines from (2, 2) to the end of the used range: the figure's cell has them.
    EXPECT_TRUE(xml.contains("<c r=\"E7\" s=\"")) << xml.constData();
}

TEST_F(FormWorkbookTest, OverlappingTitleAreasNeverGiveOverlappingMerges)
{
    // On the sheet the areas are C2:E2 and D2:F3, so they share D2 and E2.
    addTitle(t1, 2, 1, 4, 1, "Шире");
    addTitle(t1, 3, 1, 5, 2, "Поверх");
    XlsxWorkbookWriter book;
    fillTableSheet(state, book.addSheet(), table1(), a, "A", "data");
    const XlsxReader reader = saved(book);
    const XlsxSheetValues& s = reader.sheet(0);
    // Two ranges overlap exactly when both their row spans and their column spans meet. Each pair
    // is compared once, and the number of merges is left open.
    for (size_t i = 0; i < s.merges.size(); ++i)
        for (size_t j = i + 1; j < s.merges.size(); ++j) {
            const XlsxRange& m = s.merges[i];
            const XlsxRange& n = s.merges[j];
            EXPECT_FALSE(m.firstRow <= n.lastRow && n.firstRow <= m.lastRow
                         && m.firstColumn <= n.lastColumn && n.firstColumn <= m.lastColumn);
        }
    // The later title keeps its text although its first cell lies inside the earlier area.
    EXPECT_EQ(s.text(2, 4), "Поверх");
}

TEST_F(FormWorkbookTest, FormWorkbookHasOneSheetPerTableInTreeOrder)
{
    addFigure(a, t2, 3, 1, 8);
    // The lower-case name must find the form, and name() gives the stored spelling.
    const WorkbookForm form = workbookForm(state, "ф30");
    EXPECT_EQ(form.name(), "Ф30");
    ASSERT_EQ(form.tables.size(), 2);
    XlsxWorkbookWriter book;
    QStringList status;
    // The callback receives the caption and table number for each sheet, in sheet order.
    fillFormWorkbook(state, book, form, a, "A", "data",
                     [&](const QString& text) { status << text; });
    const XlsxReader reader = saved(book);
    EXPECT_EQ(reader.sheetNames(), (QStringList{"(1000)", "(2000)"}));
    EXPECT_EQ(status, (QStringList{"A - (1000)", "A - (2000)"}));
    EXPECT_EQ(reader.sheet(1).value(3, 4).toDouble(), 8);
    // An unknown form is an error, not an empty workbook.
    EXPECT_THROW(workbookForm(state, "Ф99"), KdsError);
}

// Read by another program, as a spreadsheet prints it: a wide table on one landscape page
// across, a tall one portrait, each with its column titles on every page and its caption in
// the header; the old program's "Arial Cyr" is written as "Arial", what is stored unchanged.
TEST_F(FormWorkbookTest, EveryTableSheetPrintsOnePageWideWithItsTitlesOnEveryPage)
{
    const test::PythonReader openpyxl(QStringLiteral("openpyxl"));
    if (!openpyxl.available())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    const int wide = addTable(f30, "(3000)", 12, 6, 1, 2);
    const int tall = addTable(f30, "(4000)", 3, 80, 1, 3);
    for (int c = 1; c <= 12; ++c)
        addWidth(wide, c, 120);
    sql::exec(state.mainDb(),
              "INSERT INTO titles VALUES (?, 1, 1, 1, 1, 1, 1, 'Arial Cyr', 9, 1, 0, 'CC00', "
              "'Наименование & код')",
              {wide});
    XlsxWorkbookWriter book;
    fillTableSheet(state, book.addSheet(), {QStringLiteral("(3000) - Широкая"), wide}, a, "A",
                   "data");
    fillTableSheet(state, book.addSheet(), {QStringLiteral("(4000) - Длинная"), tall}, a, "A",
                   "data");
    const QString path = out("printed.xlsx");
    book.save(path);
    const QJsonArray sheets = test::readWithOpenpyxl(openpyxl, path)["sheets"].toArray();
    ASSERT_EQ(sheets.size(), 2);

    struct Expected {
        const char* orientation;
        const char* titleRows;
        const char* printArea;
    };
    const Expected expected[] = {{"landscape", "$2:$3", "$A$1:$M$7"},
                                 {"portrait", "$2:$4", "$A$1:$D$81"}};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject sheet = sheets.at(i).toObject();
        SCOPED_TRACE(sheet["name"].toString().toStdString());
        EXPECT_EQ(sheet["orientation"].toString(), expected[i].orientation);
        EXPECT_EQ(sheet["paper"].toInt(), 9) << "A4";
        EXPECT_TRUE(sheet["fitToPage"].toBool());
        EXPECT_EQ(sheet["fitToWidth"].toInt(), 1);
        EXPECT_EQ(sheet["fitToHeight"].toInt(), 0) << "as many pages down as it takes";
        EXPECT_TRUE(sheet["titleRows"].toString().endsWith(expected[i].titleRows))
            << sheet["titleRows"].toString().toStdString();
        EXPECT_TRUE(sheet["printArea"].toString().endsWith(expected[i].printArea))
            << sheet["printArea"].toString().toStdString();
        EXPECT_EQ(sheet["margins"].toArray(), (QJsonArray{0.25, 0.25, 0.75, 0.75}));
        EXPECT_EQ(sheet["footer"].toString(), "Страница &P из &N");
    }
    EXPECT_EQ(sheets.at(0)["header"].toString(), "A - (3000) - Широкая");
    const QJsonObject title = sheets.at(0)["cells"]["B2"].toObject();
    EXPECT_EQ(title["value"].toString(), "Наименование & код");
    EXPECT_EQ(title["font"].toString(), "Arial");
    EXPECT_TRUE(title["bold"].toBool());
    EXPECT_EQ(sql::scalar(state.mainDb(), "SELECT fontname FROM titles WHERE \"table\" = ?", {wide})
                  .toString(),
              "Arial Cyr");
}

TEST_F(FormWorkbookTest, ShortNameIsTheLastLineOfTheFullName)
{
    // Each line is a full name, a tab and a short name. "Больница" occurs twice and the later line
    // wins, while "Больница 2" must not match it as a prefix. A name with an empty short name or
    // without a tab still counts as found.
    const QStringList lines{"Больница\tБ1", "Поликлиника\t", "Больница\tБ2", "Больница 2\tX",
                            "Без табуляции"};
    EXPECT_EQ(lookUpShortName(lines, "Больница").shortName, "Б2");
    EXPECT_TRUE(lookUpShortName(lines, "Поликлиника").found);
    EXPECT_TRUE(lookUpShortName(lines, "Поликлиника").shortName.isEmpty());
    EXPECT_TRUE(lookUpShortName(lines, "Без табуляции").found);
    EXPECT_FALSE(lookUpShortName(lines, "больница").found) << "exact match only";
}

TEST_F(FormWorkbookTest, TableOfIncludedNamesSheetsByUnitOrShortNameInReverseOrder)
{
    // Excel allows 31 characters in a sheet name, yet here a name of 31 already goes to the short
    // names and one of 30 is used as it is. The brackets in the last name are not allowed in sheet
    // names.
    const QString thirty(30, u'Ж');
    const QString withShort = QString(31, u'К');
    const QString emptyShort = QString(31, u'П');
    const QString missing = QString(31, u'М');
    const QString refused = QStringLiteral("Отдел [1]");
    QList<int> ids;
    for (const QString& name : {thirty, withShort, emptyShort, missing, refused})
        ids << addUnit(name, 1);
    const int unnamed = addUnit("", 1);
    addFigure(ids.at(0), t1, 3, 1, 5);
    state.mode = QStringLiteral("Svod");
    // The unnamed unit and the unknown id 999 get no sheet, so seven ids give five sheets.
    state.selection = QStringLiteral("%1,%2,%3,%4,%5,%6,999")
                          .arg(ids.at(0))
                          .arg(ids.at(1))
                          .arg(ids.at(2))
                          .arg(unnamed)
                          .arg(ids.at(3))
                          .arg(ids.at(4));
    const QStringList lines{withShort + "\tКороткое", emptyShort + "\t"};
    // Answers are used in the order they are pushed: the first is for the unit with an empty short
    // name, the second for the unit absent from the list.
    prompt.push(QStringLiteral("Пустое"));
    prompt.push(QStringLiteral("Нет:в списке")); // refused by the format
    XlsxWorkbookWriter book;
    const WorkbookForm form = workbookForm(state, "Ф30");
    fillTableOfIncluded(state, book, form, form.tables.at(0), lines);
    const XlsxReader reader = saved(book);
    // Units come out last to first. The refused answer and the bracketed name fall back to "Лист1"
    // and "Лист2".
    EXPECT_EQ(reader.sheetNames(), (QStringList{"Лист2", "Лист1", "Пустое", "Короткое", thirty}));
    // Index 4 is the first selected unit, because of the reversed order.
    EXPECT_EQ(reader.sheet(4).value(3, 4).toDouble(), 5);
    EXPECT_EQ(reader.sheet(4).text(1, 1), thirty + " - Ф30 - (1000) - Таблица (1000)");

    const QString reminder = QStringLiteral(
        "Пожалуйста, не забудьте подкорректировать список сокращенных наименований!");
    // Each of the two questions is followed by the reminder. The bracketed name is short enough to
    // cause no question.
    ASSERT_EQ(prompt.shown().size(), 4);
    EXPECT_EQ(prompt.shown().at(0).caption, "Не задано сокращенное наименование МО");
    EXPECT_EQ(prompt.shown().at(0).text, "Не задано сокращенное наименование для\n" + emptyShort);
    EXPECT_EQ(prompt.shown().at(1).text, reminder);
    EXPECT_EQ(prompt.shown().at(2).text,
              missing + "\nотсутствует в списке сокращенных наименований");
    EXPECT_EQ(prompt.shown().at(3).text, reminder);
}

TEST_F(FormWorkbookTest, FormOfIncludedWritesAWorkbookPerNamedUnitInsideTheFolder)
{
    // Used unchanged in a path, this name would climb out of the folder.
    const int odd = addUnit("../Отдел/../x", 1);
    addFigure(odd, t1, 2, 1, 3);
    state.mode = QStringLiteral("Svod");
    state.selection = QStringLiteral("%1,%2,12345").arg(a).arg(odd);
    const QString folder = out("each");
    QDir().mkpath(folder);
    const QStringList written = exportFormOfIncluded(state, workbookForm(state, "Ф30"), folder);
    // The unknown id 12345 produces no file.
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(QFileInfo(written.at(0)).fileName(), "Ф30 - A.xlsx");
    for (const QString& path : written)
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
    const XlsxReader second = XlsxReader::open(written.at(1));
    EXPECT_EQ(second.sheet(0).value(3, 3).toDouble(), 3);
    // The cleaned name is for the file alone; the heading keeps the unit's name as stored.
    EXPECT_EQ(second.sheet(0).text(1, 1), "../Отдел/../x - Ф30 - (1000) - Таблица (1000)");
}

TEST_F(FormWorkbookTest, IncomingReportsReadTheirFiguresFromReportData)
{
    sql::exec(state.mainDb(), "INSERT INTO reports (id, report, net, include, ind) VALUES "
                              "(70, 'Район', 0, '', 1)");
    addFigure(70, t1, 2, 2, 11, "repdata");
    // Graph 2, row 3 would appear in cell (5, 3), which must stay empty.
    addFigure(70, t1, 2, 3, 4); // an institution with the same id is not the report
    // In this mode the selected ids are looked up among the reports, not the institutions.
    state.mode = QStringLiteral("Terrain");
    state.selection = QStringLiteral("70");
    const QList<IncludedUnit> units = includedUnits(state);
    ASSERT_EQ(units.size(), 1);
    EXPECT_EQ(units.at(0).name, "Район");
    EXPECT_EQ(includedFiguresTable(state), "repdata");
    XlsxWorkbookWriter book;
    fillFormWorkbook(state, book, workbookForm(state, "Ф30"), 70, "Район - Ф30",
                     includedFiguresTable(state));
    const XlsxReader reader = saved(book);
    const XlsxSheetValues& s = reader.sheet(0);
    EXPECT_EQ(s.value(4, 3).toDouble(), 11);
    EXPECT_FALSE(s.value(5, 3).isValid());
}

} // namespace
