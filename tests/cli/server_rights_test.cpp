/*
 * Runs kdsctl and a PostgreSQL server together to check what each kind of login may do with the
 * figures once they are pushed to the server. The fixture builds a demo folder and pushes it into
 * a database of its own for each test; the tests then grant logins through kdsctl and connect as
 * them over QPSQL. Expected numbers come from the superuser, whom row-level security does not
 * restrict, and are mostly taken before the restricted login runs its statements. Statements run
 * in order against the same data, so an earlier change is visible to the later ones. Databases are
 * separate, but roles belong to the whole server and outlive a single test's database.
 */
#include "storage/database.h"
#include "storage/figureaudit.h"
#include "support/kdsctlrun.h"
#include "support/testpostgres.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// A macro rather than a function, so that a failure is reported at the line of the test that used
// it, together with what kdsctl printed.
#define EXPECT_DONE(result)                                                                        \
    EXPECT_EQ((result).exitCode, 0) << (result).err.toStdString() << (result).out.toStdString()

// kdsctl with the first line of its standard input given, as a person types a password.
test::CtlResult kdsctl(const test::TempHome& tmp, const QStringList& args,
                       const QByteArray& input = {})
{
    QProcess p;
    p.start(KDSCTL_PATH, QStringList{"--home", tmp.path("h"), "--year", "2024", "--quiet"} + args);
    p.write(input);
    // Closing the channel gives kdsctl an end of input after the given bytes, so a command that
    // reads its input does not wait for more.
    p.closeWriteChannel();
    // The limit is in milliseconds: two minutes for one command.
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// What one statement did on a connection of one login.
struct Outcome {
    bool ok = false;
    // Stays -1 when the statement fails or a SELECT returns no row, which keeps both apart from a
    // real count of 0.
    int rows = -1; // affected rows of a change, or the value of a single-value query
    QString error;
};

// A QPSQL connection as a login over TCP, where the server asks for its password.
class Session {
public:
    // The random connection name lets several sessions exist at once, since Qt keeps connections
    // in a registry by name. A refused login does not throw: the test reads open() and error()
    // afterwards.
    Session(const QString& uri, const QString& login, const QString& password)
        : m_name(QStringLiteral("as-") + QUuid::createUuid().toString())
    {
        const QUrl url(uri);
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", m_name);
        db.setHostName(url.host());
        db.setPort(url.port());
        // The path of the URI starts with a slash, which is not part of the database name: "/abc"
        // becomes "abc".
        db.setDatabaseName(url.path().mid(1));
        db.setUserName(login);
        db.setPassword(password);
        m_open = db.open();
        m_error = db.lastError().text();
    }
    // Qt wants no QSqlDatabase handle alive when a connection is removed. That is why the class
    // keeps the name alone, and the constructor and run() use local handles.
    ~Session() { QSqlDatabase::removeDatabase(m_name); }
    bool open() const { return m_open; }
    QString error() const { return m_error; }

    Outcome run(const QString& statement) const
    {
        // The false stops Qt from opening the connection again by itself, so after a failed login
        // the statement simply fails.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        QSqlQuery q(db);
        Outcome o;
        o.ok = q.exec(statement);
        if (!o.ok) {
            // The server's own text, without the driver's, is what expectCases() searches for the
            // reason of a refusal.
            o.error = q.lastError().databaseText();
            return o;
        }
        // A count(*) query gives its count through the first column of the first row; an UPDATE,
        // DELETE or INSERT gives the number of rows it touched.
        o.rows = q.isSelect() ? (q.next() ? q.value(0).toInt() : -1) : q.numRowsAffected();
        return o;
    }

private:
    QString m_name;
    bool m_open = false;
    QString m_error;
};

// The demo: administration 3 is a group of institutions 4, 5 and 6; 9 is an institution of
// group 7, as are 8, 10 and the others.
struct Rights : testing::Test {
    // A fatal failure or a skip here keeps the test body from running, so the tests can use uri
    // and the pushed data without checking them. The order matters: the folder must be complete
    // before the push, and the server is initialised before it receives the data.
    void SetUp() override
    {
        server = test::TestPostgres::shared(&reason);
        if (!server) {
            if (test::TestPostgres::required())
                FAIL() << reason.toStdString();
            GTEST_SKIP() << reason.toStdString();
        }
        uri = server->createDatabase();
        ASSERT_EQ(kdsctl(tmp, {"--base", tmp.path("a"), "demo", "--institutions", "12"}).exitCode,
                  0);
        // The trail's tables, as a first audited change makes them.
        {
            const QSqlDatabase db = database::open("trail", tmp.path("a/2024/data0.mdb"));
            figureaudit::ensureTables(db);
        }
        // The connection is closed before its file is copied, and the block above has already
        // released the handle to it.
        database::close("trail");
        // Level 3 is a copy of level 0, trail tables included, so a row count taken on level 0 is
        // also the right expectation for level 3.
        ASSERT_TRUE(QFile::copy(tmp.path("a/2024/data0.mdb"), tmp.path("a/2024/data3.mdb")));
        ASSERT_EQ(kdsctl(tmp, {"server", "init", uri}).exitCode, 0);
        const auto pushed = kdsctl(tmp, {"server", "push", "--base", tmp.path("a"), uri});
        ASSERT_EQ(pushed.exitCode, 0) << pushed.err.toStdString();
    }
    // Opens a new connection for the one statement and drops it again, so nothing of the
    // superuser's session carries over to the next call.
    Outcome superuser(const QString& statement) const
    {
        return Session(uri, test::TestPostgres::superuser(), {}).run(statement);
    }
    // The password travels as the first line of standard input, not as an argument. For example,
    // "admin-1" with {"--admin"} and "a1" runs "server grant admin-1 --admin" followed by the URI,
    // with "a1" and a newline as input.
    test::CtlResult grant(const QString& login, const QStringList& how, const QByteArray& password)
    {
        return kdsctl(tmp, QStringList{"server", "grant", login} + how + QStringList{uri},
                      password + "\n");
    }

    QString reason;
    test::TestPostgres* server = nullptr;
    test::TempHome tmp;
    QString uri;
};

// The quotes, percent sign and semicolon in the name and password would break SQL put together
// without proper quoting. The sessions log in with the same strings, so both must reach the server
// unchanged.
const QString kInstitution = "o'brien%";
const QByteArray kInstitutionPassword = "pa'ss%; \"w\"";
// What a grant of units 3 and 9 should cover: group 3 stands for its institutions 4, 5 and 6, and
// 9 stands for itself.
const QString kOwn = "hospital IN (4, 5, 6, 9)";

struct Case {
    const char* why;
    QString statement;
    // False means that the server must refuse the statement; rows is then not looked at.
    bool ok;
    int rows; // -1: any
};

void expectCases(const Session& s, const QList<Case>& cases)
{
    // Row-level security answers in two ways. Existing foreign rows are hidden, so an UPDATE or
    // DELETE aimed at them succeeds with 0 rows; a new or changed row that would belong to someone
    // else is an error. A case has to expect the one that fits its statement.
    for (const Case& c : cases) {
        const Outcome o = s.run(c.statement);
        EXPECT_EQ(o.ok, c.ok) << c.why << ": " << c.statement.toStdString() << " "
                              << o.error.toStdString();
        if (c.ok && c.rows >= 0) {
            EXPECT_EQ(o.rows, c.rows) << c.why << ": " << c.statement.toStdString();
        }
        // The reason is checked too, so that a misspelt table or a syntax error does not pass for
        // a refusal.
        if (!c.ok) {
            EXPECT_TRUE(o.error.contains("permission denied")
                        || o.error.contains("row-level security"))
                << c.why << ": " << o.error.toStdString();
        }
    }
}

} // namespace

// The order of the cases counts: the row counts are compared before the INSERT for institution 5
// adds a row to the login's own figures.
TEST_F(Rights, AnInstitutionTouchesOnlyTheFiguresOfItsNodesSubtrees)
{
    EXPECT_DONE(grant(kInstitution, {"--unit", "3,9"}, kInstitutionPassword));
    const int own = superuser("SELECT count(*) FROM y2024_l0.data WHERE " + kOwn).rows;
    const int all = superuser("SELECT count(*) FROM y2024_l0.data").rows;
    const int foreign8 = superuser("SELECT count(*) FROM y2024_l0.data WHERE hospital = 8").rows;
    // These guard the test against passing on empty data: there must be own rows, rows of
    // institution 8, and more rows in total than the login may see.
    ASSERT_GT(own, 0);
    ASSERT_GT(foreign8, 0);
    ASSERT_LT(own, all);
    // The sum shows a changed value and the row count below shows an added or removed row, so
    // together they cover what a zero row count reported to the login might miss.
    const QString sum8 = "SELECT sum(data)::int FROM y2024_l0.data WHERE hospital = 8";
    const int before8 = superuser(sum8).rows;

    const Session s(uri, kInstitution, QString::fromUtf8(kInstitutionPassword));
    ASSERT_TRUE(s.open()) << s.error().toStdString();
    expectCases(
        s,
        {
            {"sees its own rows only", "SELECT count(*) FROM y2024_l0.data", true, own},
            {"the same on another level", "SELECT count(*) FROM y2024_l3.data", true, own},
            {"a foreign institution's rows are not there",
             "SELECT count(*) FROM y2024_l0.data WHERE hospital = 8", true, 0},
            {"changes its own figures", "UPDATE y2024_l0.data SET data = data + 1 WHERE " + kOwn,
             true, own},
            {"a foreign row is not changed", "UPDATE y2024_l0.data SET data = 0 WHERE hospital = 8",
             true, 0},
            {"a foreign row is not deleted", "DELETE FROM y2024_l0.data WHERE hospital = 8", true,
             0},
            {"no figure for a foreign institution",
             "INSERT INTO y2024_l0.data (hospital, data, year, \"table\", \"column\", \"row\") "
             "VALUES (8, 1, 2024, 1, 1, 1)",
             false, 0},
            {"no moving its figures to a foreign institution",
             "UPDATE y2024_l0.data SET hospital = 8 WHERE hospital = 4", false, 0},
            {"a figure of its own",
             "INSERT INTO y2024_l0.data (hospital, data, year, \"table\", \"column\", \"row\") "
             "VALUES (5, 1, 2024, 999, 1, 1)",
             true, 1},
            {"no summary reports", "SELECT count(*) FROM y2024_l0.repdata", false, 0},
            {"reads the structure", "SELECT count(*) FROM y2024.administration", true, 16},
            {"cannot change forms", "UPDATE y2024.forms SET formname = 'x'", false, 0},
            {"cannot change the tree", "DELETE FROM y2024.administration WHERE id = 8", false, 0},
            {"cannot change controls", "DELETE FROM y2024.int_control", false, 0},
            {"cannot read the logins", "SELECT count(*) FROM kds.logins", false, 0},
            {"its trail rows",
             "INSERT INTO y2024_l0.figure_changes (event, hospital) VALUES (1, 4)", true, 1},
            {"no trail rows of another",
             "INSERT INTO y2024_l0.figure_changes (event, hospital) VALUES (1, 8)", false, 0},
            {"no rewriting the trail", "DELETE FROM y2024_l0.figure_changes", false, 0},
        });
    EXPECT_EQ(superuser(sum8).rows, before8);
    EXPECT_EQ(superuser("SELECT count(*) FROM y2024_l0.data WHERE hospital = 8").rows, foreign8);
    EXPECT_EQ(superuser("SELECT count(*) FROM y2024.administration").rows, 16);
}

// The same figures seen by the two wider groups. Neither changes the number of rows in data, so
// the one total holds for both sessions and, through the copied file, for level 3.
TEST_F(Rights, TheCentreChangesAnyFigureButNotTheStructureAndAnAdministratorDoes)
{
    EXPECT_DONE(grant("centre-1", {"--centre"}, "c1"));
    EXPECT_DONE(grant("admin-1", {"--admin"}, "a1"));
    const int all = superuser("SELECT count(*) FROM y2024_l0.data").rows;
    const Session centre(uri, "centre-1", "c1");
    ASSERT_TRUE(centre.open()) << centre.error().toStdString();
    expectCases(
        centre,
        {
            {"reads every figure", "SELECT count(*) FROM y2024_l0.data", true, all},
            {"changes any figure", "UPDATE y2024_l0.data SET data = data + 1", true, all},
            {"writes summary reports", "DELETE FROM y2024_l0.repdata", true, -1},
            {"reads the structure", "SELECT count(*) FROM y2024.forms", true, -1},
            {"cannot change forms", "UPDATE y2024.forms SET formname = 'x'", false, 0},
            {"cannot change controls", "DELETE FROM y2024.int_control", false, 0},
            {"cannot change the tree", "UPDATE y2024.administration SET dependence = 0", false, 0},
        });
    const Session admin(uri, "admin-1", "a1");
    ASSERT_TRUE(admin.open()) << admin.error().toStdString();
    expectCases(
        admin,
        {
            {"changes forms", "UPDATE y2024.forms SET formname = formname", true, -1},
            {"adds to the tree",
             "INSERT INTO y2024.administration (unit, dependence) VALUES ('Новая', 7)", true, 1},
            {"changes figures", "UPDATE y2024_l3.data SET data = data", true, all},
        });
}

// The grant comes before the push and is not repeated, so the rights on the 2025 schemas have to
// come from the push itself.
TEST_F(Rights, AYearPushedAfterTheGrantIsClosedAsWell)
{
    EXPECT_DONE(grant(kInstitution, {"--unit", "3,9"}, kInstitutionPassword));
    ASSERT_TRUE(QDir().mkpath(tmp.path("c/2025")));
    // The 2024 files serve as another year under a new folder name, so the tree is the same and
    // kOwn still describes the login's institutions.
    for (const char* f : {"kdsmain.mdb", "data0.mdb", "data3.mdb"})
        ASSERT_TRUE(QFile::copy(tmp.path(QStringLiteral("a/2024/") + f),
                                tmp.path(QStringLiteral("c/2025/") + f)));
    const auto pushed = kdsctl(tmp, {"server", "push", "--base", tmp.path("c"), uri});
    ASSERT_EQ(pushed.exitCode, 0) << pushed.err.toStdString();
    const int own = superuser("SELECT count(*) FROM y2025_l3.data WHERE " + kOwn).rows;
    ASSERT_GT(own, 0);
    const Session s(uri, kInstitution, QString::fromUtf8(kInstitutionPassword));
    ASSERT_TRUE(s.open()) << s.error().toStdString();
    expectCases(
        s, {
               {"own rows of the new level", "SELECT count(*) FROM y2025_l3.data", true, own},
               {"nothing foreign", "UPDATE y2025_l0.data SET data = 0 WHERE hospital = 8", true, 0},
               {"the new structure is read-only", "DELETE FROM y2025.forms", false, 0},
           });
}

TEST_F(Rights, UsersGrantAndRevokeKeepTheMappingAndRefuseUnknownNodes)
{
    // A name of its own: roles belong to the whole server, which the other cases share.
    const QString kInstitution = "o'brien%;2";
    // One known node among unknown ones: the whole grant must fail, naming 77 and 88, and leave no
    // role behind, not even one for node 3.
    const auto unknown = grant(kInstitution, {"--unit", "3,77,88"}, kInstitutionPassword);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("77, 88")) << unknown.err.toStdString();
    EXPECT_EQ(superuser("SELECT count(*) FROM pg_roles WHERE rolname = 'o''brien%;2'").rows, 0);

    EXPECT_DONE(grant(kInstitution, {"--unit", "3,9"}, kInstitutionPassword));
    // A login without a password, for peer or Kerberos: an empty first line.
    EXPECT_DONE(grant("peer-centre", {"--centre"}, ""));
    // The superuser reads pg_authid because pg_roles masks the password column.
    EXPECT_EQ(superuser("SELECT count(*) FROM pg_authid WHERE rolname = 'peer-centre' AND "
                        "rolpassword IS NULL")
                  .rows,
              1);
    // Over TCP the server asks for a password, and this login has none to offer, so the connection
    // error has to mention it.
    EXPECT_TRUE(Session(uri, "peer-centre", "").error().contains("password"));

    const auto listed = kdsctl(tmp, {"--json", "server", "users", uri});
    EXPECT_DONE(listed);
    const QJsonArray users = QJsonDocument::fromJson(listed.out.toUtf8()).array();
    // Roles of other tests may exist on the same server, yet the list must hold just the two
    // logins granted in this database. The checks below rely on their order.
    ASSERT_EQ(users.size(), 2) << listed.out.toStdString();
    EXPECT_EQ(users[0].toObject()["login"].toString(), kInstitution);
    EXPECT_EQ(users[0].toObject()["group"].toString(), "institution");
    EXPECT_EQ(users[0].toObject()["units"].toArray(), (QJsonArray{3, 9}));
    EXPECT_EQ(users[1].toObject()["group"].toString(), "centre");
    // The same list in its plain form, tab-separated, this time with the server given through
    // --base instead of as the last argument.
    const auto plain = kdsctl(tmp, {"--base", uri, "server", "users"});
    EXPECT_DONE(plain);
    EXPECT_TRUE(plain.out.contains("o'brien%;2\tinstitution\t3,9")) << plain.out.toStdString();

    // Moved to the centre: the institution's policy no longer narrows what it sees.
    EXPECT_DONE(grant(kInstitution, {"--centre"}, "ignored"));
    const int all = superuser("SELECT count(*) FROM y2024_l0.data").rows;
    {
        // The session logs in with the first password, although the second grant was given
        // "ignored": granting again moves an existing login to another group and leaves its
        // password alone.
        const Session s(uri, kInstitution, QString::fromUtf8(kInstitutionPassword));
        ASSERT_TRUE(s.open()) << s.error().toStdString();
        expectCases(s, {{"the centre sees all", "SELECT count(*) FROM y2024_l0.data", true, all}});
    }
    EXPECT_DONE(kdsctl(tmp, {"server", "revoke", kInstitution, uri}));
    {
        const Session s(uri, kInstitution, QString::fromUtf8(kInstitutionPassword));
        // Revoking takes away the rights but not the ability to connect: the login still opens,
        // and the refusal comes with the first statement.
        ASSERT_TRUE(s.open()) << s.error().toStdString();
        expectCases(s, {{"revoked: nothing", "SELECT count(*) FROM y2024_l0.data", false, 0}});
    }
    // A second revoke finds nothing to take back and exits with 2, as does a grant that names no
    // group.
    EXPECT_EQ(kdsctl(tmp, {"server", "revoke", kInstitution, uri}).exitCode, 2);
    const auto none = kdsctl(tmp, {"server", "grant", "x", uri});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.err.contains("--admin")) << none.err.toStdString();
}

TEST_F(Rights, TheTrailNamesTheLoginWhateverTheClientWrites)
{
    EXPECT_DONE(grant(kInstitution, {"--unit", "3,9"}, kInstitutionPassword));
    const Session s(uri, kInstitution, QString::fromUtf8(kInstitutionPassword));
    ASSERT_TRUE(s.open()) << s.error().toStdString();
    // The client supplies a login name of its own; the counts below show that the row is stored
    // under the session's login instead.
    const QString forged = "INSERT INTO y2024_l0.figure_events (program, login) VALUES ('psql', "
                           "'someone-else')";
    expectCases(
        s,
        {
            {"writes an event",
             "INSERT INTO y2024_l0.figure_events (program) VALUES "
             "('psql')",
             true, 1},
            {"a login given by the client is replaced", forged, true, 1},
            {"sees its own events only", "SELECT count(*) FROM y2024_l0.figure_events", true, 2},
            {"no rewriting the events", "UPDATE y2024_l0.figure_events SET login = 'x'", false, 0},
        });
    EXPECT_TRUE(superuser("INSERT INTO y2024_l0.figure_events (program) VALUES ('kdsctl')").ok);
    // Even the superuser's UPDATE, which is accepted, must leave the names as they were: 2 events
    // of the institution, 1 of kds and none under 'x' or without a name.
    EXPECT_TRUE(superuser("UPDATE y2024_l0.figure_events SET login = 'x'").ok);
    EXPECT_EQ(
        superuser("SELECT count(*) FROM y2024_l0.figure_events WHERE login = 'o''brien%'").rows, 2);
    EXPECT_EQ(superuser("SELECT count(*) FROM y2024_l0.figure_events WHERE login = 'kds'").rows, 1);
    EXPECT_EQ(superuser("SELECT count(*) FROM y2024_l0.figure_events WHERE login IS NULL OR "
                        "login NOT IN ('kds', 'o''brien%')")
                  .rows,
              0);

    // The folder keeps the trail without the server's column.
    const auto pulled = kdsctl(tmp, {"server", "pull", uri, tmp.path("b")});
    EXPECT_DONE(pulled);
    {
        const QSqlDatabase db = database::openReadOnly("pulled", tmp.path("b/2024/data0.mdb"));
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT count(*) FROM figure_events"));
        ASSERT_TRUE(q.next());
        // The institution's two events and the superuser's one.
        EXPECT_EQ(q.value(0).toInt(), 3);
    }
    database::close("pulled");
}
