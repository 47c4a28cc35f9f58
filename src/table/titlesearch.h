#pragma once

#include "table/tablelayout.h"

#include <QString>

namespace kds {

// The next row title or graph title after box `after` (-1: from the start) whose text holds
// `text`, ignoring letter case and line breaks; the search goes round to the first box again.
// -1 when no title holds it.
int findTitleBox(const TableLayout& layout, const QString& text, int after);

} // namespace kds
