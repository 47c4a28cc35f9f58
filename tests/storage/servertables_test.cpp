#include "common/kdserror.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/schema.h"
#include "storage/serverconnection.h"
#include "storage/servercopy.h"
#include "storage/serverlayout.h"
#include "storage/sql.h"
#include "support/testpostgres.h"
#include "support/testsupport.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <gtest/gtest.h>

using namespace kds;

namespace {

QList<QVariantList> rows(const QSqlDatabase& db, const QString& statement)
{
    QList<QVariantList> out;
    QSqlQuery q = sql::exec(db, statement);
    while (sql::next(q)) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i).toLongLong();
        out << row;
    }
    return out;
}

} // namespace

// The figures are a table without a key: the program orders, updates and deletes them by
// rowid, on a file and on a server alike.
TEST(ServerRowId, PushCopiesTheFilesRowidsAndPullLeavesThemBehind)
{
    KDS_USE_TEST_POSTGRES(pg);
    test::TempHome tmp;
    const QString base = test::makeConfiguration(tmp, 2024);
    {
        const QSqlDatabase data = QSqlDatabase::database(database::kData);
        for (int hospital : {30, 10, 20, 40})
            sql::exec(data,
                      R"(INSERT INTO data (hospital, data, year, "table", "column", "row")
                         VALUES (?, 1.5, 2024, 1, 3, 4))",
                      {hospital});
        // Gaps in the rowids, and an order that is not the hospitals'.
        sql::exec(data, "DELETE FROM data WHERE hospital = 10");
    }
    database::closeAll();
    const server::ServerAddress address = server::ServerAddress::parse(pg->createDatabase());
    server::prepareServer(address, "Проверка");
    server::pushConfiguration(base, address);

    const server::ServerConnection server(address);
    const QList<QVariantList> pushed{{1, 30}, {3, 20}, {4, 40}};
    EXPECT_EQ(rows(server.db(), "SELECT rowid, hospital FROM y2024_l0.data ORDER BY rowid"),
              pushed);
    EXPECT_EQ(server
                  .scalar("SELECT count(*) FROM pg_index i JOIN pg_attribute a ON a.attrelid = "
                          "i.indrelid AND a.attnum = ANY(i.indkey) WHERE i.indisprimary AND "
                          "i.indrelid = 'y2024_l0.data'::regclass AND a.attname = 'rowid'")
                  .toInt(),
              1);
    // A new row gets a rowid after the file's; a statement by rowid finds its row.
    server.exec(R"(INSERT INTO y2024_l0.data (hospital, data, year, "table", "column", "row")
                   VALUES (50, 2, 2024, 1, 3, 4))");
    EXPECT_EQ(server.scalar("SELECT rowid FROM y2024_l0.data WHERE hospital = 50").toInt(), 5);
    server.exec("DELETE FROM y2024_l0.data WHERE rowid = 3");
    // Tables with a key of their own get no such column.
    EXPECT_EQ(server
                  .scalar("SELECT count(*) FROM information_schema.columns WHERE table_schema "
                          "= 'y2024' AND table_name = 'forms' AND column_name = 'rowid'")
                  .toInt(),
              0);

    const QString pulled = tmp.path("pulled");
    server::pullConfiguration(address, pulled);
    const QString name = QStringLiteral("pulled-") + QUuid::createUuid().toString();
    {
        const QSqlDatabase file =
            database::openReadOnly(name, layout::yearDatabase(layout::withSlash(pulled), 2024));
        EXPECT_EQ(rows(file, "SELECT hospital FROM data ORDER BY rowid"),
                  (QList<QVariantList>{{30}, {40}, {50}}));
        EXPECT_FALSE(sql::columnNames(file, "data").contains("rowid"));
    }
    database::close(name);
}

// The ministry's controls and the updates' tables come when an operation first needs them; on
// a server in the server's own types, with counters and keys as a push makes them.
TEST(ServerTables, LaterGroupsAreCreatedInTheServersWordsWhenFirstNeeded)
{
    KDS_USE_TEST_POSTGRES(pg);
    EXPECT_TRUE(server::knownTable(server::FileKind::Structure, "epokaz_controls"));
    const auto& groups = server::knownTables(server::FileKind::Structure);
    const auto names = [&](int group) {
        QStringList out;
        for (const server::KnownTable& t : groups.at(group).tables)
            out << t.name;
        return out;
    };
    EXPECT_TRUE(names(server::kEpokazGroup).contains("epokaz_controls"));
    EXPECT_TRUE(names(server::kUpdatesGroup).contains("installed_form_versions"));

    const QString name = QStringLiteral("later-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db =
            server::openNamed(name, server::ServerAddress::parse(pg->createDatabase()));
        for (int twice = 0; twice < 2; ++twice) {
            schema::ensureEpokazControls(db);
            schema::ensureUpdateTables(db);
        }
        for (const QString& table : names(server::kEpokazGroup) + names(server::kUpdatesGroup))
            EXPECT_TRUE(sql::tableExists(db, table)) << table.toStdString();
        EXPECT_EQ(sql::insertReturningKey(db, "INSERT INTO epokaz_controls (lft) VALUES (?)",
                                          {QStringLiteral("Ф12т(1000)")}, "id"),
                  1);
        // The upsert of the installed versions needs the text key.
        for (const char* version : {"1", "2"})
            sql::exec(db,
                      "INSERT INTO installed_form_versions (form_name, form_version) VALUES (?, ?) "
                      "ON CONFLICT(form_name) DO UPDATE SET form_version = excluded.form_version",
                      {QStringLiteral("Ф12"), QString::fromLatin1(version)});
        EXPECT_EQ(sql::scalar(db, "SELECT form_version FROM installed_form_versions").toString(),
                  "2");
    }
    database::close(name);
}

// Without UTF-8 a server cannot fold Cyrillic names: such a database is refused at the start,
// not at a user's first search.
TEST(ServerTables, PreparingRefusesADatabaseThatCannotFoldCyrillic)
{
    KDS_USE_TEST_POSTGRES(pg);
    const server::ServerAddress any = server::ServerAddress::parse(pg->createDatabase());
    const QString name = any.database + QStringLiteral("_ascii");
    {
        const server::ServerConnection maintenance(any);
        maintenance.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING "
                                        "'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C'")
                             .arg(name));
    }
    const server::ServerAddress ascii = server::ServerAddress::parse(pg->uri(name));
    try {
        server::prepareServer(ascii, "Проверка");
        ADD_FAILURE() << "prepared";
    } catch (const KdsError& e) {
        EXPECT_TRUE(e.message().contains("в кодировке SQL_ASCII")) << e.message().toStdString();
    }
    EXPECT_FALSE(server::ServerConnection(ascii).schemaExists(server::kLayoutSchema));
    // The test server's own databases are fit.
    EXPECT_NO_THROW(server::prepareServer(any, "Проверка"));
}
