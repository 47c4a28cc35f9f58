/*
 * Runs controls over figures held in memory and keeps, per data cell, marks for the controls that
 * fail there. After setControls has mapped controls to cells, controlsUsing picks those touched by
 * changed cells, checkControlsOnFigures checks a list of controls, and update takes that list with
 * its error lines and rebuilds the marks. Failures are kept by control code, so a partial check
 * leaves the results of the other controls standing.
 */
#include "table/livecontrols.h"

namespace kds {

QList<ErrorLine> checkControlsOnFigures(ProgramState& state, const CellArray& figures,
                                        const QString& formName, const QString& tableNumber,
                                        const QList<ControlRow>& controls)
{
    // The engine reports through state.errorList, so the list is set aside and emptied first; the
    // failures read back then belong to this run alone. Both the normal and the throwing path put
    // the old list back.
    const QList<ErrorLine> shown = state.errorList;
    state.errorList.clear();
    QList<ErrorLine> failures;
    try {
        ControlEngine engine(state);
        engine.setCells(figures, formName, tableNumber);
        engine.addControls(controls);
        engine.checkBatch(QString());
        failures = state.errorList;
    } catch (...) {
        state.errorList = shown;
        throw;
    }
    state.errorList = shown;
    return failures;
}

void LiveControlMarks::setControls(const QList<ControlRow>& controls,
                                   const ControlCountTable& table, int dataColumns, int dataRows)
{
    clear();
    m_controls = controls;
    m_fixcols = table.fixcols;
    m_dataColumns = dataColumns;
    m_dataRows = dataRows;
    for (const ControlRow& control : controls) {
        ControlCounts counts;
        countControl(counts, control, ControlCellColors::IntraTable, table);
        QSet<QPoint>& cells = m_cellsOf[control.code];
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            // The key has the row first, while the points here are x = column, y = row: "4,2"
            // becomes QPoint(2, 4).
            const QString& key = it.key(); // "<data row>,<data column>"
            cells.insert(QPoint(key.section(u',', 1, 1).toInt(), key.section(u',', 0, 0).toInt()));
        }
    }
}

void LiveControlMarks::clear()
{
    m_controls.clear();
    m_cellsOf.clear();
    m_failures.clear();
    m_marks.clear();
}

QList<ControlRow> LiveControlMarks::controlsUsing(const QList<QPoint>& cells) const
{
    QList<ControlRow> using_;
    for (const ControlRow& control : m_controls) {
        const QSet<QPoint>& referred = m_cellsOf.value(control.code);
        for (const QPoint& cell : cells)
            if (referred.contains(cell)) {
                using_ << control;
                // One hit is enough; going on would list the control once per changed cell.
                break;
            }
    }
    return using_;
}

void LiveControlMarks::update(const QList<ControlRow>& checked, const QList<ErrorLine>& failures)
{
    // Old failures go before new ones are added, so a control that now passes loses its marks and
    // a repeated check does not pile up lines.
    for (const ControlRow& control : checked)
        m_failures.remove(control.code);
    for (const ErrorLine& line : failures)
        m_failures[line.code] << line;
    rebuildMarks();
}

void LiveControlMarks::rebuildMarks()
{
    m_marks.clear();
    for (const ControlRow& control : m_controls) {
        for (const ErrorLine& line : m_failures.value(control.code)) {
            // Tab-separated error text: field 1 names the element whose cells are marked, and the
            // fields from 2 on are shown above field 0.
            const QString element = line.text.section(u'\t', 1, 1);
            const QString text =
                line.text.section(u'\t', 2) + u'\n' + line.text.section(u'\t', 0, 0);
            auto mark = [&](const QString& side, bool left) {
                for (const QPoint& cell : sideCells(side, element, m_fixcols)) {
                    // A side may name cells outside the data area; they get no mark.
                    if (cell.x() < 0 || cell.y() < 0 || cell.x() >= m_dataColumns
                        || cell.y() >= m_dataRows)
                        continue;
                    Mark& m = m_marks[cell];
                    (left ? m.left : m.right) = true;
                    // Both sides, or several lines, can reach the same cell with the same text; it
                    // is listed once.
                    if (!m.texts.contains(text))
                        m.texts << text;
                }
            };
            mark(control.lft, true);
            mark(control.rght, false);
        }
    }
}

} // namespace kds
