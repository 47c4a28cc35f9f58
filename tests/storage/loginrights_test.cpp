/*
 * Checks what a login may do and how a refusal is worded, for a folder store and for a PostgreSQL
 * server. Rights come either from LoginRights::read(), which takes a store and an open connection,
 * or from ofServerLogin(), which needs no server. The server tests open the same year under
 * different logins through LoginConnection, and one of them writes as an institution to see the
 * server itself refuse. The last test feeds error texts straight to sqlerror, so the wording can
 * be checked without a connection.
 */
#include "common/kdserror.h"
#include "storage/loginrights.h"
#include "storage/programhome.h"
#include "storage/sql.h"
#include "storage/sqlerror.h"
#include "storage/store.h"
#include "support/serverlogins.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <gtest/gtest.h>

using namespace kds;
using Right = LoginRights::Right;
using test::ServerWithLogins;

namespace {

// A connection of the login to a schema of the year, closed at the end of the test.
class LoginConnection {
public:
    // m_store is declared before m_db because the connection is opened from it here. The flag
    // chooses between the figures and the structure of the year.
    LoginConnection(const QString& uri, const QString& homeDir, bool figures = false)
        : m_store(Store::fromSetting(uri, ProgramHome(homeDir))),
          m_db(figures ? m_store.openFigures(kName, ServerWithLogins::kYear)
                       : m_store.openStructure(kName, ServerWithLogins::kYear))
    {}
    ~LoginConnection()
    {
        // Qt requires that no handle to a connection is left when it is removed, so the member is
        // closed and emptied before removeDatabase(). For the same reason a caller must not keep a
        // copy of db() longer than this object.
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(kName);
    }
    const Store& store() const { return m_store; }
    const QSqlDatabase& db() const { return m_db; }

private:
    // One fixed name serves every instance, so two LoginConnection objects must not exist at the
    // same time. In the loop below each one is destroyed before the next is made.
    static inline const QString kName = QStringLiteral("rights-test");
    Store m_store;
    QSqlDatabase m_db;
};

int countOf(const QSqlDatabase& db, const QString& statement, const QVariantList& values = {})
{
    return sql::scalar(db, statement, values).toInt();
}

} // namespace

TEST(LoginRights, FolderAllowsEverythingWithThePasswordGuardingTheMode)
{
    const LoginRights rights;
    EXPECT_FALSE(rights.onServer());
    for (Right r : {Right::ChangeStructure, Right::WorkOnReports, Right::AdminMode}) {
        // May() grants administrator mode here, yet adminModeWithoutPassword() is false. The two
        // answer different questions, and a caller has to ask both.
        EXPECT_TRUE(rights.may(r));
        EXPECT_TRUE(rights.refusal(r).isEmpty());
    }
    EXPECT_TRUE(rights.mayWorkOnUnit(9));
    EXPECT_FALSE(rights.adminModeWithoutPassword());
    // An invalid connection is passed on purpose: for a folder store read() must answer without
    // running a query.
    QSqlDatabase none;
    const LoginRights read = LoginRights::read(Store::folder("/nowhere"), none, 2024);
    EXPECT_FALSE(read.onServer());
}

TEST(LoginRights, ReadBackForEveryKindOfLogin)
{
    KDS_USE_TEST_POSTGRES(pg);
    const ServerWithLogins& s = ServerWithLogins::shared(*pg);
    struct Case {
        const char* why;
        QString uri;
        QString login;
        server::LoginGroup group;
        QSet<qint64> institutions;
        bool structure, reports, adminMode;
    };
    // The three flags at the end of each case are the rights to change the structure, to work on
    // reports and to use administrator mode. The centre login, for example, has false, true,
    // false.
    const Case cases[] = {
        {"administrator",
         s.adminUri,
         s.adminLogin,
         server::LoginGroup::Admin,
         {},
         true,
         true,
         true},
        {"the server's superuser is an administrator",
         s.superuserUri,
         test::TestPostgres::superuser(),
         server::LoginGroup::Admin,
         {},
         true,
         true,
         true},
        {"centre", s.centreUri, s.centreLogin, server::LoginGroup::Centre, {}, false, true, false},
        {"institution: its node and the subtree below it",
         s.institutionUri,
         s.institutionLogin,
         server::LoginGroup::Institution,
         {3, 4, 5, 6},
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const LoginConnection connection(c.uri, s.workDir + "/home");
        const LoginRights rights =
            LoginRights::read(connection.store(), connection.db(), ServerWithLogins::kYear);
        EXPECT_TRUE(rights.onServer());
        EXPECT_EQ(rights.login(), c.login);
        EXPECT_EQ(rights.group(), c.group);
        // An empty set does not mean that no unit is allowed: administrators and the centre have
        // one and may work on every unit tested below. For an institution it lists the permitted
        // units, here 3 to 6.
        EXPECT_EQ(rights.institutions(), c.institutions);
        EXPECT_EQ(rights.may(Right::ChangeStructure), c.structure);
        EXPECT_EQ(rights.may(Right::WorkOnReports), c.reports);
        EXPECT_EQ(rights.may(Right::AdminMode), c.adminMode);
        // On a server the login itself decides about administrator mode, so having the right and
        // needing no password go together, unlike in a folder.
        EXPECT_EQ(rights.adminModeWithoutPassword(), c.adminMode);
        EXPECT_EQ(rights.mayWorkOnUnit(ServerWithLogins::kForeignInstitution),
                  c.group != server::LoginGroup::Institution);
        EXPECT_TRUE(rights.mayWorkOnUnit(ServerWithLogins::kOwnInstitution));
        // A refusal text is empty exactly when the right is granted, so callers may use either one
        // as the test.
        for (Right r : {Right::ChangeStructure, Right::WorkOnReports, Right::AdminMode})
            EXPECT_EQ(rights.refusal(r).isEmpty(), rights.may(r));
    }
}

TEST(LoginRights, RefusalsNameTheLoginAndItsGroup)
{
    const LoginRights centre = LoginRights::ofServerLogin("c1", server::LoginGroup::Centre);
    EXPECT_TRUE(centre.refusal(Right::ChangeStructure).startsWith("Недостаточно прав: "));
    EXPECT_TRUE(centre.refusal(Right::ChangeStructure).contains("«c1» (центр)"));
    EXPECT_TRUE(centre.refusal(Right::AdminMode).contains("административный режим недоступен"));
    // The set {4} is the whole area of this login: unit 4 gives an empty refusal and unit 9 a
    // worded one.
    const LoginRights own = LoginRights::ofServerLogin("i1", server::LoginGroup::Institution, {4});
    EXPECT_TRUE(own.refusal(Right::WorkOnReports).contains("«i1» (учреждение)"));
    EXPECT_TRUE(own.unitRefusal(4).isEmpty());
    EXPECT_TRUE(own.unitRefusal(9).startsWith("Недостаточно прав: "));
}

// A refusal of the server reads in Russian and leaves nothing of the transaction behind.
TEST(LoginRights, ServerRefusalIsShownInWordsAndRolledBack)
{
    KDS_USE_TEST_POSTGRES(pg);
    const ServerWithLogins& s = ServerWithLogins::shared(*pg);
    // Opened on the figures, so "data" and "repdata" need no schema in front, while the structure
    // case has to write y2024.forms.
    const LoginConnection figures(s.institutionUri, s.workDir + "/home", true);
    const QSqlDatabase& db = figures.db();
    const QString ownRows = "SELECT count(*) FROM data WHERE hospital = ?";
    // Taken as the starting point because the logins and their data are shared between tests; the
    // later check compares with this count and not with a fixed number.
    const int before = countOf(db, ownRows, {ServerWithLogins::kOwnInstitution});
    // TABLE and COLUMN are reserved words in PostgreSQL, which is why these column names are
    // quoted. The first placeholder decides the outcome: the login's own institution is accepted,
    // another one is refused by the row policy.
    const QString insert = "INSERT INTO data (hospital, data, year, \"table\", \"column\", "
                           "\"row\") VALUES (?, 7, 2024, 999001, 3, 3)";
    struct Case {
        const char* why;
        QString statement;
        QVariantList values;
        const char* words;
    };
    const Case cases[] = {
        {"a figure of another institution (row-level security)",
         insert,
         {ServerWithLogins::kForeignInstitution},
         "запись в таблицу «data»"},
        {"a summary report's figures (no privilege)",
         "INSERT INTO repdata (hospital, data, year, \"table\", \"column\", \"row\") "
         "VALUES (1, 7, 2024, 999001, 3, 3)",
         {},
         "изменение таблицы «repdata»"},
        {"the structure (read only)", "DELETE FROM y2024.forms", {}, "изменение таблицы «forms»"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Stays empty if no statement fails, and then the first expectation below reports it.
        QString message;
        try {
            // Declared inside the try block so that its destructor has rolled back by the time the
            // handler runs and the rows are counted again.
            Transaction transaction(db);
            sql::exec(db, insert, {ServerWithLogins::kOwnInstitution}); // allowed on its own
            sql::exec(db, c.statement, c.values);
            transaction.commit();
        } catch (const KdsError& e) {
            message = e.message();
        }
        EXPECT_TRUE(message.startsWith("Недостаточно прав: ")) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.words))) << message.toStdString();
        // "denied" and "violates" are words of the server's own English messages and show whether
        // its text slipped through.
        EXPECT_FALSE(message.contains("denied")) << message.toStdString();
        EXPECT_FALSE(message.contains("violates")) << message.toStdString();
        // The insert for the login's own institution succeeded before the refusal, so an unchanged
        // count proves that it was undone as well.
        EXPECT_EQ(countOf(db, ownRows, {ServerWithLogins::kOwnInstitution}), before);
    }
}

// What the server refused, put into words without its English sentence.
TEST(ServerRefusal, NamesWhatWasRefused)
{
    using sqlerror::Action;
    struct Case {
        const char* serverText;
        Action action;
        const char* expected;
    };
    // The action picks the verb, since the server's text does not tell it: the same message about
    // repdata becomes "изменение" for a write and "чтение" for a read. Tables and schemas are
    // named as such, a function gets the general "обращение к", and a message that names no object
    // falls back to a sentence without one.
    const Case cases[] = {
        {"new row violates row-level security policy for table \"data\"", Action::Write,
         "Недостаточно прав: запись в таблицу «data» данных учреждения, не относящегося к этому "
         "входу, отклонена сервером"},
        {"permission denied for table repdata", Action::Write,
         "Недостаточно прав: изменение таблицы «repdata» запрещено этому входу"},
        {"permission denied for table repdata", Action::Read,
         "Недостаточно прав: чтение таблицы «repdata» запрещено этому входу"},
        {"permission denied for schema y2024", Action::Write,
         "Недостаточно прав: изменение схемы «y2024» запрещено этому входу"},
        {"permission denied for function own_institutions", Action::Read,
         "Недостаточно прав: обращение к «own_institutions» запрещено этому входу"},
        {"permission denied to create role", Action::Write,
         "Недостаточно прав: сервер отказал этому входу в изменении"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverText);
        // 42501 is PostgreSQL's code for insufficient privilege. The server's text goes into the
        // second argument, the database text, and the driver text stays empty.
        const QSqlError error("", c.serverText, QSqlError::StatementError, "42501");
        EXPECT_TRUE(sqlerror::isRefused(error));
        EXPECT_EQ(sqlerror::describe(error, {}, c.action), QString::fromUtf8(c.expected));
        // The output of describe() must be recognised by isRefusalMessage(), so a change to the
        // wording of one has to be matched in the other.
        EXPECT_TRUE(sqlerror::isRefusalMessage(sqlerror::describe(error, {}, c.action)));
    }
    // Another failure of the server keeps its own text.
    const QSqlError unique("", "duplicate key value", QSqlError::StatementError, "23505");
    // 23505 is a unique violation: the login was allowed to write but the row broke a constraint,
    // so it must not be reported as a missing right.
    EXPECT_FALSE(sqlerror::isRefused(unique));
    EXPECT_FALSE(sqlerror::isRefusalMessage(sqlerror::describe(unique, {}, Action::Write)));
}
