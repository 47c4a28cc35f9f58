#include "organisation/levelsummation.h"

#include "common/jsonnumbers.h"
#include "common/kdserror.h"
#include "engine/idset.h"
#include "organisation/knownids.h"
#include "shell/catalogues.h"
#include "storage/database.h"
#include "storage/dialect.h"
#include "storage/figureaudit.h"
#include "storage/figuresum.h"
#include "storage/sql.h"

#include <QHash>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace kds {

namespace {

// A figure of a source: its table, column and row packed into one key (see kKeySql).
struct SourceCell {
    qint64 key = 0;
    double value = 0;
    bool designated = false;
    int table() const { return static_cast<int>(key >> 32); }
    int column() const { return static_cast<int>((key >> 16) & 0xffff); }
    int row() const { return static_cast<int>(key & 0xffff); }
};

// The key of a cell as SQL computes it: table, column and row packed so that keys sort by
// table, then column, then row. A cell whose column or row does not fit gets -1 and belongs to
// no table.
const QString kKeySql = QStringLiteral(
    R"(CASE WHEN "column" BETWEEN 0 AND 65535 AND "row" BETWEEN 0 AND 65535
       AND "table" BETWEEN 0 AND 2147483647
       THEN (CAST("table" AS bigint) << 32) | (CAST("column" AS bigint) << 16) | "row"
       ELSE -1 END)");

using CellsByInstitution = QHash<int, std::vector<SourceCell>>;

// The key of a cell as kKeySql computes it.
qint64 cellKey(qint64 table, int column, int row)
{
    if (column < 0 || column > 0xffff || row < 0 || row > 0xffff || table < 0 || table > 0x7fffffff)
        return -1;
    return (table << 32) | (qint64(column) << 16) | row;
}

QString levelName(const QSqlDatabase& main, int level)
{
    if (level == 0)
        return QStringLiteral("Годовой");
    return sql::scalar(main, QStringLiteral("SELECT name FROM subreps WHERE id = ?"), {level})
        .toString();
}

// The level's figures must be there and be ours, with the figures table.
void checkLevel(const SummationContext& ctx, int level, const QString& connection)
{
    const Store store = ctx.levels();
    if (!store.hasLevel(ctx.year, level))
        throw KdsError(QStringLiteral("Не найдена база данных уровня \"%1\": %2")
                           .arg(levelName(ctx.main, level), store.shownFigures(ctx.year, level)));
    {
        const QSqlDatabase db = store.openFigures(connection, ctx.year, level);
        const QStringList columns = sql::columnNames(db, QStringLiteral("data"));
        for (const char* needed : {"hospital", "data", "year", "table", "column", "row"})
            if (!columns.contains(QLatin1String(needed), Qt::CaseInsensitive))
                throw KdsError(
                    QStringLiteral("В базе данных %1 нет таблицы data с полем %2")
                        .arg(store.shownFigures(ctx.year, level), QLatin1String(needed)));
    }
    database::close(connection);
}

// A connection of the summation's own to a level's figures, closed with it.
class LevelConnection {
public:
    LevelConnection(const SummationContext& ctx, int level)
        : m_name(QStringLiteral("kds_summation_") + QUuid::createUuid().toString(QUuid::Id128))
    {
        m_db = ctx.levels().openFigures(m_name, ctx.year, level);
    }
    ~LevelConnection()
    {
        m_db = QSqlDatabase();
        database::close(m_name);
    }
    LevelConnection(const LevelConnection&) = delete;
    LevelConnection& operator=(const LevelConnection&) = delete;
    const QSqlDatabase& db() const { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// The target's page cache holds a batch's share of the figures table's index, so that the
// deletes and inserts of a batch do not spill pages to the disk mid-batch, and no more: the
// summation's memory stays the same whatever the region's size.
constexpr int kTargetCacheKib = 16384;

// A source level, read batch by batch: one cursor per table over the batch's institutions,
// which the figures table's index (year, table, hospital) finds without a scan.
class SourceLevel {
public:
    SourceLevel(const SummationContext& ctx, int level, bool designated)
        : m_connection(ctx, level), m_designated(designated),
          m_cells(
              sql::prepare(m_connection.db(),
                           QStringLiteral("SELECT hospital, ") + kKeySql
                               + QStringLiteral(", data FROM data WHERE year = ? AND "
                                                "\"table\" = ? AND ")
                               + dialect::inIdList(m_connection.db(), QStringLiteral("hospital"))))
    {}

    void read(int year, const QList<int>& tables, const QString& units, CellsByInstitution& cells)
    {
        for (int table : tables) {
            sql::run(m_cells, {year, table, units});
            while (sql::next(m_cells))
                cells[m_cells.value(0).toInt()].push_back(
                    {m_cells.value(1).toLongLong(), m_cells.value(2).toDouble(), m_designated});
            m_cells.finish();
        }
    }

private:
    LevelConnection m_connection;
    bool m_designated;
    QSqlQuery m_cells;
};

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
    for (int i = 0; i < catalogues.tableMatrix.size(); ++i) {
        const TableBounds b = catalogues.tableBoundsAt(i);
        areas.insert(catalogues.tableMatrix[i][Catalogues::Ident],
                     {b.firstDataColumn(), b.columns, b.firstDataRow(), b.rows});
    }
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

// The levels and institutions must all exist, and a level named twice among the sources
// would have its figures added twice.
void checkIds(const SummationContext& ctx, const SummationRequest& request)
{
    knownids::requireReportLevels(ctx.main, request.sources + QList<int>{request.target});
    if (const QList<int> twice = knownids::repeated(request.sources); !twice.isEmpty())
        throw KdsError(kSourceTwice.arg(levelName(ctx.main, twice.first())));
    if (request.units)
        knownids::requireInstitutions(ctx.main, *request.units);
}

QHash<int, QString> institutionNames(const QSqlDatabase& main)
{
    QHash<int, QString> names;
    QSqlQuery q = sql::exec(main, QStringLiteral("SELECT id, unit FROM administration"));
    while (sql::next(q))
        names.insert(q.value(0).toInt(), q.value(1).toString());
    return names;
}

struct CellSum {
    quint64 key; // table, column and row packed so that the order is table, column, row
    double value;
};

// One institution's sums in key order: cells outside a table's data area are left out, and so
// are the non-summable cells of every source but the designated one; zero sums are dropped.
std::vector<CellSum> sumsOf(const std::vector<SourceCell>& sourceCells,
                            const QHash<int, TableArea>& areas,
                            const NonSummablePositions& positions)
{
    std::vector<CellSum> cells;
    cells.reserve(sourceCells.size());
    int lastTable = -1;
    const TableArea* area = nullptr;
    for (const SourceCell& cell : sourceCells) {
        if (cell.key < 0)
            continue;
        // A source's rows come table by table: the last table's area is looked up once.
        if (cell.table() != lastTable) {
            lastTable = cell.table();
            const auto found = areas.constFind(lastTable);
            area = found == areas.constEnd() ? nullptr : &*found;
        }
        if (!area || !area->inside(cell.column(), cell.row()))
            continue;
        if (!cell.designated && positions.contains(cell.table(), cell.column(), cell.row()))
            continue;
        cells.push_back({static_cast<quint64>(cell.key), cell.value});
    }
    std::sort(cells.begin(), cells.end(),
              [](const CellSum& a, const CellSum& b) { return a.key < b.key; });
    std::vector<CellSum> sums;
    for (size_t i = 0; i < cells.size();) {
        const quint64 key = cells[i].key;
        FigureSum sum;
        for (; i < cells.size() && cells[i].key == key; ++i)
            sum.add(cells[i].value);
        if (const double total = sum.total().value_or(0); total != 0)
            sums.push_back({key, total});
    }
    return sums;
}

using SumsByInstitution = QHash<int, std::vector<CellSum>>;

// An institution's old figures in the target.
struct OldRow {
    qint64 rowid = 0;
    quint64 key = 0;
    std::optional<double> value;
    bool workingYear = false;
    // As stored, for the trail: a row without a key still has its coordinates.
    int year = 0, table = 0, column = 0, row = 0;
};

// An old row of the target as a statement returned it. Only a row of the working year with a
// key can stand for a summed cell; others go.
OldRow oldRowOf(qint64 rowid, qint64 key, const QVariant& value, const QVariant& year,
                int workingYear, int table, int column, int row)
{
    return {rowid,
            static_cast<quint64>(key),
            value.isNull() ? std::nullopt : std::optional<double>(value.toDouble()),
            key >= 0 && !year.isNull() && year.toInt() == workingYear,
            year.toInt(),
            table,
            column,
            row};
}

// Where a batch's sums come from: the sources' figures of the batch's institutions added up
// cell by cell, each institution's sums in key order.
class BatchSums {
public:
    virtual ~BatchSums() = default;
    // True when of() has also written the sums as the target's rows in the summed tables of
    // the working year, handing the rows it deleted there to `replaced`.
    virtual bool writesTheSums() const = 0;
    virtual SumsByInstitution of(const QString& units,
                                 QHash<int, std::vector<OldRow>>& replaced) = 0;
    // The tables of the working year whose old rows of() writes over.
    virtual QList<int> writtenTables() const { return {}; }
    // The cells with a sum in the last batch, those whose rows of() kept included.
    virtual int summedCells() const = 0;
};

// A folder's levels are files of their own: each source is read on a connection of its own
// and the program adds the cells up.
class SumsOfSeparateSources : public BatchSums {
public:
    SumsOfSeparateSources(const SummationContext& ctx, const SummationRequest& request,
                          const QHash<int, TableArea>& areas, const NonSummablePositions& positions)
        : m_year(ctx.year), m_areas(areas), m_positions(positions)
    {
        for (int source : request.sources)
            m_sources.push_back(
                std::make_unique<SourceLevel>(ctx, source, source == request.keepFrom));
        // In ascending order, as a scan of the index gives them: each institution's cells come
        // in the order they always have.
        m_tables = areas.keys();
        std::sort(m_tables.begin(), m_tables.end());
    }

    bool writesTheSums() const override { return false; }

    SumsByInstitution of(const QString& units, QHash<int, std::vector<OldRow>>&) override
    {
        CellsByInstitution cells;
        for (const auto& source : m_sources)
            source->read(m_year, m_tables, units, cells);
        SumsByInstitution sums;
        m_summedCells = 0;
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            const auto own = sums.insert(it.key(), sumsOf(it.value(), m_areas, m_positions));
            m_summedCells += static_cast<int>(own->size());
        }
        return sums;
    }

    int summedCells() const override { return m_summedCells; }

private:
    int m_year;
    const QHash<int, TableArea>& m_areas;
    const NonSummablePositions& m_positions;
    std::vector<std::unique_ptr<SourceLevel>> m_sources;
    QList<int> m_tables;
    int m_summedCells = 0;
};

// A table's data area as a statement bounds it: a cell key holds no column or row beyond
// 65535, so such cells are summed nowhere, as in a folder.
QVariantList boundsOf(const TableArea& area)
{
    return {std::max(area.firstColumn, 0), std::min(area.lastColumn, 0xffff),
            std::max(area.firstRow, 0), std::min(area.lastRow, 0xffff)};
}

// The non-summable cells of a table's data area, as a JSON list of [column, row].
QString nonSummableCells(int table, const TableArea& area, const NonSummablePositions& positions)
{
    std::string cells = "[";
    const QVariantList bounds = boundsOf(area);
    for (int c = bounds[0].toInt(); c <= bounds[1].toInt(); ++c)
        for (int r = bounds[2].toInt(); r <= bounds[3].toInt(); ++r)
            if (positions.contains(table, c, r)) {
                if (cells.size() > 1)
                    cells += ',';
                cells += '[';
                json::appendNumber(cells, static_cast<long long>(c));
                cells += ',';
                json::appendNumber(cells, static_cast<long long>(r));
                cells += ']';
            }
    cells += ']';
    return QString::fromLatin1(cells.data(), qsizetype(cells.size()));
}

// On a server every level of the year is in one database: the sources are read through the
// target's own connection, inside its transaction, so that every batch sees them as they were
// when the summation began. The server adds each cell up (as decimals) and replaces the
// target's rows itself, one statement per table and batch, each level's rows found through the
// index (year, table, hospital): a cell whose one row already holds its sum is left alone, any
// other old row of the table goes and the sums it lacks are inserted. Only the rows deleted
// and inserted come back, for the trail.
class SumsInTheTarget : public BatchSums {
public:
    SumsInTheTarget(const SummationContext& ctx, const SummationRequest& request,
                    const QSqlDatabase& target, const QHash<int, TableArea>& areas,
                    const NonSummablePositions& positions)
        : m_year(ctx.year), m_sourceCount(static_cast<int>(request.sources.size())), m_areas(areas)
    {
        QStringList reads;
        for (int source : request.sources) {
            const std::optional<QString> table = ctx.levels().figuresTableOfLevel(ctx.year, source);
            if (!table)
                throw KdsError(QStringLiteral("Уровни отчета не читаются одним запросом"));
            reads << QStringLiteral(R"(SELECT hospital, "column", "row", data, %1 AS designated,
                CAST(NULL AS bigint) AS rowid, CAST(NULL AS double precision) AS old FROM %2
                WHERE year = ? AND "table" = ? AND )")
                             .arg(source == request.keepFrom ? 1 : 0)
                             .arg(*table)
                         + dialect::inFewIds(target, QStringLiteral("hospital"))
                         + QStringLiteral(
                             R"( AND "column" BETWEEN ? AND ? AND "row" BETWEEN ? AND ?)");
        }
        const QString all = dialect::sum(target, QStringLiteral("data"));
        // A non-summable cell takes the designated source's own sum.
        const QString kept =
            QStringLiteral(R"(CASE WHEN ("column", "row") IN (SELECT j.col, j.rw
            FROM %1 AS j) THEN %2 ELSE %3 END)")
                .arg(dialect::jsonRows(target, {{QStringLiteral("col")}, {QStringLiteral("rw")}}),
                     dialect::sum(target, QStringLiteral("CASE WHEN designated = 1 THEN "
                                                         "data END")),
                     all);
        const QString batch = dialect::inFewIds(target, QStringLiteral("hospital"));
        // The target's old rows of the table join the sources' in one grouping, adding nothing
        // to the sums: a cell with one old row that holds its sum keeps it.
        reads << QStringLiteral(R"(SELECT hospital, "column", "row", CAST(NULL AS double
            precision), 0, rowid, data FROM data WHERE year = ? AND "table" = ? AND )")
                     + batch;
        const auto statement = [&](const QString& value) {
            // Every sub-statement sees the target as it was before the statement: the insert
            // skips the cells the delete leaves alone. A cell's one row without a value is not
            // its sum: it goes, and the sum is inserted.
            return QStringLiteral(R"(WITH s AS (SELECT hospital, "column", "row", %1 AS value,
                count(rowid) AS olds, min(old) AS old, min(rowid) AS rowid FROM ()")
                       .arg(value)
                   + reads.join(QStringLiteral(" UNION ALL "))
                   + QStringLiteral(R"() u GROUP BY hospital, "column", "row"),
                kept AS (SELECT rowid FROM s WHERE olds = 1 AND value <> 0 AND old = value),
                gone AS (DELETE FROM data WHERE year = ? AND "table" = ? AND )")
                   + batch + QStringLiteral(R"( AND rowid NOT IN (SELECT rowid FROM kept)
                RETURNING 0 AS added, hospital, data, year, "table", "column", "row"),
                added AS (INSERT INTO data (hospital, data, year, "table", "column", "row")
                SELECT hospital, value, ?, ?, "column", "row" FROM s WHERE value <> 0 AND NOT
                coalesce(olds = 1 AND old = value, false)
                RETURNING 1 AS added, hospital, data, year, "table", "column", "row")
                SELECT * FROM gone UNION ALL SELECT * FROM added UNION ALL
                SELECT 2, NULL, NULL, NULL, NULL, count(*), NULL FROM s WHERE value <> 0)");
        };
        m_sums = sql::prepare(target, statement(all));
        if (!positions.isEmpty())
            m_sumsWithKept = sql::prepare(target, statement(kept));
        for (auto it = areas.cbegin(); it != areas.cend(); ++it) {
            // A cell key holds no negative table: such a table is summed nowhere.
            if (it.key() < 0)
                continue;
            m_tables.append(it.key());
            if (positions.hasTable(it.key()))
                m_kept.insert(it.key(), nonSummableCells(it.key(), it.value(), positions));
        }
        std::sort(m_tables.begin(), m_tables.end());
    }

    bool writesTheSums() const override { return true; }

    QList<int> writtenTables() const override { return m_tables; }
    int summedCells() const override { return m_summedCells; }

    SumsByInstitution of(const QString& units, QHash<int, std::vector<OldRow>>& replaced) override
    {
        SumsByInstitution sums;
        m_summedCells = 0;
        for (int table : m_tables) {
            const auto kept = m_kept.constFind(table);
            QSqlQuery& q = kept == m_kept.constEnd() ? m_sums : m_sumsWithKept;
            QVariantList values;
            if (kept != m_kept.constEnd())
                values << *kept;
            const QVariantList bounds = boundsOf(m_areas[table]);
            for (int i = 0; i < m_sourceCount; ++i)
                values << m_year << table << units << bounds;
            // Then the target's old rows, the delete and the insert.
            values << m_year << table << units << m_year << table << units << m_year << table;
            sql::run(q, values);
            while (sql::next(q)) {
                // The count of the table's sums, the cells kept as they were included.
                if (q.value(0).toInt() == 2) {
                    m_summedCells += q.value(5).toInt();
                    continue;
                }
                const int column = q.value(5).toInt();
                const int row = q.value(6).toInt();
                if (q.value(0).toInt() == 0) {
                    // The rows are gone already: no rowid is needed.
                    replaced[q.value(1).toInt()].push_back(
                        oldRowOf(0, cellKey(q.value(4).toLongLong(), column, row), q.value(2),
                                 q.value(3), m_year, q.value(4).toInt(), column, row));
                    continue;
                }
                sums[q.value(1).toInt()].push_back(
                    {static_cast<quint64>(cellKey(table, column, row)), q.value(2).toDouble()});
            }
            q.finish();
        }
        for (auto it = sums.begin(); it != sums.end(); ++it)
            std::sort(it->begin(), it->end(),
                      [](const CellSum& a, const CellSum& b) { return a.key < b.key; });
        return sums;
    }

private:
    int m_year;
    int m_sourceCount;
    const QHash<int, TableArea>& m_areas;
    QSqlQuery m_sums;
    QSqlQuery m_sumsWithKept;
    QList<int> m_tables;
    QHash<int, QString> m_kept; // the non-summable cells of each table that has some
    int m_summedCells = 0;
};

// What replacing a batch's institutions' figures by their sums writes, in three statements
// for the whole batch: a statement per institution costs a round trip to a server each. The
// result is the same as deleting all their rows and inserting the sums; a cell that already
// has a row of the working year keeps it with the new value, so the figures table's index is
// not rewritten for it (the usual case when a level is summed again), and a row that already
// holds its sum is not touched at all.
struct WritePlan {
    std::string updates = "["; // [[rowid, value], ...]
    std::string inserts = "["; // [[hospital, table, column, row, value], ...]
    QList<qint64> deletes;
    bool hasUpdates() const { return updates.size() > 1; }
    bool hasInserts() const { return inserts.size() > 1; }
    // Closed for binding: "[...]".
    QString updateList() const { return QString::fromLatin1(updates) + u']'; }
    QString insertList() const { return QString::fromLatin1(inserts) + u']'; }
};

void addInsert(WritePlan& plan, int unit, const CellSum& sum)
{
    if (plan.hasInserts())
        plan.inserts += ',';
    plan.inserts += '[';
    json::appendNumber(plan.inserts, static_cast<long long>(unit));
    plan.inserts += ',';
    json::appendNumber(plan.inserts, static_cast<long long>(qint32(sum.key >> 32)));
    plan.inserts += ',';
    json::appendNumber(plan.inserts, static_cast<long long>((sum.key >> 16) & 0xffff));
    plan.inserts += ',';
    json::appendNumber(plan.inserts, static_cast<long long>(sum.key & 0xffff));
    plan.inserts += ',';
    json::appendNumber(plan.inserts, sum.value);
    plan.inserts += ']';
}

// Adds an institution's writes to the batch's plan, and hands each changed cell to the trail:
// a deleted row's value goes, an updated row's changes, an inserted cell appears. Without a
// plan the rows are already replaced and only the trail is told.
void addToPlan(WritePlan* plan, int unit, int year, const std::vector<CellSum>& sums,
               std::vector<OldRow> old, figureaudit::ChangeLog& trail)
{
    std::sort(old.begin(), old.end(), [](const OldRow& a, const OldRow& b) {
        return a.workingYear != b.workingYear ? a.workingYear : a.key < b.key;
    });
    const auto remove = [&](const OldRow& r) {
        if (plan)
            plan->deletes.append(r.rowid);
        trail.add(unit, r.year, r.table, r.column, r.row, r.value, std::nullopt);
    };
    size_t o = 0;
    for (const CellSum& sum : sums) {
        while (o < old.size() && old[o].workingYear && old[o].key < sum.key)
            remove(old[o++]);
        if (o < old.size() && old[o].workingYear && old[o].key == sum.key) {
            if (old[o].value != sum.value) {
                if (plan) {
                    if (plan->hasUpdates())
                        plan->updates += ',';
                    plan->updates += '[';
                    json::appendNumber(plan->updates, static_cast<long long>(old[o].rowid));
                    plan->updates += ',';
                    json::appendNumber(plan->updates, sum.value);
                    plan->updates += ']';
                }
                trail.add(unit, year, old[o].table, old[o].column, old[o].row, old[o].value,
                          sum.value);
            }
            // A second row for the same cell goes; the trail sees its value become the sum,
            // as comparing the rows before and after does.
            ++o;
            for (; o < old.size() && old[o].workingYear && old[o].key == sum.key; ++o) {
                if (plan)
                    plan->deletes.append(old[o].rowid);
                trail.add(unit, year, old[o].table, old[o].column, old[o].row, old[o].value,
                          sum.value);
            }
            continue;
        }
        if (plan)
            addInsert(*plan, unit, sum);
        trail.add(unit, year, static_cast<int>(qint32(sum.key >> 32)),
                  static_cast<int>((sum.key >> 16) & 0xffff), static_cast<int>(sum.key & 0xffff),
                  std::nullopt, sum.value);
    }
    for (; o < old.size(); ++o)
        remove(old[o]);
}

// The institutions read and written at a time: memory holds one batch's figures, whatever the
// region's size.
constexpr int kInstitutionsPerBatch = 250;

// Every (year, table) of the target's figures, each one the figures table's index can seek.
QList<std::pair<QVariant, QVariant>> yearsAndTables(const QSqlDatabase& target)
{
    QList<std::pair<QVariant, QVariant>> pairs;
    QSqlQuery q = sql::exec(target, QStringLiteral("SELECT DISTINCT year, \"table\" FROM data"));
    while (sql::next(q))
        pairs.append({q.value(0), q.value(1)});
    return pairs;
}

// The target's figures of the batch's institutions, any year: one index search per
// (year, table) for the whole batch, so that a batch costs what its institutions hold and not
// what the region holds.
class TargetRows {
public:
    // take: the rows are deleted as they are read. The tables of the working year in `skipped`
    // are someone else's to read.
    TargetRows(const QSqlDatabase& target, int year, bool take, const QList<int>& skipped)
        : m_pairs(yearsAndTables(target)), m_year(year),
          m_rows(sql::prepare(
              target, statement(target, QStringLiteral("year = ? AND \"table\" = ?"), take))),
          // Rows without a year or a table are rare; only "=" lets a server search its index,
          // so they get a statement of their own.
          m_rowsWithNulls(sql::prepare(
              target, statement(target,
                                QStringLiteral("year IS NOT DISTINCT FROM ? AND \"table\" IS NOT "
                                               "DISTINCT FROM ?"),
                                take)))
    {
        m_pairs.removeIf([&](const std::pair<QVariant, QVariant>& p) {
            return !p.first.isNull() && !p.second.isNull() && p.first.toInt() == year
                   && skipped.contains(p.second.toInt());
        });
    }

    QHash<int, std::vector<OldRow>> of(const QString& units)
    {
        QHash<int, std::vector<OldRow>> rows;
        for (const auto& [year, table] : m_pairs) {
            QSqlQuery& q = year.isNull() || table.isNull() ? m_rowsWithNulls : m_rows;
            sql::run(q, {year, table, units});
            // hospital, rowid, key, data, year, table, column, row
            while (sql::next(q))
                rows[q.value(0).toInt()].push_back(oldRowOf(
                    q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3), q.value(4),
                    m_year, q.value(5).toInt(), q.value(6).toInt(), q.value(7).toInt()));
            q.finish();
        }
        return rows;
    }

private:
    static QString statement(const QSqlDatabase& target, const QString& yearAndTable, bool take)
    {
        const QString columns = QStringLiteral("hospital, rowid, ") + kKeySql
                                + QStringLiteral(", data, year, \"table\", \"column\", \"row\"");
        const QString where = yearAndTable + QStringLiteral(" AND ")
                              + dialect::inIdList(target, QStringLiteral("hospital"));
        if (take)
            return QStringLiteral("DELETE FROM data WHERE ") + where + QStringLiteral(" RETURNING ")
                   + columns;
        return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM data WHERE ") + where;
    }

    QList<std::pair<QVariant, QVariant>> m_pairs;
    int m_year;
    QSqlQuery m_rows;
    QSqlQuery m_rowsWithNulls;
};

} // namespace

QList<int> summedInstitutions(const QSqlDatabase& main)
{
    QSqlQuery q = sql::exec(
        main, QStringLiteral("SELECT id FROM administration WHERE medicaltype <> -1 ORDER BY ind"));
    QList<int> out;
    while (sql::next(q))
        out.append(q.value(0).toInt());
    return out;
}

SummationResult sumLevels(const SummationContext& ctx, const SummationRequest& request,
                          const NonSummablePositions& positions)
{
    validate(request);
    checkIds(ctx, request);
    const QString checkConnection = QStringLiteral("kds_summation_check");
    for (int source : request.sources)
        checkLevel(ctx, source, checkConnection);
    checkLevel(ctx, request.target, checkConnection);

    // An institution chosen twice is summed once: a second pass would insert its sums again.
    const QList<int> units =
        request.units ? knownids::withoutRepeats(*request.units) : summedInstitutions(ctx.main);
    LevelConnection target(ctx, request.target);
    database::limitPageCache(target.db(), kTargetCacheKib);

    const QHash<int, TableArea> areas = areasOf(ctx.catalogues);
    std::unique_ptr<BatchSums> batchSums;
    if (ctx.levels().figuresTableOfLevel(ctx.year, request.target))
        batchSums = std::make_unique<SumsInTheTarget>(ctx, request, target.db(), areas, positions);
    else
        batchSums = std::make_unique<SumsOfSeparateSources>(ctx, request, areas, positions);
    const QHash<int, QString> names = institutionNames(ctx.main);
    // Where the server writes the sums itself, the old rows are taken out as they are read.
    TargetRows targetRows(target.db(), ctx.year, batchSums->writesTheSums(),
                          batchSums->writtenTables());
    QSqlQuery remove =
        sql::prepare(target.db(), QStringLiteral("DELETE FROM data WHERE ")
                                      + dialect::inIdList(target.db(), QStringLiteral("rowid")));
    using dialect::JsonType;
    QSqlQuery update = sql::prepare(
        target.db(),
        QStringLiteral("UPDATE data SET data = j.value FROM ")
            + dialect::jsonRows(target.db(), {{QStringLiteral("id"), JsonType::Integer},
                                              {QStringLiteral("value"), JsonType::Real}})
            + QStringLiteral(" AS j WHERE data.rowid = j.id"));
    QSqlQuery insert = sql::prepare(
        target.db(),
        QStringLiteral(R"(INSERT INTO data (hospital, data, year, "table", "column", "row")
            SELECT j.hospital, j.value, ?, j.tbl, j.col, j.rw FROM )")
            + dialect::jsonRows(target.db(), {{QStringLiteral("hospital"), JsonType::Integer},
                                              {QStringLiteral("tbl"), JsonType::Integer},
                                              {QStringLiteral("col"), JsonType::Integer},
                                              {QStringLiteral("rw"), JsonType::Integer},
                                              {QStringLiteral("value"), JsonType::Real}})
            + QStringLiteral(" AS j"));
    SummationResult result;
    QStringList levelNames;
    for (int source : request.sources)
        levelNames.append(QString::number(source));
    const QString detail =
        QStringLiteral("%1 → %2").arg(levelNames.join(QStringLiteral(", "))).arg(request.target);
    // One transaction, opened before the target's figures are read: no other writer changes
    // them between the reading and the writing, no reader sees half the region summed, and a
    // failure leaves every institution as it was. On a server another user's change of the
    // same figures makes the whole summation start again, from what the target holds then. A
    // batch at a time is read and written, so that memory holds one batch.
    runRetried(target.db(), [&] {
        result = SummationResult{};
        for (qsizetype first = 0; first < units.size(); first += kInstitutionsPerBatch) {
            const QList<int> batchUnits = units.mid(first, kInstitutionsPerBatch);
            const QString batchSet = idset::toJson(batchUnits);
            QHash<int, std::vector<OldRow>> oldRows = targetRows.of(batchSet);
            const SumsByInstitution batch = batchSums->of(batchSet, oldRows);
            figureaudit::ChangeLog trail(target.db(), QStringLiteral("data"));
            WritePlan writes;
            for (qsizetype b = 0; b < batchUnits.size(); ++b) {
                const int unit = batchUnits[b];
                static const std::vector<CellSum> kNoSums;
                static const std::vector<OldRow> kNoRows;
                const auto own = batch.constFind(unit);
                const std::vector<CellSum>& sums = own == batch.constEnd() ? kNoSums : *own;
                const auto old = oldRows.constFind(unit);
                addToPlan(batchSums->writesTheSums() ? nullptr : &writes, unit, ctx.year, sums,
                          old == oldRows.constEnd() ? kNoRows : *old, trail);
                ++result.institutions;
                if (ctx.institutionDone)
                    ctx.institutionDone(names.value(unit), static_cast<int>(first + b + 1),
                                        static_cast<int>(units.size()));
            }
            result.rows += batchSums->summedCells();
            if (!writes.deletes.isEmpty())
                sql::run(remove, {idset::toJson(writes.deletes)});
            if (writes.hasUpdates())
                sql::run(update, {writes.updateList()});
            if (writes.hasInserts())
                sql::run(insert, {ctx.year, writes.insertList()});
            trail.record(QStringLiteral("Суммирование"), detail);
        }
    });
    result.message = kSummationDone;
    return result;
}

} // namespace kds
