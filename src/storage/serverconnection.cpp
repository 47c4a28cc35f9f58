/*
 * Takes a PostgreSQL URI apart, opens QPSQL connections from the parts, and runs statements and
 * transactions on them. ServerAddress::parse fills the fields that openNamed hands to the driver,
 * and ServerConnection owns one such connection under its own name. The `shown` form of the
 * address names the server in messages and is also the key under which a typed password is looked
 * up. Statement errors from ServerConnection end in fail(), which masks the password and throws
 * KdsError. ServerTransaction works through a ServerConnection it only refers to, so the
 * connection must outlive it.
 */
#include "storage/serverconnection.h"

#include "common/kdserror.h"
#include "storage/serverpasswords.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

namespace kds::server {

namespace {

// A value in libpq's keyword='value' form.
QString conninfoValue(QString value)
{
    // Backslashes go first: in the other order the backslash added before a quote would be doubled
    // and the quote would end the value early. The text it's becomes 'it\'s'.
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + value + u'\'';
}

[[noreturn]] void badUri(const QString& why)
{
    throw KdsError(QStringLiteral("Неверный адрес сервера: %1. Адрес пишется так: "
                                  "postgresql://пользователь@сервер:порт/база")
                       .arg(why));
}

QString serverText(const QSqlError& error)
{
    // An error raised on the client side may carry no server text; the general text stands in
    // then.
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

} // namespace

bool ServerAddress::isUri(const QString& text)
{
    return text.startsWith(QLatin1String("postgresql://"))
           || text.startsWith(QLatin1String("postgres://"));
}

ServerAddress ServerAddress::parse(const QString& uri)
{
    if (!isUri(uri))
        badUri(QStringLiteral("нужен адрес postgresql://"));
    const QUrl url(uri, QUrl::StrictMode);
    // Named without the password from here on, whatever fails.
    ServerAddress a;
    a.shown = url.isValid() ? url.toString(QUrl::RemovePassword) : QStringLiteral("postgresql://…");
    if (!url.isValid())
        badUri(a.shown);
    a.host = url.host();
    // -1 marks a URI without a port; openNamed then sets none and the driver's default applies.
    a.port = url.port(-1);
    a.user = url.userName(QUrl::FullyDecoded);
    a.password = url.password(QUrl::FullyDecoded);
    // The path keeps its leading slash, so "/main" gives "main". An empty path gives an empty
    // name, which is refused below unless dbname supplies one.
    a.database = url.path(QUrl::FullyDecoded).mid(1);
    static const QRegularExpression keyword(QStringLiteral("^[a-z_]+$"));
    QStringList options;
    // Parameters are read after the main part of the URI and override it: with ?host=/run/pg the
    // host before the path is dropped. Of a repeated host, port, dbname or user the last one
    // counts.
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("host")) {
            a.host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            a.port = value.toInt(&ok);
            if (!ok)
                badUri(QStringLiteral("порт \"%1\" не число").arg(value));
        } else if (key == QLatin1String("dbname")) {
            a.database = value;
        } else if (key == QLatin1String("user")) {
            a.user = value;
        } else if (key == QLatin1String("password")) {
            a.password = value;
        } else if (key == QLatin1String("sslmode")) {
            // Kept twice: the field answers requiresTls() and picks the error text in openNamed,
            // the option is what reaches libpq.
            a.sslMode = value;
            options << key + u'=' + conninfoValue(value);
        } else if (!keyword.match(key).hasMatch() || value.contains(u';')) {
            // The driver splits its options at ';'.
            badUri(QStringLiteral("параметр \"%1\"").arg(key));
        } else {
            options << key + u'=' + conninfoValue(value);
        }
    }
    // Only the first slash was cut off, so a path such as "/a/b" arrives here as "a/b" and is
    // refused.
    if (a.database.isEmpty() || a.database.contains(u'/'))
        badUri(QStringLiteral("не указана база данных (%1)").arg(a.shown));
    a.options = options.join(u';');
    if (!a.password.isEmpty()) {
        // RemovePassword strips only the user:password part, so a password given as a query
        // parameter has to be taken out of the query separately.
        QUrl shown(url);
        QUrlQuery query(shown);
        query.removeAllQueryItems(QStringLiteral("password"));
        shown.setQuery(query);
        a.shown = shown.toString(QUrl::RemovePassword);
    }
    return a;
}

bool ServerAddress::isLocal() const
{
    // With no host libpq uses its default, and a host beginning with a slash is a socket folder.
    return host.isEmpty() || host.startsWith(u'/') || host == QLatin1String("localhost")
           || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

bool ServerAddress::requiresTls() const
{
    // The weaker modes, such as prefer, may fall back to a plain connection, so they count as
    // unprotected, as does an address without sslmode.
    return sslMode == QLatin1String("require") || sslMode == QLatin1String("verify-ca")
           || sslMode == QLatin1String("verify-full");
}

QSqlDatabase openNamed(const QString& connectionName, const ServerAddress& address)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        throw KdsError(QStringLiteral("Нет драйвера PostgreSQL для Qt (пакет libqt6sql6-psql): "
                                      "сервер %1 недоступен")
                           .arg(address.shown));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(address.host);
    if (address.port > 0)
        db.setPort(address.port);
    db.setDatabaseName(address.database);
    db.setUserName(address.user);
    // The address's own password wins. Otherwise the lookup uses `shown`, so a password must have
    // been remembered under exactly that text; the result may be empty.
    const QString password =
        address.password.isEmpty() ? rememberedPassword(address.shown) : address.password;
    db.setPassword(password);
    db.setConnectOptions(address.options);
    if (!db.open()) {
        // The error belongs to the connection, so its text is taken before the handle is dropped
        // below.
        QString text = serverText(db.lastError());
        if (!address.sslMode.isEmpty()
            && (text.contains(QLatin1String("certificate")) || text.contains(QLatin1String("SSL"))))
            text = QStringLiteral("защищенное соединение не установлено, сертификат сервера не "
                                  "подтвержден (проверьте sslrootcert и имя сервера в адресе): ")
                   + text;
        // Qt wants no handle left on a connection when it is removed, so this one is emptied
        // first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        QString message =
            QStringLiteral("Не удается подключиться к серверу %1: %2").arg(address.shown, text);
        // An empty search text would match at every position and fill the message with asterisks.
        if (!password.isEmpty())
            message.replace(password, QStringLiteral("***"));
        throw KdsError(message);
    }
    // Id lists reach a statement as one bound JSON text. A plan made once for any value (the
    // server's own after a prepared statement's fifth run) cannot know how many ids they hold
    // and reads the figures the slow way, tens of times slower than a plan of the run's values.
    QSqlQuery plans(db);
    if (!plans.exec(QStringLiteral("SET plan_cache_mode TO force_custom_plan"))) {
        const QString text = serverText(plans.lastError());
        // The query also holds on to the connection, so it is released along with the handle
        // before the removal.
        plans = QSqlQuery();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw KdsError(
            QStringLiteral("Не удается подключиться к серверу %1: %2").arg(address.shown, text));
    }
    return db;
}

QString unprotectedConnectionWarning(const ServerAddress& address)
{
    // Whoever listens on the network reads the logins' passwords and the figures: said once
    // a run, however many times the program connects.
    static QMutex mutex;
    // One flag for the whole program, not one per server: a second unprotected server gets no
    // warning of its own.
    static bool warned = false;
    // Tested before the flag, so a local or protected address does not use up the single warning.
    if (address.isLocal() || address.requiresTls())
        return {};
    // The lock makes test and set one step, so two threads connecting together cannot both get the
    // text.
    const QMutexLocker locker(&mutex);
    if (warned)
        return {};
    warned = true;
    return QStringLiteral("Внимание: соединение с сервером %1 не защищено TLS; укажите "
                          "в адресе sslmode=verify-full и sslrootcert=сертификат")
        .arg(address.shown);
}

// The UUID gives each object its own connection name; with a shared name a second object would
// replace the first one's connection. If openNamed throws, the destructor does not run, but
// openNamed has by then removed the name itself.
ServerConnection::ServerConnection(const ServerAddress& address)
    : m_address(address), m_name(QStringLiteral("server-") + QUuid::createUuid().toString())
{
    m_db = openNamed(m_name, m_address);
}

ServerConnection::~ServerConnection()
{
    // Close, drop the handle, then remove the name, in this order. Copies taken through db() must
    // be gone by now as well.
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

// Finds the password the same way openNamed does, so that the one sent to the server is the one
// masked.
QString ServerConnection::failure(const QString& text) const
{
    QString out = text;
    const QString password =
        m_address.password.isEmpty() ? rememberedPassword(m_address.shown) : m_address.password;
    if (!password.isEmpty())
        out.replace(password, QStringLiteral("***"));
    return out;
}

QSqlQuery ServerConnection::exec(const QString& statement, const QVariantList& values) const
{
    // The driver prepares on the server, which takes no definitions: those run as they are.
    if (!values.isEmpty()) {
        QSqlQuery query = prepare(statement);
        run(query, values);
        return query;
    }
    // Forward only lets the driver avoid holding the whole result. Rows are read once, in order,
    // and should be read before another statement runs on this connection.
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(statement))
        fail(query);
    return query;
}

QSqlQuery ServerConnection::prepare(const QString& statement) const
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        fail(query);
    return query;
}

void ServerConnection::run(QSqlQuery& query, const QVariantList& values) const
{
    // Values go by position: the first one fills the first ? of the statement.
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!query.exec())
        fail(query);
}

void ServerConnection::fail(const QSqlQuery& query) const
{
    throw KdsError(failure(QStringLiteral("Ошибка на сервере %1: %2")
                               .arg(m_address.shown, serverText(query.lastError()))));
}

QVariant ServerConnection::scalar(const QString& statement, const QVariantList& values) const
{
    QSqlQuery query = exec(statement, values);
    // No row gives an invalid QVariant, whose toInt() is 0, just as for a NULL value; callers who
    // must tell them apart need another query.
    return query.next() ? query.value(0) : QVariant();
}

bool ServerConnection::schemaExists(const QString& schema) const
{
    // The name is compared as a bound value, so it is given unquoted and its case matters.
    return scalar(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = ?"), {schema})
               .toInt()
           > 0;
}

QStringList ServerConnection::tablesOf(const QString& schema) const
{
    QStringList tables;
    // Views are not listed, and a schema that does not exist gives an empty list rather than an
    // error.
    QSqlQuery q = exec(
        QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = ? ORDER BY tablename"),
        {schema});
    while (q.next())
        tables << q.value(0).toString();
    return tables;
}

// Transactions do not nest: PostgreSQL answers a second BEGIN with a mere warning, and the inner
// object's commit or rollback would end the outer transaction.
ServerTransaction::ServerTransaction(const ServerConnection& connection, bool readOnlySnapshot)
    : m_connection(connection)
{
    m_connection.exec(readOnlySnapshot
                          ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")
                          : QStringLiteral("BEGIN"));
    m_active = true;
}

ServerTransaction::~ServerTransaction()
{
    if (!m_active)
        return;
    // An exception leaving a destructor would end the program, notably while another KdsError is
    // already unwinding the stack.
    try {
        m_connection.exec(QStringLiteral("ROLLBACK"));
    } catch (const KdsError&) {
        // The server rolls back an open transaction when the connection closes.
    }
}

void ServerTransaction::commit()
{
    // Cleared before COMMIT is sent: if the COMMIT fails, the exception goes to the caller and the
    // destructor sends no ROLLBACK after it.
    m_active = false;
    m_connection.exec(QStringLiteral("COMMIT"));
}

} // namespace kds::server
