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

// Around the size of one statement on a server (5000 rows): none, fewer, exactly one, one and
// a bit, several.
const int kRowCounts[] = {0, 1, 4999, 5000, 5001, 12600};

// Values that must come back exactly as they went in: doubles to the last bit, the extremes of
// whole numbers, NULLs, and texts with Cyrillic letters and with the characters that quote,
// separate or mean NULL in the server's notations.
struct ValueCase {
    QVariant whole;
    QVariant real;
    QVariant text;
};

const ValueCase kValueCases[] = {
    {0, 0.1, QStringLiteral("Приёмное отделение №1")},
    {1, 1.0 / 3.0, QStringLiteral("")},
    {-1, -0.0, QStringLiteral("NULL")},
    {2147483647, 1e-300, QStringLiteral("\"кавычки\" и \\ обратная черта")},
    {-2147483647 - 1, 4.9406564584124654e-324, QStringLiteral("{1,2},(3)")},
    {QVariant(), 1.7976931348623157e308, QStringLiteral("it's")},
    {7, 123456789.12345679, QVariant(QMetaType::fromType<QString>())},
    {8, QVariant(QMetaType::fromType<double>()), QStringLiteral(" пробелы по краям ")},
    {9, 116.84, QStringLiteral("строка\nвторая\tтаб")},
    {10, 42, QStringLiteral("ЁЖЩ ёжщ")}, // a whole number among the doubles
    {11, -2.5e-7, QStringLiteral("\\")},
};

void writeAndCompareValues(const QSqlDatabase& db)
{
    sql::exec(db, "DELETE FROM vals");
    {
        sql::BatchInsert insert(db, "vals (k, whole, real, label, missing)", 5);
        int k = 0;
        for (const ValueCase& c : kValueCases)
            insert.add({k++, c.whole, c.real, c.text, QVariant()});
        insert.finish();
    }
    QSqlQuery q = sql::exec(db, "SELECT k, whole, real, label, missing FROM vals ORDER BY k");
    int k = 0;
    for (const ValueCase& c : kValueCases) {
        ASSERT_TRUE(sql::next(q)) << k;
        EXPECT_EQ(q.value(0).toInt(), k);
        EXPECT_EQ(q.isNull(1), c.whole.isNull()) << k;
        if (!c.whole.isNull())
            EXPECT_EQ(q.value(1).toLongLong(), c.whole.toLongLong()) << k;
        EXPECT_EQ(q.isNull(2), c.real.isNull()) << k;
        if (!c.real.isNull())
            // Exactly equal, not nearly: a digit lost on the way shows here.
            EXPECT_EQ(q.value(2).toDouble(), c.real.toDouble()) << k;
        EXPECT_EQ(q.isNull(3), c.text.isNull()) << k;
        EXPECT_EQ(q.value(3).toString(), c.text.toString()) << k;
        EXPECT_TRUE(q.isNull(4)) << k;
        ++k;
    }
    EXPECT_FALSE(sql::next(q));
}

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

TEST(BatchInsert, ValuesComeBackExactlyOnSqlite)
{
    test::TempHome tmp;
    {
        const QSqlDatabase db = database::create("batch_test", tmp.path("batch.db"));
        sql::exec(db, "CREATE TABLE vals (k INTEGER, whole INTEGER, real REAL, label TEXT, "
                      "missing INTEGER)");
        writeAndCompareValues(db);
    }
    database::close("batch_test");
}

TEST(BatchInsert, ValuesComeBackExactlyOnServer)
{
    KDS_USE_TEST_POSTGRES(pg);
    const server::ServerConnection server(server::ServerAddress::parse(pg->createDatabase()));
    server.exec("CREATE TABLE vals (k integer, whole integer, real double precision, label text, "
                "missing integer)");
    writeAndCompareValues(server.db());
}

// Rows not yet sent when the object goes without finish(), as when a caller throws half-way,
// are not written: the caller's transaction must not commit a part of them.
TEST(BatchInsert, RowsWithoutFinishAreDroppedOnServer)
{
    KDS_USE_TEST_POSTGRES(pg);
    const server::ServerConnection server(server::ServerAddress::parse(pg->createDatabase()));
    server.exec("CREATE TABLE vals (k integer)");
    {
        sql::BatchInsert insert(server.db(), "vals (k)", 1);
        for (int k = 0; k < 10; ++k)
            insert.add({k});
    }
    EXPECT_EQ(sql::scalar(server.db(), "SELECT count(*) FROM vals").toInt(), 0);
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
            const QVariant values[] = {1,
                                       1.0,
                                       QStringLiteral("1"),
                                       QStringLiteral(""),
                                       QVariant(QMetaType::fromType<QString>()),
                                       1};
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
