#pragma once

#include <QString>

#include "office/xlsxworkbookwriter.h"
#include <optional>
#include <utility>

namespace kds {

// The page setup every sheet the program writes gets from its layout, so a table prints as a
// statistician reads it: landscape when the used range is wider than tall, one page wide, the
// title rows (first and last sheet row) on every page, the print area the used range, narrow
// margins, the caption in the header and "Страница N из M" in the footer. The table may
// reach beyond the cells used (empty rows of a form); its end then extends the range.
XlsxPageSetup sheetPrintLayout(const XlsxSheet& sheet, const QString& caption,
                               std::optional<std::pair<int, int>> titleRows = std::nullopt,
                               std::optional<std::pair<int, int>> tableEnd = std::nullopt);
void setSheetPrintLayout(XlsxSheet& sheet, const QString& caption,
                         std::optional<std::pair<int, int>> titleRows = std::nullopt,
                         std::optional<std::pair<int, int>> tableEnd = std::nullopt);

// The range's size on paper, in points.
double sheetWidthPoints(const XlsxSheet& sheet, const XlsxRange& range);
double sheetHeightPoints(const XlsxSheet& sheet, const XlsxRange& range);

} // namespace kds
