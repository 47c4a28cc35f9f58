#pragma once

#include "office/xlsxworkbookwriter.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace kds {

// The values of one worksheet as read: a text (QString), a number (double) or a truth value
// (bool) per cell. Rows and columns count from 1.
struct XlsxSheetValues {
    QString name;
    QMap<std::pair<int, int>, QVariant> cells;
    std::vector<XlsxRange> merges;
    // The first cell below and right of the frozen panes, when the sheet has them.
    std::optional<std::pair<int, int>> frozenAt;
    // Widths of the columns set in the sheet (character units; columns past 1024 left out)
    // and heights of the rows given a height of their own (points).
    QMap<int, double> columnWidths;
    QMap<int, double> rowHeights;

    // An invalid QVariant for an empty cell.
    QVariant value(int row, int column) const { return cells.value({row, column}); }
    // Text as stored; a number in general format with "." as the decimal separator.
    QString text(int row, int column) const;
};

// Reads the cell values of a workbook (.xlsx): the ones we write and the ones a spreadsheet
// application saves (shared strings, inline strings, numbers, formula results). Legacy .xls
// workbooks are converted on opening when LibreOffice is installed.
class XlsxReader {
public:
    // Throws KdsError with the reason when the file cannot be read.
    static XlsxReader open(const QString& path);

    QStringList sheetNames() const;
    int sheetCount() const { return int(m_sheets.size()); }
    const XlsxSheetValues& sheet(int index) const;
    // The sheet whose name equals the text ignoring letter case, or nullptr.
    const XlsxSheetValues* findSheet(const QString& name) const;

private:
    std::vector<XlsxSheetValues> m_sheets;
};

// "AB12" -> (12, 28); nullopt for anything else.
std::optional<std::pair<int, int>> parseCellReference(const QString& reference);

} // namespace kds
