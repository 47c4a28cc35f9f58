#pragma once

#include "table/tablelayout.h"

#include <QString>
#include <QStringList>

namespace kds {

class CellArray;
struct ProgramState;

// "Разрезать": the current cell, every graph of the current row, or every row of the current
// graph.
enum class BreakdownScope { Cell, Row, Graph };

struct BreakdownRequest {
    TableRecord table;
    int column = 0; // the current cell, data coordinates
    int row = 0;
    BreakdownScope scope = BreakdownScope::Cell;
    // The summary's figures for the "Всего" line; none gives zeros.
    const CellArray* totals = nullptr;
    bool decimals = false; // the display flag: "Всего" with two decimals
};

// The list: the heading "Подразделение" with one field per position, then one line per unit
// (its name, then its fields), then "Всего". Every field is tab-separated.
struct Breakdown {
    QString heading;
    QStringList lines;
    QList<qint64> unitIds; // of the unit lines, in their order
};

// Outside "Net" the units are the institutions of the current selection (the reports in
// "Terrain") in their order, each with its stored figures of the positions, read by one
// grouped query; ids no longer in the structure are skipped. In "Net" the units are the
// institutions the current cell's rule selects, each with its share of the rule's formula (0
// for a counting rule). The program state is only read.
Breakdown breakDown(ProgramState& state, const BreakdownRequest& request);

// The list window's message line: form caption, table caption, the titles of the row and the
// graph (as the scope covers them), joined by " - ".
QString breakdownMessage(const TableLayout& layout, const QString& formCaption,
                         const QString& tableCaption, int column, int row, BreakdownScope scope);

} // namespace kds
