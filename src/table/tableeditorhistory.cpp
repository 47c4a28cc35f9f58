// "История ячейки" of the table editor: the recorded changes of the current cell.
#include "table/tableeditorwindow.h"

#include "common/textutil.h"
#include "shell/programstate.h"
#include "storage/figureaudit.h"
#include "table/resultlistwindow.h"

#include <QAction>
#include <QMenuBar>

namespace kds {

// The entry sits directly on the bar, not in a menu, so it is registered in m_actions by hand
// under its caption.
void TableEditorWindow::addCellHistoryEntry(QMenuBar* bar)
{
    QAction* history = bar->addAction(QStringLiteral("История ячейки"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    history->setStatusTip(QStringLiteral("Кто и когда менял цифру ячейки - Ctrl+H"));
    history->setToolTip(history->statusTip());
    m_actions.insert(QStringLiteral("История ячейки"), history);
    connect(history, &QAction::triggered, this, &TableEditorWindow::showCellHistory);
}

void TableEditorWindow::showCellHistory()
{
    // PutData runs before the query, so a change it records is already in the history that is
    // read.
    PutData();
    const ProgramState& state = programState();
    figureaudit::HistoryQuery query;
    query.figuresTable = state.figuresTable();
    query.unit = state.currentUnit;
    query.tables = {m_layout.table.ident};
    // The history is asked for in storage coordinates, not in the canvas position, and only for
    // this one table and unit.
    query.cell = std::pair{storageColumn(), storageRow()};
    QStringList lines;
    // A missing value becomes an empty field, which keeps "no figure" apart from a recorded 0.
    auto value = [](const std::optional<double>& v) { return v ? formatNumber(*v) : QString(); };
    // Each line has five tab-separated fields in the order of the heading below. The detail shares
    // the field of the command, and an empty old or new value still keeps its place.
    for (const figureaudit::CellChange& c : figureaudit::history(state.dataDb(), query))
        lines << QStringList{c.at.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                             c.user, c.command + (c.detail.isEmpty() ? QString() : u' ' + c.detail),
                             value(c.oldValue), value(c.newValue)}
                     .join(u'\t');
    ResultListWindow& list = resultListWindow();
    list.setCaption(windowTitle() + QStringLiteral(" - история ячейки: ") + positionText());
    list.setMessage(lines.isEmpty() ? QStringLiteral("Изменений ячейки не записано") : QString());
    list.fill(QStringLiteral("Когда\tКто\tЧем\tБыло\tСтало"), lines, LineSplit::Fields);
    if (execListWindow)
        execListWindow(list);
    else
        list.exec();
    m_canvas->setFocus();
}

} // namespace kds
