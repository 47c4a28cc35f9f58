/*
 * Flattens recorded figure changes into lists of strings that a test can compare whole. One
 * function takes them from the audit module's history query in the order it returns them; the
 * other reads the audit tables with its own SQL, without that query.
 */
#include "support/audittrail.h"

#include "storage/figureaudit.h"
#include "storage/sql.h"

#include <QSqlQuery>

namespace kds::test {

QStringList auditTrail(const QSqlDatabase& data, int unit, const QString& figuresTable)
{
    figureaudit::HistoryQuery query;
    query.figuresTable = figuresTable;
    query.unit = unit;
    const auto value = [](const std::optional<double>& v) {
        // The default format keeps six significant digits: 1234567 reads as 1.23457e+06.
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

QStringList recordedCells(const QSqlDatabase& data, const QString& command,
                          const QString& figuresTable)
{
    QSqlQuery q = sql::exec(
        data,
        QStringLiteral("SELECT c.hospital, c.year, c.\"table\", c.\"column\", c.\"row\", c.old, "
                       "c.new FROM figure_changes c JOIN figure_events e ON e.id = c.event "
                       "WHERE e.command = ? AND e.figures = ?"),
        {command, figuresTable});
    const auto value = [](const QVariant& v) {
        // Seventeen digits tell any two different doubles apart, so 0.1 reads as
        // 0.10000000000000001.
        return v.isNull() ? QStringLiteral("-") : QString::number(v.toDouble(), 'g', 17);
    };
    QStringList out;
    while (q.next())
        out << QStringLiteral("%1|%2|%3/%4/%5:%6>%7")
                   .arg(q.value(0).toInt())
                   .arg(q.value(1).toInt())
                   .arg(q.value(2).toInt())
                   .arg(q.value(3).toInt())
                   .arg(q.value(4).toInt())
                   .arg(value(q.value(5)), value(q.value(6)));
    // The SELECT sets no order, so sorting makes lists comparable. It sorts as text: "10|" comes
    // before "2|".
    out.sort();
    return out;
}

} // namespace kds::test
