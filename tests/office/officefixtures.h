#pragma once

#include <QString>

namespace kds::test {

// A template like the printed forms: table 1 a 3 x 3 grid whose cells carry their own
// formatting (Arial 14 bold, centred), table 2 a header with a cell spanning three columns
// and one merged down to the last row.
void writeFormTemplate(const QString& path);

// A document as the print for the report makes it: a filled table, a second section with the
// protocol, headers with page numbers, read-only protection with the password.
inline const QString kProtectionPassword = QStringLiteral("abcdefghijk");
void writeReportDocument(const QString& templatePath, const QString& path);

// A workbook laid out like a table output: merged title, formats, frozen panes, two sheets.
void writeTableWorkbook(const QString& path);

} // namespace kds::test
