/*
 * Decides who may read and write what in a prepared database, through three group roles, grants
 * and row policies that the server itself enforces. createRights runs at preparation and makes the
 * roles, the tables of logins and units and two functions; applyRights runs for each pushed schema
 * and adds the grants, with policies and a trigger on the levels that use those functions.
 * grantLogin and revokeLogin change a login's group and its stored units, which the policies look
 * up when an institution touches figures. The preparation must therefore come first, and a year
 * must be on the server before an institution can be granted.
 */
#include "storage/serverroles.h"

#include "common/kdserror.h"
#include "storage/serverconnection.h"
#include "storage/servercopy.h"
#include "storage/serverlayout.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStringList>

namespace kds::server {

namespace {

// The server cuts longer names silently, which could make two databases share a role.
constexpr int kMaxIdentifierBytes = 63;

// The first two of these names are tables and the last two functions, all in the layout schema and
// all made by createRights.
const QString kLogins = QStringLiteral("logins");
const QString kLoginUnits = QStringLiteral("login_units");
const QString kOwnInstitutions = QStringLiteral("own_institutions");
const QString kTrailLogin = QStringLiteral("trail_login");

// A text literal of a name the program has checked: quotes doubled all the same.
QString literal(const QString& text)
{
    // In SQL a quote inside a literal is written twice: a'b becomes 'a''b'.
    QString out = text;
    out.replace(u'\'', QStringLiteral("''"));
    return u'\'' + out + u'\'';
}

QString rolesList(const QStringList& roles)
{
    QStringList out;
    for (const QString& r : roles)
        out << quoted(r);
    return out.join(QStringLiteral(", "));
}

// Roles belong to the whole server and not to one database, so a role may exist before this
// database knows of it. CREATE ROLE has no IF NOT EXISTS, hence the question beforehand.
bool roleExists(const ServerConnection& server, const QString& role)
{
    return server.scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ?"), {role})
               .toInt()
           > 0;
}

// The privileges and the table go into the statement as they are, so the table must come already
// qualified and quoted; the roles are quoted here.
void grant(const ServerConnection& server, const QString& privileges, const QString& table,
           const QStringList& roles)
{
    server.exec(QStringLiteral("GRANT %1 ON %2 TO %3").arg(privileges, table, rolesList(roles)));
}

// Makes one row policy. The table and the condition are SQL text, with their names quoted by the
// caller.
void policy(const ServerConnection& server, const QString& name, const QString& table,
            const QString& command, const QStringList& roles, const QString& condition)
{
    // USING picks the existing rows a command may see, WITH CHECK the new rows it may leave
    // behind. PostgreSQL rejects a clause that does not fit the command: SELECT and DELETE take
    // USING alone, INSERT takes WITH CHECK alone, UPDATE and ALL take both.
    const bool reads = command == QLatin1String("ALL") || command == QLatin1String("SELECT")
                       || command == QLatin1String("UPDATE") || command == QLatin1String("DELETE");
    const bool writes = command == QLatin1String("ALL") || command == QLatin1String("INSERT")
                        || command == QLatin1String("UPDATE");
    QString statement = QStringLiteral("CREATE POLICY %1 ON %2 FOR %3 TO %4")
                            .arg(quoted(name), table, command, rolesList(roles));
    if (reads)
        statement += QStringLiteral(" USING (%1)").arg(condition);
    if (writes)
        statement += QStringLiteral(" WITH CHECK (%1)").arg(condition);
    server.exec(statement);
}

// Whoever writes an event through whatever client is named by the server, not by the client:
// the trigger overrides any value given. The events pushed from files were written before the
// server, by nobody it knows, and stay unnamed.
void nameTheLogin(const ServerConnection& server, const QString& table)
{
    const QString column = quoted(kTrailLoginColumn);
    // Added without a default, so the events already pushed keep NULL. A default given in this
    // same statement would fill them with the login that runs the push; set separately below, it
    // applies to later rows only.
    server.exec(
        QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 text").arg(table, column));
    server.exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET DEFAULT session_user")
                    .arg(table, column));
    // The function comes from createRights, so the layout must be prepared before a level gets its
    // rights.
    server.exec(QStringLiteral("CREATE TRIGGER kds_trail_login BEFORE INSERT OR UPDATE ON %1 "
                               "FOR EACH ROW EXECUTE FUNCTION %2()")
                    .arg(table, qualified(kLayoutSchema, kTrailLogin)));
}

// The figures of a level: every role but institutions sees all; an institution login only the
// rows of its nodes' subtrees, in the structure of the same year.
void applyLevelRights(const ServerConnection& server, const GroupRoles& roles,
                      const QString& schema, const QString& structure)
{
    // The structure schema is written into the policy as a literal, which ties a level to the tree
    // of its own year. The subquery does not depend on the row, so the server can work it out once
    // for a statement.
    const QString own = QStringLiteral("hospital IN (SELECT %1(%2))")
                            .arg(qualified(kLayoutSchema, kOwnInstitutions), literal(structure));
    const QStringList everyone{roles.admin, roles.centre};
    for (const QString& table : server.tablesOf(schema)) {
        const QString name = qualified(schema, table);
        // A table that is none of these three gives an institution neither a grant nor a policy.
        const bool figures = table == QLatin1String("data");
        const bool trail = table == QLatin1String("figure_changes");
        const bool events = table == kTrailEvents;
        if (events)
            nameTheLogin(server, name);
        // With row security on, a role that no policy names sees no rows whatever its grants say;
        // that is why the administrators and the centre need a policy that is simply true. The
        // owner of a table is exempt by default.
        server.exec(QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(name));
        grant(server, QStringLiteral("SELECT, INSERT, UPDATE, DELETE"), name, everyone);
        policy(server, QStringLiteral("kds_all"), name, QStringLiteral("ALL"), everyone,
               QStringLiteral("true"));
        if (figures) {
            grant(server, QStringLiteral("SELECT, INSERT, UPDATE, DELETE"), name,
                  {roles.institution});
            // For ALL the condition also checks new rows, so an institution can neither add a
            // figure for a hospital outside its subtrees nor move one there.
            policy(server, QStringLiteral("kds_own"), name, QStringLiteral("ALL"),
                   {roles.institution}, own);
        } else if (trail) {
            // The trail is written, never rewritten, by an institution.
            grant(server, QStringLiteral("SELECT, INSERT"), name, {roles.institution});
            // Two policies, one for each granted command. With no grant and no policy for UPDATE
            // and DELETE, a written change stays as it is for an institution.
            policy(server, QStringLiteral("kds_own_read"), name, QStringLiteral("SELECT"),
                   {roles.institution}, own);
            policy(server, QStringLiteral("kds_own_write"), name, QStringLiteral("INSERT"),
                   {roles.institution}, own);
        } else if (events) {
            // An event names no institution, only its changes do: an institution sees the
            // events of its own login.
            grant(server, QStringLiteral("SELECT, INSERT"), name, {roles.institution});
            // session_user is the login that connected, and SET ROLE does not change it, whereas
            // current_user would become the role that was set.
            const QString mine = quoted(kTrailLoginColumn) + QStringLiteral(" = session_user");
            policy(server, QStringLiteral("kds_own_read"), name, QStringLiteral("SELECT"),
                   {roles.institution}, mine);
            // The condition can be true because the trigger has put the login into the row before
            // the server checks the policy.
            policy(server, QStringLiteral("kds_own_write"), name, QStringLiteral("INSERT"),
                   {roles.institution}, QStringLiteral("true"));
        }
    }
}

void applyStructureRights(const ServerConnection& server, const GroupRoles& roles,
                          const QString& schema)
{
    // No row security here: the structure is the same for everybody. The administrators change it,
    // the centre and the institutions only read it.
    for (const QString& table : server.tablesOf(schema)) {
        const QString name = qualified(schema, table);
        grant(server, QStringLiteral("SELECT, INSERT, UPDATE, DELETE"), name, {roles.admin});
        grant(server, QStringLiteral("SELECT"), name, {roles.centre, roles.institution});
    }
}

// Ids the newest year's administration does not know.
QList<qint64> unknownUnits(const ServerConnection& server, const QList<qint64>& units)
{
    QString newest;
    QSqlQuery q = server.exec(QStringLiteral("SELECT nspname FROM pg_namespace"));
    while (q.next()) {
        const auto s = parseSchema(q.value(0).toString());
        // Schemas of levels are passed over, and years are compared as numbers: as texts, 9 would
        // come after 10.
        if (s && !s->level && (newest.isEmpty() || s->yearFolder.toInt() > newest.toInt()))
            newest = s->yearFolder;
    }
    if (newest.isEmpty())
        throw KdsError(QStringLiteral("На сервере %1 нет ни одного года: узлы не проверить")
                           .arg(server.address().shown));
    QList<qint64> unknown;
    // The text is the same for every id, which goes in as a parameter; the schema and the table
    // cannot be parameters and are quoted instead.
    const QString statement =
        QStringLiteral("SELECT count(*) FROM %1 WHERE id = ?")
            .arg(qualified(structureSchema(newest), QStringLiteral("administration")));
    for (qint64 id : units)
        if (server.scalar(statement, {id}).toInt() == 0)
            unknown << id;
    return unknown;
}

QByteArray hmac(const QByteArray& key, const QByteArray& message)
{
    // Qt takes the message first and the key second, the reverse of this function's own order.
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// The server's SCRAM-SHA-256 verifier of the password, made here so that the password itself
// never reaches the server, its log or its statistics of statements.
QString scramVerifier(const QString& password)
{
    // Written into the verifier as well, because the client must repeat the same number of rounds
    // at login.
    constexpr int kIterations = 4096;
    // SASLprep as the client applies it at login, for the passwords people type.
    const QByteArray secret = password.normalized(QString::NormalizationForm_KC).toUtf8();
    // Left uninitialized since the loop fills every byte, with 0 to 255, from the system's
    // generator. A new salt for each call gives the same password a different verifier each time.
    QByteArray salt(16, Qt::Uninitialized);
    for (char& c : salt)
        c = char(QRandomGenerator::system()->bounded(256));
    // The first round of PBKDF2 takes the salt followed by the block number 1 in four bytes. One
    // block is enough, as the key wanted is as long as one SHA-256 result. The length 4 is given
    // because the literal starts with zero bytes and would otherwise be read as empty.
    QByteArray u = hmac(secret, salt + QByteArray("\0\0\0\1", 4));
    QByteArray salted = u;
    // Starts at 1 because the round above is the first: 4095 more make 4096. Each round hashes the
    // result of the one before, and all of them are joined by XOR.
    for (int i = 1; i < kIterations; ++i) {
        u = hmac(secret, u);
        for (int j = 0; j < salted.size(); ++j)
            salted[j] = char(salted[j] ^ u[j]);
    }
    // The server keeps a hash of the client key, enough to check a login but not to perform one.
    // The server key serves the other direction, proving to the client that the server holds the
    // verifier.
    const QByteArray storedKey =
        QCryptographicHash::hash(hmac(salted, "Client Key"), QCryptographicHash::Sha256);
    const QByteArray serverKey = hmac(salted, "Server Key");
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(storedKey.toBase64()),
             QString::fromLatin1(serverKey.toBase64()));
}

void setPassword(const ServerConnection& server, const QString& login, const QString& password)
{
    // An empty password leaves the role as it is, so a new login is then made without one.
    if (password.isEmpty())
        return;
    // ALTER ROLE takes no parameter; the verifier is base64 and '$', ':' only.
    server.exec(QStringLiteral("ALTER ROLE %1 PASSWORD %2")
                    .arg(quoted(login), literal(scramVerifier(password))));
}

} // namespace

QString GroupRoles::of(LoginGroup group) const
{
    // Institution leaves the switch and shares the last return, so a value outside the three also
    // ends in the group with the fewest rights.
    switch (group) {
    case LoginGroup::Admin:
        return admin;
    case LoginGroup::Centre:
        return centre;
    case LoginGroup::Institution:
        break;
    }
    return institution;
}

// These spellings are stored in the table of logins: they must agree with its CHECK in
// createRights and with the comparisons in listLogins.
QString groupName(LoginGroup group)
{
    switch (group) {
    case LoginGroup::Admin:
        return QStringLiteral("admin");
    case LoginGroup::Centre:
        return QStringLiteral("centre");
    case LoginGroup::Institution:
        break;
    }
    return QStringLiteral("institution");
}

GroupRoles groupRoles(const QString& database)
{
    GroupRoles r{database + QStringLiteral("_admin"), database + QStringLiteral("_centre"),
                 database + QStringLiteral("_institution")};
    // The longest suffix is tested, so the two shorter names fit as well. _institution takes 12
    // bytes, which leaves 51 for the database; a Cyrillic letter takes two of them.
    if (r.institution.toUtf8().size() > kMaxIdentifierBytes)
        throw KdsError(QStringLiteral("Имя базы данных \"%1\" слишком длинное для имен ее ролей "
                                      "(не более %2 байт с окончанием _institution)")
                           .arg(database)
                           .arg(kMaxIdentifierBytes));
    return r;
}

void createRights(const ServerConnection& server)
{
    const GroupRoles roles = groupRoles(server.address().database);
    // The roles may remain from an earlier database of the same name, since dropping a database
    // does not drop roles. NOLOGIN makes them groups to belong to, not accounts to connect with.
    for (const QString& role : {roles.admin, roles.centre, roles.institution})
        if (!roleExists(server, role))
            server.exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(quoted(role)));
    const QStringList all{roles.admin, roles.centre, roles.institution};
    // PUBLIC stands for every role of the server. After this a login reaches the schemas through
    // its group's grants.
    server.exec(QStringLiteral("REVOKE ALL ON SCHEMA public FROM PUBLIC"));
    server.exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2")
                    .arg(quoted(kLayoutSchema), rolesList(all)));
    const QString logins = qualified(kLayoutSchema, kLogins);
    const QString units = qualified(kLayoutSchema, kLoginUnits);
    // group is a reserved word of SQL and needs its quotes wherever it is named. The key on login
    // keeps a login in one group at a time.
    server.exec(QStringLiteral("CREATE TABLE %1 (login text PRIMARY KEY, \"group\" text NOT NULL "
                               "CHECK (\"group\" IN ('admin', 'centre', 'institution')))")
                    .arg(logins));
    // Deleting a login takes its units with it, which grantLogin and revokeLogin rely on. The key
    // of both columns is what ON CONFLICT DO NOTHING meets when a unit is given twice.
    server.exec(QStringLiteral("CREATE TABLE %1 (login text NOT NULL REFERENCES %2 ON DELETE "
                               "CASCADE, unit bigint NOT NULL, PRIMARY KEY (login, unit))")
                    .arg(units, logins));
    grant(server, QStringLiteral("SELECT"), qualified(kLayoutSchema, QStringLiteral("layout")),
          all);
    grant(server, QStringLiteral("SELECT"), logins, {roles.admin, roles.centre});
    grant(server, QStringLiteral("SELECT"), units, {roles.admin, roles.centre});
    // Runs as its owner so that an institution need not read the mapping; the schema of the
    // year comes as a value and is quoted by format().
    const QString function = qualified(kLayoutSchema, kOwnInstitutions);
    // Starts from the login's units and adds whatever depends on them: with unit 5 stored, 8 under
    // 5 and 9 under 8, the result is 5, 8 and 9. UNION drops ids already found, so a loop in
    // dependence comes to an end. Within SECURITY DEFINER current_user is the owner, so the login
    // is taken from session_user. The fixed search_path keeps the caller's own path from deciding
    // which objects the names mean.
    server.exec(
        QStringLiteral("CREATE FUNCTION %1(structure text) RETURNS SETOF bigint LANGUAGE plpgsql "
                       "STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$ BEGIN "
                       "RETURN QUERY EXECUTE format('WITH RECURSIVE t(id) AS (SELECT u.unit FROM "
                       "%2 u WHERE u.login = $1 UNION SELECT a.id::bigint FROM %I.administration a "
                       "JOIN t ON a.dependence = t.id) SELECT id FROM t', structure) USING "
                       "session_user::text; END $f$")
            .arg(function, units));
    // A new function may be run by every role until this is taken away; the three groups get it
    // back below.
    server.exec(QStringLiteral("REVOKE ALL ON FUNCTION %1(text) FROM PUBLIC").arg(function));
    // An update puts the old value back, so an event keeps the name of its first writer and a
    // pushed one stays unnamed.
    server.exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SET "
                               "search_path = pg_catalog, pg_temp AS $f$ BEGIN IF TG_OP = 'INSERT' "
                               "THEN NEW.%2 := session_user; ELSE NEW.%2 := OLD.%2; END IF; "
                               "RETURN NEW; END $f$")
                    .arg(qualified(kLayoutSchema, kTrailLogin), quoted(kTrailLoginColumn)));
    server.exec(
        QStringLiteral("GRANT EXECUTE ON FUNCTION %1(text) TO %2").arg(function, rolesList(all)));
}

// Expects the schema with its tables and sequences already in place. The name alone tells a level
// from a structure.
void applyRights(const ServerConnection& server, const QString& schema)
{
    const auto parsed = parseSchema(schema);
    if (!parsed)
        throw KdsError(QStringLiteral("Схема %1 не из разметки конфигурации").arg(schema));
    const GroupRoles roles = groupRoles(server.address().database);
    // Without USAGE on the schema the grants on its tables have no effect.
    server.exec(
        QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2")
            .arg(quoted(schema), rolesList({roles.admin, roles.centre, roles.institution})));
    // USAGE allows nextval, SELECT allows reading the counter, and UPDATE also allows setval,
    // which the other two groups do not get.
    server.exec(QStringLiteral("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA %1 TO %2")
                    .arg(quoted(schema), quoted(roles.admin)));
    // The centre and the institutions insert rows into levels and need the counters there; the
    // tables of a structure they only read.
    if (parsed->level) {
        server.exec(QStringLiteral("GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA %1 TO %2")
                        .arg(quoted(schema), rolesList({roles.centre, roles.institution})));
        applyLevelRights(server, roles, schema, structureSchema(parsed->yearFolder));
    } else {
        applyStructureRights(server, roles, schema);
    }
}

QList<LoginEntry> listLogins(const ServerAddress& address)
{
    const ServerConnection server(address);
    requireLayout(server);
    QList<LoginEntry> out;
    // LEFT JOIN keeps a login that has no units: it comes as one row with a NULL unit. The order
    // by login keeps the rows of one login together, which the loop below depends on.
    QSqlQuery q = server.exec(
        QStringLiteral("SELECT l.login, l.\"group\", u.unit FROM %1 l LEFT JOIN %2 u ON u.login "
                       "= l.login ORDER BY l.login, u.unit")
            .arg(qualified(kLayoutSchema, kLogins), qualified(kLayoutSchema, kLoginUnits)));
    while (q.next()) {
        const QString login = q.value(0).toString();
        // A new entry starts when the name changes: the rows (a, 5), (a, 8), (b, NULL) give a with
        // 5 and 8, and b with none.
        if (out.isEmpty() || out.last().login != login) {
            LoginEntry e;
            e.login = login;
            const QString g = q.value(1).toString();
            // The last case needs no test of its own, as the CHECK of the table admits three
            // values.
            e.group = g == QLatin1String("admin")    ? LoginGroup::Admin
                      : g == QLatin1String("centre") ? LoginGroup::Centre
                                                     : LoginGroup::Institution;
            out << e;
        }
        if (!q.value(2).isNull())
            out.last().units << q.value(2).toLongLong();
    }
    return out;
}

// Gives the login exactly this group and these units in place of what it had. The units count for
// an institution alone and are ignored for the other groups. newPassword is called only when the
// role does not exist yet.
void grantLogin(const ServerAddress& address, const QString& login, LoginGroup group,
                const QList<qint64>& units, const std::function<QString()>& newPassword)
{
    // The limit is in bytes, so 32 Cyrillic letters, 64 bytes in UTF-8, are already too many.
    if (login.isEmpty() || login.toUtf8().size() > kMaxIdentifierBytes)
        throw KdsError(
            QStringLiteral("Имя входа должно быть от 1 до %1 байт").arg(kMaxIdentifierBytes));
    const ServerConnection server(address);
    requireLayout(server);
    const GroupRoles roles = groupRoles(address.database);
    // Otherwise the membership would be given to a whole group, and through it to all of its
    // logins.
    if (login == roles.admin || login == roles.centre || login == roles.institution)
        throw KdsError(QStringLiteral("\"%1\" — групповая роль, а не вход").arg(login));
    // Checked before the transaction, so one wrong id changes nothing and the message can name all
    // the wrong ones together.
    if (group == LoginGroup::Institution) {
        const QList<qint64> unknown = unknownUnits(server, units);
        if (!unknown.isEmpty()) {
            QStringList ids;
            for (qint64 id : unknown)
                ids << QString::number(id);
            throw KdsError(QStringLiteral("Нет узлов администрации с кодами %1: права не изменены")
                               .arg(ids.join(QStringLiteral(", "))));
        }
    }
    ServerTransaction tx(server);
    // A role that exists keeps its password, as it may serve other databases of the same server.
    // The password is asked for after the checks above, so nobody types one for a grant that they
    // refuse.
    if (!roleExists(server, login)) {
        server.exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(quoted(login)));
        setPassword(server, login, newPassword ? newPassword() : QString());
    }
    // Revoking a membership the login does not have is no error in PostgreSQL, so the other two
    // groups are taken away without asking which one it had.
    for (LoginGroup g : {LoginGroup::Admin, LoginGroup::Centre, LoginGroup::Institution})
        if (g != group)
            server.exec(
                QStringLiteral("REVOKE %1 FROM %2").arg(quoted(roles.of(g)), quoted(login)));
    server.exec(QStringLiteral("GRANT %1 TO %2").arg(quoted(roles.of(group)), quoted(login)));
    const QString logins = qualified(kLayoutSchema, kLogins);
    // The cascade removes the old units too. A login that moves from institution to centre keeps
    // none, and one that stays gets just the new list.
    server.exec(QStringLiteral("DELETE FROM %1 WHERE login = ?").arg(logins), {login});
    server.exec(QStringLiteral("INSERT INTO %1 (login, \"group\") VALUES (?, ?)").arg(logins),
                {login, groupName(group)});
    // A unit given twice, as in 5, 5, is stored once.
    if (group == LoginGroup::Institution)
        for (qint64 id : units)
            server.exec(QStringLiteral("INSERT INTO %1 (login, unit) VALUES (?, ?) ON CONFLICT "
                                       "DO NOTHING")
                            .arg(qualified(kLayoutSchema, kLoginUnits)),
                        {login, id});
    tx.commit();
}

// Takes away the login's rights in this database but leaves the role on the server, where other
// databases may still use it.
void revokeLogin(const ServerAddress& address, const QString& login)
{
    const ServerConnection server(address);
    requireLayout(server);
    const GroupRoles roles = groupRoles(address.database);
    const QString logins = qualified(kLayoutSchema, kLogins);
    if (server
            .scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE login = ?").arg(logins), {login})
            .toInt()
        == 0)
        throw KdsError(
            QStringLiteral("У входа \"%1\" нет прав в базе данных %2").arg(login, address.shown));
    ServerTransaction tx(server);
    // The role may have been dropped on the server while its row stayed. REVOKE would then fail,
    // so only the row is removed, and its units with it.
    if (roleExists(server, login))
        for (const QString& role : {roles.admin, roles.centre, roles.institution})
            server.exec(QStringLiteral("REVOKE %1 FROM %2").arg(quoted(role), quoted(login)));
    server.exec(QStringLiteral("DELETE FROM %1 WHERE login = ?").arg(logins), {login});
    tx.commit();
}

} // namespace kds::server
