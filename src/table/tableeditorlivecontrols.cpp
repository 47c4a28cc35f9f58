// "Контроль при вводе": each stored figure runs the table's own controls that use its cell,
// and the failing ones mark their cells at once, as the error correction does after "Контроль".
#include "table/tableeditorwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/programstate.h"
#include "shell/settingsfile.h"
#include "table/tablecanvas.h"

#include <QAction>
#include <QHelpEvent>
#include <QStatusBar>
#include <QToolTip>

namespace kds {

// A failed save is only reported: the switch stays in force for this window, since the flag and
// the tick are set before the settings file is touched. The file is loaded afresh and saved with
// this one value changed.
void TableEditorWindow::setLiveControls(bool on)
{
    m_liveControls = on;
    menuAction(QStringLiteral("Правка/Контроль при вводе"))->setChecked(on);
    ProgramState& state = programState();
    try {
        SettingsFile settings = SettingsFile::load(state.home.settingsFile());
        settings.setLiveControls(on);
        settings.save();
    } catch (const KdsError& e) {
        state.ask().message(e.message());
    }
    loadLiveControls();
    m_canvas->update();
}

// The old marks go first, so switching the checks off, or a table that cannot be checked, leaves
// none behind. A failed read of the controls is reported and the table stays usable.
void TableEditorWindow::loadLiveControls()
{
    m_liveMarks.clear();
    if (!m_liveControls || !m_plan.control || !m_plan.editable || m_layout.table.ident == 0)
        return;
    try {
        m_liveMarks.setControls(ControlEngine::tableControls(programState().mainDb(),
                                                             m_choice.formId,
                                                             m_layout.table.tableNumber),
                                controlCountTable(), m_layout.dataColumns(), m_layout.dataRows());
    } catch (const KdsError& e) {
        programState().ask().message(e.message());
    }
}

void TableEditorWindow::checkLive(const QList<QPoint>& cells)
{
    if (!m_liveControls || cells.isEmpty())
        return;
    // Cells are zero-based data positions, x for the column and y for the row. Only the controls
    // that use one of them are run.
    const QList<ControlRow> controls = m_liveMarks.controlsUsing(cells);
    if (controls.isEmpty())
        return;
    try {
        const QList<ErrorLine> failures = checkControlsOnFigures(
            programState(), m_figures, catalogueFormName(), m_layout.table.tableNumber, controls);
        // An empty failure list is passed on too, so a run in which everything holds still reaches
        // the marks.
        m_liveMarks.update(controls, failures);
        // The message takes the text from its third tab-separated field on: "a, b, c, d" split by
        // tabs gives c and d. Only the first failure is shown.
        if (!failures.isEmpty())
            m_statusBar->showMessage(QStringLiteral("Не выполнен контроль: ")
                                         + failures.first().text.section(u'\t', 2),
                                     10000);
    } catch (const KdsError& e) {
        programState().ask().message(e.message());
    }
    m_canvas->update();
}

QString TableEditorWindow::cellToolTip(int column, int row) const
{
    return m_liveMarks.markOf(QPoint(column, row)).texts.join(QStringLiteral("\n\n"));
}

} // namespace kds
