// "Отменить" and "Повторить" of the table editor: every change of figures made in the window,
// taken back and made again as a whole through the same writer, so the audit trail records
// each as a change of its own.
#include "table/tableeditorwindow.h"

#include "common/kdserror.h"
#include "common/textutil.h"
#include "common/userprompt.h"
#include "shell/programstate.h"
#include "table/cellstore.h"
#include "table/figureconflicts.h"
#include "table/tablecanvas.h"

#include <QAction>
#include <QStatusBar>
#include <climits>

namespace kds {

namespace {

// Looked up through the program state at each call, so nothing here holds on to a prompt of its
// own.
UserPrompt& prompt() { return programState().ask(); }

// Words the refusal of a step. Only one cell is named, the one in conflict, however many cells the
// step holds. All five texts go in through a single arg call, so a "%1" inside the step's name is
// not taken for a placeholder.
QString conflictMessage(const FigureStep& step, const FigureConflict& conflict, bool undo)
{
    return QStringLiteral("%1: цифру ячейки %2 тем временем изменили (сейчас %3, после "
                          "изменения было %4). Шаг \"%5\" убран из истории")
        .arg(undo ? QStringLiteral("Отменить нельзя") : QStringLiteral("Повторить нельзя"),
             storedCellName(conflict.column, conflict.row, step.fixrows),
             formatNumber(conflict.stored), formatNumber(conflict.expected), step.what);
}

} // namespace

// The step is worked out by comparing the stored figures before and after the write, so the write
// function has to report nothing about the cells it touched.
void TableEditorWindow::recordTableChange(const QString& what, const std::function<void()>& write)
{
    const ProgramState& state = programState();
    const int table = m_layout.table.ident;
    // Must be read before write() runs, since this is the only source of the figures that undo
    // puts back.
    const QMap<StoredCell, double> before = storedTableFigures(state, table);
    auto record = [&] {
        const FigureStep step{what, table, m_layout.table.fixrows,
                              figureDifferences(before, storedTableFigures(state, table))};
        takeStoredChanges(step, true);
        m_history.push(step);
        updateUndoEntries();
    };
    try {
        write();
    } catch (const KdsError&) {
        // What a failed write left changed can still be taken back.
        record();
        // Thrown on after recording, so the caller still reports the failure, as clearTable does.
        throw;
    }
    record();
}

// Brings the window in line with figures that are already stored; it writes nothing itself. With
// after set the cells take the new figures of the step, otherwise the old ones.
void TableEditorWindow::takeStoredChanges(const FigureStep& step, bool after)
{
    // The array holds the shown table alone, so figures of another table must not be set in it.
    if (step.tableId != m_layout.table.ident)
        return;
    const TableRecord& t = m_layout.table;
    QList<QPoint> cells;
    for (const FigureChange& c : step.changes) {
        m_figures.set(c.column, c.row, after ? c.after : c.before);
        // Steps keep storage coordinates, the marks use data coordinates. With one fixed column,
        // storage column 5 is data column 2.
        cells << QPoint(c.column - t.fixcols - 2, c.row - t.fixrows - 2);
    }
    // Text being typed is left alone. Otherwise both strings change together, because a buffer
    // that differs from its starting text would make the next PutData write the old figure back.
    if (!m_editing && hasFigures())
        m_buffer = m_startingText = shownText(m_figures.value(storageColumn(), storageRow()));
    refreshCurrentCell();
    m_canvas->update();
    showSelection();
    checkLive(cells);
}

// An edit in progress is what Ctrl+Z takes back first, before anything stored.
bool TableEditorWindow::dropPendingEdit()
{
    // An edit whose text is unchanged counts as nothing to drop, and Ctrl+Z goes on to the
    // history.
    if (!m_editing || m_buffer == m_startingText)
        return false;
    m_buffer = m_startingText;
    m_editing = false;
    m_canvas->setEditing(false);
    refreshCurrentCell();
    return true;
}

void TableEditorWindow::undo()
{
    // Dropping typed text uses up the whole key press: no stored step is undone along with it.
    if (!m_plan.editable || dropPendingEdit())
        return;
    PutData();
    if (m_history.canUndo())
        stepFigures(true);
    else
        m_statusBar->showMessage(QStringLiteral("Отменять нечего"), 5000);
}

void TableEditorWindow::redo()
{
    if (!m_plan.editable)
        return;
    // Runs before canRedo is asked, so the answer already takes account of a figure stored just
    // now.
    PutData();
    if (m_history.canRedo())
        stepFigures(false);
    else
        m_statusBar->showMessage(QStringLiteral("Повторять нечего"), 5000);
}

// Works in a fixed order: show the step's table, write the figures, move the history, then update
// the window. The history moves only after a successful write, so it stays in step with the store.
void TableEditorWindow::stepFigures(bool undo)
{
    // Held by value, because the history is changed below while the step is still being read.
    const FigureStep step = undo ? m_history.nextUndo() : m_history.nextRedo();
    // A step of another table of the tree is taken back where the user can see it.
    if (step.tableId != m_layout.table.ident) {
        // Form entries are passed over, as their id could equal that of the table. When no entry
        // matches, the step is still written, and the window keeps its present table and
        // selection.
        for (int i = 0; i < m_tree.entries.size(); ++i)
            if (!m_tree.entries.at(i).isForm && m_tree.entries.at(i).id == step.tableId) {
                m_tree.selected = i;
                moveTo(m_tree.choice());
                break;
            }
    }
    QList<FigureWrite> writes = undo ? undoWrites(step) : redoWrites(step);
    const QString detail =
        undo ? QStringLiteral("Отмена: ") + step.what : QStringLiteral("Повтор: ") + step.what;
    // Goes round again after each conflict the user chose to overwrite, since another program may
    // change a cell between two tries. It ends with a clean write, an error or a refusal.
    for (;;) {
        QList<FigureConflict> conflicts;
        try {
            conflicts = storeFigures(programState(), step.tableId, writes, detail);
        } catch (const KdsError& e) {
            // The step stays in the history after an error, so it can be tried again.
            prompt().message(QStringLiteral("Ошибка при сохранении данных: ") + e.message());
            return;
        }
        if (conflicts.isEmpty())
            break;
        // A step is taken back as a whole or not at all: over their figures, or it goes.
        if (!prompt().questionDefaultNo(conflictQuestion(conflicts, step.fixrows))) {
            prompt().message(conflictMessage(step, conflicts.first(), undo));
            undo ? m_history.dropUndo() : m_history.dropRedo();
            updateUndoEntries();
            return;
        }
        writes = resolveConflicts(writes, conflicts, true);
    }
    undo ? m_history.undone() : m_history.redone();
    updateUndoEntries();
    // An undo puts in the figures from before the step, a redo those from after it.
    takeStoredChanges(step, !undo);
    // The cells taken back become the selection, as spreadsheets show an undo.
    if (step.tableId == m_layout.table.ident && !step.changes.isEmpty()) {
        const TableRecord& t = m_layout.table;
        // Starts inside out, so the first cell sets all four sides. Data cells (2, 1) and (4, 3)
        // give left 2, top 1, right 4, bottom 3, and the selection also covers the unchanged cells
        // between them.
        CellRange range{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (const FigureChange& c : step.changes) {
            const int column = c.column - t.fixcols - 2, row = c.row - t.fixrows - 2;
            range.left = qMin(range.left, column);
            range.right = qMax(range.right, column);
            range.top = qMin(range.top, row);
            range.bottom = qMax(range.bottom, row);
        }
        // Must precede the anchor: selectCell puts the anchor on the cell it moves to, and the
        // next statement then carries it to the opposite corner.
        selectCell(range.left, range.top);
        m_anchor = QPoint(qBound(0, range.right, m_layout.dataColumns() - 1),
                          qBound(0, range.bottom, m_layout.dataRows() - 1));
        showSelection();
    }
    m_statusBar->showMessage(
        (undo ? QStringLiteral("Отменено: ") : QStringLiteral("Повторено: ")) + step.what, 5000);
}

// Has to run after each change of the history, because the tips name the step that comes next.
void TableEditorWindow::updateUndoEntries()
{
    QAction* undoEntry = menuAction(QStringLiteral("Правка/Отменить"));
    QAction* redoEntry = menuAction(QStringLiteral("Правка/Повторить"));
    if (!undoEntry || !redoEntry)
        return;
    undoEntry->setStatusTip(
        m_history.canUndo() ? QStringLiteral("Отменить: ") + m_history.nextUndo().what : QString());
    redoEntry->setStatusTip(m_history.canRedo()
                                ? QStringLiteral("Повторить: ") + m_history.nextRedo().what
                                : QString());
}

} // namespace kds
