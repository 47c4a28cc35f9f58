#pragma once

#include "office/tabulardocument.h"
#include "office/xlsxworkbookwriter.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kds {

// What the list window holds: its caption, message line, column titles and entries (each the
// entry followed by its sub-items).
struct ResultList {
    QString caption;
    QString message;
    QStringList headings;
    QList<QStringList> lines;
};

// How the lines a caller hands over are split. Fields: the text before the first tab is the
// entry, each further field a sub-item. ErrorList: as Fields, but a line without a tab (a
// header of the error list) leaves the entry empty and shows its text as the first sub-item.
enum class LineSplit { Fields, ErrorList };
QStringList splitListLine(const QString& line, LineSplit split);

// The message line as the word processor got it: line feeds and carriage returns removed, in
// pieces each ending after a " - " separator.
QStringList messagePieces(const QString& message);

// The document of "В Word": the caption, the message line, then the heading and the lines as
// one formatted table.
TabularDocument resultListDocument(const ResultList& list);
// The workbook of "В Excel": (1, 1) the caption, (2, 1) the message, row 3 the headings from
// column 2 on, from row 4 one line per row with its entry in column 2.
XlsxWorkbookWriter resultListWorkbook(const ResultList& list);

// Write the output as a new file and show it; return the file's path.
QString showResultListDocument(const ResultList& list);
QString showResultListWorkbook(const ResultList& list);
QString showResultListPdf(const ResultList& list);

} // namespace kds
