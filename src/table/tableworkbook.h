#pragma once

#include "table/tablesheetlayout.h"

#include <QList>
#include <QString>
#include <utility>

namespace kds {

class CellArray;
class XlsxSheet;
class XlsxWorkbookWriter;
struct ProgramState;
struct XlsxSheetValues;

// What the sheet of one table shows: the caption in (1, 1), the layout's sizes, its title
// cells and its figures, every layout cell (R, C) on sheet cell (R + 1, C + 1).
struct TableSheetContent {
    TableRecord table;
    QString caption;
    StoredSheetLayout layout;
    QList<TableFigure> figures;
};

// The table `tableId` with the stored figures of the current unit and working year, or, in
// "Types", the sums of the array shown. Figures outside the data area are left out.
TableSheetContent readTableSheetContent(const ProgramState& state, int tableId,
                                        const QString& caption, const CellArray* shown = nullptr);

// Writes the table onto the sheet: widths (never below 0 characters) and heights, title
// cells (text format, wrapped, a region merged once by its first record, alignment letters in
// upper case only), figures in "0" or "0.00", thin lines over (2, 2) ... (rowcount + 1,
// colcount + 1), panes frozen at the first data cell.
void writeTableSheet(XlsxSheet& sheet, const TableSheetContent& content);

// Adds the table as a sheet named `sheetName` (a sheet of that name is replaced; a name the
// format refuses leaves the spreadsheet's own name).
XlsxSheet& addTableSheet(XlsxWorkbookWriter& book, const QString& sheetName,
                         const TableSheetContent& content);

// The workbook of a file as our writer can write it again: every sheet's values, merges,
// column widths, row heights and frozen panes. Fonts, lines, fills, number formats, formulas
// (their values stay), charts and pictures are not carried over.
XlsxWorkbookWriter workbookFromFile(const QString& path);

// The question asked before a sheet is added to a file that another program may have
// formatted.
QString existingWorkbookQuestion(const QString& path, const QString& sheetName, bool replacesSheet);
bool workbookHasSheet(const QString& path, const QString& sheetName);

// "В новую книгу": a new file in the output folder; returns its path.
QString writeNewTableWorkbook(const QString& sheetName, const TableSheetContent& content);
// "В существующий файл": the file gets the sheet, its other sheets as workbookFromFile keeps
// them.
void addTableToWorkbookFile(const QString& path, const QString& sheetName,
                            const TableSheetContent& content);
// "В открытую книгу": the workbook written last in this run by the two above gets the sheet;
// without one (or when it is gone) a new workbook. Returns the path written. A file changed
// since by another program is read back as "В существующий файл" reads it.
QString addTableToOpenWorkbook(const QString& sheetName, const TableSheetContent& content);
// True when that workbook's file was changed by another program since it was written.
bool openWorkbookChanged();
// The workbook written last in this run, empty when none.
QString openWorkbookPath();
// Forgets it (a new run, and tests).
void forgetOpenWorkbook();

// The figures of the table read from a sheet laid out as writeTableSheet lays it out: every
// data cell (R, C) from sheet cell (R + 1, C + 1). An empty cell is 0. Throws KdsError naming
// the sheet and the cell of a value that is not a number.
QList<TableFigure> readTableSheetFigures(const XlsxSheetValues& sheet, const TableRecord& table);

// Replaces the stored figures of the current unit in the table for the working year by the
// non-zero ones given, in one transaction.
void replaceTableFigures(const ProgramState& state, int tableId, const QList<TableFigure>& figures,
                         const QString& workbookPath = {});

// "A1" names of sheet cells.
QString sheetCellName(int row, int column);

} // namespace kds
