/*
 * Makes report levels and years through Store and reads the result back with plain SQL, over a
 * folder and over a PostgreSQL database. Each fixture builds the demo region in a folder first;
 * for the server it then prepares a new database and pushes that folder into it, so both kinds
 * start from the same content. The helpers open a structure or a level's figures under one shared
 * connection name and close it again, so a test must not hold that connection while it calls them.
 * The server-only fixture adds an institution login to check which rows newly made tables show it.
 */
#include "common/kdserror.h"
#include "shell/demoregion.h"
#include "storage/database.h"
#include "storage/serverconnection.h"
#include "storage/servercopy.h"
#include "storage/serverlayout.h"
#include "storage/serverroles.h"
#include "storage/sql.h"
#include "storage/store.h"
#include "support/testpostgres.h"
#include "support/testsupport.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// One name serves every helper and test here, so whoever opens it has to close it before the next
// open.
const QString kConnection = QStringLiteral("store-test");
const QString kInsertFigure = QStringLiteral(
    R"(INSERT INTO data (hospital, data, year, "table", "column", "row") VALUES (?, ?, ?, ?, ?, ?))");

// The inner block ends the life of the QSqlDatabase handle before the connection is closed by
// name; Qt expects no handle to be in use at that point. The table name is pasted into the
// statement, so pass only a fixed identifier such as "data" or "repdata".
qint64 countInFigures(const Store& store, int year, int level, const QString& table = "data")
{
    qint64 n = 0;
    {
        const QSqlDatabase db = store.openFigures(kConnection, year, level);
        n = sql::scalar(db, "SELECT count(*) FROM " + table).toLongLong();
    }
    database::close(kConnection);
    return n;
}

qint64 countInStructure(const Store& store, int year, const QString& statement)
{
    qint64 n = 0;
    {
        const QSqlDatabase db = store.openStructure(kConnection, year);
        n = sql::scalar(db, statement).toLongLong();
    }
    database::close(kConnection);
    return n;
}

// The values are bound in the order of kInsertFigure, so the figure lands in table 1000, column 3,
// row 2 of the given hospital. Calls that differ in hospital alone therefore give separate figures
// for the same cell.
void addFigure(const Store& store, int year, int level, int hospital, double value)
{
    {
        const QSqlDatabase db = store.openFigures(kConnection, year, level);
        sql::exec(db, kInsertFigure, {hospital, value, year, 1000, 3, 2});
    }
    database::close(kConnection);
}

// The demo region of twelve institutions for 2024 with one report level, in a folder or, as
// `server push` copies it, on a database of the test server.
class MadeOnBothKinds : public testing::TestWithParam<Store::Kind> {
protected:
    // The folder case returns before the server part, so it needs no test server. In the server
    // case the folder is only the source of the push, and the store under test works on the
    // database.
    void SetUp() override
    {
        buildDemoRegion(tmp.home(), tmp.base(), 2024, {12, 1});
        if (GetParam() == Store::Kind::Folder) {
            store = Store::folder(tmp.base());
            return;
        }
        KDS_USE_TEST_POSTGRES(pg);
        address = server::ServerAddress::parse(pg->createDatabase());
        server::prepareServer(address, QStringLiteral("Тест"));
        server::pushConfiguration(tmp.base(), address);
        store = Store::server(address, tmp.path("files"));
    }
    // Runs before the members are destroyed, so connections are closed while the temporary folder
    // still exists.
    void TearDown() override { database::closeAll(); }

    // Ordered by id, so the lists of two years can be compared directly and last() is the greatest
    // id.
    QList<int> levelIds(int year) const
    {
        QList<int> ids;
        {
            const QSqlDatabase db = store.openStructure(kConnection, year);
            QSqlQuery q = sql::exec(db, "SELECT id FROM subreps ORDER BY id");
            while (sql::next(q))
                ids << q.value(0).toInt();
        }
        database::close(kConnection);
        return ids;
    }

    test::TempHome tmp;
    server::ServerAddress address;
    Store store;
};

// Gives the suffix of the test names, which GoogleTest allows to hold only letters, digits and
// underscores.
std::string kindName(const testing::TestParamInfo<Store::Kind>& info)
{
    return info.param == Store::Kind::Folder ? "Folder" : "Server";
}

INSTANTIATE_TEST_SUITE_P(Store, MadeOnBothKinds,
                         testing::Values(Store::Kind::Folder, Store::Kind::Server), kindName);

} // namespace

// Level 7 is not in the demo, so the first call creates it and the second meets one that is there.
// The figure added in between is what the second call has to remove: the count goes 0, 1, 0.
TEST_P(MadeOnBothKinds, ANewLevelHasEmptyFiguresAndAMadeAgainLevelLosesItsOld)
{
    const QString yearTemplate = tmp.home().yearTemplate();
    EXPECT_FALSE(store.hasLevel(2024, 7));
    store.createLevel(2024, 7, yearTemplate);
    EXPECT_TRUE(store.hasLevel(2024, 7));
    EXPECT_EQ(countInFigures(store, 2024, 7), 0);
    EXPECT_EQ(countInFigures(store, 2024, 7, "repdata"), 0);
    addFigure(store, 2024, 7, 9, 5);
    EXPECT_EQ(countInFigures(store, 2024, 7), 1);

    store.createLevel(2024, 7, yearTemplate);
    EXPECT_EQ(countInFigures(store, 2024, 7), 0);
    // The other levels keep their figures.
    EXPECT_GT(countInFigures(store, 2024, 0), 0);
}

// The callback answers whether the report levels come along. It is counted because the question
// must be put once for the whole year, however many levels there are.
TEST_P(MadeOnBothKinds, ANewYearCopiesTheStructureGoesOnWithItsIdsAndHasEmptyFigures)
{
    const QList<int> levels = levelIds(2024);
    ASSERT_FALSE(levels.isEmpty());
    int asked = 0;
    store.createYear("2024", 2025, tmp.home().yearTemplate(), [&asked] {
        ++asked;
        return true;
    });
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(store.hasYear(2025));
    EXPECT_TRUE(store.years().contains(2025));
    const QString units = "SELECT count(*) FROM administration";
    EXPECT_EQ(countInStructure(store, 2025, units), countInStructure(store, 2024, units));
    // Without this check two empty administration tables would pass as a faithful copy.
    EXPECT_GT(countInStructure(store, 2025, units), 0);
    EXPECT_EQ(levelIds(2025), levels);
    // Level 0 is checked apart from the loop, because it exists even when subreps lists no levels,
    // as the next test shows.
    EXPECT_EQ(countInFigures(store, 2025, 0), 0);
    for (int level : levels) {
        EXPECT_TRUE(store.hasLevel(2025, level)) << level;
        EXPECT_EQ(countInFigures(store, 2025, level), 0);
    }
    // A report level added to the new year gets an id no earlier year has given.
    {
        // No id is given, so the database assigns one. If the copy carried over the rows but not
        // the id counter, or started again from 1, the new id could repeat one used in 2024;
        // max(id) above levels.last() rules that out.
        const QSqlDatabase db = store.openStructure(kConnection, 2025);
        sql::exec(db, "INSERT INTO subreps (name) VALUES (?)", {QStringLiteral("Квартал")});
        EXPECT_GT(sql::scalar(db, "SELECT max(id) FROM subreps").toInt(), levels.last());
    }
    database::close(kConnection);
    // The previous year is as it was.
    EXPECT_EQ(levelIds(2024), levels);
    EXPECT_GT(countInFigures(store, 2024, 0), 0);
}

// Answering no leaves subreps of the new year empty and makes no figures for the old levels, yet
// level 0 is still made.
TEST_P(MadeOnBothKinds, ANewYearWithoutTheLevelsHasNone)
{
    const QList<int> levels = levelIds(2024);
    store.createYear("2024", 2025, tmp.home().yearTemplate(), [] { return false; });
    EXPECT_TRUE(levelIds(2025).isEmpty());
    for (int level : levels)
        EXPECT_FALSE(store.hasLevel(2025, level)) << level;
    EXPECT_TRUE(store.hasLevel(2025, 0));
}

// The missing source is refused both by the check on its own and by the creation, which must not
// leave a half-made 2020 behind.
TEST_P(MadeOnBothKinds, AYearIsMadeOnlyFromAYearThatIsThere)
{
    EXPECT_THROW(store.requireYearSource("2019"), KdsError);
    EXPECT_THROW(store.createYear("2019", 2020, tmp.home().yearTemplate(), [] { return true; }),
                 KdsError);
    EXPECT_FALSE(store.hasYear(2020));
    EXPECT_NO_THROW(store.requireYearSource("2024"));
}

// Needs no source year, only the template. The second call throws instead of emptying or replacing
// the year that is there.
TEST_P(MadeOnBothKinds, AnEmptyYearHasTheTablesAndNoRowsAndIsMadeOnce)
{
    store.createEmptyYear(2030, tmp.home().yearTemplate());
    EXPECT_TRUE(store.hasYear(2030));
    EXPECT_TRUE(store.hasLevel(2030, 0));
    EXPECT_EQ(countInStructure(store, 2030, "SELECT count(*) FROM administration"), 0);
    EXPECT_EQ(countInStructure(store, 2030, "SELECT count(*) FROM subreps"), 0);
    EXPECT_EQ(countInFigures(store, 2030, 0), 0);
    EXPECT_THROW(store.createEmptyYear(2030, tmp.home().yearTemplate()), KdsError);
}

// The row count is taken before and after, so a refused insert that still left a row would show.
// Opening a year that does not exist must throw as well, not create an empty one.
TEST_P(MadeOnBothKinds, ThePreviousYearsFiguresOpenForReadingOnly)
{
    const qint64 rows = countInFigures(store, 2024, 0);
    {
        const QSqlDatabase db = store.openFiguresReadOnly(kConnection, 2024, 0);
        EXPECT_EQ(sql::scalar(db, "SELECT count(*) FROM data").toLongLong(), rows);
        EXPECT_THROW(sql::exec(db, kInsertFigure, {9, 1.0, 2024, 1000, 3, 2}), KdsError);
    }
    database::close(kConnection);
    EXPECT_EQ(countInFigures(store, 2024, 0), rows);
    EXPECT_THROW(store.openFiguresReadOnly(kConnection, 2019, 0), KdsError);
}

namespace {

// The same demo on a server, with an institution login of administration node 9.
class MadeOnServer : public testing::Test {
protected:
    void SetUp() override
    {
        KDS_USE_TEST_POSTGRES(pg);
        buildDemoRegion(tmp.home(), tmp.base(), 2024, {12, 1});
        address = server::ServerAddress::parse(pg->createDatabase());
        server::prepareServer(address, QStringLiteral("Тест"));
        server::pushConfiguration(tmp.base(), address);
        store = Store::server(address, tmp.path("files"));
        // PostgreSQL roles belong to the whole server and not to one database, so the database
        // name is added to keep the logins of different tests apart.
        login = QStringLiteral("inst_") + address.database;
        server::grantLogin(address, login, server::LoginGroup::Institution, {9},
                           [] { return QStringLiteral("pw-9"); });
    }
    void TearDown() override { database::closeAll(); }

    // How many figures of a level the institution login sees.
    qint64 seenByInstitution(int year, int level)
    {
        // A copy of the address with only user and password replaced: same server and database,
        // but the row policies now apply to the institution. The password has to match the one
        // handed to grantLogin in SetUp.
        server::ServerAddress as = address;
        as.user = login;
        as.password = QStringLiteral("pw-9");
        const server::ServerConnection connection(as);
        return connection
            .scalar("SELECT count(*) FROM "
                    + server::qualified(server::levelSchema(QString::number(year), level), "data"))
            .toLongLong();
    }

    // The policies of a schema's figures table, by name.
    QStringList figurePolicies(const QString& schema) const
    {
        // Sorted by name, so the lists of two schemas are equal when they hold the same policies.
        const server::ServerConnection connection(address);
        QStringList names;
        QSqlQuery q = connection.exec("SELECT policyname FROM pg_policies WHERE schemaname = ? "
                                      "AND tablename = 'data' ORDER BY policyname",
                                      {schema});
        while (q.next())
            names << q.value(0).toString();
        return names;
    }

    test::TempHome tmp;
    server::ServerAddress address;
    Store store;
    QString login;
};

} // namespace

// The pushed level 0 is the model: a level and a year made later must carry the same policies on
// their figures table.
TEST_F(MadeOnServer, ANewLevelAndANewYearAreClosedAsPushedOnes)
{
    const QStringList pushed = figurePolicies("y2024_l0");
    // Guards the comparisons below, since two empty lists would be equal too.
    ASSERT_FALSE(pushed.isEmpty());
    store.createLevel(2024, 7, tmp.home().yearTemplate());
    store.createYear("2024", 2025, tmp.home().yearTemplate(), [] { return true; });
    EXPECT_EQ(figurePolicies("y2024_l7"), pushed);
    EXPECT_EQ(figurePolicies("y2025_l0"), pushed);
    // Every table the program may add to a level is there from the start, closed too.
    const server::ServerConnection connection(address);
    // The cast to regclass raises an error for a name that does not exist, so this checks that the
    // table is there as well as that row security is switched on.
    for (const server::TableGroup& group : server::knownTables(server::FileKind::Year))
        for (const server::KnownTable& table : group.tables)
            EXPECT_TRUE(connection
                            .scalar("SELECT relrowsecurity FROM pg_class WHERE oid = ?::regclass",
                                    {server::qualified("y2024_l7", table.name)})
                            .toBool())
                << table.name.toStdString();

    // One figure is added for hospital 9 and one for hospital 8. The owner counts 2, while the
    // login granted node 9 must see 1.
    for (const auto& [year, level] : {std::pair{2024, 7}, std::pair{2025, 0}}) {
        addFigure(store, year, level, 9, 5);
        addFigure(store, year, level, 8, 6);
        EXPECT_EQ(countInFigures(store, year, level), 2);
        EXPECT_EQ(seenByInstitution(year, level), 1) << year << " " << level;
    }
}

TEST_F(MadeOnServer, ANewYearThatFailsLeavesNothingAndAYearThereIsRefused)
{
    // The exception comes out of the callback in the middle of the creation, so whatever was made
    // by then has to be undone before it reaches the caller.
    EXPECT_THROW(store.createYear("2024", 2025, tmp.home().yearTemplate(),
                                  []() -> bool { throw KdsError("no answer"); }),
                 KdsError);
    EXPECT_FALSE(store.hasYear(2025));
    EXPECT_FALSE(store.hasLevel(2025, 0));

    store.createYear("2024", 2025, tmp.home().yearTemplate(), [] { return true; });
    // Marks the finished year: if the refused second creation had rebuilt the figures, the count
    // below would be 0 instead of 1.
    addFigure(store, 2025, 0, 9, 5);
    EXPECT_THROW(store.createYear("2024", 2025, tmp.home().yearTemplate(), [] { return true; }),
                 KdsError);
    EXPECT_EQ(countInFigures(store, 2025, 0), 1);
}
