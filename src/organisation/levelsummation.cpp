#include "organisation/levelsummation.h"

#include "common/kdserror.h"
#include "engine/idset.h"
#include "shell/catalogues.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <QUuid>
#include <map>
#include <tuple>
#include <vector>

namespace kds {

namespace {

struct SourceCell {
    int table = 0;
    int column = 0;
    int row = 0;
    double value = 0;
    bool designated = false;
};

using CellsByInstitution = QHash<int, std::vector<SourceCell>>;

QString levelName(const QSqlDatabase& main, int level)
{
    if (level == 0)
        return QStringLiteral("Годовой");
    return sql::scalar(main, QStringLiteral("SELECT name FROM subreps WHERE id = ?"), {level})
        .toString();
}

// The level's year database must be there and be ours, with the figures table.
QString checkedLevelFile(const SummationContext& ctx, int level, const QString& connection)
{
    const QString path = layout::yearDatabase(ctx.baseDir, ctx.year, level);
    if (!QFileInfo(path).isFile())
        throw KdsError(QStringLiteral("Не найдена база данных уровня \"%1\": %2")
                           .arg(levelName(ctx.main, level), path));
    {
        const QSqlDatabase db = database::open(connection, path);
        const QStringList columns = sql::columnNames(db, QStringLiteral("data"));
        for (const char* needed : {"hospital", "data", "year", "table", "column", "row"})
            if (!columns.contains(QLatin1String(needed), Qt::CaseInsensitive))
                throw KdsError(QStringLiteral("В базе данных %1 нет таблицы data с полем %2")
                                   .arg(path, QLatin1String(needed)));
    }
    database::close(connection);
    return path;
}

class TargetConnection {
public:
    explicit TargetConnection(const QString& path)
        : m_name(QStringLiteral("kds_summation_") + QUuid::createUuid().toString(QUuid::Id128))
    {
        m_db = database::open(m_name, path);
    }
    ~TargetConnection()
    {
        m_db = QSqlDatabase();
        database::close(m_name);
    }
    const QSqlDatabase& db() const { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

void readSource(const QSqlDatabase& target, const QString& path, int year, bool designated,
                const QString& units, CellsByInstitution& cells)
{
    static const QString kAlias = QStringLiteral("kds_source");
    sql::attach(target, path, kAlias);
    try {
        QSqlQuery q = sql::exec(
            target,
            QStringLiteral(R"(SELECT hospital, "table", "column", "row", data FROM kds_source.data
                              WHERE year = ? AND )")
                + idset::inBound(QStringLiteral("hospital")),
            {year, units});
        while (q.next())
            cells[q.value(0).toInt()].push_back({q.value(1).toInt(), q.value(2).toInt(),
                                                 q.value(3).toInt(), q.value(4).toDouble(),
                                                 designated});
        q.finish();
    } catch (...) {
        sql::detach(target, kAlias);
        throw;
    }
    sql::detach(target, kAlias);
}

struct TableArea {
    int firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
    bool inside(int c, int r) const
    {
        return c >= firstColumn && c <= lastColumn && r >= firstRow && r <= lastRow;
    }
};

QHash<int, TableArea> areasOf(const Catalogues& catalogues)
{
    QHash<int, TableArea> areas;
    for (const auto& m : catalogues.tableMatrix)
        areas.insert(m[Catalogues::Ident],
                     {m[Catalogues::FixCols] + 2, m[Catalogues::ColCount] + 1,
                      m[Catalogues::FixRows] + 2, m[Catalogues::RowCount] + 1});
    return areas;
}

void validate(const SummationRequest& request)
{
    if (request.sources.isEmpty())
        throw KdsError(kNoSources);
    if (request.target < 0)
        throw KdsError(kNoTarget);
    if (request.units && request.units->isEmpty())
        throw KdsError(kNoUnits);
    if (!request.sources.contains(request.keepFrom))
        throw KdsError(kNoKeepFrom);
    if (request.sources.contains(request.target))
        throw KdsError(QStringLiteral("Приемник суммирования не может быть его источником"));
}

QHash<int, QString> institutionNames(const QSqlDatabase& main)
{
    QHash<int, QString> names;
    QSqlQuery q = sql::exec(main, QStringLiteral("SELECT id, unit FROM administration"));
    while (q.next())
        names.insert(q.value(0).toInt(), q.value(1).toString());
    return names;
}

} // namespace

QList<int> summedInstitutions(const QSqlDatabase& main)
{
    QSqlQuery q = sql::exec(
        main, QStringLiteral("SELECT id FROM administration WHERE medicaltype <> -1 ORDER BY ind"));
    QList<int> out;
    while (q.next())
        out.append(q.value(0).toInt());
    return out;
}

SummationResult sumLevels(const SummationContext& ctx, const SummationRequest& request,
                          const NonSummablePositions& positions)
{
    validate(request);
    const QString checkConnection = QStringLiteral("kds_summation_check");
    QList<QString> sourceFiles;
    for (int source : request.sources)
        sourceFiles.append(checkedLevelFile(ctx, source, checkConnection));
    const QString targetFile = checkedLevelFile(ctx, request.target, checkConnection);

    const QList<int> units = request.units ? *request.units : summedInstitutions(ctx.main);
    const QString unitSet = idset::toJson(units);
    TargetConnection target(targetFile);
    CellsByInstitution cells;
    for (qsizetype i = 0; i < request.sources.size(); ++i)
        readSource(target.db(), sourceFiles[i], ctx.year, request.sources[i] == request.keepFrom,
                   unitSet, cells);

    const QHash<int, TableArea> areas = areasOf(ctx.catalogues);
    const QHash<int, QString> names = institutionNames(ctx.main);
    QSqlQuery remove =
        sql::prepare(target.db(), QStringLiteral("DELETE FROM data WHERE hospital = ?"));
    QSqlQuery insert = sql::prepare(
        target.db(), QStringLiteral(R"(INSERT INTO data (hospital, data, year, "table", "column",
                                       "row") VALUES (?, ?, ?, ?, ?, ?))"));
    SummationResult result;
    std::map<std::tuple<int, int, int>, double> sums;
    for (qsizetype u = 0; u < units.size(); ++u) {
        const int unit = units[u];
        sums.clear();
        for (const SourceCell& cell : cells.value(unit)) {
            const auto area = areas.constFind(cell.table);
            if (area == areas.constEnd() || !area->inside(cell.column, cell.row))
                continue;
            if (!cell.designated && positions.contains(cell.table, cell.column, cell.row))
                continue;
            sums[{cell.table, cell.column, cell.row}] += cell.value;
        }
        Transaction tx(target.db());
        sql::run(remove, {unit});
        for (const auto& [key, sum] : sums) {
            if (sum == 0)
                continue;
            sql::run(insert,
                     {unit, sum, ctx.year, std::get<0>(key), std::get<1>(key), std::get<2>(key)});
            ++result.rows;
        }
        tx.commit();
        ++result.institutions;
        if (ctx.institutionDone)
            ctx.institutionDone(names.value(unit), static_cast<int>(u + 1),
                                static_cast<int>(units.size()));
    }
    result.message = kSummationDone;
    return result;
}

} // namespace kds
