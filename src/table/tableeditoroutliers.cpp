// "Подсветка" → "Отклонения от прошлого года" of the table editor: the cells that moved beyond
// the thresholds since last year, or came or went, are tinted.
#include "table/tableeditorwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "forms/yearcomparison.h"
#include "shell/programstate.h"
#include "table/tablecanvas.h"

#include <QAction>
#include <QMenu>

namespace kds {

namespace {
const QColor kOutlierColour(0xFF, 0xC8, 0x78);
}

void TableEditorWindow::addOutlierEntry(QMenu* highlight)
{
    QAction* a = addEntry(highlight, QStringLiteral("Отклонения от прошлого года"),
                          QStringLiteral("Подсветка/Отклонения от прошлого года"));
    a->setCheckable(true);
    connect(a, &QAction::toggled, this, &TableEditorWindow::setOutlierHighlighting);
}

void TableEditorWindow::setOutlierHighlighting(bool on)
{
    // The old marks go first, so switching off or a comparison that throws leaves no cell tinted.
    m_outlierMarks.clear();
    m_outlierTable = -1;
    if (on && m_layout.table.ident != 0) {
        try {
            const ProgramState& state = programState();
            const QString name = state.catalogues.formNameOfId(m_choice.formId)
                                 + QStringLiteral("т") + m_layout.table.tableNumber;
            for (const Outlier& o : compareWithPreviousYear(state, m_choice.formId)) {
                // The comparison runs for the form, so results of its other tables are dropped
                // here. Graph and row count from 1, and graphs include the fixed columns, while
                // the marks use data cells counted from 0: with fixcols 2, graph 5 in row 1
                // becomes QPoint(2, 0).
                if (o.table.compare(name, Qt::CaseInsensitive) == 0)
                    m_outlierMarks.insert(QPoint(o.graph - m_layout.table.fixcols - 1, o.row - 1));
            }
            m_outlierTable = m_layout.table.ident;
        } catch (const KdsError& e) {
            programState().ask().message(e.message());
            if (QAction* a = menuAction(QStringLiteral("Подсветка/Отклонения от прошлого года"))) {
                // Unchecking emits toggled, which would run this slot a second time; the blocker
                // keeps the reset silent.
                const QSignalBlocker block(a);
                a->setChecked(false);
            }
        }
    }
    m_canvas->update();
}

bool TableEditorWindow::isOutlier(int column, int row) const
{
    // The marks hold bare cell positions, so the ident check keeps them from tinting the same
    // positions of another table shown in this window.
    return m_outlierTable == m_layout.table.ident && m_outlierMarks.contains(QPoint(column, row));
}

QColor TableEditorWindow::outlierColour() { return kOutlierColour; }

} // namespace kds
