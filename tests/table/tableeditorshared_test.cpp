// Two programs on one table: the figures of one configuration's file shown by this window
// while another program, over a connection of its own, stores figures into the same file.
#include "tablefixture.h"

#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/servercopy.h"
#include "storage/sql.h"
#include "storage/store.h"
#include "support/testpostgres.h"
#include "table/figureconflicts.h"
#include "table/tablecanvas.h"
#include "table/tableeditorwindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace kds {
namespace {

using test::TableFixture;

using test::headerCell;
using test::kCol0;
using test::kRow0;

// SetUp opens the second connection under this name and TearDown closes it by the same name. The
// server test also closes and reopens it halfway, so all of them have to agree on the string.
const QString kOther = QStringLiteral("other-program");

// Holds two connections to one year's figures: the window works through the fixture's own, and
// otherStores() writes through `other`. The window keeps its figures in memory, so a foreign write
// stays unseen until it refreshes or stores into that cell. Data cells are counted from 0: (0, 0)
// is the cell the messages call row 1, graph 3.
class SharedTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = f.addForm("Ф30", "Сведения");
        table = f.addHeaderTable(form, "(1000)", 4, 3);
        f.rebuildCatalogues();
        other =
            database::open(kOther, layout::yearDatabase(f.tempHome().base(), TableFixture::kYear));
    }
    void TearDown() override
    {
        // The handle is emptied before the close because Qt expects no QSqlDatabase copy to be
        // alive when a named connection is removed.
        other = QSqlDatabase();
        database::close(kOther);
    }

    std::unique_ptr<TableEditorWindow> open()
    {
        auto w = std::make_unique<TableEditorWindow>();
        w->setTable(test::f30Table(form));
        w->setWindowTitle("2024 - Тест - Годовой: Больница");
        w->resize(900, 420);
        w->show();
        w->activateWindow();
        // Key events and shortcuts need an active window, so the tests wait for it here. This is
        // EXPECT because the ASSERT macros return without a value and cannot stand in a function
        // that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }

    // What the other program stores into data cell (column, row); 0 deletes the figure.
    void otherStores(int column, int row, double value)
    {
        // The values follow the five placeholders of the condition below. The INSERT appends the
        // figure as the sixth, so its column list depends on this order too.
        const QVariantList key = {TableFixture::kYear, table, TableFixture::kUnit, kCol0 + column,
                                  kRow0 + row};
        // "table" and "column" are SQL keywords and have to be quoted. The same text runs against
        // the local file and, in the server test, against PostgreSQL.
        const QString where = "year = ? AND \"table\" = ? AND hospital = ? AND \"column\" = ? "
                              "AND \"row\" = ?";
        // Deleting first lets one call serve for a new figure, a changed one and a clearing: 130
        // over 125 leaves one row, and 0 stops after this line with none.
        sql::exec(other, "DELETE FROM data WHERE " + where, key);
        if (value != 0.0)
            sql::exec(other,
                      "INSERT INTO data (year, \"table\", hospital, \"column\", \"row\", data) "
                      "VALUES (?, ?, ?, ?, ?, ?)",
                      key + QVariantList{value});
    }

    // Reads the window's own copy, which may lag behind the stored figures that the tests get from
    // f.figures(). A cell without a figure gives 0.
    double shown(const TableEditorWindow& w, int column, int row) const
    {
        return w.figures().value(kCol0 + column, kRow0 + row);
    }

    void type(TableEditorWindow& w, const QString& keys) { QTest::keyClicks(w.canvas(), keys); }
    void key(TableEditorWindow& w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(w.canvas(), k, m);
    }
    void shot(TableEditorWindow& w, const QString& name)
    {
        if (const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR"); !dir.isEmpty()) {
            // Pending layout and paint events are handled first, so that the picture shows the
            // state after the last key.
            QCoreApplication::processEvents();
            w.grab().save(dir + u'/' + name);
        }
    }

    // Declared before `other` and therefore destroyed after it, since C++ destroys members in
    // reverse order.
    TableFixture f;
    QSqlDatabase other;
    int form = 0;
    int table = 0;
};

TEST_F(SharedTable, RefreshShowsWhatAnotherProgramStoredAndStaysOnTheCell)
{
    f.addFigure(table, kCol0, kRow0, 10);
    auto w = open();
    w->selectCell(1, 1);
    // The block runs from (1, 1) to (2, 2). The 55 stored later at (2, 2) must therefore turn up
    // in the selection's summary, while the 11 at (0, 0) lies outside it.
    w->extendSelection(2, 2);
    const QString position = w->positionText();
    const CellRange selection = w->selection();
    otherStores(0, 0, 11);
    otherStores(2, 2, 55);
    EXPECT_EQ(shown(*w, 2, 2), 0.0) << "nothing is read behind the user's back";

    key(*w, Qt::Key_F5);
    EXPECT_EQ(shown(*w, 0, 0), 11.0);
    EXPECT_EQ(shown(*w, 2, 2), 55.0);
    EXPECT_EQ(w->positionText(), position);
    EXPECT_EQ(w->selection(), selection);
    EXPECT_TRUE(w->selectionSummary().contains("55")) << w->selectionSummary().toStdString();
    EXPECT_TRUE(f.prompt().shown().isEmpty());
    shot(*w, "refresh.png");

    // The figure being typed is stored first, then read back with the others.
    w->selectCell(3, 0);
    type(*w, "8");
    // Their 21 goes into a different cell from the one being typed into, so storing the 8 meets no
    // conflict and F5 brings both figures together.
    otherStores(1, 0, 21);
    key(*w, Qt::Key_F5);
    EXPECT_EQ(f.figures(table), (QStringList{headerCell(0, 0, 11), headerCell(1, 0, 21),
                                             headerCell(2, 2, 55), headerCell(3, 0, 8)}));
    EXPECT_EQ(w->editBuffer(), "8");
    EXPECT_EQ(shown(*w, 1, 0), 21.0);
}

TEST_F(SharedTable, InTheNetworkModeF5StaysTheRuleKeyAndTheMenuEntryRefreshes)
{
    programState().networkFlag = true;
    programState().mode = "Net";
    programState().dataTable = "repdata";
    programState().selection = "7";
    auto w = open();
    QAction* refresh = w->menuAction("Правка/Обновить");
    ASSERT_NE(refresh, nullptr);
    EXPECT_TRUE(refresh->shortcut().isEmpty());
    // Stored after the window has read its figures, so the 3 can be on screen below only if the
    // menu entry really reads again.
    f.addFigure(table, kCol0, kRow0, 3, TableFixture::kUnit, "repdata");
    refresh->trigger();
    EXPECT_EQ(shown(*w, 0, 0), 3.0);
    // The mode is kept in programState(), not in the window, so the test puts the input values
    // back itself.
    programState().networkFlag = false;
    programState().mode = "Input";
    programState().dataTable = "data";
    programState().selection.clear();
}

struct TypedCase {
    const char* why;
    double theirs;      // what the other program stored after the window read 125
    bool writeNew;      // the answer to the question
    QStringList stored; // the table afterwards
    double shownAfter;
    bool asked;
};

TEST_F(SharedTable, ATypedFigureOverAnotherProgramsChangeAsksWhichOneStays)
{
    // In the first case the other program stores 125 again. The row is rewritten but the figure is
    // the same, and no question may follow: a conflict is a difference in value, not the mere fact
    // of a write.
    const TypedCase cases[] = {
        {"nobody changed it", 125, false, {headerCell(0, 0, 140)}, 140, false},
        {"their figure overwritten", 130, true, {headerCell(0, 0, 140)}, 140, true},
        {"their figure kept", 130, false, {headerCell(0, 0, 130)}, 130, true},
        {"their clearing kept", 0, false, {}, 0, true},
    };
    for (const TypedCase& c : cases) {
        sql::exec(f.data(), "DELETE FROM data");
        f.addFigure(table, kCol0, kRow0, 125);
        f.prompt().clear();
        // A new window for each case reads the 125 afresh and starts with an empty undo history,
        // which the canUndo() check below relies on.
        auto w = open();
        otherStores(0, 0, c.theirs);
        f.prompt().push(c.writeNew);
        type(*w, "140");
        if (c.asked && c.theirs == 130 && !c.writeNew)
            shot(*w, "conflict-typed.png");
        // Leaving the cell is what stores the 140, so the question comes up inside this call. Its
        // answer had to be queued beforehand.
        key(*w, Qt::Key_Right);
        EXPECT_EQ(f.figures(table), c.stored) << c.why;
        EXPECT_EQ(shown(*w, 0, 0), c.shownAfter) << c.why;
        // An ASSERT, because the text check below takes first() of the list, which must not be
        // empty.
        ASSERT_EQ(f.prompt().questions().size(), c.asked ? 1 : 0) << c.why;
        if (!c.asked)
            continue;
        EXPECT_EQ(f.prompt().questions().first(),
                  QStringLiteral("Эту ячейку тем временем изменили в другой программе:\n"
                                 "Строка 1, Графа 3: было на экране 125, сейчас записано %1, "
                                 "новое 140\nЗаписать новое значение? Нет - оставить "
                                 "записанное.")
                      .arg(c.theirs == 0 ? QStringLiteral("пусто") : QStringLiteral("130")))
            << c.why;
        // An overwrite is taken back to their figure, not to the one this window showed.
        EXPECT_EQ(w->undoHistory().canUndo(), c.writeNew) << c.why;
        // Only the overwriting case made a step: 125 was shown, 130 was found, 140 was written,
        // and Ctrl+Z goes back to 130. Keeping their figure wrote nothing, so there is nothing to
        // undo.
        if (c.writeNew) {
            key(*w, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(f.figures(table), QStringList{headerCell(0, 0, 130)}) << c.why;
        }
    }
}

TEST_F(SharedTable, APasteAndAClearingWriteTheCellsNobodyTouchedAndAskAboutTheOthers)
{
    f.addFigure(table, kCol0, kRow0, 1);
    f.addFigure(table, kCol0 + 1, kRow0, 2);
    auto w = open();
    // The window still shows 2 here. The paste then brings 5 for an untouched cell and 6 for this
    // one: the 5 is written without asking, and the question names the 6 alone.
    otherStores(1, 0, 20);
    f.prompt().push(false); // keep their 20
    QApplication::clipboard()->setText("5\t6\n");
    w->selectCell(0, 0);
    w->paste();
    EXPECT_EQ(f.figures(table), (QStringList{headerCell(0, 0, 5), headerCell(1, 0, 20)}));
    EXPECT_EQ(shown(*w, 1, 0), 20.0) << "the window shows the figure it kept";
    ASSERT_EQ(f.prompt().questions().size(), 1);
    EXPECT_TRUE(f.prompt().questions().first().contains("Строка 1, Графа 4: было на экране 2, "
                                                        "сейчас записано 20, новое 6"));

    // Of the two cells to be cleared only this one is in conflict: the window shows 5 and finds
    // 50. The neighbour's 20 was taken over when the paste kept it, so it counts as known. That
    // makes two questions, one for the clearing and one for the 50.
    otherStores(0, 0, 50);
    f.prompt().clear();
    f.prompt().push(true); // "Очистить выделенные ячейки (2)?"
    f.prompt().push(true); // over their 50 too
    w->selectCell(0, 0);
    w->extendSelection(1, 0);
    w->clearSelectedCells();
    EXPECT_TRUE(f.figures(table).isEmpty());
    EXPECT_EQ(f.prompt().questions().size(), 2);
}

TEST_F(SharedTable, AnUndoOverAnotherProgramsChangeGoesAheadWhenTheUserSaysSo)
{
    auto w = open();
    type(*w, "125");
    key(*w, Qt::Key_Right);
    otherStores(0, 0, 130);
    // The undo would restore the empty cell from before the 125, but finds 130 there. The queued
    // yes lets it go ahead, and the step then becomes available for redo.
    f.prompt().push(true);
    key(*w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(f.figures(table).isEmpty()) << "taken back to the empty cell";
    EXPECT_TRUE(f.prompt().messages().isEmpty());
    ASSERT_EQ(f.prompt().questions().size(), 1);
    EXPECT_TRUE(f.prompt().questions().first().contains(
        "Строка 1, Графа 3: было на экране 125, сейчас записано 130, новое пусто"));
    EXPECT_TRUE(w->undoHistory().canRedo());
}

// The same on a central database: both programs reach the server, each with its own session.
TEST_F(SharedTable, OnAServerTheOtherSessionsFigureIsAskedAboutToo)
{
    KDS_USE_TEST_POSTGRES(pg);
    // Added before the configuration is pushed, so that the 125 travels to the server with it.
    f.addFigure(table, kCol0, kRow0, 125);
    const server::ServerAddress address = server::ServerAddress::parse(pg->createDatabase());
    server::prepareServer(address, "Регион");
    server::pushConfiguration(f.tempHome().base(), address);
    const Store store = Store::server(address, f.tempHome().path("server-files"));
    // These calls reopen the fixture's own connection names on the server. From here on f.data()
    // and the window work there, which the driver check below confirms.
    store.openStructure(database::kMain, TableFixture::kYear);
    store.openFigures(database::kData, TableFixture::kYear);
    other = QSqlDatabase();
    database::close(kOther);
    other = store.openFigures(kOther, TableFixture::kYear);
    ASSERT_EQ(f.data().driverName(), "QPSQL");
    f.rebuildCatalogues();

    auto w = open();
    EXPECT_EQ(shown(*w, 0, 0), 125.0);
    otherStores(0, 0, 130);
    otherStores(1, 0, 7);
    f.prompt().push(false); // keep their 130
    type(*w, "140");
    key(*w, Qt::Key_Right);
    EXPECT_EQ(f.figures(table), (QStringList{headerCell(0, 0, 130), headerCell(1, 0, 7)}));
    ASSERT_EQ(f.prompt().questions().size(), 1) << f.prompt().shownTexts().join('\n').toStdString();
    EXPECT_TRUE(f.prompt().questions().first().contains(
        "было на экране 125, сейчас записано 130, новое 140"));
    EXPECT_EQ(shown(*w, 0, 0), 130.0);

    key(*w, Qt::Key_F5);
    EXPECT_EQ(shown(*w, 1, 0), 7.0) << "their figure appears on refresh";
    type(*w, "8");
    key(*w, Qt::Key_Right);
    EXPECT_EQ(f.figures(table), (QStringList{headerCell(0, 0, 130), headerCell(1, 0, 8)}));
    EXPECT_EQ(f.prompt().questions().size(), 1) << "a refreshed cell is no conflict";
    // The window goes before the connections it works through are closed.
    w.reset();
    other = QSqlDatabase();
    database::close(kOther);
    database::close(database::kMain);
    database::close(database::kData);
}

TEST(FigureConflictQuestion, ManyCellsAreCountedAfterTheFirstTen)
{
    QList<FigureConflict> conflicts;
    for (int i = 0; i < 12; ++i)
        conflicts.append({3, 4 + i, 2.5, 1, 0});
    const QStringList lines = conflictQuestion(conflicts, 2).split('\n');
    // Thirteen lines: the heading, ten cells, one line for the 12 - 10 = 2 cells left over, and
    // the question itself.
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines.first(), "Эти ячейки тем временем изменили в другой программе:");
    EXPECT_EQ(lines.at(1), "Строка 1, Графа 2: было на экране 1, сейчас записано 2.5, новое пусто");
    EXPECT_EQ(lines.at(11), "и еще ячеек: 2");
    EXPECT_EQ(lines.last(), "Записать новые значения? Нет - оставить записанные.");
}

} // namespace
} // namespace kds
