/*
 * Builds the file names from one stem, the form name after safeFileName, differing only in
 * extension.
 */
#include "updates/printtemplatefiles.h"

#include "common/safefilename.h"

namespace kds::updates {

QStringList printTemplateFiles(const QString& formName)
{
    const QString stem = safeFileName(formName);
    return {stem + QStringLiteral(".doc"), stem + QStringLiteral(".docx"),
            stem + QStringLiteral(".txt")};
}

} // namespace kds::updates
