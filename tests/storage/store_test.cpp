#include "common/kdserror.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/servercopy.h"
#include "storage/serverlayout.h"
#include "storage/serverpasswords.h"
#include "storage/sql.h"
#include "storage/store.h"
#include "support/testpostgres.h"
#include "support/testsupport.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// What a failed call says; empty when it did not fail.
template <typename Call>
QString failureOf(Call call)
{
    try {
        call();
    } catch (const KdsError& e) {
        return e.message();
    }
    return {};
}

// A configuration of one year, pushed to a fresh server database.
class ServerStore : public testing::Test {
protected:
    void SetUp() override
    {
        KDS_USE_TEST_POSTGRES(pg);
        postgres = pg;
        const QString base = test::makeConfiguration(tmp, 2024);
        database::closeAll();
        address = server::ServerAddress::parse(pg->createDatabase());
        server::prepareServer(address, QStringLiteral("Область"));
        server::pushConfiguration(base, address);
        store = Store::fromSetting(address.shown, tmp.home());
    }
    void TearDown() override { database::closeAll(); }

    test::TempHome tmp;
    test::TestPostgres* postgres = nullptr;
    server::ServerAddress address;
    Store store;
};

} // namespace

TEST_F(ServerStore, FindsItsYearsAndLevelsAndNamesWhatIsMissing)
{
    ASSERT_TRUE(store.isServer());
    EXPECT_EQ(store.baseDir(), tmp.home().path("servers/" + address.database) + "/");
    EXPECT_EQ(store.years(), QList<int>{2024});
    EXPECT_TRUE(store.hasYear(2024));
    EXPECT_FALSE(store.hasYear(2023));
    EXPECT_TRUE(store.hasLevel(2024, 0));
    EXPECT_FALSE(store.hasLevel(2024, 3));

    const QSqlDatabase figures = store.openFigures(database::kData, 2024);
    EXPECT_EQ(sql::scalar(figures, "SELECT count(*) FROM data").toInt(), 0);
    const QSqlDatabase main = store.openStructure(database::kMain, 2024);
    EXPECT_TRUE(sql::scalar(main, "SELECT count(*) FROM forms").isValid());

    EXPECT_EQ(failureOf([&] { store.openStructure("store-test", 2023); }),
              "На сервере " + address.shown + " нет базы данных за 2023 год (схема y2023)");
    EXPECT_EQ(failureOf([&] { store.openFigures("store-test", 2024, 3); }),
              "На сервере " + address.shown + " нет уровня отчета 3 за 2024 год (схема y2024_l3)");
    // A failed open leaves no connection of that name behind.
    EXPECT_FALSE(QSqlDatabase::contains("store-test"));
    // The connection that was open goes on working.
    EXPECT_EQ(sql::scalar(figures, "SELECT count(*) FROM data").toInt(), 0);
}

TEST_F(ServerStore, ADatabaseOfAnotherLayoutVersionIsRefusedByName)
{
    {
        const server::ServerConnection connection(address);
        connection.exec("UPDATE kds.layout SET version = 99");
    }
    const QString expected = "Разметка базы данных " + address.shown
                             + " версии 99, программа знает версию "
                             + QString::number(server::kLayoutVersion)
                             + ": нужна более новая версия программы";
    EXPECT_EQ(failureOf([&] { store.openStructure(database::kMain, 2024); }).toStdString(),
              expected.toStdString());
    EXPECT_EQ(failureOf([&] { store.years(); }).toStdString(), expected.toStdString());

    {
        const server::ServerConnection connection(address);
        connection.exec("DROP SCHEMA kds CASCADE");
    }
    EXPECT_EQ(failureOf([&] { store.openFigures(database::kData, 2024); }),
              "База данных " + address.shown
                  + " не подготовлена для конфигурации: выполните kdsctl server init");
}

TEST_F(ServerStore, AnUnreachableServerIsNamedWithoutItsPassword)
{
    // A port of this machine that nothing listens on: the test server's own, plus one.
    const Store gone = Store::fromSetting(
        QStringLiteral("postgresql://kds:tajna@127.0.0.1:%1/%2")
            .arg(postgres->port() + 1)
            .arg(address.database),
        tmp.home());
    const QString message = failureOf([&] { gone.openStructure(database::kMain, 2024); });
    EXPECT_TRUE(message.startsWith("Не удается подключиться к серверу postgresql://kds@127.0.0.1:"))
        << message.toStdString();
    EXPECT_FALSE(message.contains("tajna")) << message.toStdString();
}

TEST_F(ServerStore, ThePasswordTypedInThisRunIsGiven)
{
    const QString secret = QStringLiteral("s3cr3t-Пароль");
    postgres->createPasswordLogin("clerk", secret);
    const server::ServerAddress clerk = server::ServerAddress::parse(
        QStringLiteral("postgresql://clerk@127.0.0.1:%1/%2")
            .arg(postgres->port())
            .arg(address.database));
    EXPECT_TRUE(failureOf([&] { server::ServerConnection c(clerk); })
                    .startsWith("Не удается подключиться к серверу"));
    server::rememberPassword(clerk.shown, secret);
    EXPECT_EQ(failureOf([&] {
                  const server::ServerConnection c(clerk);
                  c.exec("SELECT 1");
              }),
              QString());
    server::forgetPassword(clerk.shown);
    EXPECT_FALSE(failureOf([&] { server::ServerConnection c(clerk); }).isEmpty());
}

TEST(ServerWarning, AnUnprotectedServerAcrossANetworkIsWarnedAboutOnce)
{
    const auto warning = [](const QString& uri) {
        return server::unprotectedConnectionWarning(server::ServerAddress::parse(uri));
    };
    // Nothing crosses a network, or it is protected: nothing to say, and the once is not
    // spent on them.
    EXPECT_EQ(warning("postgresql://kds@localhost/region"), QString());
    EXPECT_EQ(warning("postgresql://kds@db.example/region?sslmode=verify-full"), QString());
    EXPECT_EQ(warning("postgresql://kds@db.example/region"),
              "Внимание: соединение с сервером postgresql://kds@db.example/region не защищено "
              "TLS; укажите в адресе sslmode=verify-full и sslrootcert=сертификат");
    EXPECT_EQ(warning("postgresql://kds@db.example/region"), QString());
    EXPECT_EQ(warning("postgresql://kds@other.example/region"), QString());
}

TEST_F(ServerStore, ATransactionOnTheServerIsWholeOrNothingAndNestsAsOnAFile)
{
    const QSqlDatabase db = store.openFigures(database::kData, 2024);
    const auto insert = [&db](int unit) {
        sql::exec(db, "INSERT INTO data (hospital, data, year, \"table\", \"column\", \"row\") "
                      "VALUES (?, 5, 2024, 1, 2, 2)",
                  {unit});
    };
    const auto count = [&db] { return sql::scalar(db, "SELECT count(*) FROM data").toInt(); };
    {
        Transaction outer(db);
        insert(1);
        {
            // An inner step that does not commit takes only its own work back.
            Transaction inner(db);
            insert(2);
        }
        {
            Transaction inner(db);
            insert(3);
            inner.commit();
        }
        outer.commit();
    }
    EXPECT_EQ(count(), 2);
    try {
        Transaction failing(db);
        insert(4);
        throw KdsError("stop");
    } catch (const KdsError&) {
    }
    EXPECT_EQ(count(), 2);
    // The connection is free for a new outer transaction.
    {
        Transaction again(db);
        insert(5);
        again.commit();
    }
    EXPECT_EQ(count(), 3);

    // Rows are read while other statements run on the same connection, as a file allows.
    QSqlQuery rows = sql::exec(db, "SELECT hospital FROM data ORDER BY hospital");
    QList<int> seen;
    while (sql::next(rows)) {
        seen << rows.value(0).toInt();
        EXPECT_EQ(count(), 3);
    }
    EXPECT_EQ(seen, (QList<int>{1, 3, 5}));
}
