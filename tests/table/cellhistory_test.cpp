/*
 * Drives the table editor with key presses and menu entries and checks two things built on stored
 * figures: the list of changes of one cell, and the tint of cells that differ from last year. Both
 * tests run on a TableFixture, and the figures are added before the window loads them. The history
 * is read twice, straight from the trail and as the list window shows it.
 */
#include "tablefixture.h"

#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/figureaudit.h"
#include "storage/sql.h"
#include "table/resultlistwindow.h"
#include "table/tablecanvas.h"
#include "table/tableeditorwindow.h"

#include <QTreeWidget>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace kds {
namespace {

using test::TableFixture;

using test::kCol0;
using test::kRow0;

// Every edit stored from the table editor leaves its trace: the old and the new value, who
// and with what; a cell left without a change leaves none.
TEST(CellHistory, ThreeEditsOfACellGiveThreeChangesInOrder)
{
    TableFixture f;
    const int form = f.addForm("Ф30", "Сведения");
    const int table = f.addHeaderTable(form, "(1000)", 6, 4);
    f.addFigure(table, kCol0, kRow0, 10);
    TableEditorWindow w;
    TableChoice choice;
    choice.formId = form;
    choice.tableNumber = "(1000)";
    w.setTable(choice);
    w.show();
    // Four Backspaces are more than the two digits the cell holds here. Down leaves the cell,
    // which stores the edit; Up comes back for the next one.
    auto retype = [&](const QString& text) {
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(w.canvas(), Qt::Key_Backspace);
        QTest::keyClicks(w.canvas(), text);
        QTest::keyClick(w.canvas(), Qt::Key_Down);
        QTest::keyClick(w.canvas(), Qt::Key_Up);
    };
    retype("12");
    retype("0");
    retype("7");
    retype("7"); // the same figure again: no change to record

    figureaudit::HistoryQuery query;
    query.unit = TableFixture::kUnit;
    query.cell = std::pair{kCol0, kRow0};
    const QList<figureaudit::CellChange> changes = figureaudit::history(f.data(), query);
    // Four edits give three changes: 10 to 12, 12 to nothing, nothing to 7. The second 7 equals
    // what is stored and leaves no record.
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes[0].oldValue, 10.0);
    EXPECT_EQ(changes[0].newValue, 12.0);
    EXPECT_EQ(changes[1].oldValue, 12.0);
    EXPECT_EQ(changes[1].newValue, std::nullopt); // 0 is not stored
    EXPECT_EQ(changes[2].oldValue, std::nullopt);
    EXPECT_EQ(changes[2].newValue, 7.0);
    for (const figureaudit::CellChange& c : changes) {
        EXPECT_EQ(c.command, "Редактор таблицы");
        EXPECT_EQ(c.table, table);
        EXPECT_FALSE(c.user.isEmpty());
        EXPECT_TRUE(c.at.isValid());
    }
    EXPECT_TRUE(changes[0].at <= changes[2].at);

    // "История ячейки" (Ctrl+H) lists them in the list window.
    QStringList shown;
    QString caption;
    // Takes the place of running the list window: it copies the title and the lines and returns at
    // once, so the key press below does not wait for a user. Columns 0 and 1 are left out; the
    // rest are command, old and new value, an absent value being an empty text.
    w.execListWindow = [&](ResultListWindow& list) {
        caption = list.windowTitle();
        if (const QString dir = qEnvironmentVariable("KDS_SHOTS");
            !dir.isEmpty() && list.list()->topLevelItemCount() > 0) {
            list.show();
            list.grab().save(QDir(dir).filePath("cell-history.png"));
        }
        for (int i = 0; i < list.list()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list.list()->topLevelItem(i);
            QStringList fields;
            for (int c = 2; c < item->columnCount(); ++c)
                fields << item->text(c);
            shown << fields.join('|');
        }
        return 0;
    };
    // Qt matches shortcuts in the active window, so Ctrl+H waits for the activation.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(w.canvas(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(shown, (QStringList{"Редактор таблицы|10|12", "Редактор таблицы|12|",
                                  "Редактор таблицы||7"}));
    EXPECT_TRUE(caption.contains("история ячейки")) << caption.toStdString();
    // Another cell has no history.
    QTest::keyClick(w.canvas(), Qt::Key_Right);
    // Emptied after the move, so that the three lines of the first cell cannot be taken for an
    // answer.
    shown.clear();
    w.menuAction("История ячейки")->trigger();
    EXPECT_TRUE(shown.isEmpty());
}

// "Подсветка" → "Отклонения от прошлого года" tints the cells that moved since last year.
TEST(OutlierHighlight, TintsTheCellsThatChangedSinceLastYear)
{
    TableFixture f;
    // Last year is looked up under this base, in a folder named after the year.
    programState().baseDir = f.tempHome().base();
    const int form = f.addForm("Ф30", "Сведения");
    const int table = f.addHeaderTable(form, "(1000)", 6, 4);
    f.addFigure(table, kCol0, kRow0, 100);
    f.addFigure(table, kCol0 + 1, kRow0, 40);
    f.rebuildCatalogues();
    TableEditorWindow w;
    TableChoice choice;
    choice.formId = form;
    choice.tableNumber = "(1000)";
    w.setTable(choice);
    w.show();
    QAction* entry = w.menuAction("Подсветка/Отклонения от прошлого года");
    ASSERT_NE(entry, nullptr);
    entry->trigger(); // no last year yet: said so, and nothing is tinted
    EXPECT_FALSE(entry->isChecked());
    ASSERT_EQ(f.prompt().messages().size(), 1);
    EXPECT_TRUE(f.prompt().messages().first().startsWith("Нет данных за 2023 год"));

    const QString base = f.tempHome().base();
    ASSERT_TRUE(QDir().mkpath(base + "2023"));
    ASSERT_TRUE(QFile::copy(base + "2024/kdsmain.mdb", base + "2023/kdsmain.mdb"));
    ASSERT_TRUE(QFile::copy(base + "2024/data0.mdb", base + "2023/data0.mdb"));
    {
        QSqlDatabase old = database::open("outlierhighlight-2023", base + "2023/data0.mdb");
        // The copy of this year becomes last year: the 100 turns into 10 and the 40 stays, so data
        // cell (0, 0) has moved and (1, 0) has not. The second update gives the remaining row its
        // year.
        sql::exec(old, "UPDATE data SET year = 2023, data = 10 WHERE data = 100");
        sql::exec(old, "UPDATE data SET year = 2023");
    }
    // Qt wants the last handle of a connection gone before the connection is removed; the end of
    // the block above sees to that.
    QSqlDatabase::removeDatabase("outlierhighlight-2023");
    f.prompt().clear();
    entry->trigger();
    EXPECT_TRUE(f.prompt().messages().isEmpty()) << f.prompt().messages().join('|').toStdString();
    EXPECT_TRUE(entry->isChecked());
    auto* canvas = w.canvas();
    EXPECT_EQ(canvas->cellDecoration(0, 0).background, TableEditorWindow::outlierColour());
    EXPECT_NE(canvas->cellDecoration(1, 0).background, TableEditorWindow::outlierColour());
    entry->trigger();
    EXPECT_NE(canvas->cellDecoration(0, 0).background, TableEditorWindow::outlierColour());
}

} // namespace
} // namespace kds
