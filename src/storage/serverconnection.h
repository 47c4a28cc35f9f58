#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace kds::server {

// A libpq connection URI (postgresql://[user[:password]@]host[:port]/dbname?param=value...)
// taken apart for the QPSQL driver. The password, when the URI holds one, stays in memory and
// is never shown: libpq's ~/.pgpass and PGPASSWORD are the ways to give it.
struct ServerAddress {
    QString host; // a name, an address or the folder of a Unix socket
    int port = -1;
    QString database;
    QString user;
    QString password;
    QString options; // the other parameters in conninfo form, for the driver
    QString sslMode; // libpq's sslmode, empty when the URI gives none
    QString shown;   // the URI without its password, to name the server in messages

    static bool isUri(const QString& text);
    // A Unix socket or this machine by its loopback name: nothing crosses a network.
    bool isLocal() const;
    // libpq's modes that refuse a connection without TLS.
    bool requiresTls() const;
    // Throws KdsError for a text that is not such a URI or names no database.
    static ServerAddress parse(const QString& uri);
    bool operator==(const ServerAddress&) const = default;
};

// Opens a QPSQL connection of that name to the server, replacing one of that name. Without a
// password in the address, the one typed for that server in this run is given. Failures
// throw KdsError in Russian with the server's own message after it, the password taken out.
QSqlDatabase openNamed(const QString& connectionName, const ServerAddress& address);

// The warning that a server across a network is reached without TLS: the text the first time
// such a server is named in this run, empty afterwards and for a local or protected server.
QString unprotectedConnectionWarning(const ServerAddress& address);

// A named QPSQL connection, closed when the object goes. Failures throw KdsError in Russian
// with the server's own message after it.
class ServerConnection {
public:
    explicit ServerConnection(const ServerAddress& address);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    const QSqlDatabase& db() const { return m_db; }
    const ServerAddress& address() const { return m_address; }

    QSqlQuery exec(const QString& statement, const QVariantList& values = {}) const;
    // Prepared once on the server for statements run many times with run().
    QSqlQuery prepare(const QString& statement) const;
    void run(QSqlQuery& query, const QVariantList& values) const;
    QVariant scalar(const QString& statement, const QVariantList& values = {}) const;
    bool schemaExists(const QString& schema) const;
    // The tables of a schema by name.
    QStringList tablesOf(const QString& schema) const;
    // The message of a failure of this server, the password taken out.
    QString failure(const QString& serverText) const;

private:
    [[noreturn]] void fail(const QSqlQuery& query) const;

    ServerAddress m_address;
    QString m_name;
    QSqlDatabase m_db;
};

// One transaction of the server: rolled back unless commit() is reached.
class ServerTransaction {
public:
    // readOnlySnapshot: every read sees the same moment (repeatable read, read only).
    explicit ServerTransaction(const ServerConnection& connection, bool readOnlySnapshot = false);
    ~ServerTransaction();
    ServerTransaction(const ServerTransaction&) = delete;
    ServerTransaction& operator=(const ServerTransaction&) = delete;
    void commit();

private:
    const ServerConnection& m_connection;
    bool m_active = false;
};

} // namespace kds::server
