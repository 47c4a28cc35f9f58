/*
 * Builds a word-processor document from paragraphs and tab-separated lines, saves it under a new
 * name in the output folder and opens it in the viewer, either as it is or as a PDF. Saving comes
 * first because the viewer and the converter are given a path, not the document object.
 */
#include "office/tabulardocument.h"

#include "office/documentviewer.h"
#include "office/officesettings.h"
#include "office/pdfexport.h"

namespace kds {

DocxDocument buildTabularDocument(const TabularDocument& content)
{
    DocxDocument document = DocxDocument::createBlank();
    if (content.landscape)
        document.setOrientation(1, PageOrientation::Landscape);
    for (const QStringList& pieces : content.paragraphs)
        document.appendParagraph(pieces);
    if (!content.tableLines.isEmpty()) {
        QList<QStringList> rows;
        // Empty fields are kept, so two tabs in a row make an empty cell and later columns stay
        // aligned.
        for (const QString& line : content.tableLines)
            rows << line.split(QLatin1Char('\t'));
        DocxTableLook look;
        look.headingRow = content.headingRow;
        look.fitColumns = content.fitColumns;
        document.appendTable(rows, look);
    }
    return document;
}

QString showTabularDocument(const TabularDocument& content, const QString& stem)
{
    const QString path = newOutputFile(stem, QStringLiteral("docx"));
    buildTabularDocument(content).saveAs(path);
    documentViewer().show(path);
    return path;
}

QString showTabularPdf(const TabularDocument& content, const QString& stem)
{
    const QString path = newOutputFile(stem, QStringLiteral("docx"));
    buildTabularDocument(content).saveAs(path);
    // When the conversion throws, nothing is shown and the saved .docx stays in the folder.
    const QString pdf = writePdfBeside(path);
    documentViewer().show(pdf);
    return pdf;
}

} // namespace kds
