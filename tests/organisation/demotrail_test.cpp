// The writers that hand their changes to the trail record what comparing a snapshot of the
// scope before and after the write finds, on a demo region whose figures were disturbed.
#include "organisation/exchangereader.h"
#include "organisation/exchangewriter.h"
#include "organisation/levelsummation.h"
#include "shell/catalogues.h"
#include "shell/demoregion.h"
#include "storage/database.h"
#include "storage/figureaudit.h"
#include "storage/programhome.h"
#include "storage/sql.h"
#include "support/audittrail.h"
#include "support/testsupport.h"

#include <QDirIterator>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace kds;

namespace {

constexpr int kYear = 2024;
// The reference recorder writes under its own operation name, so both trails can sit in one
// database and still be read apart.
const QString kReference = QStringLiteral("Сравнение снимков");

// Changed values, vanished rows, a cell stored twice, a cell outside every data area and a
// row of another year: every kind of difference a write may meet.
void disturb(const QSqlDatabase& data)
{
    // The statements run in this order on purpose of overlap: row 35 is raised and then deleted,
    // and row 55 is raised by 1 before its copy is made, so that cell ends with v + 1 and v + 4.
    sql::exec(data, "UPDATE data SET data = data + 1 WHERE rowid % 5 = 0");
    sql::exec(data, "DELETE FROM data WHERE rowid % 7 = 0");
    // The insert names no columns, so the selected values must follow the column order of the data
    // table. The copy differs by 3, which makes the cell hold two different values.
    sql::exec(data, R"(INSERT INTO data SELECT hospital, data + 3, year, "table", "column",
        "row" FROM data WHERE rowid % 11 = 0)");
    sql::exec(data, R"(INSERT INTO data SELECT hospital, 5, year, "table", 999, "row" FROM data
        WHERE rowid % 13 = 0)");
    sql::exec(data, R"(INSERT INTO data SELECT hospital, 6, year - 1, "table", "column", "row"
        FROM data WHERE rowid % 17 = 0)");
}

QList<int> allUnits(const QSqlDatabase& main)
{
    QList<int> units;
    QSqlQuery q = sql::exec(main, "SELECT id FROM administration");
    while (q.next())
        units << q.value(0).toInt();
    return units;
}

// The region has to exist on disk before its databases are opened, and the catalogues are filled
// from the open main database. The temporary home is declared first, so it is destroyed after the
// connections.
class DemoTrail : public ::testing::Test {
protected:
    void SetUp() override
    {
        createDemoRegion(home.home(), home.base(), kYear, "Демо", DemoOptions{30, 7});
        main = database::open(database::kMain, layout::structureDatabase(home.base(), kYear));
        data = database::open(database::kData, layout::yearDatabase(home.base(), kYear));
        catalogues.rebuild(main);
    }

    test::TempHome home;
    QSqlDatabase main, data;
    Catalogues catalogues;
};

} // namespace

TEST_F(DemoTrail, GroupLoadRecordsWhatTheSnapshotComparisonFinds)
{
    const exchange::ExchangeContext ctx{catalogues, main, data, kYear, home.base(), "Годовой", {}};
    // The files are written before the figures are disturbed, so loading them back has real
    // differences to undo.
    for (const UnitNode& root : catalogues.buildUnitTree())
        exchange::unloadGroup(ctx, root);
    QStringList files;
    QDirIterator it(exchange::institutionFolder(ctx), {"*.kdd"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    ASSERT_FALSE(files.isEmpty());
    disturb(data);

    // The snapshot has to be taken after the disturbance and before the load; record() then
    // compares it with what the load left. Taken any earlier, it would also report the disturbance
    // itself.
    figureaudit::ChangeRecorder reference(data, {"data", kYear, allUnits(main), {}});
    exchange::loadGroup(ctx, files);
    reference.record(kReference);
    const QStringList trail = test::recordedCells(data, "Подгрузка");
    // Two empty trails would be equal as well, so the comparison means something only if this one
    // has entries.
    EXPECT_FALSE(trail.isEmpty());
    EXPECT_EQ(trail, test::recordedCells(data, kReference));
}

TEST_F(DemoTrail, SummationRecordsWhatTheSnapshotComparisonFinds)
{
    QList<int> levels;
    QSqlQuery q = sql::exec(main, "SELECT id FROM subreps ORDER BY id");
    while (q.next())
        levels << q.value(0).toInt();
    // An assertion rather than an expectation, because levels[0] and levels[1] are read below.
    ASSERT_EQ(levels.size(), 2);
    disturb(data);
    // The second level is opened under its own connection name, beside the data connection, and is
    // disturbed too, so the summation meets irregular rows on both sides.
    const QSqlDatabase source =
        database::open("demotrail_source", layout::yearDatabase(home.base(), kYear, levels[1]));
    disturb(source);

    const SummationContext ctx{catalogues, main, home.base(), kYear, {}};
    figureaudit::ChangeRecorder reference(data, {"data", 0, summedInstitutions(main), {}});
    sumLevels(ctx, {levels, 0, levels[0], std::nullopt}, {});
    reference.record(kReference);
    const QStringList trail = test::recordedCells(data, "Суммирование");
    EXPECT_FALSE(trail.isEmpty());
    EXPECT_EQ(trail, test::recordedCells(data, kReference));
}
