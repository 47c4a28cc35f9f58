/*
 * Carries a table between the program and .xlsx workbooks in both directions. For output,
 * readTableSheetContent gathers structure and figures, and addTableSheet puts them onto a sheet of
 * a new workbook, of one rebuilt from a file, or of the one written last. That last workbook stays
 * in memory as state shared by the open-workbook functions, and its saved modification time tells
 * whether the file has changed since. For input, readTableSheetFigures checks the whole data area
 * before replaceTableFigures touches the database, so a bad cell is reported while the stored
 * figures are intact.
 */
#include "table/tableworkbook.h"

#include "common/kdserror.h"
#include "common/textutil.h"
#include "engine/cellarray.h"
#include "office/officesettings.h"
#include "office/xlsxreader.h"
#include "office/xlsxworkbookwriter.h"
#include "shell/programstate.h"
#include "storage/figureaudit.h"
#include "storage/sql.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <optional>

namespace kds {

namespace {

// Figures are stored under sheet coordinates, one more than the layout line, because the caption
// takes the first row. With fixcols = 1 and colcount = 4 the data columns are 3 to 5.
bool insideDataArea(const TableRecord& t, int column, int row)
{
    return column >= t.fixcols + 2 && column <= t.colcount + 1 && row >= t.fixrows + 2
           && row <= t.rowcount + 1;
}

TableSheetRules tableSheetRules(const TableRecord& t)
{
    TableSheetRules rules;
    rules.narrowestColumn = 0;
    rules.titleRegions = TitleRegions::FirstKept;
    rules.alignmentInAnyCase = false;
    rules.figureFormat = t.floattype ? QStringLiteral("0.00") : QStringLiteral("0");
    // Both pairs are row first, then column, the reverse of TableFigure. With fixrows 2, fixcols
    // 1, rowcount 10 and colcount 4 the lines end at (11, 5) and the panes freeze at (4, 3), the
    // first data cell.
    rules.linesEnd = std::pair{t.rowcount + 1, t.colcount + 1};
    rules.frozenAt = std::pair{t.fixrows + 2, t.fixcols + 2};
    return rules;
}

// The workbook written last in this run and when it was written.
struct OpenWorkbook {
    QString path;
    QDateTime written;
    std::optional<XlsxWorkbookWriter> book;
};

OpenWorkbook& openWorkbook()
{
    static OpenWorkbook book;
    return book;
}

// Call this after saving, since the modification time is taken from the file on disk. The path is
// made absolute so that it holds if the working directory changes.
void remember(const QString& path, XlsxWorkbookWriter&& book)
{
    OpenWorkbook& open = openWorkbook();
    open.path = QFileInfo(path).absoluteFilePath();
    open.written = QFileInfo(path).lastModified();
    open.book = std::move(book);
}

// A file keeps a column's width with the cell padding of 5 pixels of a 7-pixel digit; our
// writer takes the width without it and adds it again.
double characterWidth(double fileWidth)
{
    constexpr double padding = 5.0 / 7.0;
    if (fileWidth <= 0)
        return 0;
    // Below one character the padding shrinks in proportion, over 12 pixels in all. Both formulas
    // meet at 1 + 5/7, which gives 1; a file width of 9.14 becomes 8.43 by the one below.
    if (fileWidth < 1 + padding)
        return std::round(fileWidth * 7.0 / 12.0 * 100.0) / 100.0;
    return std::round((fileWidth - padding) * 100.0) / 100.0;
}

} // namespace

TableSheetContent readTableSheetContent(const ProgramState& state, int tableId,
                                        const QString& caption, const CellArray* shown)
{
    const QSqlDatabase main = state.mainDb();
    TableSheetContent content;
    content.table = readTableRecord(main, tableId);
    content.caption = caption;
    content.layout = readStoredSheetLayout(main, tableId);
    const TableRecord& t = content.table;
    // In this mode the figures come from the grid on screen, with zeros left out. If no grid is
    // passed, the stored figures are read as in the other modes.
    if (state.mode == QLatin1String("Types") && shown) {
        for (int c = shown->firstColumn(); c <= shown->lastColumn(); ++c)
            for (int r = shown->firstRow(); r <= shown->lastRow(); ++r)
                if (const double v = shown->value(c, r); v != 0 && insideDataArea(t, c, r))
                    content.figures << TableFigure{c, r, v};
        return content;
    }
    QSqlQuery q =
        sql::exec(state.dataDb(),
                  QStringLiteral("SELECT \"column\", \"row\", data FROM %1 WHERE year = ? "
                                 "AND hospital = ? AND \"table\" = ? ORDER BY \"row\", "
                                 "\"column\"")
                      .arg(state.figuresTable()),
                  {state.workingYear, state.currentUnit, tableId});
    while (sql::next(q)) {
        const TableFigure f{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toDouble()};
        // Records outside the current data area, such as those left behind when the table got
        // smaller, stay off the sheet.
        if (insideDataArea(t, f.column, f.row))
            content.figures << f;
    }
    return content;
}

void writeTableSheet(XlsxSheet& sheet, const TableSheetContent& content)
{
    writeSheetLayout(sheet, content.caption,
                     sheetLayout(content.layout, tableSheetRules(content.table)), content.figures);
}

XlsxSheet& addTableSheet(XlsxWorkbookWriter& book, const QString& sheetName,
                         const TableSheetContent& content)
{
    // A new name goes behind the last sheet, while a known one takes the place of the sheet it
    // replaces. The old sheet is removed first so that its name is free for nameSheet; `old` must
    // not be used after that.
    int position = book.sheetCount();
    if (XlsxSheet* old = book.findSheet(sheetName)) {
        position = book.indexOf(*old);
        book.removeSheet(position);
    }
    XlsxSheet& sheet = book.insertSheet(position);
    nameSheet(book, sheet, sheetName);
    writeTableSheet(sheet, content);
    book.setActiveSheet(sheet);
    return sheet;
}

// Copies just what is set below: names, values, merges, sizes and frozen panes. Fonts, borders,
// fills and number formats are not carried over, which is what existingWorkbookQuestion warns
// about.
XlsxWorkbookWriter workbookFromFile(const QString& path)
{
    const XlsxReader reader = XlsxReader::open(path);
    XlsxWorkbookWriter book;
    for (int i = 0; i < reader.sheetCount(); ++i) {
        const XlsxSheetValues& values = reader.sheet(i);
        XlsxSheet& sheet = book.addSheet();
        nameSheet(book, sheet, values.name);
        for (auto it = values.cells.cbegin(); it != values.cells.cend(); ++it) {
            const auto [row, column] = it.key();
            // Numbers stay numbers; any other kind of value, booleans included, is written as its
            // text.
            if (it->typeId() == QMetaType::Double)
                sheet.setNumber(row, column, it->toDouble());
            else
                sheet.setText(row, column, values.text(row, column));
        }
        for (const XlsxRange& m : values.merges)
            sheet.merge(m);
        for (auto it = values.columnWidths.cbegin(); it != values.columnWidths.cend(); ++it)
            sheet.setColumnWidth(it.key(), characterWidth(it.value()));
        for (auto it = values.rowHeights.cbegin(); it != values.rowHeights.cend(); ++it)
            sheet.setRowHeight(it.key(), it.value());
        if (values.frozenAt)
            sheet.freezePanes(values.frozenAt->first, values.frozenAt->second);
    }
    return book;
}

bool workbookHasSheet(const QString& path, const QString& sheetName)
{
    return XlsxReader::open(path).findSheet(sheetName) != nullptr;
}

QString existingWorkbookQuestion(const QString& path, const QString& sheetName, bool replacesSheet)
{
    // Both values go into one arg call, so a percent sign with a digit in the path is not taken
    // for a marker.
    QString text = QStringLiteral("Таблица будет записана в книгу %1 на лист \"%2\".")
                       .arg(QDir::toNativeSeparators(path), sheetName);
    if (replacesSheet)
        text += QStringLiteral(" Лист с этим именем уже есть в книге и будет заменен.");
    text += QStringLiteral(" Остальные листы книги сохранят значения ячеек, объединения ячеек, "
                           "ширину столбцов и высоту строк, но потеряют остальное оформление: "
                           "шрифты, рамки, заливку и форматы чисел; формулы будут заменены их "
                           "значениями, диаграммы и рисунки пропадут. Продолжить?");
    return text;
}

QString writeNewTableWorkbook(const QString& sheetName, const TableSheetContent& content)
{
    const QString path = newOutputFile(sheetName, QStringLiteral("xlsx"));
    XlsxWorkbookWriter book;
    addTableSheet(book, sheetName, content);
    // Saving comes first: remember needs the file's time and then takes the book over, leaving the
    // local one moved from.
    book.save(path);
    remember(path, std::move(book));
    return path;
}

void addTableToWorkbookFile(const QString& path, const QString& sheetName,
                            const TableSheetContent& content)
{
    // Our writer writes .xlsx only: an .xls or .xlsm written that way would no longer open
    // as what its name says.
    if (QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0)
        throw KdsError(QStringLiteral("Таблицу можно добавить только в книгу .xlsx: %1")
                           .arg(QDir::toNativeSeparators(path)));
    // The sheet goes into a rebuilt copy that is saved over the file, and this copy then becomes
    // the open workbook, whichever one was remembered before.
    XlsxWorkbookWriter book = workbookFromFile(path);
    addTableSheet(book, sheetName, content);
    book.save(path);
    remember(path, std::move(book));
}

QString addTableToOpenWorkbook(const QString& sheetName, const TableSheetContent& content)
{
    OpenWorkbook& open = openWorkbook();
    const QFileInfo file(open.path);
    // With nothing remembered, or the file gone, a new workbook is started.
    if (open.path.isEmpty() || !open.book || !file.exists())
        return writeNewTableWorkbook(sheetName, content);
    // The file was changed after our last save, so the book in memory is out of date. Saving it
    // would wipe out those changes, hence the rebuild from the file.
    if (file.lastModified() != open.written) {
        addTableToWorkbookFile(open.path, sheetName, content);
        return open.path;
    }
    addTableSheet(*open.book, sheetName, content);
    open.book->save(open.path);
    // Without the new time the next call would take our own save for a change by someone else and
    // go through the rebuild, losing the formatting.
    open.written = QFileInfo(open.path).lastModified();
    return open.path;
}

// Makes the same tests as addTableToOpenWorkbook: true means that the next call there would
// rebuild the workbook from its file and lose formatting.
bool openWorkbookChanged()
{
    const OpenWorkbook& open = openWorkbook();
    const QFileInfo file(open.path);
    return !open.path.isEmpty() && open.book && file.exists()
           && file.lastModified() != open.written;
}

// Returns an empty string when nothing is remembered or the file no longer exists; a changed file
// still gives its path.
QString openWorkbookPath()
{
    const OpenWorkbook& open = openWorkbook();
    return open.path.isEmpty() || !QFileInfo::exists(open.path) ? QString() : open.path;
}

// Drops only the memory of the workbook, the file stays; the next addTableToOpenWorkbook starts a
// new one.
void forgetOpenWorkbook() { openWorkbook() = OpenWorkbook(); }

QString sheetCellName(int row, int column)
{
    QString letters;
    // Column letters have no zero digit, hence the c - 1. Column 28 gives B, then (28 - 1) / 26 =
    // 1 gives A, so "AB"; column 26 gives Z and stops.
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row);
}

QList<TableFigure> readTableSheetFigures(const XlsxSheetValues& sheet, const TableRecord& t)
{
    QList<TableFigure> figures;
    // Walks the data area in layout lines; adding 1 gives the sheet cell, which is also the
    // storage address.
    for (int r = t.fixrows + 1; r <= t.rowcount; ++r)
        for (int c = t.fixcols + 1; c <= t.colcount; ++c) {
            const QVariant v = sheet.value(r + 1, c + 1);
            double value = 0;
            if (v.typeId() == QMetaType::Double) {
                value = v.toDouble();
            } else if (v.isValid()) {
                const QString text = v.typeId() == QMetaType::Bool ? sheet.text(r + 1, c + 1)
                                                                   : v.toString().trimmed();
                // An empty cell or blank text counts as 0. Other text must be a number with a
                // decimal point, whatever the system's language, and a boolean showing any text is
                // refused.
                bool ok = text.isEmpty();
                if (!ok && v.typeId() != QMetaType::Bool)
                    value = QLocale::c().toDouble(text, &ok);
                if (!ok)
                    throw KdsError(QStringLiteral("Лист \"%1\", ячейка %2: \"%3\" не является "
                                                  "числом. Цифры таблицы не изменены")
                                       .arg(sheet.name, sheetCellName(r + 1, c + 1), text));
            }
            // Text such as "inf" converts without an error, so the value itself needs a check too.
            if (!std::isfinite(value))
                throw KdsError(QStringLiteral("Лист \"%1\", ячейка %2: значение вне допустимых "
                                              "пределов. Цифры таблицы не изменены")
                                   .arg(sheet.name, sheetCellName(r + 1, c + 1)));
            // Zeros are returned as well, so the list covers each data cell; replaceTableFigures
            // leaves them out when storing.
            figures << TableFigure{c + 1, r + 1, value};
        }
    return figures;
}

void replaceTableFigures(const ProgramState& state, int tableId, const QList<TableFigure>& figures,
                         const QString& workbookPath)
{
    const QString table = state.figuresTable();
    const QSqlDatabase db = state.dataDb();
    // Recorder and statement are made inside the lambda, and it begins with the delete, so running
    // it again gives the same records and not doubled ones. The recorder is set up while the old
    // figures are still there and records after the last insert.
    runRetried(db, [&] {
        figureaudit::ChangeRecorder audit(
            db, {table, state.workingYear, {state.currentUnit}, {tableId}});
        sql::exec(db,
                  QStringLiteral("DELETE FROM %1 WHERE year = ? AND hospital = ? AND \"table\" = ?")
                      .arg(table),
                  {state.workingYear, state.currentUnit, tableId});
        QSqlQuery insert = sql::prepare(db, QStringLiteral("INSERT INTO %1 (hospital, data, year, "
                                                           "\"table\", \"column\", \"row\") VALUES "
                                                           "(?, ?, ?, ?, ?, ?)")
                                                .arg(table));
        // A zero is kept as a missing record, so a sheet with an empty data area clears the
        // table's figures for this year and unit.
        for (const TableFigure& f : figures)
            if (f.value != 0)
                sql::run(insert,
                         {state.currentUnit, f.value, state.workingYear, tableId, f.column, f.row});
        audit.record(QStringLiteral("Подгрузить из Excel"), QFileInfo(workbookPath).fileName());
    });
}

} // namespace kds
