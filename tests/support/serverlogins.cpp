/*
 * Fills a new server database with the demo region, grants three logins of different groups on it,
 * and connects a ProgramState to such a database or takes it off again. The demo is first built as
 * a folder, the trail's tables are added to its year database, and only then is the configuration
 * pushed and the logins granted. Opening a state uses the connections kMain and kData; closing
 * takes down the same two and empties the store and the rights.
 */
#include "support/serverlogins.h"

#include "shell/demoregion.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/figureaudit.h"
#include "storage/programhome.h"
#include "storage/serverconnection.h"
#include "storage/servercopy.h"
#include "storage/serverroles.h"

#include <QTemporaryDir>
#include <QUrl>

namespace kds::test {

namespace {

const QString kPassword = QStringLiteral("pw-of-the-test");

// Host, port and database of the URI stay as they are, so the result reaches the same database as
// another user.
QString withLogin(const QString& uri, const QString& login)
{
    QUrl url(uri);
    url.setUserName(login);
    url.setPassword(kPassword);
    return url.toString();
}

} // namespace

ServerWithLogins ServerWithLogins::make(TestPostgres& server, const QString& workDir)
{
    ServerWithLogins s;
    s.workDir = workDir;
    s.superuserUri = server.createDatabase();
    const server::ServerAddress address = server::ServerAddress::parse(s.superuserUri);
    s.database = address.database;
    const QString base = workDir + QStringLiteral("/demo/");
    const ProgramHome home(workDir + QStringLiteral("/home"));
    buildDemoRegion(home, base, kYear, DemoOptions{12, 1});
    {
        // The trail's tables, as the first audited change makes them.
        const QSqlDatabase data =
            database::open(QStringLiteral("trail"), layout::yearDatabase(base, kYear));
        figureaudit::ensureTables(data);
    }
    // Closed only after the block, when its QSqlDatabase handle is gone: Qt complains about a
    // connection that is removed while a handle still refers to it.
    database::close(QStringLiteral("trail"));
    server::prepareServer(address, QStringLiteral("Демо"));
    server::pushConfiguration(base, address);

    // Logins are the cluster's: each database gets its own.
    s.adminLogin = s.database + QStringLiteral("adm");
    s.centreLogin = s.database + QStringLiteral("centre");
    s.institutionLogin = s.database + QStringLiteral("inst");
    const auto password = [] { return kPassword; };
    server::grantLogin(address, s.adminLogin, server::LoginGroup::Admin, {}, password);
    server::grantLogin(address, s.centreLogin, server::LoginGroup::Centre, {}, password);
    server::grantLogin(address, s.institutionLogin, server::LoginGroup::Institution, {kOwnNode},
                       password);
    s.adminUri = withLogin(s.superuserUri, s.adminLogin);
    s.centreUri = withLogin(s.superuserUri, s.centreLogin);
    s.institutionUri = withLogin(s.superuserUri, s.institutionLogin);
    return s;
}

const ServerWithLogins& ServerWithLogins::shared(TestPostgres& server)
{
    // Constructed before the logins and so destroyed after them. The server argument counts only
    // in the call that builds them; later calls return the same database.
    static QTemporaryDir dir;
    static const ServerWithLogins logins = make(server, dir.path());
    return logins;
}

void openServerYear(ProgramState& state, const QString& uri, int year)
{
    state.serverStore = Store::fromSetting(uri, state.home);
    state.baseDir = state.serverStore.baseDir();
    state.serverStore.openStructure(database::kMain, year);
    state.serverStore.openFigures(database::kData, year, 0);
    state.workingYear = year;
    state.reportLevel = ReportLevel{};
    // The catalogues are built from the main connection, so the structure must be open by now.
    state.catalogues.rebuild(state.mainDb());
    state.refreshRights();
}

void closeServerYear(ProgramState& state)
{
    database::close(database::kMain);
    database::close(database::kData);
    state.serverStore = Store();
    state.rights = LoginRights();
}

} // namespace kds::test
