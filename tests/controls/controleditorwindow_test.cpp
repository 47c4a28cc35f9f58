/*
 * Tests the window that edits controls, and the windows and helpers around it, on a temporary
 * database holding one form and one table. A test stores rows in int_control, opens a window on
 * the shared programState(), works its buttons and fields, and then compares the list, the
 * database and the messages caught by the fixture's prompt. Answers to questions are queued before
 * the action that asks them. Settings that outlive a window, such as the administrator mode and
 * the document viewer, are put back by the tests that change them.
 */
#include "table/tablefixture.h"

#include "common/codec.h"
#include "common/inifile.h"
#include "controls/controleditorwindow.h"
#include "controls/controlentries.h"
#include "controls/controlloaderwindow.h"
#include "controls/controlupload.h"
#include "office/documentviewer.h"
#include "office/docxdocument.h"
#include "office/docxtable.h"
#include "office/officesettings.h"
#include "shell/adminmode.h"
#include "shell/programstate.h"
#include "shell/settingsfile.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"
#include "support/httptestserver.h"
#include "table/builderreference.h"
#include "table/tableeditorwindow.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace kds {
namespace {

using namespace controls;
using test::TableFixture;

// Form Ф30 with table (1000): graphs 3..8, rows 1..4 (fixcols 2, fixrows 3).
class ControlEditor : public ::testing::Test {
protected:
    // The windows read the home and the base from the global programState(), so it has to point at
    // this test's temporary folders before one is opened.
    void SetUp() override
    {
        form = f.addForm("Ф30", "Сведения");
        table = f.addHeaderTable(form, "(1000)", 6, 4);
        f.rebuildCatalogues();
        programState().home = f.tempHome().home();
        programState().baseDir = f.tempHome().base();
    }
    // Stores a control with the relation "=" and returns its code. A null table number becomes SQL
    // NULL, which is how the tests store controls between tables; those between forms also have
    // form id 0.
    int addControl(int formId, const QString& tble, const QString& lft, const QString& rght,
                   const QString& cycl = {}, const QString& comment = {})
    {
        return int(sql::lastId(sql::exec(
            f.main(),
            "INSERT INTO int_control (formid, tble, lft, reltion, rght, cycl, commnt) VALUES "
            "(?, ?, ?, '=', ?, ?, ?)",
            {formId, tble.isNull() ? QVariant() : QVariant(tble), lft, rght, cycl, comment})));
    }
    int count() const { return sql::scalar(f.main(), "SELECT count(*) FROM int_control").toInt(); }
    QStringList items(const QListWidget* list) const
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // Buttons are found by the Russian text on them, so a renamed button breaks the tests that
    // press it.
    void click(ControlEditorWindow& w, const QString& button) { w.button(button)->click(); }

    TableFixture f;
    int form = 0, table = 0;
};

// The rows go in as "б" and then "а" but are listed by comment. The first in the list, "а", is the
// one shown, hence стр1гр4 in the left field. Relation 0 is "=".
TEST_F(ControlEditor, OpensOnTheFirstFormAndTableWithItsControls)
{
    addControl(form, "(1000)", "стр1гр3", "стр2гр3", {}, "б");
    addControl(form, "(1000)", "стр1гр4", "стр2гр4", {}, "а");
    ControlEditorWindow w(programState());
    EXPECT_EQ(w.formPickerText(), "Ф30 - Сведения");
    EXPECT_EQ(w.tablePickerText(), "(1000) - Таблица (1000)");
    EXPECT_EQ(items(w.list()), (QStringList{"а", "б"}));
    EXPECT_EQ(w.leftField()->toPlainText(), "стр1гр4");
    EXPECT_EQ(w.relation(), 0);
    // No control between forms is stored, so the list is empty: there is nothing to save, but one
    // can still be added.
    w.setKind(ControlKind::InterForm);
    EXPECT_TRUE(items(w.list()).isEmpty());
    EXPECT_FALSE(w.button("Сохранить")->isEnabled());
    EXPECT_TRUE(w.button("Добавить")->isEnabled());
    // The comparison with last year is the administrator's.
    EXPECT_TRUE(w.button("Поиск всех таблиц с расхождениями")->isHidden());
    // The mode is shared by the whole process. The open window has to follow each switch, and the
    // mode is off again at the end for the tests that come after.
    AdminMode::instance().setOn(true);
    EXPECT_FALSE(w.button("Поиск всех таблиц с расхождениями")->isHidden());
    AdminMode::instance().setOn(false);
    EXPECT_TRUE(w.button("Поиск всех таблиц с расхождениями")->isHidden());
}

TEST_F(ControlEditor, DeletesTwoStoredAndOneNewItem)
{
    addControl(form, "(1000)", "стр1гр3", "стр2гр3", {}, "а");
    addControl(form, "(1000)", "стр1гр4", "стр2гр4", {}, "б");
    addControl(form, "(1000)", "стр1гр5", "стр2гр5", {}, "в");
    ControlEditorWindow w(programState());
    // The window opens with a control chosen already; clearing the selection leaves just the rows
    // picked below to be deleted.
    w.list()->clearSelection();
    w.addControl();
    EXPECT_EQ(w.list()->currentItem()->text(), ControlEditorWindow::kNewControl);
    // Rows 0 and 2 are the stored "а" and "в", row 3 is the new one. All three leave the list, but
    // the message counts the two that were deleted from the database.
    w.list()->item(0)->setSelected(true);
    w.list()->item(2)->setSelected(true);
    w.list()->item(3)->setSelected(true);
    f.prompt().clear();
    click(w, "Удалить");
    EXPECT_EQ(f.prompt().messages(), QStringList{"Удалено записей: 2"});
    EXPECT_EQ(items(w.list()), QStringList{"б"});
    EXPECT_EQ(count(), 1);
    w.list()->clearSelection();
    click(w, "Удалить");
    EXPECT_EQ(f.prompt().messages().last(), "Не выбрано ни одной записи для удаления!");
}

// The cycle runs over graphs 3 to 5 while the left side names graph 3 itself, which the editor
// does not accept. No row may be written, and the new control stays chosen so that it can be
// corrected.
TEST_F(ControlEditor, ARefusedSaveStoresNothing)
{
    ControlEditorWindow w(programState());
    click(w, "Добавить");
    w.leftField()->setPlainText("стр1гр3");
    w.rightField()->setPlainText("стр2");
    w.cycleField()->setPlainText("гр[3..5]");
    w.setRelation(0);
    f.prompt().clear();
    click(w, "Сохранить");
    EXPECT_EQ(f.prompt().messages(),
              QStringList{"При цикле по графам нельзя указывать графы в условии"});
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(w.list()->currentItem()->text(), ControlEditorWindow::kNewControl);
}

TEST_F(ControlEditor, PickingAnotherControlAsksToSaveTheEdits)
{
    const struct {
        const char* reason;
        bool builder; // the text comes from "Сформировать" instead of the keyboard
        bool save;
        QString stored;
    } cases[] = {
        {"typed, saved", false, true, "стр1гр5"},
        {"typed, dropped", false, false, "стр1гр3"},
        {"built, saved", true, true, "стр1гр3+стр1гр5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // The loop shares one database, and a case may have changed its row, so every case starts
        // from an empty table.
        sql::exec(f.main(), "DELETE FROM int_control");
        const int first = addControl(form, "(1000)", "стр1гр3", "стр2гр3", {}, "а");
        addControl(form, "(1000)", "стр1гр4", "стр2гр4", {}, "б");
        ControlEditorWindow w(programState());
        ASSERT_EQ(w.list()->currentItem()->text(), "а");
        if (c.builder) {
            // Replaces the builder's window with a fixed answer, so the click returns at once.
            w.runBuilder = [](int, const QString&, const QString&) -> std::optional<QString> {
                return QStringLiteral("+стр1гр5");
            };
            // The built text goes into the field that has the focus, at the cursor. The window
            // must therefore be shown, and the cursor moved to the end, for стр1гр3 to become
            // стр1гр3+стр1гр5.
            w.show();
            w.leftField()->setFocus();
            w.leftField()->moveCursor(QTextCursor::End);
            QCoreApplication::processEvents();
            click(w, "Сформировать");
        } else {
            w.leftField()->setPlainText("стр1гр5");
        }
        f.prompt().clear();
        // The answer has to be queued before the row changes, because the question is asked from
        // within that change.
        f.prompt().push(c.save);
        w.list()->setCurrentRow(1);
        EXPECT_EQ(f.prompt().questions(), QStringList{"Сохранить изменения?"});
        // The row is read back by its code: a dropped edit must leave the old text in the
        // database, a saved one the new.
        EXPECT_EQ(sql::scalar(f.main(), "SELECT lft FROM int_control WHERE \"Код\" = ?", {first})
                      .toString(),
                  c.stored);
        // Whatever the answer was, the editor moves on to the control that was picked.
        EXPECT_EQ(w.leftField()->toPlainText(), "стр1гр4");
        // The other control is shown unchanged: going back asks nothing.
        f.prompt().clear();
        w.list()->setCurrentRow(0);
        EXPECT_TRUE(f.prompt().questions().isEmpty());
    }
}

// The user agrees to save, but the save itself is refused. The choice must return to "а" with the
// typed cycle still there, or the edits would be lost without a word.
TEST_F(ControlEditor, ARefusedSaveOfEditsKeepsTheEditedControlChosen)
{
    addControl(form, "(1000)", "стр1гр3", "стр2гр3", {}, "а");
    addControl(form, "(1000)", "стр1гр4", "стр2гр4", {}, "б");
    ControlEditorWindow w(programState());
    w.cycleField()->setPlainText("гр[3..5]"); // graphs in the condition and in the cycle
    f.prompt().clear();
    f.prompt().push(true);
    w.list()->setCurrentRow(1);
    EXPECT_EQ(f.prompt().messages(),
              QStringList{"При цикле по графам нельзя указывать графы в условии"});
    EXPECT_EQ(w.list()->currentItem()->text(), "а");
    EXPECT_EQ(w.cycleField()->toPlainText(), "гр[3..5]");
    EXPECT_TRUE(w.hasUnsavedEdits());
}

TEST_F(ControlEditor, FitsA1366By768ScreenWithEverythingShown)
{
    // What a window may take of 768 points once its title bar and the desktop's panel are off.
    const QSize screen(1366, 700);
    // The administrator sees one more button, and both panes are shown as well, so the size is
    // taken with the window at its fullest.
    AdminMode::instance().setOn(true);
    ControlEditorWindow w(programState());
    w.show();
    w.decipherPane()->show();
    w.findChild<QTextEdit*>("decipherPane_PreviousYear")->show();
    QCoreApplication::processEvents();
    // The minimum size hint is what the layout cannot go below; the height after showing is
    // checked too, since a window may open taller than its minimum.
    const QSize needed = w.minimumSizeHint();
    AdminMode::instance().setOn(false);
    EXPECT_LE(needed.width(), screen.width());
    EXPECT_LE(needed.height(), screen.height());
    EXPECT_LE(w.height(), screen.height());
}

TEST_F(ControlEditor, SaveIsStoredWhileTheControlServerNeverAnswers)
{
    auto server = std::make_unique<test::TestHttpServer>([](const auto&) {
        return test::TestHttpServer::Reply{{}, true};
    });
    // The window learns the server's address from the settings file, so it is saved before the
    // window is made. The year written here comes back as "year":2024 in the body below.
    IniFile ini = IniFile::load(programState().home.settingsFile());
    ini.setValue("Контроли", "АдресСервера", server->url(QString()));
    ini.setValue("Контроли", "ВремяОжидания", "60");
    ini.setValue("Конфигурация", "Year", "2024");
    ini.save();
    ControlEditorWindow w(programState());
    click(w, "Добавить");
    w.leftField()->setPlainText("стр1гр3");
    w.rightField()->setPlainText("стр2гр3");
    // A quote and a slash in the comment try the escaping: the body must carry them as \" and \/.
    w.commentField()->setText("x\"/");
    // Relation 3 is sent as ">=".
    w.setRelation(3);
    click(w, "Сохранить");
    // The click is back while the server keeps the send waiting: it is not on this thread.
    EXPECT_TRUE(sendsPending());
    EXPECT_EQ(count(), 1);
    const int code = sql::scalar(f.main(), "SELECT max(\"Код\") FROM int_control").toInt();
    EXPECT_EQ(w.list()->currentItem()->text(), "x\"/");
    // The list item carries the code of its row, so after the first save the new item must have
    // taken the code the database gave it.
    EXPECT_EQ(w.list()->currentItem()->data(Qt::UserRole).toInt(), code);
    // The editor goes on working meanwhile.
    click(w, "Добавить");
    EXPECT_EQ(w.list()->currentItem()->text(), ControlEditorWindow::kNewControl);
    // Waits up to 500 times 10 ms, about five seconds, for the request to arrive, and keeps the
    // event loop running meanwhile.
    for (int i = 0; i < 500 && server->requests().isEmpty(); ++i)
        QTest::qWait(10);
    ASSERT_EQ(server->requests().size(), 1);
    // The body is compared byte for byte, so the order of the keys and the escaping count as well
    // as the values.
    EXPECT_EQ(server->requests().first().body,
              QStringLiteral("{\"formid\":%1,\"tble\":\"(1000)\",\"lft\":\"стр1гр3\",\"reltion\":"
                             "\">=\",\"rght\":\"стр2гр3\",\"cycl\":\"\",\"commnt\":\"x\\\"\\/\","
                             "\"year\":2024,\"id\":%2}")
                  .arg(form)
                  .arg(code)
                  .toUtf8());
    // The server goes away without a word: the send fails into the log, the control stays.
    server.reset();
    // The send must have ended before the log is read, since it writes there from outside this
    // thread.
    waitForSends(10000);
    EXPECT_FALSE(sendsPending());
    EXPECT_EQ(count(), 1);
    const QByteArray log = test::readBytes(programState().home.logDir() + "control_server.log");
    EXPECT_TRUE(log.contains("ERROR")) << log.toStdString();
}

TEST_F(ControlEditor, ReplaceEverywhereAndInTheCycle)
{
    addControl(form, "(1000)", "гр3", "гр4", "стр1", "стр1 всего");
    ControlEditorWindow w(programState());
    w.list()->item(0)->setSelected(true);
    w.setSearchTexts("стр1", "стр2");
    // The comment holds стр1 too, but with this scope only the cycle may change: стр1 becomes стр2
    // and "стр1 всего" stays.
    w.setReplaceScope(ReplaceScope::Cycle);
    click(w, "Заменить");
    EXPECT_EQ(items(w.list()), QStringList{"стр1 всего"});
    EXPECT_EQ(w.cycleField()->toPlainText(), "стр2");
    w.setSearchTexts("гр", "ГР");
    // Now one click must reach the comment and the cycle alike: "стр1 всего" becomes "СТР1 всего"
    // and стр2 becomes СТР2.
    w.setReplaceScope(ReplaceScope::Everywhere);
    w.setSearchTexts("стр", "СТР");
    click(w, "Заменить");
    EXPECT_EQ(items(w.list()), QStringList{"СТР1 всего"});
    EXPECT_EQ(w.cycleField()->toPlainText(), "СТР2");
    // An empty search text is refused with a message instead of being replaced everywhere.
    w.setSearchTexts("", "x");
    f.prompt().clear();
    click(w, "Заменить");
    EXPECT_EQ(f.prompt().messages(), QStringList{"Не задан текст для поиска!"});
}

TEST_F(ControlEditor, ClearingTheListDeletesTheListedControls)
{
    addControl(form, "(1000)", "стр1гр3", "стр2гр3", {}, "а");
    addControl(form, "(1000)", "стр1гр4", "стр2гр4", {}, "б");
    // This control has no table number and is not in the list shown at opening. The question
    // therefore speaks of two controls, and this one is still stored afterwards.
    addControl(form, {}, "т(1000)стр1гр4", "0", {}, "в");
    ControlEditorWindow w(programState());
    f.prompt().push(true);
    click(w, "Очистить список");
    EXPECT_EQ(f.prompt().questions(), QStringList{"Вы уверены, что хотите удалить 2 контролей?"});
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(items(w.list()).isEmpty());
}

TEST_F(ControlEditor, CopyPasteAndTheBuilderText)
{
    addControl(form, {}, "т(1000)стр1гр3", "0", {}, "а");
    ControlEditorWindow w(programState());
    // The window opens on the controls within a table, so the kind is changed first to bring the
    // stored control into the list.
    w.setKind(ControlKind::InterTable);
    click(w, "Копировать");
    click(w, "Добавить");
    EXPECT_TRUE(w.leftField()->toPlainText().isEmpty());
    click(w, "Вставить");
    EXPECT_EQ(w.leftField()->toPlainText(), "т(1000)стр1гр3");
    w.rightField()->clear();
    // The stub also checks what the builder is opened with: the name of the form and the number of
    // the table chosen in the editor.
    w.runBuilder = [](int, const QString& name, const QString& table) -> std::optional<QString> {
        EXPECT_EQ(name, "Ф30");
        EXPECT_EQ(table, "(1000)");
        return QStringLiteral("стр1гр3");
    };
    w.show();
    // The button works on the field that has the focus, so the focus events must be handled before
    // its state is looked at.
    w.rightField()->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.button("Сформировать")->isEnabled());
    click(w, "Сформировать");
    // The builder returns a bare стр1гр3; for a control between tables the editor puts the table
    // in front, which gives т(1000)стр1гр3.
    EXPECT_EQ(w.rightField()->toPlainText(), "т(1000)стр1гр3");
    // The comment is not an expression, so with the focus there the builder has no field to write
    // to and the button goes dead.
    w.commentField()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.button("Сформировать")->isEnabled());
}

TEST_F(ControlEditor, LiveDecipherShowsTheExpandedReference)
{
    addControl(form, "(1000)", "стр1гр3", "стр2гр3", {}, "а");
    ControlEditorWindow w(programState());
    w.show();
    w.leftField()->setFocus();
    // The explanation does not come at once with the focus but a moment later; the wait keeps the
    // event loop running until then.
    QTest::qWait(350);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.decipherPane()->toPlainText().contains("Таблица: (1000)"))
        << w.decipherPane()->toPlainText().toStdString();
    // An edit to the cycle hides the pane, whose text was made for the condition as it stood
    // before.
    w.cycleField()->setPlainText("стр1");
    EXPECT_FALSE(w.decipherPane()->isVisible());
}

TEST_F(ControlEditor, DiscrepancyColoursFollowLastYear)
{
    // The two controls differ only in the row they run over, so a change to row 2 of last year's
    // table can touch "б" alone.
    addControl(form, "(1000)", "гр3", "0", "стр1", "а");
    addControl(form, "(1000)", "гр3", "0", "стр2", "б");
    // Last year: the same structure with row 2 retitled.
    const QString previous = layout::structureDatabase(f.tempHome().base(), 2023);
    QDir().mkpath(QFileInfo(previous).path());
    // A copy of this year's file makes both years the same down to the last title, so the one
    // changed below is the whole difference.
    QFile::copy(layout::structureDatabase(f.tempHome().base(), 2024), previous);
    SettingsFile s = SettingsFile::load(programState().home.settingsFile());
    // The year in the settings is 2024, so last year is the 2023 file made above.
    s.setYear(2024);
    s.save();
    {
        QSqlDatabase db = database::open("lastyearfixture", previous);
        // Titles count from the top of the sheet: three heading rows come first, so row 2 of the
        // table is row 5 here.
        sql::exec(db, "UPDATE titles SET txt = 'Другая строка' WHERE \"row\" = 5 AND "
                      "\"column\" = 1");
    }
    database::close("lastyearfixture");
    ControlEditorWindow w(programState());
    w.setCheckLastYear(true);
    ASSERT_EQ(items(w.list()), (QStringList{"а", "б"}));
    EXPECT_FALSE(w.differs(0));
    EXPECT_TRUE(w.differs(1));
}

TEST_F(ControlEditor, LockedEditorFromATableCell)
{
    registerControlOpeners();
    // The cell opened below is graph 3 of row 2. This control touches it by its right side and the
    // inter-table one by its left; the inter-form one covers it with the range стр1..2. The second
    // names other cells and the last another form, so these two must not be listed.
    addControl(form, "(1000)", "стр1гр3", "стр2гр3", {}, "свой");
    addControl(form, "(1000)", "стр3гр4", "стр4гр4", {}, "чужая ячейка");
    addControl(form, {}, "т(1000)стр2гр3", "0", {}, "таблица");
    addControl(0, {}, "Ф30т(1000)стр1..2гр3", "0", {}, "форма");
    addControl(0, {}, "Ф31т(1000)стр1гр3", "0", {}, "другая форма");
    // The window hides the fixture's table id of the same name for the rest of this test.
    TableEditorWindow table;
    TableChoice choice;
    choice.formId = form;
    choice.tableNumber = "(1000)";
    table.setTable(choice);
    table.show();
    table.setControlHighlighting(true);
    const int unit = programState().currentUnit;
    QStringList seen;
    bool locked = false, pickersHidden = false;
    // The editor is modal: it is looked at from the event loop of its exec().
    QTimer::singleShot(200, [&] {
        // Runs while the double click below is still waiting inside exec(). It notes what the
        // editor shows and then closes it with reject(), which lets the double click return.
        auto* editor = qobject_cast<ControlEditorWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        seen = items(editor->list());
        locked = editor->locked();
        pickersHidden = !editor->findChildren<QComboBox*>().first()->isVisible();
        editor->reject();
    });
    // Graph 3 of row 2: data column 0, data row 1.
    EXPECT_TRUE(table.dataCellDoubleClicked(0, 1));
    // The list goes from the widest kind to the narrowest, and every line names its kind, because
    // the locked editor shows all three together.
    EXPECT_EQ(seen, (QStringList{"[Межформенный] форма", "[Межтабличный] таблица",
                                 "[Внутритабличный] свой"}));
    EXPECT_TRUE(locked);
    EXPECT_TRUE(pickersHidden);
    EXPECT_EQ(programState().currentUnit, unit);
    table.setControlHighlighting(false);
    // With the highlighting off, the same double click opens no editor and returns false.
    EXPECT_FALSE(table.dataCellDoubleClicked(0, 1));
}

TEST_F(ControlEditor, BuilderMarksCellsAndBuildsTheReference)
{
    programState().currentUnit = 0;
    TableEditorWindow builder;
    builder.setExpressionBuilder(true);
    TableChoice choice;
    choice.formId = form;
    choice.tableNumber = "(1000)";
    builder.setTable(choice);
    builder.show();
    // As a builder the window only picks cells, so highlighting controls and the control menu are
    // out of reach.
    EXPECT_FALSE(builder.menuAction("Подсветка/Контроли")->isEnabled());
    EXPECT_FALSE(builder.menuAction("Контроль")->isVisible());
    // Graphs 3, 4 of row 1 and graph 4 of row 2.
    for (QPoint cell : {QPoint(0, 0), QPoint(1, 0), QPoint(1, 1)})
        EXPECT_TRUE(builder.dataCellDoubleClicked(cell.x(), cell.y()));
    // A data cell counts from zero: column 0 is graph 3 and row 0 is row 1. Grouped by rows, row 1
    // holds graphs 3 and 4 and row 2 only graph 4.
    EXPECT_EQ(builder.captionLine(2), "стр1гр[3..4]+стр2гр4");
    builder.menuAction("Группировать/По столбцам")->trigger();
    // The same three cells grouped by graph: graph 3 has row 1, graph 4 has rows 1 and 2.
    EXPECT_EQ(builder.captionLine(2), "гр3стр1+гр4стр[1..2]");
    // A second double click on a marked cell takes the mark away: row 2 leaves the reference, and
    // the cell loses its green background.
    EXPECT_TRUE(builder.dataCellDoubleClicked(1, 1));
    EXPECT_EQ(builder.captionLine(2), "гр3стр1+гр4стр1");
    EXPECT_EQ(builder.cellDecorationOf(0, 0).background, QColor(0, 255, 0));
    EXPECT_FALSE(builder.cellDecorationOf(1, 1).background.isValid());
}

// Records the documents the editor shows instead of opening them.
class ShownDocuments : public DocumentViewer {
public:
    // Keeps a reference to the caller's list, which must outlive the viewer.
    explicit ShownDocuments(QStringList& shown) : m_shown(shown) {}
    void show(const QString& path) override { m_shown << path; }

private:
    QStringList& m_shown;
};

TEST_F(ControlEditor, PrintWritesTheTitlesAndAFiveColumnTable)
{
    addControl(form, "(1000)", "стр1гр3", "стр2гр3", "", "а");
    addControl(form, "(1000)", "стр1гр4", "стр2гр4", "гр[3..4]", "б");
    OfficeSettings office;
    office.outputDir = f.tempHome().path("out");
    setOfficeSettings(office);
    QStringList shown;
    // The viewer is global and setDocumentViewer hands back the one before. It is put back right
    // after the click, ahead of the ASSERT that could leave the test early.
    auto previous = setDocumentViewer(std::make_unique<ShownDocuments>(shown));
    ControlEditorWindow w(programState());
    click(w, "Печать");
    setDocumentViewer(std::move(previous));
    setOfficeSettings({});
    ASSERT_EQ(shown.size(), 1);
    DocxDocument doc = DocxDocument::open(shown.first());
    EXPECT_EQ(doc.paragraphTexts().mid(0, 3),
              (QStringList{"Ф30 - Сведения", "(1000) - Таблица (1000)", "Внутритабличные - Все"}));
    ASSERT_EQ(doc.tableCount(), 1);
    // Tables, rows and cells of the document count from 1; row 1 is the heading, so the second
    // control is in row 3.
    const DocxTable table = doc.table(1);
    EXPECT_EQ(table.rowCount(), 3) << "the heading, then every control";
    EXPECT_EQ(table.columnCount(), 5);
    const QStringList heading{"Левая часть", "Условие", "Правая часть", "Цикл", "Комментарий"};
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(table.cellText(1, c), heading.at(c - 1));
    EXPECT_EQ(table.cellText(2, 1), "стр1гр3");
    EXPECT_EQ(table.cellText(3, 4), "гр[3..4]");
    EXPECT_EQ(table.cellText(3, 5), "б");
}

TEST_F(ControlEditor, UnloadButtonsWriteTheirFiles)
{
    addControl(form, "(1000)", "стр1гр3", "стр2гр3", "", "а");
    addControl(0, {}, "Ф30т(1000)стр1гр3", "0", "", "межформенный");
    ControlEditorWindow w(programState());
    const QString path = f.tempHome().path("out-form");
    f.prompt().clear();
    f.prompt().push(path);
    click(w, "Выгрузить ВСЕ контроли по форме");
    // Two prompts are expected: the question for the file name and the closing message.
    ASSERT_EQ(f.prompt().shown().size(), 2);
    EXPECT_EQ(f.prompt().shown().first().caption,
              "Укажите папку и имя файла для сохранения ВСЕХ контролей по Ф30");
    EXPECT_TRUE(f.prompt().shown().first().text.endsWith("controls_Ф30.kds"))
        << f.prompt().shown().first().text.toStdString();
    // The chosen name has no extension, and .kds is added to it.
    EXPECT_EQ(f.prompt().messages().last(),
              "Контроли выгружены в файл " + QDir::toNativeSeparators(path + ".kds"));
    // Two lines, one for each stored control: the one between forms has form id 0, yet belongs to
    // the unload of Ф30 because its text refers to that form.
    EXPECT_EQ(codec::fromCp1251(test::readBytes(path + ".kds")).count("\r\n"), 2);
    f.prompt().push(f.tempHome().path("listed.kds"));
    click(w, "Выгрузить список");
    // The list holds only the kind being shown, so the control between forms is missing from this
    // file.
    EXPECT_EQ(codec::fromCp1251(test::readBytes(f.tempHome().path("listed.kds"))),
              "\"Ф30\",\"(1000)\",\"стр1гр3\",\"=\",\"стр2гр3\",\"\",\"а\"\r\n");
}

TEST(BuilderReference, GroupsAndLists)
{
    // Here a point is the graph and row number itself, x being the graph, not a data cell counted
    // from zero. Neighbours join into a range and the rest are listed by commas: graphs 3, 4, 5
    // and 7 give [3..5,7], graphs 3 and 5 give [3,5]. A single number has no brackets, and no
    // cells give an empty text.
    const struct {
        QSet<QPoint> cells;
        bool byRows;
        QString text;
    } cases[] = {
        {{QPoint(3, 1), QPoint(4, 1), QPoint(5, 1), QPoint(7, 1)}, true, "стр1гр[3..5,7]"},
        {{QPoint(4, 2)}, true, "стр2гр4"},
        {{QPoint(3, 1), QPoint(4, 1), QPoint(4, 2)}, false, "гр3стр1+гр4стр[1..2]"},
        {{QPoint(3, 1), QPoint(5, 1)}, true, "стр1гр[3,5]"},
        {{}, true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(builderReference(c.cells, c.byRows), c.text);
}

TEST_F(ControlEditor, LoaderWindowReadsAFileWithRejects)
{
    const QString dir = f.tempHome().path("files");
    QDir().mkpath(dir);
    // The form has no table (2000), so the second line must be rejected while the first is still
    // loaded.
    test::writeBytes(
        dir + "/a.kds",
        codec::toCp1251("\"Ф30\",\"(1000)\",\"стр1гр3\",\"=\",\"стр2гр3\",\"\",\"\"\r\n"
                        "\"Ф30\",\"(2000)\",\"стр1гр3\",\"=\",\"стр2гр3\",\"\",\"\"\r\n"));
    ControlLoaderWindow loader(programState());
    loader.openFolder(dir);
    // The only file in the folder is chosen on opening, so it can be loaded without picking it.
    EXPECT_TRUE(loader.loadButton()->isEnabled());
    EXPECT_EQ(loader.selectedFile(), dir + "/a.kds");
    f.prompt().clear();
    loader.loadButton()->click();
    EXPECT_EQ(f.prompt().messages(),
              (QStringList{"Загрузка контролей закончена!",
                           "Обнаружены контроли, не согласующиеся с Вашей структурой форм!\nСм. "
                           "файл \"Несогласованные контроли\""}));
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(QFile::exists(dir + "/Несогласованные контроли.kds"));
    // The rejects were written into the same folder, and the list shows that file beside the
    // original without the folder being opened again.
    EXPECT_EQ(loader.fileList()->count(), 2);
    loader.fileList()->clearSelection();
    EXPECT_FALSE(loader.loadButton()->isEnabled());
}

} // namespace
} // namespace kds
