/*
 * Looks up a report's name and id list in the main database for the forms list window.
 */
#include "forms/formslistreport.h"

#include "storage/sql.h"

#include <QSqlQuery>

namespace kds {

std::optional<FormsListReport> formsListReport(const QSqlDatabase& main, int reportId,
                                               bool incoming)
{
    QSqlQuery q = sql::exec(
        main, QStringLiteral("SELECT report, include FROM reports WHERE id = ?"), {reportId});
    if (!sql::next(q))
        return std::nullopt;
    const QString name = q.value(0).toString();
    QString included = q.value(1).toString();
    // This replaces the `include` read above; the first query still supplies the name and tells
    // whether the report exists.
    if (incoming)
        included =
            sql::scalar(main, QStringLiteral("SELECT include FROM statistics WHERE base = ?"),
                        {reportId})
                .toString();
    return FormsListReport{name, sql::parseIdList(included)};
}

} // namespace kds
