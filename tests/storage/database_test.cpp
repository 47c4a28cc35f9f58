/*
 * Checks the SQLite layer under the program: comparing Cyrillic text, transactions, attaching one
 * database to another, and opening and copying files. DatabaseTest starts from a configuration for
 * 2024 whose structure and figures databases are open under their usual names, while the
 * DatabaseOpen tests work on bare files in a temporary home. Failures are expected as KdsError,
 * and several tests also check that a failed call left no file or row behind.
 */
#include "common/kdserror.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"
#include "support/testsupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kds;

// The initialisers run in the order of declaration: makeConfiguration() has to set up the named
// connections before main and data look them up. Both members are handles that share a connection,
// so a test that closes one must let go of its handle first.
class DatabaseTest : public ::testing::Test {
protected:
    test::TempHome tmp;
    QString base = test::makeConfiguration(tmp, 2024);
    QSqlDatabase main = QSqlDatabase::database(database::kMain);
    QSqlDatabase data = QSqlDatabase::database(database::kData);
};

// SQLite's built-in upper() and LIKE fold ASCII letters only, so these results depend on the
// replacements the program installs on its connections.
TEST_F(DatabaseTest, UpperAndLikeFoldCyrillic)
{
    sql::exec(main, "INSERT INTO forms (formname, ind) VALUES (?, ?)", {"ф30", 1});
    EXPECT_EQ(sql::scalar(main, "SELECT upper(formname) FROM forms").toString(), QString("Ф30"));
    EXPECT_EQ(
        sql::scalar(main, "SELECT count(*) FROM forms WHERE upper(formname) = upper(?)", {"Ф30"})
            .toInt(),
        1);
    // The stored name is the lower-case "ф30". "Ф%" needs case folding, "ф_0" lets the underscore
    // stand for the 3, and "Ф30%" shows that the percent sign may match nothing.
    struct Case {
        const char* pattern;
        int expected;
    } cases[] = {{"Ф%", 1}, {"%30", 1}, {"ф_0", 1}, {"Ф31", 0}, {"Ф30%", 1}, {"Х%", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(sql::scalar(main, "SELECT count(*) FROM forms WHERE formname LIKE ?",
                              {QString(c.pattern)})
                      .toInt(),
                  c.expected)
            << c.pattern;
}

TEST_F(DatabaseTest, StarPatternsBecomeLikePatterns)
{
    EXPECT_EQ(sql::likePattern("Ф30*"), QString("Ф30%"));
    // Only the star is a wildcard here. The percent sign and underscore of the typed text get a
    // backslash, so "*5%_*" looks for the literal text 5%_ anywhere.
    EXPECT_EQ(sql::likePattern("*5%_*"), QString("%5\\%\\_%"));
    sql::exec(main, "INSERT INTO forms (formname, ind) VALUES (?, 1), (?, 2)", {"a%b", "axb"});
    // SQLite has no default escape character for LIKE, so the backslashes from likePattern() work
    // only together with this ESCAPE clause. Without escaping, "axb" would match too and the count
    // would be 2.
    EXPECT_EQ(sql::scalar(main, "SELECT count(*) FROM forms WHERE formname LIKE ? ESCAPE '\\'",
                          {sql::likePattern("a%*")})
                  .toInt(),
              1)
        << "a '%' of the text matches only itself";
}

TEST_F(DatabaseTest, TransactionRollsBackOnException)
{
    try {
        // The exception leaves the block before commit(), so the destructor has to roll the insert
        // back.
        Transaction tx(data);
        sql::exec(data, "INSERT INTO data VALUES (1, 5, 2024, 1, 2, 3)");
        throw KdsError("прервано");
    } catch (const KdsError&) {
    }
    EXPECT_EQ(sql::scalar(data, "SELECT count(*) FROM data").toInt(), 0);
    {
        // A second transaction on the same connection can begin only if the first one was really
        // ended, so this block also checks the clean-up after the exception.
        Transaction tx(data);
        sql::exec(data, "INSERT INTO data VALUES (1, 5, 2024, 1, 2, 3)");
        tx.commit();
    }
    EXPECT_EQ(sql::scalar(data, "SELECT count(*) FROM data").toInt(), 1);
}

TEST_F(DatabaseTest, FailingStatementCarriesTheEngineMessage)
{
    try {
        sql::exec(main, "SELECT nosuchcolumn FROM forms");
        FAIL();
    } catch (const KdsError& e) {
        EXPECT_TRUE(e.message().contains("nosuchcolumn")) << e.message().toStdString();
    }
}

TEST_F(DatabaseTest, AttachedDatabaseServesCrossFileStatements)
{
    sql::exec(data, "INSERT INTO data VALUES (7, 2.5, 2024, 1, 2, 3)");
    // Makes the figures file readable from the structure connection under the name year0, so one
    // statement can reach both files.
    sql::attach(main, layout::yearDatabase(base, 2024), "year0");
    EXPECT_DOUBLE_EQ(sql::scalar(main, "SELECT sum(data) FROM year0.data").toDouble(), 2.5);
    sql::detach(main, "year0");
    // SQLite would create a missing file when attaching it. The call must fail instead and leave
    // nothing on disk.
    EXPECT_THROW(sql::attach(main, tmp.path("absent.mdb"), "x"), KdsError);
    EXPECT_FALSE(QFileInfo::exists(tmp.path("absent.mdb")));
    // The schema name is refused when it holds more than a name, here a semicolon and a second
    // word.
    EXPECT_THROW(sql::attach(main, layout::yearDatabase(base, 2024), "x; DROP"), KdsError);
}

TEST_F(DatabaseTest, IdListsAreParsedBeforeTheyReachSql)
{
    // Blanks around a number and empty entries between commas are skipped. One entry that is not a
    // number makes the whole list fail, as the next line shows.
    EXPECT_EQ(sql::parseIdList(" 3, 7,,12 "), (QList<qint64>{3, 7, 12}));
    EXPECT_THROW(sql::parseIdList("3,7) OR (1=1"), KdsError);
    EXPECT_EQ(sql::placeholders(3), QString("?,?,?"));
}

TEST(DatabaseOpen, MissingFileFailsAndIsNotCreated)
{
    test::TempHome tmp;
    const QString path = tmp.path("kdsmain.mdb");
    // SQLite's default is to create a file that is not there, which would turn a mistyped path
    // into an empty database.
    EXPECT_THROW(database::open("probe", path), KdsError);
    EXPECT_FALSE(QFileInfo::exists(path));
}

// The bytes are written with an explicit length because the first of them is zero, where a plain C
// string would end.
TEST(DatabaseOpen, ForeignFileIsRefusedByName)
{
    test::TempHome tmp;
    const QString path = tmp.path("kdsmain.mdb");
    // The first bytes of an Access file.
    test::writeBytes(path, QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 19));
    try {
        database::open("probe", path);
        FAIL();
    } catch (const KdsError& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("не является базой данных")) << e.message().toStdString();
    }
    // A file of zero length is a valid empty database to SQLite, so it takes a check of its own to
    // refuse it.
    test::writeBytes(tmp.path("empty.mdb"), {});
    EXPECT_THROW(database::open("probe", tmp.path("empty.mdb")), KdsError);
}

TEST_F(DatabaseTest, AYearDatabaseWithoutTheTrailGetsItWhenOpened)
{
    const QString path = layout::yearDatabase(base, 2024);
    for (const char* table : {"figure_changes", "figure_events"})
        sql::exec(data, QString("DROP TABLE IF EXISTS %1").arg(table));
    sql::exec(data, "INSERT INTO data VALUES (4, 7, 2024, 1, 3, 4)");
    // The handle is given up before the connection is closed, because Qt cannot remove a
    // connection cleanly while a handle to it is alive.
    data = QSqlDatabase();
    database::close(database::kData);

    // Another connection name is no year database of the program: it is left as it is.
    {
        QSqlDatabase probe = database::open("probe", path);
        EXPECT_FALSE(sql::tableExists(probe, "figure_events"));
    }
    database::close("probe");
    // The first pass has to add the tables, the second finds them there. Neither may touch the
    // existing figure or record an event.
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        data = database::open(database::kData, path);
        for (const char* table : {"figure_events", "figure_changes"})
            EXPECT_TRUE(sql::tableExists(data, table)) << table;
        EXPECT_EQ(sql::scalar(data, "SELECT count(*) FROM figure_events").toInt(), 0);
        EXPECT_EQ(sql::scalar(data, "SELECT count(*) FROM data").toInt(), 1);
    }
}

TEST_F(DatabaseTest, ACopyReplacesATargetThatIsOpenUnderItsLock)
{
    sql::exec(data, "INSERT INTO data VALUES (1, 5, 2024, 1, 2, 3)");
    const QString target = tmp.path("copy.mdb");
    database::copyDatabase(layout::yearDatabase(base, 2024), target);
    // This connection stays open across the second copy and is not reopened.
    QSqlDatabase reader = database::open("copy-reader", target);
    EXPECT_EQ(sql::scalar(reader, "SELECT count(*) FROM data").toInt(), 1);

    // Copied again while the reader holds it, from a source with another figure.
    sql::exec(data, "INSERT INTO data VALUES (2, 6, 2024, 1, 2, 3)");
    database::copyDatabase(layout::yearDatabase(base, 2024), target);
    // The reader sees the second row only if the copy went into the very file it holds; a new file
    // put under the same name would leave it with the old content. The integrity check then rules
    // out a mixture of old and new pages.
    EXPECT_EQ(sql::scalar(reader, "SELECT count(*) FROM data").toInt(), 2);
    EXPECT_EQ(sql::scalar(reader, "PRAGMA integrity_check").toString(), QString("ok"));
    reader = QSqlDatabase();
    database::close("copy-reader");
}
