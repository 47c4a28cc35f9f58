/*
 * Prints the recorded changes to the figures of one unit or report in one form, optionally
 * narrowed to a table, a cell and a starting time. The options are taken and checked before the
 * working year is opened. The form's tables then fill a HistoryQuery, and each change found is
 * turned from stored coordinates back into printed row and graph numbers and written as
 * tab-separated text or JSON.
 */
#include "cli/clicommands.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "common/textutil.h"
#include "shell/catalogues.h"
#include "shell/programstate.h"
#include "storage/figureaudit.h"
#include "storage/sql.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kds::cli {

namespace {

// A missing value becomes an empty field, which keeps it apart from a stored zero and leaves the
// later columns in place.
QString valueText(const std::optional<double>& v) { return v ? formatNumber(*v, 2) : QString(); }

// The number goes out unrounded here, unlike the text output with its two decimals; a missing
// value is null.
QJsonValue valueJson(const std::optional<double>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

} // namespace

// The audit trail of one unit's or report's figures of a form: who changed what and when.
int cmdAudit(CliContext& ctx)
{
    const auto unit = ctx.args.option(QStringLiteral("unit"));
    const auto report = ctx.args.option(QStringLiteral("report"));
    const auto formName = ctx.args.option(QStringLiteral("form"));
    const auto table = ctx.args.option(QStringLiteral("table"));
    const auto cell = ctx.args.option(QStringLiteral("cell"));
    const auto since = ctx.args.option(QStringLiteral("since"));
    ctx.args.finish();
    if (unit.has_value() == report.has_value())
        throw KdsError(QStringLiteral("Укажите одно из --unit ID, --report ID"));
    if (!formName)
        throw KdsError(QStringLiteral("Укажите форму: --form FORM"));
    // Rows are offset by the table's own fixrows, so a cell has no meaning until its table is
    // known.
    if (cell && !table)
        throw KdsError(QStringLiteral("--cell требует --table"));

    ProgramState& state = openWorkingYear(ctx);
    const Catalogues& cat = state.catalogues;
    const int formId = formIdByName(state.mainDb(), *formName);
    if (formId < 0)
        throw KdsError(QStringLiteral("Форма \"%1\" не найдена").arg(*formName));
    const QString form = cat.formNameOfId(formId);

    figureaudit::HistoryQuery query;
    query.figuresTable = unit ? QStringLiteral("data") : QStringLiteral("repdata");
    // Only the first id counts, and a list that yields no ids gives 0.
    query.unit = sql::parseIdList(unit ? *unit : *report).value(0);
    QHash<int, QString> tableNames; // ident -> "(1000)"
    QHash<int, int> fixrows;
    QSqlQuery q = sql::exec(
        state.mainDb(), QStringLiteral("SELECT ident, tablen, fixrows FROM tables WHERE form = ?"),
        {formId});
    // Collects the form's tables, or just the one asked for. The two hashes are keyed by ident
    // because the changes name their table that way.
    while (sql::next(q)) {
        if (table && q.value(1).toString() != *table)
            continue;
        tableNames.insert(q.value(0).toInt(), q.value(1).toString());
        fixrows.insert(q.value(0).toInt(), q.value(2).toInt());
        query.tables << q.value(0).toInt();
    }
    if (query.tables.isEmpty())
        throw KdsError(table ? QStringLiteral("Таблица %1 формы %2 не найдена").arg(*table, form)
                             : QStringLiteral("У формы %1 нет таблиц").arg(form));
    if (cell) {
        const auto rowGraph = sql::parseIdList(*cell);
        if (rowGraph.size() != 2)
            throw KdsError(QStringLiteral("--cell: строка и графа через запятую"));
        // --cell requires --table, so the loop above has kept only the table asked for.
        const int ident = query.tables.first();
        // The query wants column before row, while the option gives row before graph. With fixrows
        // 2, "3,4" becomes column 4 + 1 = 5 and row 2 + 3 + 1 = 6.
        query.cell =
            std::pair{int(rowGraph.at(1)) + 1, fixrows.value(ident) + int(rowGraph.at(0)) + 1};
    }
    if (since) {
        // A full date and time is tried first, then a plain date, which counts from the start of
        // that day. Text that fits neither is still invalid after the second attempt and is
        // refused.
        QDateTime at = QDateTime::fromString(*since, Qt::ISODate);
        if (!at.isValid())
            at = QDate::fromString(*since, Qt::ISODate).startOfDay();
        if (!at.isValid())
            throw KdsError(QStringLiteral("--since: дата ГГГГ-ММ-ДД или дата и время"));
        query.since = at;
    }

    const QList<figureaudit::CellChange> changes = figureaudit::history(state.dataDb(), query);
    QJsonArray json;
    for (const figureaudit::CellChange& c : changes) {
        const QString where = form + QStringLiteral("т") + tableNames.value(c.table);
        // The reverse of the --cell conversion: with fixrows 2, stored row 6 and column 5 print as
        // row 3, graph 4.
        const int row = c.row - fixrows.value(c.table) - 1, graph = c.column - 1;
        // Only the text output uses this local time; JSON writes the time as the history returned
        // it, with milliseconds.
        const QString at = c.at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (ctx.json) {
            json.append(QJsonObject{{"at", c.at.toString(Qt::ISODateWithMs)},
                                    {"user", c.user},
                                    {"program", c.program},
                                    {"command", c.command},
                                    {"detail", c.detail},
                                    {"table", where},
                                    {"row", row},
                                    {"graph", graph},
                                    {"old", valueJson(c.oldValue)},
                                    {"new", valueJson(c.newValue)}});
            continue;
        }
        ctx.out << QStringList{at,
                               c.user,
                               c.program,
                               c.command,
                               c.detail,
                               where,
                               QStringLiteral("СТР%1ГР%2").arg(row).arg(graph),
                               valueText(c.oldValue),
                               valueText(c.newValue)}
                       .join(u'\t')
                << Qt::endl;
    }
    const QString message = QStringLiteral("Изменений: %1").arg(changes.size());
    if (ctx.json)
        ctx.out << QString::fromUtf8(
            QJsonDocument(QJsonObject{{"changes", json}, {"message", message}})
                .toJson(QJsonDocument::Indented));
    else
        ctx.out << message << Qt::endl;
    return kDone;
}

} // namespace kds::cli
