#include "common/kdserror.h"
#include "shell/demoregion.h"
#include "shell/settingsfile.h"
#include "storage/database.h"
#include "storage/sql.h"
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlRecord>
#include <cmath>
#include <gtest/gtest.h>

using namespace kds;

namespace {

constexpr int kYear = 2024;

// Opens a built demo region's databases under names of their own, closed on destruction.
class DemoRegion {
public:
    DemoRegion(const test::TempHome& tmp, const QString& baseName, quint32 seed, int count = 40)
        : m_base(layout::withSlash(tmp.path(baseName))) {
        createDemoRegion(tmp.home(), m_base, kYear, "Демо " + baseName, {count, seed});
        m_main = database::open("main-" + baseName, layout::structureDatabase(m_base, kYear));
        m_data = database::open("data-" + baseName, layout::yearDatabase(m_base, kYear));
        m_names = {"main-" + baseName, "data-" + baseName};
    }
    ~DemoRegion() {
        m_main = m_data = QSqlDatabase();
        for (const QString& n : m_names)
            database::close(n);
    }
    QSqlDatabase& main() { return m_main; }
    QSqlDatabase& data() { return m_data; }
    const QString& base() const { return m_base; }

    QList<QVariantList> rows(QSqlDatabase& db, const QString& statement) {
        QSqlQuery q = sql::exec(db, statement);
        QList<QVariantList> out;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row.append(q.value(i));
            out.append(row);
        }
        return out;
    }
    int count(QSqlDatabase& db, const QString& statement) {
        return sql::scalar(db, statement).toInt();
    }

private:
    QString m_base;
    QSqlDatabase m_main, m_data;
    QStringList m_names;
};

const QStringList kStructureTables = {
    "forms",      "tables",      "columns",        "rows",         "titles",
    "conditions", "int_control", "administration", "medicaltypes", "med_type_forms",
    "reports",    "statistics",  "subreps",        "populations",  "populations1",
    "tree",       "formulas",    "row_titles",     "col_titles"};

} // namespace

TEST(DemoRegion, SameSeedGivesTheSameRowsAndAnotherSeedOtherFigures) {
    test::TempHome tmp;
    DemoRegion a(tmp, "a", 7), b(tmp, "b", 7), c(tmp, "c", 8);
    for (const QString& table : kStructureTables) {
        const QString all = QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table);
        EXPECT_EQ(a.rows(a.main(), all), b.rows(b.main(), all)) << table.toStdString();
    }
    const QString figures = R"(SELECT * FROM %1 ORDER BY hospital, "table", "column", "row")";
    for (const char* table : {"data", "repdata"}) {
        EXPECT_EQ(a.rows(a.data(), QString(figures).arg(table)),
                  b.rows(b.data(), QString(figures).arg(table)))
            << table;
    }
    EXPECT_NE(a.rows(a.data(), QString(figures).arg("data")),
              c.rows(c.data(), QString(figures).arg("data")));
}

TEST(DemoRegion, TreeHasThreeLevelsFourTypesAndRuralInstitutions) {
    test::TempHome tmp;
    DemoRegion r(tmp, "r", 1);
    // Depth of the deepest institution below a top-level node.
    const int depth = r.count(r.main(), R"(WITH RECURSIVE d(id, level) AS (
            SELECT id, 1 FROM administration WHERE dependence = 0
            UNION ALL SELECT a.id, d.level + 1 FROM administration a JOIN d ON a.dependence = d.id)
        SELECT max(level) FROM d)");
    EXPECT_GE(depth, 3);
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM administration WHERE medicaltype > 0"), 40);
    EXPECT_GE(r.count(r.main(), "SELECT count(DISTINCT medicaltype) FROM administration "
                                "WHERE medicaltype > 0"),
              4);
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM administration WHERE country <> 0"), 0);
    // Institutions are leaves, groupings are not institutions.
    EXPECT_EQ(r.count(r.main(),
                      "SELECT count(*) FROM administration a WHERE medicaltype > 0 AND "
                      "EXISTS (SELECT 1 FROM administration c WHERE c.dependence = a.id)"),
              0);
    // Every type used has forms assigned, and they exist.
    EXPECT_EQ(r.count(r.main(), "SELECT count(DISTINCT medicaltype) FROM administration WHERE "
                                "medicaltype > 0 AND medicaltype NOT IN "
                                "(SELECT medicalsid FROM med_type_forms)"),
              0);
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM med_type_forms WHERE formsid NOT IN "
                                "(SELECT id FROM forms WHERE net = 0)"),
              0);
}

TEST(DemoRegion, FormsTablesTitlesAndRules) {
    test::TempHome tmp;
    DemoRegion r(tmp, "r", 1);
    EXPECT_GE(r.count(r.main(), "SELECT count(*) FROM forms"), 3);
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM forms WHERE net <> 0"), 1);
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM forms f WHERE (SELECT count(*) FROM tables "
                                "t WHERE t.form = f.id) NOT BETWEEN 2 AND 5"),
              0);
    for (const QVariantList& t : r.rows(r.main(), "SELECT ident, colcount, rowcount, fixcols, "
                                                  "fixrows FROM tables")) {
        const int ident = t[0].toInt(), cols = t[1].toInt(), rows = t[2].toInt();
        SCOPED_TRACE(ident);
        EXPECT_EQ(t[3].toInt(), 2);
        EXPECT_EQ(r.count(r.main(), QString("SELECT count(*) FROM columns WHERE \"table\" = %1 AND "
                                            "\"column\" BETWEEN 1 AND %2 AND width > 0")
                                        .arg(ident)
                                        .arg(cols)),
                  cols);
        EXPECT_EQ(r.count(r.main(), QString("SELECT count(*) FROM rows WHERE \"table\" = %1 AND "
                                            "\"row\" BETWEEN 1 AND %2 AND height > 0")
                                        .arg(ident)
                                        .arg(rows)),
                  rows);
        const QString titles =
            QString("SELECT count(*) FROM titles WHERE \"table\" = %1 AND ").arg(ident);
        EXPECT_GT(
            r.count(r.main(), titles + "union_ec > union_sc AND \"row\" <= " + t[4].toString()), 0);
        EXPECT_GT(r.count(r.main(), titles + "union_er > union_sr"), 0);
        EXPECT_GT(r.count(r.main(), titles + "\"column\" = 2 AND \"row\" > " + t[4].toString()), 0);
        // Every title lies inside the table and covers what its corner says.
        EXPECT_EQ(r.count(r.main(), titles
                                        + QString("(union_sc <> \"column\" OR union_sr <> \"row\" "
                                                  "OR union_ec > %1 OR union_er > %2)")
                                              .arg(cols)
                                              .arg(rows)),
                  0);
    }
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM titles WHERE substr(tchars, 3, 1) = '1'"), 0);
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM titles WHERE substr(tchars, 4, 1) <> '0'"),
              0);
    // Colons of titles are stored as code 3.
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM titles WHERE instr(txt, ':') > 0"), 0);
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM titles WHERE instr(txt, char(3)) > 0"), 0);

    const QString netRules = "SELECT count(*) FROM conditions WHERE tid IN (SELECT ident FROM "
                             "tables WHERE form IN (SELECT id FROM forms WHERE net <> 0)) AND ";
    EXPECT_GT(r.count(r.main(), netRules + "\"row\" >= 0 AND \"column\" >= 0"), 0);
    EXPECT_GT(r.count(r.main(), netRules + "\"row\" = -1 AND \"column\" >= 0"), 0);
    EXPECT_GT(r.count(r.main(), netRules + "\"row\" >= 0 AND \"column\" = -1"), 0);
    EXPECT_GT(r.count(r.main(), netRules + "country <> 0"), 0);
    EXPECT_GT(r.count(r.main(), netRules + "condition <> ''"), 0);
    EXPECT_GT(r.count(r.main(), netRules + "types <> '*,'"), 0);
    EXPECT_GT(r.count(r.main(), netRules + "type = 0"), 0);
    EXPECT_GT(r.count(r.main(), netRules + "midle <> 0"), 0);
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM conditions WHERE substr(types, -1) <> ','"),
              0);
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM (SELECT 1 FROM conditions GROUP BY tid, "
                                "\"row\", \"column\" HAVING count(*) > 1)"),
              0);
}

TEST(DemoRegion, ControlsOfAllThreeKindsWithComments) {
    test::TempHome tmp;
    DemoRegion r(tmp, "r", 1);
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM int_control WHERE formid > 0 AND tble <> '' "
                                "AND cycl <> ''"),
              0);
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM int_control WHERE formid > 0 AND tble = ''"),
              0);
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM int_control WHERE formid = 0"), 0);
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM int_control WHERE trim(commnt) = ''"), 0);
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM int_control WHERE reltion NOT IN "
                                "('=', '<>', '>', '>=', '<', '<=')"),
              0);
}

TEST(DemoRegion, FiguresAreNonZeroInsideTheirTablesAndSomeTablesEmpty) {
    test::TempHome tmp;
    DemoRegion r(tmp, "r", 3);
    sql::attach(r.data(), layout::structureDatabase(r.base(), kYear), "s");
    for (const char* table : {"data", "repdata"}) {
        SCOPED_TRACE(table);
        EXPECT_GT(r.count(r.data(), QString("SELECT count(*) FROM %1").arg(table)), 0);
        EXPECT_EQ(r.count(r.data(), QString("SELECT count(*) FROM %1 WHERE data = 0 OR year <> %2")
                                        .arg(table)
                                        .arg(kYear)),
                  0);
        EXPECT_EQ(r.count(r.data(), QString(R"(SELECT count(*) FROM %1 d LEFT JOIN s.tables t
                  ON t.ident = d."table" WHERE t.ident IS NULL
                  OR d."column" NOT BETWEEN t.fixcols + 2 AND t.colcount + 1
                  OR d."row" NOT BETWEEN t.fixrows + 2 AND t.rowcount + 1)")
                                        .arg(table)),
                  0);
        EXPECT_EQ(r.count(r.data(), QString(R"(SELECT count(*) FROM (SELECT 1 FROM %1 GROUP BY
                  year, hospital, "table", "column", "row" HAVING count(*) > 1))")
                                        .arg(table)),
                  0);
    }
    // Every institution has figures, of its own forms only.
    EXPECT_EQ(r.count(r.data(), "SELECT count(*) FROM s.administration a WHERE medicaltype > 0 "
                                "AND NOT EXISTS (SELECT 1 FROM data WHERE hospital = a.id)"),
              0);
    EXPECT_EQ(
        r.count(r.data(), R"(SELECT count(*) FROM data d JOIN s.tables t ON t.ident = d."table"
              JOIN s.administration a ON a.id = d.hospital WHERE NOT EXISTS (SELECT 1 FROM
              s.med_type_forms m WHERE m.medicalsid = a.medicaltype AND m.formsid = t.form))"),
        0);
    EXPECT_GT(r.count(r.data(), R"(SELECT count(*) FROM s.tables t JOIN s.forms f ON f.id = t.form
              WHERE f.net = 0 AND NOT EXISTS (SELECT 1 FROM data WHERE "table" = t.ident))"),
              0);
    sql::detach(r.data(), "s");
}

TEST(DemoRegion, ReportsHoldTheSumsOfTheirInstitutions) {
    test::TempHome tmp;
    DemoRegion r(tmp, "r", 5);
    const auto reports = r.rows(r.main(), "SELECT id, include FROM reports ORDER BY ind");
    ASSERT_EQ(reports.size(), 2);
    for (const QVariantList& report : reports) {
        SCOPED_TRACE(report[0].toInt());
        const QList<qint64> include = sql::parseIdList(report[1].toString());
        ASSERT_FALSE(include.isEmpty());
        EXPECT_EQ(r.count(r.main(), QString("SELECT count(*) FROM administration WHERE id IN (%1) "
                                            "AND medicaltype > 0")
                                        .arg(report[1].toString())),
                  include.size());
        QHash<QString, double> expected;
        QStringList ids;
        for (qint64 id : include)
            ids.append(QString::number(id));
        for (const QVariantList& f : r.rows(r.data(), QString(R"(SELECT "table", "column", "row",
                 data FROM data WHERE hospital IN (%1))")
                                                          .arg(ids.join(','))))
            expected[QString("%1/%2/%3").arg(f[0].toInt()).arg(f[1].toInt()).arg(f[2].toInt())] +=
                f[3].toDouble();
        QHash<QString, double> actual;
        for (const QVariantList& f : r.rows(r.data(), QString(R"(SELECT "table", "column", "row",
                 data FROM repdata WHERE hospital = %1)")
                                                          .arg(report[0].toInt())))
            actual[QString("%1/%2/%3").arg(f[0].toInt()).arg(f[1].toInt()).arg(f[2].toInt())] =
                f[3].toDouble();
        ASSERT_EQ(actual.size(), expected.size());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            EXPECT_NEAR(actual.value(it.key()), it.value(), 1e-6) << it.key().toStdString();

        // The report's population is the sum of its institutions'.
        EXPECT_EQ(r.count(r.main(), QString("SELECT common FROM populations WHERE unit = %1 AND "
                                            "year = %2")
                                        .arg(report[0].toInt())
                                        .arg(kYear)),
                  r.count(r.main(), QString("SELECT sum(common) FROM populations1 WHERE unit IN "
                                            "(%1) AND year = %2")
                                        .arg(ids.join(','))
                                        .arg(kYear)));
    }
}

TEST(DemoRegion, ReportLevelAndIndicatorSet) {
    test::TempHome tmp;
    DemoRegion r(tmp, "r", 1);
    const int level = r.count(r.main(), "SELECT id FROM subreps");
    ASSERT_GT(level, 0);
    EXPECT_TRUE(QFileInfo(layout::yearDatabase(r.base(), kYear, level)).isFile());
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM tree WHERE depend = 0"), 0);
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM formulas WHERE \"column\" >= 1"), 0);
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM formulas WHERE \"column\" = -1"), 0);
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM row_titles WHERE \"row\" = 0"), 0);
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM col_titles WHERE \"column\" = 0"), 0);
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM formulas WHERE term NOT IN "
                                "(SELECT ident FROM tree)"),
              0);
}

TEST(DemoRegion, RefusesAnExistingYearAndTooFewInstitutions) {
    test::TempHome tmp;
    const QString base = tmp.path("x");
    createDemoRegion(tmp.home(), base, kYear, "Демо", {});
    EXPECT_THROW(createDemoRegion(tmp.home(), base, kYear, "Демо", {}), KdsError);
    EXPECT_THROW(createDemoRegion(tmp.home(), tmp.path("y"), kYear, "Мало", {3, 1}), KdsError);
    EXPECT_FALSE(QFileInfo::exists(tmp.path("y/2024")));
    EXPECT_EQ(SettingsFile::load(tmp.home().settingsFile()).configurationNames(),
              QStringList{"Демо"});
}

TEST(KdsctlDemo, CreatesTheDefaultRegionOnceThenRefuses) {
    test::TempHome tmp;
    const QStringList args{"--home",         tmp.path("h"), "--year", "2024", "demo",
                           "--institutions", "12",          "--seed", "4"};
    const auto first = test::runKdsctl(KDSCTL_PATH, args);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(QFileInfo(tmp.path("h/demo/2024/kdsmain.mdb")).isFile());
    EXPECT_EQ(SettingsFile::load(tmp.path("h/kds")).configurationNames(),
              QStringList{"Демо-регион"});
    {
        QSqlDatabase db = database::open("ctl-probe", tmp.path("h/demo/2024/kdsmain.mdb"));
        EXPECT_EQ(
            sql::scalar(db, "SELECT count(*) FROM administration WHERE medicaltype > 0").toInt(),
            12);
    }
    database::close("ctl-probe");
    const auto second = test::runKdsctl(KDSCTL_PATH, args);
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_TRUE(second.err.contains("уже существует")) << second.err.toStdString();
    EXPECT_EQ(
        test::runKdsctl(KDSCTL_PATH, {"--home", tmp.path("h2"), "demo", "--seed", "x"}).exitCode,
        2);
}
