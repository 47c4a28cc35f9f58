/*
 * Adds a report for each district and one for the whole territory to a filled demo year, then
 * splits the annual figures into two half-year levels. The reports and the second level's name are
 * committed to the structure database first, because the ids obtained there are needed to create
 * the levels and write report figures. Institution figures and populations must already exist,
 * since everything here is summed or divided from them. Report sums go to the annual level; the
 * half-year levels receive institution figures.
 */
#include "shell/demoreports.h"

#include "common/kdserror.h"
#include "engine/idset.h"
#include "organisation/admstructure.h"
#include "storage/database.h"
#include "storage/dialect.h"
#include "storage/programhome.h"
#include "storage/sql.h"
#include "storage/store.h"

#include <QUuid>
#include <optional>

namespace kds::demo {

namespace {

// The first name is looked up in subreps, where fillRegion has already written it, so both texts
// have to stay equal.
const QString kFirstHalf = QStringLiteral("Первое полугодие");
const QString kSecondHalf = QStringLiteral("Второе полугодие");

// The structure of the year, or the figures of a level when one is given.
class Connection {
public:
    Connection(const Store& store, int year, std::optional<int> level = std::nullopt)
        : m_name(QStringLiteral("demo-reports-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        // Tests whether a level was given, not its value: level 0 is the annual level and must
        // open the figures.
        m_db = level ? store.openFigures(m_name, year, *level) : store.openStructure(m_name, year);
    }
    ~Connection()
    {
        m_db = QSqlDatabase();
        database::close(m_name);
    }
    QSqlDatabase& db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// The include list holds institution ids for the territory report too; its district reports are
// recorded separately in statistics.
struct NewReport {
    int id = 0;
    QList<int> include;
};

QString joined(const QList<int>& ids)
{
    QStringList pieces;
    for (int id : ids)
        pieces.append(QString::number(id));
    return pieces.join(u',');
}

int insertReport(QSqlDatabase& db, const QString& name, const QList<int>& include, int ind)
{
    sql::exec(db, "INSERT INTO reports (report, net, include, ind) VALUES (?, 0, ?, ?)",
              {name, joined(include), ind});
    // The highest id is taken as that of the row just inserted, which relies on ids growing with
    // each insert.
    return sql::scalar(db, "SELECT MAX(id) FROM reports").toInt();
}

// The district reports, then the territory's with the districts as its incoming reports.
QList<NewReport> writeTerritoryReports(QSqlDatabase& db, int year)
{
    const QList<AdmTreeNode> tree = readAdmTree(db);
    if (tree.isEmpty())
        return {};
    const AdmTreeNode& region = tree.first();
    // Continues after the reports already stored: with ind 0 and 1 taken and five districts, the
    // districts get 2 to 6 and the territory 7. An empty table starts at 0.
    int ind = sql::scalar(db, "SELECT COALESCE(MAX(ind), -1) + 1 FROM reports").toInt();
    QList<NewReport> reports;
    QList<int> districts;
    for (const AdmTreeNode& district : region.children) {
        // A leaf directly under the region is no district and gets no report, but
        // leafIdsBelow(region) is asked for the whole region when the territory report is built.
        if (district.isLeaf())
            continue;
        const QList<int> leaves = leafIdsBelow(district);
        const int id =
            insertReport(db, QStringLiteral("Свод: ") + district.row.unit, leaves, ind++);
        reports.append({id, leaves});
        districts.append(id);
    }
    const QList<int> all = leafIdsBelow(region);
    const int territory =
        insertReport(db, QStringLiteral("Свод по области: ") + region.row.unit, all, ind++);
    reports.append({territory, all});
    // Here the include column lists ids of reports, not of institutions, so the district reports
    // have to be inserted first.
    sql::exec(db, "INSERT INTO statistics (base, include) VALUES (?, ?)",
              {territory, joined(districts)});
    QSqlQuery population = sql::prepare(db, "INSERT INTO populations VALUES (?, ?, ?, ?, ?, ?)");
    for (const NewReport& r : reports) {
        const Population p = sumPopulations(db, r.include, year);
        sql::run(population, {r.id, year, p.common, p.olds, p.teens, p.childs});
    }
    return reports;
}

void writeReportFigures(QSqlDatabase& db, int year, const QList<NewReport>& reports)
{
    // One prepared statement serves all reports, because the institution list is bound as a single
    // JSON value. The bindings are the report id, the year and that list, in this order. Each
    // arg() call applies to its own piece of text, which leaves the condition from inIdList
    // untouched.
    QSqlQuery insert = sql::prepare(
        db, QStringLiteral(R"(INSERT INTO repdata SELECT ?, %1, year, "table", "column",
                              "row" FROM data WHERE year = ? AND )")
                    .arg(dialect::sum(db, QStringLiteral("data")))
                + dialect::inIdList(db, QStringLiteral("hospital"))
                + QStringLiteral(R"( GROUP BY year, "table", "column", "row"
                                    HAVING %1 <> 0)")
                      .arg(dialect::sum(db, QStringLiteral("data"))));
    for (const NewReport& r : reports)
        sql::run(insert, {r.id, year, idset::toJson(r.include)});
}

// The first half gets about half of each annual figure (whole figures stay whole), the second
// half the rest, so the two add up to the annual figures.
void writeHalves(const QSqlDatabase& data, const QSqlDatabase& first, const QSqlDatabase& second)
{
    // A whole 7 becomes 3 by integer division and leaves 4 for the second half; 2.5 becomes 1.25
    // and 1.25. Taking the second half as a difference, not as another rounded half, keeps the sum
    // equal to the annual figure.
    const QString half =
        QStringLiteral("CASE WHEN data = CAST(data AS INTEGER) THEN CAST(data AS INTEGER) / 2 "
                       "ELSE round(data / 2, 2) END");
    QSqlQuery rows =
        sql::exec(data, QStringLiteral("SELECT hospital, ") + half + QStringLiteral(", data - ")
                            + half + QStringLiteral(R"(, year, "table", "column", "row"
                                                            FROM data)"));
    const QString insert = QStringLiteral(R"(INSERT INTO data (hospital, data, year, "table",
                                             "column", "row") VALUES (?, ?, ?, ?, ?, ?))");
    // Both commits come after the loop, so an exception while copying reaches neither of them.
    Transaction firstTx(first);
    Transaction secondTx(second);
    QSqlQuery toFirst = sql::prepare(first, insert);
    QSqlQuery toSecond = sql::prepare(second, insert);
    while (sql::next(rows)) {
        // The query returns the hospital at 0, the two halves at 1 and 2, and the cell's year and
        // position from 3 to 6, in the order the insert expects them.
        const QVariantList cell{rows.value(3), rows.value(4), rows.value(5), rows.value(6)};
        // A half that comes to nothing is not written, as no cell holds a zero.
        if (!rows.isNull(1) && rows.value(1).toDouble() != 0)
            sql::run(toFirst, QVariantList{rows.value(0), rows.value(1)} + cell);
        if (!rows.isNull(2) && rows.value(2).toDouble() != 0)
            sql::run(toSecond, QVariantList{rows.value(0), rows.value(2)} + cell);
    }
    firstTx.commit();
    secondTx.commit();
}

} // namespace

void addDemoReportsAndLevels(const ProgramHome& home, const QString& baseDir, int year)
{
    const Store store = Store::folder(baseDir);
    QList<NewReport> reports;
    int first = 0, second = 0;
    {
        Connection main(store, year);
        Transaction tx(main.db());
        reports = writeTerritoryReports(main.db(), year);
        first =
            sql::scalar(main.db(), "SELECT id FROM subreps WHERE name = ?", {kFirstHalf}).toInt();
        sql::exec(main.db(), "INSERT INTO subreps (name) VALUES (?)", {kSecondHalf});
        second = sql::scalar(main.db(), "SELECT MAX(id) FROM subreps").toInt();
        tx.commit();
    }
    // fillRegion has created the first level already; the check keeps it from being created twice.
    if (!store.hasLevel(year, first))
        store.createLevel(year, first, home.yearTemplate());
    store.createLevel(year, second, home.yearTemplate());
    Connection data(store, year, 0);
    writeReportFigures(data.db(), year, reports);
    // Both levels must exist by now, as their figures are opened here for writing.
    Connection firstHalf(store, year, first);
    Connection secondHalf(store, year, second);
    writeHalves(data.db(), firstHalf.db(), secondHalf.db());
}

} // namespace kds::demo
