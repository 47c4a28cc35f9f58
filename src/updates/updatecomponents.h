#pragma once

#include <QSqlDatabase>
#include <QString>

namespace kds {
class LogFile;
}

// The pieces an update installs and backs up, each against the structure database.
namespace kds::updates {

// The header line of a form definition file ("name#description#net"): the forms row with
// that name updated, or inserted. Throws KdsError when the file is missing or unreadable.
void installFormHeader(const QSqlDatabase& main, const QString& file);

// Replaces the form's controls (its own and the inter-form ones naming it) with the lines of
// a control file. Lines that do not split are skipped; a row the database refuses is logged
// and skipped. Throws KdsError when the file is missing.
void installFormControls(const QSqlDatabase& main, const QString& formName, const QString& file,
                         const LogFile& log);

// The form's controls as a control file (the backup and the package both write it).
void writeFormControls(const QSqlDatabase& main, int formId, const QString& file);

} // namespace kds::updates
