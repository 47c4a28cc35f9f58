#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace kds {

// What the forms list of a summary report covers: the report's name and the selection.
struct FormsListReport {
    QString name;
    QList<qint64> selection;
};

// The report's included institutions as the selection or, with incoming (the mode "Terrain"),
// the incoming reports its `statistics` row lists; nullopt when the report is gone. Throws
// KdsError when the stored list holds a piece that is not a whole number.
std::optional<FormsListReport> formsListReport(const QSqlDatabase& main, int reportId,
                                               bool incoming);

} // namespace kds
