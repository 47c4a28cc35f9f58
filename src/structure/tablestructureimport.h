#pragma once

#include "office/docxtable.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Building a table's layout from a table of a word-processor document: the grid with its
// merged areas and texts, optionally a second table joined on its right, written over the
// table's columns, rows and titles.
namespace kds::structure {

struct StructureImportRequest {
    QString file;
    int ident = 0;     // the table of the structure database to replace
    int formId = 0;    // the form it must belong to
    int docTable = 1;  // the table's number in the document, from 1
    int joinTable = 0; // a second table joined on the right, 0 for none
    int fixCols = 0;
    int fixRows = 0;
};

// The grid ready to be stored, with what had to be put right on the way.
struct ImportedStructure {
    DocxTableGrid grid;
    QStringList corrections; // merged areas clipped to the grid or to each other
    QString joinMessage;     // set when the second table was left out
};

// The `tables` row the import replaces: its number and its form's name. Throws KdsError
// "Таблица N не найдена!" when there is none, or it is not a table of the form.
struct TargetTable {
    int ident = 0;
    QString number;
    QString formName;
};
TargetTable findTargetTable(const QSqlDatabase& main, int ident, int formId);

// Table `number` of the document: .docx read directly, anything else (.doc, .odt, .rtf)
// converted by LibreOffice first. Texts as stored (see storedCellText). Throws KdsError with
// the reason ("Файл не найден: ...", "В документе нет таблицы с номером N", ...).
DocxTableGrid readDocumentTable(const QString& file, int number);

// A cell's text as a title stores it: paragraphs trimmed and joined by a line break (CR LF),
// empty paragraphs and the cell-end marks (code 7) left out, ':' as the character with code 3.
QString storedCellText(const QString& paragraphs);

// The second table's columns after its first fixCols go to the right of the first's; the
// tables must have the same number of rows (nullopt-like: the right table is ignored and
// `message` says why).
DocxTableGrid joinTables(const DocxTableGrid& left, const DocxTableGrid& right, int fixCols,
                         QString* message);

// Clips every area to the grid and to the areas before it (reading order), so no two titles
// cover the same position; a cell whose start is covered is dropped. One line per change.
QStringList clipAreas(DocxTableGrid& grid);

inline const QString kNothingExtracted =
    QStringLiteral("Не удалось извлечь структуру таблицы из документа!");

// Reads, joins and clips as the request asks. Throws KdsError "Ошибка при извлечении структуры
// таблицы: ..." when the document cannot be read, "Не удалось извлечь структуру таблицы из
// документа!" when the grid is empty.
ImportedStructure extractStructure(const StructureImportRequest& request);

// The question asked before the layout is replaced.
QString replaceQuestion(const TargetTable& table);

// "Структура таблицы:" with one line per title, the size and the count of titles.
QString structureReport(const ImportedStructure& structure);

// Replaces the table's sizes, columns (width 100), rows (height 20) and titles in one
// transaction: a failure leaves the old layout in place.
void writeStructure(const QSqlDatabase& main, const StructureImportRequest& request,
                    const DocxTableGrid& grid);

// The message of a successful import, with the request's values.
QString successMessage(const StructureImportRequest& request);

} // namespace kds::structure
