/*
 * Creates an empty configuration for the context's year and prints its registered name with the
 * absolute folder; the folder defaults to "region" under the program home when the context names
 * no base.
 */
#include "cli/clicommands.h"

#include "shell/newconfiguration.h"

#include <QDir>

namespace kds::cli {

int cmdInit(CliContext& ctx)
{
    const QString name = ctx.args.option(QStringLiteral("name"), QString());
    ctx.args.finish();
    const QString base = ctx.base.isEmpty() ? ctx.home.path(QStringLiteral("region")) : ctx.base;
    const QString registered = createEmptyConfiguration(ctx.home, base, ctx.year, name);
    ctx.out << QStringLiteral("Создана конфигурация \"%1\" (%2) за %3 год")
                   .arg(registered, QDir::toNativeSeparators(QDir(base).absolutePath()))
                   .arg(ctx.year)
            << Qt::endl;
    return kDone;
}

} // namespace kds::cli
