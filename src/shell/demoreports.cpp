#include "shell/demoreports.h"

#include "common/kdserror.h"
#include "engine/idset.h"
#include "organisation/admstructure.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QFile>
#include <QUuid>

namespace kds::demo {

namespace {

const QString kFirstHalf = QStringLiteral("Первое полугодие");
const QString kSecondHalf = QStringLiteral("Второе полугодие");

class Connection {
public:
    explicit Connection(const QString& path)
        : m_name(QStringLiteral("demo-reports-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        m_db = database::open(m_name, path);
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
    return sql::scalar(db, "SELECT MAX(id) FROM reports").toInt();
}

// The district reports, then the territory's with the districts as its incoming reports.
QList<NewReport> writeTerritoryReports(QSqlDatabase& db, int year)
{
    const QList<AdmTreeNode> tree = readAdmTree(db);
    if (tree.isEmpty())
        return {};
    const AdmTreeNode& region = tree.first();
    int ind = sql::scalar(db, "SELECT COALESCE(MAX(ind), -1) + 1 FROM reports").toInt();
    QList<NewReport> reports;
    QList<int> districts;
    for (const AdmTreeNode& district : region.children) {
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
    QSqlQuery insert = sql::prepare(
        db, QStringLiteral(R"(INSERT INTO repdata SELECT ?, sum(data), year, "table", "column",
                              "row" FROM data WHERE year = ? AND )")
                + idset::inBound(db, QStringLiteral("hospital"))
                + QStringLiteral(R"( GROUP BY year, "table", "column", "row"
                                    HAVING sum(data) <> 0)"));
    for (const NewReport& r : reports)
        sql::run(insert, {r.id, year, idset::toJson(r.include)});
}

// The first half gets about half of each annual figure (whole figures stay whole), the second
// half the rest, so the two add up to the annual figures.
void writeHalves(QSqlDatabase& data, const QString& firstPath, const QString& secondPath)
{
    const QString half =
        QStringLiteral("CASE WHEN data = CAST(data AS INTEGER) THEN CAST(data AS INTEGER) / 2 "
                       "ELSE round(data / 2, 2) END");
    sql::attach(data, firstPath, QStringLiteral("h1"));
    sql::attach(data, secondPath, QStringLiteral("h2"));
    sql::exec(data, QStringLiteral(R"(INSERT INTO h1.data SELECT hospital, )") + half
                        + QStringLiteral(R"(, year, "table", "column", "row" FROM main.data
                                            WHERE )")
                        + half + QStringLiteral(" <> 0"));
    sql::exec(data, QStringLiteral(R"(INSERT INTO h2.data SELECT hospital, data - )") + half
                        + QStringLiteral(R"(, year, "table", "column", "row" FROM main.data
                                            WHERE data - )")
                        + half + QStringLiteral(" <> 0"));
    sql::detach(data, QStringLiteral("h1"));
    sql::detach(data, QStringLiteral("h2"));
}

} // namespace

void addDemoReportsAndLevels(const ProgramHome& home, const QString& baseDir, int year)
{
    QList<NewReport> reports;
    int first = 0, second = 0;
    {
        Connection main(layout::structureDatabase(baseDir, year));
        Transaction tx(main.db());
        reports = writeTerritoryReports(main.db(), year);
        first =
            sql::scalar(main.db(), "SELECT id FROM subreps WHERE name = ?", {kFirstHalf}).toInt();
        sql::exec(main.db(), "INSERT INTO subreps (name) VALUES (?)", {kSecondHalf});
        second = sql::scalar(main.db(), "SELECT MAX(id) FROM subreps").toInt();
        tx.commit();
    }
    const QString firstPath = layout::yearDatabase(baseDir, year, first);
    const QString secondPath = layout::yearDatabase(baseDir, year, second);
    if (!QFile::exists(firstPath) && !QFile::copy(home.yearTemplate(), firstPath))
        throw KdsError(QStringLiteral("Не удается скопировать %1").arg(home.yearTemplate()));
    if (!QFile::copy(home.yearTemplate(), secondPath))
        throw KdsError(QStringLiteral("Не удается скопировать %1").arg(home.yearTemplate()));
    Connection data(layout::yearDatabase(baseDir, year));
    writeReportFigures(data.db(), year, reports);
    writeHalves(data.db(), firstPath, secondPath);
}

} // namespace kds::demo
