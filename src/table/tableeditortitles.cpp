#include "table/tableeditorwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/programstate.h"
#include "table/tablecanvas.h"
#include "table/titleeditordialog.h"

namespace kds {

void TableEditorWindow::connectDoubleClick()
{
    execTitleEditor = [](TitleEditorDialog& dialog) { return dialog.exec(); };
    connect(m_canvas, &TableCanvas::doubleClicked, this, &TableEditorWindow::dispatchDoubleClick);
}

// Every double click of the picture comes here: on a title box it edits the title.
void TableEditorWindow::dispatchDoubleClick(const QPoint& point)
{
    const int box = m_canvas->boxAt(point);
    if (box >= 0)
        openTitleEditor(box);
}

void TableEditorWindow::openTitleEditor(int boxIndex)
{
    if (boxIndex < 0 || boxIndex >= m_layout.boxes.size())
        return;
    PutData();
    TitleBox& box = m_layout.boxes[boxIndex];
    const int tid = m_layout.table.ident;
    UserPrompt& prompt = programState().ask();
    try {
        const TitleSizes sizes =
            readTitleSizes(programState().mainDb(), tid, box.title.column, box.title.row);
        TitleEditorDialog dialog(box.title, box.rect.size(), sizes, this);
        if (execTitleEditor(dialog) != QDialog::Accepted)
            return;
        const TitleEdit edit = dialog.edit();
        storeTitleEdit(programState().mainDb(), tid, edit);
        // The box shows its new text and font at once; new sizes show at the next build.
        box.title = edit.title;
        m_canvas->refreshBox(boxIndex);
    } catch (const KdsError& e) {
        prompt.message(e.message());
    }
    m_canvas->setFocus();
}

} // namespace kds
