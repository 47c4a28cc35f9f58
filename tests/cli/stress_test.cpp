// Many kdsctl processes on one demo region at once, for a bounded time: several of every
// writing command and some readers. Afterwards every database file passes the integrity check
// and every figure is accounted for: each load writer owns an institution and its last
// successful round is what the file holds, with one trail event per successful round; the
// summation's institutions hold the sum of their unchanging sources; the structure is one of
// the two its importers write; a reader never sees half a round.
//
// $KDS_STRESS_SECONDS sets how long the writers run (50 seconds by default).
#include "support/crashinjection.h"
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <thread>

using namespace kds;

namespace {

// What the runs of one looping command came to.
struct Tally {
    QString name;
    int rounds = 0;
    int done = 0;
    int lastDone = 0;     // the last round that succeeded
    int busy = 0;         // refused after the time-out with the busy message, exit 2
    QStringList failures; // anything else: a wrong exit status, a damaged file, a lost figure
};

const QString kBusy = QStringLiteral("занята другой программой");
// How long a command waits for another writer before it gives up as busy.
constexpr qint64 kBusyWaitMs = 5000;

int stressSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("KDS_STRESS_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 50;
}

// The lines of an exchange file that the load writers own: all but the table whose structure
// the importers change under them (its rows come and go, and with them the load's lines).
QList<QByteArray> ownedLines(const QByteArray& exchange)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : exchange.split('\n'))
        if (line.startsWith('"') && line.indexOf("\",\"") > 0 && !line.contains("\",\"(1000)\",\""))
            lines << line;
    return lines;
}

// Every owned line's figure replaced by the value: a file that sets each cell it names to it.
QByteArray withEveryFigure(const QByteArray& exchange, int value)
{
    QByteArray out;
    for (const QByteArray& line : ownedLines(exchange))
        out += '"' + QByteArray::number(value) + line.mid(line.indexOf("\",\"")) + '\n';
    return out;
}

// The distinct figures of the owned lines of an exchange file.
QSet<QByteArray> figuresOf(const QByteArray& exchange)
{
    QSet<QByteArray> values;
    for (const QByteArray& line : ownedLines(exchange))
        values.insert(line.mid(1, line.indexOf("\",\"") - 1));
    return values;
}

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

using Runner = std::function<test::CtlResult(const QStringList&)>;

// Runs one command again and again until the deadline, tallying each run. A check looks at a
// run that succeeded and names what is wrong with it.
class Loop {
public:
    using Round = std::function<QStringList(int round)>;
    using Check = std::function<QString(int round, const test::CtlResult&)>;

    Loop(QString name, Round round, Check check = {}, bool finds = false)
        : m_round(std::move(round)), m_check(std::move(check)), m_finds(finds)
    {
        m_tally.name = std::move(name);
    }

    void run(const Runner& runner, const QDeadlineTimer& deadline)
    {
        for (int round = 1; !deadline.hasExpired(); ++round) {
            QElapsedTimer took;
            took.start();
            const test::CtlResult r = runner(m_round(round));
            ++m_tally.rounds;
            const bool succeeded = r.exitCode == 0 || (m_finds && r.exitCode == 1);
            QString fault;
            if (succeeded && !r.err.contains(kBusy)) {
                ++m_tally.done;
                m_tally.lastDone = round;
                if (m_check)
                    fault = m_check(round, r);
            } else if (r.exitCode == 2 && r.err.contains(kBusy)) {
                ++m_tally.busy;
                // Refused sooner than a statement waits for another writer: it never waited.
                if (took.elapsed() < kBusyWaitMs)
                    fault = QStringLiteral("busy after %1 ms: %2")
                                .arg(took.elapsed())
                                .arg(r.err.trimmed().section(u'\n', -1));
            } else {
                fault = QStringLiteral("exit %1: %2")
                            .arg(r.exitCode)
                            .arg(r.err.trimmed().section(u'\n', -1));
            }
            if (!fault.isEmpty())
                m_tally.failures << QStringLiteral("round %1: %2").arg(round).arg(fault);
        }
    }
    const Tally& tally() const { return m_tally; }

private:
    Round m_round;
    Check m_check;
    bool m_finds;
    Tally m_tally;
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
        ASSERT_FALSE(figuresOf(unloaded.last()).isEmpty())
            << "institution " << w.unit.toStdString();
    }

    QList<Loop> loops;
    for (int k = 0; k < writers.size(); ++k) {
        const LoadWriter w = writers.at(k);
        const QByteArray figures = unloaded.at(k);
        loops.append(Loop(QStringLiteral("load --level %1").arg(w.level), [w, figures](int round) {
            test::writeBytes(w.file, withEveryFigure(figures, round));
            return QStringList{"--level", QString::number(w.level), "load", "--unit", w.unit,
                               w.file};
        }));
    }
    for (int k = 0; k < 2; ++k)
        loops.append(Loop("sum-levels", [sumLevels](int) { return sumLevels; }));
    loops.append(Loop("recalc-reports", [this](int) {
        return QStringList{"recalc-reports", reports.join(u',')};
    }));
    loops.append(Loop("import-form", [this](int) {
        return QStringList{"import-form", tmp.path("Ф101.frs")};
    }));
    loops.append(Loop("import-table-structure", [this](int) { return importStructure(); }));
    loops.append(Loop(
        "import-controls", [importControls](int) { return importControls; }, {}, true));
    loops.append(Loop(
        "check",
        [this](int) {
            return QStringList{"check", "--unit", leaves.at(4), "--all"};
        },
        {}, true));
    // A reader of a load writer's institution sees one whole round, never a mixture.
    const QString seen = tmp.path("seen.kdd");
    loops.append(Loop(
        "unload",
        [this, seen](int) {
            return QStringList{"unload", "--unit", leaves.at(0), seen};
        },
        [seen, first = unloaded.at(0)](int, const test::CtlResult&) {
            const QSet<QByteArray> values = figuresOf(test::readBytes(seen));
            if (values.size() == 1 || values == figuresOf(first))
                return QString();
            return QStringLiteral("figures of several rounds at once: ")
                   + QString::fromLatin1(QList<QByteArray>(values.begin(), values.end()).join(' '));
        }));

    const int seconds = stressSeconds();
    const QDeadlineTimer deadline(std::chrono::seconds{seconds});
    const Runner runner = [this](const QStringList& words) { return run(words); };
    {
        std::vector<std::jthread> threads;
        for (Loop& loop : loops)
            threads.emplace_back([&loop, &runner, &deadline] { loop.run(runner, deadline); });
    }

    std::cout << "stress: " << seconds << " s, " << loops.size() << " processes at once\n";
    int failures = 0;
    for (const Loop& loop : loops) {
        const Tally& t = loop.tally();
        std::cout << "  " << t.name.toStdString() << ": rounds " << t.rounds << ", done " << t.done
                  << ", busy " << t.busy << ", failures " << t.failures.size() << "\n";
        for (const QString& f : t.failures.mid(0, 5))
            std::cout << "    " << f.toStdString() << "\n";
        failures += t.failures.size();
        EXPECT_GT(t.done, 0) << t.name.toStdString() << " never succeeded";
    }
    EXPECT_EQ(failures, 0);

    for (const char* file : {"kdsmain.mdb", "data0.mdb", "data1.mdb", "data2.mdb"})
        ASSERT_EQ(test::integrityOf(year(file)), "ok") << file;

    // Each load writer's last successful round is what its institution holds, and the trail
    // has one event for each successful round, none for a refused one.
    for (int k = 0; k < writers.size(); ++k) {
        const LoadWriter& w = writers.at(k);
        const Tally& t = loops.at(k).tally();
        const QString path = tmp.path("final.kdd");
        ASSERT_EQ(
            run({"--level", QString::number(w.level), "unload", "--unit", w.unit, path}).exitCode,
            0);
        EXPECT_EQ(figuresOf(test::readBytes(path)),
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
