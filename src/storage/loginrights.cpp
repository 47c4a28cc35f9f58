/*
 * Works out what a login may do and words the reason when it may not. read() asks the server for
 * the login's group, and for an institution its nodes, then hands both to ofServerLogin(). The
 * checks answer from those stored values without a query, so a change of roles shows only after
 * another read(). The refusal texts ask the same checks first and so cannot disagree with them.
 */
#include "storage/loginrights.h"

#include "storage/serverlayout.h"
#include "storage/sql.h"
#include "storage/store.h"

#include <QSqlQuery>

namespace kds {

namespace {

using server::LoginGroup;

// session_user is the login that connected, whatever role was set since. The cast settles the type
// of the placeholder, as pg_has_role also has forms that take a role's oid. PostgreSQL raises an
// error for a role that does not exist.
bool isMember(const QSqlDatabase& db, const QString& role)
{
    return sql::scalar(
               db, QStringLiteral("SELECT pg_has_role(session_user, CAST(? AS text), 'MEMBER')"),
               {role})
        .toBool();
}

// The nodes of the login and everything below them, as the server's policies see them.
QSet<qint64> ownInstitutions(const QSqlDatabase& db, int year)
{
    QSqlQuery q = sql::exec(
        db,
        QStringLiteral("SELECT own FROM %1(CAST(? AS text)) AS own")
            .arg(server::qualified(server::kLayoutSchema, QStringLiteral("own_institutions"))),
        {server::structureSchema(QString::number(year))});
    QSet<qint64> ids;
    while (sql::next(q))
        ids.insert(q.value(0).toLongLong());
    return ids;
}

QString groupWord(LoginGroup group)
{
    // There is no default, so a compiler can warn when a new group is not handled.
    switch (group) {
    case LoginGroup::Admin:
        return QStringLiteral("администратор");
    case LoginGroup::Centre:
        return QStringLiteral("центр");
    case LoginGroup::Institution:
        break;
    }
    return QStringLiteral("учреждение");
}

} // namespace

LoginRights LoginRights::read(const Store& store, const QSqlDatabase& structure, int year)
{
    if (!store.isServer())
        return {};
    const server::GroupRoles roles = server::groupRoles(store.address().database);
    const QString login = sql::scalar(structure, QStringLiteral("SELECT session_user")).toString();
    // A superuser counts as a member of every role: an administrator, as the server treats it.
    if (isMember(structure, roles.admin))
        return ofServerLogin(login, LoginGroup::Admin);
    // Asked from the widest group down, the first match winning: a login in both the centre and
    // the institution group gets the centre's rights.
    if (isMember(structure, roles.centre))
        return ofServerLogin(login, LoginGroup::Centre);
    // A login in no group of this database is given nothing: the server would refuse it all.
    const QSet<qint64> own =
        isMember(structure, roles.institution) ? ownInstitutions(structure, year) : QSet<qint64>{};
    // With an empty set both may() and mayWorkOnUnit() answer false to everything.
    return ofServerLogin(login, LoginGroup::Institution, own);
}

LoginRights LoginRights::ofServerLogin(const QString& login, server::LoginGroup group,
                                       const QSet<qint64>& institutions)
{
    LoginRights r;
    r.m_onServer = true;
    r.m_login = login;
    r.m_group = group;
    r.m_institutions = group == LoginGroup::Institution ? institutions : QSet<qint64>{};
    return r;
}

bool LoginRights::may(Right right) const
{
    if (!m_onServer || m_group == LoginGroup::Admin)
        return true;
    // Past this point the login is of the centre or an institution; of the three rights only the
    // work on reports is left, and only for the centre.
    switch (right) {
    case Right::ChangeStructure:
    case Right::AdminMode:
        return false;
    case Right::WorkOnReports:
        break;
    }
    return m_group == LoginGroup::Centre;
}

bool LoginRights::mayWorkOnUnit(qint64 unitId) const
{
    return !m_onServer || m_group != LoginGroup::Institution || m_institutions.contains(unitId);
}

// The test for a server matters: the group of a folder configuration is Admin by default, yet
// there the password is still asked.
bool LoginRights::adminModeWithoutPassword() const
{
    return m_onServer && m_group == LoginGroup::Admin;
}

QString LoginRights::refusal(Right right) const
{
    if (may(right))
        return {};
    const QString who = QStringLiteral("вход «%1» (%2)").arg(m_login, groupWord(m_group));
    // The reports text speaks of the login's own institutions because only an institution login
    // gets that far: the centre has this right.
    switch (right) {
    case Right::ChangeStructure:
        return QStringLiteral("Недостаточно прав: %1 не может изменять формы, контроли, "
                              "административную структуру и уровни отчета — это право "
                              "администраторов базы данных")
            .arg(who);
    case Right::WorkOnReports:
        return QStringLiteral("Недостаточно прав: %1 работает только с данными своих "
                              "учреждений; сводные отчеты и суммирование подотчетов ему "
                              "недоступны")
            .arg(who);
    case Right::AdminMode:
        break;
    }
    return QStringLiteral("Недостаточно прав: %1 не входит в группу администраторов базы "
                          "данных; административный режим недоступен")
        .arg(who);
}

QString LoginRights::unitRefusal(qint64 unitId) const
{
    if (mayWorkOnUnit(unitId))
        return {};
    return QStringLiteral("Недостаточно прав: вход «%1» (%2) работает только с данными своих "
                          "учреждений")
        .arg(m_login, groupWord(m_group));
}

} // namespace kds
