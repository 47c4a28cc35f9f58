// "Найти" of the table editor: a row or graph found by the text of its titles.
#include "table/tableeditorwindow.h"

#include "common/userprompt.h"
#include "shell/programstate.h"
#include "table/tablecanvas.h"
#include "table/titlesearch.h"

namespace kds {

// Repeating a search with the same text goes on from the box found last; a changed text starts
// over with m_foundBox = -1. When nothing is found, the cell stays where it was.
void TableEditorWindow::findTitle()
{
    PutData();
    const std::optional<QString> text = programState().ask().input(
        QStringLiteral("Найти"), QStringLiteral("Текст заголовка строки или графы:"), m_findText);
    if (!text || text->trimmed().isEmpty())
        return;
    if (*text != m_findText)
        m_foundBox = -1;
    m_findText = *text;
    const int box = findTitleBox(m_layout, m_findText, m_foundBox);
    if (box < 0) {
        programState().ask().message(
            QStringLiteral("Заголовка с текстом \"%1\" в таблице нет").arg(m_findText));
        return;
    }
    m_foundBox = box;
    const TitleBox& found = m_layout.boxes.at(box);
    const TableRecord& t = m_layout.table;
    // A row title moves only the row and a header only the column. spanFirst counts the fixed
    // part: with fixrows = 2, a span starting at 5 selects data row 2.
    if (found.block == TitleBlock::RowTitles)
        selectCell(m_canvas->currentColumn(), found.spanFirst - t.fixrows - 1);
    else
        selectCell(found.spanFirst - t.fixcols - 1, m_canvas->currentRow());
    m_canvas->setFocus();
}

} // namespace kds
