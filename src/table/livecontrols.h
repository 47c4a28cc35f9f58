#pragma once

#include "engine/cellarray.h"
#include "engine/controlengine.h"
#include "shell/programstate.h"
#include "table/controlcellcolors.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QStringList>

namespace kds {

// Runs controls over the figures of a table as they stand in memory (the editor's array), the
// other tables they name as stored, and returns their error lines. The program's error list
// (what "Контроль" showed last) is left as it was.
QList<ErrorLine> checkControlsOnFigures(ProgramState& state, const CellArray& figures,
                                        const QString& formName, const QString& tableNumber,
                                        const QList<ControlRow>& controls);

// The marks of "Контроль при вводе": which of the table's own controls a stored figure takes
// part in, and the cells of those that fail, marked as the error correction marks them (the
// left side's cells and the right side's), with the controls' texts.
class LiveControlMarks {
public:
    struct Mark {
        bool left = false;  // named by the left side of a failing control
        bool right = false; // by its right side
        QStringList texts;  // the failing controls' texts, each with its figures
    };

    // The table's own controls and the data cells each refers to.
    void setControls(const QList<ControlRow>& controls, const ControlCountTable& table,
                     int dataColumns, int dataRows);
    void clear();
    // The controls that refer to any of the data cells (x = column, y = row).
    QList<ControlRow> controlsUsing(const QList<QPoint>& cells) const;
    // The controls just checked replace their marks: the failing ones by their error lines.
    void update(const QList<ControlRow>& checked, const QList<ErrorLine>& failures);

    bool contains(const QPoint& cell) const { return m_marks.contains(cell); }
    Mark markOf(const QPoint& cell) const { return m_marks.value(cell); }
    const QHash<QPoint, Mark>& marks() const { return m_marks; }

private:
    void rebuildMarks();

    QList<ControlRow> m_controls;
    QHash<int, QSet<QPoint>> m_cellsOf; // by control code
    QHash<int, QList<ErrorLine>> m_failures;
    QHash<QPoint, Mark> m_marks;
    int m_fixcols = 0;
    int m_dataColumns = 0;
    int m_dataRows = 0;
};

} // namespace kds
