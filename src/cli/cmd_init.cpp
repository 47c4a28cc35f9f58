/*
 * Creates an empty configuration in a folder and reports its name, place and year. A base naming a
 * server is refused before anything is created, with a pointer to the command for servers. Without
 * a base the region folder of the home is used.
 */
#include "cli/clicommands.h"

#include "common/kdserror.h"
#include "shell/newconfiguration.h"
#include "storage/serverconnection.h"

#include <QDir>

namespace kds::cli {

int cmdInit(CliContext& ctx)
{
    const QString name = ctx.args.option(QStringLiteral("name"), QString());
    ctx.args.finish();
    if (server::ServerAddress::isUri(ctx.base))
        throw KdsError(QStringLiteral("init создает конфигурацию в папке; базу данных на сервере "
                                      "готовит kdsctl server init %1")
                           .arg(server::ServerAddress::parse(ctx.base).shown));
    const QString base = ctx.base.isEmpty() ? ctx.home.path(QStringLiteral("region")) : ctx.base;
    // The message uses the returned name, since --name may have been left out and is then empty.
    const QString registered = createEmptyConfiguration(ctx.home, base, ctx.year, name);
    ctx.out << QStringLiteral("Создана конфигурация \"%1\" (%2) за %3 год")
                   .arg(registered, QDir::toNativeSeparators(QDir(base).absolutePath()))
                   .arg(ctx.year)
            << Qt::endl;
    return kDone;
}

} // namespace kds::cli
