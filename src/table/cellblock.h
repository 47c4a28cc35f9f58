#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A block of cells as spreadsheets put it on the clipboard and take it from there: text with
// tab-separated fields (text/plain) and an HTML table (text/html).
namespace kds::cellblock {

using Block = QList<QStringList>; // rows of fields

// Tab-separated lines; a field in double quotes may hold tabs, line breaks and doubled quotes.
// The line break after the last row makes no row of its own.
Block fromTabbedText(const QString& text);
// The first <table> of an HTML document, row by row: a cell's value is the number a
// spreadsheet attached to it (LibreOffice's sdval, Excel's x:num) or else its text; a cell
// spanning columns is followed by empty fields for the columns it covers. No table: empty.
Block fromHtml(const QString& html);

// The block as tab-separated lines, each ended with a line break.
QString toTabbedText(const Block& block);
// The block as an HTML document with one table. `values` holds, for every field that is a
// number, that number with '.' (empty for none), which spreadsheets take whatever the locale
// of their text.
QString toHtml(const Block& block, const Block& values);

// A number as spreadsheets show it: blanks and group separators removed, ',' or '.' as the
// decimal separator, a typographic minus. False for anything else.
bool parsePastedNumber(const QString& text, double* value);

} // namespace kds::cellblock
