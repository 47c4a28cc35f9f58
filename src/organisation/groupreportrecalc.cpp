#include "organisation/groupreportrecalc.h"

#include "common/kdserror.h"
#include "common/tablelimits.h"
#include "engine/idset.h"
#include "organisation/knownids.h"
#include "organisation/summaryreports.h"
#include "shell/catalogues.h"
#include "storage/dialect.h"
#include "storage/figureaudit.h"
#include "storage/sql.h"

#include <QSqlQuery>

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

void recalculateReports(const GroupRecalcContext& ctx, const QList<int>& reportIds)
{
    // Every id first: an unknown one found half-way would leave the reports before it redone.
    knownids::requireReports(ctx.main, reportIds);
    const QList<int> tables = recalculatedTables(ctx.catalogues);
    QSqlQuery remove = sql::prepare(
        ctx.data,
        QStringLiteral(R"(DELETE FROM repdata WHERE hospital = ? AND year = ? AND "table" = ?)"));
    QSqlQuery insert = sql::prepare(
        ctx.data,
        QStringLiteral(R"(INSERT INTO repdata (hospital, data, year, "table", "column", "row")
            SELECT ?, )")
            + dialect::sum(ctx.data, QStringLiteral("data"))
            + QStringLiteral(R"(, ?, "table", "column", "row" FROM data
            WHERE year = ? AND "table" = ? AND )")
            + idset::inBound(ctx.data, QStringLiteral("hospital"))
            + QStringLiteral(R"( AND "column" BETWEEN ? AND ? AND "row" BETWEEN ? AND ?
            GROUP BY "table", "column", "row" HAVING )")
            + dialect::sum(ctx.data, QStringLiteral("data")) + QStringLiteral(" <> 0"));
    // A sum beyond the readers' bound would make a report file the system refuses to load.
    QSqlQuery beyond = sql::prepare(
        ctx.data, QStringLiteral(R"(SELECT "column", "row" FROM repdata WHERE hospital = ?
            AND year = ? AND "table" = ? AND NOT abs(data) <= ? LIMIT 1)"));
    for (int reportId : reportIds) {
        const std::optional<ReportRow> report = readReport(ctx.main, reportId);
        if (!report)
            throw KdsError(QStringLiteral("Сводный отчет с кодом %1 не найден").arg(reportId));
        if (ctx.reportStarted)
            ctx.reportStarted(reportId, report->name);
        // An empty list means nobody, never "no restriction": the report is cleared.
        const QList<int> include = reportInclude(ctx.main, reportId);
        const QString included = idset::toJson(include);
        runRetried(ctx.data, [&] {
            // The whole report of the year: tables left out are untouched and compare equal.
            figureaudit::ChangeRecorder audit(
                ctx.data, {QStringLiteral("repdata"), ctx.year, {reportId}, {}});
            for (int n = 0; n < tables.size(); ++n) {
                const auto& m = ctx.catalogues.tableMatrix.at(tables[n]);
                const int ident = m[Catalogues::Ident];
                sql::run(remove, {reportId, ctx.year, ident});
                if (!include.isEmpty())
                    sql::run(insert, {reportId, ctx.year, ctx.year, ident, included,
                                      m[Catalogues::FixCols] + 2, m[Catalogues::ColCount] + 1,
                                      m[Catalogues::FixRows] + 2, m[Catalogues::RowCount] + 1});
                sql::run(beyond, {reportId, ctx.year, ident, kMaxFigure});
                if (sql::next(beyond))
                    throw KdsError(QStringLiteral("Сумма при пересчете отчета %1, таблица %2 вне "
                                                  "допустимых пределов (не более %3 по модулю): "
                                                  "строка %4, графа %5. Результат не записан")
                                       .arg(report->name, ctx.catalogues.tables[tables[n]])
                                       .arg(kMaxFigure, 0, 'g')
                                       .arg(beyond.value(1).toInt() - m[Catalogues::FixRows] - 1)
                                       .arg(beyond.value(0).toInt() - 1));
                if (ctx.tableDone)
                    ctx.tableDone(ctx.catalogues.tables[tables[n]], n + 1,
                                  static_cast<int>(tables.size()));
            }
            audit.record(QStringLiteral("Групповой пересчет"), report->name);
        });
        if (ctx.reportFinished)
            ctx.reportFinished(reportId);
    }
}

} // namespace kds
