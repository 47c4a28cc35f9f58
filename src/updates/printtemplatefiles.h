#pragma once

#include <QStringList>

namespace kds::updates {

// The file names under which a form's print templates live in the print template folder, in
// the order packages list them: the legacy template, the .docx that printing uses, and the
// mapping of tables to the template's tables.
QStringList printTemplateFiles(const QString& formName);

} // namespace kds::updates
