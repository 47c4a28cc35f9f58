/*
 * Builds small demo regions in temporary folders and checks with SQL that what createDemoRegion
 * writes is consistent. The DemoRegion helper creates a region, opens its structure and year
 * databases and hands query results to the tests, which cover the unit tree, forms, titles, rules,
 * figures, reports and the kdsctl command. DemoControlChecker evaluates the stored controls by
 * itself, so the planted failures can be compared exactly. Stored cell positions are offset from
 * the numbers used in references, a conversion that several checks depend on. The TempHome must be
 * declared before the region, so that the databases are closed before the folder goes.
 */
#include "common/kdserror.h"
#include "shell/catalogues.h"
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
    // The connection names contain baseName, so several regions can be open in one test as long as
    // their base names differ. The region has to be created before its two files are opened.
    DemoRegion(const test::TempHome& tmp, const QString& baseName, quint32 seed, int count = 40)
        : m_base(layout::withSlash(tmp.path(baseName)))
    {
        createDemoRegion(tmp.home(), m_base, kYear, "Демо " + baseName, {count, seed});
        m_main = database::open("main-" + baseName, layout::structureDatabase(m_base, kYear));
        m_data = database::open("data-" + baseName, layout::yearDatabase(m_base, kYear));
        m_names = {"main-" + baseName, "data-" + baseName};
    }
    ~DemoRegion()
    {
        // Both handles are cleared first, because the connections are about to be closed and Qt
        // wants no copies in use at that point.
        m_main = m_data = QSqlDatabase();
        for (const QString& n : m_names)
            database::close(n);
    }
    QSqlDatabase& main() { return m_main; }
    QSqlDatabase& data() { return m_data; }
    const QString& base() const { return m_base; }

    // Reads the whole result into memory, one list per row with the values in SELECT order, so two
    // results can be compared with == and callers address columns by index.
    QList<QVariantList> rows(QSqlDatabase& db, const QString& statement)
    {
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
    // Returns the first value as an int. Callers also use it for ids, minimums and sums, not just
    // for count(*).
    int count(QSqlDatabase& db, const QString& statement)
    {
        return sql::scalar(db, statement).toInt();
    }

private:
    QString m_base;
    QSqlDatabase m_main, m_data;
    QStringList m_names;
};

// The tables that must match row for row between two regions of the same seed. A structure table
// left out of this list is not compared.
const QStringList kStructureTables = {
    "forms",      "tables",      "columns",        "rows",         "titles",
    "conditions", "int_control", "administration", "medicaltypes", "med_type_forms",
    "reports",    "statistics",  "subreps",        "populations",  "populations1",
    "tree",       "formulas",    "row_titles",     "col_titles"};

} // namespace

TEST(DemoRegion, SameSeedGivesTheSameRowsAndAnotherSeedOtherFigures)
{
    test::TempHome tmp;
    DemoRegion a(tmp, "a", 7), b(tmp, "b", 7), c(tmp, "c", 8);
    for (const QString& table : kStructureTables) {
        // Ordering by rowid compares the order of insertion as well as the content, so ids handed
        // out in another order would show up.
        const QString all = QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table);
        EXPECT_EQ(a.rows(a.main(), all), b.rows(b.main(), all)) << table.toStdString();
    }
    // Figures are sorted by the cell they belong to, so the order in which they were written does
    // not matter. The column names are quoted because they are SQL keywords.
    const QString figures = R"(SELECT * FROM %1 ORDER BY hospital, "table", "column", "row")";
    for (const char* table : {"data", "repdata"}) {
        EXPECT_EQ(a.rows(a.data(), QString(figures).arg(table)),
                  b.rows(b.data(), QString(figures).arg(table)))
            << table;
    }
    EXPECT_NE(a.rows(a.data(), QString(figures).arg("data")),
              c.rows(c.data(), QString(figures).arg("data")));
}

TEST(DemoRegion, TreeHasThreeLevelsFourTypesAndRuralInstitutions)
{
    test::TempHome tmp;
    DemoRegion r(tmp, "r", 1);
    // Depth of the deepest institution below a top-level node.
    const int depth = r.count(r.main(), R"(WITH RECURSIVE d(id, level) AS (
            SELECT id, 1 FROM administration WHERE dependence = 0
            UNION ALL SELECT a.id, d.level + 1 FROM administration a JOIN d ON a.dependence = d.id)
        SELECT max(level) FROM d)");
    EXPECT_GE(depth, 3);
    // 40 is the default count of the helper. A medicaltype above 0 marks an institution; groupings
    // do not have one.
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
    // Forms given to institution types must have net = 0: a net form, or an id that is no form,
    // would be counted here.
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM med_type_forms WHERE formsid NOT IN "
                                "(SELECT id FROM forms WHERE net = 0)"),
              0);
}

TEST(DemoRegion, FormsTablesTitlesAndRules)
{
    test::TempHome tmp;
    DemoRegion r(tmp, "r", 1);
    EXPECT_GE(r.count(r.main(), "SELECT count(*) FROM forms"), 3);
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM forms WHERE net <> 0"), 1);
    // Counts the forms whose number of tables lies outside 2 to 5, so a result of 0 means that
    // none does.
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM forms f WHERE (SELECT count(*) FROM tables "
                                "t WHERE t.form = f.id) NOT BETWEEN 2 AND 5"),
              0);
    for (const QVariantList& t : r.rows(r.main(), "SELECT ident, colcount, rowcount, fixcols, "
                                                  "fixrows FROM tables")) {
        const int ident = t[0].toInt(), cols = t[1].toInt(), rows = t[2].toInt();
        SCOPED_TRACE(ident);
        EXPECT_EQ(t[3].toInt(), 2);
        // Counting the numbers from 1 to colcount and expecting colcount finds both a missing
        // column and one without a width. The rows are checked the same way with their height.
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
        // Ends in AND so that each check below can append its own condition to the same query.
        const QString titles =
            QString("SELECT count(*) FROM titles WHERE \"table\" = %1 AND ").arg(ident);
        // Looks for a title in the header rows that spans several columns; the next check looks
        // for one that spans several rows.
        EXPECT_GT(
            r.count(r.main(), titles + "union_ec > union_sc AND \"row\" <= " + t[4].toString()), 0);
        EXPECT_GT(r.count(r.main(), titles + "union_er > union_sr"), 0);
        EXPECT_GT(r.count(r.main(), titles + "\"column\" = 2 AND \"row\" > " + t[4].toString()), 0);
        // The titles tile the header and the row titles exactly once and leave the data alone.
        QHash<QPair<int, int>, int> covered;
        // Counts for each cell how many titles cover it. The ends of a span are inclusive: columns
        // 3 to 5 in rows 1 to 2 add one to six cells.
        for (const QVariantList& c : r.rows(r.main(), QString("SELECT union_sc, union_sr, union_ec,"
                                                              " union_er FROM titles WHERE "
                                                              "\"table\" = %1")
                                                          .arg(ident)))
            for (int col = c[0].toInt(); col <= c[2].toInt(); ++col)
                for (int row = c[1].toInt(); row <= c[3].toInt(); ++row)
                    ++covered[{col, row}];
        // Cells in the fixed columns or fixed rows must be covered once, the rest not at all. With
        // 2 fixed columns and 3 fixed rows, cell (2,9) expects 1, (7,3) expects 1 and (3,4)
        // expects 0. An overlap would give 2 and a gap 0.
        for (int col = 1; col <= cols; ++col)
            for (int row = 1; row <= rows; ++row)
                EXPECT_EQ(covered.value({col, row}),
                          col <= t[3].toInt() || row <= t[4].toInt() ? 1 : 0)
                    << col << "," << row;
        // Every title lies inside the table and covers what its corner says.
        EXPECT_EQ(r.count(r.main(), titles
                                        + QString("(union_sc <> \"column\" OR union_sr <> \"row\" "
                                                  "OR union_ec > %1 OR union_er > %2)")
                                              .arg(cols)
                                              .arg(rows)),
                  0);
    }
    // SQLite's substr counts from 1, so these two checks read the third and the fourth character
    // of tchars.
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM titles WHERE substr(tchars, 3, 1) = '1'"), 0);
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM titles WHERE substr(tchars, 4, 1) <> '0'"),
              0);
    // Colons of titles are stored as code 3.
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM titles WHERE instr(txt, ':') > 0"), 0);
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM titles WHERE instr(txt, char(3)) > 0"), 0);

    // Limits the checks to rules on tables of net forms. It also ends in AND, ready for one more
    // condition.
    const QString netRules = "SELECT count(*) FROM conditions WHERE tid IN (SELECT ident FROM "
                             "tables WHERE form IN (SELECT id FROM forms WHERE net <> 0)) AND ";
    EXPECT_GT(r.count(r.main(), netRules + "\"row\" >= 0 AND \"column\" >= 0"), 0);
    // A rule can leave one coordinate open with -1: this one names just a column, the next just a
    // row, and the one above names a single cell.
    EXPECT_GT(r.count(r.main(), netRules + "\"row\" = -1 AND \"column\" >= 0"), 0);
    EXPECT_GT(r.count(r.main(), netRules + "\"row\" >= 0 AND \"column\" = -1"), 0);
    EXPECT_GT(r.count(r.main(), netRules + "country <> 0"), 0);
    EXPECT_GT(r.count(r.main(), netRules + "condition <> ''"), 0);
    EXPECT_GT(r.count(r.main(), netRules + "types <> '*,'"), 0);
    EXPECT_GT(r.count(r.main(), netRules + "type = 0"), 0);
    EXPECT_GT(r.count(r.main(), netRules + "midle <> 0"), 0);
    // The types list closes with a comma even when it has one entry, as in '*,'. A negative start
    // makes substr count from the end, so this reads the last character.
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM conditions WHERE substr(types, -1) <> ','"),
              0);
    // At most one rule may exist for a cell of a table; a group with two rows would make this
    // count non-zero.
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM (SELECT 1 FROM conditions GROUP BY tid, "
                                "\"row\", \"column\" HAVING count(*) > 1)"),
              0);
}

TEST(DemoRegion, ControlsOfAllThreeKindsWithComments)
{
    test::TempHome tmp;
    DemoRegion r(tmp, "r", 1);
    // The three kinds differ in what they are bound to: a form and a table, here with a cycle,
    // then a form without a table, and finally no form at all, stored as formid 0.
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM int_control WHERE formid > 0 AND tble <> '' "
                                "AND cycl <> ''"),
              0);
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM int_control WHERE formid > 0 AND tble = ''"),
              0);
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM int_control WHERE formid = 0"), 0);
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM int_control WHERE trim(commnt) = ''"), 0);
    // DemoControlChecker::holds knows these six relations and treats whatever it does not
    // recognise as '<>', so another spelling would be evaluated wrongly there.
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM int_control WHERE reltion NOT IN "
                                "('=', '<>', '>', '>=', '<', '<=')"),
              0);
}

TEST(DemoRegion, FiguresAreNonZeroInsideTheirTablesAndSomeTablesEmpty)
{
    test::TempHome tmp;
    DemoRegion r(tmp, "r", 3);
    // Attaches the structure database as "s", so figures can be joined with tables, institutions
    // and forms that live in another file.
    sql::attach(r.data(), layout::structureDatabase(r.base(), kYear), "s");
    for (const char* table : {"data", "repdata"}) {
        SCOPED_TRACE(table);
        EXPECT_GT(r.count(r.data(), QString("SELECT count(*) FROM %1").arg(table)), 0);
        EXPECT_EQ(r.count(r.data(), QString("SELECT count(*) FROM %1 WHERE data = 0 OR year <> %2")
                                        .arg(table)
                                        .arg(kYear)),
                  0);
        // Stored positions are one higher than the table's own numbering. With 2 fixed columns and
        // a colcount of 10, data columns 3 to 10 are stored as 4 to 11; rows shift the same way. A
        // figure of an unknown table is counted too, through the LEFT JOIN.
        EXPECT_EQ(r.count(r.data(), QString(R"(SELECT count(*) FROM %1 d LEFT JOIN s.tables t
                  ON t.ident = d."table" WHERE t.ident IS NULL
                  OR d."column" NOT BETWEEN t.fixcols + 2 AND t.colcount + 1
                  OR d."row" NOT BETWEEN t.fixrows + 2 AND t.rowcount + 1)")
                                        .arg(table)),
                  0);
        // A cell may hold one figure per year and hospital. Duplicates would be added twice
        // wherever figures are summed.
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
    // At least one table of an ordinary form must stay without figures, so that the region also
    // shows empty tables.
    EXPECT_GT(r.count(r.data(), R"(SELECT count(*) FROM s.tables t JOIN s.forms f ON f.id = t.form
              WHERE f.net = 0 AND NOT EXISTS (SELECT 1 FROM data WHERE "table" = t.ident))"),
              0);
    sql::detach(r.data(), "s");
}

TEST(DemoRegion, ReportsHoldTheSumsOfTheirInstitutions)
{
    test::TempHome tmp;
    DemoRegion r(tmp, "r", 5);
    const auto reports = r.rows(r.main(), "SELECT id, include FROM reports ORDER BY ind");
    ASSERT_GE(reports.size(), 2);
    for (const QVariantList& report : reports) {
        SCOPED_TRACE(report[0].toInt());
        const QList<qint64> include = sql::parseIdList(report[1].toString());
        ASSERT_FALSE(include.isEmpty());
        // The IN list counts each id once, so the number matches only if each listed id exists, is
        // an institution and is not repeated.
        EXPECT_EQ(r.count(r.main(), QString("SELECT count(*) FROM administration WHERE id IN (%1) "
                                            "AND medicaltype > 0")
                                        .arg(report[1].toString())),
                  include.size());
        // Adds up the institutions' figures per cell, with "table/column/row" as the key.
        // operator[] starts a new cell at 0.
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
        // The loop below visits expected cells only, so the equal sizes are what reveals an extra
        // cell in repdata.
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

TEST(DemoRegion, EachInstitutionsPartsAddUpToItsPopulation)
{
    test::TempHome tmp;
    DemoRegion r(tmp, "r", 12);
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM populations1"), 0);
    // Counts the rows that break the rule: the three age groups must add up to common and each
    // must be above 0.
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM populations1 WHERE olds + teens + childs "
                                "<> common OR olds <= 0 OR teens <= 0 OR childs <= 0"),
              0);
}

TEST(DemoRegion, ReportLevelAndIndicatorSet)
{
    test::TempHome tmp;
    DemoRegion r(tmp, "r", 1);
    // The query returns an id, not a count. It selects the report level whose own year database is
    // looked for below.
    const int level = r.count(r.main(), "SELECT id FROM subreps");
    ASSERT_GT(level, 0);
    EXPECT_TRUE(QFileInfo(layout::yearDatabase(r.base(), kYear, level)).isFile());
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM tree WHERE depend = 0"), 0);
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM formulas WHERE \"column\" >= 1"), 0);
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM formulas WHERE \"column\" = -1"), 0);
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM row_titles WHERE \"row\" = 0"), 0);
    EXPECT_GT(r.count(r.main(), "SELECT count(*) FROM col_titles WHERE \"column\" = 0"), 0);
    // Each formula must belong to an existing entry of the indicator tree, otherwise it could not
    // be reached from there.
    EXPECT_EQ(r.count(r.main(), "SELECT count(*) FROM formulas WHERE term NOT IN "
                                "(SELECT ident FROM tree)"),
              0);
}

TEST(DemoRegion, RefusesAnExistingYearAndTooFewInstitutions)
{
    test::TempHome tmp;
    const QString base = tmp.path("x");
    createDemoRegion(tmp.home(), base, kYear, "Демо", {});
    // The second call uses the same base and year as the first and must throw instead of writing
    // over the existing region.
    EXPECT_THROW(createDemoRegion(tmp.home(), base, kYear, "Демо", {}), KdsError);
    // Three institutions are too few. The two checks that follow show that this refusal leaves
    // neither a year folder nor an entry in the settings behind.
    EXPECT_THROW(createDemoRegion(tmp.home(), tmp.path("y"), kYear, "Мало", {3, 1}), KdsError);
    EXPECT_FALSE(QFileInfo::exists(tmp.path("y/2024")));
    EXPECT_EQ(SettingsFile::load(tmp.home().settingsFile()).configurationNames(),
              QStringList{"Демо"});
}

TEST(KdsctlDemo, CreatesTheDefaultRegionOnceThenRefuses)
{
    test::TempHome tmp;
    // The same arguments serve both runs, so the different outcome of the second can come only
    // from what the first left on disk.
    const QStringList args{"--home",         tmp.path("h"), "--year", "2024", "demo",
                           "--institutions", "12",          "--seed", "4"};
    const auto first = test::runKdsctl(KDSCTL_PATH, args);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(QFileInfo(tmp.path("h/demo/2024/kdsmain.mdb")).isFile());
    EXPECT_EQ(SettingsFile::load(tmp.path("h/kds")).configurationNames(),
              QStringList{"Демо-регион"});
    {
        // The inner block ends the life of this handle before the connection is closed by name
        // after it.
        QSqlDatabase db = database::open("ctl-probe", tmp.path("h/demo/2024/kdsmain.mdb"));
        EXPECT_EQ(
            sql::scalar(db, "SELECT count(*) FROM administration WHERE medicaltype > 0").toInt(),
            12);
    }
    database::close("ctl-probe");
    // A refusal is reported with exit code 2 and a message on the error stream.
    const auto second = test::runKdsctl(KDSCTL_PATH, args);
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_TRUE(second.err.contains("уже существует")) << second.err.toStdString();
    // Uses a fresh home, so the exit code 2 comes from the seed that is not a number and not from
    // a region that already exists.
    EXPECT_EQ(
        test::runKdsctl(KDSCTL_PATH, {"--home", tmp.path("h2"), "demo", "--seed", "x"}).exitCode,
        2);
}

namespace {

// Expands a list of numbers and inclusive ranges: "1,3..5" becomes 1, 3, 4, 5. A range whose end
// is below its start adds nothing, and an item that is not a number counts as 0, as toInt returns
// that.
QList<int> expandList(const QString& list)
{
    QList<int> out;
    for (const QString& item : list.split(',')) {
        const int dots = item.indexOf("..");
        if (dots < 0) {
            out.append(item.toInt());
            continue;
        }
        for (int n = item.left(dots).toInt(); n <= item.mid(dots + 2).toInt(); ++n)
            out.append(n);
    }
    return out;
}

// Checks the demo's controls on the stored figures of every institution. It reads only the
// shapes the demo writes (sums of references, cycles over rows or graphs), so that the test
// shows the generator keeps its promises without depending on the control engine.
class DemoControlChecker {
public:
    // Loads the tables and figures once, so evaluating a control needs no further query for them.
    // Tables are keyed by form name and number run together, such as "Ф103(1000)". The region is
    // held by reference and must outlive the checker.
    explicit DemoControlChecker(DemoRegion& r) : m_r(r)
    {
        for (const QVariantList& t : r.rows(r.main(), "SELECT f.formname, t.tablen, t.ident, "
                                                      "t.fixrows, f.id FROM tables t JOIN forms "
                                                      "f ON f.id = t.form"))
            m_tables.insert(t[0].toString() + t[1].toString(), {t[2].toInt(), t[3].toInt()});
        for (const QVariantList& f : r.rows(r.data(), R"(SELECT hospital, "table", "column", "row",
                 data FROM data)"))
            m_figures.insert(key(f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt()),
                             f[4].toDouble());
    }

    // "Код/hospital" of every failed check.
    QSet<QString> failures()
    {
        QSet<QString> out;
        // The LEFT JOIN keeps controls with formid 0, which have no matching form. Their net is
        // then NULL, reads as 0 and lets them pass the net test below. The values are addressed by
        // their place in this SELECT.
        const auto controls = m_r.rows(m_r.main(), R"(SELECT c."Код", c.formid, c.tble, c.lft,
            c.reltion, c.rght, c.cycl, f.formname, f.net FROM int_control c
            LEFT JOIN forms f ON f.id = c.formid)");
        const auto institutions = m_r.rows(m_r.main(), "SELECT id, medicaltype FROM administration "
                                                       "WHERE medicaltype > 0");
        for (const QVariantList& c : controls) {
            if (c[8].toInt() != 0)
                continue; // Ф147 is computed for reports, institutions hold no figures of it
            for (const QVariantList& inst : institutions) {
                const int hospital = inst[0].toInt();
                // A control bound to a form is skipped for institutions whose type does not fill
                // that form; one with formid 0 is checked for each institution.
                if (c[1].toInt() > 0 && !fills(inst[1].toInt(), c[1].toInt()))
                    continue;
                if (!holds(hospital, c))
                    out.insert(QString("%1/%2").arg(c[0].toInt()).arg(hospital));
            }
        }
        return out;
    }

private:
    // The ident finds the figures of the table, and fixrows turns a row number of a reference into
    // the stored one.
    struct Table {
        int ident, fixrows;
    };
    static QString key(int h, int t, int c, int r)
    {
        return QString("%1/%2/%3/%4").arg(h).arg(t).arg(c).arg(r);
    }

    bool fills(int type, int form)
    {
        // Loads the type and form pairs on first use. SELECT * relies on the type being the first
        // column and the form the second.
        if (m_typeForms.isEmpty())
            for (const QVariantList& p : m_r.rows(m_r.main(), "SELECT * FROM med_type_forms"))
                m_typeForms.insert(QString("%1/%2").arg(p[0].toInt()).arg(p[1].toInt()));
        return m_typeForms.contains(QString("%1/%2").arg(type).arg(form));
    }

    // Evaluates one control for one institution, repeating it for each number of its cycle. The
    // first number for which the relation fails decides the result.
    bool holds(int hospital, const QVariantList& c)
    {
        const QString form = c[1].toInt() > 0 ? c[7].toString() : QString();
        const QString table = c[2].toString();
        const QString cycle = c[6].toString();
        QString prefix;
        // A control without a cycle still needs one pass. The 0 is not used as a row or graph
        // then, because the prefix stays empty.
        QList<int> numbers = {0};
        // "СТР[1..3]" gives the prefix СТР and the numbers 1, 2, 3, while "ГР4" needs no brackets.
        // A cycle that does not begin with ГР is taken as one over rows.
        if (!cycle.isEmpty()) {
            prefix = cycle.startsWith("ГР") ? "ГР" : "СТР";
            QString list = cycle.mid(prefix.size());
            if (list.startsWith('['))
                list = list.mid(1, list.size() - 2);
            numbers = expandList(list);
        }
        for (int n : numbers) {
            const double l = side(hospital, c[3].toString(), form, table, prefix, n);
            const double r = side(hospital, c[5].toString(), form, table, prefix, n);
            const QString rel = c[4].toString();
            // Sums of doubles are compared with a tolerance of 0.005. It loosens '=', '<=' and
            // '>=' and tightens '<' and '>': 10.003 against 10 passes as equal but not as greater.
            // The last branch is '<>'.
            const bool ok = rel == "="    ? std::abs(l - r) < 0.005
                            : rel == "<=" ? l <= r + 0.005
                            : rel == ">=" ? l + 0.005 >= r
                            : rel == ">"  ? l > r + 0.005
                            : rel == "<"  ? l + 0.005 < r
                                          : std::abs(l - r) >= 0.005;
            if (!ok)
                return false;
        }
        return true;
    }

    // Computes one side of a control as a sum of terms split at '+'. What a term leaves out is
    // filled in: form and table from the control, row or graph from the cycle number n.
    double side(int hospital, const QString& text, const QString& form, const QString& table,
                const QString& prefix, int n)
    {
        // Only sums are understood here, so another operator must be reported rather than silently
        // misread. EXPECT is used because ASSERT cannot leave a function that returns a value.
        EXPECT_FALSE(text.contains(QRegularExpression("[-*/]"))) << text.toStdString();
        // The four parts are optional and captured in turn as form, table number, rows and graphs.
        // "Ф103Т(1000)СТР3ГР4" gives Ф103, 1000, 3 and 4, whereas "Т(3000)ГР3" leaves form and
        // rows empty.
        static const QRegularExpression term(
            R"(^(Ф\d+)?(?:Т[\(\[](\d+)[\)\]])?(?:СТР\[?([\d.,]+)\]?)?(?:ГР\[?([\d.,]+)\]?)?$)");
        double sum = 0;
        for (const QString& t : text.split('+')) {
            // A term of digits and dots alone is a constant and is added as it stands. It must be
            // tried first, as the reference pattern does not accept it.
            if (QRegularExpression(R"(^[\d.]+$)").match(t).hasMatch()) {
                sum += t.toDouble();
                continue;
            }
            const auto m = term.match(t);
            EXPECT_TRUE(m.hasMatch()) << t.toStdString();
            const QString f = m.captured(1).isEmpty() ? form : m.captured(1);
            const QString tab = m.captured(2).isEmpty() ? table : "(" + m.captured(2) + ")";
            QString rows = m.captured(3), cols = m.captured(4);
            // In a cycle over rows, n supplies the row where the term names none; a row written in
            // the term wins. Graphs work the same way just below.
            if (rows.isEmpty() && prefix == "СТР")
                rows = QString::number(n);
            if (cols.isEmpty() && prefix == "ГР")
                cols = QString::number(n);
            EXPECT_TRUE(m_tables.contains(f + tab)) << (f + tab).toStdString();
            EXPECT_FALSE(rows.isEmpty() || cols.isEmpty()) << t.toStdString();
            const Table info = m_tables.value(f + tab);
            // Adds each combination of the listed graphs and rows. Graph 3, row 2 in a table with
            // 3 fixed rows is stored as column 4, row 6. A cell without a figure counts as 0,
            // which fits because zeros are not stored.
            for (int g : expandList(cols))
                for (int r : expandList(rows))
                    sum += m_figures.value(key(hospital, info.ident, g + 1, info.fixrows + r + 1));
        }
        return sum;
    }

    DemoRegion& m_r;
    QHash<QString, Table> m_tables;
    QHash<QString, double> m_figures;
    QSet<QString> m_typeForms;
};

} // namespace

TEST(DemoRegion, ControlsHoldExceptThePlantedOnes)
{
    // The planted failures must be the only ones for different seeds and sizes, from 6
    // institutions up to 150. Each pass builds its region in a temporary home of its own.
    for (const auto& [seed, count] : {std::pair{1u, 40}, {2u, 40}, {9u, 150}, {3u, 6}}) {
        SCOPED_TRACE(seed);
        test::TempHome tmp;
        DemoRegion r(tmp, "r", seed, count);
        // Finds the institution with the lowest id of the named type, which is where a failure is
        // expected.
        auto first = [&](const char* type) {
            return r.count(r.main(), QString("SELECT min(a.id) FROM administration a JOIN "
                                             "medicaltypes m ON m.id = a.medicaltype WHERE "
                                             "m.type = '%1'")
                                         .arg(type));
        };
        // Finds a control by its left side. If several share it, the lowest "Код" is taken; ORDER
        // BY 1 sorts by the first selected column.
        auto code = [&](const char* lft) {
            return r.count(r.main(), QString("SELECT \"Код\" FROM int_control WHERE lft = '%1' "
                                             "ORDER BY 1 LIMIT 1")
                                         .arg(lft));
        };
        // Entries have the "Код/hospital" form that failures() returns. The sets are compared
        // whole, so an unplanned failure breaks the test just as a planted one that no longer
        // occurs.
        const QSet<QString> expected = {
            QString("%1/%2")
                .arg(code("СТР1"))
                .arg(first("Центральные районные и городские больницы")),
            QString("%1/%2").arg(code("Т(3000)ГР3")).arg(first("Участковые больницы")),
            QString("%1/%2")
                .arg(code("Ф103Т(1000)СТР3ГР4"))
                .arg(first("Поликлиники и амбулатории")),
        };
        EXPECT_EQ(DemoControlChecker(r).failures(), expected);
    }
}

TEST(DemoRegion, CataloguesListTheFormsAndEveryReferenceFindsItsCell)
{
    test::TempHome tmp;
    DemoRegion r(tmp, "r", 1);
    Catalogues catalogues;
    // The catalogues are filled from the region's own structure database, which lets the
    // references below be resolved by the lookups of Catalogues.
    catalogues.rebuild(r.main());
    ASSERT_GE(catalogues.forms.size(), 4);
    EXPECT_TRUE(catalogues.forms.first().startsWith("Ф101 - "));
    EXPECT_EQ(catalogues.netForms, QStringList{"Ф147"});
    EXPECT_GT(catalogues.tableId("ф102", "(3000)"), 0);

    // Rule formulas and conditions, control sides and indicator formulas name cells that exist.
    QStringList texts;
    for (const char* statement : {"SELECT formula FROM conditions",
                                  "SELECT condition FROM conditions", "SELECT lft FROM int_control",
                                  "SELECT rght FROM int_control", "SELECT formula FROM formulas"})
        for (const QVariantList& row : r.rows(r.main(), statement))
            texts.append(row[0].toString());
    // Matches complete references only, with form, table, row and graph. Shortened terms and
    // bracketed lists do not match and are passed over here.
    static const QRegularExpression cell(R"((Ф\d+)Т\((\d+)\)СТР(\d+)ГР(\d+))");
    int references = 0;
    for (const QString& text : texts) {
        for (auto it = cell.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            // The pattern captures the bare number, while the demo's tables are numbered with
            // parentheses, so these are put back before the lookup.
            const TableBounds b = catalogues.tableBounds(m.captured(1), "(" + m.captured(2) + ")");
            SCOPED_TRACE(m.captured(0).toStdString());
            ASSERT_GT(b.columns, 0);
            const int row = m.captured(3).toInt(), graph = m.captured(4).toInt();
            // The bounds are one above the stored counts, hence the - 1. For 20 rows with 3 fixed,
            // b.rows is 21 and rows 1 to 17 are valid. Graphs are counted from the table's first
            // column, so with 2 fixed out of 10 they run from 3 to 10.
            EXPECT_TRUE(row >= 1 && row <= b.rows - 1 - b.fixrows);
            EXPECT_TRUE(graph > b.fixcols && graph <= b.columns - 1);
            ++references;
        }
    }
    // Without this the test would also pass if the pattern matched nothing and no cell was looked
    // up.
    EXPECT_GT(references, 20);
}
