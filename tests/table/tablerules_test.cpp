/*
 * Checks the rules and controls of a table at two levels: the functions that compute colours,
 * marks, counts and composed rules, and the editor window that uses them. The fixture creates a
 * small table of form Ф30; a test adds figures, rules or controls through SQL, opens the editor
 * and drives it through menu actions. Dialogs are replaced by hooks that work on the dialog object
 * and return its result, and questions are answered from a queue filled beforehand. Shared program
 * state carries mode, selection and rights into the window. Positions appear as window coordinates
 * (column, row), as cellKey(row, column) and as stored coordinates with offsets.
 */
#include "tablefixture.h"

#include "engine/referencedecipher.h"
#include "shell/programstate.h"
#include "shell/settingsfile.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"
#include "table/cellruledialog.h"
#include "table/cellrules.h"
#include "table/controlcellcolors.h"
#include "table/formulacellcolors.h"
#include "table/resultlistwindow.h"
#include "table/tablecanvas.h"
#include "table/tableeditorwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace kds {

// GoogleTest finds PrintTo by argument-dependent lookup, which does not look into unnamed
// namespaces, so it stands outside the one below. With it a failed colour comparison shows the
// three numbers instead of raw bytes.
inline void PrintTo(const CellRgb& c, std::ostream* os)
{
    *os << '(' << c.red << ", " << c.green << ", " << c.blue << ')';
}

namespace {

using test::TableFixture;

// Lets an expectation write a colour as a call. The commas of a braced CellRgb{r, g, b} inside
// EXPECT_EQ would be taken for separators of macro arguments.
CellRgb rgb(int r, int g, int b) { return CellRgb{r, g, b}; }

// Does nothing unless KDS_SCREENSHOT_DIR is set, so ordinary runs write no pictures. Pending
// events are processed before the grab so that the picture shows the latest state.
void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QCoreApplication::processEvents();
    w.grab().save(QDir(dir).filePath(name));
}

TEST(RuleColours, TintsAveragedWithWhite)
{
    // The numbers fit a plain average of white and one tint per mark. Row and column tints
    // together add up to (414, 462, 462); with white that is (669, 717, 717), and a third of it is
    // (223, 239, 239). Adding the cell tint (255, 255, 207) gives (924, 972, 924), and a quarter
    // of it is (231, 243, 231).
    EXPECT_EQ(ruleColour(0), rgb(255, 255, 255));
    EXPECT_EQ(ruleColour(CellRuleMark), rgb(255, 255, 231));
    EXPECT_EQ(ruleColour(RowRuleMark | ColumnRuleMark), rgb(223, 239, 239));
    EXPECT_EQ(ruleColour(CellRuleMark | RowRuleMark | ColumnRuleMark), rgb(231, 243, 231));
}

// Builds the counter through add(), one call per control, the way a cell touched by that many
// controls would be filled.
ControlCellColors counted(int intra, int inter, int interForm)
{
    ControlCellColors c;
    for (int i = 0; i < intra; ++i)
        c.add(ControlCellColors::IntraTable);
    for (int i = 0; i < inter; ++i)
        c.add(ControlCellColors::InterTable);
    for (int i = 0; i < interForm; ++i)
        c.add(ControlCellColors::InterForm);
    return c;
}

TEST(ControlColours, KindsMixedByTheirCounts)
{
    // No controls leave the cell white. Five and nine controls of one kind give the same colour,
    // so a larger number alone does not change it there; with two kinds present, as in 2 and 1,
    // the result is a mixture.
    EXPECT_EQ(controlColour(counted(0, 0, 0)), rgb(255, 255, 255));
    EXPECT_EQ(controlColour(counted(1, 0, 0)), rgb(255, 255, 187));
    EXPECT_EQ(controlColour(counted(0, 0, 5)), rgb(255, 120, 180));
    EXPECT_EQ(controlColour(counted(0, 0, 9)), rgb(255, 120, 180));
    EXPECT_EQ(controlColour(counted(2, 1, 0)), rgb(232, 244, 195));
}

TEST(CellRuleComposition, CrossingFormulaTakesThePrimaryForStar)
{
    // The first argument is the primary rule and the second the crossing one, whose "*" stands for
    // the primary formula: "* / 2" over "СТР1ГР3" becomes "СТР1ГР3 / 2". Each condition is put in
    // brackets before the two are joined, so an "or" inside one cannot reach into the other. The
    // country flag of one rule and the midle flag of the other both survive, and a missing koeff
    // ends up as 1.
    CellRule row;
    row.formula = "СТР1ГР3";
    row.condition = "Ф30т(1000)СТР1ГР3>0";
    row.types = "3,7,";
    row.koeff = std::nullopt;
    row.midle = true;
    CellRule column;
    column.formula = "* / 2";
    column.condition = "Ф30т(1000)СТР2ГР3=0";
    column.summing = true;
    column.country = true;
    const CellRule cell = composeCellRule(row, column);
    EXPECT_EQ(cell.formula, "СТР1ГР3 / 2");
    EXPECT_EQ(cell.condition, "(Ф30т(1000)СТР1ГР3>0) and\n\r(Ф30т(1000)СТР2ГР3=0)");
    EXPECT_TRUE(cell.summing);
    EXPECT_TRUE(cell.country);
    EXPECT_TRUE(cell.midle);
    EXPECT_EQ(cell.koeff, 1);
    EXPECT_EQ(cell.types, "3,7,");

    // With one condition empty the other is taken over as it is, without brackets or a dangling
    // "and".
    row.condition.clear();
    column.summing = false;
    const CellRule onlyCrossing = composeCellRule(row, column);
    EXPECT_EQ(onlyCrossing.condition, "Ф30т(1000)СТР2ГР3=0");
    EXPECT_FALSE(onlyCrossing.summing);
}

TEST(RuleTypesText, StoredWithATrailingComma)
{
    // Each id is followed by a comma, the last one too, and reading the text back gives two ids
    // and no empty third. When all types are meant, the ids passed in are dropped and "*," is
    // written.
    EXPECT_EQ(typesText({3, 7}, false), "3,7,");
    EXPECT_EQ(typesText({3, 7}, true), "*,");
    EXPECT_EQ(parseTypes("3,7,").ids, (QList<int>{3, 7}));
    EXPECT_TRUE(parseTypes("*,").all);
}

TEST(ErrorMarks, SideCellsWithTheCycleElement)
{
    auto cells = [](const QString& side, const QString& element) {
        QStringList out;
        // The third argument is the number of title columns, so with 2 graph g lands in x = g - 3
        // and row r in y = r - 1. Graph 8 with rows 2 and 3 therefore gives "5,1" and "5,2".
        for (const QPoint& p : sideCells(side, element, 2))
            out << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
        return out;
    };
    // The cycle element supplies the part that the side leaves open: a graph for a side with rows,
    // a row for a side with graphs. The Т(3000) prefix does not filter anything out at this level,
    // and a plain number yields no cells even when an element is given.
    EXPECT_EQ(cells("СТР1ГР[3,4]", ""), (QStringList{"0,0", "1,0"}));
    EXPECT_EQ(cells("СТР[2..3]", "ГР8"), (QStringList{"5,1", "5,2"}));
    EXPECT_EQ(cells("Т(3000)ГР3*2+ГР4", "СТР2"), (QStringList{"0,1", "1,1"}));
    EXPECT_EQ(cells("100", "СТР2"), QStringList{});
}

// A table of form Ф30 with two title columns and three header rows; data cell (0, 0) is graph 3,
// row 1.
class TableRules : public ::testing::Test {
protected:
    // The catalogues are rebuilt after the form and table are stored, because they are read from
    // the database. The types form a two-level tree with gaps in the ids: ЦРБ (3) lies under
    // Больницы (1) and Поликлиники (7) under Амбулатории (5), which the dialog test relies on.
    void SetUp() override
    {
        form = f.addForm("Ф30", "Сведения");
        table = f.addHeaderTable(form, "(1000)", 6, 4);
        f.rebuildCatalogues();
        sql::exec(f.main(), "INSERT INTO medicaltypes (id, type, parent, ind) VALUES "
                            "(1, 'Больницы', 0, 1), (3, 'ЦРБ', 1, 2), (4, 'Участковые', 1, 3), "
                            "(5, 'Амбулатории', 0, 4), (7, 'Поликлиники', 5, 5)");
    }

    // Row and column are data positions from 0. A column of -1 makes a rule for the whole row, a
    // row of -1 one for the whole column. The rule applies to every type of institution, and
    // summing = false stores type 0, a counting rule.
    void addRule(int row, int column, const QString& formula, const QString& condition = {},
                 bool summing = true)
    {
        sql::exec(f.main(),
                  "INSERT INTO conditions (tid, \"row\", \"column\", type, formula, condition, "
                  "koeff, country, lft, rght, midle, types) VALUES (?, ?, ?, ?, ?, ?, 1, 0, '', "
                  "'', 0, '*,')",
                  {table, row, column, summing ? 1 : 0, formula, condition});
    }

    // Returns the new row's id, which comes back as ErrorLine::code when the control fails. A form
    // id with a table number describes a control inside one table, a null table one between
    // tables, and form id 0 with an empty table one between forms.
    int addControl(int formId, const QVariant& tble, const QString& lft, const QString& rel,
                   const QString& rght, const QString& cycl = {}, const QString& commnt = {})
    {
        QSqlQuery q = sql::exec(f.main(),
                                "INSERT INTO int_control (formid, tble, lft, reltion, rght, cycl, "
                                "commnt) VALUES (?, ?, ?, ?, ?, ?, ?)",
                                {formId, tble, lft, rel, rght, cycl, commnt});
        return int(sql::lastId(q));
    }

    // The caller owns the window and its hooks. The captions are supplied by hand, and the window
    // title set here reappears at the start of the error list's title.
    std::unique_ptr<TableEditorWindow> open()
    {
        auto w = std::make_unique<TableEditorWindow>();
        TableChoice choice;
        choice.formId = form;
        choice.tableNumber = "(1000)";
        choice.formCaption = "Ф30 - Сведения";
        choice.tableCaption = "(1000) - Таблица";
        w->setTable(choice);
        w->setWindowTitle("Ввод данных");
        w->resize(900, 420);
        w->show();
        return w;
    }

    // GoogleTest constructs a new fixture object for each test, so the stored data starts afresh;
    // the two ids stay 0 until SetUp() has run.
    TableFixture f;
    int form = 0;
    int table = 0;
};

TEST_F(TableRules, RuleMarksOfCellsRowsAndColumns)
{
    addRule(2, -1, "СТР1ГР3");                 // row rule on data row 2
    addRule(-1, 1, "", "Ф30т(1000)СТР1ГР3>0"); // column rule with a condition only
    addRule(0, 0, "5");
    addRule(3, 3, "   ", "  "); // blank: no mark
    // The last two arguments are the highest column and row, both inclusive: the row rule marks
    // columns 0 to 8 and not 9, the column rule rows 0 to 7.
    const RuleMarks marks = collectRuleMarks(f.main(), table, 8, 7);
    for (int c = 0; c <= 8; ++c)
        EXPECT_EQ(marks.value(cellKey(2, c)) & RowRuleMark, RowRuleMark) << c;
    EXPECT_FALSE(marks.contains(cellKey(2, 9)));
    for (int r = 0; r <= 7; ++r)
        EXPECT_TRUE(marks.value(cellKey(r, 1)) & ColumnRuleMark) << r;
    EXPECT_EQ(marks.value(cellKey(0, 0)), CellRuleMark);
    // Marks are bits, so the crossing of the row rule and the column rule carries both.
    EXPECT_EQ(marks.value(cellKey(2, 1)), RowRuleMark | ColumnRuleMark);
    EXPECT_FALSE(marks.contains(cellKey(3, 3)));

    // In the editor only in administrative mode with "Формулы" on.
    auto w = open();
    EXPECT_FALSE(w->ruleHighlighting());
    EXPECT_EQ(w->ruleColourOf(0, 0), rgb(255, 255, 255));
    programState().adminMode = true;
    w->menuAction("Подсветка/Формулы")->trigger();
    EXPECT_TRUE(w->ruleHighlighting());
    EXPECT_EQ(w->ruleColourOf(0, 0), rgb(255, 255, 231));
    // The window takes column before row, the reverse of cellKey(). This is column 1 of row 2, the
    // crossing checked above as cellKey(2, 1), and so it gets the mixed colour.
    EXPECT_EQ(w->ruleColourOf(1, 2), rgb(223, 239, 239));
    EXPECT_EQ(w->cellDecorationOf(1, 2).background, QColor(223, 239, 239));
    EXPECT_EQ(w->ruleColourOf(3, 3), rgb(255, 255, 255));
    w->selectCell(4, 3);
    saveShot(*w, "rules-marks.png");
    // Switching control highlighting on switches rule highlighting off.
    w->menuAction("Подсветка/Контроли")->trigger();
    EXPECT_FALSE(w->ruleHighlighting());
    EXPECT_TRUE(w->menuAction("Подсветка/Контроли")->isChecked());
    EXPECT_FALSE(w->menuAction("Подсветка/Формулы")->isChecked());
    programState().adminMode = false;
}

TEST_F(TableRules, RuleDialogStoresTypesAndTextsExactly)
{
    auto w = open();
    w->selectCell(1, 2);
    QStringList boldAfterReopen;
    bool allAfterReopen = false;
    // One hook serves three openings of the dialog: the first creates the rule, the second reads
    // it back and switches to all types, the third looks and cancels.
    int step = 0;
    w->execRuleDialog = [&](CellRuleDialog& d) {
        ++step;
        if (step == 1) {
            // selectCell(1, 2) means column 1 and row 2, while the title names the row first.
            EXPECT_EQ(d.windowTitle(), "Правила для ячейки (Row: 2 Col: 1)");
            EXPECT_TRUE(d.countingButton()->isChecked());
            EXPECT_TRUE(d.deleteButton()->isHidden());
            d.OkClick(); // nothing chosen
            EXPECT_EQ(f.prompt().messages().value(0),
                      "Необходимо выбрать хотя бы один тип учреждений!");
            // A refused OK leaves the result at 0, so the same dialog can be filled in and
            // confirmed below.
            EXPECT_EQ(d.result(), 0);
            // Both types are children in the tree, and without MatchRecursive findItems() searches
            // the top level alone.
            QList<QTreeWidgetItem*> items =
                d.typeTree()->findItems("ЦРБ", Qt::MatchExactly | Qt::MatchRecursive);
            items += d.typeTree()->findItems("Поликлиники", Qt::MatchExactly | Qt::MatchRecursive);
            // Emitting the signal replaces a real double click, which would need the item's
            // position on screen.
            for (QTreeWidgetItem* item : items)
                emit d.typeTree()->itemDoubleClicked(item, 0);
            // The quotes would break a statement put together from text; they must come back
            // unchanged from the database and in the reopened dialog.
            d.formulaField()->setText("Ф30т(1000)СТР1ГР3+\"x\"");
            d.conditionField()->setPlainText("Ф30т(1000)СТР1ГР3>0 AND \"a\"=\"b\"");
            d.summingButton()->setChecked(true);
            // A koeff of 0 is not kept: the stored value and the reopened field are both expected
            // to be 1.
            d.koeffField()->setText("0");
            d.OkClick();
            return d.result();
        }
        // Read before this step changes anything, so the values show what the previous step
        // stored.
        boldAfterReopen = d.markedTypeNames();
        allAfterReopen = d.allTypes()->isChecked();
        if (step == 2) {
            EXPECT_FALSE(d.deleteButton()->isHidden());
            EXPECT_EQ(d.formulaField()->text(), "Ф30т(1000)СТР1ГР3+\"x\"");
            EXPECT_EQ(d.conditionField()->toPlainText(), "Ф30т(1000)СТР1ГР3>0 AND \"a\"=\"b\"");
            EXPECT_TRUE(d.summingButton()->isChecked());
            EXPECT_EQ(d.koeffField()->text(), "1");
            d.allTypes()->setChecked(true);
            d.OkClick();
        } else {
            d.reject();
        }
        return d.result();
    };
    w->menuAction("Настройка/Ячейка")->trigger();
    EXPECT_EQ(sql::scalar(f.main(), "SELECT types FROM conditions WHERE tid = ?", {table}), "3,7,");
    EXPECT_EQ(sql::scalar(f.main(), "SELECT formula FROM conditions WHERE tid = ?", {table}),
              "Ф30т(1000)СТР1ГР3+\"x\"");
    EXPECT_EQ(sql::scalar(f.main(), "SELECT koeff FROM conditions WHERE tid = ?", {table}), 1);
    w->menuAction("Настройка/Ячейка")->trigger();
    // Types 3 and 7 are the stored ones; their parents Больницы and Амбулатории are marked as
    // well, so a choice inside a branch can be seen from above.
    EXPECT_EQ(boldAfterReopen, (QStringList{"Больницы", "ЦРБ", "Амбулатории", "Поликлиники"}));
    EXPECT_EQ(sql::scalar(f.main(), "SELECT types FROM conditions WHERE tid = ?", {table}), "*,");
    w->menuAction("Настройка/Ячейка")->trigger();
    EXPECT_TRUE(allAfterReopen);
    EXPECT_EQ(boldAfterReopen.size(), 5);
    // Two confirmed dialogs leave a single row, so the second OK replaced the rule and did not add
    // another.
    EXPECT_EQ(sql::scalar(f.main(), "SELECT count(*) FROM conditions").toInt(), 1);
}

TEST_F(TableRules, DeleteAsksFirst)
{
    addRule(1, -1, "СТР1ГР3");
    auto w = open();
    w->selectCell(0, 1);
    w->execRuleDialog = [&](CellRuleDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Правила для строки (Row: 1 Col: 0)");
        EXPECT_TRUE(d.countingButton()->isHidden()) << "primary line";
        // DeleteClick() asks its question before it returns, so each answer is queued ahead of the
        // call. After the refusal the dialog must ask again, which gives two recorded questions.
        f.prompt().push(false);
        d.DeleteClick();
        f.prompt().push(true);
        d.DeleteClick();
        return d.result();
    };
    w->menuAction("Настройка/1")->trigger();
    EXPECT_EQ(f.prompt().questions(), (QStringList{"Удалить формулу?", "Удалить формулу?"}));
    EXPECT_EQ(sql::scalar(f.main(), "SELECT count(*) FROM conditions").toInt(), 0);
}

TEST_F(TableRules, ColumnsFirstTableEditsTheColumnRuleFirst)
{
    // With scan = 1 the column is the primary line, and "Настройка/1" and "Настройка/2" swap their
    // meaning. It is set before the editor opens the table.
    sql::exec(f.main(), "UPDATE tables SET scan = 1 WHERE ident = ?", {table});
    addRule(-1, 2, "СТР1ГР3");
    // The crossing rule for row 1. It meets the primary rule of column 2 in the cell selected
    // below, which gives F8 two rules to compose.
    addRule(1, -1, "* / 2", {}, true);
    auto w = open();
    EXPECT_EQ(w->menuAction("Настройка/1")->text(), "Графа");
    EXPECT_EQ(w->menuAction("Настройка/2")->text(), "Строка");
    w->selectCell(2, 1);
    // Filled inside the hook and compared after the action, so the test also fails if the dialog
    // was never opened.
    QString title;
    bool hidden = false;
    w->execRuleDialog = [&](CellRuleDialog& d) {
        title = d.windowTitle();
        hidden = d.countingButton()->isHidden() && d.summingButton()->isHidden()
                 && d.averageField()->isHidden() && d.koeffField()->isHidden();
        EXPECT_EQ(d.formulaField()->text(), "СТР1ГР3");
        return 0;
    };
    w->menuAction("Настройка/1")->trigger();
    EXPECT_EQ(title, "Правила для столбца (Row: 1 Col: 2)");
    EXPECT_TRUE(hidden);

    // F8 in the cell dialog composes the column (primary) and row rules.
    w->execRuleDialog = [&](CellRuleDialog& d) {
        EXPECT_FALSE(d.countingButton()->isHidden());
        QTest::keyClick(&d, Qt::Key_F8);
        // The column formula replaces the star of the row formula. The summing button follows the
        // row rule, which is the crossing one here.
        EXPECT_EQ(d.formulaField()->text(), "СТР1ГР3 / 2");
        EXPECT_TRUE(d.summingButton()->isChecked());
        EXPECT_TRUE(d.allTypes()->isChecked());
        return 0;
    };
    w->menuAction("Настройка/Ячейка")->trigger();
}

TEST_F(TableRules, RecalculationShowsButNeverStores)
{
    ProgramState& state = programState();
    // Stored coordinates are offset from data cells: column + 2 title columns + 2, and row + 3
    // header rows + 2. So (4, 5) is cell (0, 0) and (5, 6) is cell (1, 1). Units 1 and 2 give 11 +
    // 4 = 15 in the first; the 100 of unit 7 must stay out because 7 is not in the selection.
    f.addFigure(table, 4, 5, 11, 1);
    f.addFigure(table, 4, 5, 4, 2);
    f.addFigure(table, 5, 6, 9, 2);
    f.addFigure(table, 4, 5, 100, 7);
    state.mode = "Svod";
    state.dataTable = "repdata";
    state.selection = "1,2";
    state.currentUnit = 7;
    const QStringList before = f.figures(table, 7, "repdata");
    auto w = open();
    ASSERT_TRUE(w->menuAction("Пересчитать таблицу")->isVisible());
    w->menuAction("Пересчитать таблицу")->trigger();
    EXPECT_EQ(f.prompt().messages().value(0), "Готово!");
    EXPECT_EQ(w->figures().value(4, 5), 15);
    EXPECT_EQ(w->figures().value(5, 6), 9);
    EXPECT_EQ(w->editBuffer(), "15");
    // Leaving the table comes before the comparison, so a write on exit would be noticed too.
    w->exitTable();
    EXPECT_EQ(f.figures(table, 7, "repdata"), before);
}

TEST_F(TableRules, ControlCountsPerKind)
{
    // A second form is needed for the control between forms, and the catalogues built in SetUp()
    // do not know it yet.
    f.addForm("Ф31");
    f.rebuildCatalogues();
    addControl(form, "(1000)", "СТР1", "=", "СТР[2..3]", "ГР[3..4]");
    addControl(form, "(1000)", "СТР1ГР3", ">=", "СТР2ГР3");
    addControl(form, QVariant(), "Т(1000)СТР1ГР3", "<=", "Т(2000)СТР1ГР3");
    addControl(form, QVariant(), "Т(2000)СТР1ГР4", "<=", "Т(2000)СТР2ГР4"); // another table
    addControl(0, "", "Ф30Т(1000)СТР1ГР3", "<=", "Ф31Т(1000)СТР1ГР3");      // Ф31's graph 3 too
    addControl(form, "(1000)", "СТР1ГР9", "=", "СТР68..", "", "broken");
    const ControlCountTable t{form, "Ф30", "(1000)", 2};
    int total = 0;
    QStringList progress;
    const ControlCounts counts = countControls(
        f.main(), t, [&](int n) { total = n; },
        [&](int, int, const QString& text) { progress << text; });
    EXPECT_EQ(total, 6);
    auto at = [&](int row, int column) { return counts.value(cellKey(row, column)); };
    // Cell (0, 0) is touched inside the table by the cycled control at graph 3 and by the second
    // control. The cycled one also covers rows 1 to 3 at graphs 3 and 4, which gives cell (2, 1)
    // its single count.
    EXPECT_EQ(at(0, 0).count(ControlCellColors::IntraTable), 2);
    EXPECT_EQ(at(0, 0).count(ControlCellColors::InterTable), 1);
    EXPECT_EQ(at(0, 0).count(ControlCellColors::InterForm), 1);
    EXPECT_EQ(at(1, 0).count(ControlCellColors::IntraTable), 2);
    EXPECT_EQ(at(2, 1).count(ControlCellColors::IntraTable), 1);
    // Row 1 of graph 4 is named by the control of table (2000) alone among those between tables,
    // so it must not be counted here.
    EXPECT_EQ(at(0, 1).count(ControlCellColors::InterTable), 0);
    EXPECT_EQ(at(0, 6).count(ControlCellColors::IntraTable), 1) << "graph 9 of the broken control";
    // The numbers run on from one stage to the next: three controls inside the table and two
    // between tables make 5, and the one between forms makes 6.
    EXPECT_EQ(progress.value(0), "Межтабличные контроли (5/6)");
    EXPECT_EQ(progress.value(1), "Межформенные контроли (6/6)");

    auto w = open();
    w->menuAction("Подсветка/Контроли")->trigger();
    // Column 1 of row 2 has one control inside the table, so its colour equals that of counted(1,
    // 0, 0).
    EXPECT_EQ(w->controlColourOf(1, 2), rgb(255, 255, 187));
    EXPECT_EQ(w->controlCounts().size(), counts.size());
    w->selectCell(5, 3);
    saveShot(*w, "rules-control-highlighting.png");
    w->menuAction("Подсветка/Контроли")->trigger();
    EXPECT_TRUE(w->controlCounts().isEmpty());
}

TEST_F(TableRules, CorrectionWalksTheErrorsAndMarksOnlyCellsOfTheTable)
{
    f.addFigure(table, 4, 5, 10); // graph 3 row 1
    f.addFigure(table, 4, 6, 3);  // graph 3 row 2
    // With 10 in row 1 and 3 in row 2 of graph 3, the first control compares 10 + 0 with 3. The
    // second fails twice, as 10 < 3 at graph 3 and 0 < 0 at graph 4. The third compares 10 with 0,
    // because its right side names cells outside the table. That makes four errors from three
    // controls.
    const int c1 = addControl(form, "(1000)", "СТР1ГР[3,4]", "=", "СТР2ГР3");
    const int c2 = addControl(form, "(1000)", "СТР1", "<", "СТР2", "ГР[3..4]");
    const int c3 = addControl(form, "(1000)", "СТР1ГР3", "=", "СТР90ГР3+СТР2ГР40", "", "вне");
    auto w = open();
    EXPECT_FALSE(w->menuAction("Ошибки")->isVisible());
    QTest::keyClick(w.get(), Qt::Key_F3);
    // The cycled control fails at both graphs.
    EXPECT_EQ(f.prompt().messages().value(0), "Обнаружены ошибки - 4");
    QList<int> codes;
    for (const ErrorLine& e : programState().errorList)
        codes << e.code;
    EXPECT_EQ(codes, (QList<int>{c1, c2, c2, c3}));
    EXPECT_EQ(programState().errorList.at(1).text.section('\t', 1, 1), "ГР3");
    EXPECT_TRUE(w->menuAction("Ошибки")->isVisible());

    w->menuAction("Ошибки/Корректировка")->trigger();
    EXPECT_TRUE(w->correctionMode());
    // menuAction() still finds the entry by its usual name although the visible text has changed.
    EXPECT_EQ(w->menuAction("Пред. таблица")->text(), "Пред. ошибка");
    EXPECT_EQ(w->menuAction("След. таблица")->text(), "След. ошибка");
    // Writes each mark as "column,row colour" and sorts the list. Cells of the left side are blue,
    // those of the right side red.
    auto marks = [&] {
        QStringList out;
        for (auto it = w->errorMarks().begin(); it != w->errorMarks().end(); ++it)
            out << QStringLiteral("%1,%2 %3")
                       .arg(it.key().x())
                       .arg(it.key().y())
                       .arg(it.value() == QColor(0, 0, 255) ? "blue" : "red");
        out.sort();
        return out;
    };
    EXPECT_EQ(marks(), (QStringList{"0,0 blue", "0,1 red", "1,0 blue"}));
    EXPECT_EQ(w->captionLine(2), programState().errorList.at(0).text);
    // In correction mode the two table commands step through the errors and stop at either end
    // without wrapping round.
    w->previousTable(); // first error: nothing before it
    EXPECT_EQ(w->errorIndex(), 0);
    w->nextTable();
    EXPECT_EQ(w->errorIndex(), 1);
    EXPECT_EQ(marks(), (QStringList{"0,0 blue", "0,1 red"})) << "cycle element ГР3";
    saveShot(*w, "rules-correction.png");
    w->nextTable();
    EXPECT_EQ(marks(), (QStringList{"1,0 blue", "1,1 red"})) << "cycle element ГР4";
    w->nextTable();
    EXPECT_EQ(marks(), (QStringList{"0,0 blue"})) << "rows 90 and graph 40 lie outside";
    w->nextTable();
    EXPECT_EQ(w->errorIndex(), 3) << "last error: nothing after it";
    w->previousTable();
    EXPECT_EQ(w->errorIndex(), 2);
    // A marked zero is shown.
    EXPECT_EQ(w->canvas()->cellText(1, 0), "0");
    EXPECT_EQ(w->canvas()->cellText(2, 0), "");

    // The same entry leaves the mode again and has to undo its traces: the marks, the renamed
    // commands and the error text in the third caption line.
    w->menuAction("Ошибки/Корректировка")->trigger();
    EXPECT_FALSE(w->correctionMode());
    EXPECT_TRUE(w->errorMarks().isEmpty());
    EXPECT_EQ(w->menuAction("След. таблица")->text(), "След. таблица");
    EXPECT_EQ(w->captionLine(2), "");

    // The list window.
    QStringList caption;
    int rows = 0;
    w->execListWindow = [&](ResultListWindow& list) {
        caption << list.windowTitle();
        rows = list.list()->topLevelItemCount();
        caption << list.content().headings.join('|');
        return 0;
    };
    w->menuAction("Ошибки/Список")->trigger();
    EXPECT_EQ(caption,
              (QStringList{"Ввод данных - ошибки контроля: Ф30т(1000)", "Цифры|Тек.|Контроль"}));
    EXPECT_EQ(rows, 4);

    // A run without errors hides "Ошибки".
    sql::exec(f.main(), "DELETE FROM int_control");
    // Removes the message of the first run, as the whole list is compared next.
    f.prompt().clear();
    w->menuAction("Контроль")->trigger();
    EXPECT_EQ(f.prompt().messages(), QStringList{"Ошибок контроля нет"});
    EXPECT_FALSE(w->menuAction("Ошибки")->isVisible());
}

TEST_F(TableRules, DecipherPanelBesideThePreviousYear)
{
    // The panels belong to the dialog, so these pointers are used inside the hook alone; the text
    // is copied into a QString because it is checked after the dialog is done.
    QTextEdit* hint = nullptr;
    QTextEdit* previous = nullptr;
    QString current;
    ProgramState& state = programState();
    state.home = f.tempHome().home();
    state.baseDir = f.tempHome().base();
    // The saved year decides which year counts as the previous one: 2024 here, hence the 2023
    // paths below.
    SettingsFile settings = SettingsFile::load(state.home.settingsFile());
    settings.setYear(2024);
    settings.save();
    auto w = open();
    w->selectCell(0, 1);
    w->execRuleDialog = [&](CellRuleDialog& d) {
        d.resize(900, 560);
        d.show();
        // No structure database for the previous year: the current decipher alone.
        d.formulaField()->setText("Ф30т(1000)СТР2ГР3");
        d.formulaField()->setCursorPosition(4);
        EXPECT_TRUE(d.hintPanel()->isVisible());
        EXPECT_EQ(d.hintPanel()->palette().color(QPalette::Base), QPalette().color(QPalette::Base));
        EXPECT_EQ(d.findChild<QTextEdit*>("hint_PreviousYear"), nullptr);
        // The previous year describes graph 3 differently.
        QDir().mkpath(layout::yearDir(state.baseDir, 2023));
        const QString prev = layout::structureDatabase(state.baseDir, 2023);
        // QFile::copy() does not create directories, so the year's directory is made first. The
        // copy then differs from 2024 in the title changed below.
        QFile::copy(layout::structureDatabase(state.baseDir, 2024), prev);
        {
            // The handle lives in its own block, because Qt expects no QSqlDatabase object to be
            // in use when its connection is removed.
            QSqlDatabase db = database::open("prevedit", prev);
            sql::exec(db,
                      "UPDATE titles SET txt = 'Все врачи' WHERE \"column\" = 3 AND \"row\" = 3");
        }
        database::close("prevedit");
        // The field already holds this text, and QLineEdit reports no change when equal text is
        // set; clearing it first makes the next setText() a real change.
        d.formulaField()->clear();
        d.formulaField()->setText("Ф30т(1000)СТР2ГР3");
        d.formulaField()->setFocus();
        d.formulaField()->setCursorPosition(4);
        hint = d.hintPanel();
        current = hint->toPlainText();
        previous = d.findChild<QTextEdit*>("hint_PreviousYear");
        saveShot(d, "rules-decipher.png");
        EXPECT_TRUE(hint->isVisible());
        EXPECT_TRUE(previous && previous->isVisible());
        if (previous) {
            EXPECT_TRUE(previous->toPlainText().contains("Все врачи"));
        }
        EXPECT_EQ(hint->palette().color(QPalette::Base), QColor(255, 240, 240));
        // A broken range: the error on its own background, the other panel hidden.
        d.formulaField()->setText("Ф30т(1000)СТР68..");
        // The cursor chooses the reference to decipher, so it is placed inside the text after each
        // change.
        d.formulaField()->setCursorPosition(3);
        EXPECT_TRUE(hint->toPlainText().startsWith("Ошибка: Ошибка при парсинге ссылки"));
        EXPECT_EQ(hint->palette().color(QPalette::Base), QColor(255, 224, 224));
        EXPECT_FALSE(previous && previous->isVisible());
        d.formulaField()->setText("5");
        d.formulaField()->setCursorPosition(1);
        EXPECT_FALSE(hint->isVisible());
        // The condition field is deciphered the same way.
        d.conditionField()->setPlainText("100<Ф30т(1000)СТР1ГР4>0");
        QTextCursor cursor = d.conditionField()->textCursor();
        // Position 8 lies inside the reference, which starts at 4 after "100<"; the comparison
        // signs on both sides must not become part of it. textCursor() returns a copy, so the
        // moved cursor has to be set back.
        cursor.setPosition(8);
        d.conditionField()->setTextCursor(cursor);
        EXPECT_TRUE(hint->isVisible());
        EXPECT_TRUE(hint->toPlainText().contains("гр.4 Всего: в том числе -> из них -> 4"))
            << hint->toPlainText().toStdString();
        return 0;
    };
    w->menuAction("Настройка/Ячейка")->trigger();
    EXPECT_TRUE(current.startsWith("Форма: Ф30 - Сведения\nТаблица: (1000) - Таблица"))
        << current.toStdString();
}

} // namespace
} // namespace kds

namespace kds {
namespace {

TEST_F(TableRules, NetRecalculationAsksAboutRoundingAndCountsTheSelected)
{
    ProgramState& state = programState();
    for (int i = 1; i <= 3; ++i)
        sql::exec(f.main(),
                  "INSERT INTO administration (id, unit, dependence, medicaltype, country, ind) "
                  "VALUES (?, ?, 0, 3, 0, ?)",
                  {i, QStringLiteral("ЛПУ %1").arg(i), i});
    // The formula is the constant 1 and the rule counts, so the three institutions inserted above
    // should give 3.
    addRule(1, 2, "1", {}, false); // counts the selected institutions of every type
    sql::exec(f.main(), "UPDATE conditions SET types = '*,'");
    state.mode = "Net";
    state.networkFlag = true;
    state.dataTable = "repdata";
    state.selection = "1,2,3";
    state.currentUnit = 7;
    state.adminMode = true;
    auto w = open();
    EXPECT_TRUE(w->ruleHighlighting()) << "on from the start in Net";
    EXPECT_EQ(w->ruleColourOf(2, 1), rgb(255, 255, 231));
    // The answer to the rounding question, queued before the action that asks it.
    f.prompt().push(false);
    w->menuAction("Пересчитать таблицу")->trigger();
    EXPECT_EQ(f.prompt().questions(), QStringList{"Округлять результат?"});
    EXPECT_EQ(f.prompt().messages(), QStringList{"Готово!"});
    // Stored position of data column 2 and row 1: 2 + 2 title columns + 2 = 6, and 1 + 3 header
    // rows + 2 = 6.
    EXPECT_EQ(w->figures().value(2 + 2 + 2, 1 + 3 + 2), 3);
    EXPECT_EQ(w->captionLine(2), "");
    w->exitTable();
    // The result was on screen, yet after leaving the table nothing is stored for the report.
    EXPECT_TRUE(f.figures(table, 7, "repdata").isEmpty());
    // The program state is shared beyond this test, so both flags are switched off again.
    state.adminMode = false;
    state.networkFlag = false;
}

} // namespace
} // namespace kds
