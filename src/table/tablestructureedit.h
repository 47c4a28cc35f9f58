#pragma once

#include <QSqlDatabase>
#include <QString>

namespace kds {

class Catalogues;

// A data line of a table: a row or a column (graph).
enum class TableLine { Row, Column };

// Defaults of a new layout line at 96 dots per inch (1728 / 96 and 4608 / 96).
inline constexpr int kNewRowHeight = 18;
inline constexpr int kNewColumnWidth = 48;

// Structure edits of one table, each in one transaction: the layout counts of `tables`, the
// title cells with their spans, the sizes of `rows`/`columns` and the cell rules of
// `conditions` move together so that every title and rule stays with its printed cell, and a
// failure leaves the table exactly as it was. Stored figures are never moved.

// Inserts a data line before (or after) the data line `index` (zero-based data coordinates).
// A row title region that the new row falls inside is lengthened by it (a header region by a
// new column); every other new title cell covers its own layout cell.
void insertDataLine(const QSqlDatabase& main, int tableId, TableLine line, int index, bool after);

// Deletes the data line `index` with its title cells, its size record and its rules, the
// line's own rule included; regions that covered it get one line shorter. Throws KdsError with
// "Нельзя удалить последнюю строку данных" / "Нельзя удалить последний столбец данных" when
// it is the only data line left.
void deleteDataLine(const QSqlDatabase& main, int tableId, TableLine line, int index);

// True when the table has only one data line of that kind left.
bool isLastDataLine(const QSqlDatabase& main, int tableId, TableLine line);
QString lastLineMessage(TableLine line);

// Who holds figures of the year in the table: institutions (`data`) and reports (`repdata`).
struct TableFigureHolders {
    int institutions = 0;
    int reports = 0;
    int total() const { return institutions + reports; }
};
TableFigureHolders tableFigureHolders(const QSqlDatabase& data, int year, int tableId);
// The question asked before an edit moves what the figures are shown under.
QString figuresStayQuestion(const TableFigureHolders& holders, int year, TableLine line);

// Sets the catalogue entry of the table to the counts now stored in `tables`. Throws KdsError
// with "Ошибка при обновлении кеша таблиц: " and the failure.
void refreshTableCounts(Catalogues& catalogues, const QSqlDatabase& main, int tableId,
                        TableLine line);

} // namespace kds
