/*
 * Describes what an indicator calculation runs over and reads the population figures that belong
 * to it. A source is built from the program state, from a report or from a list of institutions,
 * and applyTo() writes it into the state in the form fromState() reads. The mode steers the rest:
 * it picks the figures tables, the way a report's selection is found and the population table.
 */
#include "indicators/indicatorsource.h"

#include "common/kdserror.h"
#include "shell/programstate.h"
#include "storage/dialect.h"
#include "storage/sql.h"

#include <QHash>

namespace kds {

namespace {

// Kept in the order of the Mode enumerators: modeFromText() turns an index into a Mode and
// modeText() does the reverse.
const char* const kModeTexts[] = {"Svod", "Single", "Terrain", "Types"};

// Reads four neighbouring columns from `first` on: 0 when the query returns only the sums, 1 when
// the unit comes before them.
PopulationFigures figuresOf(const QSqlQuery& q, int first)
{
    return {q.value(first).toLongLong(), q.value(first + 1).toLongLong(),
            q.value(first + 2).toLongLong(), q.value(first + 3).toLongLong()};
}

} // namespace

// The match is exact, case included: "Types" gives Mode::Types, "types" gives nullopt.
std::optional<IndicatorSource::Mode> IndicatorSource::modeFromText(const QString& text)
{
    for (int i = 0; i < 4; ++i)
        if (text == QLatin1String(kModeTexts[i]))
            return Mode(i);
    return std::nullopt;
}

QString IndicatorSource::modeText() const { return QLatin1String(kModeTexts[int(mode)]); }

QString IndicatorSource::figuresTable() const
{
    return mode == Mode::Types ? QStringLiteral("data") : QStringLiteral("repdata");
}

QString IndicatorSource::breakdownFiguresTable() const
{
    return mode == Mode::Terrain ? QStringLiteral("repdata") : QStringLiteral("data");
}

// An empty mode text is refused like any other unknown one. The selection is kept in the state as
// text and parsed here.
IndicatorSource IndicatorSource::fromState(const ProgramState& state)
{
    const std::optional<Mode> mode = modeFromText(state.mode);
    if (!mode)
        throw KdsError(QStringLiteral("Показатели считаются в режимах Svod, Single, Terrain и "
                                      "Types, а не в режиме \"%1\"")
                           .arg(state.mode));
    return {*mode, state.currentUnit, sql::parseIdList(state.selection)};
}

IndicatorSource IndicatorSource::forReport(const QSqlDatabase& main, Mode mode, int reportId)
{
    IndicatorSource source{mode, reportId, {}};
    source.selection = mode == Mode::Terrain ? incomingReports(main, reportId)
                                             : includedInstitutions(main, reportId);
    return source;
}

IndicatorSource IndicatorSource::forTypes(const idset::Ids& institutions)
{
    // Unit 0 stands for no report; in this mode sourcePopulation() goes by the selection and does
    // not read the unit.
    return {Mode::Types, 0, institutions};
}

// The data table is derived from the mode, so the two are set together and agree.
void IndicatorSource::applyTo(ProgramState& state) const
{
    state.mode = modeText();
    state.dataTable = figuresTable();
    state.currentUnit = unit;
    state.selection = idset::toText(selection);
}

// One report may have several rows in `statistics`, and each `include` is itself a list of ids;
// the lists are added together. No rows give an empty result.
idset::Ids incomingReports(const QSqlDatabase& main, int reportId)
{
    idset::Ids ids;
    QSqlQuery q = sql::exec(main, QStringLiteral("SELECT include FROM statistics WHERE base = ?"),
                            {reportId});
    while (sql::next(q))
        ids += sql::parseIdList(q.value(0).toString());
    return ids;
}

idset::Ids includedInstitutions(const QSqlDatabase& main, int reportId)
{
    return sql::parseIdList(
        sql::scalar(main, QStringLiteral("SELECT include FROM reports WHERE id = ?"), {reportId})
            .toString());
}

PopulationFigures sourcePopulation(const QSqlDatabase& main, const IndicatorSource& source,
                                   int year)
{
    // A sum over no rows is NULL in SQL, and coalesce turns it into 0.
    const QString sums = QStringLiteral("SELECT coalesce(sum(common), 0), coalesce(sum(olds), 0), "
                                        "coalesce(sum(teens), 0), coalesce(sum(childs), 0) FROM ");
    QSqlQuery q =
        source.mode == IndicatorSource::Mode::Types
            ? sql::exec(main,
                        sums + QStringLiteral("populations1 WHERE year = ? AND ")
                            + dialect::inIdList(main, QStringLiteral("unit")),
                        {year, idset::toJson(source.selection)})
            : sql::exec(main, sums + QStringLiteral("populations WHERE year = ? AND unit = ?"),
                        {year, source.unit});
    return sql::next(q) ? figuresOf(q, 0) : PopulationFigures{};
}

// Because of GROUP BY, a unit without a row for the year is absent from the result rather than
// present with zeros, so look-ups must allow for a missing key.
QHash<qint64, PopulationFigures> unitPopulations(const QSqlDatabase& main,
                                                 const IndicatorSource& source,
                                                 const idset::Ids& units, int year)
{
    const QString table = source.mode == IndicatorSource::Mode::Terrain
                              ? QStringLiteral("populations")
                              : QStringLiteral("populations1");
    QSqlQuery q = sql::exec(
        main,
        QStringLiteral("SELECT unit, coalesce(sum(common), 0), coalesce(sum(olds), 0), "
                       "coalesce(sum(teens), 0), coalesce(sum(childs), 0) FROM %1 "
                       "WHERE year = ? AND ")
                .arg(table)
            + dialect::inIdList(main, QStringLiteral("unit")) + QStringLiteral(" GROUP BY unit"),
        {year, idset::toJson(units)});
    QHash<qint64, PopulationFigures> result;
    while (sql::next(q))
        result.insert(q.value(0).toLongLong(), figuresOf(q, 1));
    return result;
}

} // namespace kds
