/*
 * Reads and stores the font, text, code and sizes of one title cell, and converts between a row
 * height and a count of text lines. readTitleSizes supplies what the editor starts from, and
 * storeTitleEdit writes the result back to the titles, rows and columns tables. titleTextLines and
 * titleRowHeight use the same factor, so a height made from a line count gives that count again.
 */
#include "table/titleedit.h"

#include "common/textutil.h"
#include "storage/sql.h"

#include <QLocale>
#include <QSqlQuery>
#include <cmath>

namespace kds {

int titleTextLines(double height, int fontSize)
{
    // Keeps the division below from a zero or negative size.
    if (fontSize <= 0)
        return 0;
    return int(std::lround(height / (fontSize * kTitleLineFactor)));
}

double titleRowHeight(int lines, int fontSize)
{
    return std::round(lines * fontSize * kTitleLineFactor * 100.0) / 100.0;
}

QString titleLayoutCode(QChar vertical, QChar horizontal, bool turned, int indent)
{
    // The order is the one TitleTextCode::parse reads: 'C', 'R', turned and 12 give "CR19", the
    // indent being cut to one digit.
    return QString(vertical) + horizontal + (turned ? u'1' : u'0')
           + QChar(u'0' + qBound(0, indent, 9));
}

TitleSizes readTitleSizes(const QSqlDatabase& main, int tableId, int column, int row)
{
    TitleSizes sizes;
    const QVariant height = sql::scalar(
        main, QStringLiteral("SELECT height FROM rows WHERE \"table\" = ? AND \"row\" = ?"),
        {tableId, row});
    if (height.isValid() && !height.isNull())
        sizes.rowHeight = height.toDouble();
    const QVariant width = sql::scalar(
        main, QStringLiteral("SELECT width FROM columns WHERE \"table\" = ? AND \"column\" = ?"),
        {tableId, column});
    if (width.isValid() && !width.isNull())
        sizes.columnWidth = width.toDouble();
    return sizes;
}

void storeTitleEdit(const QSqlDatabase& main, int tableId, const TitleEdit& edit)
{
    const TitleRecord& t = edit.title;
    Transaction transaction(main);
    sql::exec(main,
              QStringLiteral("UPDATE titles SET fontname = ?, fontsize = ?, fontbold = ?, "
                             "fontitalic = ?, tchars = ?, txt = ? WHERE \"table\" = ? AND "
                             "\"column\" = ? AND \"row\" = ?"),
              {t.fontName, t.fontSize, t.bold ? 1 : 0, t.italic ? 1 : 0, t.tchars,
               shownToStored(t.text), tableId, t.column, t.row});
    // An UPDATE adds no record, so a layout row without one keeps having no stored height; the
    // column width below behaves the same.
    if (edit.textLines > 0)
        sql::exec(main,
                  QStringLiteral("UPDATE rows SET height = ? WHERE \"table\" = ? AND \"row\" = ?"),
                  {titleRowHeight(edit.textLines, t.fontSize), tableId, t.row});
    bool isNumber = false;
    const double width = QLocale::c().toDouble(edit.columnWidth.trimmed(), &isNumber);
    if (isNumber && std::isfinite(width))
        sql::exec(main,
                  QStringLiteral("UPDATE columns SET width = ? WHERE \"table\" = ? AND "
                                 "\"column\" = ?"),
                  {std::round(width * 100.0) / 100.0, tableId, t.column});
    transaction.commit();
}

} // namespace kds
