/*
 * Manages a configuration kept on a database server: preparing the database, copying a
 * configuration there and back, and listing, granting and revoking logins. The command takes the
 * action word and hands over to one handler. Handlers get their address through checkedAddress,
 * directly or by way of addressOf, so the warning about an unprotected connection comes before any
 * server work. Push and pull share runCopy for progress, timing and the summary counts.
 */
#include "cli/clicommands.h"
#include "cli/cliprogress.h"
#include "cli/clisecret.h"
#include "cli/cliserver.h"

#include "common/kdserror.h"
#include "storage/serverconnection.h"
#include "storage/servercopy.h"
#include "storage/serverroles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kds::cli {

namespace {

// Parses and warns in one step, so that a handler cannot obtain an address here without the
// warning check.
server::ServerAddress checkedAddress(CliContext& ctx, const QString& uri)
{
    server::ServerAddress address = server::ServerAddress::parse(uri);
    warnIfUnprotected(ctx, address);
    return address;
}

// The server: --base when it names one, else the next word of the command.
server::ServerAddress addressOf(CliContext& ctx)
{
    // The address word is consumed only when --base is not a server address, so the position of
    // the words after it shifts. For pull the folder is the second word without such a base and
    // the first word with it.
    return checkedAddress(ctx, server::ServerAddress::isUri(ctx.base)
                                   ? ctx.base
                                   : ctx.args.positional(QStringLiteral("адрес сервера")));
}

// Runs a push or a pull with the progress line; returns what it moved, for the closing line.
QString runCopy(CliContext& ctx,
                const std::function<server::CopySummary(const server::CopyProgress&)>& copy,
                server::CopySummary& s)
{
    // Local to this function, so the progress line object is gone before the caller prints its
    // closing line.
    CliProgress progress(ctx);
    QElapsedTimer timer;
    timer.start();
    // The summary goes out through s because callers also need fields that the text leaves out,
    // such as the configuration name in pull.
    s = copy([&progress](const QString& item, int done, int total) {
        progress.update(done, total, item);
    });
    return QStringLiteral("лет %1, баз данных %2, таблиц %3, строк %4, %5 мс")
        .arg(s.years)
        .arg(s.files)
        .arg(s.tables)
        .arg(s.rows)
        .arg(timer.elapsed());
}

// Without --name the configuration is named after the database in the address.
int init(CliContext& ctx)
{
    const auto name = ctx.args.option(QStringLiteral("name"));
    const server::ServerAddress address = addressOf(ctx);
    ctx.args.finish();
    const QString configName = name.value_or(address.database);
    server::prepareServer(address, configName);
    ctx.out << QStringLiteral("База данных %1 подготовлена для конфигурации \"%2\"")
                   .arg(address.shown, configName)
            << Qt::endl;
    return kDone;
}

// Here --base is the source folder, so a server address in it is refused and the target has to
// come as a word. That is why addressOf, which would accept the base as the target, is not used.
int push(CliContext& ctx)
{
    if (server::ServerAddress::isUri(ctx.base))
        throw KdsError(QStringLiteral("Для server push --base указывает папку конфигурации, "
                                      "адрес сервера пишется после команды"));
    const server::ServerAddress address =
        checkedAddress(ctx, ctx.args.positional(QStringLiteral("адрес сервера")));
    ctx.args.finish();
    // Has to pass before resolveBase() supplies the folder to copy from.
    ctx.requireFolder(QStringLiteral("server push"));
    pushWithReport(ctx, ctx.resolveBase(), address);
    return kDone;
}

// The reverse of push: the server may come from --base, and the folder word names where the copy
// goes. The closing line shows that folder as an absolute path.
int pull(CliContext& ctx)
{
    const server::ServerAddress address = addressOf(ctx);
    const QString dir = ctx.args.positional(QStringLiteral("папка"));
    ctx.args.finish();
    server::CopySummary s;
    const QString counts = runCopy(
        ctx,
        [&](const auto& progress) { return server::pullConfiguration(address, dir, progress); }, s);
    ctx.out << QStringLiteral("Конфигурация \"%1\" скопирована с сервера %2 в папку %3: %4")
                   .arg(s.name, address.shown, QDir::toNativeSeparators(QDir(dir).absolutePath()),
                        counts)
            << Qt::endl;
    return kDone;
}

// Keeps the order of first appearance and drops repeats: "12, 15,12" gives 12 and 15. An empty
// piece is not a number, so "12,,15" throws.
QList<qint64> unitIds(const QString& text)
{
    QList<qint64> ids;
    for (const QString& part : text.split(u',')) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (!ok)
            throw KdsError(QStringLiteral("Код узла \"%1\" не число").arg(part));
        if (!ids.contains(id))
            ids << id;
    }
    return ids;
}

// Inverse of unitIds for display: ids 12 and 15 become "12,15".
QString unitsText(const QList<qint64>& units)
{
    QStringList out;
    for (qint64 id : units)
        out << QString::number(id);
    return out.join(u',');
}

// JSON writes the units of each login, as an empty array if there are none. The text form adds the
// units column only for the institution group, so other lines have two columns.
int users(CliContext& ctx)
{
    const server::ServerAddress address = addressOf(ctx);
    ctx.args.finish();
    const QList<server::LoginEntry> logins = server::listLogins(address);
    if (ctx.json) {
        QJsonArray out;
        for (const server::LoginEntry& e : logins) {
            QJsonArray units;
            for (qint64 id : e.units)
                units.append(id);
            out.append(QJsonObject{
                {"login", e.login}, {"group", server::groupName(e.group)}, {"units", units}});
        }
        ctx.out << QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Indented));
        return kDone;
    }
    for (const server::LoginEntry& e : logins) {
        QString line = e.login + u'\t' + server::groupName(e.group);
        if (e.group == server::LoginGroup::Institution)
            line += u'\t' + unitsText(e.units);
        ctx.out << line << Qt::endl;
    }
    return kDone;
}

// Puts a login into one group, chosen by exactly one of three options. The login word comes before
// the server address, which may be absent when --base names the server. The password reader is
// passed as a function, so input is not read by this handler itself.
int grant(CliContext& ctx)
{
    const bool admin = ctx.args.flag(QStringLiteral("admin"));
    const bool centre = ctx.args.flag(QStringLiteral("centre"));
    const auto units = ctx.args.option(QStringLiteral("unit"));
    const QString login = ctx.args.positional(QStringLiteral("имя входа"));
    const server::ServerAddress address = addressOf(ctx);
    ctx.args.finish();
    if (int(admin) + int(centre) + int(units.has_value()) != 1)
        throw KdsError(QStringLiteral("Укажите одно из --admin, --centre или --unit КОД[,КОД…]"));
    // Exactly one option is set by now, so the last branch means that --unit was given.
    const server::LoginGroup group = admin    ? server::LoginGroup::Admin
                                     : centre ? server::LoginGroup::Centre
                                              : server::LoginGroup::Institution;
    // Ids belong to the institution group alone; the other two groups pass an empty list, which
    // also leaves the bracketed part out of the closing message.
    const QList<qint64> ids = units ? unitIds(*units) : QList<qint64>();
    // The new login's password: an empty line leaves it without one (peer, Kerberos).
    server::grantLogin(address, login, group, ids, firstLineOfInput);
    ctx.out << QStringLiteral("Вход \"%1\" в группе %2%3 базы данных %4")
                   .arg(login, server::groupName(group),
                        ids.isEmpty() ? QString()
                                      : QStringLiteral(" (узлы %1)").arg(unitsText(ids)),
                        address.shown)
            << Qt::endl;
    return kDone;
}

// Takes its words in the same order as grant: the login first, then the address unless --base
// supplies it.
int revoke(CliContext& ctx)
{
    const QString login = ctx.args.positional(QStringLiteral("имя входа"));
    const server::ServerAddress address = addressOf(ctx);
    ctx.args.finish();
    server::revokeLogin(address, login);
    ctx.out << QStringLiteral("У входа \"%1\" больше нет прав в базе данных %2")
                   .arg(login, address.shown)
            << Qt::endl;
    return kDone;
}

} // namespace

// Kept outside the unnamed namespace, unlike the handlers, so it can be called from other sources.
// It expects an address that has already been checked, since it gives no warning itself, and
// returns the summary to the caller.
server::CopySummary pushWithReport(CliContext& ctx, const QString& base,
                                   const server::ServerAddress& address)
{
    server::CopySummary s;
    const QString counts = runCopy(
        ctx,
        [&](const auto& progress) { return server::pushConfiguration(base, address, progress); },
        s);
    ctx.out << QStringLiteral("Конфигурация %1 перенесена на сервер %2: %3")
                   .arg(QDir::toNativeSeparators(QDir(base).absolutePath()), address.shown, counts)
            << Qt::endl;
    return s;
}

// The action must be the first word, because the handlers take the following words in their own
// order. No working year is opened here.
int cmdServer(CliContext& ctx)
{
    const QString action =
        ctx.args.positional(QStringLiteral("действие: init, push, pull, users, grant или revoke"));
    if (action == QLatin1String("init"))
        return init(ctx);
    if (action == QLatin1String("push"))
        return push(ctx);
    if (action == QLatin1String("pull"))
        return pull(ctx);
    if (action == QLatin1String("users"))
        return users(ctx);
    if (action == QLatin1String("grant"))
        return grant(ctx);
    if (action == QLatin1String("revoke"))
        return revoke(ctx);
    throw KdsError(QStringLiteral("Неизвестное действие server %1: нужно init, push, pull, users, "
                                  "grant или revoke")
                       .arg(action));
}

} // namespace kds::cli
