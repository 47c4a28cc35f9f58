#pragma once

#include "engine/controlengine.h"
#include "table/formulacellcolors.h"

#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

namespace kds {

// How many controls of each kind refer to one data cell.
class ControlCellColors {
public:
    enum Kind { IntraTable = 0, InterTable = 1, InterForm = 2 };
    int count(Kind kind) const { return m_counts[kind]; }
    void add(Kind kind) { ++m_counts[kind]; }
    int total() const { return m_counts[0] + m_counts[1] + m_counts[2]; }

private:
    int m_counts[3] = {0, 0, 0};
};

// Keyed by "<data row>,<data column>", sorted.
using ControlCounts = QMap<QString, ControlCellColors>;

// The mix of the kinds' tints, each as strong as its count (full from five on), weighted by
// the counts; white for no count.
CellRgb controlColour(const ControlCellColors& count);

// What one table sees of the controls: its own, its form's inter-table ones, the inter-form
// ones, and the cells each side of them refers to.
struct ControlCountTable {
    int formId = 0;
    QString formName;    // upper-cased, as the forms catalogue names it
    QString tableNumber; // "(1000)"
    int fixcols = 0;
};

// Progress of a count: position, total, the text shown.
using ControlCountProgress = std::function<void(int position, int total, const QString& text)>;

// Counts, for every data cell of the table, the controls of each kind whose sides refer to it.
// `total` receives the number of candidate controls before counting starts.
ControlCounts countControls(const QSqlDatabase& main, const ControlCountTable& table,
                            const std::function<void(int total)>& total = {},
                            const ControlCountProgress& progress = {});
// Adds one control's sides to the counts.
void countControl(ControlCounts& counts, const ControlRow& control, ControlCellColors::Kind kind,
                  const ControlCountTable& table);

// The two sides of a stored control as the error correction marks them.
struct ControlSides {
    QString left;
    QString right;
};
// nullopt when the control `code` is no longer stored.
std::optional<ControlSides> readControlSides(const QSqlDatabase& main, int code);

// The data cells (x = data column, y = data row) that one side of a control shown in error
// correction names, with the error's cycle element appended to each operand. Form and table
// prefixes are not examined; cells outside the grid are the caller's to skip.
QList<QPoint> sideCells(const QString& side, const QString& cycleElement, int fixcols);

} // namespace kds
