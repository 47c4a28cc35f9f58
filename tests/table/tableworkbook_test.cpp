/*
 * Checks how a table travels between the database, Excel workbooks and exchange files. The fixture
 * stores a header table with figures, and the tests write it to a sheet, read the sheet back, or
 * run the window's menu commands with queued prompt answers. Results are read from the saved file,
 * the stored figures, the audit trail and the list of paths passed to a recording viewer. The
 * viewer, the office settings and the remembered open workbook are shared by the whole program, so
 * the fixture replaces them before each test and restores or clears them afterwards. Loads are
 * checked as all or nothing: a bad cell, line or missing sheet leaves the figures alone.
 */
#include "tablefixture.h"

#include "common/kdserror.h"
#include "common/textfile.h"
#include "office/documentviewer.h"
#include "office/officeconverter.h"
#include "office/officesettings.h"
#include "office/xlsxreader.h"
#include "office/xlsxworkbookwriter.h"
#include "shell/programstate.h"
#include "storage/programhome.h"
#include "storage/sql.h"
#include "support/audittrail.h"
#include "table/tablecanvas.h"
#include "table/tableeditorwindow.h"
#include "table/tableworkbook.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace kds {
namespace {

using test::TableFixture;

// Stands in for the real viewer, so no program is started and the tests can count what would have
// been opened. It keeps a reference to the caller's list, which must outlive it.
class RecordingViewer : public DocumentViewer {
public:
    explicit RecordingViewer(QStringList& shown) : m_shown(shown) {}
    void show(const QString& path) override { m_shown << path; }

private:
    QStringList& m_shown;
};

// The header table of the fixture (two title columns, three header rows: graphs 3 ... 6 over
// data rows 1 ... 3), its output folder and a viewer that records what it is asked to show.
class TableWorkbook : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The open workbook is remembered outside the fixture. Clearing it here and in TearDown
        // keeps a test from adding its sheet to a workbook left by another.
        forgetOpenWorkbook();
        OfficeSettings settings = officeSettings();
        // Copied before the output folder is changed, so that TearDown can put the original
        // settings back. The new folder lies in the temporary home.
        m_savedSettings = settings;
        settings.outputDir = f.tempHome().path("out");
        setOfficeSettings(settings);
        // Hands over the recording viewer and keeps the one it replaces, which TearDown gives
        // back.
        m_previousViewer = setDocumentViewer(std::make_unique<RecordingViewer>(shown));
        form = f.addForm("Ф30", "Сведения");
        // Four graphs and three data rows, which with the titles make six layout columns and six
        // rows. Storage coordinates are one higher, so the data cells run over columns 4 ... 7 and
        // rows 5 ... 7.
        table = f.addHeaderTable(form, "(1000)", 4, 3);
        // A width this small becomes 0 on the sheet, which the layout test looks for in sheet
        // column 7.
        f.setWidth(table, 6, 3);
        sql::exec(f.main(), "UPDATE rows SET height = 20 WHERE \"table\" = ? AND \"row\" = 4",
                  {table});
        f.addFigure(table, 4, 5, 125); // data row 1, graph 3
        f.addFigure(table, 7, 7, 2.5); // data row 3, graph 6
        f.addFigure(table, 5, 6, -40); // data row 2, graph 4
        f.addFigure(table, 9, 9, 77);  // outside the table: left out
        // A broken header record whose region overlaps the one over graphs 3 ... 5.
        f.addTitle(table, 6, 1, 5, 1, 6, 1, "лишний");
        f.rebuildCatalogues();
    }
    void TearDown() override
    {
        // The recording viewer refers to the fixture's list of paths, so it is taken out here
        // while that list still exists.
        setDocumentViewer(std::move(m_previousViewer));
        setOfficeSettings(m_savedSettings);
        forgetOpenWorkbook();
    }

    // Reads the table again on each call, so a test can change its copy without affecting the
    // stored figures or another test's content.
    TableSheetContent content() const
    {
        return readTableSheetContent(programState(), table, "Больница №1");
    }

    std::unique_ptr<TableEditorWindow> open()
    {
        auto w = std::make_unique<TableEditorWindow>();
        w->setTable(test::f30Table(form));
        w->setWindowTitle("2024 - Тест - Годовой: Больница №1");
        w->show();
        return w;
    }

    TableFixture f;
    int form = 0;
    int table = 0;
    QStringList shown;

private:
    OfficeSettings m_savedSettings;
    std::unique_ptr<DocumentViewer> m_previousViewer;
};

TEST(SheetColumnWidth, IsTheStoredWidthInCharacterUnitsNeverBelowZero)
{
    struct Case {
        double stored;
        double sheet;
    };
    // Stored widths of 3, 3.75 and 0 all give 0, where Excel has no use for a negative width. The
    // expected results are whole numbers, so they can be compared exactly.
    for (const Case& c : {Case{48, 8}, Case{3, 0}, Case{3.75, 0}, Case{100, 18}, Case{0, 0}})
        EXPECT_EQ(sheetColumnWidth(c.stored), c.sheet) << c.stored;
}

TEST_F(TableWorkbook, SheetLaysTheTableOutAsItIsPrinted)
{
    // The test looks at the saved file through the reader and not at the writer's objects, so what
    // is checked has gone through the .xlsx format.
    const QString path = writeNewTableWorkbook("Ф30(1000)", content());
    const XlsxReader book = XlsxReader::open(path);
    ASSERT_EQ(book.sheetNames(), QStringList{"Ф30(1000)"});
    const XlsxSheetValues& s = book.sheet(0);
    EXPECT_EQ(s.text(1, 1), "Больница №1");
    // fixcols 2, fixrows 3: frozen at row 5, column 4.
    ASSERT_TRUE(s.frozenAt.has_value());
    // Given as row and column of the first cell that scrolls. Sheet row 1 holds the institution
    // and rows 2 ... 4 the header, so the data begin at row 5; the two title columns are 2 and 3,
    // so they begin at column 4.
    EXPECT_EQ(*s.frozenAt, (std::pair<int, int>{5, 4}));
    // Titles at (R + 1, C + 1), the stored code 3 shown as a colon; the three records of the
    // header region over graphs 3 ... 5 give one merge.
    EXPECT_EQ(s.text(2, 2), "Наименование показателя");
    EXPECT_EQ(s.text(2, 4), "Всего: в том числе");
    EXPECT_EQ(s.text(4, 7), "6");
    EXPECT_EQ(s.text(5, 2), "Показатель 1");
    int headerMerges = 0;
    for (const XlsxRange& m : s.merges)
        if (m.firstRow == 2 && m.firstColumn == 4) {
            ++headerMerges;
            // First row, first column, last row, last column: layout columns 3 ... 5 in header row
            // 1, each shifted by one. Counting the matches also catches a merge written once per
            // title record.
            EXPECT_EQ(m, (XlsxRange{2, 4, 2, 6}));
        }
    EXPECT_EQ(headerMerges, 1);
    // The broken record would have become columns 6 ... 7 of row 2 and shared column 6 with the
    // merge above.
    for (const XlsxRange& m : s.merges)
        EXPECT_FALSE(m.firstRow == 2 && m.lastColumn == 7) << "the overlapping region is left out";
    EXPECT_TRUE(std::find(s.merges.begin(), s.merges.end(), XlsxRange{2, 2, 4, 2})
                != s.merges.end())
        << "the corner title over three header rows";
    // Figures at their storage coordinates; the one outside the table is not written.
    EXPECT_EQ(s.value(5, 4).toDouble(), 125);
    EXPECT_EQ(s.value(6, 5).toDouble(), -40);
    EXPECT_EQ(s.value(7, 7).toDouble(), 2.5);
    EXPECT_FALSE(s.value(9, 9).isValid());
    // Widths: 45 points -> 8 characters (the file keeps the character width and its padding),
    // 3 points -> 0.
    EXPECT_NEAR(s.columnWidths.value(5), 8.7, 0.1);
    // The default of -1 tells a width that was not stored from a stored 0, which is what this line
    // has to prove.
    EXPECT_EQ(s.columnWidths.value(7, -1), 0);
    // Sheet row 5 is layout row 4, whose height SetUp changed to 20.
    EXPECT_EQ(s.rowHeights.value(5), 20);
}

TEST_F(TableWorkbook, OutputLoadedBackGivesTheSameFiguresAndAnEmptyCellDeletesItsFigure)
{
    TableSheetContent written = content();
    // The user empties the cell of data row 2, graph 4 before loading the sheet back.
    written.figures.removeIf([](const TableFigure& f) { return f.column == 5 && f.row == 6; });
    const QString path = writeNewTableWorkbook("Ф30(1000)", written);
    const XlsxReader book = XlsxReader::open(path);
    // The name is given in lower case although the sheet was written with a capital letter, so the
    // lookup must ignore case. The dereference relies on the sheet being found.
    const QList<TableFigure> loaded =
        readTableSheetFigures(*book.findSheet("ф30(1000)"), written.table);
    // An empty cell has to come back as 0 and not be skipped, because that 0 is what makes the
    // replacement delete the figure of -40 still in the database.
    EXPECT_EQ(loaded.size(), 4 * 3) << "every data cell, empty ones as 0";
    replaceTableFigures(programState(), table, loaded);
    // The figure at (9, 9) is gone as well, though no cell of the sheet stands for it: the
    // replacement covers the table's stored figures and not just the cells it was handed.
    EXPECT_EQ(f.figures(table), (QStringList{"4,5=125", "7,7=2.5"}));
}

TEST_F(TableWorkbook, ANonNumberIsRefusedNamingItsCellAndTheFiguresStay)
{
    const QStringList before = f.figures(table);
    XlsxWorkbookWriter book;
    XlsxSheet& sheet = addTableSheet(book, "Ф30(1000)", content());
    // Overwrites the number -40 at row 6, column 5, which Excel calls E6. The remaining cells are
    // valid, so the check below shows that one bad cell stops the whole load.
    sheet.setText(6, 5, "12а"); // data row 2, graph 4
    const QString path = f.tempHome().path("broken.xlsx");
    book.save(path);

    auto w = open();
    f.prompt().push(path);
    w->menuAction("Подгрузить таблицу/Подгрузить из Excel")->trigger();
    ASSERT_EQ(f.prompt().messages().size(), 1);
    EXPECT_EQ(f.prompt().messages().last(),
              "Лист \"Ф30(1000)\", ячейка E6: \"12а\" не является числом. Цифры таблицы не "
              "изменены");
    EXPECT_EQ(f.figures(table), before);
}

TEST_F(TableWorkbook, LoadFromExcelReplacesTheFiguresShown)
{
    XlsxWorkbookWriter book;
    // The table's sheet is second, so a load that simply took the first sheet would fail here.
    book.addSheet().setNumber(1, 1, 1); // another sheet first
    TableSheetContent c = content();
    c.figures = {TableFigure{6, 6, 30}, TableFigure{4, 7, 1.5}};
    addTableSheet(book, "ф30(1000)", c);
    const QString path = f.tempHome().path("load.xlsx");
    book.save(path);

    auto w = open();
    // Moves off the first data cell, so that the position checked after the load shows that
    // loading sets it back there.
    w->selectCell(1, 1);
    f.prompt().push(path);
    w->menuAction("Подгрузить таблицу/Подгрузить из Excel")->trigger();
    EXPECT_TRUE(f.prompt().messages().isEmpty()) << f.prompt().messages().join("|").toStdString();
    EXPECT_EQ(f.figures(table), (QStringList{"4,7=1.5", "6,6=30"}));
    EXPECT_EQ(w->figures().value(6, 6), 30);
    EXPECT_EQ(w->positionText(), "Строка 1, Графа 3");
    // Reads the trail afresh on each call and sorts it, so the order in which the changes were
    // recorded does not matter.
    const auto trail = [this] {
        QStringList out = test::auditTrail(f.data(), programState().currentUnit);
        out.sort();
        return out;
    };
    QStringList expected;
    // Column, row, then old and new value, with nothing on the missing side. None of the four old
    // figures is in the sheet, so each is recorded as removed, followed by the two new ones.
    for (const char* change :
         {"4/5:125>-", "5/6:-40>-", "7/7:2.5>-", "9/9:77>-", "4/7:->1.5", "6/6:->30"})
        expected << QString("Подгрузить из Excel|%1/%2").arg(table).arg(change);
    expected.sort();
    EXPECT_EQ(trail(), expected);
    // The event keeps the file's name without its folder.
    EXPECT_EQ(sql::scalar(f.data(), "SELECT detail FROM figure_events").toString(), "load.xlsx");
    f.prompt().push(path);
    w->menuAction("Подгрузить таблицу/Подгрузить из Excel")->trigger();
    // The loaded values equal the stored ones, so no entry is added to the trail.
    EXPECT_EQ(trail(), expected) << "the same workbook again changes nothing";

    // A workbook without the table's sheet changes nothing and says so.
    XlsxWorkbookWriter other;
    // The 99 stands where graph 3 of data row 1 would be, so it would show among the figures if
    // another sheet were used in place of the missing one.
    other.addSheet().setNumber(5, 4, 99);
    other.save(f.tempHome().path("other.xlsx"));
    f.prompt().push(f.tempHome().path("other.xlsx"));
    w->menuAction("Подгрузить таблицу/Подгрузить из Excel")->trigger();
    EXPECT_TRUE(f.prompt().messages().last().contains("нет листа \"Ф30(1000)\""));
    EXPECT_EQ(f.figures(table), (QStringList{"4,7=1.5", "6,6=30"}));
    EXPECT_EQ(trail(), expected);
}

TEST_F(TableWorkbook, AWorkbookSavedByLibreOfficeLoadsBack)
{
    const OfficeConverter converter;
    // Skipped, not failed, on a machine without LibreOffice, as the test needs the real program.
    if (!converter.isAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString ours = writeNewTableWorkbook("Ф30(1000)", content());
    // The converted file goes to a temporary folder of its own, apart from the .xlsx it is made
    // from, and the folder is removed at the end of the test.
    QTemporaryDir saved;
    const QString theirs = converter.convert(ours, "xlsx", saved.path());
    ASSERT_NE(QFileInfo(theirs).size(), QFileInfo(ours).size()) << "a file of LibreOffice's own";
    const XlsxReader book = XlsxReader::open(theirs);
    const XlsxSheetValues* sheet = book.findSheet("Ф30(1000)");
    ASSERT_NE(sheet, nullptr);
    // LibreOffice run headless keeps no view settings (frozen panes); the values it keeps.
    EXPECT_NEAR(sheet->columnWidths.value(4), 8.7, 0.1);
    // Clears the stored figures first, so that the ones checked below can have come only from the
    // converted file.
    sql::exec(f.data(), "DELETE FROM data");
    replaceTableFigures(programState(), table, readTableSheetFigures(*sheet, content().table));
    EXPECT_EQ(f.figures(table), (QStringList{"4,5=125", "5,6=-40", "7,7=2.5"}));
}

TEST_F(TableWorkbook, ExistingFileKeepsItsOtherSheetsAfterTellingWhatIsLost)
{
    XlsxWorkbookWriter theirs;
    XlsxSheet& data = theirs.addSheet();
    theirs.renameSheet(data, "Данные");
    data.setText(1, 1, "Итого");
    data.setNumber(2, 1, 17);
    data.merge({1, 1, 1, 3});
    // Text, number, merge and width are the kinds of content checked on this sheet after the
    // rewrite. Formatting is what the question warns about instead.
    data.setColumnWidth(2, 20);
    XlsxSheet& old = theirs.addSheet();
    theirs.renameSheet(old, "Ф30(1000)");
    old.setNumber(5, 4, 1);
    const QString path = f.tempHome().path("их книга.xlsx");
    theirs.save(path);

    auto w = open();
    // The answers are used in order: first the chosen file, then the reply to the question.
    f.prompt().push(path);
    f.prompt().push(false);
    w->menuAction("В Excel/В существующий файл")->trigger();
    ASSERT_EQ(f.prompt().questions().size(), 1);
    const QString question = f.prompt().questions().last();
    EXPECT_TRUE(question.contains("уже есть в книге и будет заменен"));
    EXPECT_TRUE(question.contains("шрифты, рамки, заливку и форматы чисел"));
    // The old sheet held 1 in this cell and the table would put 125 there, so the value tells
    // whether the file was written.
    EXPECT_EQ(XlsxReader::open(path).sheet(1).value(5, 4).toDouble(), 1) << "No: unchanged";

    f.prompt().push(path);
    f.prompt().push(true);
    w->menuAction("В Excel/В существующий файл")->trigger();
    const XlsxReader book = XlsxReader::open(path);
    // The replaced sheet stays in second place and is not added again at the end.
    EXPECT_EQ(book.sheetNames(), (QStringList{"Данные", "Ф30(1000)"}));
    const XlsxSheetValues& kept = book.sheet(0);
    EXPECT_EQ(kept.text(1, 1), "Итого");
    EXPECT_EQ(kept.value(2, 1).toDouble(), 17);
    EXPECT_EQ(kept.merges, (std::vector<XlsxRange>{{1, 1, 1, 3}}));
    EXPECT_NEAR(kept.columnWidths.value(2), 20.7, 0.1);
    EXPECT_EQ(book.sheet(1).value(5, 4).toDouble(), 125) << "the table replaced the old sheet";
    // One path after two attempts: the refused one opened nothing.
    EXPECT_EQ(shown, QStringList{path});
    EXPECT_EQ(f.prompt().messages().last(), "Вывод таблицы завершен. Ждите открытия Excel...");

    // A legacy workbook is not rewritten as .xlsx under its old name.
    const QString legacy = f.tempHome().path("старая.xls");
    // The copy has the same .xlsx content under an .xls name, so it is the name that makes the
    // command refuse it. Comparing the bytes shows that the file was not rewritten.
    QFile::copy(path, legacy);
    const QByteArray before = test::readBytes(legacy);
    f.prompt().push(legacy);
    w->menuAction("В Excel/В существующий файл")->trigger();
    EXPECT_TRUE(f.prompt().messages().last().startsWith("Таблицу можно добавить только в книгу"));
    EXPECT_EQ(test::readBytes(legacy), before);
}

TEST_F(TableWorkbook, OpenWorkbookGetsTheNextTableAsASheet)
{
    const int second = f.addHeaderTable(form, "(2000)", 2, 2);
    // The second table was added after SetUp had built the catalogues, so they are built again
    // before the window uses it.
    f.rebuildCatalogues();
    auto w = open();
    w->menuAction("В Excel/В открытую книгу")->trigger(); // none yet: a new workbook
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(openWorkbookPath(), shown.at(0));

    // Starts from the window's present choice and changes just the table, so the form and the rest
    // of the choice stay the same.
    TableChoice choice = w->tableChoice();
    choice.tableNumber = "(2000)";
    choice.tableId = second;
    w->setTable(choice);
    w->TableShow();
    w->menuAction("В Excel/В открытую книгу")->trigger();
    ASSERT_EQ(shown.size(), 2);
    // The same path twice means the second table went into the remembered workbook and did not
    // start a new one.
    EXPECT_EQ(shown.at(1), shown.at(0));
    const XlsxReader book = XlsxReader::open(shown.at(0));
    EXPECT_EQ(book.sheetNames(), (QStringList{"Ф30(1000)", "Ф30(2000)"}));
    EXPECT_TRUE(f.prompt().questions().isEmpty()) << "our own workbook loses nothing";

    // Changed by another program since: read back as an existing file, after the question.
    {
        QFile file(shown.at(0));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The file must be open for its time to be set, and the block closes it before the next
        // command. A minute ahead is enough to differ from the time of our own last save even
        // where file times are coarse.
        file.setFileTime(QDateTime::currentDateTime().addSecs(60),
                         QFileDevice::FileModificationTime);
    }
    f.prompt().push(false);
    w->menuAction("В Excel/В открытую книгу")->trigger();
    EXPECT_EQ(f.prompt().questions().size(), 1);
    EXPECT_TRUE(f.prompt().questions().last().contains("уже есть в книге и будет заменен"));
    EXPECT_EQ(shown.size(), 2) << "No: nothing written";

    w->menuAction("В Excel/В новую книгу")->trigger();
    ASSERT_EQ(shown.size(), 3);
    // A new workbook gets a path of its own and holds the current table alone; the open workbook
    // with both sheets is not reused.
    EXPECT_NE(shown.at(2), shown.at(0));
    EXPECT_EQ(XlsxReader::open(shown.at(2)).sheetNames(), QStringList{"Ф30(2000)"});
}

TEST_F(TableWorkbook, ExchangeFileLoadReplacesTheTableAndReloads)
{
    const QString dir = layout::dataDir(programState().baseDir, TableFixture::kYear);
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath("Больница №1.kdd");
    // The fields are value, year, form, table, column and row. Only the first line fits the form,
    // table and working year, and it puts 11 at column 4, row 6; the second is of another table
    // and the third of another year.
    textfile::writeLines(path, QStringList{"\"11\",\"2024\",\"Ф30\",\"(1000)\",\"4\",\"6\"",
                                           "\"5\",\"2024\",\"Ф30\",\"(2000)\",\"4\",\"6\"",
                                           "\"8\",\"2023\",\"Ф30\",\"(1000)\",\"4\",\"7\""});
    auto w = open();
    f.prompt().push(path);
    w->menuAction("Подгрузить таблицу/Подгрузить из файла передачи")->trigger();
    ASSERT_FALSE(f.prompt().shown().isEmpty());
    EXPECT_EQ(f.prompt().shown().first().caption, "Подгрузить Ф30Т(1000) из...");
    EXPECT_TRUE(f.prompt().messages().last().startsWith("Таблица Ф30Т(1000) загружена из "))
        << f.prompt().messages().last().toStdString();
    EXPECT_EQ(f.figures(table), QStringList{"4,6=11"});
    EXPECT_EQ(w->figures().value(4, 6), 11);
    // Shown as 0 because the old 125 had no line in the file: the load replaces the table and does
    // not merge into it.
    EXPECT_EQ(w->figures().value(4, 5), 0);
    QStringList trail = test::auditTrail(f.data(), programState().currentUnit);
    trail.sort();
    QStringList expected;
    for (const char* change : {"4/5:125>-", "5/6:-40>-", "7/7:2.5>-", "9/9:77>-", "4/6:->11"})
        expected << QString("Подгрузить из файла передачи|%1/%2").arg(table).arg(change);
    expected.sort();
    EXPECT_EQ(trail, expected) << "only the table's cells of the working year";
    EXPECT_EQ(sql::scalar(f.data(), "SELECT detail FROM figure_events").toString(),
              "Больница №1.kdd");

    // A file with a broken line changes nothing.
    textfile::writeLines(path, QStringList{"\"12\",\"2024\",\"Ф30\",\"(1000)\",\"4\",\"5\"",
                                           "\"x\",\"2024\",\"Ф30\",\"(1000)\",\"4\",\"6\""});
    f.prompt().push(path);
    w->menuAction("Подгрузить таблицу/Подгрузить из файла передачи")->trigger();
    EXPECT_EQ(f.figures(table), QStringList{"4,6=11"});
    EXPECT_TRUE(f.prompt().messages().last().contains("2")) << "names the line";
    // Still the one event of the first load: a refused file leaves no event behind.
    EXPECT_EQ(sql::scalar(f.data(), "SELECT count(*) FROM figure_events").toInt(), 1);
}

TEST_F(TableWorkbook, AnotherInstitutionsExchangeFileLoadsOnlyAfterYes)
{
    // Stores the working institution and a second one under the next id, so that the file name can
    // point to an institution other than the one being loaded into.
    sql::exec(f.main(),
              "INSERT INTO administration (id, unit, dependence, ind) VALUES "
              "(?, 'Больница №1', 0, 1), (?, 'Березовка', 0, 2)",
              {TableFixture::kUnit, TableFixture::kUnit + 1});
    const QString dir = layout::dataDir(programState().baseDir, TableFixture::kYear);
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath("Березовка - Годовой - 2024.kdd");
    // The line itself is valid for the table and year, so the name of the file is the sole reason
    // for the question.
    textfile::writeLines(path, QStringList{"\"11\",\"2024\",\"Ф30\",\"(1000)\",\"4\",\"6\""});
    const QStringList before = f.figures(table);
    auto w = open();
    f.prompt().push(path); // the question goes unanswered: No
    w->menuAction("Подгрузить таблицу/Подгрузить из файла передачи")->trigger();
    EXPECT_EQ(f.prompt().questions(),
              QStringList{"Имя файла \"Березовка - Годовой - 2024.kdd\" указывает на учреждение "
                          "\"Березовка\", а данные загружаются в \"Больница №1\".\nЗагрузить "
                          "файл в \"Больница №1\"?"});
    // With no answer queued the question counts as No, and the figures must stay as they were
    // before the file was chosen.
    EXPECT_EQ(f.figures(table), before);
    f.prompt().push(path);
    f.prompt().push(true);
    w->menuAction("Подгрузить таблицу/Подгрузить из файла передачи")->trigger();
    EXPECT_EQ(f.figures(table), QStringList{"4,6=11"});
}

} // namespace
} // namespace kds
