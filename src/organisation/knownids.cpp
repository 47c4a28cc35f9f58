/*
 * Looks ids up one at a time in the main database and reports the missing ones together in a
 * single exception. The public checks differ in the SELECT and the wording they pass to require,
 * which gathers the misses through unknownIds before it throws. The list helpers at the end need
 * no database.
 */
#include "organisation/knownids.h"

#include "common/kdserror.h"
#include "storage/sql.h"

#include <QSet>
#include <QSqlQuery>
#include <QStringList>

namespace kds::knownids {

namespace {

struct Kind {
    QString statement; // selects the row of one id
    QString one;       // the message for one unknown id, %1 the id
    QString many;      // for several, %1 the ids joined by commas
};

// An id missing twice is listed once: {7, 9, 7} with neither row present gives {7, 9}. An empty
// list gives an empty result.
QList<int> unknownIds(const QSqlDatabase& main, const QString& statement, const QList<int>& ids)
{
    QSqlQuery q = sql::prepare(main, statement);
    QList<int> unknown;
    for (int id : ids) {
        sql::run(q, {id});
        if (!sql::next(q) && !unknown.contains(id))
            unknown.append(id);
        // The one prepared statement serves the whole loop, so a found row's result set is
        // released before the next id is bound.
        q.finish();
    }
    return unknown;
}

void require(const QSqlDatabase& main, const Kind& kind, const QList<int>& ids)
{
    const QList<int> unknown = unknownIds(main, kind.statement, ids);
    if (unknown.isEmpty())
        return;
    QStringList texts;
    for (int id : unknown)
        texts.append(QString::number(id));
    // The count is of distinct ids, so {7, 7} still gets the singular message.
    throw KdsError(unknown.size() == 1 ? kind.one.arg(texts.first())
                                       : kind.many.arg(texts.join(QStringLiteral(", "))));
}

} // namespace

void requireInstitutions(const QSqlDatabase& main, const QList<int>& ids)
{
    require(main,
            {QStringLiteral("SELECT 1 FROM administration WHERE id = ?"),
             QStringLiteral("Учреждение с кодом %1 не найдено"),
             QStringLiteral("Учреждения с кодами %1 не найдены")},
            ids);
}

void requireReports(const QSqlDatabase& main, const QList<int>& ids)
{
    require(main,
            {QStringLiteral("SELECT 1 FROM reports WHERE id = ?"),
             QStringLiteral("Сводный отчет с кодом %1 не найден"),
             QStringLiteral("Сводные отчеты с кодами %1 не найдены")},
            ids);
}

void requireReportLevels(const QSqlDatabase& main, const QList<int>& ids)
{
    // "Годовой" has no subreps row: its figures live in data0.mdb.
    QList<int> subReports;
    // Only 0 is exempt; a negative id is still looked up. A list of zeros becomes empty and
    // passes.
    for (int id : ids)
        if (id != 0)
            subReports.append(id);
    require(main,
            {QStringLiteral("SELECT 1 FROM subreps WHERE id = ?"),
             QStringLiteral("Уровень отчета %1 не найден"),
             QStringLiteral("Уровни отчета %1 не найдены")},
            subReports);
}

QList<int> repeated(const QList<int>& ids)
{
    QSet<int> seen;
    QList<int> out;
    for (int id : ids) {
        // Tested before the id is marked as seen, or each first occurrence would count as a
        // repeat. {5, 3, 3, 5, 5} gives {3, 5}.
        if (seen.contains(id) && !out.contains(id))
            out.append(id);
        seen.insert(id);
    }
    return out;
}

QList<int> withoutRepeats(const QList<int>& ids)
{
    QList<int> out;
    // Searching the output itself keeps the order, at a cost quadratic in distinct ids.
    for (int id : ids)
        if (!out.contains(id))
            out.append(id);
    return out;
}

} // namespace kds::knownids
