#pragma once

#include <QList>
#include <QRect>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace kds {

// The `tables` row of the table on screen.
struct TableRecord {
    int ident = 0;
    QString tableNumber;
    int colcount = 0;
    int rowcount = 0;
    int fixcols = 0;
    int fixrows = 0;
    bool floattype = false;
    int scan = 0;
};

// One `titles` row, its text with ':' restored.
struct TitleRecord {
    int column = 0;
    int row = 0;
    int unionSc = 0;
    int unionSr = 0;
    int unionEc = 0;
    int unionEr = 0;
    QString fontName;
    int fontSize = 10;
    bool bold = false;
    bool italic = false;
    QString tchars = QStringLiteral("CC00");
    QString text;

    // "R<sr>C<sc>" for one cell, "R<sr>C<sc>:R<er>C<ec>" for a merged region.
    QString regionKey() const;
};

// The three blocks of title boxes around the data grid.
enum class TitleBlock { Corner, RowTitles, Header };

// One drawn title: its record, its block, its rectangle relative to the block and its span
// (layout rows for row titles, layout columns for the header, its column for the corner).
struct TitleBox {
    TitleRecord title;
    TitleBlock block = TitleBlock::Corner;
    QRect rect;
    int spanFirst = 0;
    int spanLast = 0;
    // "column,row"
    QString address() const;
    bool covers(int layoutIndex) const
    {
        return layoutIndex >= spanFirst && layoutIndex <= spanLast;
    }
};

// The pixel geometry of a table: sizes by layout column and row, edges, spans, and the title
// boxes of a build. Index 0 of the size arrays is unused.
class TableLayout {
public:
    TableRecord table;
    QList<int> widths;  // pixels, by layout column 1..colcount
    QList<int> heights; // pixels, by layout row 1..rowcount
    QList<TitleBox> boxes;
    QStringList drawnRegions;

    // Left edge of layout column n + 1: 1 + sum of (w(i) + 1) for i = 1..n.
    int left(int n) const;
    // Top edge of layout row n + 1.
    int top(int n) const;
    int spanWidth(int firstColumn, int lastColumn) const;
    int spanHeight(int firstRow, int lastRow) const;
    int width(int column) const;
    int height(int row) const;

    int dataColumns() const { return table.colcount - table.fixcols; }
    int dataRows() const { return table.rowcount - table.fixrows; }

    // Pixel size of a stored size at the given window and screen pixels per inch.
    static int toPixels(int stored, int windowDpi = 96, int screenDpi = 96);
    // Adds a title to the block of its pass unless its merged region is drawn already.
    void addTitle(const TitleRecord& title, TitleBlock block);
};

// Reads the layout of table `tableNumber` of form `formId`. Throws KdsError with the message
// the window shows: "Таблица не определена!", the column or row index messages, or any
// other failure as a wrapped build message.
TableLayout loadTableLayout(const QSqlDatabase& main, int formId, const QString& tableNumber);

// The `tables` row of the table `tableId`; throws KdsError "Таблица не определена!" when
// there is none.
TableRecord readTableRecord(const QSqlDatabase& main, int tableId);

// The number ("(1000)") of the table `tableId`, empty when there is none.
QString tableNumberOfId(const QSqlDatabase& main, int tableId);
// The id of table `tableNumber` of form `formId`, 0 when there is none.
int tableIdOfNumber(const QSqlDatabase& main, int formId, const QString& tableNumber);

// Every `titles` record of the table in column, then row order, texts with ':' restored.
QList<TitleRecord> readTitleRecords(const QSqlDatabase& main, int tableId);

// Text of a failure while building, around the failure's own text.
QString tableOpenFailure(const TableRecord& table, const QString& failure);

} // namespace kds
