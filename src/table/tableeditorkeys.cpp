/*
 * Handles the keyboard in two stages. The event filter sees the canvas' events first and gives key
 * presses to handleGridKey, which moves the cell, changes tables or edits the text; keys it
 * declines can travel on to keyPressEvent, which serves the function keys of the window. Typing
 * works on m_buffer, the text of the current cell, with m_editing telling whether that cell is
 * being edited or only shown, and refreshCurrentCell follows each change of the two. Tables that
 * are not editable still allow movement but leave the buffer alone.
 */
#include "table/tableeditorwindow.h"

#include "shell/programstate.h"
#include "table/cellinput.h"
#include "table/tablecanvas.h"

#include <QAction>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>

namespace kds {

// Returning true keeps an event from the canvas; false lets it through.
bool TableEditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_canvas && event->type() == QEvent::KeyPress)
        return handleGridKey(static_cast<QKeyEvent*>(event));
    if (watched == m_canvas && event->type() == QEvent::MouseButtonDblClick)
        return canvasDoubleClicked(static_cast<QMouseEvent*>(event));
    if (watched == m_canvas && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        int column = 0, row = 0;
        // A point outside the data cells gives an empty tip, which hides one still showing from
        // another cell.
        const QString tip =
            m_canvas->cellAt(help->pos(), &column, &row) ? cellToolTip(column, row) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, m_canvas);
        return true;
    }
    // A change of focus only causes a repaint; the event itself goes on to the canvas.
    if (watched == m_canvas
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_canvas->update();
    return QDialog::eventFilter(watched, event);
}

// Leaves m_buffer as it is, so editing starts from the present text, unlike typing a digit on a
// shown cell, which starts from an empty one.
void TableEditorWindow::editCurrentCell()
{
    if (!m_plan.editable || !hasFigures())
        return;
    m_editing = true;
    m_canvas->setEditing(true);
    m_canvas->setFocus();
    refreshCurrentCell();
}

// Returns true for a key it has used up. Alt is tested before Ctrl, and both before the plain
// keys, so a combination not listed under its modifier is passed on and never taken as typing.
bool TableEditorWindow::handleGridKey(QKeyEvent* event)
{
    const int c = m_canvas->currentColumn();
    const int r = m_canvas->currentRow();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const int key = event->key();
    // Shift with a moving key stretches the selection from its anchor.
    const bool stretch = mods & Qt::ShiftModifier;
    // The target may lie outside the grid: Left in column 0 asks for column -1, and Page Down in
    // row 5 for row 25.
    auto go = [&](int column, int row) {
        if (stretch)
            extendSelection(column, row);
        else
            selectCell(column, row);
    };
    const int lastColumn = m_layout.dataColumns() - 1;
    const int lastRow = m_layout.dataRows() - 1;
    if (mods & Qt::AltModifier) {
        if (key == Qt::Key_Right) {
            nextTable();
            return true;
        }
        if (key == Qt::Key_Left) {
            previousTable();
            return true;
        }
        return false;
    }
    if (mods & Qt::ControlModifier) {
        // Takes back what was typed: the text goes back to m_startingText and editing ends.
        if (key == Qt::Key_E) {
            m_buffer = m_startingText;
            m_editing = false;
            m_canvas->setEditing(false);
            refreshCurrentCell();
            return true;
        }
        if (key == Qt::Key_Home) {
            go(0, 0);
            return true;
        }
        if (key == Qt::Key_End) {
            go(lastColumn, lastRow);
            return true;
        }
        // Depending on layout and Num Lock, the keypad's point key arrives as a period, a comma or
        // Delete; with Ctrl all three empty the cell.
        const bool padPoint =
            (mods & Qt::KeypadModifier)
            && (key == Qt::Key_Period || key == Qt::Key_Comma || key == Qt::Key_Delete);
        if (key == Qt::Key_Delete || padPoint) {
            // Without an editable table nothing is emptied, but the key still counts as used.
            if (m_plan.editable) {
                m_buffer.clear();
                m_editing = true;
                m_canvas->setEditing(true);
                refreshCurrentCell();
            }
            return true;
        }
        return false;
    }
    switch (key) {
    case Qt::Key_Left:
        go(c - 1, r);
        return true;
    case Qt::Key_Right:
        go(c + 1, r);
        return true;
    case Qt::Key_Up:
        go(c, r - 1);
        return true;
    case Qt::Key_Down:
        go(c, r + 1);
        return true;
    case Qt::Key_PageDown:
        go(c, r + 20);
        return true;
    case Qt::Key_PageUp:
        go(c, r - 20);
        return true;
    case Qt::Key_Home:
        go(0, r);
        return true;
    case Qt::Key_End:
        go(lastColumn, r);
        return true;
    case Qt::Key_Tab:
        nextTable();
        return true;
    case Qt::Key_Backtab:
        previousTable();
        return true;
    case Qt::Key_Escape:
        return false; // the window's own Esc: store, then close
    default:
        break;
    }
    QChar ch;
    // Enter and Backspace are turned into fixed characters so that applyCellKey gets the same ones
    // whatever text the event carries. Other keys give their first character; those without text,
    // such as Shift alone, are passed on.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        ch = QLatin1Char('\r');
    else if (key == Qt::Key_Backspace)
        ch = QLatin1Char('\b');
    else if (!event->text().isEmpty())
        ch = event->text().at(0);
    if (ch.isNull())
        return false;
    // applyCellKey changes a copy, which is taken over only when the table may be edited;
    // otherwise the typed key leaves no trace.
    QString buffer = m_buffer;
    // On a cell that is only shown, a figure typed replaces the one there; an operator or
    // Backspace works on it as it stands.
    const bool startsFigure = ch.isDigit() || ch == u'.' || ch == u',';
    if (!m_editing && startsFigure)
        buffer.clear();
    const CellKeyAction action = applyCellKey(buffer, ch, m_inputDecimals);
    switch (action) {
    case CellKeyAction::Edited:
        if (m_plan.editable && hasFigures()) {
            m_buffer = buffer;
            m_editing = true;
            m_canvas->setEditing(true);
            refreshCurrentCell();
        }
        break;
    case CellKeyAction::NextColumn:
        // Moves on in reading order. With four columns and three rows, (3, 0) leads to (0, 1),
        // while the last cell (3, 2) goes back to the start of its own row, (0, 2).
        if (c + 1 < m_layout.dataColumns())
            selectCell(c + 1, r);
        else if (r + 1 < m_layout.dataRows())
            selectCell(0, r + 1);
        else
            selectCell(0, r);
        break;
    case CellKeyAction::NextRow:
        // Goes to the first column of the next row, or of the same row when it is already the
        // last.
        selectCell(0, qMin(r + 1, m_layout.dataRows() - 1));
        break;
    case CellKeyAction::Close:
        reject();
        break;
    case CellKeyAction::None:
        break;
    }
    return true;
}

void TableEditorWindow::keyPressEvent(QKeyEvent* event)
{
    const bool net = programState().networkFlag;
    switch (event->key()) {
    case Qt::Key_F3:
        // The shortcut follows the menu: while the entry is hidden, F3 does nothing.
        if (QAction* control = m_actions.value(QStringLiteral("Контроль")); control->isVisible())
            control->trigger();
        return;
    case Qt::Key_F4:
        showStoredChecksum();
        return;
    case Qt::Key_F8: {
        // F8 shows or hides the menu entry and does not run it; F12 and, with the network flag,
        // F11 do the same for theirs.
        QAction* sums = m_actions.value(QStringLiteral("Контрольная сумма"));
        sums->setVisible(!sums->isVisible());
        return;
    }
    case Qt::Key_F9:
        switchNumberFormats();
        return;
    case Qt::Key_F12: {
        QAction* add = m_actions.value(QStringLiteral("Добавить"));
        add->setVisible(!add->isVisible());
        return;
    }
    case Qt::Key_F5:
    case Qt::Key_F6:
    case Qt::Key_F7:
        if (net) {
            static const char* entries[] = {"Настройка/1", "Настройка/2", "Настройка/Ячейка"};
            // F5, F6 and F7 have consecutive key codes, so the difference to F5 is the index 0, 1
            // or 2; the entries have to stay in that order.
            m_actions.value(QString::fromUtf8(entries[event->key() - Qt::Key_F5]))->trigger();
        }
        return;
    case Qt::Key_F11:
        if (net) {
            QAction* settings = m_actions.value(QStringLiteral("Настройка"));
            settings->setVisible(!settings->isVisible());
        }
        return;
    default:
        // Other keys get the dialog's standard handling, where Escape calls reject().
        QDialog::keyPressEvent(event);
    }
}

} // namespace kds
