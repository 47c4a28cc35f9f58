/*
 * Checks the id lists of the command line in two steps, range and then existence in the structure
 * database, and hands ids back only when both pass.
 */
#include "cli/cliids.h"

#include "common/kdserror.h"
#include "organisation/knownids.h"
#include "storage/sql.h"

#include <limits>

namespace kds::cli {

QList<int> checkedIdList(const QSqlDatabase& main, const QString& text, IdKind kind)
{
    QList<int> ids;
    for (qint64 id : sql::parseIdList(text)) {
        // The range is tested before the narrowing cast: 4294967300 would otherwise turn into 4
        // and could match an existing row.
        if (id < std::numeric_limits<int>::min() || id > std::numeric_limits<int>::max())
            throw KdsError(QStringLiteral("Код %1 вне допустимых значений").arg(id));
        ids.append(static_cast<int>(id));
    }
    switch (kind) {
    case IdKind::Institution:
        knownids::requireInstitutions(main, ids);
        break;
    case IdKind::Report:
        knownids::requireReports(main, ids);
        break;
    case IdKind::ReportLevel:
        knownids::requireReportLevels(main, ids);
        break;
    }
    return ids;
}

idset::Ids checkedSelection(const QSqlDatabase& main, const QString& text)
{
    idset::Ids out;
    for (int id : checkedIdList(main, text, IdKind::Institution))
        out.append(id);
    return out;
}

} // namespace kds::cli
