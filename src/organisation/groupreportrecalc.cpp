#include "organisation/groupreportrecalc.h"

#include "common/kdserror.h"
#include "common/tablelimits.h"
#include "engine/idset.h"
#include "organisation/knownids.h"
#include "organisation/summaryreports.h"
#include "shell/catalogues.h"
#include "storage/dialect.h"
#include "storage/figurereplacement.h"
#include "storage/sql.h"

#include <QStringList>

namespace kds {

QList<int> recalculatedTables(const Catalogues& catalogues)
{
    QList<int> out;
    for (int i = 0; i < catalogues.tables.size(); ++i)
        // The label starts with the upper-cased form name: "Ф47" and every form whose name
        // begins so are left to the network report.
        if (!catalogues.tables[i].startsWith(QStringLiteral("Ф47")))
            out.append(i);
    return out;
}

namespace {

// The new figures of a report: each cell of a table's data area summed over the included
// institutions, cells whose sum is 0 left out. The area is a test of the cell alone, so it
// is applied to the sums: the figures are read through the index by table and institution.
// The areas are read out of their list once, not for every sum they are held against.
// Values: the tables' areas, the year, the tables, the institutions.
QString reportSums(const QSqlDatabase& data)
{
    const QString total = dialect::sum(data, QStringLiteral("d.data"));
    const QString areas = dialect::jsonRows(data, {{QStringLiteral("ident")},
                                                   {QStringLiteral("col_lo")},
                                                   {QStringLiteral("col_hi")},
                                                   {QStringLiteral("row_lo")},
                                                   {QStringLiteral("row_hi")}});
    return QStringLiteral(R"(WITH areas AS MATERIALIZED (SELECT * FROM %1 AS j)
        SELECT g."table", g."column", g."row", g.data FROM
        (SELECT d."table", d."column", d."row", %2 AS data FROM data d WHERE d.year = ? AND )")
               .arg(areas, total)
           + dialect::inFewIds(data, QStringLiteral("d.\"table\"")) + QStringLiteral(" AND ")
           + dialect::inIdList(data, QStringLiteral("d.hospital"))
           + QStringLiteral(R"( GROUP BY d."table", d."column", d."row" HAVING %1 <> 0) g
        JOIN areas a ON g."table" = a.ident AND g."column" BETWEEN a.col_lo AND a.col_hi
        AND g."row" BETWEEN a.row_lo AND a.row_hi)")
                 .arg(total);
}

// [[ident, first column, last column, first row, last row], ...] in storage coordinates.
QString dataAreas(const Catalogues& catalogues, const QList<int>& tables)
{
    QStringList items;
    for (int t : tables) {
        const TableBounds b = catalogues.tableBoundsAt(t);
        items << QStringLiteral("[%1,%2,%3,%4,%5]")
                     .arg(catalogues.tableMatrix.at(t)[Catalogues::Ident])
                     .arg(b.firstDataColumn())
                     .arg(b.columns)
                     .arg(b.firstDataRow())
                     .arg(b.rows);
    }
    return u'[' + items.join(u',') + u']';
}

} // namespace

void recalculateReports(const GroupRecalcContext& ctx, const QList<int>& reportIds)
{
    // Every id first: an unknown one found half-way would leave the reports before it redone.
    knownids::requireReports(ctx.main, reportIds);
    const QList<int> tables = recalculatedTables(ctx.catalogues);
    QList<int> idents;
    for (int t : tables)
        idents << ctx.catalogues.tableMatrix.at(t)[Catalogues::Ident];
    const QString tableList = idset::toJson(idents);
    const QString areas = dataAreas(ctx.catalogues, tables);
    figureaudit::FigureReplacement replacement(ctx.data, QStringLiteral("repdata"),
                                               reportSums(ctx.data));
    for (int reportId : reportIds) {
        const std::optional<ReportRow> report = readReport(ctx.main, reportId);
        if (!report)
            throw KdsError(QStringLiteral("Сводный отчет с кодом %1 не найден").arg(reportId));
        if (ctx.reportStarted)
            ctx.reportStarted(reportId, report->name);
        // An empty list means nobody, never "no restriction": the report is cleared.
        const QString included = idset::toJson(reportInclude(ctx.main, reportId));
        // A sum beyond the readers' bound would make a report file the system refuses to load.
        const figureaudit::Replacement sums{
            reportId, ctx.year, idents, {areas, ctx.year, tableList, included}, kMaxFigure};
        runRetried(ctx.data, [&] {
            const figureaudit::ReplacementOutcome outcome =
                replacement.run(sums, QStringLiteral("Групповой пересчет"), report->name);
            if (!outcome.refused)
                return;
            const figureaudit::FigureCell& cell = *outcome.refused;
            const int n = static_cast<int>(idents.indexOf(cell.table));
            const auto& m = ctx.catalogues.tableMatrix.at(tables[n]);
            throw KdsError(QStringLiteral("Сумма при пересчете отчета %1, таблица %2 вне "
                                          "допустимых пределов (не более %3 по модулю): "
                                          "строка %4, графа %5. Результат не записан")
                               .arg(report->name, ctx.catalogues.tables[tables[n]])
                               .arg(kMaxFigure, 0, 'g')
                               .arg(cell.row - m[Catalogues::FixRows] - 1)
                               .arg(cell.column - 1));
        });
        // The tables of a report are written together; the progress follows them.
        if (ctx.tableDone)
            for (int n = 0; n < tables.size(); ++n)
                ctx.tableDone(ctx.catalogues.tables[tables[n]], n + 1,
                              static_cast<int>(tables.size()));
        if (ctx.reportFinished)
            ctx.reportFinished(reportId);
    }
}

} // namespace kds
