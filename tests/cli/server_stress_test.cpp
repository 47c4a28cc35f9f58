// Eight kdsctl processes on one configuration at once, for a bounded time: loads into
// institutions of their own and into one that two writers share, the summation of levels, the
// group recalculation of reports, the check of the whole region and a reader. Afterwards every
// figure is accounted for: an institution holds one whole write of those that touched it, the
// last one the trail names; each cell's trail follows on from itself (no write went ahead on
// figures another had replaced meanwhile); there is one trail event per successful write; the
// summed level is what a fresh summation gives. Chiefly for a configuration on a server, and
// the same on a folder to compare.
//
// $KDS_STRESS_SECONDS sets how long the writers run (40 seconds by default).
#include "stressloop.h"
#include "support/crashinjection.h"
#include "support/serverrows.h"
#include "support/testpostgres.h"
#include "support/testsupport.h"

#include "common/safefilename.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kds;

namespace {

enum class Kind { Folder, Server };

// A write that another program's kept from its figures past the waiting, or past the retries
// on a server, is told so and changes nothing.
test::Refusal refusalOf(Kind kind)
{
    if (kind == Kind::Folder)
        return {QStringLiteral("занята другой программой"), 5000};
    return {QStringLiteral("одновременно изменяет другой пользователь"), 0};
}

class EightPrograms : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        if (GetParam() == Kind::Server) {
            server = test::TestPostgres::shared(&reason);
            if (!server) {
                if (test::TestPostgres::required())
                    FAIL() << "KDS_REQUIRE_POSTGRES is set, but " << reason.toStdString();
                GTEST_SKIP() << reason.toStdString();
            }
            base = server->createDatabase();
        } else {
            base = tmp.path("b");
        }
        const QStringList where = GetParam() == Kind::Server ? QStringList{"--server", base}
                                                             : QStringList{"--base", base};
        const auto demo = test::runKdsctl(
            KDSCTL_PATH,
            QStringList{"--home", tmp.path("h"), "--year", "2024", "--quiet", "demo"} + where);
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
        leaves = rows("kdsmain", "SELECT id FROM administration a WHERE NOT EXISTS (SELECT 1 FROM "
                                 "administration c WHERE c.dependence = a.id) ORDER BY id");
        ASSERT_GE(leaves.size(), 8);
        reports = rows("kdsmain", "SELECT id FROM reports ORDER BY id");
        ASSERT_FALSE(reports.isEmpty());
        region = rows("kdsmain", "SELECT id FROM administration a WHERE NOT EXISTS (SELECT 1 "
                                 "FROM administration p WHERE p.id = a.dependence) ORDER BY id")
                     .value(0);
        ASSERT_FALSE(region.isEmpty());
    }
    test::CtlResult run(const QStringList& args) const
    {
        return test::runKdsctl(KDSCTL_PATH, QStringList{"--home", tmp.path("h"), "--base", base,
                                                        "--year", "2024", "--quiet"}
                                                + args);
    }
    // The rows of a statement on a database of the year: "kdsmain", "data0", "data1", ...
    QStringList rows(const QString& database, const QString& statement) const
    {
        if (GetParam() == Kind::Folder)
            return test::rowsOf(tmp.path("b/2024/" + database + ".mdb"), statement);
        const QString schema =
            database == "kdsmain" ? QStringLiteral("y2024") : "y2024_l" + database.mid(4);
        return test::serverRowsOf(base, schema, statement);
    }
    int scalar(const QString& database, const QString& statement) const
    {
        return rows(database, statement).value(0).toInt();
    }
    QByteArray unloaded(const QString& unit, int level = 0) const
    {
        const QString path = tmp.path("unloaded.kdd");
        const auto r = run({"--level", QString::number(level), "unload", "--unit", unit, path});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return test::readBytes(path);
    }
    QString unitName(const QString& unit) const
    {
        return rows("kdsmain", "SELECT unit FROM administration WHERE id = " + unit).value(0);
    }
    // The cells of the institution whose trail does not start from the value that the write
    // before left: a write that went ahead on figures another had replaced meanwhile.
    std::string unseenWrites(int level, const QString& unit) const
    {
        return rows(QStringLiteral("data%1").arg(level),
                    QStringLiteral(R"(SELECT "table", "column", "row", event FROM (SELECT
                        event, old, lag(new) OVER w AS before, row_number() OVER w AS n,
                        "table", "column", "row" FROM figure_changes WHERE hospital = %1 AND
                        event IN (SELECT id FROM figure_events WHERE figures = 'data') WINDOW w AS (PARTITION BY "table", "column", "row" ORDER BY event)) c
                        WHERE n > 1 AND old IS DISTINCT FROM before)")
                        .arg(unit))
            .join(u'\n')
            .toStdString();
    }
    int events(int level, const QString& detail) const
    {
        return scalar(QStringLiteral("data%1").arg(level),
                      QStringLiteral("SELECT count(*) FROM figure_events WHERE command = "
                                     "'Подгрузка' AND detail = '%1'")
                          .arg(detail));
    }

    test::TempHome tmp;
    QString reason;
    test::TestPostgres* server = nullptr;
    QString base; // the folder or the server's URI
    QStringList leaves;
    QStringList reports;
    QString region;
};

} // namespace

TEST_P(EightPrograms, AtOnceLeaveEveryFigureAccountedFor)
{
    // Writers of their own institutions (the one on level 1 beside the summation's sources),
    // two writers of one shared institution, one of them a group load that also writes an
    // institution of its own in the same transaction; the summation works on the other
    // institutions, whose sources stay as they are, so its result is known beforehand.
    const QString own0 = leaves.at(0), own1 = leaves.at(1), shared = leaves.at(2),
                  groupOwn = leaves.at(3);
    const QStringList summed = leaves.mid(4);
    const QStringList sumLevels{"sum-levels",  "--from", "1,2",     "--into",         "0",
                                "--keep-from", "2",      "--units", summed.join(u',')};
    const auto firstSum = run(sumLevels);
    ASSERT_EQ(firstSum.exitCode, 0) << firstSum.err.toStdString();
    const QString summedFigures = "SELECT hospital, \"table\", \"column\", \"row\", data FROM "
                                  "data WHERE hospital IN ("
                                  + summed.join(u',') + ") ORDER BY 1, 2, 3, 4";
    const QStringList expectedSums = rows("data0", summedFigures);
    ASSERT_FALSE(expectedSums.isEmpty());

    const QByteArray own0Figures = unloaded(own0), own1Figures = unloaded(own1, 1),
                     sharedFigures = unloaded(shared), groupOwnFigures = unloaded(groupOwn);
    for (const QByteArray& f : {own0Figures, own1Figures, sharedFigures, groupOwnFigures})
        ASSERT_FALSE(test::figuresOf(f).isEmpty());
    // The group load finds its institutions by the files' names.
    ASSERT_TRUE(QDir().mkpath(tmp.path("group")));
    const QString sharedByName = tmp.path("group/" + safeFileName(unitName(shared)) + ".kdd");
    const QString groupOwnByName = tmp.path("group/" + safeFileName(unitName(groupOwn)) + ".kdd");
    const QString groupDetail =
        QFileInfo(sharedByName).fileName() + "; " + QFileInfo(groupOwnByName).fileName();
    // Values tell the writers of the shared institution apart: even from the single load, odd
    // from the group load.
    const auto singleValue = [](int round) { return 2 * round; };
    const auto groupValue = [](int round) { return 2 * round + 1; };

    QList<test::Loop> loops;
    const auto ownWriter = [this](const QString& unit, int level, const QByteArray& figures) {
        const QString file = tmp.path(QStringLiteral("own%1.kdd").arg(unit));
        return test::Loop(QStringLiteral("load --unit %1 --level %2").arg(unit).arg(level),
                          [file, unit, level, figures](int round) {
                              test::writeBytes(file, test::withEveryFigure(figures, round));
                              return QStringList{
                                  "--level", QString::number(level), "load", "--unit", unit, file};
                          });
    };
    loops.append(ownWriter(own0, 0, own0Figures));
    loops.append(ownWriter(own1, 1, own1Figures));
    const QString sharedFile = tmp.path("shared.kdd");
    loops.append(test::Loop(QStringLiteral("load --unit %1 (shared)").arg(shared), [=](int round) {
        test::writeBytes(sharedFile, test::withEveryFigure(sharedFigures, singleValue(round)));
        return QStringList{"load", "--unit", shared, sharedFile};
    }));
    loops.append(test::Loop(
        QStringLiteral("load-group %1 (shared), %2").arg(shared, groupOwn), [=](int round) {
            const int value = groupValue(round);
            test::writeBytes(sharedByName, test::withEveryFigure(sharedFigures, value));
            test::writeBytes(groupOwnByName, test::withEveryFigure(groupOwnFigures, value));
            return QStringList{"load-group", sharedByName, groupOwnByName};
        }));
    loops.append(test::Loop("sum-levels", [sumLevels](int) { return sumLevels; }));
    loops.append(test::Loop("recalc-reports", [this](int) {
        return QStringList{"recalc-reports", reports.join(u',')};
    }));
    loops.append(test::Loop(
        "check --group --all",
        [this](int) {
            return QStringList{"check", "--group", region, "--all"};
        },
        {}, true));
    // A reader of the shared institution sees one whole write, never a mixture.
    const QString seen = tmp.path("seen.kdd");
    loops.append(test::Loop(
        "unload (shared)",
        [shared, seen](int) {
            return QStringList{"unload", "--unit", shared, seen};
        },
        [seen, sharedFigures](int, const test::CtlResult&) {
            const QSet<QByteArray> values = test::figuresOf(test::readBytes(seen));
            if (values.size() == 1 || values == test::figuresOf(sharedFigures))
                return QString();
            return QStringLiteral("figures of several writes at once: ")
                   + QString::fromLatin1(QList<QByteArray>(values.begin(), values.end()).join(' '));
        }));
    ASSERT_EQ(loops.size(), 8);

    const test::Runner runner = [this](const QStringList& words) { return run(words); };
    test::runAtOnce(loops, runner, test::stressSeconds(40), refusalOf(GetParam()));

    // Each own institution holds its writer's last successful round, with one trail event for
    // each successful round and none for a refused one.
    const test::Tally& first = loops.at(0).tally();
    const test::Tally& second = loops.at(1).tally();
    const test::Tally& single = loops.at(2).tally();
    const test::Tally& group = loops.at(3).tally();
    EXPECT_EQ(test::figuresOf(unloaded(own0)),
              QSet<QByteArray>{QByteArray::number(first.lastDone)});
    EXPECT_EQ(test::figuresOf(unloaded(own1, 1)),
              QSet<QByteArray>{QByteArray::number(second.lastDone)});
    EXPECT_EQ(test::figuresOf(unloaded(groupOwn)),
              QSet<QByteArray>{QByteArray::number(groupValue(group.lastDone))});
    EXPECT_EQ(events(0, QStringLiteral("own%1.kdd").arg(own0)), first.done);
    EXPECT_EQ(events(1, QStringLiteral("own%1.kdd").arg(own1)), second.done);
    EXPECT_EQ(events(0, "shared.kdd"), single.done);
    EXPECT_EQ(events(0, groupDetail), group.done);

    // The shared institution holds the write that the trail names last, one of the writes
    // that succeeded.
    const QSet<QByteArray> final = test::figuresOf(unloaded(shared));
    ASSERT_EQ(final.size(), 1) << "figures of several writes at once";
    const int value = final.begin()->toInt();
    const bool fromGroup = value % 2 == 1;
    EXPECT_TRUE(fromGroup ? group.doneRounds.contains((value - 1) / 2)
                          : single.doneRounds.contains(value / 2))
        << "the shared institution holds " << value << ", which no successful write stored";
    // Reports have ids of their own: their figures' trail is told apart by its table.
    const QString lastDetail = rows("data0", "SELECT e.detail FROM figure_events e JOIN "
                                             "figure_changes c ON c.event = e.id WHERE "
                                             "e.figures = 'data' AND c.hospital = "
                                                 + shared + " ORDER BY e.id DESC LIMIT 1")
                                   .value(0);
    EXPECT_EQ(lastDetail, fromGroup ? groupDetail : QStringLiteral("shared.kdd"));
    for (const QString& unit : {own0, shared, groupOwn})
        EXPECT_EQ(unseenWrites(0, unit), "") << "institution " << unit.toStdString();
    EXPECT_EQ(unseenWrites(1, own1), "") << "institution " << own1.toStdString();

    // The summed institutions hold what the summation gave before, and a fresh one again.
    EXPECT_EQ(rows("data0", summedFigures), expectedSums);
    const auto freshSum = run(sumLevels);
    ASSERT_EQ(freshSum.exitCode, 0) << freshSum.err.toStdString();
    EXPECT_EQ(rows("data0", summedFigures), expectedSums);
    if (GetParam() == Kind::Folder) {
        for (const char* file : {"kdsmain.mdb", "data0.mdb", "data1.mdb", "data2.mdb"})
            EXPECT_EQ(test::integrityOf(tmp.path("b/2024/") + file), "ok") << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, EightPrograms, ::testing::Values(Kind::Folder, Kind::Server),
                         [](const ::testing::TestParamInfo<Kind>& kind) {
                             return kind.param == Kind::Server ? "Server" : "Folder";
                         });
