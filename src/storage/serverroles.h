#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Who may change what on a central database: three group roles of the database's own, the
// logins in them, the administrative nodes of institution logins, and the privileges and
// row-level security policies of every schema of the layout.
namespace kds::server {

struct ServerAddress;
class ServerConnection;

enum class LoginGroup { Admin, Centre, Institution };

// The group roles of a database, named after it, since several databases share one server.
struct GroupRoles {
    QString admin;
    QString centre;
    QString institution;
    QString of(LoginGroup group) const;
};
// Throws KdsError when the names would exceed the server's identifier length.
GroupRoles groupRoles(const QString& database);

// The roles, the mapping tables and the function that gives a login its institutions; runs in
// the transaction of prepareServer.
void createRights(const ServerConnection& server);

// The privileges and policies of one schema of the layout; push calls it for every schema it
// creates, so that a year or a level added later is closed as the others are.
void applyRights(const ServerConnection& server, const QString& schema);

struct LoginEntry {
    QString login;
    LoginGroup group = LoginGroup::Institution;
    QList<qint64> units; // institution logins only
};

QList<LoginEntry> listLogins(const ServerAddress& address);

// Puts the login into the group (out of the others), creating it when the server has no such
// role; newPassword is asked only then, an empty text meaning no password. Unit ids must be
// nodes of the newest year's administration; nothing changes otherwise.
void grantLogin(const ServerAddress& address, const QString& login, LoginGroup group,
                const QList<qint64>& units, const std::function<QString()>& newPassword);

// Takes the login out of every group of the database and forgets its nodes; the role itself
// stays, since it may belong to other databases of the server.
void revokeLogin(const ServerAddress& address, const QString& login);

QString groupName(LoginGroup group);

} // namespace kds::server
