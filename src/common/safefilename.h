#pragma once

#include <QString>

namespace kds {

// Names of institutions, reports and forms become file and folder names. Characters that a
// file name cannot hold here or on the other installations' systems (path separators, ':',
// '*', '?', '"', '<', '>', '|', control characters) are replaced by '_', and a name made only
// of dots (".", "..") or empty becomes underscores, so a name never leads out of its folder.
QString safeFileName(const QString& name);

} // namespace kds
