/*
 * Tests the administrative structure window against a small region: its tree, reordering, adding,
 * correcting and deleting nodes, and opening forms lists. The tests call the window's handlers or
 * send keys, then compare the tree on screen with the stored rows, because the two are updated at
 * different moments. In the ordering mode a move stores the new parent at once, while positions
 * are written when the mode ends or the window closes. Dialogs are answered by handlers set
 * beforehand, questions by the scripted prompt, and opened lists are recorded instead of shown.
 */
#include "admfixture.h"
#include "support/audittrail.h"

#include "common/kdserror.h"
#include "organisation/administrativestructurewindow.h"
#include "organisation/admstructure.h"
#include "organisation/unitdialog.h"
#include "shell/reportlevels.h"
#include "storage/database.h"
#include "storage/programhome.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using namespace kds;
using namespace kds::test;

namespace {

// The region fixture with a window that opens for changing the structure unless a test asks for
// data entry. Opening a second window is the way to see what was really stored, since it builds
// its tree anew.
class AdmWindow : public AdmFixture {
protected:
    std::unique_ptr<AdministrativeStructureWindow>
    open(AdministrativeStructureWindow::Mode mode = AdministrativeStructureWindow::Mode::Structure)
    {
        return std::make_unique<AdministrativeStructureWindow>(programState(), mode);
    }
    // Texts of the tree in display order, indented by depth.
    static QStringList shape(QTreeWidget* tree)
    {
        // Each level adds two spaces, so a node two levels down starts with four. One list thus
        // shows both order and nesting, and a node under the wrong parent does not pass unnoticed.
        QStringList out;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            int depth = 0;
            for (auto* p = (*it)->parent(); p; p = p->parent())
                ++depth;
            out << QString(depth * 2, u' ') + (*it)->text(0);
        }
        return out;
    }
};

TEST_F(AdmWindow, OpensWithTheTreeInOrderAndTheModeCaption)
{
    auto w = open(AdministrativeStructureWindow::Mode::Input);
    EXPECT_EQ(shape(w->tree()),
              (QStringList{"Область", "  Район А", "    ЦРБ А", "    Поликлиника А", "  Район Б",
                           "    ЦРБ Б", "Госпиталь"}));
    // The first node is current and open from the start, so the menu has a node to work on before
    // the user chooses one.
    EXPECT_EQ(AdministrativeStructureWindow::idOf(w->tree()->currentItem()), 1);
    EXPECT_TRUE(w->tree()->topLevelItem(0)->isExpanded());
    EXPECT_EQ(w->windowTitle(),
              "2024 - Тест - Годовой: Административная структура - ввод информации");
    EXPECT_FALSE(w->action("Добавить")->isVisible());
    EXPECT_TRUE(w->action("Справка")->isVisible());
    EXPECT_EQ(w->selectionLabel()->text(), "Все");

    // The second window shows the other half of the rule: entries for changing the structure
    // appear here, while unloading and loading disappear.
    auto s = open(AdministrativeStructureWindow::Mode::Structure);
    EXPECT_TRUE(s->windowTitle().endsWith(" - формирование"));
    EXPECT_TRUE(s->action("Добавить")->isVisible());
    EXPECT_FALSE(s->action("Выгрузить")->isVisible());
    EXPECT_FALSE(s->action("Подгрузить")->isVisible());
}

// Drag: a node dropped on another node's label becomes its last child, one dropped on a
// node's indent goes just before it; leaving the ordering mode writes the pre-order position.
TEST_F(AdmWindow, IndAfterDragIsThePreorderPosition)
{
    auto w = open();
    // Moves are made in the ordering mode, which opens the tree to dragging and closes the entries
    // that edit nodes.
    w->StructureClick(true);
    EXPECT_FALSE(w->action("Добавить")->isEnabled());
    EXPECT_TRUE(w->tree()->dragEnabled());

    ASSERT_TRUE(w->moveNode(w->itemOfId(6), w->itemOfId(2),
                            AdministrativeStructureWindow::DropPlace::AsLastChild));
    // The group is opened by hand so that the check after its move has something to lose: taking
    // an item out of a tree widget and putting it back drops its expanded state unless that is
    // restored.
    w->itemOfId(2)->setExpanded(true);
    ASSERT_TRUE(w->moveNode(w->itemOfId(7), w->itemOfId(2),
                            AdministrativeStructureWindow::DropPlace::Before));
    ASSERT_TRUE(w->moveNode(w->itemOfId(2), w->itemOfId(3),
                            AdministrativeStructureWindow::DropPlace::After));
    EXPECT_TRUE(w->itemOfId(2)->isExpanded()) << "a moved group stays open";
    ASSERT_TRUE(w->moveNode(w->itemOfId(2), w->itemOfId(3),
                            AdministrativeStructureWindow::DropPlace::Before));
    // The parent changes at once; the order when the mode goes off.
    EXPECT_EQ(sql::scalar(main, "SELECT dependence FROM administration WHERE id = 6").toInt(), 2);
    w->StructureClick(false);
    EXPECT_TRUE(w->action("Добавить")->isEnabled());
    EXPECT_FALSE(w->tree()->dragEnabled());

    // Entries are id:parent:position. The tree now reads 1, 7, 2, 4, 5, 6, 3 from top to bottom,
    // counted from 0, so node 2 has position 2 and node 3, now without children, has 6.
    EXPECT_EQ(places(),
              (QStringList{"1:0:0", "2:1:2", "3:1:6", "4:2:3", "5:2:4", "6:2:5", "7:1:1"}));
    auto again = open();
    EXPECT_EQ(shape(again->tree()), (QStringList{"Область", "  Госпиталь", "  Район А", "    ЦРБ А",
                                                 "    Поликлиника А", "    ЦРБ Б", "  Район Б"}));
}

// F11 shows "Структура"; turning it on and off through the menu saves the order.
TEST_F(AdmWindow, IndAfterF11OrderingMode)
{
    auto w = open();
    w->show();
    // Qt matches shortcuts against the active window, so this one is made active before the keys
    // are sent.
    QApplication::setActiveWindow(w.get());
    QAction* structure = w->action("Структура");
    EXPECT_FALSE(structure->isVisible());
    QTest::keyClick(w.get(), Qt::Key_F11);
    ASSERT_TRUE(structure->isVisible());
    structure->trigger();
    EXPECT_TRUE(w->orderingMode());
    ASSERT_TRUE(w->moveNode(w->itemOfId(3), w->itemOfId(2),
                            AdministrativeStructureWindow::DropPlace::Before));
    structure->trigger();
    EXPECT_FALSE(w->orderingMode());
    // Node 3 went before node 2 and took its child along: 1, 3, 6, 2, 4, 5, 7. Node 6 therefore
    // moves to position 2 although it was not itself dragged.
    EXPECT_EQ(places(),
              (QStringList{"1:0:0", "2:1:3", "3:1:1", "4:2:4", "5:2:5", "6:3:2", "7:0:6"}));
    QTest::keyClick(w.get(), Qt::Key_F11);
    EXPECT_FALSE(structure->isVisible());
}

TEST_F(AdmWindow, ClosingInTheOrderingModeKeepsTheOrder)
{
    auto w = open();
    w->StructureClick(true);
    ASSERT_TRUE(w->moveNode(w->itemOfId(7), w->itemOfId(1),
                            AdministrativeStructureWindow::DropPlace::Before));
    // The mode is still on here, so closing has to write the order itself. Node 7 comes first with
    // position 0 and the rest move down by one.
    w->reject();
    EXPECT_EQ(places(),
              (QStringList{"1:0:1", "2:1:2", "3:1:5", "4:2:3", "5:2:4", "6:3:6", "7:0:0"}));
}

// A move that must be refused, given by the ids of the moved node and of its target.
struct RefusedDrop {
    const char* why;
    int moved;
    int target;
    AdministrativeStructureWindow::DropPlace place;
};

class RefusedDrops : public AdmWindow, public testing::WithParamInterface<RefusedDrop> {};

TEST_P(RefusedDrops, LeaveTreeAndTableAsTheyWere)
{
    auto w = open();
    w->StructureClick(true);
    const QStringList before = shape(w->tree());
    // moveNode reports the refusal by returning false, and the tree must not have been touched on
    // the way. Ending the mode then writes the order of the whole tree, so a move that had half
    // happened would also show in the table.
    EXPECT_FALSE(w->moveNode(w->itemOfId(GetParam().moved), w->itemOfId(GetParam().target),
                             GetParam().place));
    EXPECT_EQ(shape(w->tree()), before);
    w->StructureClick(false);
    EXPECT_EQ(places(),
              (QStringList{"1:0:0", "2:1:1", "3:1:4", "4:2:2", "5:2:3", "6:3:5", "7:0:6"}));
}

// All four would place a node inside itself. The last is the least obvious: going before node 2
// means becoming its sibling, and so a child of node 1, which is the node being moved.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDrops,
    testing::Values(
        RefusedDrop{"onto itself", 2, 2, AdministrativeStructureWindow::DropPlace::AsLastChild},
        RefusedDrop{"onto its child", 2, 4, AdministrativeStructureWindow::DropPlace::AsLastChild},
        RefusedDrop{"onto a grandchild", 1, 6,
                    AdministrativeStructureWindow::DropPlace::AsLastChild},
        RefusedDrop{"before its own child", 1, 2,
                    AdministrativeStructureWindow::DropPlace::Before}));

TEST_F(AdmWindow, AddUnderTopLevelNodeMakesATopLevelNodeShownLast)
{
    auto w = open();
    w->tree()->setCurrentItem(w->itemOfId(1));
    whenModal([](QWidget* dialog) {
        auto* d = qobject_cast<UnitDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Добавление подразделения");
        d->nameEdit()->setText("Новая");
        // The type is chosen by the id kept with the entry, so the test does not depend on the
        // order of the types in the box.
        d->typeBox()->setCurrentIndex(d->typeBox()->findData(13));
        d->ruralBox()->setChecked(true);
        d->accept();
    });
    w->AddClick();
    // The new node gets parent 0 like the current one, and not the current node's id. Position
    // 9999 places it behind the nodes numbered from 0, which the reopened window confirms: it
    // stands third, after Область and Госпиталь.
    EXPECT_EQ(sql::scalar(main, "SELECT dependence || ':' || medicaltype || ':' || country || ':'"
                                " || ind FROM administration WHERE unit = 'Новая'")
                  .toString(),
              "0:13:1:9999");
    EXPECT_EQ(w->tree()->topLevelItem(w->tree()->topLevelItemCount() - 1)->text(0), "Новая");
    auto again = open();
    EXPECT_EQ(again->tree()->topLevelItem(2)->text(0), "Новая");
}

TEST_F(AdmWindow, CorrectCountsChildrenPopulationsAndStoresThem)
{
    // A row holds unit, year and four counts. Node 1 has no row of its own; its children 2 and 3
    // give 100 + 50 = 150 for the first count, and the 1000 of 2023 must not be added.
    sql::exec(main, "INSERT INTO populations1 VALUES (2, 2024, 100, 60, 10, 30), "
                    "(3, 2024, 50, 30, 5, 15), (3, 2023, 1000, 1, 1, 1)");
    auto w = open();
    w->tree()->setCurrentItem(w->itemOfId(1));
    whenModal([](QWidget* dialog) {
        auto* d = qobject_cast<UnitDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->countButton()->isHidden());
        // There is nothing to restore until the counting has replaced the values in the fields, so
        // the button appears only afterwards.
        EXPECT_TRUE(d->restoreButton()->isHidden());
        d->countButton()->click();
        EXPECT_EQ(d->populationEdit(0)->text(), "150");
        EXPECT_FALSE(d->restoreButton()->isHidden());
        d->nameEdit()->setText("Край");
        d->accept();
    });
    w->CorrectClick();
    EXPECT_EQ(w->itemOfId(1)->text(0), "Край");
    // Counting only fills the fields; accepting the dialog stores them. All four sums are checked
    // here, while the dialog showed the test just the first.
    EXPECT_EQ(readPopulation(main, 1, 2024), (Population{150, 90, 15, 45}));
}

// The sum over a list reads what reading each unit's row would: another year's rows and units
// without a row add nothing, a unit listed twice counts twice, a unit's first row only counts.
TEST_F(AdmWindow, SumOfPopulationsCountsEachListedUnitsRowOfTheYear)
{
    // Unit 2 has a second row for 2024 with sevens. If it were added, the first count for units 2,
    // 3 and 9 would be 157 instead of 150.
    sql::exec(main, "INSERT INTO populations1 VALUES (2, 2024, 100, 60, 10, 30), "
                    "(3, 2024, 50, 30, 5, 15), (3, 2023, 1000, 1, 1, 1), (2, 2024, 7, 7, 7, 7)");
    struct Case {
        QList<int> units;
        Population expected;
    } cases[] = {{{}, {}},
                 {{9}, {}},
                 {{3}, {50, 30, 5, 15}},
                 {{2, 3, 9}, {150, 90, 15, 45}},
                 {{3, 2, 3}, {200, 120, 20, 60}}};
    // For units 3, 2 and 3 the first count is 50 + 100 + 50 = 200. Unit 9 has no row and an empty
    // list no units, so both leave the sum at its default.
    for (const Case& c : cases)
        EXPECT_EQ(sumPopulations(main, c.units, 2024), c.expected) << c.units.size();
}

// "Корректировать" and the forms list read the node as stored. Files migrated from Access hold
// -1 for a ticked rural flag, and a node may hold no type at all.
TEST_F(AdmWindow, TheNodeIsReadAsStoredForEditingAndForItsForms)
{
    sql::exec(main, "UPDATE administration SET medicaltype = NULL, country = -1 WHERE id = 5");
    struct Case {
        int id;
        std::optional<int> type;
        std::optional<QString> edit; // name:type:rural
    };
    // A node without a type and a missing node both give no type, so the type alone cannot tell
    // them apart. Reading for editing can: it returns a row with type -1 for the first and nothing
    // for the second. The stored -1 of the rural flag has to come out as true, printed as 1.
    const Case cases[] = {
        {4, 11, "ЦРБ А:11:1"},
        {5, std::nullopt, "Поликлиника А:-1:1"},
        {7, 12, "Госпиталь:12:0"},
        {99, std::nullopt, std::nullopt}, // no such node
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(medicalTypeOfNode(main, c.id), c.type);
        const std::optional<AdmRow> row = readNodeForEdit(main, c.id);
        std::optional<QString> edit;
        if (row) {
            EXPECT_EQ(row->id, c.id);
            edit = QString("%1:%2:%3").arg(row->unit).arg(row->medicalType).arg(int(row->country));
        }
        EXPECT_EQ(edit, c.edit);
    }
}

TEST_F(AdmWindow, DeleteRemovesTheYearsFiguresOnEveryReportLevel)
{
    const ReportLevel level = createReportLevel(programState(), "Квартал");
    const QString levelFile = layout::yearDatabase(base, 2024, level.id);
    {
        // The handle lives in its own block because Qt wants no handle left when a connection is
        // removed. The rows hold unit, value, year, table, column and row; of the three, only the
        // first belongs to both the deleted unit and the working year.
        QSqlDatabase other = database::open("level_fixture", levelFile);
        sql::exec(other, "INSERT INTO data VALUES (5, 1, 2024, 1, 3, 4), (5, 2, 2023, 1, 3, 4), "
                         "(4, 3, 2024, 1, 3, 4)");
    }
    database::close("level_fixture");
    addFigure(5, t1000, 3, 4, 1);
    addFigure(5, t1000, 3, 4, 1, 2023);
    addFigure(4, t1000, 3, 4, 1);
    sql::exec(main, "INSERT INTO populations1 VALUES (5, 2024, 1, 1, 1, 1)");

    auto w = open();
    w->tree()->setCurrentItem(w->itemOfId(2));
    // Deleting works on single institutions, so node 2 with its children keeps the entry closed.
    EXPECT_FALSE(w->action("Удалить")->isEnabled()) << "a group cannot be deleted";
    w->tree()->setCurrentItem(w->itemOfId(5));
    prompt.push(true);
    w->DeleteClick();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_TRUE(prompt.questions()[0].startsWith(
        "Вы действительно хотите удалить Поликлиника А со всей информацией?"));
    EXPECT_TRUE(prompt.questions()[0].contains("на всех уровнях отчета"));

    EXPECT_EQ(w->itemOfId(5), nullptr);
    EXPECT_FALSE(sql::scalar(main, "SELECT id FROM administration WHERE id = 5").isValid());
    // Only the deleted unit's figures of the working year go; its figure of 2023 and the
    // neighbour's stay.
    EXPECT_EQ(figureCount(5), 0);
    EXPECT_EQ(figureCount(5, 2023), 1);
    EXPECT_EQ(figureCount(4), 1);
    QSqlDatabase other = database::open("level_check", levelFile);
    // The same rule holds in the other level's database, which the window did not have open as its
    // working one.
    EXPECT_EQ(
        sql::scalar(other, "SELECT group_concat(hospital || '/' || year) FROM data").toString(),
        "5/2023,4/2024");
    // Each level's trail holds the working year's figures it lost, nothing of the others.
    EXPECT_EQ(test::auditTrail(other, 5), QStringList{"Удаление учреждения|1/3/4:1>-"});
    EXPECT_TRUE(test::auditTrail(other, 4).isEmpty());
    // The handle is emptied before the connection is closed, for the same reason as the block
    // above.
    other = QSqlDatabase();
    database::close("level_check");
    EXPECT_EQ(test::auditTrail(data, 5),
              QStringList{QString("Удаление учреждения|%1/3/4:1>-").arg(t1000)});
    EXPECT_TRUE(test::auditTrail(data, 4).isEmpty());
    // The population row is not part of the deletion and stays behind the removed node.
    EXPECT_EQ(sql::scalar(main, "SELECT COUNT(*) FROM populations1 WHERE unit = 5").toInt(), 1);
}

TEST_F(AdmWindow, DeleteAnsweredNoKeepsEverything)
{
    addFigure(5, t1000, 3, 4, 1);
    auto w = open();
    w->tree()->setCurrentItem(w->itemOfId(5));
    // With the answer no, neither the node nor its figure may go, and no trace may be left in the
    // audit trail.
    prompt.push(false);
    w->DeleteClick();
    EXPECT_NE(w->itemOfId(5), nullptr);
    EXPECT_EQ(figureCount(5), 1);
    EXPECT_TRUE(test::auditTrail(data, 5).isEmpty());
}

TEST_F(AdmWindow, FormsOfAGroupDescendToItsFirstLeaf)
{
    auto w = open(AdministrativeStructureWindow::Mode::Input);
    w->tree()->setCurrentItem(w->itemOfId(1));
    w->FormsClick();
    ASSERT_EQ(formsLists.size(), 1);
    EXPECT_EQ(formsLists[0].kind, FormsListRequest::Kind::Institution);
    EXPECT_EQ(formsLists[0].caption, "ЦРБ А");
    EXPECT_EQ(formsLists[0].medicalType, 11);
    // From node 1 the way leads through its first child 2 to that one's first child 4. The tree's
    // current node moves along, so the window shows the institution whose forms were opened.
    EXPECT_EQ(AdministrativeStructureWindow::idOf(w->tree()->currentItem()), 4);
    // The institution is current while its list is open, and only then.
    ASSERT_EQ(lists.size(), 1);
    // The recorded entry keeps the program state as it was while the forms list was open; its
    // first line is the current unit.
    EXPECT_EQ(lists[0].lines.value(0), "4");
    EXPECT_EQ(programState().currentUnit, 0);
}

// Whatever way the nested forms list ends, the unit it was opened for stops being current.
TEST_F(AdmWindow, FormsListOfAnInstitutionRestoresTheUnitEvenWhenItFails)
{
    programState().currentUnit = 0;
    // This replaces the fixture's recorder with an opener that fails. The error must reach the
    // caller, and the unit must be reset on the way out all the same.
    setFormsListOpener(
        [](QWidget*, const FormsListRequest&) { throw KdsError(QStringLiteral("сбой")); });
    auto w = open(AdministrativeStructureWindow::Mode::Input);
    w->tree()->setCurrentItem(w->itemOfId(4));
    EXPECT_THROW(w->FormsClick(), KdsError);
    EXPECT_EQ(programState().currentUnit, 0);
}

TEST_F(AdmWindow, SvodAndF47CoverTheLeavesBelowAndRestoreTheMode)
{
    auto w = open(AdministrativeStructureWindow::Mode::Input);
    // The capital letter differs from the name seen while the lists are open, so the last check
    // can tell a restored value from one that was merely left over.
    programState().dataTable = "Data";
    w->tree()->setCurrentItem(w->itemOfId(1));
    w->SvodClick();
    w->F47Click();
    ASSERT_EQ(formsLists.size(), 2);
    EXPECT_EQ(formsLists[0].kind, FormsListRequest::Kind::Summary);
    EXPECT_EQ(formsLists[0].caption, "Область - свод");
    EXPECT_EQ(formsLists[1].kind, FormsListRequest::Kind::Network);
    EXPECT_EQ(formsLists[1].caption, "Область");
    ASSERT_EQ(lists.size(), 2);
    // The message holds the institutions below node 1. Groups 2 and 3 are not in it, nor is node
    // 7, which lies outside.
    EXPECT_EQ(lists[0].message, "4,5,6");
    EXPECT_EQ(lists[0].heading, "data");
    EXPECT_EQ(lists[0].lines, (QStringList{"1", "-"}));
    // Both lists are opened for node 1, but only the second sees the network flag set. The flag
    // must be off again afterwards, or later lists would be taken for network forms.
    EXPECT_EQ(lists[1].lines, (QStringList{"1", "net"}));
    EXPECT_FALSE(programState().networkFlag);
    EXPECT_EQ(programState().selection, "");
    EXPECT_EQ(programState().dataTable, "Data");
}

// Enter on an institution opens its forms list once, also when the list took the focus away
// while it was open (as a modal window does).
TEST_F(AdmWindow, EnterOnAnInstitutionOpensItsFormsListOnce)
{
    auto w = open(AdministrativeStructureWindow::Mode::Input);
    w->show();
    QTreeWidget* tree = w->tree();
    // Taking the focus away inside the opener repeats what a modal list does. If the same key
    // press were then handled once more by the window, the recorder would hold two requests.
    setFormsListOpener([this, tree](QWidget*, const FormsListRequest& r) {
        formsLists.append(r);
        tree->clearFocus();
    });
    tree->setFocus();
    tree->setCurrentItem(w->itemOfId(4));
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(formsLists.size(), 1);
    // Enter with the focus elsewhere in the window still opens the current institution's.
    QTest::keyClick(w.get(), Qt::Key_Enter);
    EXPECT_EQ(formsLists.size(), 2);
    // On a group, Enter opens or closes it and opens no list.
    tree->setFocus();
    tree->setCurrentItem(w->itemOfId(1));
    // The state is read first because the test asks for a change, whichever way the group stood
    // before.
    const bool expanded = w->itemOfId(1)->isExpanded();
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(w->itemOfId(1)->isExpanded(), !expanded);
    EXPECT_EQ(formsLists.size(), 2);
}

// With "Короткие названия" (F9) and "Структура" (F11) shown in data entry, the longest menu,
// every entry fits in the menu bar.
TEST_F(AdmWindow, MenuBarFitsAfterF9)
{
    // A desktop's font, larger than the test platform's.
    const QFont original = QApplication::font();
    QFont font = original;
    font.setPointSize(13);
    QApplication::setFont(font);
    // The font belongs to the whole application, so the guard puts it back however the test ends.
    // The window is created later and so is destroyed first, still under the large font.
    auto restore = qScopeGuard([&original] { QApplication::setFont(original); });
    auto w = open(AdministrativeStructureWindow::Mode::Input);
    w->show();
    // These keys reveal the two optional entries, so the bar is measured at its fullest.
    QTest::keyClick(w.get(), Qt::Key_F9);
    QTest::keyClick(w.get(), Qt::Key_F11);
    // The bar arranges its entries anew when events are handled; measuring earlier could read the
    // old places.
    QApplication::processEvents();
    QMenuBar* bar = w->menu();
    int shown = 0;
    for (QAction* a : bar->actions()) {
        if (!a->isVisible())
            continue;
        ++shown;
        const QRect r = bar->actionGeometry(a);
        // An entry pushed out of the bar has no valid place or one that reaches beyond the bar's
        // rectangle.
        EXPECT_TRUE(r.isValid() && bar->rect().contains(r)) << a->text().toStdString();
    }
    // Without this a bar with no visible entries would pass, since the loop would check nothing.
    EXPECT_GT(shown, 3);
    // This is the name Qt gives the button that appears when entries overflow. The button may be
    // absent or merely hidden; both mean that everything fits.
    auto* more = bar->findChild<QWidget*>("qt_menubar_ext_button");
    EXPECT_TRUE(!more || !more->isVisible());
}

} // namespace
