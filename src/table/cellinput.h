#pragma once

#include <QString>

namespace kds {

// Shown text of a figure: two decimals with the display flag, else rounded to a whole
// number; 0 is an empty cell unless the cell carries an error mark.
QString shownFigureText(double value, bool twoDecimals, bool errorMarked = false);

// Evaluates the one pending "a + b" or "a - b" of the edit buffer (the first operator after
// the first character); a buffer without one is returned unchanged. Decimals: read as
// decimals and written with two; else as whole numbers. Throws KdsError for a part that is
// not a number.
QString evaluateBuffer(const QString& buffer, bool decimals);

// The value a buffer stands for when the cell is left: a trailing operator dropped, the
// pending operation evaluated; an empty buffer is 0. Throws KdsError when it is no number.
double bufferValue(const QString& buffer, bool decimals);

// What a key typed in the grid does.
enum class CellKeyAction { None, Edited, NextColumn, NextRow, Close };

// Applies one typed character to the buffer (Backspace as '\b', Enter as '\r', Esc as
// '\x1b'). decimals is the input flag.
CellKeyAction applyCellKey(QString& buffer, QChar key, bool decimals);

} // namespace kds
