/*
 * Loads a table's structure from the database and turns it into pixel geometry with positioned
 * title boxes. loadTableLayout drives the work: the table's record comes first, because its id,
 * counts and fixed sizes steer the other queries, then column widths and row heights, then the
 * titles. Titles must come last, since addTitle computes rectangles from the widths and heights
 * already in the layout. The layout object is the shared state, and it also remembers which merged
 * regions already have a box. Failures leave as KdsError, either with their own text or wrapped in
 * a message that names the table.
 */
#include "table/tablelayout.h"

#include "common/kdserror.h"
#include "common/tablelimits.h"
#include "common/textutil.h"
#include "storage/sql.h"

#include <QSqlQuery>
#include <cmath>
#include <optional>

namespace kds {

// The colon appears only when the start and end cells differ, and addTitle relies on that to
// recognise a merged region. Rows 2..2 and columns 3..5 give "R2C3:R2C5"; a single cell gives
// "R2C3".
QString TitleRecord::regionKey() const
{
    QString key = QStringLiteral("R%1C%2").arg(unionSr).arg(unionSc);
    if (unionSr != unionEr || unionSc != unionEc)
        key += QStringLiteral(":R%1C%2").arg(unionEr).arg(unionEc);
    return key;
}

QString TitleBox::address() const
{
    return QStringLiteral("%1,%2").arg(title.column).arg(title.row);
}

// An index outside the array counts as size 0 instead of failing, so edge and span sums can run
// past the loaded columns.
int TableLayout::width(int column) const
{
    return column >= 1 && column < widths.size() ? widths.at(column) : 0;
}

int TableLayout::height(int row) const
{
    return row >= 1 && row < heights.size() ? heights.at(row) : 0;
}

// Each column takes its width plus one pixel of grid line, after the line at the outer edge. With
// widths 50 and 30, left(0) is 1, left(1) is 52 and left(2) is 83.
int TableLayout::left(int n) const
{
    int edge = 1;
    for (int i = 1; i <= n; ++i)
        edge += width(i) + 1;
    return edge;
}

int TableLayout::top(int n) const
{
    int edge = 1;
    for (int j = 1; j <= n; ++j)
        edge += height(j) + 1;
    return edge;
}

// Adds only the lines between the columns, not those around the span: three columns of 50 give 2 +
// 150 = 152.
int TableLayout::spanWidth(int firstColumn, int lastColumn) const
{
    int total = lastColumn - firstColumn;
    for (int i = firstColumn; i <= lastColumn; ++i)
        total += width(i);
    return total;
}

int TableLayout::spanHeight(int firstRow, int lastRow) const
{
    int total = lastRow - firstRow;
    for (int j = firstRow; j <= lastRow; ++j)
        total += height(j);
    return total;
}

// The first step is integer division and drops its fraction; only the second rounds. A stored 75
// gives 100 at the default densities, while at windowDpi 120 it becomes 60 and then 80.
int TableLayout::toPixels(int stored, int windowDpi, int screenDpi)
{
    const int designUnits = stored * 96 / windowDpi;
    return static_cast<int>(std::lround(designUnits * static_cast<double>(screenDpi) / 72.0));
}

// Needs widths, heights and the table record filled in beforehand. A merged region may be stored
// under several of its cells; the first record to arrive makes the box and the rest are dropped.
// Single cells are not checked for repeats.
void TableLayout::addTitle(const TitleRecord& title, TitleBlock block)
{
    const QString key = title.regionKey();
    if (key.contains(QLatin1Char(':'))) {
        if (drawnRegions.contains(key))
            return;
        drawnRegions << key;
    }
    TitleBox box;
    box.title = title;
    box.block = block;
    // The position comes from the title's own cell, the size below from its merged region.
    int x = left(title.column - 1);
    int y = top(title.row - 1);
    // Moves the box from table to block coordinates. With 3 fixed rows, a title in row 4 gets
    // top(3) - top(3) = 0.
    if (block == TitleBlock::RowTitles)
        y -= top(table.fixrows);
    if (block == TitleBlock::Header)
        x -= left(table.fixcols);
    box.rect = QRect(x, y, spanWidth(title.unionSc, title.unionEc),
                     spanHeight(title.unionSr, title.unionEr));
    // The span lets covers() match a box against a layout index: rows for row titles, columns for
    // the header.
    switch (block) {
    case TitleBlock::Corner:
        box.spanFirst = box.spanLast = title.column;
        break;
    case TitleBlock::RowTitles:
        box.spanFirst = title.unionSr;
        box.spanLast = title.unionEr;
        break;
    case TitleBlock::Header:
        box.spanFirst = title.unionSc;
        box.spanLast = title.unionEc;
        break;
    }
    boxes << box;
}

namespace {

// The condition is pasted into the statement, so callers pass fixed text and bind their values
// separately. Only the first matching record is used.
std::optional<TableRecord> tableRecordWhere(const QSqlDatabase& main, const QString& where,
                                            const QVariantList& values)
{
    QSqlQuery q = sql::exec(main,
                            QStringLiteral("SELECT ident, tablen, colcount, rowcount, fixcols, "
                                           "fixrows, floattype, scan FROM tables WHERE %1")
                                .arg(where),
                            values);
    if (!sql::next(q))
        return std::nullopt;
    TableRecord t;
    t.ident = q.value(0).toInt();
    t.tableNumber = q.value(1).toString();
    t.colcount = q.value(2).toInt();
    t.rowcount = q.value(3).toInt();
    t.fixcols = q.value(4).toInt();
    t.fixrows = q.value(5).toInt();
    t.floattype = q.value(6).toInt() != 0;
    t.scan = q.value(7).toInt();
    // A damaged structure database can hold any size; the layout's arrays follow it.
    checkTableSize(t.colcount, t.rowcount, t.tableNumber);
    // A negative count of fixed columns or rows goes through the same check, passed as an
    // impossible size of -1 by -1.
    if (t.fixcols < 0 || t.fixrows < 0)
        checkTableSize(-1, -1, t.tableNumber);
    return t;
}

// Failures whose text the window shows as it is; any other is wrapped.
class LayoutError : public KdsError {
public:
    using KdsError::KdsError;
};

// Throws LayoutError so that loadTableLayout lets this text through without wrapping it.
TableRecord readFormTableRecord(const QSqlDatabase& main, int formId, const QString& tableNumber)
{
    const std::optional<TableRecord> t =
        tableRecordWhere(main, QStringLiteral("form = ? AND tablen = ?"), {formId, tableNumber});
    if (!t)
        throw LayoutError(QStringLiteral("Таблица не определена!"));
    return *t;
}

// Sizes are read as whole numbers, then turned into pixels.
QList<int> readSizes(const QSqlDatabase& main, const TableRecord& t, bool columns)
{
    const int count = columns ? t.colcount : t.rowcount;
    // One extra element lets the stored 1-based index be used directly. Columns or rows without a
    // record keep size 0.
    QList<int> sizes(qMax(count, 0) + 1, 0);
    const QString statement =
        columns ? QStringLiteral("SELECT \"column\", width FROM columns WHERE \"table\" = ? "
                                 "ORDER BY \"column\"")
                : QStringLiteral(
                    "SELECT \"row\", height FROM rows WHERE \"table\" = ? ORDER BY \"row\"");
    QSqlQuery q = sql::exec(main, statement, {t.ident});
    while (sql::next(q)) {
        const int n = q.value(0).toInt();
        // Must precede the write to sizes[n], which would otherwise fall outside the array or into
        // the unused element 0.
        if (n < 1 || n > count) {
            throw LayoutError(
                QStringLiteral("Ошибка: индекс %1 %2 выходит за границы массива "
                               "(1..%3). Таблица: %4, ID: %5")
                    .arg(columns ? QStringLiteral("колонки") : QStringLiteral("строки"))
                    .arg(n)
                    .arg(count)
                    .arg(t.tableNumber)
                    .arg(t.ident));
        }
        // Rounding here, before the conversion, affects the result: 10.5 becomes 11 and then 15
        // pixels, while converting 10.5 directly would give 14.
        const int stored = static_cast<int>(std::lround(q.value(1).toDouble()));
        sizes[n] = TableLayout::toPixels(stored);
    }
    return sizes;
}

// Reads by position, so both SELECT statements on titles must list the same twelve columns in this
// order.
TitleRecord titleFromQuery(const QSqlQuery& q)
{
    TitleRecord t;
    t.column = q.value(0).toInt();
    t.row = q.value(1).toInt();
    t.unionSc = q.value(2).toInt();
    t.unionSr = q.value(3).toInt();
    t.unionEc = q.value(4).toInt();
    t.unionEr = q.value(5).toInt();
    t.fontName = q.value(6).toString();
    t.fontSize = q.value(7).toInt();
    t.bold = q.value(8).toInt() != 0;
    t.italic = q.value(9).toInt() != 0;
    t.tchars = q.value(10).toString();
    t.text = storedToShown(q.value(11).toString());
    return t;
}

// Runs one query per block, and the passes share the layout's list of drawn regions, so a region
// met in an earlier pass is not drawn again. Titles beyond both the fixed columns and the fixed
// rows match no pass and get no box.
void readTitles(const QSqlDatabase& main, TableLayout& layout)
{
    struct Pass {
        TitleBlock block;
        const char* where;
    };
    // In each condition the column placeholder must stay ahead of the row one, because fixcols is
    // bound before fixrows. With 2 fixed columns and 3 fixed rows, a title at column 1, row 5 is a
    // row title.
    static const Pass passes[] = {
        {TitleBlock::Corner, "\"column\" <= ? AND \"row\" <= ?"},
        {TitleBlock::RowTitles, "\"column\" <= ? AND \"row\" > ?"},
        {TitleBlock::Header, "\"column\" > ? AND \"row\" <= ?"},
    };
    for (const Pass& pass : passes) {
        QSqlQuery q = sql::exec(
            main,
            QStringLiteral("SELECT \"column\", \"row\", union_sc, union_sr, union_ec, union_er, "
                           "fontname, fontsize, fontbold, fontitalic, tchars, txt FROM titles "
                           "WHERE \"table\" = ? AND %1 ORDER BY \"column\", \"row\"")
                .arg(QLatin1String(pass.where)),
            {layout.table.ident, layout.table.fixcols, layout.table.fixrows});
        while (sql::next(q))
            layout.addTitle(titleFromQuery(q), pass.block);
    }
}

} // namespace

// Throws a plain KdsError, since LayoutError matters only to the handlers in loadTableLayout.
TableRecord readTableRecord(const QSqlDatabase& main, int tableId)
{
    const std::optional<TableRecord> t =
        tableRecordWhere(main, QStringLiteral("ident = ?"), {tableId});
    if (!t)
        throw KdsError(QStringLiteral("Таблица не определена!"));
    return *t;
}

QString tableNumberOfId(const QSqlDatabase& main, int tableId)
{
    return sql::scalar(main, QStringLiteral("SELECT tablen FROM tables WHERE ident = ?"), {tableId})
        .toString();
}

int tableIdOfNumber(const QSqlDatabase& main, int formId, const QString& tableNumber)
{
    return sql::scalar(main,
                       QStringLiteral("SELECT ident FROM tables WHERE form = ? AND tablen = ?"),
                       {formId, tableNumber})
        .toInt();
}

// Unlike readTitles, takes titles from the whole table and keeps repeated records of a merged
// region; the caller decides which to drop.
QList<TitleRecord> readTitleRecords(const QSqlDatabase& main, int tableId)
{
    QSqlQuery q = sql::exec(
        main,
        QStringLiteral("SELECT \"column\", \"row\", union_sc, union_sr, union_ec, union_er, "
                       "fontname, fontsize, fontbold, fontitalic, tchars, txt FROM titles WHERE "
                       "\"table\" = ? ORDER BY \"column\", \"row\""),
        {tableId});
    QList<TitleRecord> titles;
    while (sql::next(q))
        titles << titleFromQuery(q);
    return titles;
}

QString tableOpenFailure(const TableRecord& table, const QString& failure)
{
    return QStringLiteral("Ошибка при открытии таблицы \"%1\" (ID: %2):\n%3\n\n"
                          "Проверьте целостность данных в базе данных.")
        .arg(table.tableNumber)
        .arg(table.ident)
        .arg(failure);
}

TableLayout loadTableLayout(const QSqlDatabase& main, int formId, const QString& tableNumber)
{
    TableLayout layout;
    // Set before reading so that a failure while fetching the record can still name the table; the
    // ID in that message is then 0.
    layout.table.tableNumber = tableNumber;
    try {
        layout.table = readFormTableRecord(main, formId, tableNumber);
        layout.widths = readSizes(main, layout.table, true);
        layout.heights = readSizes(main, layout.table, false);
        readTitles(main, layout);
    } catch (const LayoutError&) {
        // This handler must stay ahead of the next one: LayoutError derives from KdsError and
        // would otherwise be wrapped too.
        throw;
    } catch (const KdsError& e) {
        throw KdsError(tableOpenFailure(layout.table, e.message()));
    }
    return layout;
}

} // namespace kds
