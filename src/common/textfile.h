#pragma once

#include <QString>
#include <QStringList>

// Text files of the system: Windows-1251 with CR LF line ends.
namespace kds::textfile {

// Splits on CR LF, and also on a lone LF or CR, so files edited elsewhere still read.
// A final line end does not produce an empty last line. Throws KdsError when unreadable.
QStringList readLines(const QString& path);
QString readText(const QString& path);

// Writes through a temporary file, so a failed write never leaves half a file. Each line gets
// CR LF. Throws KdsError naming the file on failure.
void writeLines(const QString& path, const QStringList& lines);
void writeText(const QString& path, const QString& text);

QStringList splitLines(const QString& text);

} // namespace kds::textfile
