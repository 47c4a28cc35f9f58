/*
 * Drives the indicator windows through their click methods and menu entries and compares what they
 * show, store and ask with figures worked out by hand. IndicatorWindowTest copies the fixture's
 * state into the one global ProgramState, adds a tree of two sets and puts in a viewer that notes
 * paths instead of opening documents. Answers for the scripted prompt and handlers for modal
 * windows are put in before the call that needs them, because that call runs the dialog to its
 * end. DemoIndicatorWindows works over a generated demo region instead. Both fixtures empty the
 * ProgramState in TearDown, since it outlives them.
 */
#include "indicatorfixture.h"

#include "../shell/modalhelper.h"
#include "common/kdserror.h"
#include "common/textfile.h"
#include "indicators/indicatorchart.h"
#include "indicators/indicatordisplaywindow.h"
#include "indicators/indicatorentries.h"
#include "indicators/indicatorexpression.h"
#include "indicators/indicatorformuladiffwindow.h"
#include "indicators/indicatorgrideditor.h"
#include "indicators/indicatorreplace.h"
#include "indicators/indicatorsetswindow.h"
#include "office/documentviewer.h"
#include "office/docxdocument.h"
#include "office/officesettings.h"
#include "office/xlsxreader.h"
#include "organisation/admopeners.h"
#include "organisation/reportindicators.h"
#include "shell/adminmode.h"
#include "shell/demoregion.h"
#include "shell/mainwindow.h"
#include "shell/newconfiguration.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"
#include "table/resultlistwindow.h"

#include <QAbstractBarSeries>
#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFontMetrics>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

using namespace kds;

namespace {

// Notes the path of a document handed over for viewing, in order of the calls. It keeps a
// reference to the caller's list, so the list must outlive the viewer.
class RecordingViewer : public DocumentViewer {
public:
    explicit RecordingViewer(QStringList& shown) : m_shown(shown) {}
    void show(const QString& path) override { m_shown << path; }

private:
    QStringList& m_shown;
};

// The screenshots of the windows go to KDS_SHOTS_DIR when it is set.
void shoot(QWidget* window, const QString& name)
{
    const QString dir = qEnvironmentVariable("KDS_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    // The window is shown and its events are handled first, so that layout and painting are done
    // before the picture is taken.
    window->show();
    QApplication::processEvents();
    window->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

// The windows and the decipher they show read the program's one state object.
class IndicatorWindowTest : public test::IndicatorFixture {
protected:
    // The base SetUp comes first because its state is copied into the global one here. The figures
    // of report 1 give 250 beds, the sum of 100 + 30 + 120 of its institutions, and with a
    // population of 50000 a rate of 250 * 1000 / 50000 = 5.00‰. The share in the last row is 50 *
    // 100 / 250 = 20.00%.
    void SetUp() override
    {
        IndicatorFixture::SetUp();
        st = state;
        OfficeSettings settings;
        settings.outputDir = tmp.path("out");
        setOfficeSettings(settings);
        previousViewer = setDocumentViewer(std::make_unique<RecordingViewer>(shown));
        figure("repdata", 1, "(100)", 3, 1, 250);
        figure("repdata", 1, "(100)", 4, 1, 50);
        figure("repdata", 1, "(200)", 3, 1, 40);
        // The report has its own population of 50000, which is not the sum 1000 + 2000 + 3000 of
        // its institutions. A rate of the total therefore tells which of the two was used.
        population("populations", 1, 50000);
        for (auto [unit, beds] : {std::pair{1, 100}, {2, 30}, {3, 120}})
            figure("data", unit, "(100)", 3, 1, beds);
        for (int unit : {1, 2, 3})
            population("populations1", unit, 1000 * unit);
        root = makeSet("Показатели", 0, {}, {});
        // The first title of each list is the corner, so the cells start at {1, 1}. КОЙКИ is an
        // identifier: the first two cells name it instead of the reference it stands for, while
        // the share in {2, 1} spells its references out.
        term = makeSet("Коечный фонд", root, {"Показатель", "Число", "На 1000"},
                       {"Показатель", "Койки", "Доля"},
                       {{1, 1, "КОЙКИ"},
                        {1, 2, "КОЙКИ*1000/НАСЕЛЕНИЕ0;‰"},
                        {2, 1, "Ф1Т(100)СТР1ГР4*100/Ф1Т(100)СТР1ГР3;%"}},
                       {"КОЙКИ=Ф1Т(100)СТР1ГР3"});
        // Comes after makeSet, so that the catalogue read from the database holds both sets.
        st.catalogues.rebuild(main());
    }
    // The previous viewer goes back first, because the recording one refers to the list of this
    // fixture. The global state is emptied before the base class takes its own part down.
    void TearDown() override
    {
        setDocumentViewer(std::move(previousViewer));
        setOfficeSettings({});
        st = ProgramState();
        IndicatorFixture::TearDown();
    }
    // Runs a menu entry as the user does: a refusal reaches the prompt.
    static void trigger(QWidget* window, const QString& path)
    {
        // A path such as "Удалить -> Строку" is walked level by level: each part is looked up by
        // its exact text among the actions of the menu found before. Each part but the last must
        // therefore have a submenu. A failed ASSERT leaves this helper but not the calling test.
        const QStringList parts = path.split(" -> ");
        QList<QAction*> actions = window->findChildren<QMenuBar*>().value(0)->actions();
        for (const QString& part : parts) {
            QAction* found = nullptr;
            for (QAction* a : actions)
                if (a->text() == part)
                    found = a;
            ASSERT_NE(found, nullptr) << part.toStdString();
            // The last part is known by its text, so an earlier part of the path must not read the
            // same.
            if (part == parts.last()) {
                found->trigger();
                return;
            }
            actions = found->menu()->actions();
        }
    }

    // A reference to the global object, not a copy: what a test sets here is what the windows
    // read.
    ProgramState& st = programState();

    // Report 1 summed up over institutions 1, 2 and 3, the same ids that the opened window puts
    // into the selection as "1,2,3".
    IndicatorSource report() const { return {IndicatorSource::Mode::Svod, 1, {1, 2, 3}}; }

    QStringList shown;
    std::unique_ptr<DocumentViewer> previousViewer;
    int root = 0, term = 0;
};

TEST_F(IndicatorWindowTest, TreeEditsSetsAndRenames)
{
    IndicatorSetsWindow window(st);
    EXPECT_TRUE(window.windowTitle().endsWith("Формирование \"дерева\" показателей"));
    ASSERT_EQ(window.tree()->topLevelItemCount(), 1);
    EXPECT_EQ(window.tree()->topLevelItem(0)->child(0)->text(0), "Коечный фонд");

    window.selectSet(term);
    EXPECT_EQ(window.nameField()->text(), "Коечный фонд");
    // The new set becomes a sibling of the selected one, so it hangs from root under the default
    // name.
    window.AddSameLevelClick();
    EXPECT_EQ(count("SELECT count(*) FROM tree WHERE depend = ? AND part = ?",
                    {root, kNewIndicatorSetName}),
              1);
    // The parent stored in the database is compared with the parent shown in the tree, so tree and
    // table must agree whichever set was current after the previous addition.
    window.AddSubLevelClick();
    const int sub = window.currentSet();
    EXPECT_EQ(sql::scalar(main(), "SELECT depend FROM tree WHERE ident = ?", {sub}).toInt(),
              window.tree()->currentItem()->parent()->data(0, Qt::UserRole).toInt());

    window.nameField()->setText("Новое имя");
    window.SaveNameClick();
    EXPECT_EQ(indicatorSetName(main(), sub), "Новое имя");

    // The prompt's answers are queued before the click. With "no" the question is asked but the
    // set stays; the second click, answered "yes", removes it, and a removed set has an empty
    // name.
    prompt.push(false);
    window.DeleteClick();
    EXPECT_EQ(prompt.questions().value(0), "Вы действительно желаете удалить \"Новое имя\"?");
    EXPECT_EQ(indicatorSetName(main(), sub), "Новое имя");
    prompt.push(true);
    window.DeleteClick();
    EXPECT_TRUE(indicatorSetName(main(), sub).isEmpty());
    // Three sets are left: root, term and the sibling added above. The sub-level set is gone
    // again.
    window.reject();
    // Closing the window refreshes the catalogue the main window keeps.
    EXPECT_EQ(st.catalogues.indicatorSets.size(), 3);
}

TEST_F(IndicatorWindowTest, TreeMenuShowsEveryEntryInOneRow)
{
    for (const bool admin : {false, true}) {
        SCOPED_TRACE(admin ? "administrator" : "user");
        // Set before the window is built, so that its menu is made for this mode.
        AdminMode::instance().setOn(admin);
        IndicatorSetsWindow window(st);
        window.show();
        QApplication::processEvents();
        QMenuBar* bar = window.findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        int shown = 0;
        for (QAction* a : bar->actions()) {
            if (!a->isVisible())
                continue;
            ++shown;
            const QRect r = bar->actionGeometry(a);
            // An entry pushed out of the bar has no valid rectangle or one outside the bar, so
            // this catches a row that is too narrow.
            EXPECT_TRUE(r.isValid() && bar->rect().contains(r)) << a->text().toStdString();
        }
        EXPECT_EQ(shown, admin ? 7 : 6);
        // Qt's own button for entries that do not fit, found by its object name. It may exist as
        // long as it is hidden.
        auto* more = bar->findChild<QWidget*>("qt_menubar_ext_button");
        EXPECT_TRUE(!more || !more->isVisible());
    }
    // The mode belongs to a singleton that outlives the test, so it is switched off for the tests
    // that follow.
    AdminMode::instance().setOn(false);
}

TEST_F(IndicatorWindowTest, ExportAndRefusedImportThroughTheWindow)
{
    IndicatorSetsWindow window(st);
    window.selectSet(root);
    // The name is given without an extension; the export adds ".stt", as the check of the file
    // shows.
    const QString file = tmp.path("набор");
    prompt.push(file);
    window.ExportClick();
    EXPECT_EQ(prompt.messages().value(0), "Показатели - выгружено");
    ASSERT_TRUE(QFileInfo::exists(file + ".stt"));

    // Taken before the refused import, so that the same count afterwards proves that no part of
    // the file was stored, not even the entry "1,А" before the wrong one.
    const int before = count("SELECT count(*) FROM tree");
    textfile::writeLines(tmp.path("bad.stt"),
                         {"[Tree]", "1,А", "3,Б", "[Columns]", "[Rows]", "[Formulas]"});
    prompt.push(tmp.path("bad.stt"));
    trigger(&window, "Загрузить");
    EXPECT_TRUE(prompt.messages().value(1).contains("строка 3"))
        << prompt.messages().value(1).toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM tree"), before);

    // The exported set is loaded below term, which had no sets under it. One direct child is
    // expected: the top set of the file.
    window.selectSet(term);
    prompt.push(file + ".stt");
    window.ImportClick();
    EXPECT_EQ(prompt.messages().value(2), "Данные по Коечный фонд загружены из файла");
    EXPECT_EQ(count("SELECT count(*) FROM tree WHERE depend = ?", {term}), 1);
}

TEST_F(IndicatorWindowTest, GridEditorStoresWithoutBlanksAndRefusesALoopingReplace)
{
    IndicatorGridEditor editor(st, term);
    QTableWidget* grid = editor.grid();
    ASSERT_EQ(grid->rowCount(), 3);
    ASSERT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->item(1, 2)->text(), "КОЙКИ*1000/НАСЕЛЕНИЕ0;‰");

    // A click on a fixed title does not take the field from the current cell.
    editor.selectCell(1, 1);
    // The signal is sent by hand, as a mouse click on a title would send it, without moving the
    // current cell.
    emit editor.grid()->cellClicked(0, 1);
    EXPECT_EQ(editor.editField()->toPlainText(), "КОЙКИ");
    // With the titles no longer fixed, the action offers to switch them on again, and a title cell
    // can be edited like the others. The second toggle restores the fixed titles for the steps
    // below.
    editor.ToggleFixedClick();
    EXPECT_EQ(editor.fixedAction()->text(), "Включить");
    editor.selectCell(0, 1);
    EXPECT_EQ(editor.editField()->toPlainText(), "Число");
    editor.ToggleFixedClick();

    // Cell {2, 2} has no formula yet. The blanks typed here must be gone both from the stored
    // formula and from the text in the grid.
    editor.selectCell(2, 2);
    editor.editField()->setPlainText("Ф1Т(100) СТР1 ГР3 / 2");
    editor.OkClick();
    EXPECT_EQ(readIndicatorGrid(main(), term).cell(2, 2), "Ф1Т(100)СТР1ГР3/2");
    EXPECT_EQ(grid->item(2, 2)->text(), "Ф1Т(100)СТР1ГР3/2");
    // The reference under the caret is deciphered below.
    QTextCursor cursor = editor.editField()->textCursor();
    cursor.setPosition(3);
    editor.editField()->setTextCursor(cursor);
    EXPECT_TRUE(editor.decipherField()->toPlainText().contains("Первая"))
        << editor.decipherField()->toPlainText().toStdString();

    // A reference followed by the cell's suffix is deciphered without it.
    editor.editField()->setPlainText("Ф1Т(100)СТР1ГР4*100/Ф1Т(100)СТР1ГР3;%");
    cursor = editor.editField()->textCursor();
    // The first reference takes characters 0 to 14 and "*100/" the next five, so position 25 lies
    // in the second reference, which starts at 20. "гр.3" tells it from the first one, which is
    // graph 4.
    cursor.setPosition(25);
    editor.editField()->setTextCursor(cursor);
    EXPECT_TRUE(editor.decipherField()->toPlainText().contains("гр.3"))
        << editor.decipherField()->toPlainText().toStdString();

    // Selecting an identifier turns the same edit field and the same OkClick over to the
    // identifiers, so what is stored next goes there and not into a cell.
    editor.selectIdentifier(0);
    EXPECT_EQ(editor.target(), IndicatorGridEditor::Target::Identifiers);
    EXPECT_EQ(editor.editField()->toPlainText(), "КОЙКИ=Ф1Т(100)СТР1ГР3");
    editor.editField()->setPlainText("КОЙКИ=Ф1Т(100)СТР1ГР3+1");
    editor.OkClick();
    EXPECT_EQ(readIndicatorGrid(main(), term).identifiers.value(0).text, "КОЙКИ=Ф1Т(100)СТР1ГР3+1");

    EXPECT_THROW(editor.ReplaceClick(), KdsError); // empty search: the command's edge shows it
}

TEST(IndicatorChart, ABreakdownOfThousandsOfUnitsDrawsItsLargestAndSumsTheRest)
{
    IndicatorBreakdown breakdown;
    breakdown.columnTitles = {"Койки"};
    for (int i = 0; i < 2000; ++i) {
        // Every hundredth unit is large (1000 and more beds), the others have fewer than 7: the 20
    // large ones and the 19 next largest keep their bars.
        const bool large = i % 100 == 0;
        // Units 1, 101, 201 and so on get 1000, 1100 up to 2900 beds, the others 0 to 6. The large
        // ones come to 39000 beds and the small ones to 5937.
        const double beds = large ? 1000 + i : i % 7;
        breakdown.lines.append({i + 1, QString("Учреждение %1").arg(i + 1),
                                {QString::number(beds, 'f', 2)}});
    }
    // Turns each line into a bar with its name, its text and the number read from that text, then
    // lets largestWithRest cut the list down.
    const QList<indicatorchart::UnitBar> shown = [&] {
        QList<indicatorchart::UnitBar> all;
        for (const auto& line : breakdown.lines)
            all.append({line.name, line.values.at(0), line.values.at(0).toDouble()});
        return indicatorchart::largestWithRest(all);
    }();
    ASSERT_EQ(shown.size(), indicatorchart::kMostBars);
    double kept = 0;
    for (qsizetype i = 0; i + 1 < shown.size(); ++i)
        kept += shown.at(i).value;
    double all = 0;
    for (const auto& line : breakdown.lines)
        all += line.values.at(0).toDouble();
    // Worked out from the full list and not from the code under test. The 19 small units kept have
    // 6 beds each, so the rest is 5937 - 19 * 6 = 5823.
    const double expectedRest = all - kept;
    // Unit 1 has the fewest beds of the large ones, 1000, and would not come first if the bars
    // were sorted by size.
    EXPECT_EQ(shown.first().name, "Учреждение 1") << "the kept units stay in list order";
    EXPECT_EQ(shown.last().name, QString("Остальные (%1)").arg(2000 - indicatorchart::kMostBars + 1));
    EXPECT_DOUBLE_EQ(shown.last().value, expectedRest);
    // The last bar is left out because it is the sum of the rest, which is above 1000 itself and
    // would be counted as a 21st large unit.
    const auto large = std::count_if(shown.cbegin(), shown.cend() - 1,
                                     [](const auto& bar) { return bar.value >= 1000; });
    EXPECT_EQ(large, 20);

    // The caller owns the chart, hence the unique_ptr. The last argument picks the column of the
    // breakdown to draw.
    std::unique_ptr<QChart> chart(indicatorchart::breakdownChart("Разрез", breakdown, 0));
    auto* bars = qobject_cast<QAbstractBarSeries*>(chart->series().first());
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->barSets().first()->count(), indicatorchart::kMostBars);
    test::TempHome tmp;
    const QString png = tmp.path("разрез.png");
    indicatorchart::savePng(chart.get(), png, indicatorchart::breakdownSize(breakdown));
    EXPECT_FALSE(QImage(png).isNull());

    // A short breakdown keeps a bar per unit.
    const QList<indicatorchart::UnitBar> few{{"А", "1.00", 1}, {"Б", "2.00", 2}};
    EXPECT_EQ(indicatorchart::largestWithRest(few).size(), 2);
}

TEST_F(IndicatorWindowTest, GridEditorColumnsShowTheirWholeTexts)
{
    IndicatorGridEditor editor(st, term);
    editor.show();
    // The events are handled first so that the column widths measured below are those of the
    // window as shown.
    QApplication::processEvents();
    QTableWidget* grid = editor.grid();
    const QFontMetrics metrics(grid->font());
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QString text = grid->item(r, c)->text();
            // Strictly less, so that a text filling its column to the last pixel fails too.
            EXPECT_LT(metrics.horizontalAdvance(text), grid->columnWidth(c)) << text.toStdString();
            EXPECT_EQ(grid->item(r, c)->toolTip(), text);
        }
}

TEST_F(IndicatorWindowTest, GridEditorMenuCommandsShowTheirMessages)
{
    IndicatorGridEditor editor(st, term);
    // Row 0 holds the column titles, so deleting the current row has to be refused.
    editor.selectCell(0, 1);
    trigger(&editor, "Удалить -> Строку");
    EXPECT_EQ(prompt.messages().value(0), "Нельзя удалить заголовки столбцов!");
    // The replacement contains the text searched for: ГР3 would become ГР33, which holds ГР3
    // again, so replacing until nothing is found would never end. The formula has to stay as it
    // was.
    editor.searchField()->setText("ГР3");
    editor.replacementField()->setText("ГР33");
    // The button is clicked instead of calling ReplaceClick, which throws; behind the button the
    // error becomes a message of the prompt.
    for (QPushButton* b : editor.findChildren<QPushButton*>())
        if (b->text() == "Заменить")
            b->click();
    EXPECT_EQ(prompt.messages().value(1), IndicatorReplace::kSelfContaining);
    EXPECT_EQ(readIndicatorGrid(main(), term).cell(2, 1), "Ф1Т(100)СТР1ГР4*100/Ф1Т(100)СТР1ГР3;%");
}

TEST_F(IndicatorWindowTest, DisplayShowsValuesChartsBreakdownAndOutputs)
{
    IndicatorDisplayWindow window(st, report(), "Свод", term);
    EXPECT_EQ(window.label()->text(), "Коечный фонд");
    EXPECT_TRUE(window.windowTitle().endsWith(" Свод"));
    QTableWidget* grid = window.grid();
    EXPECT_EQ(grid->item(1, 1)->text(), "250") << "a count, without \".00\"";
    EXPECT_EQ(grid->item(1, 2)->text(), "5.00‰");
    EXPECT_EQ(grid->item(2, 1)->text(), "20.00%");

    // The current row as a bar per column: beds and a rate per 1000 are charts of their own.
    ASSERT_EQ(window.rowChartViews().size(), 2);
    QChart* rateChart = window.rowChartViews().at(1)->chart();
    ASSERT_NE(rateChart, nullptr);
    auto* bars = qobject_cast<QAbstractBarSeries*>(rateChart->series().value(0));
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->barSets().value(0)->count(), 1);
    EXPECT_DOUBLE_EQ(bars->barSets()[0]->at(0), 5.0);
    shoot(&window, "display-test");

    QStringList listLines;
    // Set up before BreakRowClick, which opens the list as a modal window. The lines are copied
    // out while that window still exists, and closing it lets the click return.
    test::whenModal([&](QWidget* w) {
        auto* list = qobject_cast<ResultListWindow*>(w);
        if (list) {
            for (const QStringList& line : list->content().lines)
                listLines << line.join('\t');
            EXPECT_EQ(list->message(), "Коечный фонд - Койки");
        }
        w->close();
    });
    window.BreakRowClick();
    // Each rate uses the unit's own population: 100 * 1000 / 1000, 30 * 1000 / 2000 and 120 * 1000
    // / 3000. The total line uses the report's 50000 and so gives 5.00‰; the institutions' 6000
    // would give 41.67‰.
    EXPECT_EQ(listLines, (QStringList{"ЛПУ 1\t100\t100.00‰", "ЛПУ 2\t30\t15.00‰",
                                      "ЛПУ 3\t120\t40.00‰", "Всего\t250\t5.00‰"}));
    ASSERT_TRUE(window.charts()->isTabEnabled(1));
    QChart* cut = window.breakdownChartView()->chart();
    // "Всего" is the units' sum: no line over the bars, the title says it.
    ASSERT_EQ(cut->series().size(), 1);
    EXPECT_EQ(qobject_cast<QAbstractBarSeries*>(cut->series()[0])->barSets()[0]->count(), 3);
    EXPECT_TRUE(cut->title().endsWith("(Всего: 250)")) << cut->title().toStdString();
    // Choosing the second column redraws the chart, so the chart is fetched from the view again
    // instead of using the pointer taken before.
    window.breakdownColumnBox()->setCurrentIndex(1);
    EXPECT_TRUE(window.breakdownChartView()->chart()->title().endsWith("(Всего: 5.00‰)"));

    window.WordClick();
    window.ExcelClick();
    // Both outputs reach the recording viewer in the order of the clicks: the document is entry 0,
    // the workbook entry 1.
    ASSERT_EQ(shown.size(), 2);
    const DocxDocument doc = DocxDocument::open(shown[0]);
    EXPECT_EQ(doc.paragraphTexts().value(1), "Коечный фонд");
    const XlsxReader book = XlsxReader::open(shown[1]);
    EXPECT_EQ(book.sheet(0).text(2, 1), "Коечный фонд");
    EXPECT_EQ(book.sheet(0).text(4, 3), "Число"); // grid (column 1, row 0)
    // grid (column 2, row 1): the number, its suffix in the format
    EXPECT_EQ(book.sheet(0).value(5, 4), QVariant(5.0));

    const QString png = tmp.path("chart.png");
    prompt.push(png);
    window.SaveChartClick();
    QImage image(png);
    EXPECT_FALSE(image.isNull());
    EXPECT_GT(image.height(), 200);
}

TEST_F(IndicatorWindowTest, OpeningOverASourcePutsTheWorkingModeBack)
{
    // Values unlike those of report(), so that a state not put back would show.
    st.mode = "Terrain";
    st.dataTable = "repdata";
    st.currentUnit = 9;
    st.selection = "4,5";
    QString modeInside, selectionInside;
    // The state is read while the window is open, because it belongs to the source just for that
    // time.
    test::whenModal([&](QWidget* w) {
        modeInside = st.mode;
        selectionInside = st.selection;
        auto* sets = qobject_cast<IndicatorSetsWindow*>(w);
        EXPECT_NE(sets, nullptr);
        if (sets) {
            EXPECT_TRUE(sets->windowTitle().endsWith("Свод - \"дерево\" показателей"));
            EXPECT_TRUE(sets->isDisplayForm());
        }
        w->close();
    });
    openIndicatorSets(nullptr, st, report(), "Свод" + indicatorTreeCaptionSuffix());
    EXPECT_EQ(modeInside, "Svod");
    EXPECT_EQ(selectionInside, "1,2,3");
    EXPECT_EQ(st.mode, "Terrain");
    EXPECT_EQ(st.dataTable, "repdata");
    EXPECT_EQ(st.currentUnit, 9);
    EXPECT_EQ(st.selection, "4,5");
}

TEST_F(IndicatorWindowTest, DisplayFormOpensTheDisplayCaptionedUpToTheDash)
{
    // The caption passed in is "Свод" with the tree's suffix; the display window must get the part
    // before the suffix back.
    IndicatorSetsWindow window(st, report(), "Свод" + indicatorTreeCaptionSuffix());
    window.selectSet(term);
    QString caption, value;
    test::whenModal([&](QWidget* w) {
        if (auto* display = qobject_cast<IndicatorDisplayWindow*>(w)) {
            caption = display->captionText();
            value = display->grid()->item(1, 1)->text();
        }
        w->close();
    });
    window.IndicatorsClick();
    EXPECT_EQ(caption, "Свод");
    EXPECT_EQ(value, "250");
}

TEST_F(IndicatorWindowTest, TypeChooserOpensTheTreeOverTheSelection)
{
    // openIndicatorTree goes through an opener registered here, which is how other windows reach
    // the tree.
    registerIndicatorOpeners();
    ProgramState& global = st;
    global.mode = "Types";
    global.dataTable = "data";
    global.selection = "1,3";
    QString value;
    test::whenModal([&](QWidget* w) {
        auto* sets = qobject_cast<IndicatorSetsWindow*>(w);
        ASSERT_NE(sets, nullptr);
        sets->selectSet(term);
        // The inner handler is set up from within the outer one, because the display window opens
        // on top of the tree window while that is still open. Both are closed from the inside out.
        test::whenModal([&](QWidget* d) {
            if (auto* display = qobject_cast<IndicatorDisplayWindow*>(d))
                value = display->grid()->item(1, 2)->text();
            d->close();
        });
        sets->IndicatorsClick();
        w->close();
    });
    openIndicatorTree(nullptr, "Больницы");
    EXPECT_EQ(value, "55.00‰"); // (100 + 120) * 1000 / (1000 + 3000)
    EXPECT_EQ(global.selection, "1,3");
    EXPECT_EQ(global.mode, "Types");
    // The openers are kept outside the fixture, so TearDown does not remove them.
    setIndicatorTreeOpener({});
    MainWindow::clearOpeners();
}

TEST_F(IndicatorWindowTest, AdministratorSeesLastYearsDiscrepancies)
{
    // The title is put in before the database is copied. Both years then hold it, and changing its
    // text in the copy makes graph 3, row 1 of table (100) the place where they differ.
    sql::exec(main(),
              "INSERT INTO titles (\"table\", \"column\", \"row\", union_sc, union_sr, "
              "union_ec, union_er, txt) VALUES (?, 3, 1, 3, 1, 3, 1, 'Койки')",
              {table100});
    // QFile::copy does not create directories, so the folder of the previous year has to be there
    // first.
    QDir().mkpath(layout::yearDir(st.baseDir, kYear - 1));
    const QString previous = layout::structureDatabase(st.baseDir, kYear - 1);
    ASSERT_TRUE(QFile::copy(layout::structureDatabase(st.baseDir, kYear), previous));
    {
        // The handle lives in a block of its own, because Qt wants no QSqlDatabase object left
        // when its connection is removed.
        QSqlDatabase db = database::open("windows-prev", previous);
        sql::exec(db, "UPDATE titles SET txt = 'Койки на начало года'");
    }
    database::close("windows-prev");
    // Switched on before the editor is built, since the marking of the cells is checked right
    // after construction.
    st.adminMode = true;
    IndicatorGridEditor editor(st, term);
    // КОЙКИ*1000/НАСЕЛЕНИЕ0: no reference of its own.
    EXPECT_NE(editor.grid()->item(1, 2)->background().color(),
              IndicatorGridEditor::kDiscrepancyBackground);
    // This cell spells out ГР3 itself, so it is marked, while the cell above reaches the same
    // reference through КОЙКИ and is not.
    EXPECT_EQ(editor.grid()->item(2, 1)->background().color(),
              IndicatorGridEditor::kDiscrepancyBackground);

    IndicatorSetsWindow window(st);
    window.selectSet(term);
    QString caption;
    QStringList lines;
    test::whenModal([&](QWidget* w) {
        caption = w->windowTitle();
        if (auto* diff = qobject_cast<IndicatorFormulaDiffWindow*>(w))
            for (int i = 0; i < diff->list()->count(); ++i)
                lines << diff->list()->item(i)->text();
        w->close();
    });
    window.CheckSetClick();
    EXPECT_EQ(caption, "Формулы с расхождениями - Коечный фонд");
    // ГР3 in a cell (before its suffix) and in the identifier: one reference.
    EXPECT_EQ(lines.size(), 1) << lines.join(',').toStdString();
    st.adminMode = false;
}

TEST_F(IndicatorWindowTest, FormulaDiffWindowDeciphersTheLineUnderTheCursor)
{
    IndicatorFormulaDiffWindow window(st, IndicatorFormulaDiffWindow::Mode::References);
    // The first line is deciphered as soon as the lines are set, without a selection by the test.
    // In the mode for sets there is no decipher field, so decipher() gives null there and callers
    // have to expect it.
    window.setLines({"Ф1Т(100)СТР1ГР3"});
    EXPECT_TRUE(window.decipher()->toPlainText().contains("Первая"));
    IndicatorFormulaDiffWindow sets(st, IndicatorFormulaDiffWindow::Mode::Sets);
    EXPECT_EQ(sets.decipher(), nullptr);
}

} // namespace

namespace {

// The demo region's indicator tree as a user meets it; with KDS_SHOTS_DIR set, the windows are
// also saved as pictures.
class DemoIndicatorWindows : public testing::Test {
protected:
    // The demo region is written to disk first, then its two databases are opened under the
    // program's own connection names, and the state is filled by hand. The catalogue is rebuilt
    // last because it reads through the main connection.
    void SetUp() override
    {
        ProgramHome home(tmp.path("home"));
        home.ensure();
        const QString base = layout::withSlash(tmp.path("base"));
        createDemoRegion(home, base, 2024, "Демо-регион", DemoOptions{});
        database::open(database::kMain, layout::structureDatabase(base, 2024));
        database::open(database::kData, layout::yearDatabase(base, 2024));
        st.home = home;
        st.baseDir = base;
        st.workingYear = 2024;
        st.configName = "Демо-регион";
        st.prompt = &prompt;
        st.catalogues.rebuild(st.mainDb());
    }
    // The state holds a pointer to this fixture's prompt, so it has to be emptied before the
    // fixture goes away.
    void TearDown() override { st = ProgramState(); }

    test::TempHome tmp;
    ScriptedPrompt prompt;
    ProgramState& st = programState();
};

TEST_F(DemoIndicatorWindows, EveryDemoCellComputesToANumber)
{
    IndicatorSetsWindow tree(st);
    tree.tree()->expandAll();
    tree.resize(520, 360);
    shoot(&tree, "indicator-tree");
    // Looked up by name because the ids are given out when the region is created.
    const int supply =
        indicatorSetByIdOrName(st.mainDb(), "Обеспеченность населения койками и врачами");
    tree.selectSet(supply);
    EXPECT_EQ(tree.tree()->currentItem()->parent()->text(0),
              "Показатели деятельности учреждений здравоохранения");
    EXPECT_EQ(tree.tree()->currentItem()->child(0)->text(0),
              "Укомплектованность врачебных должностей");

    IndicatorGridEditor editor(st, supply);
    // The carets and the two search fields are set for the picture. Nothing is confirmed or
    // replaced, so the stored set stays as it is for the calculation below.
    editor.selectCell(1, 2);
    QTextCursor cursor = editor.editField()->textCursor();
    cursor.setPosition(0);
    editor.editField()->setTextCursor(cursor);
    editor.selectIdentifier(0);
    cursor = editor.editField()->textCursor();
    cursor.setPosition(8);
    editor.editField()->setTextCursor(cursor);
    editor.searchField()->setText("НАСЕЛЕНИЕ0");
    editor.replacementField()->setText("НАСЕЛЕНИЕ1");
    shoot(&editor, "indicator-grid-editor");

    const IndicatorSource source =
        IndicatorSource::forReport(st.mainDb(), IndicatorSource::Mode::Single, 1);
    // A formula that cannot be computed stays in its cell as text, and such a text has no leading
    // number. The set and the text are printed to find the cell that failed.
    for (int term : st.catalogues.indicatorSetIdents) {
        const IndicatorGrid grid = readIndicatorGrid(st.mainDb(), term);
        IndicatorCalculator calculator(st, source);
        const IndicatorValues values = calculator.compute(grid);
        for (auto it = values.cells.cbegin(); it != values.cells.cend(); ++it)
            EXPECT_TRUE(indicatorexpr::leadingNumber(it.value()).has_value())
                << term << ": " << it.value().toStdString();
    }

    IndicatorDisplayWindow display(st, source, "Свод по двум первым территориям области", supply);
    display.grid()->setCurrentCell(2, 2);
    shoot(&display, "indicator-display");
    test::whenModal([](QWidget* w) {
        shoot(w, "indicator-breakdown-list");
        w->close();
    });
    display.grid()->setCurrentCell(1, 1);
    display.BreakRowClick();
    ASSERT_TRUE(display.lastBreakdown().has_value());
    // The breakdown has one line per institution included in report 1. The total is not among
    // these lines, although the list window shows it as a last line.
    EXPECT_EQ(display.lastBreakdown()->lines.size(),
              sql::parseIdList(
                  sql::scalar(st.mainDb(), "SELECT include FROM reports WHERE id = 1").toString())
                  .size());
    shoot(&display, "indicator-display-breakdown");
}

} // namespace

TEST_F(IndicatorWindowTest, ReportsWindowIndicatorsOpenTheTreeOverTheModesSources)
{
    registerIndicatorOpeners();
    struct Case {
        QString mode;
        QString selectionInside;
    };
    // "Terrain" walks the incoming reports of the report, "Single" its institutions.
    for (const Case& c : {Case{"Terrain", "2,3"}, Case{"Single", "1,2,3"}}) {
        SCOPED_TRACE(c.mode.toStdString());
        // The mode decides which ids the tree gets for the same report 1. The selection "7" occurs
        // in neither case, so finding it again at the end shows that it was put back.
        st.mode = c.mode;
        st.selection = "7";
        QString selectionInside, caption;
        test::whenModal([&](QWidget* w) {
            selectionInside = st.selection;
            caption = w->windowTitle();
            w->close();
        });
        openReportIndicators(nullptr, {1, "Свод" + indicatorTreeCaptionSuffix()});
        EXPECT_EQ(selectionInside, c.selectionInside);
        EXPECT_TRUE(caption.endsWith("Свод - \"дерево\" показателей")) << caption.toStdString();
        EXPECT_EQ(st.mode, c.mode);
        EXPECT_EQ(st.selection, "7");
    }
}
