#pragma once

#include <QString>
#include <QStringList>

namespace kds::test {

// The rows of a statement on the server database of the URI, each row's values joined by a
// tab, as rowsOf() gives a file's. The statement names the tables of the schema (such as
// "y2024_l0") as a year's files name theirs.
QStringList serverRowsOf(const QString& uri, const QString& schema, const QString& statement);

} // namespace kds::test
