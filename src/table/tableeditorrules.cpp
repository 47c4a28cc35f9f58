/*
 * Connects the control, error, highlighting and rule entries of the menu, colours the cells, opens
 * the rule dialog and recalculates the table. The highlighting switches keep their state in flags,
 * and the canvas asks cellDecorationOf for the look of each cell, so a change of marks needs only
 * an update of the canvas. Rule marks are read from the database by collectRuleMarks and read
 * again after the dialog closes. buildRuleAndControlMenus needs the menu entries and the canvas to
 * exist already.
 */
#include "table/tableeditorwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "engine/formulaengine.h"
#include "shell/programstate.h"
#include "table/cellruledialog.h"
#include "table/tablecanvas.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>

namespace kds {

namespace {

UserPrompt& prompt() { return programState().ask(); }

QColor toColour(const CellRgb& rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

} // namespace

void TableEditorWindow::buildRuleAndControlMenus()
{
    // The dialog is run through a replaceable callable; this default shows it modally and waits
    // for it to close.
    execRuleDialog = [](CellRuleDialog& dialog) { return dialog.exec(); };
    connect(menuAction(QStringLiteral("Контроль")), &QAction::triggered, this,
            &TableEditorWindow::runControls);
    connect(menuAction(QStringLiteral("Ошибки/Список")), &QAction::triggered, this,
            &TableEditorWindow::showErrorList);
    connect(menuAction(QStringLiteral("Ошибки/Корректировка")), &QAction::triggered, this,
            &TableEditorWindow::switchCorrection);
    // The flag is flipped, not the action's tick taken over. setRuleHighlighting then sets the
    // tick from the flag, so both agree even when the highlighting was switched by code.
    connect(menuAction(QStringLiteral("Подсветка/Формулы")), &QAction::triggered, this,
            [this] { setRuleHighlighting(!m_ruleHighlighting); });
    connect(menuAction(QStringLiteral("Подсветка/Контроли")), &QAction::triggered, this,
            [this] { setControlHighlighting(!m_controlHighlighting); });
    connect(menuAction(QStringLiteral("Настройка/1")), &QAction::triggered, this,
            [this] { openRuleDialog(primaryLine()); });
    connect(menuAction(QStringLiteral("Настройка/2")), &QAction::triggered, this, [this] {
        openRuleDialog(primaryLine() == RuleLine::Row ? RuleLine::Column : RuleLine::Row);
    });
    connect(menuAction(QStringLiteral("Настройка/Ячейка")), &QAction::triggered, this,
            [this] { openRuleDialog(RuleLine::Cell); });
    connect(menuAction(QStringLiteral("Пересчитать таблицу")), &QAction::triggered, this,
            &TableEditorWindow::recalculateTable);
    m_canvas->cellDecoration = [this](int c, int r) { return cellDecorationOf(c, r); };
}

// A scan of 1 makes the column the primary line; any other value means the row.
RuleLine TableEditorWindow::primaryLine() const
{
    return m_layout.table.scan == 1 ? RuleLine::Column : RuleLine::Row;
}

// Marks are emptied before the conditions are tested, so leaving administrator mode or switching
// the highlighting off discards them at the next call. A failed read is reported and leaves none.
void TableEditorWindow::collectRuleMarks()
{
    m_ruleMarks.clear();
    if (!programState().adminMode || !m_ruleHighlighting || m_layout.table.ident == 0)
        return;
    try {
        m_ruleMarks = kds::collectRuleMarks(programState().mainDb(), m_layout.table.ident,
                                            m_layout.table.colcount, m_layout.table.rowcount);
    } catch (const KdsError& e) {
        prompt().message(e.message());
    }
}

void TableEditorWindow::setRuleHighlighting(bool on)
{
    m_ruleHighlighting = on;
    menuAction(QStringLiteral("Подсветка/Формулы"))->setChecked(on);
    // Rule and control colours share the cell background, so switching this one on switches the
    // other off.
    if (on && m_controlHighlighting)
        setControlHighlighting(false);
    collectRuleMarks();
    m_canvas->update();
}

CellRgb TableEditorWindow::ruleColourOf(int column, int row) const
{
    // The administrator flag is tested again at drawing time, because it may have changed since
    // the marks were collected.
    if (!m_ruleHighlighting || !programState().adminMode)
        return CellRgb{};
    // The key takes the row first, the reverse of this method's own arguments.
    const auto it = m_ruleMarks.constFind(cellKey(row, column));
    return it == m_ruleMarks.constEnd() ? CellRgb{} : ruleColour(*it);
}

// Later backgrounds replace earlier ones: rule, control, outlier, then the green of the builder
// marks. A cell that is both an outlier and a builder mark is therefore green. The mark is
// separate from the background, and an entry in m_errorMarks wins over a live one; the live mark
// is blue for the left side and red otherwise.
CellDecoration TableEditorWindow::cellDecorationOf(int column, int row) const
{
    CellDecoration look;
    if (m_ruleHighlighting)
        look.background = toColour(ruleColourOf(column, row));
    if (m_controlHighlighting)
        look.background = toColour(controlColourOf(column, row));
    if (isOutlier(column, row))
        look.background = outlierColour();
    if (m_builderMarks.contains(QPoint(column, row)))
        look.background = QColor(0, 255, 0);
    look.mark = m_errorMarks.value(QPoint(column, row));
    // A cell checked while typing carries the colour of the failing control's side it is on.
    if (!look.mark.isValid() && m_liveMarks.contains(QPoint(column, row)))
        look.mark =
            m_liveMarks.markOf(QPoint(column, row)).left ? QColor(0, 0, 255) : QColor(255, 0, 0);
    return look;
}

QString TableEditorWindow::ruleHeading(RuleLine line) const
{
    const int c = m_canvas->currentColumn(), r = m_canvas->currentRow();
    const TableRecord& t = m_layout.table;
    auto titles = [&](TitleBlock block, int index) {
        QStringList texts;
        for (const TitleBox& box : m_layout.boxes)
            if (box.block == block && box.covers(index))
                texts << box.title.text + u':';
        return texts.join(u' ');
    };
    QString heading = captionLine(1) + u'\n';
    // Title boxes count past the fixed rows and start at one: with three fixed rows, data row 0 is
    // looked up as 4. titleClicked does the reverse.
    const QString rows = titles(TitleBlock::RowTitles, r + t.fixrows + 1);
    const QString columns = titles(TitleBlock::Header, c + t.fixcols + 1);
    if (line == RuleLine::Row)
        heading += rows;
    else if (line == RuleLine::Column)
        heading += columns;
    else
        heading += rows + u'\n' + columns;
    return heading;
}

void TableEditorWindow::openRuleDialog(RuleLine line)
{
    if (!hasFigures())
        return;
    PutData();
    const int c = m_canvas->currentColumn(), r = m_canvas->currentRow();
    const int tid = m_layout.table.ident;
    // Indexed by the numeric value of RuleLine, so the order must stay cell, row, column like the
    // enumeration.
    static const char* kinds[] = {"ячейки", "строки", "столбца"};
    CellRuleDialog::Setup setup;
    setup.line = line;
    setup.address = RuleAddress::of(tid, line, c, r);
    setup.title = QStringLiteral("Правила для %1 (Row: %2 Col: %3)")
                      .arg(QString::fromUtf8(kinds[int(line)]))
                      .arg(r)
                      .arg(c);
    setup.heading = ruleHeading(line);
    setup.primaryLine = line == primaryLine();
    try {
        // A single cell also lies on a row and a column, so the dialog gets the rules of both
        // lines along with the cell's own address.
        if (line == RuleLine::Cell) {
            const RuleLine crossing =
                primaryLine() == RuleLine::Row ? RuleLine::Column : RuleLine::Row;
            setup.primaryRule =
                readRule(programState().mainDb(), RuleAddress::of(tid, primaryLine(), c, r));
            setup.crossingRule =
                readRule(programState().mainDb(), RuleAddress::of(tid, crossing, c, r));
        }
        CellRuleDialog dialog(setup, this);
        execRuleDialog(dialog);
    } catch (const KdsError& e) {
        prompt().message(e.message());
    }
    // Done whatever way the dialog ended, including after an error, as rules may have been changed
    // before that.
    collectRuleMarks();
    m_canvas->update();
    m_canvas->setFocus();
}

void TableEditorWindow::recalculateTable()
{
    if (!hasFigures() || !m_plan.recalculate)
        return;
    ProgramState& state = programState();
    const bool net = state.mode == QLatin1String("Net");
    m_figures.clear();
    m_canvas->update();
    try {
        FormulaEngine engine(state);
        engine.createCells(m_figures.bounds());
        if (net) {
            engine.rounding = prompt().question(QStringLiteral("Округлять результат?"));
            engine.recalculateTable(m_layout.table.ident, [this](const QString& text) {
                setMessageLine(text);
                // The calculation runs in this same call without returning to the event loop, so
                // an ordinary update would wait until the end; repaint draws the message at once.
                m_captions[2]->repaint();
            });
            setMessageLine(QString());
        } else {
            m_progress->setValue(0);
            m_progress->show();
            engine.sumInstitutionsIntoTable(m_choice.formId, m_layout.table.tableNumber,
                                            [this](int position, int maximum) {
                                                // A maximum of 0 would turn the bar into Qt's
                                                // endless busy indicator, so at least 1 is set.
                                                m_progress->setMaximum(qMax(1, maximum));
                                                m_progress->setValue(position);
                                            });
            m_progress->hide();
        }
        m_figures = engine.cells();
    } catch (const KdsError& e) {
        // The error may come from either branch, so both the progress bar and the message line are
        // reset.
        m_progress->hide();
        setMessageLine(QString());
        prompt().message(e.message());
        m_canvas->update();
        enterCurrentCell();
        return;
    }
    m_canvas->update();
    prompt().message(QStringLiteral("Готово!"));
    enterCurrentCell();
}

} // namespace kds
