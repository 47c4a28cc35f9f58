#pragma once

#include "updates/updatemanifest.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace kds {
class LogFile;
}

namespace kds::updates {

// What one package carries: the ticked forms with the same components each.
struct PackageInput {
    QStringList forms;
    bool structure = true;
    bool controls = true;
    bool printFiles = false;
    QString formVersion = QStringLiteral("1.0.0");
    QString controlsVersion = QStringLiteral("1.0.0");
    bool globalControls = false;
    QString globalVersion = QStringLiteral("1.0.0");
    QString globalStrategy = QStringLiteral("replace");
    QString version = QStringLiteral("1.0.0");
    QString description;
    int year = 0;
};

struct PackageResult {
    bool built = false;
    QString archive;
    QString checksum;
    qint64 size = 0;
};

// The progress of a build: percent of 100 and the step's text.
using PackageProgress = std::function<void(int percent, const QString& text)>;

// The forms the generator offers to pack: every form's name, in name order.
QStringList packageFormNames(const QSqlDatabase& main);

// "update_package_<year>_v<version>.zip".
QString packageFileName(int year, const QString& version);

// Builds the package into outputDir from the structure database and the print templates of
// printDir (the year's forms/ folder): a staging folder with every form's definition, controls
// and print templates, the manifest listing what was packed, then a fresh archive of it and its
// SHA-256. The staging folder is removed afterwards. Failures go to the log; the result says
// whether a package was built.
PackageResult buildPackage(const QSqlDatabase& main, const QString& printDir,
                           const QString& outputDir, const PackageInput& input, const LogFile& log,
                           const PackageProgress& progress = {});

// Copies an update archive into <dir>/<year>/ and adds (or replaces) its entry in
// <dir>/<year>/updates_list.json: id = the archive's name without ".zip", the manifest's
// version, date, description and forms, its size and checksum, and the archive's file name as
// its address (relative to the list). The year is the manifest's. Returns the entry.
UpdateInfo publishUpdate(const QString& archive, const QString& dir);

} // namespace kds::updates
