/*
 * Checks the window's figures against the controls of the table, leads the user through the errors
 * found and counts the controls of each cell for highlighting. After a run the errors are read
 * from the shared errorList of the program state, both by the list window and by correction mode,
 * which steps through them with m_errorIndex and colours the cells of the failed control.
 * Highlighting works apart from this on m_controlCounts, which is counted when it is switched on
 * and again after a run while it stays on. A new run empties the error list, so it ends correction
 * mode first.
 */
#include "table/tableeditorwindow.h"

#include "common/kdserror.h"
#include "common/progresswindow.h"
#include "common/userprompt.h"
#include "engine/controlengine.h"
#include "shell/programstate.h"
#include "table/resultlistwindow.h"
#include "table/tablecanvas.h"

#include <QAction>

namespace kds {

namespace {

UserPrompt& prompt() { return programState().ask(); }

const QColor kLeftMark(0, 0, 255);
const QColor kRightMark(255, 0, 0);

} // namespace

// The form name as the forms catalogue holds it: upper-cased, before " - ".
QString TableEditorWindow::catalogueFormName() const
{
    const Catalogues& cat = programState().catalogues;
    // formIds and forms are parallel lists, so the index found in one is used in the other. A form
    // that is not listed gives an empty name.
    const qsizetype i = cat.formIds.indexOf(m_choice.formId);
    if (i < 0)
        return {};
    // An entry such as "f1 - Staff" gives "F1"; one without the separator is taken whole.
    return cat.forms.at(i).section(QStringLiteral(" - "), 0, 0).toUpper();
}

// The same two menu entries serve tables and errors; only their captions change here.
void TableEditorWindow::setCorrectionCaptions(bool on)
{
    menuAction(QStringLiteral("Пред. таблица"))
        ->setText(on ? QStringLiteral("Пред. ошибка") : QStringLiteral("Пред. таблица"));
    menuAction(QStringLiteral("След. таблица"))
        ->setText(on ? QStringLiteral("След. ошибка") : QStringLiteral("След. таблица"));
}

void TableEditorWindow::clearErrorMarks()
{
    m_errorMarks.clear();
    m_canvas->update();
}

void TableEditorWindow::runControls()
{
    PutData();
    ProgramState& state = programState();
    state.errorList.clear();
    menuAction(QStringLiteral("Ошибки"))->setVisible(false);
    // Correction mode points into the list that was just emptied, so its index, marks, check mark
    // and captions are all reset before new errors arrive.
    if (m_correction) {
        m_correction = false;
        menuAction(QStringLiteral("Ошибки/Корректировка"))->setChecked(false);
        setCorrectionCaptions(false);
        m_errorIndex = 0;
        clearErrorMarks();
    }
    try {
        ControlEngine engine(state);
        // The batch is emptied before the cells and controls are put in, and checked last. The
        // cells are the figures held by this window.
        engine.clearBatch();
        engine.setCells(m_figures, catalogueFormName(), m_layout.table.tableNumber);
        engine.addControls(ControlEngine::tableControls(state.mainDb(), m_choice.formId,
                                                        m_layout.table.tableNumber));
        engine.checkBatch(QString());
    } catch (const KdsError& e) {
        prompt().message(e.message());
    }
    if (m_controlHighlighting)
        countCellControls();
    m_canvas->update();
    const qsizetype errors = state.errorList.size();
    if (errors == 0) {
        prompt().message(QStringLiteral("Ошибок контроля нет"));
        return;
    }
    prompt().message(QStringLiteral("Обнаружены ошибки - ") + QString::number(errors));
    menuAction(QStringLiteral("Ошибки"))->setVisible(true);
}

void TableEditorWindow::showErrorList()
{
    PutData();
    ResultListWindow& list = resultListWindow();
    list.setCaption(windowTitle() + QStringLiteral(" - ошибки контроля: ")
                    + programState().catalogues.formNameOfId(m_choice.formId) + QStringLiteral("т")
                    + m_layout.table.tableNumber);
    list.setMessage(QString());
    QStringList lines;
    for (const ErrorLine& line : programState().errorList)
        lines << line.text;
    list.fill(QStringLiteral("Цифры\tТек.\tКонтроль"), lines, LineSplit::ErrorList);
    // When execListWindow is set it runs the list in place of the window's own modal loop.
    if (execListWindow)
        execListWindow(list);
    else
        list.exec();
    m_canvas->setFocus();
}

// Switching on starts at the first error, whatever was shown before; switching off removes the
// marks and the message line text.
void TableEditorWindow::switchCorrection()
{
    PutData();
    m_correction = !m_correction;
    menuAction(QStringLiteral("Ошибки/Корректировка"))->setChecked(m_correction);
    setCorrectionCaptions(m_correction);
    m_errorIndex = 0;
    if (m_correction) {
        showError(0);
        return;
    }
    clearErrorMarks();
    setMessageLine(QString());
}

void TableEditorWindow::nextError()
{
    // Stops at the last error instead of wrapping: with three errors and index 2, 2 + 1 >= 3
    // returns and the marks stay.
    if (!m_correction || m_errorIndex + 1 >= programState().errorList.size())
        return;
    // showError only adds marks, so those of the error being left have to go first.
    clearErrorMarks();
    showError(++m_errorIndex);
}

void TableEditorWindow::previousError()
{
    if (!m_correction || m_errorIndex <= 0)
        return;
    clearErrorMarks();
    showError(--m_errorIndex);
}

// Colours the cells on both sides of the control that failed and puts the error's text in the
// message line. The text is shown even when the control has no readable sides or reading them
// fails.
void TableEditorWindow::showError(int index)
{
    const QList<ErrorLine>& errors = programState().errorList;
    // switchCorrection asks for error 0 without looking at the list, so an empty list has to end
    // here.
    if (index < 0 || index >= errors.size())
        return;
    const ErrorLine& error = errors.at(index);
    try {
        if (const std::optional<ControlSides> sides =
                readControlSides(programState().mainDb(), error.code)) {
            // The second tab-separated field of the error text names the cycle element: "a\tb\tc"
            // gives "b".
            const QString element = error.text.section(u'\t', 1, 1);
            markSide(sides->left, element, kLeftMark);
            // Marked after the left side, so a cell named on both sides ends up in the right
            // side's colour.
            markSide(sides->right, element, kRightMark);
        }
    } catch (const KdsError& e) {
        prompt().message(e.message());
    }
    m_canvas->update();
    setMessageLine(error.text);
}

void TableEditorWindow::markSide(const QString& side, const QString& cycleElement,
                                 const QColor& colour)
{
    for (const QPoint& cell : sideCells(side, cycleElement, m_layout.table.fixcols)) {
        // Controls may name rows or graphs this table does not have.
        if (cell.x() < 0 || cell.y() < 0 || cell.x() >= m_layout.dataColumns()
            || cell.y() >= m_layout.dataRows())
            continue;
        m_errorMarks.insert(cell, colour);
    }
}

// Control and rule highlighting exclude each other: switching this one on switches the other off.
// Switching off also drops the counts, so they are counted afresh next time.
void TableEditorWindow::setControlHighlighting(bool on)
{
    m_controlHighlighting = on;
    menuAction(QStringLiteral("Подсветка/Контроли"))->setChecked(on);
    if (on && m_ruleHighlighting)
        setRuleHighlighting(false);
    if (on)
        countCellControls();
    else
        m_controlCounts.clear();
    m_canvas->update();
}

ControlCountTable TableEditorWindow::controlCountTable() const
{
    ControlCountTable table;
    table.formId = m_choice.formId;
    table.formName = catalogueFormName();
    table.tableNumber = m_layout.table.tableNumber;
    table.fixcols = m_layout.table.fixcols;
    return table;
}

void TableEditorWindow::countCellControls()
{
    // Dropped before anything can fail, so after an error or without a table no counts of an
    // earlier table remain.
    m_controlCounts.clear();
    if (m_layout.table.ident == 0)
        return;
    const ControlCountTable table = controlCountTable();
    std::unique_ptr<ProgressWindow> progress;
    try {
        // The first callback learns the total and creates the progress window only when there is
        // something to count; the second therefore has to allow for there being none.
        m_controlCounts = countControls(
            programState().mainDb(), table,
            [&](int total) {
                if (total <= 0)
                    return;
                progress = std::make_unique<ProgressWindow>(
                    this, QStringLiteral("Загрузка контролей для подсветки..."));
                progress->setProgress(0, total);
                progress->show();
            },
            [&](int position, int total, const QString& text) {
                if (progress)
                    progress->step(text, position, total);
            });
    } catch (const KdsError& e) {
        prompt().message(e.message());
    }
    if (progress)
        progress->hide();
}

CellRgb TableEditorWindow::controlColourOf(int column, int row) const
{
    // The key takes the row first, the reverse of this method's parameters. A cell without an
    // entry gets a default CellRgb.
    const auto it = m_controlCounts.constFind(cellKey(row, column));
    return it == m_controlCounts.constEnd() ? CellRgb{} : controlColour(*it);
}

} // namespace kds
