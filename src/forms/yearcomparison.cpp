/*
 * Finds the cells of one form whose figures moved notably since the year before and formats each
 * as a tab-separated line. compareWithPreviousYear opens last year's two databases read-only,
 * pairs each of the form's tables with its counterpart there, and reads both years' sums into
 * hashes keyed by stored column and row. It walks the union of the keys, so a cell present in one
 * year alone is still seen. Stored positions become table coordinates as each result is built, and
 * outlierLine turns a result into text.
 */
#include "forms/yearcomparison.h"

#include "common/kdserror.h"
#include "common/textutil.h"
#include "engine/idset.h"
#include "engine/referencedecipher.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/dialect.h"
#include "storage/sql.h"

#include <cmath>

namespace kds {

namespace {

const QString kPrevious = QStringLiteral("kds_previous_year");

struct TablePair {
    QString tablen;
    int current = -1;
    int previous = -1;
    int fixrows = 0;
};

// The form's tables this year and last year, matched by form name and table number: idents
// differ between years.
QList<TablePair> tablePairs(const ProgramState& state, int formId, const QSqlDatabase& previous)
{
    // The list starts from this year's structure, so a table that existed only last year is not
    // compared. Form names are upper-cased by the database on both sides, which lets them match
    // when they differ in case. A table without a counterpart leaves with previous at -1.
    const QString formName = state.catalogues.formNameOfId(formId);
    QList<TablePair> pairs;
    QSqlQuery q = sql::exec(state.mainDb(),
                            QStringLiteral("SELECT tablen, ident, fixrows FROM tables WHERE form = "
                                           "? ORDER BY tablen"),
                            {formId});
    while (sql::next(q))
        pairs << TablePair{q.value(0).toString(), q.value(1).toInt(), -1, q.value(2).toInt()};
    for (TablePair& p : pairs) {
        const QVariant ident = sql::scalar(
            previous,
            QStringLiteral("SELECT t.ident FROM tables t JOIN forms f ON f.id = t.form WHERE ")
                + dialect::upper(previous, QStringLiteral("f.formname")) + QStringLiteral(" = ")
                + dialect::upper(previous, QStringLiteral("?"))
                + QStringLiteral(" AND t.tablen = ?"),
            {formName, p.tablen});
        p.previous = ident.isValid() ? ident.toInt() : -1;
    }
    return pairs;
}

// Both limits must be exceeded, strictly. With the defaults of 50 per cent and 10, a move from 100
// to 140 passes the absolute limit but not the relative one (40 against 50), and a move from 4 to
// 12 fails the absolute one (8 against 10). When last year's figure is 0 the relative limit is 0
// as well, so the minimum alone decides.
bool flagged(double previous, double current, const OutlierThresholds& t)
{
    const double change = std::fabs(current - previous);
    return change > t.minimum && change > std::fabs(previous) * t.percent / 100.0;
}

} // namespace

QList<Outlier> compareWithPreviousYear(const ProgramState& state, int formId,
                                       const OutlierThresholds& thresholds)
{
    const QString formName = state.catalogues.formNameOfId(formId);
    if (formName.isEmpty())
        throw KdsError(QStringLiteral("Форма с кодом %1 не найдена").arg(formId));
    const int lastYear = state.workingYear - 1;
    const Store store = state.store();
    if (!store.hasLevel(lastYear, state.reportLevel.id) || !store.hasYear(lastYear))
        throw KdsError(QStringLiteral("Нет данных за %1 год: %2")
                           .arg(lastYear)
                           .arg(store.shownFigures(lastYear, state.reportLevel.id)));
    // Last year's files are only read; the connections go when the comparison is done, after
    // every handle on them.
    struct Close {
        // Locals are destroyed in reverse order, so this object has to be declared before the two
        // database handles. Its destructor then runs after theirs, also when an exception leaves
        // the function.
        ~Close()
        {
            database::close(kPrevious + u'm');
            database::close(kPrevious + u'd');
        }
    } close;
    QSqlDatabase previousMain = store.openStructureReadOnly(kPrevious + u'm', lastYear);
    QSqlDatabase previousData =
        store.openFiguresReadOnly(kPrevious + u'd', lastYear, state.reportLevel.id);

    const QString figures = state.figuresTable();
    // A report has figures of its own; a group summary and the types' sections add up their
    // institutions.
    const bool summed = figures == QLatin1String("data") && state.mode != QLatin1String("Input")
                        && !state.selection.isEmpty();
    const QString units = summed ? state.selection : QString::number(state.currentUnit);
    const QString unitsJson = idset::toJson(sql::parseIdList(units));
    // The text is built for each connection because the sum and the id list depend on the dialect.
    // The values must be bound in the order year, table ident, JSON list of units.
    const auto select = [&](const QSqlDatabase& db) {
        return QStringLiteral("SELECT \"column\", \"row\", %1 FROM %2 WHERE year = ? AND "
                              "\"table\" = ? AND ")
                   .arg(dialect::sum(db, QStringLiteral("data")), figures)
               + dialect::inIdList(db, QStringLiteral("hospital"))
               + QStringLiteral(" GROUP BY \"column\", \"row\"");
    };
    ReferenceDecipher decipher(state);
    QList<Outlier> out;
    for (const TablePair& pair : tablePairs(state, formId, previousMain)) {
        // One query for each year's table, both read whole and matched in memory.
        QHash<std::pair<int, int>, double> before, now;
        // Without a table last year the hash stays empty, and every cell found this year is
        // reported as appeared.
        if (pair.previous >= 0) {
            QSqlQuery q =
                sql::exec(previousData, select(previousData), {lastYear, pair.previous, unitsJson});
            while (sql::next(q))
                before.insert({q.value(0).toInt(), q.value(1).toInt()}, q.value(2).toDouble());
        }
        QSqlQuery q = sql::exec(state.dataDb(), select(state.dataDb()),
                                {state.workingYear, pair.current, unitsJson});
        while (sql::next(q))
            now.insert({q.value(0).toInt(), q.value(1).toInt()}, q.value(2).toDouble());
        QList<std::pair<int, int>> cells = now.keys();
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (!now.contains(it.key()))
                cells << it.key();
        // Hash keys come in no useful order; sorting by row and then column makes the list read
        // like the table.
        std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        });
        for (const auto& cell : cells) {
            Outlier o;
            o.table = formName + QStringLiteral("т") + pair.tablen;
            // Stored column 4 and row 5 in a table with fixrows 2 become graph 3 and row 2.
            o.graph = cell.first - 1;
            o.row = cell.second - pair.fixrows - 1;
            // What counts is a row in the database, not its value: a stored 0 going to 25 is a
            // change judged by the thresholds, while no row going to 25 has appeared, whatever its
            // size.
            if (before.contains(cell))
                o.previous = before.value(cell);
            if (now.contains(cell))
                o.current = now.value(cell);
            if (!o.previous)
                o.kind = Outlier::Kind::Appeared;
            else if (!o.current)
                o.kind = Outlier::Kind::Vanished;
            else if (!flagged(*o.previous, *o.current, thresholds))
                continue;
            const QString reference = o.table + QStringLiteral("СТР%1ГР%2").arg(o.row).arg(o.graph);
            try {
                QStringList titles;
                // The first two lines, blank lines and lines ending in a colon are left out of the
                // titles.
                for (const QString& line : decipher.decipher(reference).split(u'\n').mid(2))
                    if (const QString t = line.trimmed(); !t.isEmpty() && !t.endsWith(u':'))
                        titles << t;
                o.titles = titles.join(QStringLiteral("; "));
            } catch (const KdsError&) {
                o.titles.clear(); // a cell the titles do not describe keeps its numbers
            }
            out << o;
        }
    }
    return out;
}

QString outlierLine(const Outlier& o)
{
    // A missing figure becomes an empty field, so the fields after it keep their places.
    auto value = [](const std::optional<double>& v) { return v ? formatNumber(*v) : QString(); };
    QString change, kind;
    switch (o.kind) {
    case Outlier::Kind::Appeared:
        kind = QStringLiteral("появилась");
        break;
    case Outlier::Kind::Vanished:
        kind = QStringLiteral("исчезла");
        break;
    case Outlier::Kind::Changed:
        kind = QStringLiteral("изменилась");
        // Dividing by the absolute value keeps the sign of the movement: from -10 to -5 gives plus
        // 50 per cent. A zero last year leaves the field empty, as there is nothing to divide by.
        if (*o.previous != 0)
            change =
                formatNumber(100.0 * (*o.current - *o.previous) / std::fabs(*o.previous), 1) + u'%';
        break;
    }
    return QStringList{o.table,
                       QStringLiteral("СТР%1ГР%2").arg(o.row).arg(o.graph),
                       o.titles,
                       value(o.previous),
                       value(o.current),
                       change,
                       kind}
        .join(u'\t');
}

} // namespace kds
