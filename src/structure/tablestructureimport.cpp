/*
 * Takes the layout of a table out of a text document and stores it as the layout of a table in the
 * structure database. extractStructure reads the grid, may join a second table to its right, and
 * clips merged areas, all without touching the database. writeStructure then replaces the target's
 * columns, rows and titles in one transaction. The remaining public functions find the target and
 * word the question, report and success message for the user. Rows and columns count from 1, and
 * cell text holds the stored form made by storedCellText.
 */
#include "structure/tablestructureimport.h"

#include "common/kdserror.h"
#include "office/docxdocument.h"
#include "office/officeconverter.h"
#include "storage/sql.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVector>
#include <algorithm>

namespace kds::structure {

namespace {

// Stands in for a colon in stored titles. storedCellText puts it in; cellName and structureReport
// turn it back into a colon for the user.
const QChar kStoredColon(3);

QString cellName(const DocxGridCell& c)
{
    // Works on a copy, so the cell keeps its stored text while the note shows it on one line.
    QString text = c.text;
    text.replace(kStoredColon, u':');
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return QStringLiteral("Ячейка \"%1\" (строка %2, столбец %3)")
        .arg(text)
        .arg(c.row)
        .arg(c.column);
}

QString areaText(const DocxGridCell& c)
{
    return QStringLiteral("строки %1-%2, столбцы %3-%4")
        .arg(c.row)
        .arg(c.lastRow)
        .arg(c.column)
        .arg(c.lastColumn);
}

// .docx and its relatives are read as they are; everything else goes through LibreOffice.
bool isWordprocessingPackage(const QString& file)
{
    // Only the part after the last dot counts, in lower case: "a.b.DOCX" is read directly, "a.doc"
    // is converted first.
    const QString suffix = QFileInfo(file).suffix().toLower();
    return suffix == QLatin1String("docx") || suffix == QLatin1String("docm")
           || suffix == QLatin1String("dotx");
}

bool blank(const QString& text) { return text.trimmed().isEmpty(); }

} // namespace

TargetTable findTargetTable(const QSqlDatabase& main, int ident, int formId)
{
    // The LEFT JOIN keeps a table whose form row is absent, with an empty form name, so having no
    // row means that the table itself does not exist.
    QSqlQuery q = sql::exec(main,
                            "SELECT t.tablen, t.form, f.formname FROM tables t "
                            "LEFT JOIN forms f ON f.id = t.form WHERE t.ident = ?",
                            {ident});
    if (!sql::next(q))
        throw KdsError(QStringLiteral("Таблица %1 не найдена!").arg(ident));
    // The table exists but belongs to another form. The message names the form that was asked for,
    // not the one that owns the table.
    if (q.value(1).toInt() != formId) {
        const QString form =
            sql::scalar(main, "SELECT formname FROM forms WHERE id = ?", {formId}).toString();
        throw KdsError(QStringLiteral("Таблица %1 не найдена в форме %2!").arg(ident).arg(form));
    }
    return {ident, q.value(0).toString(), q.value(2).toString()};
}

QString storedCellText(const QString& paragraphs)
{
    QString text = paragraphs;
    text.remove(QChar(7));
    QStringList lines;
    // A CR LF pair splits into an extra empty piece, which goes out with the blank lines. " A: ",
    // two line breaks and " b" become "A:" and "b", joined by one CR LF, with the colon then
    // replaced by character 3.
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]"))))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return lines.join(QStringLiteral("\r\n")).replace(u':', kStoredColon);
}

DocxTableGrid readDocumentTable(const QString& file, int number)
{
    if (!QFileInfo::exists(file))
        throw KdsError(QStringLiteral("Файл не найден: %1").arg(QDir::toNativeSeparators(file)));
    // Holds the converted copy and deletes it on destruction, so it is declared here, outside the
    // if, to last until the grid has been read.
    QTemporaryDir temp;
    QString docx = file;
    if (!isWordprocessingPackage(file))
        docx = OfficeConverter().convert(file, QStringLiteral("docx"), temp.path());
    const DocxDocument document = DocxDocument::open(docx);
    if (number < 1 || number > document.tableCount())
        throw KdsError(QStringLiteral("В документе нет таблицы с номером %1").arg(number));
    // Texts are brought to their stored form here, once, so the later steps, including the length
    // test in writeStructure, all see what will be stored.
    DocxTableGrid grid = document.table(number).grid();
    for (DocxGridCell& cell : grid.cells)
        cell.text = storedCellText(cell.text);
    return grid;
}

DocxTableGrid joinTables(const DocxTableGrid& left, const DocxTableGrid& right, int fixCols,
                         QString* message)
{
    // A different row count is no error: the first table is returned alone and the reason goes to
    // message, if the caller gave one.
    if (left.rowCount != right.rowCount) {
        if (message)
            *message = QStringLiteral(
                "Вторая таблица не импортирована, тк в таблицах разное количество строк");
        return left;
    }
    DocxTableGrid joined = left;
    // The repeated fixed columns are counted once. With 5 columns on the left, 4 on the right and
    // fixCols 2 the shift is 3: the right table's columns 3 and 4 become 6 and 7, and the total is
    // 7.
    const int shift = left.columnCount - fixCols;
    joined.columnCount = left.columnCount + right.columnCount - fixCols;
    for (DocxGridCell cell : right.cells) {
        if (cell.column <= fixCols)
            continue; // the fixed columns are the first table's
        cell.column += shift;
        cell.lastColumn += shift;
        joined.cells.append(cell);
    }
    // The shifted cells were appended at the end; sorting puts the joined grid back in reading
    // order, row by row.
    std::stable_sort(joined.cells.begin(), joined.cells.end(),
                     [](const DocxGridCell& a, const DocxGridCell& b) {
                         return a.row != b.row ? a.row < b.row : a.column < b.column;
                     });
    return joined;
}

// Gives each cell its area in reading order: an earlier cell keeps what it has, a later one is cut
// or dropped. Afterwards the areas left in the grid lie inside it and do not overlap, and the
// returned notes tell the user what was changed.
QStringList clipAreas(DocxTableGrid& grid)
{
    QStringList notes;
    const int rows = grid.rowCount, columns = grid.columnCount;
    // One larger each way, so the 1-based row and column serve as indexes directly; row 0 and
    // column 0 stay unused.
    QVector<QVector<bool>> taken(rows + 1, QVector<bool>(columns + 1, false));
    std::stable_sort(grid.cells.begin(), grid.cells.end(),
                     [](const DocxGridCell& a, const DocxGridCell& b) {
                         return a.row != b.row ? a.row < b.row : a.column < b.column;
                     });
    QList<DocxGridCell> kept;
    for (DocxGridCell c : grid.cells) {
        // Must come before the lookup in taken, which such a position would overrun.
        if (c.row < 1 || c.column < 1 || c.row > rows || c.column > columns) {
            notes << cellName(c) + QStringLiteral(" вне таблицы: пропущена");
            continue;
        }
        if (taken[c.row][c.column]) {
            notes << cellName(c)
                         + QStringLiteral(" закрыта другой объединенной ячейкой: пропущена");
            continue;
        }
        // Kept for the notes, which give the area before and after the cut.
        const DocxGridCell asRead = c;
        // Also lifts an end that lies before the start, so a kept cell covers at least itself. The
        // check above ensures the lower bound does not exceed the upper.
        c.lastRow = std::clamp(c.lastRow, c.row, rows);
        c.lastColumn = std::clamp(c.lastColumn, c.column, columns);
        const bool beyondEdge = c.lastRow != asRead.lastRow || c.lastColumn != asRead.lastColumn;
        // The width is settled in the cell's first row, then full rows of that width are added
        // downwards, so the result stays a rectangle. If (1,3) already covers rows 1-2, a cell at
        // (2,1) meant for rows 2-3 and columns 1-4 stops at column 2 and keeps rows 2-3, columns
        // 1-2.
        int lastColumn = c.column;
        while (lastColumn < c.lastColumn && !taken[c.row][lastColumn + 1])
            ++lastColumn;
        int lastRow = c.row;
        auto rowFree = [&](int r) {
            for (int col = c.column; col <= lastColumn; ++col)
                if (taken[r][col])
                    return false;
            return true;
        };
        while (lastRow < c.lastRow && rowFree(lastRow + 1))
            ++lastRow;
        const bool overlapped = lastRow != c.lastRow || lastColumn != c.lastColumn;
        c.lastRow = lastRow;
        c.lastColumn = lastColumn;
        // A cell cut for both reasons gets this one note; the area it shows is the final one,
        // after both cuts.
        if (beyondEdge)
            notes << cellName(c)
                         + QStringLiteral(" выходит за край таблицы (%1): объединение "
                                          "сокращено до: %2")
                               .arg(areaText(asRead), areaText(c));
        else if (overlapped)
            notes << cellName(c)
                         + QStringLiteral(" пересекается с другой объединенной ячейкой "
                                          "(%1): объединение сокращено до: %2")
                               .arg(areaText(asRead), areaText(c));
        // Marks the area as cut, not as read, so cells after this one can use the space it gave
        // up.
        for (int r = c.row; r <= c.lastRow; ++r)
            for (int col = c.column; col <= c.lastColumn; ++col)
                taken[r][col] = true;
        kept << c;
    }
    grid.cells = kept;
    return notes;
}

ImportedStructure extractStructure(const StructureImportRequest& request)
{
    ImportedStructure result;
    try {
        result.grid = readDocumentTable(request.file, request.docTable);
        if (request.joinTable > 0)
            result.grid =
                joinTables(result.grid, readDocumentTable(request.file, request.joinTable),
                           request.fixCols, &result.joinMessage);
    } catch (const KdsError& e) {
        // Only reading and joining errors get this prefix; the check for an empty result lies
        // outside the try and reports its own text.
        throw KdsError(QStringLiteral("Ошибка при извлечении структуры таблицы: ") + e.message());
    }
    if (result.grid.rowCount <= 0 || result.grid.columnCount <= 0 || result.grid.cells.isEmpty())
        throw KdsError(kNothingExtracted);
    // Clipping comes after the join because areas have to be checked against the final size and
    // the cells of both tables.
    result.corrections = clipAreas(result.grid);
    return result;
}

QString replaceQuestion(const TargetTable& table)
{
    return QStringLiteral("Структура таблицы %1 формы %2 (ID %3) будет заменена структурой из "
                          "документа: ее графы, строки и заголовки будут удалены.\r\nПродолжить?")
        .arg(table.number, table.formName)
        .arg(table.ident);
}

QString structureReport(const ImportedStructure& structure)
{
    const DocxTableGrid& grid = structure.grid;
    QString report = QStringLiteral("Структура таблицы:\r\n");
    int titles = 0;
    for (const DocxGridCell& c : grid.cells) {
        if (blank(c.text))
            continue;
        // Blank cells are skipped by the same test as in writeStructure, so this count equals the
        // number of titles that will be stored for the grid.
        ++titles;
        QString shown = c.text;
        shown.replace(kStoredColon, u':');
        shown.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        report += QStringLiteral("Строка %1(%1), Столбец %2(%2): \"%3\"\r\n")
                      .arg(c.row)
                      .arg(c.column)
                      .arg(shown);
    }
    report += QStringLiteral("\r\nРазмер таблицы: %1 строк, %2 столбцов\r\nНайдено заголовков: %3")
                  .arg(grid.rowCount)
                  .arg(grid.columnCount)
                  .arg(titles);
    if (!structure.corrections.isEmpty())
        report += QStringLiteral("\r\n\r\nИсправлены объединения ячеек:\r\n")
                  + structure.corrections.join(QStringLiteral("\r\n"));
    return report;
}

void writeStructure(const QSqlDatabase& main, const StructureImportRequest& request,
                    const DocxTableGrid& grid)
{
    const int ident = request.ident;
    // The old layout is deleted before the new one is inserted; in one transaction, a failure in
    // between brings the old one back.
    Transaction tx(main);
    sql::exec(main,
              "UPDATE tables SET colcount = ?, rowcount = ?, fixcols = ?, fixrows = ? "
              "WHERE ident = ?",
              {grid.columnCount, grid.rowCount, request.fixCols, request.fixRows, ident});
    for (const char* statement :
         {"DELETE FROM columns WHERE \"table\" = ?", "DELETE FROM rows WHERE \"table\" = ?",
          "DELETE FROM titles WHERE \"table\" = ?"})
        sql::exec(main, QString::fromLatin1(statement), {ident});
    // Each column gets the same width and, below, each row the same height; sizes from the
    // document are not used.
    QSqlQuery column =
        sql::prepare(main, "INSERT INTO columns (\"table\", \"column\", width) VALUES (?, ?, 100)");
    for (int c = 1; c <= grid.columnCount; ++c)
        sql::run(column, {ident, c});
    QSqlQuery row =
        sql::prepare(main, "INSERT INTO rows (\"table\", \"row\", height) VALUES (?, ?, 20)");
    for (int r = 1; r <= grid.rowCount; ++r)
        sql::run(row, {ident, r});
    // The merged area is stored start first, column before row. A cell at row 1, column 2 reaching
    // to row 2, column 4 gets column 2, row 1 and the union values 2, 1, 4, 2.
    QSqlQuery title = sql::prepare(
        main, "INSERT INTO titles (\"table\", \"column\", \"row\", union_sc, union_sr, union_ec, "
              "union_er, fontname, fontsize, fontbold, fontitalic, tchars, txt) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, 'Arial', ?, 0, 0, ?, ?)");
    for (const DocxGridCell& c : grid.cells) {
        // A blank cell gets no title row, even when it is merged, so its merge is not stored.
        if (blank(c.text))
            continue;
        // Texts of up to 20 characters get size 10, longer ones 9. A line break counts as two: two
        // lines of 10 characters make 22 and get 9. Titles in the first column take a different
        // tchars value from the rest.
        sql::run(title, {ident, c.column, c.row, c.column, c.row, c.lastColumn, c.lastRow,
                         c.text.size() < 21 ? 10 : 9,
                         c.column == 1 ? QStringLiteral("TL00") : QStringLiteral("CC00"), c.text});
    }
    tx.commit();
}

// Built from the request alone and checks nothing, so it holds true only after writeStructure has
// returned without an exception.
QString successMessage(const StructureImportRequest& request)
{
    return QStringLiteral("Анализ структуры таблицы выполнен успешно!\r\nФайл: %1\r\n"
                          "Номер таблицы в БД: %2\r\nНомер таблицы в документе: %3\r\n"
                          "Фиксированные столбцы: %4\r\nФиксированные строки: %5")
        .arg(QDir::toNativeSeparators(request.file))
        .arg(request.ident)
        .arg(request.docTable)
        .arg(request.fixCols)
        .arg(request.fixRows);
}

} // namespace kds::structure
