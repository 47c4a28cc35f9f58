#pragma once

#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <sys/types.h>

class QSqlDatabase;

namespace kds::test {

// A real PostgreSQL server of the test binary's own: a cluster made by initdb in a temporary
// folder, listening on a Unix socket in that folder and on a free TCP port of 127.0.0.1 only.
// It starts at the first use and stops, with the folder removed, when the binary ends; it is a
// child that the kernel stops too when the binary dies, so no server outlives a crashed test.
// As root it runs as the unprivileged user "postgres", which owns the folder.
class TestPostgres {
public:
    // The server of this binary, started on the first call. Null when PostgreSQL or the QPSQL
    // driver is not installed here, with the reason; a server that is installed but does not
    // start is a failure, thrown as std::runtime_error.
    static TestPostgres* shared(QString* reason);

    ~TestPostgres();
    TestPostgres(const TestPostgres&) = delete;
    TestPostgres& operator=(const TestPostgres&) = delete;

    int port() const { return m_port; }
    QString socketDir() const;
    // The superuser that connects without a password, over TCP and the socket.
    static QString superuser();
    // Over TCP: postgresql://kds@127.0.0.1:<port>/<database>.
    QString uri(const QString& database) const;
    // A new empty database, its name unique within the binary; returns its URI.
    QString createDatabase();
    // A login that must give its password over TCP (the superuser's trust does not apply).
    void createPasswordLogin(const QString& login, const QString& password);

    // Turns TLS on with a self-signed certificate for "localhost" made in the server's folder;
    // returns that certificate, the root that verifies the server. Empty, with the reason, when
    // openssl is not installed.
    QString enableTls(QString* reason);
    // The openssl program, or an empty text.
    static QString openssl();

    // True when a missing PostgreSQL must fail the test instead of skipping it (CI sets
    // KDS_REQUIRE_POSTGRES=1, where scripts/install-deps has installed it).
    static bool required();

private:
    TestPostgres() = default;
    void start();
    void stop();
    // Runs `work` on a superuser's connection to the maintenance database; false (with the
    // reason in openError) when the connection does not open.
    bool onMaintenanceDatabase(const std::function<void(QSqlDatabase&)>& work,
                               QString* openError = nullptr);
    void adminStatement(const QString& statement);
    QString showSetting(const QString& name);

    QString m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
    int m_databases = 0;
};

} // namespace kds::test

// Puts the binary's server into `server`, or skips the test with the reason when PostgreSQL is
// not installed (fails instead where it is required).
#define KDS_USE_TEST_POSTGRES(server)                                                              \
    QString server##Reason;                                                                        \
    kds::test::TestPostgres* server = kds::test::TestPostgres::shared(&server##Reason);            \
    if (!server) {                                                                                 \
        if (kds::test::TestPostgres::required())                                                   \
            FAIL() << "KDS_REQUIRE_POSTGRES is set, but " << server##Reason.toStdString();         \
        GTEST_SKIP() << server##Reason.toStdString();                                              \
    }
