/*
 * Turns the recorded figure changes of one unit into plain text lines, so that a test can compare
 * a whole history with one string list.
 */
#include "support/audittrail.h"

#include "storage/figureaudit.h"

namespace kds::test {

QStringList auditTrail(const QSqlDatabase& data, int unit, const QString& figuresTable)
{
    figureaudit::HistoryQuery query;
    query.figuresTable = figuresTable;
    query.unit = unit;
    const auto value = [](const std::optional<double>& v) {
        // QString::number keeps six significant digits by default, so 1234567 would read as
        // 1.23457e+06.
        return v ? QString::number(*v) : QStringLiteral("-");
    };
    QStringList out;
    for (const figureaudit::CellChange& c : figureaudit::history(data, query))
        out << QStringLiteral("%1|%2/%3/%4:%5>%6")
                   .arg(c.command)
                   .arg(c.table)
                   .arg(c.column)
                   .arg(c.row)
                   .arg(value(c.oldValue), value(c.newValue));
    return out;
}

} // namespace kds::test
