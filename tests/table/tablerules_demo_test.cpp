/*
 * Runs the table editor against a demo region generated on disk, first as data entry for one
 * hospital and then as a network report. The test puts paths, mode, unit and a scripted prompt
 * into the shared program state before each window is built, because the windows take none of this
 * as arguments. The first part follows one planted control error from the F3 run through the error
 * list to the coloured cells. The second recalculates a report table and compares the number of
 * stored rows before and after.
 */
#include "common/scriptedprompt.h"
#include "shell/demoregion.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"
#include "support/testsupport.h"
#include "table/resultlistwindow.h"
#include "table/tableeditorwindow.h"

#include <QAction>
#include <QDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace kds {
namespace {

constexpr int kYear = 2024;

// "Контроль" on the demo region's Ф101 table (1000) for its first district hospital, which
// fails the planted total-of-specialities control at graph 8.
TEST(TableRulesDemo, ControlRunListsThePlantedViolationAndMarksItsCells)
{
    test::TempHome tmp;
    const QString base = layout::withSlash(tmp.path("demo"));
    // The region has to exist on disk before the two databases are opened. The same year goes into
    // its creation and into both path functions, so the files opened are the ones just written.
    createDemoRegion(tmp.home(), base, kYear, "Демо", {});
    database::open(database::kMain, layout::structureDatabase(base, kYear));
    database::open(database::kData, layout::yearDatabase(base, kYear));
    ScriptedPrompt prompt;
    ProgramState& state = programState();
    state.home = tmp.home();
    state.baseDir = base;
    state.workingYear = kYear;
    state.mode = "Input";
    state.dataTable = "data";
    state.selection.clear();
    state.networkFlag = false;
    state.adminMode = false;
    state.prompt = &prompt;
    // Reads the main database, so it has to come after the opening above.
    state.catalogues.rebuild(state.mainDb());
    state.currentUnit =
        sql::scalar(state.mainDb(),
                    "SELECT min(a.id) FROM administration a JOIN medicaltypes m ON m.id = "
                    "a.medicaltype WHERE m.type = 'Центральные районные и городские больницы'")
            .toInt();
    // min() over no matching hospital gives NULL, which toInt() turns into 0, so a region without
    // such a hospital stops here instead of failing later inside the editor.
    ASSERT_GT(state.currentUnit, 0);
    const int formId =
        sql::scalar(state.mainDb(), "SELECT id FROM forms WHERE formname = 'Ф101'").toInt();
    const int tableId =
        sql::scalar(state.mainDb(), "SELECT ident FROM tables WHERE form = ? AND tablen = '(1000)'",
                    {formId})
            .toInt();
    const int fixcols =
        sql::scalar(state.mainDb(), "SELECT fixcols FROM tables WHERE ident = ?", {tableId})
            .toInt();
    // The control is looked up by the 3..8 range in its cycle text, so the comparison with
    // error.code does not depend on the number the row happened to receive.
    const int planted = sql::scalar(state.mainDb(),
                                    "SELECT \"Код\" FROM int_control WHERE formid = ? AND tble = "
                                    "'(1000)' AND upper(cycl) LIKE '%3..8%'",
                                    {formId})
                            .toInt();

    {
        TableEditorWindow w;
        w.prepareTable(formId, tableId);
        w.setWindowTitle("Заполнение");
        w.resize(1100, 650);
        w.show();
        QTest::keyClick(&w, Qt::Key_F3);
        EXPECT_EQ(prompt.messages().value(0), "Обнаружены ошибки - 1");
        // ASSERT rather than EXPECT: at(0) on the next line needs a non-empty list.
        ASSERT_EQ(state.errorList.size(), 1);
        const ErrorLine error = state.errorList.at(0);
        EXPECT_EQ(error.code, planted);
        EXPECT_EQ(error.text.section('\t', 1, 1), "ГР8");

        QStringList shown;
        // The hook takes the place of showing the list to a user: it copies the title and the
        // second column of each row, then returns at once so that the test is not held up.
        w.execListWindow = [&](ResultListWindow& list) {
            shown << list.windowTitle();
            for (int i = 0; i < list.list()->topLevelItemCount(); ++i)
                shown << list.list()->topLevelItem(i)->text(1);
            return 0;
        };
        w.menuAction("Ошибки/Список")->trigger();
        EXPECT_EQ(shown.value(0), "Заполнение - ошибки контроля: Ф101т(1000)");
        EXPECT_EQ(shown.value(1), "ГР8");

        w.menuAction("Ошибки/Корректировка")->trigger();
        // Graphs are numbered from 1 and include the title columns, while data columns start at 0.
        // With two title columns, graph 8 would be 8 - 2 - 1 = 5.
        const int column = 8 - fixcols - 1;
        QStringList marks;
        for (auto it = w.errorMarks().begin(); it != w.errorMarks().end(); ++it)
            marks << QStringLiteral("%1,%2 %3")
                         .arg(it.key().x())
                         .arg(it.key().y())
                         .arg(it.value() == QColor(0, 0, 255) ? "blue" : "red");
        // Sorted as text, so the comparison does not depend on the order in which the marks are
        // stored. The expected list is built in that order already, with row 0 first.
        marks.sort();
        QStringList expected{QStringLiteral("%1,0 blue").arg(column)};
        for (int row = 1; row <= 5; ++row)
            expected << QStringLiteral("%1,%2 red").arg(column).arg(row);
        EXPECT_EQ(marks, expected);
        // Screenshots are taken when the variable names a directory. This comes after the
        // comparison of marks, so the extra selection and menu click cannot influence it.
        const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            w.selectCell(column, 0);
            w.menuAction("Подсветка/Контроли")->trigger();
            QCoreApplication::processEvents();
            w.grab().save(QDir(dir).filePath("rules-demo-correction.png"));
        }
    }

    // The network form in the Ф47 report: rules of cells, rows and columns tint the grid, and
    // "Пересчитать таблицу" computes it from them without storing anything.
    {
        const int net =
            sql::scalar(state.mainDb(), "SELECT id FROM forms WHERE formname = 'Ф147'").toInt();
        const int netTable = sql::scalar(state.mainDb(),
                                         "SELECT ident FROM tables WHERE form = ? AND tablen = "
                                         "'(1000)'",
                                         {net})
                                 .toInt();
        const int report =
            sql::scalar(state.mainDb(), "SELECT id FROM reports WHERE net <> 0").toInt();
        state.mode = "Net";
        state.networkFlag = true;
        state.dataTable = "repdata";
        state.currentUnit = report;
        state.selection =
            sql::scalar(state.mainDb(), "SELECT include FROM reports WHERE id = ?", {report})
                .toString();
        state.adminMode = true;
        // Counted before the window exists, as the reference for the check after exitTable().
        const int stored =
            sql::scalar(state.dataDb(), "SELECT count(*) FROM repdata WHERE \"table\" = ?",
                        {netTable})
                .toInt();
        TableEditorWindow w;
        w.prepareTable(net, netTable);
        w.resize(1100, 650);
        w.show();
        // No menu entry was clicked: in Net mode with administrative rights the highlighting is on
        // from the start.
        EXPECT_TRUE(w.ruleHighlighting());
        EXPECT_FALSE(w.ruleMarks().isEmpty());
        // Drops the messages of the control run above, since the list is compared as a whole
        // below. The queued answer must be in place before the action asks its question.
        prompt.clear();
        prompt.push(true);
        w.menuAction("Пересчитать таблицу")->trigger();
        EXPECT_EQ(prompt.messages(), QStringList{"Готово!"});
        const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QCoreApplication::processEvents();
            w.grab().save(QDir(dir).filePath("rules-demo-net.png"));
        }
        // The table is left first, so that a write made on leaving would also show up in the
        // count.
        w.exitTable();
        EXPECT_EQ(sql::scalar(state.dataDb(), "SELECT count(*) FROM repdata WHERE \"table\" = ?",
                              {netTable})
                      .toInt(),
                  stored);
        state.adminMode = false;
        state.networkFlag = false;
    }
    // The program state outlives this function but the prompt is a local object, so the pointer is
    // cleared. Both windows are already destroyed when the databases are closed.
    state.prompt = nullptr;
    state.catalogues.clear();
    database::close(database::kMain);
    database::close(database::kData);
}

} // namespace
} // namespace kds
