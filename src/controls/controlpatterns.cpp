/*
 * Builds LIKE patterns by putting escaped names and codes between wildcards and a fixed letter.
 */
#include "controls/controlpatterns.h"

#include "storage/sql.h"

namespace kds::controls {

QString formSidePattern(const QString& formName)
{
    // A form named Ф1 gives "%Ф1т%".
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

} // namespace kds::controls
