#pragma once

#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>

namespace kds {

// One cell start of a table grid with the area it covers, all 1-based grid positions.
struct DocxGridCell {
    QString text;
    int row = 0;
    int column = 0;
    int lastRow = 0;
    int lastColumn = 0;
    bool operator==(const DocxGridCell&) const = default;
};

// The grid of a table as drawn: horizontal spans (gridSpan, hMerge) and vertical merges
// (vMerge) resolved into areas.
struct DocxTableGrid {
    int rowCount = 0;
    int columnCount = 0;
    QList<DocxGridCell> cells; // row by row, left to right
    // The cell that starts at (row, column), or nullptr when the position is empty or covered.
    const DocxGridCell* startingAt(int row, int column) const;
};

// A table of an open document. It refers into the document's content, so it is valid as long
// as the document it came from. Rows are 1-based; a cell is addressed, as the word processor
// does, by its row and its place among the cells of that row (1-based).
class DocxTable {
public:
    DocxTable() = default;

    int rowCount() const;
    // The columns of the table's grid.
    int columnCount() const;
    int cellCount(int row) const;

    // The cell's paragraphs joined by '\r', without the cell-end marks. Throws KdsError for a
    // position the table does not have or one covered by a cell merged from above.
    QString cellText(int row, int column) const;
    // Replaces the cell's content by the text, keeping the first paragraph's properties and
    // the first run's character formatting.
    void setCellText(int row, int column, const QString& text);

    // Appends a row made like the last one (same cells and formatting) holding the texts.
    void appendRow(const QStringList& texts);

    DocxTableGrid grid() const;

private:
    friend class DocxDocument;
    DocxTable(const QDomElement& table, int number) : m_table(table), m_number(number) {}
    QDomElement row(int row) const;
    QDomElement cell(int row, int column) const;

    QDomElement m_table;
    int m_number = 0;
};

} // namespace kds
