/*
 * Decides what a double click on a data cell does: mark the cell for an expression, open the
 * control editor of the cell, or start editing it. In builder mode the marked cells are kept in
 * m_builderMarks, and the reference text is rebuilt from the whole set after each change and shown
 * in the message line. The control editor is called through a function that has to be registered
 * first and that all windows share. runExpressionBuilder wraps the builder mode in a modal call
 * that works with unit 0 and returns a caption line when the window closes.
 */
#include "table/tableeditorwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/programstate.h"
#include "table/builderreference.h"
#include "table/tablecanvas.h"

#include <QAction>
#include <QMouseEvent>

namespace kds {

namespace {

// A function-local static is created on first use, so the opener can be registered at any point of
// start-up. Until then it is empty, and dataCellDoubleClicked tests for that.
TableEditorWindow::CellControlsOpener& cellControlsOpener()
{
    static TableEditorWindow::CellControlsOpener opener;
    return opener;
}

} // namespace

void TableEditorWindow::setCellControlsOpener(CellControlsOpener opener)
{
    cellControlsOpener() = std::move(opener);
}

// The result goes back through eventFilter: true consumes the double click, false lets the canvas
// handle it itself.
bool TableEditorWindow::canvasDoubleClicked(QMouseEvent* event)
{
    int column = 0, row = 0;
    if (!m_canvas->cellAt(event->position().toPoint(), &column, &row))
        return false;
    if (dataCellDoubleClicked(column, row))
        return true;
    // Elsewhere a double click edits the cell, as in a spreadsheet.
    if (m_expressionBuilder || m_controlHighlighting || !m_plan.editable)
        return false;
    // The cell is selected first because editCurrentCell works on whichever cell is current.
    selectCell(column, row);
    editCurrentCell();
    return true;
}

bool TableEditorWindow::dataCellDoubleClicked(int column, int row)
{
    const ProgramState& state = programState();
    // Marking needs unit 0, which runExpressionBuilder sets before it opens the window; in the
    // other states listed here the click is left to the canvas.
    if (m_expressionBuilder) {
        if (m_controlHighlighting || state.currentUnit != 0 || state.mode == QLatin1String("Types")
            || state.networkFlag)
            return false;
        const QPoint cell(column, row);
        // remove() returns false when the cell was not in the set, so one double click marks a
        // cell and the next one unmarks it.
        if (!m_builderMarks.remove(cell))
            m_builderMarks.insert(cell);
        m_canvas->update();
        setMessageLine(builderReferenceText());
        return true;
    }
    // One nested control editor at a time.
    if (!m_controlHighlighting || m_cellControlsOpen || !cellControlsOpener())
        return false;
    selectCell(column, row);
    m_cellControlsOpen = true;
    {
        // The control editor may open a builder over another unit; this editor's working
        // mode comes back whatever happens there.
        WorkingModeGuard guard;
        // Caught inside the guard's scope, so after a KdsError the mode is restored and the flag
        // below is still cleared; otherwise no further control editor could be opened from this
        // window.
        try {
            cellControlsOpener()(*this, column, row);
        } catch (const KdsError& e) {
            programState().ask().message(e.message());
        }
    }
    m_cellControlsOpen = false;
    m_canvas->setFocus();
    return true;
}

QString TableEditorWindow::builderReferenceText() const
{
    QSet<QPoint> cells;
    // Columns are counted with the fixed ones, rows without: with fixcols = 2, data cell (0, 0)
    // becomes (3, 1).
    for (const QPoint& p : m_builderMarks)
        cells.insert(QPoint(p.x() + m_layout.table.fixcols + 1, p.y() + 1));
    const QAction* byRows = menuAction(QStringLiteral("Группировать/По строкам"));
    // Grouping is by rows when the menu entry does not exist.
    return builderReference(cells, !byRows || byRows->isChecked());
}

void TableEditorWindow::setUpBuilder()
{
    // While the builder is up it cannot open controls of a cell: no highlighting of them.
    menuAction(QStringLiteral("Подсветка/Контроли"))->setEnabled(!m_expressionBuilder);
    if (!m_expressionBuilder)
        return;
    setWindowTitle(QStringLiteral("Формирование выражения"));
    for (const QString& path :
         {QStringLiteral("Группировать/По строкам"), QStringLiteral("Группировать/По столбцам")}) {
        QAction* action = menuAction(path);
        // The property records that the action is already connected, so a repeated call does not
        // add a second handler.
        if (action->property("builderText").toBool())
            continue;
        action->setProperty("builderText", true);
        connect(action, &QAction::triggered, this,
                [this] { setMessageLine(builderReferenceText()); });
    }
}

QString TableEditorWindow::runExpressionBuilder(int formId, const QString& formName,
                                                const QString& tableCode,
                                                const QString& formCaption,
                                                const QString& tableCaption, QWidget* parent)
{
    ProgramState& state = programState();
    // The guard has to exist before currentUnit is zeroed, so that the caller's unit is the one it
    // brings back.
    WorkingModeGuard guard(state);
    state.currentUnit = 0;
    const int tableId = tableIdOfNumber(state.mainDb(), formId, tableCode);
    TableEditorWindow window(parent);
    window.setExpressionBuilder(true);
    window.prepareTable(formId, tableId);
    // The choice made by prepareTable is kept except for the three names, which come from the
    // caller.
    TableChoice choice = window.tableChoice();
    choice.formName = formName;
    choice.formCaption = formCaption;
    choice.tableCaption = tableCaption;
    window.setTable(choice);
    window.exec();
    return window.captionLine(2);
}

} // namespace kds
