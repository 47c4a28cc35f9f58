#pragma once

#include <QString>

// ZIP archives of update packages.
namespace kds::updates {

// Bounds on what an archive may unpack to; an archive beyond them is refused as a whole.
struct ExtractionLimits {
    qint64 maxTotalBytes = 200ll * 1024 * 1024;
    int maxEntries = 10000;
};

// Unpacks every entry into the folder (created first), keeping relative paths. Refused before
// anything is written: entries with absolute paths, "..", backslashes, drive letters or links,
// entries that would land outside the folder, and archives beyond the limits. Throws KdsError
// with the reason.
void extractArchive(const QString& archive, const QString& folder,
                    const ExtractionLimits& limits = {});

// Writes a new archive (an existing file of that name is replaced, never added to) holding the
// folder's contents with their relative paths; names are stored as UTF-8 with the flag set.
void createArchive(const QString& folder, const QString& archive);

// 64 lower-case hexadecimal digits of the file's SHA-256; empty when it cannot be read.
QString fileChecksum(const QString& path);

} // namespace kds::updates
