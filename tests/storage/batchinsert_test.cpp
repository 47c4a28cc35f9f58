#include "storage/batchinsert.h"
#include "storage/database.h"
#include "storage/serverconnection.h"
#include "storage/sql.h"
#include "support/testpostgres.h"
#include "support/testsupport.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// Writes `rows` rows of (n, n * 0.5, 'row n', NULL) and checks that every one arrived once, in
// order, with its values.
void writeAndCompare(const QSqlDatabase& db, int rows)
{
    sql::exec(db, "DELETE FROM batch");
    {
        QSqlDatabase(db).transaction();
        sql::BatchInsert insert(db, "batch (n, half, label, missing)", 4);
        for (int n = 0; n < rows; ++n)
            insert.add({n, n * 0.5, QStringLiteral("row %1").arg(n), QVariant()});
        insert.finish();
        QSqlDatabase(db).commit();
    }
    QSqlQuery q = sql::exec(db, "SELECT n, half, label, missing FROM batch ORDER BY k");
    int expected = 0;
    while (sql::next(q)) {
        ASSERT_EQ(q.value(0).toInt(), expected) << rows;
        EXPECT_DOUBLE_EQ(q.value(1).toDouble(), expected * 0.5);
        EXPECT_EQ(q.value(2).toString(), QStringLiteral("row %1").arg(expected));
        EXPECT_TRUE(q.isNull(3));
        ++expected;
    }
    EXPECT_EQ(expected, rows);
}

// Around the size of one statement on a server (1500 rows of four values): none, fewer,
// exactly one, one and a bit, several.
const int kRowCounts[] = {0, 1, 1499, 1500, 1501, 4600};

} // namespace

TEST(BatchInsert, EveryRowOnceInOrderOnSqlite)
{
    test::TempHome tmp;
    {
        const QSqlDatabase db = database::create("batch_test", tmp.path("batch.db"));
        sql::exec(db, "CREATE TABLE batch (k INTEGER PRIMARY KEY AUTOINCREMENT, n INTEGER, "
                      "half REAL, label TEXT, missing INTEGER)");
        for (int rows : kRowCounts)
            writeAndCompare(db, rows);
    }
    database::close("batch_test");
}

TEST(BatchInsert, EveryRowOnceInOrderOnServer)
{
    KDS_USE_TEST_POSTGRES(pg);
    const server::ServerConnection server(server::ServerAddress::parse(pg->createDatabase()));
    server.exec("CREATE TABLE batch (k bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                "n integer, half double precision, label text, missing integer)");
    for (int rows : kRowCounts)
        writeAndCompare(server.db(), rows);
}

// On SQLite a row binds again only what differs from the row before: values that compare equal
// but are stored differently must still be bound.
TEST(BatchInsert, EqualValuesOfOtherTypesKeepTheirTypeOnSqlite)
{
    test::TempHome tmp;
    {
        const QSqlDatabase db = database::create("batch_test", tmp.path("batch.db"));
        sql::exec(db, "CREATE TABLE batch (k INTEGER PRIMARY KEY, v)");
        {
            sql::BatchInsert insert(db, "batch (k, v)", 2);
            const QVariant values[] = {1, 1.0, QStringLiteral("1"), QStringLiteral(""),
                                       QVariant(QMetaType::fromType<QString>()), 1};
            int k = 0;
            for (const QVariant& v : values)
                insert.add({++k, v});
            insert.finish();
        }
        QStringList types;
        QSqlQuery q = sql::exec(db, "SELECT typeof(v) FROM batch ORDER BY k");
        while (sql::next(q))
            types << q.value(0).toString();
        EXPECT_EQ(types, QStringList({"integer", "real", "text", "text", "null", "integer"}));
    }
    database::close("batch_test");
}
