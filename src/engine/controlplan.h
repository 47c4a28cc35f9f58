#pragma once

#include "shell/catalogues.h"

#include <QList>
#include <QString>
#include <QVarLengthArray>
#include <utility>

namespace kds {

struct ControlRow;

// What a batch of controls reads and how its sides are put together, worked out once from the
// texts of the controls and the table catalogue. Which operand comes from which table, which
// cells it sums and which tables each pass loads do not depend on the figures, so one plan
// serves every unit that the batch is checked for.
struct ControlPlan {
    // A table that a pass loads; slot 0 stands for the cells the engine held before the batch.
    struct Table {
        QString form;
        QString table; // "(1000)"
        TableBounds bounds;
        int ident = -1;
    };
    // A piece of a side: a fixed text (an operator, a number, an operand left unresolved, an
    // outside-the-table note), or the sum of cells of one loaded table.
    struct Piece {
        QString text;
        int slot = -1; // -1: the text; otherwise the table whose cells are summed
        QList<std::pair<int, int>> cells; // storage (column, row), in the order they are added
    };
    // A side as a flat sequence of numbers and operators when it has no brackets, empty terms
    // or texts: then its value can be worked out on numbers in the order the text reduction
    // uses.
    struct Arithmetic {
        bool usable = false;
        QList<int> items;      // index into pieces of each term
        QList<char> ops;       // the operator between items i and i + 1
        QList<double> literal; // each item's fixed number, NaN for a sum
    };
    struct Side {
        QList<Piece> pieces;
        bool outside = false; // names a cell outside its table: never reduced, always fails
        Arithmetic arithmetic;
    };
    struct Check {
        int row = 0; // index into the batch
        QString cycle;
        bool failed = false; // fails whatever the figures (a broken cycle or list)
        Side left;
        Side right;
    };

    QList<Table> tables; // tables[0] is the cells held before the batch
    // Every catalogue lookup the plan rests on, found or not: the plan holds for a catalogue
    // that answers them alike.
    QList<Table> lookups;
    bool holdsFor(const Catalogues& catalogues) const;
    QList<Check> checks;
    Table after; // the table the engine holds once the batch is done
};

// Works out the plan of a batch under a context (upper-cased); held is the table the engine
// holds from before (its cells serve operands that name no table). Throws KdsError as the cycle
// expansion does.
ControlPlan planControls(const QList<ControlRow>& batch, const QString& context,
                         const Catalogues& catalogues, const ControlPlan::Table& held);

// The value of a plain arithmetic side from the values of its pieces (indexed as the pieces;
// only the summed ones are read), reduced as the text reduction does it: every "*", then "/",
// "-", "+", leftmost first, each result rounded to two decimals. False when a summed value is
// negative or a result is not finite: the text reduction then reads the sign as an operator
// or stops, and only it gives the right answer.
bool arithmeticValue(const ControlPlan::Arithmetic& arithmetic,
                     const QVarLengthArray<double, 32>& pieceValues, double& value);

// A number as the reduction writes it and reads it back: two decimals.
double roundedToTwoDecimals(double value);
QString twoDecimalsText(double value);

} // namespace kds
