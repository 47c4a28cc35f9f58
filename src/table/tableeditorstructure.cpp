/*
 * Inserts and deletes data rows and columns of the table on screen. Each menu entry leads to
 * insertLine or deleteLine, which first pass readyForStructureEdit, then ask the user whatever is
 * needed, change the structure in the main database, refresh the line counts in the catalogues and
 * rebuild the window with TableShow. Figures are looked up in the data database for the working
 * year, apart from the structure.
 */
#include "table/tableeditorwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/programstate.h"
#include "table/tablecanvas.h"

#include <QAction>

namespace kds {

namespace {

UserPrompt& prompt() { return programState().ask(); }

const QString kAdminOnly =
    QStringLiteral("Изменение структуры таблицы доступно только в административном режиме");

} // namespace

void TableEditorWindow::buildStructureMenus()
{
    struct Entry {
        const char* path;
        TableLine line;
        bool after;
    };
    static const Entry inserts[] = {
        {"Добавить/Строку/данных/перед текущей", TableLine::Row, false},
        {"Добавить/Строку/данных/после текущей", TableLine::Row, true},
        {"Добавить/Графу/данных/перед текущей", TableLine::Column, false},
        {"Добавить/Графу/данных/после текущей", TableLine::Column, true},
    };
    for (const Entry& e : inserts)
        connect(menuAction(QString::fromUtf8(e.path)), &QAction::triggered, this,
                [this, e] { insertLine(e.line, e.after); });
    connect(menuAction(QStringLiteral("Удалить/Строку")), &QAction::triggered, this,
            [this] { deleteLine(TableLine::Row); });
    connect(menuAction(QStringLiteral("Удалить/Столбец")), &QAction::triggered, this,
            [this] { deleteLine(TableLine::Column); });
}

bool TableEditorWindow::readyForStructureEdit()
{
    if (!hasFigures())
        return false;
    // The pending figure is stored while its cell address still matches the structure. This comes
    // before the mode check, so a refused edit keeps the typed figure too.
    PutData();
    // F12 can show "Добавить" outside the administrative mode; the structure still belongs
    // to the administrator.
    if (!programState().adminMode) {
        prompt().message(kAdminOnly);
        return false;
    }
    return true;
}

void TableEditorWindow::insertLine(TableLine line, bool after)
{
    if (!readyForStructureEdit())
        return;
    ProgramState& state = programState();
    const int tid = m_layout.table.ident;
    // The canvas counts data cells from 0, so title lines are not part of this index.
    const int index = line == TableLine::Row ? m_canvas->currentRow() : m_canvas->currentColumn();
    try {
        const TableFigureHolders holders =
            tableFigureHolders(state.dataDb(), state.workingYear, tid);
        // The question comes up only when figures exist for this table; a refusal leaves the
        // structure untouched.
        if (holders.total() > 0
            && !prompt().question(figuresStayQuestion(holders, state.workingYear, line)))
            return;
        insertDataLine(state.mainDb(), tid, line, index, after);
    } catch (const KdsError& e) {
        prompt().message(e.message());
        return;
    }
    // The line is already inserted at this point, so a failure here is reported but does not
    // return: the window must still be rebuilt to show the new structure.
    try {
        refreshTableCounts(state.catalogues, state.mainDb(), tid, line);
    } catch (const KdsError& e) {
        prompt().message(e.message());
    }
    TableShow();
}

void TableEditorWindow::deleteLine(TableLine line)
{
    if (!readyForStructureEdit())
        return;
    ProgramState& state = programState();
    const int tid = m_layout.table.ident;
    const int index = line == TableLine::Row ? m_canvas->currentRow() : m_canvas->currentColumn();
    try {
        // Checked before any question, so the user is not asked to confirm a deletion that cannot
        // happen. The table keeps at least one data line of each kind.
        if (isLastDataLine(state.mainDb(), tid, line)) {
            prompt().message(lastLineMessage(line));
            return;
        }
        if (!prompt().question(
                line == TableLine::Row
                    ? QStringLiteral("Вы уверены, что хотите удалить эту строку?")
                    : QStringLiteral("Вы уверены, что хотите удалить этот столбец?")))
            return;
        // A second question, after the general confirmation, for tables that hold figures. Either
        // refusal returns before anything is deleted.
        const TableFigureHolders holders =
            tableFigureHolders(state.dataDb(), state.workingYear, tid);
        if (holders.total() > 0
            && !prompt().question(figuresStayQuestion(holders, state.workingYear, line)))
            return;
        deleteDataLine(state.mainDb(), tid, line, index);
    } catch (const KdsError& e) {
        prompt().message(e.message());
        return;
    }
    // As with insertion, the deletion has taken effect, so an error in the counts must not skip
    // the rebuild.
    try {
        refreshTableCounts(state.catalogues, state.mainDb(), tid, line);
    } catch (const KdsError& e) {
        prompt().message(e.message());
    }
    // Rebuilding reloads layout and figures and puts the cursor on the first data cell, so no
    // index from before the deletion stays in use.
    TableShow();
}

void TableEditorWindow::showNotYet()
{
    prompt().message(QStringLiteral("Этот раздел будет доступен в следующей версии программы"));
}

} // namespace kds
