#include "table/tableworkbook.h"

#include "common/kdserror.h"
#include "common/textutil.h"
#include "engine/cellarray.h"
#include "office/officesettings.h"
#include "office/xlsxreader.h"
#include "office/xlsxworkbookwriter.h"
#include "shell/programstate.h"
#include "storage/sql.h"
#include "table/titletext.h"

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

QList<std::pair<int, double>> readSizes(const QSqlDatabase& main, int tableId, bool columns)
{
    QSqlQuery q = sql::exec(
        main,
        columns ? QStringLiteral("SELECT \"column\", width FROM columns WHERE \"table\" = ? ORDER "
                                 "BY \"column\"")
                : QStringLiteral("SELECT \"row\", height FROM rows WHERE \"table\" = ? ORDER BY "
                                 "\"row\""),
        {tableId});
    QList<std::pair<int, double>> sizes;
    while (q.next())
        sizes << std::pair<int, double>{q.value(0).toInt(), q.value(1).toDouble()};
    return sizes;
}

TableRecord readTable(const QSqlDatabase& main, int tableId)
{
    QSqlQuery q = sql::exec(main,
                            QStringLiteral("SELECT tablen, colcount, rowcount, fixcols, fixrows, "
                                           "floattype, scan FROM tables WHERE ident = ?"),
                            {tableId});
    if (!q.next())
        throw KdsError(QStringLiteral("Таблица не определена!"));
    TableRecord t;
    t.ident = tableId;
    t.tableNumber = q.value(0).toString();
    t.colcount = q.value(1).toInt();
    t.rowcount = q.value(2).toInt();
    t.fixcols = q.value(3).toInt();
    t.fixrows = q.value(4).toInt();
    t.floattype = q.value(5).toInt() != 0;
    t.scan = q.value(6).toInt();
    return t;
}

bool insideDataArea(const TableRecord& t, int column, int row)
{
    return column >= t.fixcols + 2 && column <= t.colcount + 1 && row >= t.fixrows + 2
           && row <= t.rowcount + 1;
}

std::optional<XlsxVertical> verticalOf(QChar c)
{
    switch (c.unicode()) {
    case 'B':
        return XlsxVertical::Bottom;
    case 'C':
        return XlsxVertical::Center;
    case 'J':
        return XlsxVertical::Justify;
    case 'T':
        return XlsxVertical::Top;
    }
    return std::nullopt;
}

std::optional<XlsxHorizontal> horizontalOf(QChar c)
{
    switch (c.unicode()) {
    case 'C':
        return XlsxHorizontal::Center;
    case 'J':
        return XlsxHorizontal::Justify;
    case 'L':
        return XlsxHorizontal::Left;
    case 'R':
        return XlsxHorizontal::Right;
    }
    return std::nullopt;
}

XlsxFormat titleFormat(const TitleRecord& title)
{
    XlsxFormat f;
    f.fontName = title.fontName;
    f.fontSize = title.fontSize;
    f.bold = title.bold;
    f.italic = title.italic;
    const QString code = title.tchars;
    f.vertical = verticalOf(code.size() > 0 ? code.at(0) : QChar());
    f.horizontal = horizontalOf(code.size() > 1 ? code.at(1) : QChar());
    f.rotation = code.size() > 2 && code.at(2) == u'1' ? 90 : 0;
    f.indent = code.size() > 3 && code.at(3).isDigit() ? code.at(3).digitValue() : 0;
    f.numberFormat = QStringLiteral("@");
    f.wrap = true;
    return f;
}

bool overlaps(const XlsxRange& a, const XlsxRange& b)
{
    return a.firstRow <= b.lastRow && b.firstRow <= a.lastRow && a.firstColumn <= b.lastColumn
           && b.firstColumn <= a.lastColumn;
}

void writeTitles(XlsxSheet& sheet, const QList<TitleRecord>& titles)
{
    std::vector<XlsxRange> written;
    for (const TitleRecord& title : titles) {
        if (title.unionSc < 1 || title.unionSr < 1 || title.unionEc < title.unionSc
            || title.unionEr < title.unionSr)
            continue;
        const XlsxRange range{title.unionSr + 1, title.unionSc + 1, title.unionEr + 1,
                              title.unionEc + 1};
        // A region is written by the first record met; a region overlapping one written
        // already is left out, so no cell is merged twice.
        if (std::any_of(written.begin(), written.end(),
                        [&](const XlsxRange& w) { return overlaps(w, range); }))
            continue;
        written.push_back(range);
        sheet.setText(range.firstRow, range.firstColumn, title.text);
        sheet.setFormat(range, titleFormat(title));
        if (range.lastRow > range.firstRow || range.lastColumn > range.firstColumn)
            sheet.merge(range);
    }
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
    content.table = readTable(main, tableId);
    content.caption = caption;
    content.columnWidths = readSizes(main, tableId, true);
    content.rowHeights = readSizes(main, tableId, false);
    content.titles = readTitleRecords(main, tableId);
    const TableRecord& t = content.table;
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
    while (q.next()) {
        const TableFigure f{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toDouble()};
        if (insideDataArea(t, f.column, f.row))
            content.figures << f;
    }
    return content;
}

double sheetColumnWidth(double width)
{
    return std::max(0.0, double(std::lround((width - 3.75) / 5.25)));
}

void writeTableSheet(XlsxSheet& sheet, const TableSheetContent& content)
{
    const TableRecord& t = content.table;
    sheet.setText(1, 1, content.caption);
    for (const auto& [column, width] : content.columnWidths)
        if (column >= 0)
            sheet.setColumnWidth(column + 1, sheetColumnWidth(width));
    for (const auto& [row, height] : content.rowHeights)
        if (row >= 0)
            sheet.setRowHeight(row + 1, height);
    writeTitles(sheet, content.titles);
    XlsxFormat number;
    number.numberFormat = t.floattype ? QStringLiteral("0.00") : QStringLiteral("0");
    for (const TableFigure& f : content.figures) {
        sheet.setNumber(f.row, f.column, f.value);
        sheet.format(f.row, f.column) = number;
    }
    if (t.rowcount >= 1 && t.colcount >= 1)
        sheet.setBorders({2, 2, t.rowcount + 1, t.colcount + 1});
    sheet.freezePanes(t.fixrows + 2, t.fixcols + 2);
}

XlsxSheet& addTableSheet(XlsxWorkbookWriter& book, const QString& sheetName,
                         const TableSheetContent& content)
{
    int position = book.sheetCount();
    if (XlsxSheet* old = book.findSheet(sheetName)) {
        position = book.indexOf(*old);
        book.removeSheet(position);
    }
    XlsxSheet& sheet = book.insertSheet(position);
    try {
        book.renameSheet(sheet, sheetName);
    } catch (const KdsError&) {
        // As the spreadsheet does: a refused name leaves the sheet its own.
    }
    writeTableSheet(sheet, content);
    book.setActiveSheet(sheet);
    return sheet;
}

XlsxWorkbookWriter workbookFromFile(const QString& path)
{
    const XlsxReader reader = XlsxReader::open(path);
    XlsxWorkbookWriter book;
    for (int i = 0; i < reader.sheetCount(); ++i) {
        const XlsxSheetValues& values = reader.sheet(i);
        XlsxSheet& sheet = book.addSheet();
        try {
            book.renameSheet(sheet, values.name);
        } catch (const KdsError&) {
        }
        for (auto it = values.cells.cbegin(); it != values.cells.cend(); ++it) {
            const auto [row, column] = it.key();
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
    XlsxWorkbookWriter book = workbookFromFile(path);
    addTableSheet(book, sheetName, content);
    book.save(path);
    remember(path, std::move(book));
}

QString addTableToOpenWorkbook(const QString& sheetName, const TableSheetContent& content)
{
    OpenWorkbook& open = openWorkbook();
    const QFileInfo file(open.path);
    if (open.path.isEmpty() || !open.book || !file.exists())
        return writeNewTableWorkbook(sheetName, content);
    if (file.lastModified() != open.written) {
        addTableToWorkbookFile(open.path, sheetName, content);
        return open.path;
    }
    addTableSheet(*open.book, sheetName, content);
    open.book->save(open.path);
    open.written = QFileInfo(open.path).lastModified();
    return open.path;
}

bool openWorkbookChanged()
{
    const OpenWorkbook& open = openWorkbook();
    const QFileInfo file(open.path);
    return !open.path.isEmpty() && open.book && file.exists()
           && file.lastModified() != open.written;
}

QString openWorkbookPath()
{
    const OpenWorkbook& open = openWorkbook();
    return open.path.isEmpty() || !QFileInfo::exists(open.path) ? QString() : open.path;
}

void forgetOpenWorkbook() { openWorkbook() = OpenWorkbook(); }

QString sheetCellName(int row, int column)
{
    QString letters;
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row);
}

QList<TableFigure> readTableSheetFigures(const XlsxSheetValues& sheet, const TableRecord& t)
{
    QList<TableFigure> figures;
    for (int r = t.fixrows + 1; r <= t.rowcount; ++r)
        for (int c = t.fixcols + 1; c <= t.colcount; ++c) {
            const QVariant v = sheet.value(r + 1, c + 1);
            double value = 0;
            if (v.typeId() == QMetaType::Double) {
                value = v.toDouble();
            } else if (v.isValid()) {
                const QString text = v.typeId() == QMetaType::Bool ? sheet.text(r + 1, c + 1)
                                                                   : v.toString().trimmed();
                bool ok = text.isEmpty();
                if (!ok && v.typeId() != QMetaType::Bool)
                    value = QLocale::c().toDouble(text, &ok);
                if (!ok)
                    throw KdsError(QStringLiteral("Лист \"%1\", ячейка %2: \"%3\" не является "
                                                  "числом. Цифры таблицы не изменены")
                                       .arg(sheet.name, sheetCellName(r + 1, c + 1), text));
            }
            if (!std::isfinite(value))
                throw KdsError(QStringLiteral("Лист \"%1\", ячейка %2: значение вне допустимых "
                                              "пределов. Цифры таблицы не изменены")
                                   .arg(sheet.name, sheetCellName(r + 1, c + 1)));
            figures << TableFigure{c + 1, r + 1, value};
        }
    return figures;
}

void replaceTableFigures(const ProgramState& state, int tableId, const QList<TableFigure>& figures)
{
    const QString table = state.figuresTable();
    const QSqlDatabase db = state.dataDb();
    Transaction transaction(db);
    sql::exec(db,
              QStringLiteral("DELETE FROM %1 WHERE year = ? AND hospital = ? AND \"table\" = ?")
                  .arg(table),
              {state.workingYear, state.currentUnit, tableId});
    QSqlQuery insert = sql::prepare(db, QStringLiteral("INSERT INTO %1 (hospital, data, year, "
                                                       "\"table\", \"column\", \"row\") VALUES "
                                                       "(?, ?, ?, ?, ?, ?)")
                                            .arg(table));
    for (const TableFigure& f : figures)
        if (f.value != 0)
            sql::run(insert,
                     {state.currentUnit, f.value, state.workingYear, tableId, f.column, f.row});
    transaction.commit();
}

} // namespace kds
