#pragma once

#include "table/cellblock.h"
#include "table/cellstore.h"

#include <QList>
#include <QString>
#include <functional>

namespace kds {

// Where a pasted block goes and what the table takes there.
struct PasteArea {
    int column = 0; // the data cell that takes the block's first field
    int row = 0;
    int dataColumns = 0;
    int dataRows = 0;
    int fixcols = 0;
    int fixrows = 0;
    bool fractions = false; // the table's floattype: figures with decimals
    // A data cell whose figure the table computes (a cell rule), or that takes no input.
    std::function<bool(int column, int row)> closed;
};

// The figures to write for a pasted block, or why it is refused: the first field (row by row)
// that is not a number, lies outside the data area, goes into a closed cell, or has decimals
// where the table takes whole numbers, named by its cell. An empty field clears its cell.
struct PasteCheck {
    QString refusal;           // empty: the paste may go ahead
    QList<FigureWrite> writes; // storage coordinates
};

PasteCheck checkPaste(const cellblock::Block& block, const PasteArea& area);

} // namespace kds
