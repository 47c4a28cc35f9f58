/*
 * Checks the indicator commands of kdsctl on the demo region. The expected values are summed here
 * by SQL from the year's databases, with cellSum fetching one cell over a list of institutions,
 * and are then formatted the way the command prints them. Both databases stay open during a test,
 * so the same connections can show what a command has changed. The last test also sends a set of
 * indicators out to a file and back.
 */
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include "common/textfile.h"
#include "storage/database.h"
#include "storage/sql.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cmath>

using namespace kds;

namespace {

// The demo's indicator sets computed by kdsctl, against figures summed here straight from the
// year database.
class IndicatorsCli : public testing::Test {
protected:
    void SetUp() override
    {
        const auto demo = run({"demo"});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
        main = database::open("indicators-cli-main", tmp.path("b/2024/kdsmain.mdb"));
        data = database::open("indicators-cli-data", tmp.path("b/2024/data0.mdb"));
    }
    void TearDown() override
    {
        // Both handles are emptied first, since Qt wants no live handle on a connection being
        // removed.
        main = data = QSqlDatabase();
        database::close("indicators-cli-main");
        database::close("indicators-cli-data");
    }

    test::CtlResult run(QStringList args)
    {
        args =
            QStringList{"--home", tmp.path("h"), "--base", tmp.path("b"), "--year", "2024"} + args;
        return test::runKdsctl(KDSCTL_PATH, args);
    }

    // The sum of one cell (graph, row) of a table over institutions.
    double cellSum(const QString& form, const QString& table, int graph, int row,
                   const QString& unitsJson)
    {
        // Finds the table's ident and fixrows, which are needed to place the cell: graph and row
        // count from 0, the stored numbers from 1, and fixrows is added to the row. With fixrows
        // 2, graph 3 and row 1 are stored as column 4 and row 4.
        QSqlQuery t = sql::exec(main,
                                "SELECT t.ident, t.fixrows FROM tables t JOIN forms f ON f.id = "
                                "t.form WHERE f.formname = ? AND t.tablen = ?",
                                {form, table});
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. The call
        // also moves to the record whose values are read below.
        EXPECT_TRUE(t.next());
        // The ids arrive as one JSON text because a single bound parameter cannot stand for a list
        // in IN. When no row matches, total() yields 0.
        return sql::scalar(data,
                           "SELECT total(data) FROM data WHERE year = 2024 AND \"table\" = ? AND "
                           "\"column\" = ? AND \"row\" = ? AND hospital IN (SELECT value FROM "
                           "json_each(?))",
                           {t.value(0), graph + 1, t.value(1).toInt() + row + 1, unitsJson})
            .toDouble();
    }
    QString included(int report)
    {
        // Turns the stored list into the JSON that cellSum takes: 4,5 becomes [4,5].
        return "["
               + sql::scalar(main, "SELECT include FROM reports WHERE id = ?", {report}).toString()
               + "]";
    }
    int treeCount() { return sql::scalar(main, "SELECT count(*) FROM tree").toInt(); }
    static QString two(double v) { return QString::number(v, 'f', 2); }
    // A count (a sum of figures) is shown whole.
    static QString count(double v) { return QString::number(v, 'f', 0); }

    test::TempHome tmp;
    QSqlDatabase main, data;
};

TEST_F(IndicatorsCli, ReportGridAgreesWithTheInstitutionsFigures)
{
    const auto result = run({"indicators", "--report", "1", "--set", "2"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7) << result.out.toStdString();
    EXPECT_EQ(lines[0], "Показатель\tАбсолютное число\tНа 1000 жителей");

    const QString units = included(1);
    const double beds = cellSum("Ф101", "(2000)", 3, 1, units);
    const double doctors = cellSum("Ф101", "(1000)", 1 + 4, 1, units);
    const double visits = cellSum("Ф102", "(1000)", 3, 1, units);
    // The divisor for this report is the single record of unit 1, while the test with a selection
    // sums populations1 over its institutions.
    const double population =
        sql::scalar(main, "SELECT common FROM populations WHERE unit = 1 AND year = 2024")
            .toDouble();
    ASSERT_GT(beds, 0);
    ASSERT_GT(population, 0);
    // The rate is per 1000 people: 50 beds for 20000 people give 2.50.
    EXPECT_EQ(lines[1],
              "Число коек на конец года\t" + count(beds) + "\t" + two(beds * 1000 / population));
    EXPECT_EQ(lines[2],
              "Врачи — физические лица\t" + count(doctors) + "\t" + two(doctors * 1000 / population));
    EXPECT_EQ(lines[3].section('\t', 1, 1), count(visits));
    // The closing tab leaves the rate column empty: this indicator has just one value.
    EXPECT_EQ(lines[5], "Посещений на одного врача\t" + two(visits / doctors) + "\t");
    EXPECT_EQ(lines[6], "Население, человек\t" + QString::number(qint64(population)) + "\t");
}

TEST_F(IndicatorsCli, TypesSumTheChosenInstitutionsAndTheirPopulations)
{
    const QString selection = "4,5,6,7,8";
    const auto result = run({"indicators", "--selection", selection, "--set",
                             "Обеспеченность населения койками и врачами", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(result.out.toUtf8()).object();
    const QJsonArray rows = json["rows"].toArray();
    ASSERT_EQ(rows.size(), 6);
    const QString units = "[" + selection + "]";
    const double beds = cellSum("Ф101", "(2000)", 3, 1, units);
    const double population =
        sql::scalar(main,
                    "SELECT total(common) FROM populations1 WHERE year = 2024 AND unit IN "
                    "(SELECT value FROM json_each(?))",
                    {units})
            .toDouble();
    const QJsonArray first = rows[0].toObject()["values"].toArray();
    EXPECT_EQ(first[0].toString(), count(beds));
    EXPECT_EQ(first[1].toString(), two(beds * 1000 / population));
    EXPECT_EQ(rows[5].toObject()["values"].toArray()[0].toString(),
              QString::number(qint64(population)));
}

TEST_F(IndicatorsCli, BreakdownListsEachInstitutionThenTheTotalAndDrawsTheChart)
{
    const QString png = tmp.path("cut.png");
    const auto result = run({"indicators", "--report", "1", "--by-institution", "--set", "2",
                             "--breakdown", "1,1", "--chart", png});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
    const QList<qint64> units =
        sql::parseIdList(sql::scalar(main, "SELECT include FROM reports WHERE id = 1").toString());
    // A header comes first and the total last, hence two lines more than units; the lines between
    // must follow the order of the ids in include.
    ASSERT_EQ(lines.size(), units.size() + 2);
    EXPECT_EQ(lines.first(), "Подразделение\tАбсолютное число");
    double sum = 0;
    for (int i = 0; i < units.size(); ++i) {
        const double beds = cellSum("Ф101", "(2000)", 3, 1, QString("[%1]").arg(units[i]));
        sum += beds;
        const QString name =
            sql::scalar(main, "SELECT unit FROM administration WHERE id = ?", {units[i]})
                .toString();
        EXPECT_EQ(lines[i + 1], name + "\t" + count(beds));
    }
    EXPECT_EQ(lines.last(), "Всего\t" + count(sum));
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A PNG file starts with these four bytes. The hex escape ends at P, which is no hex digit.
    EXPECT_TRUE(file.read(8).startsWith("\x89PNG"));
}

TEST_F(IndicatorsCli, ExportImportRoundTripAndARefusedFile)
{
    const QString stt = tmp.path("Показатели.stt");
    const auto exported = run({"export-indicators", stt, "--set", "1"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_EQ(exported.out, "Показатели деятельности учреждений здравоохранения - выгружено\n");
    const QStringList lines = textfile::readLines(stt);
    // After the section name these lines give a depth and a name, so the entry of depth 2 belongs
    // under the entry of depth 1 before it.
    EXPECT_EQ(lines.mid(0, 4), (QStringList{"[Tree]", "1,Использование коечного фонда",
                                            "1,Обеспеченность населения койками и врачами",
                                            "2,Укомплектованность врачебных должностей"}));

    const int before = treeCount();
    const auto imported = run({"import-indicators", stt});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, "Данные по Показатели загружены из файла\n");
    EXPECT_EQ(treeCount(), before + 4);
    // The copy computes as the original does.
    const int copy = sql::scalar(main, "SELECT max(ident) FROM tree WHERE part = ?",
                                 {"Обеспеченность населения койками и врачами"})
                         .toInt();
    // The name now fits both sets, so the copy is chosen by id, the highest ident with that name.
    // Equal output means that its formulas survived the trip through the file.
    EXPECT_EQ(run({"indicators", "--report", "1", "--set", QString::number(copy)}).out,
              run({"indicators", "--report", "1", "--set", "2"}).out);

    QStringList broken = lines;
    // Depth 3 straight after depth 1 skips a level. Index 3 is the fourth line, the one the
    // message must name.
    broken[3] = "3,Укомплектованность врачебных должностей";
    textfile::writeLines(tmp.path("broken.stt"), broken);
    const auto refused = run({"import-indicators", tmp.path("broken.stt"), "--into", "2"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("строка 4")) << refused.err.toStdString();
    // The count is the same as before the refused file, so not even the valid lines ahead of the
    // broken one were kept.
    EXPECT_EQ(treeCount(), before + 4);
}

} // namespace
