/*
 * Checks that each entry in the table editor's menu bar has an observable effect. For each case
 * the test opens a fresh window in the case's mode, triggers the entries needed first, takes a
 * snapshot with observe(), triggers the entry and takes another; equal snapshots are a failure.
 * Rule dialogs, list windows and the document viewer are replaced by counters, so their opening
 * shows as a change without waiting for a user. The database and the counters last through the
 * whole test, so cases see what earlier ones stored.
 */
#include "tablefixture.h"

#include "office/documentviewer.h"
#include "office/officesettings.h"
#include "shell/programstate.h"
#include "storage/sql.h"
#include "table/cellruledialog.h"
#include "table/resultlistwindow.h"
#include "table/tablecanvas.h"
#include "table/tableeditorwindow.h"
#include "table/tableworkbook.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

namespace kds {
namespace {

using test::TableFixture;

// Takes the place of the real viewer and only counts calls. The counter belongs to the fixture,
// which must outlive this object; TearDown() swaps the earlier viewer back in.
class CountingViewer : public DocumentViewer {
public:
    explicit CountingViewer(int& shown) : m_shown(shown) {}
    void show(const QString&) override { ++m_shown; }

private:
    int& m_shown;
};

// Every entry of a menu bar that does something when chosen, by its caption path (entries
// that open a submenu are left out).
void collectEntries(const QList<QAction*>& actions, const QString& prefix,
                    QMap<QString, QAction*>& out)
{
    for (QAction* a : actions) {
        if (a->isSeparator())
            continue;
        // Captions are joined from the top down, as in "Разрезать/Ячейку". The map keeps one
        // action per path, so two entries with equal paths would appear as one.
        const QString path = prefix.isEmpty() ? a->text() : prefix + u'/' + a->text();
        if (a->menu())
            collectEntries(a->menu()->actions(), path, out);
        else
            out.insert(path, a);
    }
}

QMap<QString, QAction*> entriesOf(TableEditorWindow& w)
{
    QMap<QString, QAction*> entries;
    collectEntries(w.findChild<QMenuBar*>()->actions(), QString(), entries);
    return entries;
}

struct Case {
    QString path;                  // as the menu shows it
    QString mode;                  // "Input", "Svod" or "Net"
    QStringList first = {};        // entries chosen before, where the entry's work needs them
    QString clipboard = {};        // text on the clipboard before, for a paste
    bool changedElsewhere = false; // another program stores a figure before the entry
};

// Everything an entry could change that a user sees.
struct Observed {
    int prompts = 0;
    int lists = 0;
    int ruleDialogs = 0;
    int viewed = 0;
    bool checked = false;
    bool visible = false;
    QString table;
    QString position;
    int rowcount = 0;
    int colcount = 0;
    // What the database holds, whereas `shown` is what the window displays. The refresh case needs
    // the second: its figure 99 is stored before the first snapshot, so this list already has it.
    QStringList figures;
    QList<double> shown; // the figures the window shows
    QString clipboard;
    bool editing = false;
    CellRange selection;
    // Compares member by member, so a field added here takes part in the check without further
    // code.
    bool operator==(const Observed&) const = default;
};

class TableMenuActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are copied to m_saved before outputDir is turned to the temporary home, so
        // TearDown() can restore them.
        OfficeSettings settings = officeSettings();
        m_saved = settings;
        settings.outputDir = f.tempHome().path("out");
        setOfficeSettings(settings);
        m_viewer = setDocumentViewer(std::make_unique<CountingViewer>(viewed));
        forgetOpenWorkbook();
        form = f.addForm("Ф30", "Сведения");
        // Three data columns and rows give storage columns 4 to 6 and rows 5 to 7. The second
        // table gives the next and previous entries somewhere to go.
        table = f.addHeaderTable(form, "(1000)", 3, 3);
        second = f.addHeaderTable(form, "(2000)", 2, 2);
        sql::exec(f.main(), "INSERT INTO administration (id, unit, dependence, medicaltype, "
                            "country, ind) VALUES (7, 'Больница', 0, 1, 0, 1)");
        f.addFigure(table, 4, 5, 12);
        f.rebuildCatalogues();
    }
    // Runs before f is destroyed. The settings, viewer and open workbook live outside the fixture
    // and would otherwise reach the next test.
    void TearDown() override
    {
        setDocumentViewer(std::move(m_viewer));
        setOfficeSettings(m_saved);
        programState().adminMode = false;
        programState().networkFlag = false;
        forgetOpenWorkbook();
    }

    // Input works on `data` with no selection; the other modes work on `repdata` with unit 7
    // selected. The state is set before the window is created, so the window starts out in the
    // right mode.
    std::unique_ptr<TableEditorWindow> open(const QString& mode)
    {
        ProgramState& s = programState();
        s.adminMode = true;
        s.mode = mode;
        s.networkFlag = mode == "Net";
        s.dataTable = mode == "Input" ? "data" : "repdata";
        s.selection = mode == "Input" ? QString() : QStringLiteral("7");
        auto w = std::make_unique<TableEditorWindow>();
        w->setSplitInInput(true);
        w->prepareTable(form, table);
        // Replaces running the dialog, which could wait for a user. The lambda holds `this`, so
        // the window must not outlive the fixture.
        w->execRuleDialog = [this](CellRuleDialog&) {
            ++ruleDialogs;
            return 0;
        };
        w->execListWindow = [this](ResultListWindow&) {
            ++lists;
            return 0;
        };
        w->show();
        return w;
    }

    Observed observe(TableEditorWindow& w, QAction* action)
    {
        Observed o;
        o.prompts = int(f.prompt().shown().size());
        o.lists = lists;
        o.ruleDialogs = ruleDialogs;
        o.viewed = viewed;
        o.checked = action->isChecked();
        o.visible = w.isVisible();
        o.table = w.tableChoice().tableNumber;
        o.position = w.positionText();
        o.rowcount = w.tableLayout().table.rowcount;
        o.colcount = w.tableLayout().table.colcount;
        // Reads the first table even when the window has moved to another; o.table shows that
        // move.
        o.figures = f.figures(table, 7, programState().dataTable.toLower());
        const CellArray& figures = w.figures();
        for (int c = figures.firstColumn(); c <= figures.lastColumn(); ++c)
            for (int r = figures.firstRow(); r <= figures.lastRow(); ++r)
                o.shown << figures.value(c, r);
        o.clipboard = QApplication::clipboard()->text();
        o.editing = w.editing();
        o.selection = w.selection();
        return o;
    }

    TableFixture f;
    int form = 0;
    int table = 0;
    int second = 0;
    int lists = 0;
    int ruleDialogs = 0;
    int viewed = 0;

private:
    OfficeSettings m_saved;
    std::unique_ptr<DocumentViewer> m_viewer;
};

TEST_F(TableMenuActions, EveryEntryDoesItsWorkOrSaysItComesLater)
{
    const QList<Case> cases = {
        {"Пред. таблица", "Input", {"След. таблица"}}, // the first table has none before
        {"След. таблица", "Input"},
        {"Контроль", "Input"},
        {"Ошибки/Список", "Input"},
        {"Ошибки/Корректировка", "Input"},
        {"Подсветка/Формулы", "Input"},
        {"Подсветка/Контроли", "Input"},
        {"Подсветка/Отклонения от прошлого года", "Input"},
        {"История ячейки", "Input"},
        {"Настройка/Строка", "Net"},
        {"Настройка/Графа", "Net"},
        {"Настройка/Ячейка", "Net"},
        {"Пересчитать таблицу", "Svod"},
        {"Разрезать/Ячейку", "Svod"},
        {"Разрезать/Строку", "Svod"},
        {"Разрезать/Графу", "Svod"},
        {"Группировать/По строкам", "Input", {"Группировать/По столбцам"}},
        {"Группировать/По столбцам", "Input"},
        {"Контрольная сумма/по графе", "Input"},
        {"Контрольная сумма/по строке", "Input"},
        {"Добавить/Строку/данных/перед текущей", "Input"},
        {"Добавить/Строку/данных/после текущей", "Input"},
        {"Добавить/Графу/данных/перед текущей", "Input"},
        {"Добавить/Графу/данных/после текущей", "Input"},
        {"Удалить/Строку", "Input"},
        {"Удалить/Столбец", "Input"},
        {"Очистить", "Input"},
        {"В Excel/В открытую книгу", "Input"},
        {"В Excel/В новую книгу", "Input"},
        {"В Excel/В существующий файл", "Input"},
        {"Подгрузить таблицу/Подгрузить из файла передачи", "Input"},
        {"Подгрузить таблицу/Подгрузить из Excel", "Svod"},
        {"Выход", "Input"},
        {"Правка/Изменить ячейку", "Input"},
        {"Правка/Обновить", "Input", {}, {}, true},
        // The cases share the database: each paste brings a figure of its own.
        {"Правка/Отменить", "Input", {"Правка/Вставить"}, "31"},
        {"Правка/Повторить", "Input", {"Правка/Вставить", "Правка/Отменить"}, "32"},
        {"Правка/Копировать", "Input"},
        {"Правка/Вставить", "Input", {}, "5\t6\n"},
        {"Правка/Очистить ячейки", "Input"},
        {"Правка/Выделить все", "Input"},
        {"Правка/Найти", "Input"},
        {"Правка/Контроль при вводе", "Input"},
    };
    // Every entry of the window has its case: a new entry without one fails here.
    {
        auto w = open("Input");
        QStringList listed;
        for (const Case& c : cases)
            listed << c.path;
        // Map keys are unique but the listed paths need not be, so a case listed twice fails here
        // too, as does one whose entry is gone.
        QStringList entries = entriesOf(*w).keys();
        entries.sort();
        listed.sort();
        EXPECT_EQ(entries, listed);
    }
    for (const Case& c : cases) {
        auto w = open(c.mode);
        QAction* action = entriesOf(*w).value(c.path);
        ASSERT_NE(action, nullptr) << c.path.toStdString();
        // Set before the preparing entries run, since the undo and redo cases paste there.
        QApplication::clipboard()->setText(c.clipboard);
        for (const QString& first : c.first)
            entriesOf(*w).value(first)->trigger();
        // Drops prompts raised by the preparing entries, so the message check below concerns this
        // entry alone.
        f.prompt().clear();
        if (c.changedElsewhere) {
            // The earlier cases share the table: a cell of its own, in the last row.
            sql::exec(f.data(), "DELETE FROM data WHERE \"column\" = 6 AND \"row\" = 7");
            // Storage cell (6, 7) is data cell (2, 2). The delete leaves no older record, so 99 is
            // the one figure there.
            f.addFigure(table, 6, 7, 99);
        }
        const Observed before = observe(*w, action);
        action->trigger();
        const Observed after = observe(*w, action);
        EXPECT_FALSE(after == before) << c.path.toStdString() << " did nothing";
        // A message that the entry comes later could itself count as a change and pass the check
        // above, so its text is looked for separately.
        for (const QString& text : f.prompt().messages())
            if (text == "Этот раздел будет доступен в следующей версии программы")
                ADD_FAILURE() << c.path.toStdString() << " is built, yet says it comes later";
    }
}

} // namespace
} // namespace kds
