#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Files that come from outside (exchange files, form definitions, control files, documents)
// are read through here: only regular files, never larger than the bound, so that a FIFO or a
// device does not block or fill the memory.
namespace kds::inputfile {

inline constexpr qint64 kDefaultMaxSize = qint64(1) << 30; // 1 GiB

// The bound, from the settings ("MaxInputFileMB"); the default until set.
qint64 maxSize();
void setMaxSize(qint64 bytes);

// Throws KdsError naming the file when it is missing, not a regular file or too large.
void checkReadable(const QString& path);
// checkReadable(), then the whole file.
QByteArray read(const QString& path);

// Why bytes meant to be Windows-1251 text are not: a byte-order mark, UTF-16 (zero bytes),
// UTF-8 sequences, or Cyrillic words in the letter case KOI8-R text takes when read as
// Windows-1251. nullopt when they may well be Windows-1251.
// Quick leaves out the letter-case look at the words, which decodes the whole text: for the
// large files of group loads, where a byte-order mark, UTF-16 and UTF-8 are the usual faults.
enum class Depth { Quick, Full };
std::optional<QString> encodingProblem(const QByteArray& bytes, Depth depth = Depth::Full);
// encodingProblem() as the message that refuses the file.
void refuseUnlessCp1251(const QString& path, const QByteArray& bytes, Depth depth = Depth::Full);

// A value echoed in a message, cut to a readable length.
QString shortened(const QString& text, int maxChars = 60);

} // namespace kds::inputfile
