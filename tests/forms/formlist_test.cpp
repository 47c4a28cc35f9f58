/*
 * Drives the window that lists a reporting year's forms and tables, and checks the tree, the menu,
 * control runs, clearing and loading of figures through what the user would see and what the
 * database then holds. Tests set the mode, data table and network flag in the shared state before
 * opening the window. Answers for dialogs are queued in the scripted prompt before the action that
 * asks, and handlers for modal windows are registered before the call that opens them. Figures are
 * written by graph and row but stored shifted: graph 3, row 1 is column 4, row 3.
 */
#include "common/kdserror.h"
#include "formlistfixture.h"
#include "forms/figureclearing.h"
#include "storage/database.h"
#include <QFile>

#include "common/textfile.h"
#include "shell/adminmode.h"
#include "storage/sql.h"
#include "table/resultlistwindow.h"
#include "table/tableeditorwindow.h"
#include <QMenuBar>

#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeWidget>

using namespace kds;

namespace {

using FormListTest = test::FormListFixture;

TEST_F(FormListTest, ListsTheFormsOfTheTypeWithTheTablesUpToTheFirstWithoutParentheses)
{
    auto w = open();
    // Ф31's first table is "1000": no tables. Ф32's first table in text order is " 5": the
    // listing stops there, before "(1000)".
    EXPECT_EQ(treeText(*w), (QStringList{"Ф30 - Форма Ф30: (1000) - Таблица (1000), "
                                         "(2000) - Таблица (2000)",
                                         "Ф31 - Форма Ф31: ", "Ф32 - Форма Ф32: "}));
    EXPECT_EQ(w->windowTitle(), "2024 - Тест - Годовой: A");
}

TEST_F(FormListTest, WhichFormsAreListed)
{
    struct Case {
        const char* why;
        bool network;
        int type;
        QStringList forms;
    } cases[] = {
        {"the type's forms", false, 2, {"Ф40 - Форма Ф40: (1000) - Таблица (1000)"}},
        {"a type without forms lists nothing", false, 9, {}},
        {"no type: every non-network form",
         false,
         -1,
         {"Ф30 - Форма Ф30: (1000) - Таблица (1000), (2000) - Таблица (2000)",
          "Ф31 - Форма Ф31: ", "Ф32 - Форма Ф32: ", "Ф40 - Форма Ф40: (1000) - Таблица (1000)"}},
        {"network flag: the network forms",
         true,
         -1,
         {"Ф47 - Форма Ф47: (1000) - Таблица (1000), (2000) - Таблица (2000)"}},
    };
    for (const Case& c : cases) {
        // The flag has to be set before open(), because the tree is read right after it. A type of
        // -1 means no type: with the flag off that lists Ф30, Ф31, Ф32 and Ф40 but not the network
        // form Ф47, and with the flag on it lists Ф47 alone. Type 9 has no forms assigned and must
        // give an empty tree, not the full list.
        state.networkFlag = c.network;
        auto w = open({"A", c.type});
        EXPECT_EQ(treeText(*w), c.forms) << c.why;
    }
}

TEST_F(FormListTest, MenuVisibilityFollowsTheOpenerAndTheMode)
{
    // The second and third cases pass the same options and differ in mode and network flag, so the
    // loss of "Пересчитать отчет" comes from the state and not from the opener. The booleans at
    // the end are expected visibilities; "Подгрузить форму" has no column, as its expectation
    // follows from the mode.
    struct Case {
        const char* why;
        QString mode, dataTable;
        bool network;
        FormListOptions options;
        bool recalcForm, recalcReport, clear, excel, incoming;
    } cases[] = {
        {"data entry", "Input", "Data", false, {"A", 1}, false, false, true, true, false},
        {"report",
         "Svod",
         "RepData",
         false,
         {"R", -1, true, true, false},
         true,
         true,
         false,
         true,
         true},
        {"network report: no \"Пересчитать отчет\"",
         "Net",
         "RepData",
         true,
         {"R", -1, true, true, false},
         true,
         false,
         false,
         true,
         true},
        {"types: no spreadsheet output, no unit to clear",
         "Types",
         "Data",
         false,
         {"T", -1},
         false,
         false,
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        state.mode = c.mode;
        state.dataTable = c.dataTable;
        state.networkFlag = c.network;
        auto w = open(c.options);
        auto visible = [&](const char* path) { return w->menuAction(path)->isVisible(); };
        EXPECT_EQ(visible("Пересчитать форму"), c.recalcForm) << c.why;
        EXPECT_EQ(visible("Пересчитать отчет"), c.recalcReport) << c.why;
        EXPECT_EQ(visible("Очистить"), c.clear) << c.why;
        EXPECT_EQ(visible("Подгрузить форму"), c.mode != "Types") << c.why;
        EXPECT_EQ(visible("Вывод в Excel"), c.excel) << c.why;
        EXPECT_EQ(visible("Вывод в Excel/Вся форма по входящим ЛПУ/сводам"), c.incoming) << c.why;
        EXPECT_EQ(visible("Вывод в Excel/Таблица по входящим ЛПУ/сводам"), c.incoming) << c.why;
        // This holds in the Types case too, where the parent entry "Вывод в Excel" is hidden: an
        // action reports its own visibility, not whether the menu above it can be reached.
        EXPECT_TRUE(visible("Вывод в Excel/Вся форма по тек. ЛПУ/своду")) << c.why;
        EXPECT_FALSE(visible("Ошибки")) << c.why;
        EXPECT_FALSE(visible("Печать формы/Отладочная")) << c.why; // administrator only
    }
}

TEST_F(FormListTest, DebugPrintFollowsTheAdministrativeMode)
{
    auto w = open();
    QAction* debug = w->menuAction("Печать формы/Отладочная");
    // The action was fetched while the mode was off, so this checks that a window already open
    // follows the switch. The mode belongs to one shared instance, and the setOn(false) below also
    // puts it back for the tests that follow.
    AdminMode::instance().setOn(true);
    EXPECT_TRUE(debug->isVisible());
    EXPECT_EQ(debug->text(), "Отладочная*");
    AdminMode::instance().setOn(false);
    EXPECT_FALSE(debug->isVisible());
}

TEST_F(FormListTest, TableEntryFollowsTheSelectedNode)
{
    auto w = open();
    EXPECT_FALSE(w->menuAction("Таблица")->isEnabled()); // the first form is selected
    ASSERT_TRUE(w->select("Ф30", "(2000)"));
    EXPECT_TRUE(w->menuAction("Таблица")->isEnabled());
    EXPECT_EQ(w->selectedTableIdent(), t2);
    // The parent form stays current while one of its tables is selected, so commands on the whole
    // form work from a table node as well.
    EXPECT_EQ(w->currentForm()->id, f30);
}

TEST_F(FormListTest, EnterOnAFormTogglesItAndOnATableOpensTheEditor)
{
    auto w = open();
    ASSERT_TRUE(w->select("Ф30"));
    QTreeWidgetItem* form = w->tree()->currentItem();
    // The toggle is checked against this earlier state, so the test does not depend on whether
    // forms start expanded. The key event goes straight to the tree, which makes keyboard focus
    // irrelevant.
    const bool expanded = form->isExpanded();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w->tree(), &enter);
    EXPECT_NE(form->isExpanded(), expanded);

    ASSERT_TRUE(w->select("Ф30", "(1000)"));
    QString opened;
    // The handler must be registered before the key is sent: the editor is modal and holds up
    // sendEvent until it is closed, which the handler does. If the modal window is not a table
    // editor, "opened" stays empty and the comparison after the event fails.
    test::whenModal([&](QWidget* modal) {
        if (auto* editor = qobject_cast<TableEditorWindow*>(modal))
            opened = editor->tableChoice().tableNumber;
        modal->close();
    });
    QApplication::sendEvent(w->tree(), &enter);
    EXPECT_EQ(opened, "(1000)");
}

// The editor opened from the list: its title lines, caption and "Разрезать".
TEST_F(FormListTest, OpensTheTableEditorOnTheSelectedTable)
{
    struct Case {
        const char* why;
        QString mode, dataTable;
        bool recalcForm;
        bool split;
    } cases[] = {
        {"data entry without \"Пересчитать форму\"", "Input", "Data", false, false},
        {"data entry over a group summary", "Input", "Data", true, true},
        {"report", "Svod", "RepData", false, true},
    };
    // The first two cases share mode and data table, so there the third option alone makes
    // "Разрезать" appear. In the report case that option is false and the entry is still expected,
    // so the state counts as well.
    for (const Case& c : cases) {
        state.mode = c.mode;
        state.dataTable = c.dataTable;
        auto w = open({"A", 1, c.recalcForm});
        ASSERT_TRUE(w->select("Ф30", "(2000)"));
        QString title, formLine, tableLine, tableNumber;
        // Starts as the opposite of the expected value, so the check fails if the handler meets no
        // table editor. In the first case false is expected and the variable starts as true; a
        // plain false would have passed without the menu being read.
        bool split = !c.split;
        test::whenModal([&](QWidget* modal) {
            auto* editor = qobject_cast<TableEditorWindow*>(modal);
            if (editor) {
                title = editor->windowTitle();
                formLine = editor->captionLine(0);
                tableLine = editor->captionLine(1);
                tableNumber = editor->tableChoice().tableNumber;
                split = editor->menuAction("Разрезать")->isVisible();
            }
            modal->close();
        });
        w->TableClick();
        EXPECT_EQ(title, "2024 - Тест - Годовой: A") << c.why;
        EXPECT_EQ(formLine, "Ф30 - Форма Ф30") << c.why;
        EXPECT_EQ(tableLine, "(2000) - Таблица (2000)") << c.why;
        EXPECT_EQ(tableNumber, "(2000)") << c.why;
        EXPECT_EQ(split, c.split) << c.why;
    }
}

// --- control runs ---------------------------------------------------------------------------

class FormControlRunTest : public FormListTest {
protected:
    // Stores two figures and a control of each kind, set up to fail. A form with a table number
    // makes a control of that table, a form with an empty number one between its tables, and form
    // 0 one between forms. Cells without a figure read as 0. The failures are therefore 5 > 10 in
    // the table, 5 = 7 between tables, 5 > 0 + 100 against Ф40, and 0 > 1 for Ф47, which counts
    // only with the network flag.
    void SetUp() override
    {
        FormListTest::SetUp();
        addFigure(a, t1, 3, 1, 5);
        addFigure(a, t2, 3, 1, 7);
        tableControl = addControl(f30, "(1000)", "ГР3", ">", "10", "СТР[1..1]", "таблица");
        interTable = addControl(f30, "", "Т(1000)СТР1ГР3", "=", "Т(2000)СТР1ГР3", "", "между");
        interForm = addControl(0, "", "Ф30Т(1000)СТР1ГР3", ">", "Ф40Т(1000)СТР1ГР3+100", "", "ф");
        netControl = addControl(0, "", "Ф47Т(1000)СТР1ГР3", ">", "1", "", "сеть");
    }
    int tableControl = 0, interTable = 0, interForm = 0, netControl = 0;
};

TEST_F(FormControlRunTest, InterTableRunListsItsErrorsUnderTheFormHeader)
{
    auto w = open();
    w->InterTableClick();
    ASSERT_EQ(state.errorList.size(), 2);
    EXPECT_EQ(state.errorList.at(0).text, "Ф30 - межтабличный контроль");
    EXPECT_EQ(state.errorList.at(1).text, "5.00=7.00\tФ30\tмежду");
    EXPECT_EQ(state.errorList.at(1).code, interTable);
    EXPECT_TRUE(w->menuAction("Ошибки")->isVisible());
    EXPECT_EQ(prompt.messages(), QStringList{"Обнаружены ошибки"});
    EXPECT_TRUE(w->statusLabel()->text().isEmpty());

    // Fixed figures: the header goes again, and so does "Ошибки".
    addFigure(a, t1, 3, 1, 2);
    // The added 2 joins the 5 already stored for the same cell, so the control now compares 7 with
    // 7 and holds. The prompt is cleared so that the message of the first run does not mix with
    // that of the second.
    prompt.clear();
    w->InterTableClick();
    EXPECT_TRUE(state.errorList.isEmpty());
    EXPECT_FALSE(w->menuAction("Ошибки")->isVisible());
    EXPECT_EQ(prompt.messages(), QStringList{"Ошибок контроля нет"});
}

TEST_F(FormControlRunTest, InterFormControlsNamingNetworkFormsRunOnlyWithTheNetworkFlag)
{
    struct Case {
        const char* why;
        bool network;
        QString form;
        int expected;
        QString line;
    } cases[] = {
        {"ordinary list: the control naming Ф47 is left out", false, "Ф30", interForm,
         "5.00>100.00\t\tф"},
        {"network report: only the controls naming the current form", true, "Ф47", netControl,
         "0.00>1\t\tсеть"},
    };
    for (const Case& c : cases) {
        state.networkFlag = c.network;
        state.dataTable = c.network ? "RepData" : "Data";
        prompt.clear();
        auto w = open({"A", c.network ? -1 : 1});
        ASSERT_TRUE(w->select(c.form)) << c.why;
        w->InterFormClick();
        // Control lines carry tabs between figures, context and comment, while the header line has
        // none. Filtering on the tab leaves the codes of failed controls, and comparing the whole
        // list also shows that the other inter-form control did not run.
        QList<int> codes;
        for (const ErrorLine& l : state.errorList)
            if (l.text.contains(u'\t'))
                codes << l.code;
        EXPECT_EQ(codes, QList<int>{c.expected}) << c.why;
        EXPECT_EQ(state.errorList.value(0).text, "Межформенный контроль") << c.why;
        // Taking the text from field 1 on leaves out the figures and compares context and comment:
        // "5.00>100.00\t\tф" becomes "\tф". The context is empty because a control between forms
        // belongs to no single form or table.
        EXPECT_EQ(state.errorList.value(1).text.section(u'\t', 1), c.line.section(u'\t', 1))
            << c.why;
        EXPECT_TRUE(w->menuAction("Ошибки")->isVisible()) << c.why;
    }
}

TEST_F(FormControlRunTest, AllControlsRunTableByTableThenTheFormThenBetweenForms)
{
    auto w = open();
    w->AllControlsClick();
    // Table (2000) has no control of its own and so leaves no header behind. The cycle "СТР[1..1]"
    // gives one check, and its row is put in front of the context as "СТР1Ф30Т[1000]". The control
    // naming Ф47 is missing because the network flag is off.
    EXPECT_EQ(errorTexts(), (QStringList{"Ф30т(1000)", "5.00>10\tСТР1Ф30Т[1000]\tтаблица",
                                         "Ф30 - межтабличный контроль", "5.00=7.00\tФ30\tмежду",
                                         "Межформенный контроль", "5.00>100.00\t\tф"}));
    EXPECT_EQ(prompt.messages(), QStringList{"Обнаружены ошибки контроля"});
    EXPECT_TRUE(w->menuAction("Ошибки")->isVisible());
}

TEST_F(FormControlRunTest, AllControlsWithoutErrorsStillShowTheErrorsEntry)
{
    sql::exec(state.mainDb(), "DELETE FROM int_control");
    auto w = open();
    w->AllControlsClick();
    EXPECT_TRUE(state.errorList.isEmpty());
    EXPECT_EQ(prompt.messages(), QStringList{"Ошибок контроля нет"});
    // Unlike the inter-table run, which hides this entry when nothing is found, the full run shows
    // it even with an empty error list.
    EXPECT_TRUE(w->menuAction("Ошибки")->isVisible());
}

TEST_F(FormControlRunTest, ErrorsShowTheListUnderItsColumnTitles)
{
    auto w = open();
    w->InterTableClick();
    QString caption;
    QStringList headings, firstRow, secondRow;
    test::whenModal([&](QWidget* modal) {
        if (auto* list = qobject_cast<ResultListWindow*>(modal)) {
            const ResultList content = list->content();
            caption = list->windowTitle();
            headings = content.headings;
            firstRow = content.lines.value(0);
            secondRow = content.lines.value(1);
        }
        modal->close();
    });
    w->ErrorsClick();
    EXPECT_EQ(caption, "2024 - Тест - Годовой: A - ошибки контроля");
    EXPECT_EQ(headings, (QStringList{"Цифры", "Тек.", "Контроль"}));
    // An error line is split at its tabs into the three columns. The header has no tab and is
    // placed in the second column behind an empty first cell, so it does not appear under "Цифры".
    EXPECT_EQ(firstRow, (QStringList{"", "Ф30 - межтабличный контроль"}));
    EXPECT_EQ(secondRow, (QStringList{"5.00=7.00", "Ф30", "между"}));
}

// "Контроль" → "Сравнение с прошлым годом" lists the cells that moved since last year.
TEST_F(FormListTest, YearComparisonListsWhatChangedSinceLastYear)
{
    addFigure(a, t1, 3, 1, 100);
    addFigure(a, t1, 3, 2, 40);
    auto w = open();
    ASSERT_TRUE(w->select("Ф30", "(1000)"));
    prompt.clear();
    // No folder for 2023 exists yet, so the first run must end in a message and open no list. The
    // same action is triggered again below, once last year's files are in place, and must then
    // give no message.
    w->menuAction("Контроль/Сравнение с прошлым годом")->trigger();
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_TRUE(prompt.messages().first().startsWith("Нет данных за 2023 год"));

    // Last year: the same structure, 10 where there is 100 now, and a figure gone since.
    const QString base = tmp.base();
    ASSERT_TRUE(QDir().mkpath(base + "2023"));
    ASSERT_TRUE(QFile::copy(base + "2024/kdsmain.mdb", base + "2023/kdsmain.mdb"));
    ASSERT_TRUE(QFile::copy(base + "2024/data0.mdb", base + "2023/data0.mdb"));
    {
        // The connection lives in its own block because Qt needs the QSqlDatabase handle gone
        // before removeDatabase() is called; a handle still in scope would leave the connection in
        // use.
        QSqlDatabase old = database::open("yearcomparison-2023", base + "2023/data0.mdb");
        sql::exec(old, "UPDATE data SET year = 2023");
        sql::exec(old, "UPDATE data SET data = 10 WHERE data = 100");
        // This statement relies on the one before it, as it looks for the value 10 just written.
        // It copies that row one column to the right with the value 7: column 4, row 3 becomes
        // column 5, row 3, which is graph 4 of row 1. This year has no figure there, so the
        // comparison must call it gone.
        sql::exec(old, "INSERT INTO data SELECT hospital, 7, year, \"table\", \"column\" + 1, "
                       "\"row\" FROM data WHERE data = 10");
    }
    QSqlDatabase::removeDatabase("yearcomparison-2023");
    QString caption;
    QList<QStringList> rows;
    test::whenModal([&](QWidget* modal) {
        if (auto* list = qobject_cast<ResultListWindow*>(modal)) {
            caption = list->windowTitle();
            rows = list->content().lines;
            if (const QString dir = qEnvironmentVariable("KDS_SHOTS"); !dir.isEmpty())
                list->grab().save(QDir(dir).filePath("outliers.png"));
        }
        modal->close();
    });
    prompt.clear();
    w->menuAction("Контроль/Сравнение с прошлым годом")->trigger();
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.messages().join('|').toStdString();
    EXPECT_TRUE(caption.contains("сравнение с прошлым годом")) << caption.toStdString();
    // Three cells have a figure last year, but the 40 in row 2 is the same in both years and is
    // not listed. What remains is СТР1ГР3, changed from 10 to 100, and СТР1ГР4, which has
    // disappeared.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(1), "СТР1ГР3");
    EXPECT_EQ(rows[0].value(3), "10");
    EXPECT_EQ(rows[0].value(4), "100");
    EXPECT_EQ(rows[0].value(6), "изменилась");
    EXPECT_EQ(rows[1].value(1), "СТР1ГР4");
    EXPECT_EQ(rows[1].value(6), "исчезла");
}

// --- clearing -------------------------------------------------------------------------------

TEST_F(FormListTest, ClearingRemovesOnlyTheUnitsRowsOfWhatWasChosen)
{
    struct Case {
        const char* why;
        const char* entry;
        QString table; // selected table, or the form
        bool yes;
        QString question;
        QList<int> leftOfA; // a's figures left in t1, t2, t40
    } cases[] = {
        {"table",
         "Очистить/Таблицу",
         "(1000)",
         true,
         "Вы действительно желаете удалить ВСЮ информацию из таблицы \r\n(1000) - Таблица "
         "(1000)\r\n2024 - Тест - Годовой: A?",
         {0, 1, 1}},
        {"form",
         "Очистить/Форму",
         "(2000)",
         true,
         "Вы действительно желаете удалить ВСЮ информацию из формы \r\nФ30 - Форма "
         "Ф30\r\n2024 - Тест - Годовой: A?",
         {0, 0, 1}},
        {"institution",
         "Очистить/ЛПУ",
         "",
         true,
         "Вы действительно желаете удалить ВСЮ информацию по 2024 - Тест - Годовой: A?",
         {0, 0, 0}},
        {"No keeps everything", "Очистить/Таблицу", "(1000)", false, "", {1, 1, 1}},
    };
    for (const Case& c : cases) {
        // Cases share one database, so each starts from an empty table and stores one figure per
        // table for both institutions. The expected counts can then be read directly: {0, 1, 1}
        // means that only the figure in t1 went.
        sql::exec(state.dataDb(), "DELETE FROM data");
        for (int unit : {a, b}) {
            addFigure(unit, t1, 3, 1, 5);
            addFigure(unit, t2, 3, 1, 6);
            addFigure(unit, t40, 3, 1, 7);
        }
        prompt.clear();
        prompt.push(c.yes);
        auto w = open();
        // The form case selects table (2000) on purpose: clearing the form must also empty (1000),
        // while Ф40 keeps its figure. An empty table name selects the form node, from which the
        // institution case clears Ф40 too.
        ASSERT_TRUE(w->select("Ф30", c.table)) << c.why;
        w->menuAction(c.entry)->trigger();
        if (c.yes) {
            EXPECT_EQ(prompt.questions(), QStringList{c.question}) << c.why;
            EXPECT_EQ(prompt.messages(), QStringList{"Готово!"}) << c.why;
        }
        EXPECT_EQ((QList<int>{countStored(a, t1), countStored(a, t2), countStored(a, t40)}),
                  c.leftOfA)
            << c.why;
        // Institution b has one figure in each of the three tables, so the sum stays 3 unless a
        // deletion forgets to filter by institution.
        EXPECT_EQ(countStored(b, t1) + countStored(b, t2) + countStored(b, t40), 3) << c.why;
    }
}

// The summary of a group shows its longest menu: every entry fits in the window's menu bar.
TEST_F(FormListTest, MenuBarFitsTheWindow)
{
    state.mode = "Svod";
    state.dataTable = "Data";
    for (const FormListOptions& options :
         {FormListOptions{"A", 1}, FormListOptions{"Область - свод", -1, true, true, true}}) {
        auto w = open(options);
        // Pending layout and show events must be handled first, otherwise the geometry read below
        // may not yet match the window's final size.
        QApplication::processEvents();
        auto* bar = w->findChild<QMenuBar*>();
        ASSERT_NE(bar, nullptr);
        for (QAction* a : bar->actions()) {
            if (!a->isVisible())
                continue;
            const QRect r = bar->actionGeometry(a);
            EXPECT_TRUE(r.isValid() && bar->rect().contains(r)) << a->text().toStdString();
        }
        // This is the object name Qt gives to the button that opens entries which do not fit. A
        // missing or hidden button means that nothing was moved out of the bar.
        auto* more = bar->findChild<QWidget*>("qt_menubar_ext_button");
        EXPECT_TRUE(!more || !more->isVisible());
    }
}

// The sections of institution types add up many institutions: a unit left current by an
// earlier window must never be cleared from there.
TEST_F(FormListTest, TypesModeRefusesToClearOrLoadOneUnit)
{
    addFigure(a, t1, 3, 1, 5);
    addFigure(a, t2, 3, 1, 6);
    state.mode = "Types";
    state.selection = QString::number(a) + "," + QString::number(b);
    state.currentUnit = a; // what the data entry window used to leave behind
    auto w = open({"Поликлиники", -1, false, false, true});
    ASSERT_TRUE(w->select("Ф30", "(1000)"));
    for (const char* entry :
         {"Очистить/ЛПУ", "Очистить/Форму", "Очистить/Таблицу", "Подгрузить форму"}) {
        prompt.clear();
        // A yes is queued although no question is expected. If the refusal were lost, the clearing
        // would be confirmed and the count of a's figures below would drop from 2.
        prompt.push(true);
        // Triggering the action directly tests the refusal itself. Hiding the entry is not enough
        // to stop it, as "Подгрузить форму" is hidden in this mode and its handler still runs
        // here.
        w->menuAction(entry)->trigger();
        EXPECT_TRUE(prompt.questions().isEmpty()) << entry;
        EXPECT_EQ(prompt.messages(), QStringList{"Не выбрано учреждение"}) << entry;
    }
    EXPECT_EQ(countStored(a, t1) + countStored(a, t2), 2);
    // The storage function must refuse as well, by throwing: unit 0 stands for no institution, and
    // the window's own check does not cover other callers.
    EXPECT_THROW(figureclearing::clearUnit(state.dataDb(), 0), KdsError);
}

// --- loads ----------------------------------------------------------------------------------

class FormLoadTest : public FormListTest {
protected:
    QString writeFile(const QString& name, const QStringList& lines)
    {
        QDir().mkpath(tmp.base() + "2024/data");
        const QString path = tmp.base() + "2024/data/" + name;
        textfile::writeLines(path, lines);
        return path;
    }
    // Reads the stored column and row, not graph and row number, and writes a figure as
    // "4,3=12.5". The fixed order lets tests compare whole lists, so a figure left over is noticed
    // as well as a missing one.
    QStringList figuresOf(int unit, int table)
    {
        QSqlQuery q = sql::exec(state.dataDb(),
                                "SELECT \"column\", \"row\", data FROM data WHERE hospital = ? AND "
                                "\"table\" = ? ORDER BY 1, 2",
                                {unit, table});
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1,%2=%3")
                       .arg(q.value(0).toInt())
                       .arg(q.value(1).toInt())
                       .arg(q.value(2).toDouble());
        return out;
    }
};

TEST_F(FormLoadTest, FormLoadReplacesEveryFigureOfTheForm)
{
    addFigure(a, t1, 3, 1, 5); // 4,3
    addFigure(a, t1, 4, 2, 6); // 5,4: not in the file, goes
    addFigure(a, t2, 3, 1, 7); // the file has nothing of (2000): goes too
    addFigure(a, t40, 3, 1, 8);
    addFigure(b, t1, 3, 1, 9);
    // A line holds value, year, form, table, column and row. Only the first one fits the open year
    // and the selected form: the second is of 2023 and the third of Ф40. Cell 5,3 therefore stays
    // empty, and the 8 stored for Ф40 is not replaced by the file's 4.
    const QString path = writeFile("A.kdd", {"\"12.5\",\"2024\",\"Ф30\",\"(1000)\",\"4\",\"3\"",
                                             "\"3\",\"2023\",\"Ф30\",\"(1000)\",\"5\",\"3\"",
                                             "\"4\",\"2024\",\"Ф40\",\"(1000)\",\"4\",\"3\""});
    prompt.push(path);
    auto w = open();
    ASSERT_TRUE(w->select("Ф30"));
    w->LoadFormClick();
    ASSERT_EQ(prompt.shown().value(0).kind, "file");
    EXPECT_EQ(prompt.shown().value(0).caption, "Подгрузить Ф30 из...");
    // The proposed name is the year's data folder followed by the name of the open institution,
    // without an extension.
    EXPECT_EQ(prompt.shown().value(0).text, tmp.base() + "2024/data/A");
    EXPECT_EQ(prompt.messages(), QStringList{"Форма Ф30 загружена из " + path});
    EXPECT_EQ(figuresOf(a, t1), QStringList{"4,3=12.5"});
    EXPECT_TRUE(figuresOf(a, t2).isEmpty());
    EXPECT_EQ(figuresOf(a, t40), QStringList{"4,3=8"});
    EXPECT_EQ(figuresOf(b, t1), QStringList{"4,3=9"});
}

TEST_F(FormLoadTest, AFileNamedAfterAnotherInstitutionLoadsOnlyWhenTheUserSaysSo)
{
    state.mode = "Input";
    addFigure(a, t1, 3, 1, 5); // 4,3
    const QString ofB =
        writeFile("B - Годовой - 2024.kdd", {"\"7\",\"2024\",\"Ф30\",\"(1000)\",\"4\",\"3\""});
    auto w = open();
    ASSERT_TRUE(w->select("Ф30"));
    const QString question = "Имя файла \"B - Годовой - 2024.kdd\" указывает на учреждение \"B\", "
                             "а данные загружаются в \"A\".\nЗагрузить файл в \"A\"?";
    // Unanswered (the default) and No leave A's figures as they were.
    for (const QVariant& answer : {QVariant(), QVariant(false)}) {
        prompt.clear();
        // Answers are taken in the order they are asked for: first the file, then the yes or no.
        // An invalid QVariant queues no second answer, so the question falls back to the prompt's
        // default, which must act like No.
        prompt.push(ofB);
        if (answer.isValid())
            prompt.push(answer);
        w->LoadFormClick();
        EXPECT_EQ(prompt.questions(), QStringList{question});
        EXPECT_TRUE(prompt.messages().isEmpty());
        EXPECT_EQ(figuresOf(a, t1), QStringList{"4,3=5"});
    }
    prompt.clear();
    prompt.push(ofB);
    prompt.push(true);
    w->LoadFormClick();
    EXPECT_EQ(prompt.messages(), QStringList{"Форма Ф30 загружена из " + ofB});
    EXPECT_EQ(figuresOf(a, t1), QStringList{"4,3=7"});

    // A's own file and a name of no institution load without a question.
    for (const char* name : {"A - Годовой - 2024.kdd", "выгрузка.kdd"}) {
        const QString path = writeFile(name, {"\"8\",\"2024\",\"Ф30\",\"(1000)\",\"4\",\"3\""});
        prompt.clear();
        prompt.push(path);
        w->LoadFormClick();
        EXPECT_TRUE(prompt.questions().isEmpty()) << name;
        EXPECT_EQ(figuresOf(a, t1), QStringList{"4,3=8"}) << name;
        // Puts the figure back to 7 so that the 8 expected in the next round can come only from
        // that round's own file and not from the load before it.
        sql::exec(state.dataDb(), "UPDATE data SET data = 7");
    }
}

TEST_F(FormLoadTest, FileWithoutTheFormOrWithABadLineChangesNothing)
{
    // In the second case a good line for Ф30 comes before the broken one, and the stored 5 must
    // still survive: a load that fails halfway leaves no part of the file behind. The empty
    // messageStart matches whatever text is shown, so that case checks only that one message
    // appears and does not report success.
    struct Case {
        const char* why;
        QStringList lines;
        QString messageStart;
    } cases[] = {
        {"no line of the form", {"\"4\",\"2024\",\"Ф40\",\"(1000)\",\"4\",\"3\""}, "В файле "},
        {"a broken line", {"\"4\",\"2024\",\"Ф30\",\"(1000)\",\"4\",\"3\"", "\"x\",\"2024\""}, ""},
    };
    for (const Case& c : cases) {
        sql::exec(state.dataDb(), "DELETE FROM data");
        addFigure(a, t1, 3, 1, 5);
        const QString path = writeFile("A.kdd", c.lines);
        prompt.clear();
        prompt.push(path);
        auto w = open();
        // Nothing is selected here because the window opens with the first form, Ф30, as the
        // current one.
        w->LoadFormClick();
        ASSERT_EQ(prompt.messages().size(), 1) << c.why;
        const QString message = prompt.messages().at(0);
        EXPECT_FALSE(message.contains("загружена из")) << c.why << " " << message.toStdString();
        EXPECT_TRUE(message.startsWith(c.messageStart)) << c.why;
        EXPECT_EQ(figuresOf(a, t1), QStringList{"4,3=5"}) << c.why;
    }
}

TEST_F(FormLoadTest, GroupLoadReplacesTheTableOfEachInstitutionFoundAndListsTheOthers)
{
    // This figure lies at 5,4, which A's file does not mention, so it must disappear when the
    // table is replaced. The same cell is filled for b, which has no file among those chosen and
    // must keep it.
    addFigure(a, t1, 4, 2, 6);
    addFigure(a, t2, 3, 1, 7);
    addFigure(b, t1, 4, 2, 1);
    // The file also carries a 9 for (2000). With (1000) selected that line must be passed over, so
    // the stored 7 of that table is still there at the end.
    const QString fileA =
        writeFile("A - Годовой - 2024.kdd", {"\"3\",\"2024\",\"Ф30\",\"(1000)\",\"4\",\"3\"",
                                             "\"9\",\"2024\",\"Ф30\",\"(2000)\",\"4\",\"3\""});
    const QString fileZ =
        writeFile("Z - Годовой - 2024.kdd", {"\"3\",\"2024\",\"Ф30\",\"(1000)\",\"4\",\"3\""});
    prompt.push(QStringList{fileA, fileZ});
    auto w = open();
    ASSERT_TRUE(w->select("Ф30", "(1000)"));
    QStringList headings, rows;
    test::whenModal([&](QWidget* modal) {
        if (auto* list = qobject_cast<ResultListWindow*>(modal)) {
            headings = list->content().headings;
            for (const QStringList& line : list->content().lines)
                rows << line.join(u'|');
        }
        modal->close();
    });
    w->GroupLoadClick();
    EXPECT_EQ(prompt.messages(),
              (QStringList{"Учреждение Z не найдено.\nВоспользуйтесь режимом одиночного ввода",
                           "Подгрузка информации закончена"}));
    EXPECT_EQ(headings, QStringList{"Пропущенные ЛПУ"});
    // The list's row has a second, empty cell, which is why the joined text ends in a separator.
    // An unknown institution does not stop the run: it is reported, listed here, and the closing
    // message still appears.
    EXPECT_EQ(rows, QStringList{"Z|"});
    EXPECT_EQ(figuresOf(a, t1), QStringList{"4,3=3"});
    EXPECT_EQ(figuresOf(a, t2), QStringList{"4,3=7"}); // another table: untouched
    EXPECT_EQ(figuresOf(b, t1), QStringList{"5,4=1"}); // no file of B
}

} // namespace
