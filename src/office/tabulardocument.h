#pragma once

#include "office/docxdocument.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kds {

// The document the lists of the system are handed over in: paragraphs of text, then one
// formatted table made of tab-separated lines (a line's fields are its cells).
struct TabularDocument {
    QList<QStringList> paragraphs; // each paragraph given as its pieces
    QStringList tableLines;
    bool headingRow = true;  // the first line is the table's heading
    bool fitColumns = false; // columns sized to their texts instead of equal
    bool landscape = false;
};

DocxDocument buildTabularDocument(const TabularDocument& content);
// Writes the document as a new file of the output folder, named after the stem, and shows it
// to the user. Returns the file's path.
QString showTabularDocument(const TabularDocument& content, const QString& stem);
// The same written, then converted to PDF beside it, and the PDF shown. Returns the PDF's path.
QString showTabularPdf(const TabularDocument& content, const QString& stem);

} // namespace kds
