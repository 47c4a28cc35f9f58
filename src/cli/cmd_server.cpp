#include "cli/clicommands.h"
#include "cli/cliprogress.h"
#include "cli/cliserver.h"

#include "common/kdserror.h"
#include "storage/serverconnection.h"
#include "storage/servercopy.h"

#include <QDir>
#include <QElapsedTimer>

namespace kds::cli {

namespace {

// The server: --base when it names one, else the next word of the command.
server::ServerAddress addressOf(CliContext& ctx)
{
    return server::ServerAddress::parse(server::ServerAddress::isUri(ctx.base)
                                            ? ctx.base
                                            : ctx.args.positional(QStringLiteral("адрес сервера")));
}

// Runs a push or a pull with the progress line; returns what it moved, for the closing line.
QString runCopy(CliContext& ctx,
                const std::function<server::CopySummary(const server::CopyProgress&)>& copy,
                server::CopySummary& s)
{
    CliProgress progress(ctx);
    QElapsedTimer timer;
    timer.start();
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

int push(CliContext& ctx)
{
    if (server::ServerAddress::isUri(ctx.base))
        throw KdsError(QStringLiteral("Для server push --base указывает папку конфигурации, "
                                      "адрес сервера пишется после команды"));
    const server::ServerAddress address =
        server::ServerAddress::parse(ctx.args.positional(QStringLiteral("адрес сервера")));
    ctx.args.finish();
    pushWithReport(ctx, ctx.resolveBase(), address);
    return kDone;
}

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

} // namespace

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

int cmdServer(CliContext& ctx)
{
    const QString action = ctx.args.positional(QStringLiteral("действие: init, push или pull"));
    if (action == QLatin1String("init"))
        return init(ctx);
    if (action == QLatin1String("push"))
        return push(ctx);
    if (action == QLatin1String("pull"))
        return pull(ctx);
    throw KdsError(
        QStringLiteral("Неизвестное действие server %1: нужно init, push или pull").arg(action));
}

} // namespace kds::cli
