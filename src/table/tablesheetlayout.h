#pragma once

#include "office/xlsxworkbookwriter.h"
#include "table/tablelayout.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <utility>

namespace kds {

// One figure under its storage coordinates.
struct TableFigure {
    int column = 0;
    int row = 0;
    double value = 0;
    bool operator==(const TableFigure&) const = default;
};

// What the sheet of one table takes from the structure database: stored sizes by layout
// index and every title record in column, then row order.
struct StoredSheetLayout {
    QList<std::pair<int, double>> columnWidths; // layout column, stored width
    QList<std::pair<int, double>> rowHeights;   // layout row, stored height
    QList<TitleRecord> titles;
    int titleRows = 0;                  // the layout rows of column titles (`fixrows`)
    std::pair<int, int> lastCell{0, 0}; // layout row and column (`rowcount`, `colcount`)
};

StoredSheetLayout readStoredSheetLayout(const QSqlDatabase& main, int tableId);

// How stored title records become the merged regions of a sheet.
enum class TitleRegions {
    // A region goes on from its first cell by the first record met; a record whose region
    // overlaps one placed already is left out, so no cell is merged twice.
    FirstKept,
    // Every record goes on from its own cell, a region stored more than once only once (a
    // second merge over the same cells makes a workbook the spreadsheet refuses to open); a
    // later region over an earlier merge replaces it, as the spreadsheet does.
    LaterReplaces,
};

// What the sheets of the table editor and of the forms list's export do differently.
struct TableSheetRules {
    // The narrowest a layout column gets on the sheet, in characters.
    double narrowestColumn = 0;
    TitleRegions titleRegions = TitleRegions::FirstKept;
    // Alignment letters of the title code read in either case, or in upper case only.
    bool alignmentInAnyCase = false;
    // The number format each figure cell gets in place of its own format; none keeps it.
    std::optional<QString> figureFormat;
    // The last cell the thin lines from (2, 2) reach; none: the last cell used.
    std::optional<std::pair<int, int>> linesEnd;
    // The first cell below and right of the frozen panes; none freezes nothing.
    std::optional<std::pair<int, int>> frozenAt;
};

// A stored column width in the spreadsheet's characters: (width - 3.75) / 5.25 rounded, never
// below `narrowest`.
double sheetColumnWidth(double width, double narrowest = 0);

// A title as it goes onto the sheet: its text cell, the cells its format covers and whether
// those are merged.
struct SheetTitle {
    int row = 0;
    int column = 0;
    QString text;
    XlsxRange range;
    bool merged = false;
    XlsxFormat format;
};

// The stored layout in sheet terms, every layout cell (R, C) on sheet cell (R + 1, C + 1):
// made once per table, written onto any number of sheets.
struct SheetLayout {
    QList<std::pair<int, double>> columnWidths; // sheet column, characters
    QList<std::pair<int, double>> rowHeights;   // sheet row, points
    QList<SheetTitle> titles;
    TableSheetRules rules;
    // Sheet rows 2 ... titleRows + 1 hold the column titles, printed on every page; the table
    // ends at lastCell, however much of it is filled.
    int titleRows = 0;
    std::pair<int, int> lastCell{0, 0}; // sheet row and column
};

SheetLayout sheetLayout(const StoredSheetLayout& stored, const TableSheetRules& rules);

// The title cell format of a title code: text format, wrapped, the title's font, alignment
// letters the code knows (others leave the spreadsheet's own), turned text and indent.
XlsxFormat sheetTitleFormat(const TitleRecord& title, bool alignmentInAnyCase);

// Writes the caption in (1, 1), the sizes, the titles, the figures at their storage
// coordinates, the lines, the frozen panes and the page setup (the caption in the header, the
// column titles on every page).
void writeSheetLayout(XlsxSheet& sheet, const QString& caption, const SheetLayout& layout,
                      const QList<TableFigure>& figures);

// Names the sheet; a name the format refuses leaves the sheet its own, as the spreadsheet does.
void nameSheet(XlsxWorkbookWriter& book, XlsxSheet& sheet, const QString& name);

} // namespace kds
