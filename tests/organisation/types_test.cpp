#include "admfixture.h"

#include "common/textfile.h"
#include "organisation/institutiontypechooser.h"
#include "organisation/institutiontypeswindow.h"
#include "organisation/shortnames.h"
#include "organisation/shortnameswindow.h"
#include "storage/programhome.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

using namespace kds;
using namespace kds::test;

namespace {

class TypesWindow : public AdmFixture {
protected:
    // Returns the texts of the ticked forms in list order, so a comparison checks the order of the
    // forms as well as their ticks.
    QStringList ticked(const InstitutionTypesWindow& w) const
    {
        QStringList out;
        for (int i = 0; i < w.formsList()->count(); ++i)
            if (w.formsList()->item(i)->checkState() == Qt::Checked)
                out << w.formsList()->item(i)->text();
        return out;
    }
    // Reads the stored links straight from the table, where medicalsid holds the type's id.
    // Sorting by form id keeps the comparison free of the order in which the rows were saved.
    QList<int> formsOf(int type) const
    {
        QSqlQuery q = sql::exec(main,
                                "SELECT formsid FROM med_type_forms WHERE medicalsid = ? "
                                "ORDER BY formsid",
                                {type});
        QList<int> ids;
        while (q.next())
            ids << q.value(0).toInt();
        return ids;
    }
};

TEST_F(TypesWindow, SelectingATypeTicksItsFormsAndSavingReplacesThem)
{
    InstitutionTypesWindow w(programState());
    EXPECT_EQ(w.windowTitle(), "Типы учреждений");
    ASSERT_EQ(w.formsList()->count(), 2) << "network forms are not offered";
    EXPECT_EQ(w.formsList()->item(0)->text(), "Ф30 - Форма Ф30");

    // Selecting a type sets the ticks from the database, and that must not count as an edit: the
    // save button is still hidden afterwards and appears once a tick is changed by hand.
    w.tree()->setCurrentItem(w.itemOfType(11));
    EXPECT_EQ(ticked(w), (QStringList{"Ф30 - Форма Ф30", "Ф12 - Форма Ф12"}));
    EXPECT_TRUE(w.saveButton()->isHidden());
    w.formsList()->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(w.saveButton()->isHidden());
    w.SaveClick();
    EXPECT_TRUE(w.saveButton()->isHidden());
    // Type 11 had both forms and the first was unticked, so one row is left. Saving removes the
    // dropped link as well as keeping the ticked one.
    EXPECT_EQ(formsOf(11), (QList<int>{f12}));

    // A group type shows no ticks, but what is ticked for it is stored under its id.
    w.tree()->setCurrentItem(w.itemOfType(10));
    EXPECT_TRUE(ticked(w).isEmpty());
    w.formsList()->item(0)->setCheckState(Qt::Checked);
    w.SaveClick();
    EXPECT_EQ(formsOf(10), (QList<int>{f30}));
}

TEST_F(TypesWindow, PickingAnotherTypeAsksToSaveTheTicks)
{
    const struct {
        bool save;
        QList<int> stored;
    } cases[] = {{true, {f12}}, {false, {f30, f12}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.save ? "saved" : "dropped");
        saveFormsOfType(main, 11, {f30, f12});
        InstitutionTypesWindow w(programState());
        w.tree()->setCurrentItem(w.itemOfType(11));
        w.formsList()->item(0)->setCheckState(Qt::Unchecked);
        prompt.clear();
        prompt.push(c.save);
        w.tree()->setCurrentItem(w.itemOfType(10));
        EXPECT_EQ(prompt.questions(), QStringList{"Сохранить изменения?"});
        EXPECT_EQ(formsOf(11), c.stored);
        EXPECT_TRUE(w.saveButton()->isHidden());
        // Nothing changed: no question.
        prompt.clear();
        w.tree()->setCurrentItem(w.itemOfType(11));
        EXPECT_TRUE(prompt.questions().isEmpty());
    }
}

TEST_F(TypesWindow, LongFormNamesShowWhole)
{
    sql::exec(main, "UPDATE forms SET decipher = 'Сведения о посещениях и заболеваемости "
                    "прикрепленного населения' WHERE id = ?",
              {f30});
    InstitutionTypesWindow w(programState());
    w.show();
    QCoreApplication::processEvents();
    const QFontMetrics metrics(w.formsList()->font());
    for (int i = 0; i < w.formsList()->count(); ++i) {
        const QString text = w.formsList()->item(i)->text();
        EXPECT_LT(metrics.horizontalAdvance(text) + 24, w.formsList()->viewport()->width())
            << text.toStdString();
    }
}

TEST_F(TypesWindow, RenamingInPlaceAndOrderingAmongSiblings)
{
    InstitutionTypesWindow w(programState());
    // Changing the item's text is enough to store the new name; no save call stands between this
    // line and the query.
    w.itemOfType(12)->setText(0, "Амбулатории");
    EXPECT_EQ(sql::scalar(main, "SELECT type FROM medicaltypes WHERE id = 12").toString(),
              "Амбулатории");

    // In ordering mode the forms list is locked and the button for saving the order appears, so
    // ticks can't be edited while types are being moved.
    w.ToggleOrdering();
    EXPECT_FALSE(w.formsList()->isEnabled());
    EXPECT_FALSE(w.saveOrderButton()->isHidden());
    EXPECT_FALSE(w.moveType(w.itemOfType(11), w.itemOfType(13))) << "another parent";
    // Each accepted move puts the first type in the place of the second. 12 goes before 11 and 13
    // before 10, and each group of siblings is numbered from 0, which gives 12:0, 11:1 and 13:0,
    // 10:1.
    EXPECT_TRUE(w.moveType(w.itemOfType(12), w.itemOfType(11)));
    EXPECT_TRUE(w.moveType(w.itemOfType(13), w.itemOfType(10)));
    w.SaveOrderClick();
    EXPECT_FALSE(w.orderingMode());
    QSqlQuery q = sql::exec(main, "SELECT id, ind FROM medicaltypes ORDER BY id");
    QStringList inds;
    while (q.next())
        inds << q.value(0).toString() + ":" + q.value(1).toString();
    EXPECT_EQ(inds, (QStringList{"10:1", "11:1", "12:0", "13:0"}));

    // F11 again without saving puts the stored order back.
    w.ToggleOrdering();
    // Swaps the two top-level types back without saving, so the check below can tell the stored
    // order, with 13 first, from the one on screen.
    w.moveType(w.itemOfType(10), w.itemOfType(13));
    w.ToggleOrdering();
    EXPECT_EQ(w.tree()->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 13);
}

TEST_F(TypesWindow, TypeChooserSelectsTheInstitutionsOfTheMarkedLeafTypes)
{
    programState().currentUnit = 4; // left by an institution's forms list opened before
    InstitutionTypeChooser w(programState());
    EXPECT_EQ(w.windowTitle(), "2024 - Тест - Годовой: Типы учреждений");
    // Nothing is marked yet, so the click must end in a message and open no forms list.
    w.SectionsClick();
    EXPECT_EQ(prompt.messages(),
              (QStringList{"Необходимо выбрать тип или группу типов учреждений!"}));
    EXPECT_TRUE(formsLists.isEmpty());

    QTreeWidgetItem* clinics = w.tree()->topLevelItem(0)->child(1);
    // The signal is emitted directly in place of a real double click. Marking the child also marks
    // the top item above it, under the same rule as in the other trees.
    emit w.tree()->itemDoubleClicked(clinics, 0);
    EXPECT_TRUE(TreeWidgetMarking::isMarked(w.tree()->topLevelItem(0)));
    w.tree()->setCurrentItem(clinics);
    w.SectionsClick();
    ASSERT_EQ(formsLists.size(), 1);
    EXPECT_EQ(formsLists[0].kind, FormsListRequest::Kind::Sections);
    EXPECT_EQ(formsLists[0].caption, "Поликлиники");
    // Ordered by ind: Поликлиника А (3), Госпиталь (6); no current unit while it is open.
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].message, "5,7");
    EXPECT_EQ(lists[0].lines.value(0), "0");
    // Closed: the state is as it was before.
    EXPECT_EQ(programState().selection, "");
    EXPECT_EQ(programState().currentUnit, 4);

    // The top item is marked through its child, so this double click unmarks it and clears the
    // whole subtree, the clinics included.
    emit w.tree()->itemDoubleClicked(w.tree()->topLevelItem(0), 0);
    EXPECT_FALSE(TreeWidgetMarking::isMarked(clinics));
}

TEST_F(TypesWindow, ShortNamesLiveInTheProgramHomeAndAreCutTo30)
{
    const QString path = shortnames::filePath(programState().home);
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(home.home().dir()).absoluteFilePath());
    EXPECT_NE(QFileInfo(path).absolutePath(), QCoreApplication::applicationDirPath());

    {
        // The block destroys the window before the file is read, so what follows sees just what
        // was written to disk.
        ShortNamesWindow w(programState().home, main);
        EXPECT_EQ(w.windowTitle(), "Пожалуйста, введите сокращенные наименования для ЛПУ");
        // Institutions with a type, by name.
        ASSERT_EQ(w.grid()->rowCount(), 4);
        EXPECT_EQ(w.grid()->item(0, 0)->text(), "Госпиталь");
        // 35 letters go in and 30 are expected in the file, so the last five are cut.
        w.grid()->item(0, 1)->setText(QString(35, u'Г'));
        w.grid()->item(3, 1)->setText("ЦРБ-Б");
        w.OkClick();
    }
    const QStringList lines = textfile::readLines(path);
    // Rows left without a short name still get a line, hence four lines for two names typed in.
    // Each line holds the full name, a tab and the short name.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "Госпиталь\t" + QString(30, u'Г'));
    EXPECT_EQ(lines[3], "ЦРБ Б\tЦРБ-Б");

    // Reopened from the file; "Обновить список ЛПУ" keeps the short names by exact name.
    sql::exec(main, "UPDATE administration SET unit = 'ЦРБ В' WHERE id = 6");
    ShortNamesWindow again(programState().home, main);
    EXPECT_EQ(again.grid()->item(3, 0)->text(), "ЦРБ Б");
    again.RefreshClick();
    EXPECT_EQ(again.entries(), (QList<shortnames::Entry>{{"Госпиталь", QString(30, u'Г')},
                                                         {"Поликлиника А", ""},
                                                         {"ЦРБ А", ""},
                                                         {"ЦРБ В", ""}}));
}

} // namespace
