/*
 * Takes a whole generated region through the exchange files and back, and expects the same
 * figures. The path is createDemoRegion, unloadGroup for each root of the unit tree, a search for
 * the .kdd files, an emptied data table and one loadGroup over the files found. Equality rests on
 * allFigures, which turns the table into comparable text before and after.
 */
#include "organisation/exchangereader.h"
#include "organisation/exchangewriter.h"
#include "shell/catalogues.h"
#include "shell/demoregion.h"
#include "storage/database.h"
#include "storage/sql.h"
#include "support/testsupport.h"

#include <QDirIterator>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// Reloaded rows may come back in another order, so the query sorts by the key columns; 6 is the
// year, and 5, the value, is left out. Seventeen significant digits tell any two different doubles
// apart, so a small rounding loss in the files would show.
QStringList allFigures(const QSqlDatabase& data)
{
    QSqlQuery q = sql::exec(data, "SELECT hospital, \"table\", \"column\", \"row\", data, year "
                                  "FROM data ORDER BY 1, 2, 3, 4, 6");
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1 %2 %3 %4 %5 %6")
                    .arg(q.value(0).toInt())
                    .arg(q.value(1).toInt())
                    .arg(q.value(2).toInt())
                    .arg(q.value(3).toInt())
                    .arg(q.value(4).toDouble(), 0, 'g', 17)
                    .arg(q.value(5).toInt());
    return rows;
}

} // namespace

TEST(DemoExchange, RegionUnloadsEmptiesAndLoadsBackIdentically)
{
    test::TempHome home;
    createDemoRegion(home.home(), home.base(), 2024, "Демо", DemoOptions{30, 7});
    const QSqlDatabase main =
        database::open(database::kMain, layout::structureDatabase(home.base(), 2024));
    const QSqlDatabase data =
        database::open(database::kData, layout::yearDatabase(home.base(), 2024));
    Catalogues catalogues;
    catalogues.rebuild(main);
    const exchange::ExchangeContext ctx{catalogues, main, data, 2024, home.base(), "Годовой", {}};

    const QStringList before = allFigures(data);
    ASSERT_FALSE(before.isEmpty());
    for (const UnitNode& root : catalogues.buildUnitTree())
        exchange::unloadGroup(ctx, root);

    QStringList files;
    QDirIterator it(exchange::institutionFolder(ctx), {"*.kdd"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    ASSERT_FALSE(files.isEmpty());

    // With the table empty, whatever the second allFigures returns can only have come from the
    // files.
    sql::exec(data, "DELETE FROM data");
    const exchange::GroupLoadResult r = exchange::loadGroup(ctx, files);
    EXPECT_TRUE(r.skipped.isEmpty()) << r.skipped.join(", ").toStdString();
    EXPECT_EQ(r.loadedFiles, files.size());
    EXPECT_EQ(allFigures(data), before);
}
