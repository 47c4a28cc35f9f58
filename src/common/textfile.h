#pragma once

#include <QString>
#include <QStringList>

// Text files of the system: Windows-1251 with CR LF line ends.
namespace kds::textfile {

// Splits on CR LF, and also on a lone LF or CR, so files edited elsewhere still read.
// A final line end does not produce an empty last line. Throws KdsError when unreadable.
QStringList readLines(const QString& path);
// readLines() of a file that must be Windows-1251 text: one with a byte-order mark, UTF-16,
// UTF-8 or KOI8-R text is refused with a message that says so.
QStringList readCp1251Lines(const QString& path);
QString readText(const QString& path);

// How far a write waits for the disk. Synced (the default) returns only when the data is on
// the disk. Batch still replaces the file whole by renaming a finished temporary file over
// it, but leaves the flush to the system: for the many files of a batch that can be written
// again from the databases, where one flush per file would cost far more than the writing.
enum class Durability { Synced, Batch };

// Who may read a written file. OwnerOnly is for files that hold a secret: the new file is
// readable and writable by its owner alone before its first byte is written, whatever the
// umask, and a later write of any kind keeps it so.
enum class Access { Default, OwnerOnly };

// Writes through a temporary file, so a failed write never leaves half a file. Each line gets
// CR LF. Throws KdsError naming the file on failure.
void writeLines(const QString& path, const QStringList& lines,
                Durability durability = Durability::Synced);
void writeText(const QString& path, const QString& text, Durability durability = Durability::Synced,
               Access access = Access::Default);

QStringList splitLines(const QString& text);

} // namespace kds::textfile
