#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace kds {

class XlsxSheet;
struct XlsxPageSetup;

// The page setup every sheet the program writes gets from its layout, so a table prints as a
// statistician reads it: landscape when the used range is wider than tall, one page wide, the
// title rows (first and last sheet row) on every page, the print area the used range, narrow
// margins, the caption in the header and "Страница N из M" in the footer.
XlsxPageSetup sheetPrintLayout(const XlsxSheet& sheet, const QString& caption,
                               std::optional<std::pair<int, int>> titleRows = std::nullopt);
void setSheetPrintLayout(XlsxSheet& sheet, const QString& caption,
                         std::optional<std::pair<int, int>> titleRows = std::nullopt);

// The used range's size on paper, in points.
double sheetWidthPoints(const XlsxSheet& sheet);
double sheetHeightPoints(const XlsxSheet& sheet);

} // namespace kds
