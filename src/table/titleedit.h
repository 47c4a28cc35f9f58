#pragma once

#include "table/tablelayout.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace kds {

// The height one line of title text takes in a layout row: font size × 1.275 points.
inline constexpr double kTitleLineFactor = 1.275;

// "Число строк текста" of a row `height` points high at the font size, rounded.
int titleTextLines(double height, int fontSize);
// The row height of that many lines, rounded to two decimals (3 lines at size 10: 38.25).
double titleRowHeight(int lines, int fontSize);

// The four-character text layout code: vertical "T"/"C"/"B", horizontal "L"/"C"/"R", "1"
// when turned, the indent digit 0 ... 9.
QString titleLayoutCode(QChar vertical, QChar horizontal, bool turned, int indent);

// What the title editor stores for one title cell.
struct TitleEdit {
    TitleRecord title;   // its column and row name the record; text with ':' as shown
    int textLines = 0;   // > 0 sets the height of the title's layout row
    QString columnWidth; // a number sets the width of its layout column; anything else is ignored
};

// The sizes the editor starts from: the stored height of the title's layout row and width of
// its layout column, when they have a record.
struct TitleSizes {
    std::optional<double> rowHeight;
    std::optional<double> columnWidth;
};
TitleSizes readTitleSizes(const QSqlDatabase& main, int tableId, int column, int row);

// Stores the title cell (font, layout code, text with every ':' as the character code 3),
// the row height and the column width, in one transaction; every value bound.
void storeTitleEdit(const QSqlDatabase& main, int tableId, const TitleEdit& edit);

} // namespace kds
