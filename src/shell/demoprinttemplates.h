#pragma once

#include <QSqlDatabase>
#include <QString>

namespace kds::demo {

// Writes a print template (<form>.docx) and its mapping file (<form>.txt) into the forms folder
// for every form of the structure database: per table of the form a heading and a table with
// the row titles and numbers down the left, the graph numbers along the top and an empty cell
// for every figure, so every print command works on the demo.
void writeDemoPrintTemplates(const QSqlDatabase& main, const QString& formsDir);

} // namespace kds::demo
