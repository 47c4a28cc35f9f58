/*
 * Breaks down the current cell, row or graph of the table editor and shows the parts in the shared
 * list window. The three menu handlers take the same path: they leave if there are no figures,
 * call PutData, let breakDownInto compute and show the list, and then give the focus back to the
 * canvas.
 */
#include "table/tableeditorwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/programstate.h"
#include "table/cellbreakdown.h"
#include "table/resultlistwindow.h"
#include "table/tablecanvas.h"

#include <QAction>

namespace kds {

void TableEditorWindow::buildBreakdownMenus()
{
    connect(menuAction(QStringLiteral("Разрезать/Ячейку")), &QAction::triggered, this,
            &TableEditorWindow::breakDownCell);
    connect(menuAction(QStringLiteral("Разрезать/Строку")), &QAction::triggered, this,
            &TableEditorWindow::breakDownRow);
    connect(menuAction(QStringLiteral("Разрезать/Графу")), &QAction::triggered, this,
            &TableEditorWindow::breakDownGraph);
}

void TableEditorWindow::showList(ResultListWindow& list)
{
    // When set, execListWindow runs instead of the dialog's own modal loop; otherwise this returns
    // only after the list is closed.
    if (execListWindow)
        execListWindow(list);
    else
        list.exec();
}

namespace {

void breakDownInto(TableEditorWindow& window, const TableLayout& layout, const CellArray& figures,
                   bool decimals, BreakdownScope scope,
                   const std::function<void(ResultListWindow&)>& show)
{
    ProgramState& state = programState();
    const TableCanvas* canvas = window.canvas();
    BreakdownRequest request;
    request.table = layout.table;
    request.column = canvas->currentColumn();
    request.row = canvas->currentRow();
    request.scope = scope;
    // Only the address is passed, so the figures must stay alive and in place until breakDown
    // returns.
    request.totals = &figures;
    request.decimals = decimals;
    Breakdown breakdown;
    try {
        breakdown = breakDown(state, request);
    } catch (const KdsError& e) {
        state.ask().message(e.message());
        // Returns before the shared window is touched, so it keeps its former content.
        return;
    }
    ResultListWindow& list = resultListWindow();
    list.setCaption(window.windowTitle());
    list.setMessage(breakdownMessage(layout, window.captionLine(0), window.captionLine(1),
                                     request.column, request.row, scope));
    // The window is reused from list to list; fill empties the old columns and entries before
    // adding the new ones.
    list.fill(breakdown.heading, breakdown.lines);
    show(list);
}

} // namespace

void TableEditorWindow::breakDownCell()
{
    if (!hasFigures())
        return;
    // Comes before m_figures is handed over, so that the breakdown works with the figures as
    // PutData leaves them.
    PutData();
    breakDownInto(*this, m_layout, m_figures, m_displayDecimals, BreakdownScope::Cell,
                  [this](ResultListWindow& list) { showList(list); });
    // Reached after a shown list and after a reported KdsError alike. In "Types" mode the focus
    // stays where it is.
    if (programState().mode != QLatin1String("Types"))
        m_canvas->setFocus();
}

void TableEditorWindow::breakDownRow()
{
    if (!hasFigures())
        return;
    PutData();
    // Only the scope differs from breakDownCell, so a change to the order of steps there belongs
    // here and in breakDownGraph too.
    breakDownInto(*this, m_layout, m_figures, m_displayDecimals, BreakdownScope::Row,
                  [this](ResultListWindow& list) { showList(list); });
    if (programState().mode != QLatin1String("Types"))
        m_canvas->setFocus();
}

void TableEditorWindow::breakDownGraph()
{
    if (!hasFigures())
        return;
    PutData();
    breakDownInto(*this, m_layout, m_figures, m_displayDecimals, BreakdownScope::Graph,
                  [this](ResultListWindow& list) { showList(list); });
    if (programState().mode != QLatin1String("Types"))
        m_canvas->setFocus();
}

} // namespace kds
