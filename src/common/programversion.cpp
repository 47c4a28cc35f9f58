/*
 * Hands out the KDS_VERSION text, read as Latin-1.
 */
#include "common/programversion.h"

namespace kds {

QString programVersion() { return QString::fromLatin1(KDS_VERSION); }

} // namespace kds
