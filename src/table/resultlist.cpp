/*
 * Turns the content of a result list into a text document, a PDF or a workbook, and shows the
 * file. Document and PDF share resultListDocument, which lays the entries out as tab-joined table
 * lines; the workbook is built separately, cell by cell. The show functions pass the caption on as
 * title or file name and return the path of what they wrote.
 */
#include "table/resultlist.h"

#include "office/documentviewer.h"
#include "office/officesettings.h"
#include "office/sheetprintlayout.h"

#include <algorithm>

namespace kds {

QStringList splitListLine(const QString& line, LineSplit split)
{
    // A header line gets an empty entry, so its text lands in the second column: "Form 1" gives
    // {"", "Form 1"}.
    if (split == LineSplit::ErrorList && !line.contains(QLatin1Char('\t')))
        return {QString(), line};
    return line.split(QLatin1Char('\t'));
}

QStringList messagePieces(const QString& message)
{
    QString text = message;
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    static const QString separator = QStringLiteral(" - ");
    QStringList pieces;
    qsizetype from = 0;
    // Each piece keeps its separator, so joining the pieces gives the text back: "A - B - C"
    // becomes "A - ", "B - ", "C".
    for (qsizetype at = text.indexOf(separator); at >= 0; at = text.indexOf(separator, from)) {
        pieces << text.mid(from, at + separator.size() - from);
        from = at + separator.size();
    }
    // A text ending in the separator adds no empty last piece, but an empty message still yields
    // one empty piece, so the result has at least one element.
    if (from < text.size() || pieces.isEmpty())
        pieces << text.mid(from);
    return pieces;
}

TabularDocument resultListDocument(const ResultList& list)
{
    TabularDocument doc;
    // Long control texts beside short figures: equal columns would wrap the texts.
    doc.fitColumns = true;
    doc.paragraphs << QStringList{list.caption} << messagePieces(list.message);
    doc.tableLines << list.headings.join(QLatin1Char('\t'));
    for (const QStringList& line : list.lines)
        doc.tableLines << line.join(QLatin1Char('\t'));
    return doc;
}

XlsxWorkbookWriter resultListWorkbook(const ResultList& list)
{
    XlsxWorkbookWriter book;
    XlsxSheet& sheet = book.addSheet();
    sheet.setText(1, 1, list.caption);
    sheet.setText(2, 1, list.message);
    // A message of several lines gets the height to show them.
    const qsizetype lines = QString(list.message)
                                .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                .count(QLatin1Char('\n'))
                            + 1;
    if (lines > 1) {
        // 15 points for each line: a message with two line feeds has 3 lines and gets 45.
        sheet.setRowHeight(2, 15.0 * double(lines));
        sheet.format(2, 1).vertical = XlsxVertical::Top;
    }
    // Longest text per column, headings included. The column width is that length plus 2, held
    // between 8.43 and 80: 20 characters give 22, 3 give 8.43, 100 give 80.
    QList<qsizetype> widths;
    const auto put = [&](int row, int column, const QString& text) {
        sheet.setText(row, column, text);
        // The table starts in sheet column 2, which has index 0 here. The list grows as needed, so
        // a line may have more fields than there are headings.
        const qsizetype index = column - 2;
        if (widths.size() <= index)
            widths.resize(index + 1, 0);
        widths[index] = std::max(widths[index], text.size());
    };
    for (qsizetype c = 0; c < list.headings.size(); ++c) {
        put(3, int(c) + 2, list.headings.at(c));
        sheet.format(3, int(c) + 2).bold = true;
    }
    for (qsizetype r = 0; r < list.lines.size(); ++r)
        for (qsizetype c = 0; c < list.lines.at(r).size(); ++c)
            put(int(r) + 4, int(c) + 2, list.lines.at(r).at(c));
    // The columns as wide as their texts, within reason.
    for (qsizetype c = 0; c < widths.size(); ++c)
        sheet.setColumnWidth(int(c) + 2, std::clamp(double(widths.at(c)) + 2, 8.43, 80.0));
    setSheetPrintLayout(sheet, list.caption, std::pair{3, 3});
    return book;
}

QString showResultListDocument(const ResultList& list)
{
    return showTabularDocument(resultListDocument(list), list.caption);
}

QString showResultListPdf(const ResultList& list)
{
    return showTabularPdf(resultListDocument(list), list.caption);
}

QString showResultListWorkbook(const ResultList& list)
{
    const QString path = newOutputFile(list.caption, QStringLiteral("xlsx"));
    // The workbook must be on disk before the viewer is given its path.
    resultListWorkbook(list).save(path);
    documentViewer().show(path);
    return path;
}

} // namespace kds
