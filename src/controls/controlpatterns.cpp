/*
 * Builds the LIKE patterns and the SQL condition that find controls whose sides mention a form, a
 * table or both.
 */
#include "controls/controlpatterns.h"

#include "storage/dialect.h"
#include "storage/sql.h"

namespace kds::controls {

QString formSidePattern(const QString& formName)
{
    return u'%' + sql::likeLiteral(formName) + QStringLiteral("т%");
}

QString tableSidePattern(const QString& tableCode)
{
    return QStringLiteral("%т") + sql::likeLiteral(tableCode) + u'%';
}

QString formTableSidePattern(const QString& formName, const QString& tableCode)
{
    return u'%' + sql::likeLiteral(formName) + u'Т' + sql::likeLiteral(tableCode) + u'%';
}

QString eitherSideLike(const QSqlDatabase& db)
{
    // The brackets keep the OR together when a caller joins the condition with AND, as
    // formControlLines does.
    return QStringLiteral("(%1 OR %2)")
        .arg(dialect::likeFolded(db, QStringLiteral("lft")),
             dialect::likeFolded(db, QStringLiteral("rght")));
}

} // namespace kds::controls
