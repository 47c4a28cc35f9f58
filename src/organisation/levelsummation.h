#pragma once

#include "organisation/nonsummablepositions.h"
#include "storage/store.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

namespace kds {

class Catalogues;

// Summation of report levels: institution by institution and cell by cell, the figures of the
// source levels' year databases are added up into the target level's.
struct SummationRequest {
    QList<int> sources;              // subreps ids
    int target = -1;                 // 0 for "Годовой", else a subreps id; -1 none chosen
    int keepFrom = -1;               // the designated source of the non-summable positions
    std::optional<QList<int>> units; // selective summation: the chosen institutions
};

struct SummationContext {
    const Catalogues& catalogues;
    QSqlDatabase main;
    QString baseDir; // a folder configuration's, ending with '/'; stands in when store is not set
    int year = 0;
    // The institution's name with the count done out of the total.
    std::function<void(const QString& name, int done, int total)> institutionDone;
    Store store; // where the levels' figures are
    Store levels() const { return store.isValid() ? store : Store::folder(baseDir); }
};

struct SummationResult {
    int institutions = 0;
    int rows = 0;
    QString message;
};

inline const QString kNoSources = QStringLiteral("Не выбраны источники суммирования!");
inline const QString kNoTarget = QStringLiteral("Не выбран приемник суммирования!");
inline const QString kNoUnits = QStringLiteral("Не указаны учреждения для суммирования!");
inline const QString kNoKeepFrom = QStringLiteral("Не задан отчет несуммируемых значений!");
// %1 the level's name.
inline const QString kSourceTwice = QStringLiteral(
    "Уровень \"%1\" указан среди источников суммирования дважды. Суммирование не выполнено");
inline const QString kSummationDone = QStringLiteral("Суммирование завершено!");

// Refuses a request the window would refuse (with its message), a level or an institution
// that does not exist and a source named twice (naming them), then checks that every source
// and the target database exists and holds the figures table, all before a target figure is
// deleted. The institutions are then summed a batch at a time, so that memory holds one batch
// whatever the region's size. The whole summation is one transaction of the target: a failure
// leaves every institution as it was, and no other program sees it half done. On a server the
// sources are read inside that transaction too, so that a writer changing them meanwhile is
// not seen half. Sums are of the figures' decimals; cells outside a table's data area are not
// added.
SummationResult sumLevels(const SummationContext& ctx, const SummationRequest& request,
                          const NonSummablePositions& positions);

// The institutions summed without a selection: every administration row with a type, in ind
// order.
QList<int> summedInstitutions(const QSqlDatabase& main);

} // namespace kds
