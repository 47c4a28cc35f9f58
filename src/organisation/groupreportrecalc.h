#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace kds {

class Catalogues;

// "Пересчитать отчеты": every table of the table catalogue (but those of the Ф47 forms) of
// each report becomes the cell-by-cell sum of its included institutions' figures of the year.
struct GroupRecalcContext {
    const Catalogues& catalogues;
    QSqlDatabase main;
    QSqlDatabase data;
    int year = 0;
    std::function<void(int reportId, const QString& name)> reportStarted;
    // The table's catalogue label, and the count of tables done out of the total.
    std::function<void(const QString& label, int done, int total)> tableDone;
    std::function<void(int reportId)> reportFinished;
};

// Each report is rebuilt in one transaction, so a failure or a kill leaves it old or new. A
// report that includes no institution has every table cleared. Figures outside a table's
// data area are not added. Unknown report ids are refused, naming them, before any report is
// touched. Throws KdsError with the engine's message; reports finished
// before stay recalculated.
void recalculateReports(const GroupRecalcContext& ctx, const QList<int>& reportIds);

// The tables the recalculation visits: catalogue indexes, in catalogue order.
QList<int> recalculatedTables(const Catalogues& catalogues);

inline const QString kGroupRecalcDone = QStringLiteral("Готово!");

} // namespace kds
