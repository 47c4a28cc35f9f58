/*
 * Runs the command line tool at KDSCTL_PATH against temporary PostgreSQL databases and checks its
 * exit codes, its messages and what it leaves on disk and on the server. The usual path is to
 * build a folder configuration, prepare a database with "server init", "server push" the folder
 * there, "server pull" it into a second folder and compare the SQLite files of both value by
 * value. Init must come before push, and the folder pulled into must not hold files already. What
 * the server holds is read over a connection of the test's own, so the tool is not its own
 * witness. The tests share no state: temporary homes and databases are made anew in each test that
 * needs them.
 */
#include "storage/database.h"
#include "storage/serverlayout.h"
#include "storage/sql.h"
#include "support/crashinjection.h"
#include "support/kdsctlrun.h"
#include "support/testpostgres.h"
#include "support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kds;

namespace {

// The home lies at "h" inside the temporary folder, where leftInHome looks for leftovers. The
// fixed year 2024 is why the server's schemas are called y2024 and y2024_l0 in the checks.
test::CtlResult kdsctl(const test::TempHome& tmp, const QStringList& args)
{
    // The shared options go first, so args may begin with a further option such as --base or
    // directly with the command.
    return test::runKdsctl(
        KDSCTL_PATH, QStringList{"--home", tmp.path("h"), "--year", "2024", "--quiet"} + args);
}

// A macro, so that a failure is reported at the line of the test and not inside a helper. It is an
// EXPECT: the test goes on after a failure, and the command's error text and output are printed
// with it.
#define EXPECT_DONE(result)                                                                        \
    EXPECT_EQ((result).exitCode, 0) << (result).err.toStdString() << (result).out.toStdString()

// Every row of every table of the file, in row order, each value with the storage class that
// SQLite reports for it.
QMap<QString, QList<QVariantList>> contents(const QString& path)
{
    // Qt keeps connections by name for the whole process, so each call takes a name of its own and
    // cannot replace a connection that is still open.
    const QString conn = QStringLiteral("compare-") + QUuid::createUuid().toString();
    QMap<QString, QList<QVariantList>> out;
    {
        // The inner block destroys the database handle and its queries before the connection is
        // closed below; Qt expects no handle to be left when a connection is removed.
        const QSqlDatabase db = database::openReadOnly(conn, path);
        QStringList tables;
        // Only tables are listed, so indexes and views take no part in the comparison. SQLite's
        // own sqlite_sequence is among the tables when the file has counters, and so the counters
        // are compared too.
        QSqlQuery list = sql::exec(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (sql::next(list))
            tables << list.value(0).toString();
        for (const QString& table : tables) {
            // Each column gives two expressions: for columns id and name the query selects
            // typeof("id"), "id", typeof("name"), "name". The type is needed because an integer 1
            // and a real 1.0 can compare equal as QVariant.
            QStringList parts;
            for (const QString& c : sql::columnNames(db, table))
                parts << QStringLiteral("typeof(\"%1\"), \"%1\"").arg(c);
            // The counters' rows are in the order the tables first counted; only their values
            // matter.
            const QString order = table == "sqlite_sequence" ? "name" : "rowid";
            // Ordering by rowid needs ordinary tables; one made WITHOUT ROWID would fail here. The
            // rowid itself is not selected, so it is compared only where a column stands for it.
            // The three texts are put in by one arg call, so a percent sign in a column name is
            // not taken for a place marker.
            QSqlQuery rows = sql::exec(db, QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY %3")
                                               .arg(parts.join(", "), table, order));
            // Taking the reference creates the entry before any row is read, so an empty table
            // appears in the result with an empty list.
            QList<QVariantList>& target = out[table];
            while (sql::next(rows)) {
                QVariantList row;
                // Two values for each entry of parts, the type and the value: two columns make
                // four values in a row.
                for (int i = 0; i < parts.size() * 2; ++i)
                    row << rows.value(i);
                target << row;
            }
        }
    }
    database::close(conn);
    return out;
}

// Totals of what was compared, so that a test can tell a real match from a comparison that found
// nothing to compare.
struct Compared {
    int tables = 0;
    qint64 rows = 0;
};

// Reports differences as failures that do not stop the test and returns how much it compared. The
// file lists must be equal, then the table names of each file, then the row counts and the rows.
// Tables and rows are counted on the side of a.
Compared expectSameConfiguration(const QString& a, const QString& b)
{
    Compared seen;
    const QStringList files = test::configurationDatabases(a);
    EXPECT_EQ(files, test::configurationDatabases(b));
    for (const QString& f : files) {
        auto left = contents(a + "/" + f);
        auto right = contents(b + "/" + f);
        // Tables the program makes on first use go to a server with every push and come back
        // only once written to: empty on one side, missing on the other, they are the same.
        for (const QString& table : left.keys() + right.keys())
            if (left.value(table).isEmpty() && right.value(table).isEmpty()) {
                // The loop runs over lists of names that keys() copied out, so removing entries
                // does not disturb it. A table present on both sides comes up twice, and the
                // second time there is nothing left to remove.
                left.remove(table);
                right.remove(table);
            }
        EXPECT_EQ(left.keys(), right.keys()) << f.toStdString();
        for (auto it = left.begin(); it != left.end(); ++it) {
            // For a table missing on the right, value() gives an empty list, so the row counts
            // differ and are reported without reading beyond the end.
            const QList<QVariantList> other = right.value(it.key());
            ++seen.tables;
            seen.rows += it->size();
            EXPECT_EQ(it->size(), other.size()) << f.toStdString() << " " << it.key().toStdString();
            // Only the rows both sides have are compared one by one; a surplus on either side has
            // already been reported by the sizes.
            for (qsizetype r = 0; r < qMin(it->size(), other.size()); ++r)
                if (it->at(r) != other.at(r)) {
                    ADD_FAILURE() << f.toStdString() << " " << it.key().toStdString() << " row "
                                  << r << " differs";
                    // One difference per table is enough: a single row missing near the start
                    // would shift every later row and flood the log.
                    break;
                }
        }
    }
    return seen;
}

// Gives the first column of the first row, or an invalid QVariant when no row came. That turns
// into 0 with toInt(), so a check for 0 relies on the expectations inside to fail the test if the
// connection or the statement failed. Nothing opens a transaction, so a statement that writes
// takes effect at once.
QVariant serverScalar(const QString& uri, const QString& statement)
{
    const QString conn = QStringLiteral("check-") + QUuid::createUuid().toString();
    QVariant v;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", conn);
        const QUrl url(uri);
        // Only host, port, user and database are taken from the address; a password or query
        // options in it would be ignored. mid(1) drops the slash before the database name: "/abc"
        // becomes "abc".
        db.setHostName(url.host());
        db.setPort(url.port());
        db.setUserName(url.userName());
        db.setDatabaseName(url.path().mid(1));
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString();
        if (q.next())
            v = q.value(0);
    }
    // Removed after the block, when the handle and the query using the connection are gone.
    QSqlDatabase::removeDatabase(conn);
    return v;
}

} // namespace

TEST(TestPostgres, RunsUnprivilegedOnItsOwnSocketAndLoopbackOnly)
{
    KDS_USE_TEST_POSTGRES(server);
    const QString uri = server->createDatabase();
    EXPECT_EQ(serverScalar(uri, "SHOW listen_addresses").toString(), "127.0.0.1");
    EXPECT_EQ(serverScalar(uri, "SHOW unix_socket_directories").toString(), server->socketDir());
    // PostgreSQL names its socket file after the port, so the file shows that this very server
    // uses the folder.
    EXPECT_TRUE(
        QFileInfo::exists(server->socketDir() + "/.s.PGSQL." + QString::number(server->port())));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(server->socketDir() + "/data").constData(), &st), 0);
    // PostgreSQL refuses to run as root. When the tests run as root, the data folder must
    // therefore belong to some other user; otherwise it belongs to the user running the tests.
    if (geteuid() == 0)
        EXPECT_NE(st.st_uid, 0u) << "the cluster belongs to root";
    else
        EXPECT_EQ(st.st_uid, geteuid());
}

TEST(KdsctlServer, InitKeepsLayoutVersionAndNameAsDataThenRefusesASecondTime)
{
    KDS_USE_TEST_POSTGRES(server);
    test::TempHome tmp;
    const QString uri = server->createDatabase();
    // The name carries both kinds of quotes, a percent sign, a semicolon, a comment mark and a
    // DROP statement. If it were pasted into the SQL text, init would fail or the kds.layout table
    // read below would be gone.
    const QString name = "Область 'север'; \"центр\" 100% -- DROP SCHEMA kds;";
    const auto first = kdsctl(tmp, {"server", "init", uri, "--name", name});
    EXPECT_DONE(first);
    EXPECT_EQ(serverScalar(uri, "SELECT name FROM kds.layout").toString(), name);
    EXPECT_EQ(serverScalar(uri, "SELECT version FROM kds.layout").toInt(), server::kLayoutVersion);
    // No --name this time: the refusal must come from the database being prepared already, not
    // from anything in the arguments.
    const auto second = kdsctl(tmp, {"server", "init", uri});
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_TRUE(second.err.contains("уже подготовлена")) << second.err.toStdString();
}

TEST(KdsctlServer, DemoGoesToTheServerAndBackExactly)
{
    KDS_USE_TEST_POSTGRES(server);
    test::TempHome tmp;
    const QString uri = server->createDatabase();
    EXPECT_DONE(kdsctl(tmp, {"--base", tmp.path("a"), "demo", "--institutions", "40"}));
    // A level of its own beside the annual one.
    ASSERT_TRUE(QFile::copy(tmp.path("a/2024/data0.mdb"), tmp.path("a/2024/data3.mdb")));
    EXPECT_DONE(kdsctl(tmp, {"server", "init", uri, "--name", "Демо"}));
    const auto pushed = kdsctl(tmp, {"server", "push", "--base", tmp.path("a"), uri});
    EXPECT_DONE(pushed);
    // One schema for the year's main database and one for each level file: data0.mdb becomes
    // y2024_l0 and data3.mdb becomes y2024_l3, three in all.
    EXPECT_EQ(serverScalar(uri, "SELECT count(*) FROM pg_namespace WHERE nspname IN "
                                "('y2024', 'y2024_l0', 'y2024_l3')")
                  .toInt(),
              3);
    const auto pulled = kdsctl(tmp, {"server", "pull", uri, tmp.path("b")});
    EXPECT_DONE(pulled);
    EXPECT_TRUE(pulled.out.contains("\"Демо\"")) << pulled.out.toStdString();
    EXPECT_TRUE(QFileInfo(tmp.path("b/2024/forms")).isDir());
    const Compared c = expectSameConfiguration(tmp.path("a"), tmp.path("b"));
    // Guards against an empty comparison, which would find no difference either.
    EXPECT_GT(c.rows, 1000);
    std::cout << "compared " << c.tables << " tables, " << c.rows << " rows\n"
              << pushed.out.toStdString() << pulled.out.toStdString();

    // The counters go on past the pushed ids on the server too.
    const qint64 maxId = serverScalar(uri, "SELECT max(id) FROM y2024.forms").toLongLong();
    // The insert gives no id, so the server's counter supplies it. A counter left at its start
    // would give an id not above maxId, or one already taken. This comes after the pull because it
    // changes the server's copy.
    EXPECT_GT(serverScalar(uri, "INSERT INTO y2024.forms (formname) VALUES ('x') RETURNING id")
                  .toLongLong(),
              maxId);
}

// A year database where no figure ever changed has no trail yet; on the server its level has
// one from the start, and the first write is recorded there.
TEST(KdsctlServer, ALevelPushedWithoutATrailGetsOneAndTheFirstWriteIsRecorded)
{
    KDS_USE_TEST_POSTGRES(server);
    test::TempHome tmp;
    const QString uri = server->createDatabase();
    EXPECT_DONE(kdsctl(tmp, {"--base", tmp.path("a"), "demo", "--institutions", "5"}));
    // The precondition of the whole test: if the demo already had the table, the push would bring
    // it along and prove nothing.
    ASSERT_EQ(test::rowsOf(tmp.path("a/2024/data0.mdb"),
                           "SELECT count(*) FROM sqlite_master WHERE name = 'figure_events'"),
              QStringList{"0"});
    EXPECT_DONE(kdsctl(tmp, {"server", "init", uri}));
    EXPECT_DONE(kdsctl(tmp, {"server", "push", "--base", tmp.path("a"), uri}));
    const QString file = tmp.path("four.kdd");
    EXPECT_DONE(kdsctl(tmp, {"--base", uri, "unload", "--unit", "4", file}));
    // Every figure becomes 7: a load that changed nothing would leave no trace.
    QByteArray changed;
    // Replaces the first quoted field of each line and keeps the rest. For "12","3" the first
    // quote-comma-quote is at index 3, so the part from there on is kept and the line becomes
    // "7","3". Lines that do not begin with a quote or have a single field are dropped.
    for (const QByteArray& line : test::readBytes(file).split('\n'))
        if (line.startsWith('"') && line.indexOf("\",\"") > 0)
            changed += "\"7" + line.mid(line.indexOf("\",\"")) + '\n';
    // Without this, a change of the file's format would leave nothing to load, and the failure
    // would show only in the count of events below.
    ASSERT_FALSE(changed.isEmpty());
    test::writeBytes(file, changed);
    EXPECT_DONE(kdsctl(tmp, {"--base", uri, "load", "--unit", "4", file}));
    // One event is expected for the whole load, not one for each figure it changed.
    EXPECT_EQ(serverScalar(uri, "SELECT count(*) FROM y2024_l0.figure_events WHERE command = "
                                "'Подгрузка'")
                  .toInt(),
              1);
}

// The entries of the home's temporary folder and what the settings file says, which a demo
// built for a server must leave as they were.
QStringList leftInHome(const test::TempHome& tmp)
{
    // A temporary folder that does not exist gives an empty list, the same as an empty one.
    QStringList left = QDir(tmp.path("h/temp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QString settings = tmp.path("h/kds");
    // The settings file adds an entry with its full text only if it exists, so an empty result
    // means that there are no temporary files and no settings file.
    if (QFileInfo::exists(settings))
        left << "kds: " + QString::fromLocal8Bit(test::readBytes(settings));
    return left;
}

TEST(KdsctlServer, DemoBuiltForTheServerIsTheFolderDemoAndLeavesNoFolder)
{
    KDS_USE_TEST_POSTGRES(server);
    test::TempHome tmp;
    const QString uri = server->createDatabase();
    // The seed is fixed so that the demo built for the server and the one built later in a folder
    // get the same figures; without it the two could not be compared.
    const QStringList region{"--institutions", "5", "--seed", "7"};
    const auto onServer = kdsctl(tmp, QStringList{"demo", "--server", uri} + region);
    EXPECT_DONE(onServer);
    // Looked at before the commands below, which run with the same home and could leave entries of
    // their own.
    EXPECT_EQ(leftInHome(tmp), QStringList{});
    const QStringList lines = onServer.out.trimmed().split('\n');
    // An ASSERT, since the lines are read by index below.
    ASSERT_EQ(lines.size(), 2) << onServer.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("Конфигурация ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(" перенесена на сервер " + uri + ": лет 1, баз данных "))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("Создан демо-регион \"Демо-регион\" (" + uri
                                    + ") за 2024 год: 5 учреждений, "))
        << lines[1].toStdString();
    EXPECT_EQ(serverScalar(uri, "SELECT name FROM kds.layout").toString(), "Демо-регион");

    EXPECT_DONE(kdsctl(tmp, {"server", "pull", uri, tmp.path("pulled")}));
    EXPECT_DONE(kdsctl(tmp, QStringList{"--base", tmp.path("folder"), "demo"} + region));
    expectSameConfiguration(tmp.path("folder"), tmp.path("pulled"));
    // The count of databases in the message is checked against the files of the folder demo. The
    // comma belongs to the pattern, so that the number must end there.
    EXPECT_TRUE(
        lines[0].contains(QStringLiteral("баз данных %1,")
                              .arg(test::configurationDatabases(tmp.path("folder")).size())))
        << lines[0].toStdString();
    const QStringList check{"check", "--group", "1", "--all"};
    const auto fromFolder = kdsctl(tmp, QStringList{"--base", tmp.path("folder")} + check);
    const auto fromServer = kdsctl(tmp, QStringList{"--base", tmp.path("pulled")} + check);
    // The exit codes are compared with each other and not with 0, because a check may end with
    // another code when it finds something to list.
    EXPECT_EQ(fromServer.exitCode, fromFolder.exitCode) << fromServer.err.toStdString();
    EXPECT_EQ(fromServer.out, fromFolder.out);
    // Makes sure the two equal outputs are not both empty.
    EXPECT_TRUE(fromFolder.out.contains("Ф101")) << fromFolder.out.toStdString();
}

// A demo for the server that fails, before or after it has built its folder, takes the
// folder away and registers nothing.
TEST(KdsctlServer, DemoForTheServerThatFailsLeavesNoFolder)
{
    KDS_USE_TEST_POSTGRES(server);
    test::TempHome tmp;
    const QString uri = server->createDatabase();
    EXPECT_DONE(kdsctl(tmp, {"demo", "--server", uri, "--institutions", "4", "--name", "Север"}));
    // A second database that is never prepared: the cases that use it must fail without preparing
    // it, as the count of its kds schema shows at the end.
    const QString fresh = server->createDatabase();
    const struct {
        const char* why;
        QStringList args;
        QString error;
    } cases[] = {
        {"the server holds the year already",
         {"demo", "--server", uri, "--institutions", "4"},
         "уже есть год 2024"},
        {"too few institutions",
         {"demo", "--server", fresh, "--institutions", "3"},
         "не меньше 4 учреждений"},
        {"no server at the address",
         {"demo", "--server", "postgresql://kds@127.0.0.1:1/none"},
         "Не удается подключиться к серверу"},
        {"a folder besides the server",
         {"--base", tmp.path("b"), "demo", "--server", fresh},
         "--base с ним не указывается"},
    };
    // The cases share one home, so a folder left by one would also fail the cases after it; the
    // first failure named is the one to look at.
    for (const auto& c : cases) {
        const auto r = kdsctl(tmp, c.args);
        EXPECT_EQ(r.exitCode, 2) << c.why;
        EXPECT_TRUE(r.err.contains(c.error)) << c.why << ": " << r.err.toStdString();
        EXPECT_EQ(leftInHome(tmp), QStringList{}) << c.why;
    }
    EXPECT_EQ(serverScalar(uri, "SELECT name FROM kds.layout").toString(), "Север")
        << "a prepared server keeps its name";
    EXPECT_EQ(
        serverScalar(fresh, "SELECT count(*) FROM pg_namespace WHERE nspname = 'kds'").toInt(), 0);
    // The folder given by --base must not have been created before the combination was refused.
    EXPECT_FALSE(QFileInfo::exists(tmp.path("b")));
}

TEST(KdsctlServer, TextsWithQuotesPercentSemicolonsCyrillicAndBytesStayData)
{
    KDS_USE_TEST_POSTGRES(server);
    test::TempHome tmp;
    const QString uri = server->createDatabase();
    const QString base = test::makeConfiguration(tmp, 2024);
    const QStringList texts{"Форма 'один'",
                            "\"двойные\" кавычки",
                            "100% _и_ \\ обратная",
                            "a'); DROP TABLE y2024.forms; --",
                            "",
                            "строка\nс\tтабуляцией"};
    const QSqlDatabase main = QSqlDatabase::database(database::kMain);
    for (const QString& t : texts)
        sql::exec(main, "INSERT INTO forms (formname, decipher) VALUES (?, ?)", {t, t + "%;"});
    // NULL beside the empty text above: the two counts on the server below, one each, show that
    // neither was turned into the other.
    sql::exec(main, "INSERT INTO forms (formname) VALUES (NULL)");
    // Bytes where only bytes are stored go to the server as bytes, quotes, braces and all.
    const QByteArray bytes("\0\xff\"\\{},", 7);
    // The byte string is built with its length of 7, since its first byte is zero and would
    // otherwise end it. The second row stores a value of no bytes.
    sql::exec(main, "INSERT INTO statistics (base, include) VALUES (1, ?), (2, ?)",
              {bytes, QByteArray("", 0)});
    database::closeAll();
    EXPECT_DONE(kdsctl(tmp, {"server", "init", uri}));
    EXPECT_DONE(kdsctl(tmp, {"server", "push", "--base", base, uri}));
    EXPECT_EQ(serverScalar(uri, "SELECT count(*) FROM y2024.forms WHERE formname = ''").toInt(), 1);
    EXPECT_EQ(serverScalar(uri, "SELECT count(*) FROM y2024.forms WHERE formname IS NULL").toInt(),
              1);
    // The forms are numbered from 1 in the order of texts, so id 4 is texts[3], the one with the
    // DROP TABLE. Finding it also shows that the table is still there.
    EXPECT_EQ(serverScalar(uri, "SELECT formname FROM y2024.forms WHERE id = 4").toString(),
              texts[3]);
    EXPECT_EQ(
        serverScalar(uri, "SELECT include FROM y2024.statistics WHERE base = 1").toByteArray(),
        bytes);
    // The server named by --base, as every command may name its configuration.
    EXPECT_DONE(kdsctl(tmp, {"--base", uri, "server", "pull", tmp.path("back")}));
    // The types are compared too, so bytes that came back as text would be reported here.
    expectSameConfiguration(base, tmp.path("back"));
}

TEST(KdsctlServer, RefusesWhatItCannotCopyWholeAndLeavesNothingHalfDone)
{
    KDS_USE_TEST_POSTGRES(server);
    test::TempHome tmp;
    const QString uri = server->createDatabase();
    const QString base = test::makeConfiguration(tmp, 2024);
    // The connections opened while making the configuration are closed before the tool and the
    // copies below use its files.
    database::closeAll();

    const auto unprepared = kdsctl(tmp, {"server", "push", "--base", base, uri});
    EXPECT_EQ(unprepared.exitCode, 2);
    EXPECT_TRUE(unprepared.err.contains("не подготовлена")) << unprepared.err.toStdString();

    EXPECT_DONE(kdsctl(tmp, {"--base", uri, "server", "init"}));
    const auto baseIsNoFolder = kdsctl(tmp, {"--base", uri, "server", "push", uri});
    EXPECT_EQ(baseIsNoFolder.exitCode, 2);
    EXPECT_TRUE(baseIsNoFolder.err.contains("папку конфигурации"))
        << baseIsNoFolder.err.toStdString();
    // A second year whose level holds a table the program does not know: the first year must
    // not stay on the server either.
    ASSERT_TRUE(QDir().mkpath(base + "2025"));
    ASSERT_TRUE(QFile::copy(base + "2024/kdsmain.mdb", base + "2025/kdsmain.mdb"));
    ASSERT_TRUE(QFile::copy(base + "2024/data0.mdb", base + "2025/data0.mdb"));
    {
        const QSqlDatabase db = database::open("extra", base + "2025/data0.mdb");
        sql::exec(db, "CREATE TABLE mine (x INTEGER)");
    }
    database::close("extra");
    // Both years go in one command, so the unknown table of 2025 must also undo 2024.
    const auto unknown = kdsctl(tmp, {"server", "push", "--base", base, uri});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("\"mine\" неизвестна")) << unknown.err.toStdString();
    // The pattern takes in both years' schemas and their levels.
    EXPECT_EQ(
        serverScalar(uri, "SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'y2%'").toInt(), 0);

    // With the odd year gone, the same push must succeed, which also shows that the refused one
    // left nothing in its way.
    QDir(base + "2025").removeRecursively();
    EXPECT_DONE(kdsctl(tmp, {"server", "push", "--base", base, uri}));
    const auto again = kdsctl(tmp, {"server", "push", "--base", base, uri});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_TRUE(again.err.contains("уже есть год 2024")) << again.err.toStdString();

    ASSERT_TRUE(QDir().mkpath(tmp.path("full")));
    test::writeBytes(tmp.path("full/keep.txt"), "x");
    const auto full = kdsctl(tmp, {"server", "pull", uri, tmp.path("full")});
    EXPECT_EQ(full.exitCode, 2);
    EXPECT_TRUE(full.err.contains("не пуста")) << full.err.toStdString();
    // The pull must leave no partial folder beside its target when it refuses.
    EXPECT_EQ(QDir(tmp.dir()).entryList({"full.partial-*"}, QDir::AllEntries).size(), 0);
}

TEST(KdsctlServer, PasswordComesFromTheEnvironmentAndIsNeverShown)
{
    KDS_USE_TEST_POSTGRES(server);
    test::TempHome tmp;
    const QString secret = "s3cr3t-Пароль";
    server->createPasswordLogin("centre", secret);
    const QString database = QUrl(server->createDatabase()).path().mid(1);
    // Takes the password together with its colon, so an empty text gives an address without one.
    // The arg calls apply only to the last piece, which keeps the percent signs of an encoded
    // password from being read as place markers.
    const auto address = [&](const QString& password) {
        return QStringLiteral("postgresql://centre") + password
               + QStringLiteral("@127.0.0.1:%1/%2").arg(server->port()).arg(database);
    };
    const QString withWrongPassword = address(":wrong-" + QString(QUrl::toPercentEncoding(secret)));
    const auto refused = kdsctl(tmp, {"server", "init", withWrongPassword});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(
        refused.err.contains("Не удается подключиться к серверу postgresql://centre@127.0.0.1"))
        << refused.err.toStdString();
    // The search is for the plain Latin start of the password, which looks the same whether the
    // address is printed encoded or decoded.
    EXPECT_FALSE(refused.err.contains("wrong")) << refused.err.toStdString();
    EXPECT_FALSE(refused.out.contains("wrong"));

    // Shows that this login does need a password, so that the success below can only come from the
    // environment variable.
    const auto missing = kdsctl(tmp, {"server", "init", address("")});
    EXPECT_EQ(missing.exitCode, 2);

    // The tool inherits the variable from this process. It is unset right after the run, before
    // the result is checked, so that later tests do not log in with it.
    qputenv("PGPASSWORD", secret.toUtf8());
    const auto done = kdsctl(tmp, {"server", "init", address("")});
    qunsetenv("PGPASSWORD");
    EXPECT_DONE(done);
    EXPECT_FALSE(done.out.contains(secret));
}

TEST(KdsctlServer, AddressesThatAreNoServerAreRefused)
{
    test::TempHome tmp;
    // One address with another scheme, one without a database and one with a query option that is
    // not accepted. The text of the address itself is refused, so no server is needed.
    for (const QString& uri :
         {QStringLiteral("http://host/db"), QStringLiteral("postgresql://host"),
          QStringLiteral("postgresql://host/db?options=a;b")}) {
        const auto r = kdsctl(tmp, {"server", "init", uri});
        EXPECT_EQ(r.exitCode, 2) << uri.toStdString();
        EXPECT_TRUE(r.err.contains("Неверный адрес сервера")) << r.err.toStdString();
    }
}

TEST(KdsctlServer, TlsVerifiesTheServersCertificateAndAPlainNetworkConnectionIsWarnedOf)
{
    KDS_USE_TEST_POSTGRES(server);
    QString reason;
    const QString root = server->enableTls(&reason);
    // An empty path means TLS could not be set up, for the reason given. That skips the test,
    // unless the test server is required, when it counts as a failure.
    if (root.isEmpty()) {
        if (test::TestPostgres::required())
            FAIL() << reason.toStdString();
        GTEST_SKIP() << reason.toStdString();
    }
    test::TempHome tmp;
    // A certificate of the same name that did not sign the server's.
    QProcess openssl;
    openssl.start(test::TestPostgres::openssl(),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                   "/CN=localhost", "-keyout", tmp.path("other.key"), "-out",
                   tmp.path("other.crt")});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();

    const QString database = QUrl(server->createDatabase()).path().mid(1);
    const auto address = [&](const QString& host, const QString& query) {
        return QStringLiteral("postgresql://kds@%1:%2/%3%4")
            .arg(host)
            .arg(server->port())
            .arg(database, query);
    };
    // verify-full checks both that the certificate leads to the given root and that it was issued
    // for the host name in the address.
    const QString verified = "?sslmode=verify-full&sslrootcert=";
    struct Case {
        const char* why;
        QString uri;
        bool connects;
        bool warns;
    };
    // The two cases with a network address cannot connect, because the server listens on a single
    // loopback address; they are there for the warning, which must appear even so. The first two
    // cases each break one half of verify-full: the wrong root under the right name, then the
    // right root under the wrong name.
    const QList<Case> cases{
        {"another root certificate is refused",
         address("localhost", verified + tmp.path("other.crt")), false, false},
        {"the name must be the certificate's", address("127.0.0.1", verified + root), false, false},
        {"the server's own root", address("localhost", verified + root), true, false},
        {"a network address without TLS", address("127.0.0.2", ""), false, true},
        {"a network address with TLS asked for", address("127.0.0.2", "?sslmode=require"), false,
         false},
        {"this machine", address("localhost", ""), true, false},
        {"a Unix socket", address("localhost", "?host=" + server->socketDir()), true, false},
    };
    for (const Case& c : cases) {
        // The database is left unprepared on purpose: the message saying so proves that the
        // connection was made, and no login or table has to be set up.
        const auto r = kdsctl(tmp, {"server", "users", c.uri});
        // An unprepared database is refused after the connection.
        EXPECT_EQ(r.err.contains("не подготовлена"), c.connects) << c.why << r.err.toStdString();
        // Counted and not just searched for, so a warning printed twice fails as well.
        EXPECT_EQ(r.err.count("не защищено TLS"), c.warns ? 1 : 0) << c.why << r.err.toStdString();
        if (!c.connects) {
            EXPECT_TRUE(r.err.contains("Не удается подключиться к серверу"))
                << c.why << r.err.toStdString();
        }
    }
    // The first case again, now for the reason it gives: the message must name the certificate and
    // not just say that connecting failed.
    const auto refused = kdsctl(tmp, {"server", "users", cases.first().uri});
    EXPECT_TRUE(refused.err.contains("сертификат сервера не подтвержден"))
        << refused.err.toStdString();
    std::cout << refused.err.toStdString();
}
