#pragma once

#include "office/tabulardocument.h"
#include "office/xlsxworkbookwriter.h"

#include <QString>

namespace kds {

struct IndicatorGrid;
struct IndicatorValues;

// The indicator grid as "Печать" hands it over. The workbook: the caption in (1, 1), the set's
// name in (2, 1), grid cell (row r, column c) from 0 on sheet cell (r + 4, c + 2); computed
// values as numbers shown with the grid's decimals and suffix, values left as text as text;
// column widths and row heights of the grid, lines around every cell, the titles row on
// every printed page.
XlsxWorkbookWriter indicatorWorkbook(const QString& caption, const QString& setName,
                                     const IndicatorGrid& grid, const IndicatorValues& values);

// The document: the caption and the set's name, then the grid as a table whose columns are as
// wide as their texts need, on a landscape page when the grid is wider than a portrait one.
TabularDocument indicatorDocument(const QString& caption, const QString& setName,
                                  const IndicatorGrid& grid, const IndicatorValues& values);

// The number format that shows a value with its decimals and the text after it: "0.00",
// "0.0\" ‰\"".
QString shownNumberFormat(int decimals, const QString& suffix);

} // namespace kds
