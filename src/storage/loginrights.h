#pragma once

#include "storage/serverroles.h"

#include <QSet>
#include <QSqlDatabase>
#include <QString>

namespace kds {

class Store;

// What the login of the working configuration may do. On a server the server decides (the
// group roles of serverroles.h and the nodes of an institution login); the program only
// follows, so that nobody is offered an entry the server would refuse. A folder configuration
// allows everything, the administrative mode being guarded by the local password.
class LoginRights {
public:
    // The things the program offers or withholds as a whole.
    enum class Right {
        ChangeStructure, // forms, tables, controls, the administrative tree, types, levels
        WorkOnReports,   // summary reports, the Ф47 report, summation into report levels
        AdminMode,       // the administrative mode
    };

    // A folder configuration: everything.
    LoginRights() = default;
    // Reads the rights of the connection's login from the server; `structure` is a connection
    // of the store to the structure of `year`. On a folder store: everything.
    static LoginRights read(const Store& store, const QSqlDatabase& structure, int year);
    // The rights of a login already known (the tests build windows with them).
    static LoginRights ofServerLogin(const QString& login, server::LoginGroup group,
                                     const QSet<qint64>& institutions = {});

    bool onServer() const { return m_onServer; }
    const QString& login() const { return m_login; }
    server::LoginGroup group() const { return m_group; }
    // The ids an institution login works in: its nodes and their subtrees.
    const QSet<qint64>& institutions() const { return m_institutions; }

    bool may(Right right) const;
    // An institution login works in its own institutions only.
    bool mayWorkOnUnit(qint64 unitId) const;
    // The administrative mode goes on without the local password: the server has said.
    bool adminModeWithoutPassword() const;
    // Why the login may not (a text for tooltips and messages); empty when it may.
    QString refusal(Right right) const;
    QString unitRefusal(qint64 unitId) const;

private:
    bool m_onServer = false;
    QString m_login;
    server::LoginGroup m_group = server::LoginGroup::Admin;
    QSet<qint64> m_institutions;
};

} // namespace kds
