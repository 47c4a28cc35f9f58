/*
 * Checks which menu entries the table editor offers in each working mode. The first three tests
 * fill a TableMenuContext by hand and look at the plan that planTableMenus returns, without any
 * window. The last two set the shared program state, open a TableEditorWindow on a small table and
 * look at the visibility, captions and check marks of its actions, including after function keys
 * and after another window registers with AdminMode. A rule changed in the plan therefore usually
 * shows in both kinds of test.
 */
#include "tablefixture.h"

#include "shell/adminmode.h"
#include "shell/programstate.h"
#include "table/tableeditorwindow.h"
#include "table/tablemenus.h"

#include <QAction>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace kds {
namespace {

// One row of the mode table: the first four fields go into the context, the rest are compared with
// the plan.
struct ModeCase {
    const char* mode;
    bool network;
    const char* selection;
    int unit;
    // Expected: Разрезать, its Строку, Пересчитать таблицу, Подгрузить таблицу, Очистить,
    // editable, Настройка.
    bool split, splitRow, recalc, load, clear, editable, settings;
};

TEST(TableMenus, EachWorkingModeOffersItsEntries)
{
    // Read across the rows to see what decides an entry: "Types" has unit 0 and loses loading,
    // clearing and editing, "Net" alone hides the row split and shows the settings, and
    // recalculation appears only for "Svod" and "Net".
    const ModeCase cases[] = {
        {"Input", false, "", 7, false, true, false, true, true, true, false},
        {"Svod", false, "1,2", 3, true, true, true, true, true, true, false},
        {"Terrain", false, "4", 3, true, true, false, false, true, true, false},
        {"Single", false, "1", 3, true, true, false, false, true, true, false},
        {"Types", false, "1,2", 0, true, true, false, false, false, false, false},
        {"Net", true, "1,2", 3, true, false, true, false, true, true, true},
    };
    for (const ModeCase& c : cases) {
        // A new context for each row keeps the flags not set here at their defaults; the check of
        // the checksum below relies on the administrative mode being off.
        TableMenuContext context;
        context.mode = c.mode;
        context.networkFlag = c.network;
        context.selectionEmpty = QString(c.selection).isEmpty();
        context.currentUnit = c.unit;
        const TableMenuPlan plan = planTableMenus(context);
        EXPECT_EQ(plan.split, c.split) << c.mode;
        EXPECT_EQ(plan.splitRow, c.splitRow) << c.mode;
        EXPECT_EQ(plan.recalculate, c.recalc) << c.mode;
        EXPECT_EQ(plan.loadTable, c.load) << c.mode;
        EXPECT_EQ(plan.clear, c.clear) << c.mode;
        EXPECT_EQ(plan.editable, c.editable) << c.mode;
        EXPECT_EQ(plan.settings, c.settings) << c.mode;
        EXPECT_EQ(plan.formulasOn, QString(c.mode) == "Net") << c.mode;
        EXPECT_FALSE(plan.checksum) << "administrative entries need administrative mode";
    }
}

// Being shown and being enabled are separate results: "Single" shows the split, yet it stays
// disabled while there is neither a selection nor the network flag. The selection is left at its
// default here, and setting the flag alone is enough to enable it.
TEST(TableMenus, SplitIsDisabledWithoutSelectionOrNetwork)
{
    TableMenuContext context;
    context.mode = "Single";
    context.currentUnit = 3;
    EXPECT_FALSE(planTableMenus(context).splitEnabled);
    context.networkFlag = true;
    EXPECT_TRUE(planTableMenus(context).splitEnabled);
}

TEST(TableMenus, AdministrativeModeAndExpressionBuilder)
{
    TableMenuContext context;
    context.mode = "Input";
    context.currentUnit = 7;
    context.adminMode = true;
    TableMenuPlan plan = planTableMenus(context);
    EXPECT_TRUE(plan.formulas && plan.group && plan.checksum && plan.addMenu && plan.deleteMenu);
    // The second half turns the administrative mode off again, so the group entry can only come
    // from the expression builder. Unit 0 means there is no institution whose figures could be
    // shown or changed.
    context.adminMode = false;
    context.currentUnit = 0;
    context.expressionBuilder = true;
    plan = planTableMenus(context);
    EXPECT_TRUE(plan.group);
    EXPECT_FALSE(plan.navigation || plan.control || plan.clear || plan.editable
                 || plan.showFigures);
    EXPECT_FALSE(plan.loadTable) << "a load would write figures of unit 0";
}

TEST(TableMenus, WindowAppliesThePlanAndTheFunctionKeys)
{
    test::TableFixture f;
    ProgramState& state = programState();
    // The state has to be complete before the window is created and given its table, since its
    // entries follow from the mode, the network flag and the selection.
    state.mode = "Net";
    state.dataTable = "repdata";
    state.networkFlag = true;
    state.selection = "1,2";
    const int form = f.addForm("Ф47");
    // The last argument is scan 1, which the captions under "Настройка" depend on.
    const int t = f.addTable(form, "(1000)", 3, 2, 1, 1, false, 1);
    f.setSizes(t, 3, 2, 45, 15);
    TableEditorWindow w;
    TableChoice choice;
    choice.formId = form;
    choice.tableNumber = "(1000)";
    w.setTable(choice);
    w.show();
    EXPECT_TRUE(w.menuAction("Разрезать")->isVisible());
    EXPECT_FALSE(w.menuAction("Разрезать/Строку")->isVisible());
    EXPECT_TRUE(w.menuAction("Пересчитать таблицу")->isVisible());
    EXPECT_FALSE(w.menuAction("Подгрузить таблицу")->isVisible());
    EXPECT_FALSE(w.menuAction("Ошибки")->isVisible());
    EXPECT_TRUE(w.menuAction("Подсветка/Формулы")->isChecked());
    // These two entries are addressed by position, not by caption, because their captions change
    // places with the scan of the table.
    EXPECT_EQ(w.menuAction("Настройка/1")->text(), "Графа") << "scan 1 puts columns first";
    EXPECT_EQ(w.menuAction("Настройка/2")->text(), "Строка");
    EXPECT_TRUE(w.menuAction("Настройка")->isVisible());
    // The keys change entries that the plan has already set: F11 hides the settings that "Net"
    // shows, and F8 brings in the checksum, which was hidden until then.
    QTest::keyClick(&w, Qt::Key_F11);
    EXPECT_FALSE(w.menuAction("Настройка")->isVisible());
    EXPECT_FALSE(w.menuAction("Контрольная сумма")->isVisible());
    QTest::keyClick(&w, Qt::Key_F8);
    EXPECT_TRUE(w.menuAction("Контрольная сумма")->isVisible());
    QTest::keyClick(&w, Qt::Key_F12);
    EXPECT_TRUE(w.menuAction("Добавить")->isVisible());
    EXPECT_EQ(w.menuAction("Пред. таблица")->statusTip(),
              "Перейти к предыдущей таблице - Shift+Tab");
}

struct LaterWindowCase {
    const char* mode;
    const char* selection;
    int unit;
    bool admin;
    bool split; // "Разрезать" as the working mode decides
};

// A window opened over the editor (the control editor of a cell, the expression builder)
// applies the administrative mode to every open window again; the editor's own entries stay
// as its working mode set them, and all of them stay in view.
TEST(TableMenus, AWindowOpenedLaterLeavesTheEditorsEntries)
{
    // The second and third rows differ only in the administrative mode, so the split has to stay
    // visible in both, while the first row has to keep it hidden although that mode is on.
    const LaterWindowCase cases[] = {
        {"Input", "", 7, true, false},
        {"Svod", "1,2", 3, false, true},
        {"Svod", "1,2", 3, true, true},
    };
    for (const LaterWindowCase& c : cases) {
        test::TableFixture f;
        ProgramState& state = programState();
        state.mode = c.mode;
        state.dataTable = QString(c.mode) == "Input" ? "data" : "repdata";
        state.selection = c.selection;
        state.currentUnit = c.unit;
        // Switched before the editor exists, so the window starts in the mode under test and the
        // later registration applies the same mode once more.
        AdminMode::instance().setOn(c.admin);
        const int form = f.addForm("Ф30");
        const int t = f.addTable(form, "(1000)", 3, 2, 1, 1, false, 0);
        f.setSizes(t, 3, 2, 45, 15);
        TableEditorWindow w;
        TableChoice choice;
        choice.formId = form;
        choice.tableNumber = "(1000)";
        w.setTable(choice);
        w.show();
        EXPECT_EQ(w.menuAction("Разрезать")->isVisible(), c.split) << c.mode << c.admin;
        {
            // The inner block ends the life of the extra window before the menu bar is measured.
            QWidget later;
            AdminMode::instance().registerWindow(&later);
            // The same expectation as before the registration: a split that follows the working
            // mode must not be switched by the administrative mode. The two entries below do
            // follow it.
            EXPECT_EQ(w.menuAction("Разрезать")->isVisible(), c.split) << c.mode << c.admin;
            EXPECT_EQ(w.menuAction("Группировать")->isVisible(), c.admin) << c.mode;
            EXPECT_EQ(w.menuAction("Добавить")->isVisible(), c.admin) << c.mode;
        }
        const QMenuBar* bar = w.findChild<QMenuBar*>();
        ASSERT_TRUE(bar);
        // If the bar needs more width than it has, Qt moves the last entries behind an extension
        // button, where they are out of view.
        EXPECT_LE(bar->sizeHint().width(), bar->width())
            << c.mode << c.admin << ": entries behind the overflow button";
        // The editor keeps its first width unless its entries need more.
        EXPECT_EQ(w.width() > 1000, bar->sizeHint().width() > 1000) << c.mode << c.admin;
        // AdminMode is one shared object, so it is switched off again for the next case and for
        // later tests.
        AdminMode::instance().setOn(false);
    }
}

} // namespace
} // namespace kds
