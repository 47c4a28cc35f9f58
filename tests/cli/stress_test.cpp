// Many kdsctl processes on one demo region at once, for a bounded time: several of every
// writing command and some readers. Afterwards every database file passes the integrity check
// and every figure is accounted for: each load writer owns an institution and its last
// successful round is what the file holds, with one trail event per successful round; the
// summation's institutions hold the sum of their unchanging sources; the structure is one of
// the two its importers write; a reader never sees half a round.
//
// $KDS_STRESS_SECONDS sets how long the writers run (50 seconds by default).
#include "stressloop.h"
#include "support/crashinjection.h"
#include "support/testsupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// A command waits this long for another writer before it gives up as busy.
const test::Refusal kBusy{QStringLiteral("занята другой программой"), 5000};
// Its rows come and go with the importers of the structure, and with them the load's lines.
const QByteArray kRestructured = "(1000)";

class Stress : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto demo = run({"demo"});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
        leaves = test::rowsOf(year("kdsmain.mdb"),
                              "SELECT id FROM administration a WHERE NOT EXISTS (SELECT 1 FROM "
                              "administration c WHERE c.dependence = a.id) ORDER BY id");
        ASSERT_GE(leaves.size(), 7);
        reports = test::rowsOf(year("kdsmain.mdb"), "SELECT id FROM reports ORDER BY id");
        ASSERT_FALSE(reports.isEmpty());
        ASSERT_EQ(run({"export-form", "Ф101", tmp.path("Ф101.frs")}).exitCode, 0);
        ASSERT_EQ(run({"export-controls", tmp.path("c.kds")}).exitCode, 0);
    }
    test::CtlResult run(QStringList args) const
    {
        return test::runKdsctl(KDSCTL_PATH, QStringList{"--home", tmp.path("h"), "--base",
                                                        tmp.path("b"), "--year", "2024", "--quiet"}
                                                + args);
    }
    QString year(const QString& file) const { return tmp.path("b/2024/") + file; }
    QStringList importStructure() const
    {
        const QStringList options{"--form", "Ф101", "--table", "(1000)", "--doc-table", "1"};
        return QStringList{"import-table-structure", year("forms/Ф101.docx")} + options;
    }
    QByteArray exportedForm() const
    {
        const QString path = tmp.path("check.frs");
        EXPECT_EQ(run({"export-form", "Ф101", path}).exitCode, 0);
        return test::readBytes(path);
    }
    int scalar(const QString& file, const QString& statement) const
    {
        return test::rowsOf(year(file), statement).value(0).toInt();
    }

    test::TempHome tmp;
    QStringList leaves;
    QStringList reports;
};

} // namespace

TEST_F(Stress, EveryWriterAtOnceLeavesWholeFilesAndEveryFigureAccountedFor)
{
    // Each load writer owns one institution (the last on level 1, which the summation reads
    // beside it); the summation works on the other institutions, whose sources stay as they
    // are, so its result is known beforehand.
    struct LoadWriter {
        QString unit;
        int level;
        QString file;
    };
    QList<LoadWriter> writers;
    for (int k = 0; k < 4; ++k)
        writers.append({leaves.at(k), k < 3 ? 0 : 1, tmp.path(QStringLiteral("w%1.kdd").arg(k))});
    const QStringList summed = leaves.mid(4);
    const QString summedList = summed.join(u',');
    const QStringList sumLevels{"sum-levels",  "--from", "1,2",     "--into",  "0",
                                "--keep-from", "2",      "--units", summedList};
    const QString restructured =
        test::rowsOf(year("kdsmain.mdb"), "SELECT ident FROM tables WHERE tablen = '(1000)' "
                                          "AND form = (SELECT id FROM forms WHERE formname "
                                          "= 'Ф101')")
            .value(0);
    ASSERT_FALSE(restructured.isEmpty());
    const QString summedFigures =
        "SELECT hospital, \"table\", \"column\", \"row\", data FROM data WHERE hospital IN ("
        + summedList + ") AND \"table\" <> " + restructured + " ORDER BY 1, 2, 3, 4";
    // The two importers of Ф101 leave its structure in one of two states, and the controls
    // loaded beside them are those that fit the one of the moment.
    QList<int> controlCounts;
    const QStringList importControls{"import-controls", tmp.path("c.kds"), "--replace"};
    ASSERT_EQ(run(importStructure()).exitCode, 0);
    const QByteArray afterStructureImport = exportedForm();
    ASSERT_LE(run(importControls).exitCode, 1);
    controlCounts << scalar("kdsmain.mdb", "SELECT count(*) FROM int_control");
    ASSERT_GT(controlCounts.first(), 0);
    ASSERT_EQ(run({"import-form", tmp.path("Ф101.frs")}).exitCode, 0);
    const QByteArray afterFormImport = exportedForm();
    ASSERT_LE(run(importControls).exitCode, 1);
    controlCounts << scalar("kdsmain.mdb", "SELECT count(*) FROM int_control");
    ASSERT_EQ(run(sumLevels).exitCode, 0);
    const QStringList expectedSums = test::rowsOf(year("data0.mdb"), summedFigures);
    ASSERT_FALSE(expectedSums.isEmpty());

    QList<QByteArray> unloaded;
    for (const LoadWriter& w : writers) {
        const QString path = tmp.path("unloaded.kdd");
        ASSERT_EQ(
            run({"--level", QString::number(w.level), "unload", "--unit", w.unit, path}).exitCode,
            0);
        unloaded << test::readBytes(path);
        ASSERT_FALSE(test::figuresOf(unloaded.last(), kRestructured).isEmpty())
            << "institution " << w.unit.toStdString();
    }

    QList<test::Loop> loops;
    for (int k = 0; k < writers.size(); ++k) {
        const LoadWriter w = writers.at(k);
        const QByteArray figures = unloaded.at(k);
        loops.append(
            test::Loop(QStringLiteral("load --level %1").arg(w.level), [w, figures](int round) {
                test::writeBytes(w.file, test::withEveryFigure(figures, round, kRestructured));
                return QStringList{"--level", QString::number(w.level), "load", "--unit", w.unit,
                                   w.file};
            }));
    }
    for (int k = 0; k < 2; ++k)
        loops.append(test::Loop("sum-levels", [sumLevels](int) { return sumLevels; }));
    loops.append(test::Loop("recalc-reports", [this](int) {
        return QStringList{"recalc-reports", reports.join(u',')};
    }));
    loops.append(test::Loop("import-form", [this](int) {
        return QStringList{"import-form", tmp.path("Ф101.frs")};
    }));
    loops.append(test::Loop("import-table-structure", [this](int) { return importStructure(); }));
    loops.append(test::Loop(
        "import-controls", [importControls](int) { return importControls; }, {}, true));
    loops.append(test::Loop(
        "check",
        [this](int) {
            return QStringList{"check", "--unit", leaves.at(4), "--all"};
        },
        {}, true));
    // A reader of a load writer's institution sees one whole round, never a mixture.
    const QString seen = tmp.path("seen.kdd");
    loops.append(test::Loop(
        "unload",
        [this, seen](int) {
            return QStringList{"unload", "--unit", leaves.at(0), seen};
        },
        [seen, first = unloaded.at(0)](int, const test::CtlResult&) {
            const QSet<QByteArray> values = test::figuresOf(test::readBytes(seen), kRestructured);
            if (values.size() == 1 || values == test::figuresOf(first, kRestructured))
                return QString();
            return QStringLiteral("figures of several rounds at once: ")
                   + QString::fromLatin1(QList<QByteArray>(values.begin(), values.end()).join(' '));
        }));

    const test::Runner runner = [this](const QStringList& words) { return run(words); };
    test::runAtOnce(loops, runner, test::stressSeconds(50), kBusy);

    for (const char* file : {"kdsmain.mdb", "data0.mdb", "data1.mdb", "data2.mdb"})
        ASSERT_EQ(test::integrityOf(year(file)), "ok") << file;

    // Each load writer's last successful round is what its institution holds, and the trail
    // has one event for each successful round, none for a refused one.
    for (int k = 0; k < writers.size(); ++k) {
        const LoadWriter& w = writers.at(k);
        const test::Tally& t = loops.at(k).tally();
        const QString path = tmp.path("final.kdd");
        ASSERT_EQ(
            run({"--level", QString::number(w.level), "unload", "--unit", w.unit, path}).exitCode,
            0);
        EXPECT_EQ(test::figuresOf(test::readBytes(path), kRestructured),
                  QSet<QByteArray>{QByteArray::number(t.lastDone)})
            << t.name.toStdString() << " institution " << w.unit.toStdString();
        EXPECT_EQ(scalar(QStringLiteral("data%1.mdb").arg(w.level),
                         "SELECT count(*) FROM figure_events WHERE command = 'Подгрузка' AND "
                         "detail = '"
                             + QFileInfo(w.file).fileName() + "'"),
                  t.done)
            << t.name.toStdString() << " institution " << w.unit.toStdString();
    }
    EXPECT_EQ(test::rowsOf(year("data0.mdb"), summedFigures), expectedSums);
    const QByteArray form = exportedForm();
    EXPECT_TRUE(form == afterFormImport || form == afterStructureImport);
    EXPECT_TRUE(controlCounts.contains(scalar("kdsmain.mdb", "SELECT count(*) FROM int_control")));
}
