#include "organisation/levelsummation.h"

#include "common/kdserror.h"
#include "engine/idset.h"
#include "organisation/knownids.h"
#include "shell/catalogues.h"
#include "storage/database.h"
#include "storage/figureaudit.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <charconv>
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
       THEN ("table" << 32) | ("column" << 16) | "row" ELSE -1 END)");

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
        // The institutions' rows lie all over the figures table's index: a cache that holds
        // the index keeps the deletes and inserts from spilling pages to the disk mid-batch.
        sql::exec(m_db, QStringLiteral("PRAGMA cache_size = -65536"));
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
        QSqlQuery q =
            sql::exec(target,
                      QStringLiteral("SELECT hospital, ") + kKeySql
                          + QStringLiteral(" , data FROM kds_source.data WHERE year = ? AND ")
                          + idset::inBound(QStringLiteral("hospital")),
                      {year, units});
        while (sql::next(q))
            cells[q.value(0).toInt()].push_back(
                {q.value(1).toLongLong(), q.value(2).toDouble(), designated});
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

void appendNumber(std::string& out, long long n)
{
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
}

void appendNumber(std::string& out, double x)
{
    char buffer[32];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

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
        CellSum sum{cells[i].key, 0};
        for (; i < cells.size() && cells[i].key == sum.key; ++i)
            sum.value += cells[i].value;
        if (sum.value != 0)
            sums.push_back(sum);
    }
    return sums;
}

// An institution's old figures in the target.
struct OldRow {
    qint64 rowid = 0;
    quint64 key = 0;
    double value = 0;
    bool workingYear = false;
};

// What replacing an institution's figures by its sums writes. The result is the same as
// deleting all its rows and inserting the sums; a cell that already has a row of the working
// year keeps it with the new value, so the figures table's index is not rewritten for it (the
// usual case when a level is summed again), and a row that already holds its sum is not
// touched at all.
struct WritePlan {
    std::string updates = "["; // [[rowid, value], ...]
    std::string inserts = "["; // [[table, column, row, value], ...]
    QList<qint64> deletes;
    bool hasUpdates() const { return updates.size() > 1; }
    bool hasInserts() const { return inserts.size() > 1; }
};

void addInsert(WritePlan& plan, const CellSum& sum)
{
    if (plan.hasInserts())
        plan.inserts += ',';
    plan.inserts += '[';
    appendNumber(plan.inserts, static_cast<long long>(qint32(sum.key >> 32)));
    plan.inserts += ',';
    appendNumber(plan.inserts, static_cast<long long>((sum.key >> 16) & 0xffff));
    plan.inserts += ',';
    appendNumber(plan.inserts, static_cast<long long>(sum.key & 0xffff));
    plan.inserts += ',';
    appendNumber(plan.inserts, sum.value);
    plan.inserts += ']';
}

WritePlan planOf(const std::vector<CellSum>& sums, std::vector<OldRow> old)
{
    std::sort(old.begin(), old.end(), [](const OldRow& a, const OldRow& b) {
        return a.workingYear != b.workingYear ? a.workingYear : a.key < b.key;
    });
    WritePlan plan;
    size_t o = 0;
    for (const CellSum& sum : sums) {
        while (o < old.size() && old[o].workingYear && old[o].key < sum.key)
            plan.deletes.append(old[o++].rowid);
        if (o < old.size() && old[o].workingYear && old[o].key == sum.key) {
            if (old[o].value != sum.value) {
                if (plan.hasUpdates())
                    plan.updates += ',';
                plan.updates += '[';
                appendNumber(plan.updates, static_cast<long long>(old[o].rowid));
                plan.updates += ',';
                appendNumber(plan.updates, sum.value);
                plan.updates += ']';
            }
            // A second row for the same cell goes with the others.
            ++o;
            while (o < old.size() && old[o].workingYear && old[o].key == sum.key)
                plan.deletes.append(old[o++].rowid);
            continue;
        }
        addInsert(plan, sum);
    }
    for (; o < old.size(); ++o)
        plan.deletes.append(old[o].rowid);
    plan.updates += ']';
    plan.inserts += ']';
    return plan;
}

// Each institution's delete and inserts are one unit of work: a savepoint inside the batch's
// transaction, so a failure rolls back exactly that institution while a commit per institution
// (a flush to the disk each) is not paid. A kill loses at most the uncommitted batch, and every
// institution in it is then old.
constexpr int kInstitutionsPerCommit = 250;

class InstitutionSavepoint {
public:
    explicit InstitutionSavepoint(const QSqlDatabase& db) : m_db(db)
    {
        sql::exec(m_db, QStringLiteral("SAVEPOINT kds_institution"));
    }
    ~InstitutionSavepoint()
    {
        if (!m_open)
            return;
        QSqlQuery undo(m_db);
        undo.exec(QStringLiteral("ROLLBACK TO kds_institution"));
        undo.exec(QStringLiteral("RELEASE kds_institution"));
    }
    InstitutionSavepoint(const InstitutionSavepoint&) = delete;
    InstitutionSavepoint& operator=(const InstitutionSavepoint&) = delete;
    void release()
    {
        sql::exec(m_db, QStringLiteral("RELEASE kds_institution"));
        m_open = false;
    }

private:
    QSqlDatabase m_db;
    bool m_open = true;
};

// The target's figures of each institution of the set, any year.
QHash<int, std::vector<OldRow>> rowsOf(const QSqlDatabase& target, const QString& unitSet, int year)
{
    QHash<int, std::vector<OldRow>> rows;
    QSqlQuery q = sql::exec(target,
                            QStringLiteral("SELECT hospital, rowid, ") + kKeySql
                                + QStringLiteral(", data, year = ? FROM data WHERE ")
                                + idset::inBound(QStringLiteral("hospital")),
                            {year, unitSet});
    while (sql::next(q)) {
        const qint64 key = q.value(2).toLongLong();
        // Only a row of the working year with a key can stand for a summed cell; others go.
        rows[q.value(0).toInt()].push_back({q.value(1).toLongLong(), static_cast<quint64>(key),
                                            q.value(3).toDouble(),
                                            key >= 0 && q.value(4).toInt() != 0});
    }
    return rows;
}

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
    QList<QString> sourceFiles;
    for (int source : request.sources)
        sourceFiles.append(checkedLevelFile(ctx, source, checkConnection));
    const QString targetFile = checkedLevelFile(ctx, request.target, checkConnection);

    // An institution chosen twice is summed once: a second pass would insert its sums again.
    const QList<int> units =
        request.units ? knownids::withoutRepeats(*request.units) : summedInstitutions(ctx.main);
    const QString unitSet = idset::toJson(units);
    TargetConnection target(targetFile);
    CellsByInstitution cells;
    for (qsizetype i = 0; i < request.sources.size(); ++i)
        readSource(target.db(), sourceFiles[i], ctx.year, request.sources[i] == request.keepFrom,
                   unitSet, cells);

    const QHash<int, TableArea> areas = areasOf(ctx.catalogues);
    const QHash<int, QString> names = institutionNames(ctx.main);
    // The figures table has no index that starts with the institution: one scan finds every
    // old row of the summed institutions, the writes then go by row id.
    const QHash<int, std::vector<OldRow>> oldRows = rowsOf(target.db(), unitSet, ctx.year);
    QSqlQuery remove =
        sql::prepare(target.db(), QStringLiteral("DELETE FROM data WHERE hospital = ? AND ")
                                      + idset::inBound(QStringLiteral("rowid")));
    QSqlQuery update = sql::prepare(
        target.db(), QStringLiteral("UPDATE data SET data = j.value ->> 1 FROM json_each(?) AS j "
                                    "WHERE data.rowid = j.value ->> 0 AND data.hospital = ?"));
    QSqlQuery insert = sql::prepare(
        target.db(),
        QStringLiteral(R"(INSERT INTO data (hospital, data, year, "table", "column", "row")
            SELECT ?, value ->> 3, ?, value ->> 0, value ->> 1, value ->> 2 FROM json_each(?))"));
    SummationResult result;
    std::optional<Transaction> batch;
    // Each batch records its institutions' changes in its own transaction; every year, as the
    // old rows of a summed institution go whatever their year.
    std::optional<figureaudit::ChangeRecorder> audit;
    QStringList levelNames;
    for (int source : request.sources)
        levelNames.append(QString::number(source));
    const QString detail =
        QStringLiteral("%1 → %2").arg(levelNames.join(QStringLiteral(", "))).arg(request.target);
    const auto commitBatch = [&] {
        audit->record(QStringLiteral("Суммирование"), detail);
        audit.reset();
        batch->commit();
        batch.reset();
    };
    for (qsizetype u = 0; u < units.size(); ++u) {
        const int unit = units[u];
        static const std::vector<SourceCell> kNoCells;
        static const std::vector<OldRow> kNoRows;
        const auto own = cells.constFind(unit);
        const std::vector<CellSum> sums =
            sumsOf(own == cells.constEnd() ? kNoCells : *own, areas, positions);
        const auto old = oldRows.constFind(unit);
        const WritePlan plan = planOf(sums, old == oldRows.constEnd() ? kNoRows : *old);
        if (!batch) {
            batch.emplace(target.db());
            audit.emplace(target.db(),
                          figureaudit::Scope{
                              QStringLiteral("data"), 0, units.mid(u, kInstitutionsPerCommit), {}});
        }
        try {
            InstitutionSavepoint savepoint(target.db());
            if (!plan.deletes.isEmpty())
                sql::run(remove, {unit, idset::toJson(plan.deletes)});
            if (plan.hasUpdates())
                sql::run(update, {QString::fromLatin1(plan.updates), unit});
            if (plan.hasInserts())
                sql::run(insert, {unit, ctx.year, QString::fromLatin1(plan.inserts)});
            savepoint.release();
        } catch (...) {
            // The failed institution is back as it was; those before it keep their sums.
            commitBatch();
            throw;
        }
        result.rows += static_cast<int>(sums.size());
        if ((u + 1) % kInstitutionsPerCommit == 0)
            commitBatch();
        ++result.institutions;
        if (ctx.institutionDone)
            ctx.institutionDone(names.value(unit), static_cast<int>(u + 1),
                                static_cast<int>(units.size()));
    }
    if (batch)
        commitBatch();
    result.message = kSummationDone;
    return result;
}

} // namespace kds
