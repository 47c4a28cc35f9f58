/*
 * Runs a private PostgreSQL cluster for the test binary, using the installed command-line tools as
 * child processes. shared() checks what is installed, then start() makes the folder, runs initdb,
 * writes the access rules and launches the server, trying up to three ports. The single instance
 * lives in a function static that an exit handler resets, and the destructor then stops the server
 * before it deletes the folder. SQL for administration goes through onMaintenanceDatabase(), which
 * opens a short-lived connection over the Unix socket for each piece of work.
 */
#include "support/testpostgres.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <functional>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <netinet/in.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kds::test {

namespace {

QString binDir()
{
    const QString dir = qEnvironmentVariable("KDS_POSTGRES_BIN");
    return dir.isEmpty() ? QStringLiteral("/usr/lib/postgresql/15/bin") : dir;
}

QString tool(const char* name) { return binDir() + u'/' + QLatin1String(name); }

// The account the server runs as when the tests run as root: PostgreSQL refuses to run as root.
struct Account {
    bool drop = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Without root there is nothing to drop and the children keep the current user. As root, drop
// stays false when no user "postgres" exists, which shared() reports as a reason to skip.
Account account()
{
    Account a;
    if (geteuid() != 0)
        return a;
    if (const passwd* pw = getpwnam("postgres")) {
        a.drop = true;
        a.uid = pw->pw_uid;
        a.gid = pw->pw_gid;
    }
    return a;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void execAs(const Account& a, const std::vector<QByteArray>& args, bool dieWithParent)
{
    // The groups go first and the user last, because after setuid() the process no longer has the
    // right to change its groups. Exit code 126 marks a failure here.
    if (a.drop && (setgroups(0, nullptr) != 0 || setgid(a.gid) != 0 || setuid(a.uid) != 0))
        _exit(126);
    // Set after the change of user, which clears it.
    if (dieWithParent)
        prctl(PR_SET_PDEATHSIG, SIGQUIT);
    std::vector<char*> argv;
    for (const QByteArray& arg : args)
        argv.push_back(const_cast<char*>(arg.constData()));
    argv.push_back(nullptr);
    // Returns only on failure, which the parent sees as exit code 127. _exit() leaves the exit
    // handlers inherited from the parent unrun, among them the one that would shut down the shared
    // server.
    execv(argv[0], argv.data());
    _exit(127);
}

std::vector<QByteArray> encoded(const QStringList& args)
{
    std::vector<QByteArray> out;
    for (const QString& a : args)
        out.push_back(QFile::encodeName(a));
    return out;
}

// Starts a program without waiting for it and returns its pid, which the caller must reap with
// waitpid(). The account lookup and the encoding of the arguments happen before the fork, so the
// child does not have to do them.
pid_t spawn(const QStringList& args, const QString& logFile, bool dieWithParent)
{
    const Account a = account();
    const std::vector<QByteArray> argv = encoded(args);
    const QByteArray log = QFile::encodeName(logFile);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Opened before the change of user, and in append mode, so that repeated starts add to one
        // log. If it cannot be opened, the child keeps the output of the test binary.
        if (const int fd = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644); fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            ::close(fd);
        }
        execAs(a, argv, dieWithParent);
    }
    return pid;
}

// Folds both ways of ending into one number, as a shell does: exit code 2 gives 2, death by signal
// 9 gives 128 + 9 = 137. A wait interrupted by a signal is taken up again.
int waitFor(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The last 2000 bytes are enough for an error message; an unreadable log gives an empty text, so
// the original error is still reported.
QString tail(const QString& logFile)
{
    QFile f(logFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(f.readAll().right(2000));
}

// Waits for the program and throws on a nonzero code, quoting the command and the end of its log.
// The false lets the child live on without a parent-death signal, as it is waited for at once.
void run(const QStringList& args, const QString& logFile)
{
    if (const int rc = waitFor(spawn(args, logFile, false)); rc != 0)
        throw std::runtime_error(QStringLiteral("%1 exited with %2:\n%3")
                                     .arg(args.join(u' '))
                                     .arg(rc)
                                     .arg(tail(logFile))
                                     .toStdString());
}

// A port that was free a moment ago; the start is retried on another when it was taken since.
int freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still 0, which asks the kernel to choose one; getsockname() then tells
    // which it was. Closing the socket releases the port for the server to bind.
    socklen_t len = sizeof addr;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0)
        ::close(fd);
    if (port == 0)
        throw std::runtime_error("no free TCP port on 127.0.0.1");
    return port;
}

// Truncates the file in place instead of replacing it, so a file made by initdb keeps its owner.
// That matters as root, where the server must read it as another user.
void writeText(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0)
        throw std::runtime_error(("cannot write " + path).toStdString());
}

// First called at the top of shared(), before the exit handler is registered. Handlers run in
// reverse order, so the handler still finds the pointer alive.
std::unique_ptr<TestPostgres>& instance()
{
    static std::unique_ptr<TestPostgres> server;
    return server;
}

} // namespace

// Only the exact value 1 counts; an unset variable or a text such as "true" leaves the tests
// skipping.
bool TestPostgres::required() { return qEnvironmentVariable("KDS_REQUIRE_POSTGRES") == u'1'; }

QString TestPostgres::superuser() { return QStringLiteral("kds"); }

TestPostgres* TestPostgres::shared(QString* reason)
{
    // A running server is returned before the installation is looked at, and `reason` stays
    // untouched.
    if (instance())
        return instance().get();
    if (!QFile::exists(tool("initdb")) || !QFile::exists(tool("postgres"))) {
        *reason = QStringLiteral("PostgreSQL 15 is not installed (no %1; scripts/install-deps "
                                 "installs it)")
                      .arg(tool("initdb"));
        return nullptr;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        *reason = QStringLiteral("the QPSQL driver of Qt is not installed (libqt6sql6-psql)");
        return nullptr;
    }
    if (geteuid() == 0 && !account().drop) {
        *reason = QStringLiteral("running as root, and there is no user \"postgres\" to run "
                                 "the server as");
        return nullptr;
    }
    // Held locally until it has started: if start() throws, the destructor stops the process and
    // removes the folder, and instance() stays empty, so the next call tries again from the
    // beginning.
    std::unique_ptr<TestPostgres> server(new TestPostgres);
    server->start();
    instance() = std::move(server);
    // Stopped when the binary ends normally; a crash stops it through the parent-death signal.
    std::atexit([] { instance().reset(); });
    return instance().get();
}

void TestPostgres::start()
{
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/kds-pg-XXXXXX"));
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder for PostgreSQL");
    m_dir = QFile::decodeName(pattern);
    const Account a = account();
    // mkdtemp() makes the folder accessible to its owner alone, so without this initdb and the
    // server could not work in it after dropping root.
    if (a.drop && chown(pattern.constData(), a.uid, a.gid) != 0)
        throw std::runtime_error("cannot give the temporary folder to the user postgres");
    const QString data = m_dir + QStringLiteral("/data");
    const QString log = m_dir + QStringLiteral("/server.log");
    run({tool("initdb"), "-D", data, "-U", superuser(), "-A", "trust", "-E", "UTF8",
         "--locale=C.UTF-8", "--no-sync"},
        m_dir + QStringLiteral("/initdb.log"));
    // The superuser is trusted; every other login gives its password over TCP.
    writeText(data + QStringLiteral("/pg_hba.conf"),
              QStringLiteral("local all all trust\n"
                             "host all %1 127.0.0.1/32 trust\n"
                             "host all all 127.0.0.1/32 scram-sha-256\n")
                  .arg(superuser()));
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freePort();
        // The server runs in the foreground as a direct child, so m_pid is the postmaster itself
        // and the parent-death signal reaches it. The fsync settings give up crash safety for
        // speed, as the cluster is thrown away.
        m_pid = spawn({tool("postgres"), "-D", data, "-k", m_dir, "-p", QString::number(m_port),
                       "-c", "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c",
                       "synchronous_commit=off", "-c", "full_page_writes=off",
                       // Small, so that the servers of test binaries run side by side fit.
                       "-c", "shared_buffers=16MB", "-c", "max_connections=20"},
                      log, true);
        // Each attempt has its own 60 seconds, on a clock that changes of the system time do not
        // move.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            // The server ended by itself, for instance because its port was taken. waitpid() has
            // reaped it, so the pid is forgotten at once; stop() must not signal a number that may
            // belong to another process by now.
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            // pg_isready exits with 0 once the server accepts connections; any other code means
            // another look in 100 ms.
            if (waitFor(
                    spawn({tool("pg_isready"), "-q", "-h", m_dir, "-p", QString::number(m_port)},
                          m_dir + QStringLiteral("/isready.log"), false))
                == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Does nothing after an early exit, and ends a server that ran out of time before the next
        // one uses the same data folder.
        stop();
    }
    throw std::runtime_error(("PostgreSQL did not start:\n" + tail(log)).toStdString());
}

void TestPostgres::stop()
{
    // The guard matters beyond saving work: kill() with -1 would signal every process the user may
    // signal.
    if (m_pid > 0) {
        // Fast shutdown: open sessions are ended, nothing of the cluster is kept anyway.
        kill(m_pid, SIGINT);
        waitFor(m_pid);
        m_pid = -1;
    }
}

TestPostgres::~TestPostgres()
{
    stop();
    // An empty m_dir means no folder was made, and QDir takes an empty path for the current
    // directory, which must not be deleted.
    if (!m_dir.isEmpty())
        QDir(m_dir).removeRecursively();
}

QString TestPostgres::socketDir() const { return m_dir; }

QString TestPostgres::uri(const QString& database) const
{
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3")
        .arg(superuser())
        .arg(m_port)
        .arg(database);
}

// The handle passed to `work` is valid only during the call; it must not be kept. The inner block
// destroys it before removeDatabase(), and the random name keeps connections apart.
bool TestPostgres::onMaintenanceDatabase(const std::function<void(QSqlDatabase&)>& work,
                                         QString* openError)
{
    const QString name = QStringLiteral("kds-test-pg-") + QUuid::createUuid().toString();
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // libpq takes a host that begins with a slash for a socket folder, so this connection
        // falls under the "local" line of pg_hba.conf and needs no password.
        db.setHostName(m_dir);
        db.setPort(m_port);
        db.setUserName(superuser());
        db.setDatabaseName(QStringLiteral("postgres"));
        opened = db.open();
        if (!opened && openError)
            *openError = db.lastError().text();
        if (opened)
            work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return opened;
}

void TestPostgres::adminStatement(const QString& statement)
{
    QString error;
    onMaintenanceDatabase(
        [&](QSqlDatabase& db) {
            QSqlQuery q(db);
            if (!q.exec(statement))
                error = q.lastError().text();
        },
        &error);
    // Thrown here and not inside the callback, so that the connection is already closed and
    // removed. The same text carries a failure to connect and a failure of the statement.
    if (!error.isEmpty())
        throw std::runtime_error((statement + ": " + error).toStdString());
}

QString TestPostgres::createDatabase()
{
    // The counter is raised first, so the names run t1, t2, t3.
    const QString name = QStringLiteral("t%1").arg(++m_databases);
    adminStatement(QStringLiteral("CREATE DATABASE %1").arg(name));
    return uri(name);
}

// The role has superuser rights, but the trust line of pg_hba.conf names only kds. The first
// matching line decides, and over TCP this login falls through to the one asking for
// scram-sha-256.
void TestPostgres::createPasswordLogin(const QString& login, const QString& password)
{
    // Test values of our own, free of quotes: spliced into the text as a test may.
    adminStatement(
        QStringLiteral("CREATE ROLE \"%1\" LOGIN SUPERUSER PASSWORD '%2'").arg(login, password));
}

QString TestPostgres::openssl()
{
    return QStandardPaths::findExecutable(QStringLiteral("openssl"));
}

QString TestPostgres::enableTls(QString* reason)
{
    const QString cert = m_dir + QStringLiteral("/server.crt");
    if (QFile::exists(cert))
        return cert;
    if (openssl().isEmpty()) {
        *reason = QStringLiteral("openssl is not installed");
        return {};
    }
    const QString key = m_dir + QStringLiteral("/server.key");
    // Made as the server's user, who must own the key.
    run({openssl(), "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
         "/CN=localhost", "-keyout", key, "-out", cert},
        m_dir + QStringLiteral("/openssl.log"));
    // PostgreSQL refuses a private key that other users can read.
    QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    adminStatement(QStringLiteral("ALTER SYSTEM SET ssl_cert_file = '%1'").arg(cert));
    adminStatement(QStringLiteral("ALTER SYSTEM SET ssl_key_file = '%1'").arg(key));
    adminStatement(QStringLiteral("ALTER SYSTEM SET ssl = on"));
    adminStatement(QStringLiteral("SELECT pg_reload_conf()"));
    // The postmaster rereads its settings on its own time; a new session shows when it has.
    for (int attempt = 0; attempt < 600; ++attempt) {
        // Each look is a new connection. 600 looks with 50 ms between them wait for at least 30
        // seconds before giving up.
        if (showSetting(QStringLiteral("ssl")) == QLatin1String("on"))
            return cert;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error(
        ("PostgreSQL did not turn TLS on:\n" + tail(m_dir + QStringLiteral("/server.log")))
            .toStdString());
}

// Empty when the connection or the statement fails, which the wait in enableTls() treats as "not
// yet".
QString TestPostgres::showSetting(const QString& name)
{
    QString value;
    onMaintenanceDatabase([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SHOW ") + name) && q.next())
            value = q.value(0).toString();
    });
    return value;
}

} // namespace kds::test
