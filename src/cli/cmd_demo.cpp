/*
 * Creates a demo region for ctx.year with createDemoRegion and reports the name it was registered
 * under, its folder, the number of institutions asked for and the time taken. The options are read
 * and the seed is checked before anything is created.
 */
#include "cli/clicommands.h"
#include "cli/cliprogress.h"

#include "common/kdserror.h"
#include "shell/demoregion.h"

#include <QDir>
#include <QElapsedTimer>

namespace kds::cli {

int cmdDemo(CliContext& ctx)
{
    DemoOptions options;
    options.institutions = ctx.args.intOption(QStringLiteral("institutions"), options.institutions);
    const QString seedText = ctx.args.option(QStringLiteral("seed"), QString::number(options.seed));
    const QString name = ctx.args.option(QStringLiteral("name"), QStringLiteral("Демо-регион"));
    ctx.args.finish();
    bool ok = false;
    // The seed is taken as text and converted here, so "-1", "abc" and "4294967296" all clear ok
    // and end the command with a message that quotes the input.
    options.seed = seedText.toUInt(&ok);
    if (!ok)
        throw KdsError(QStringLiteral("Начальное число должно быть целым неотрицательным: \"%1\"")
                           .arg(seedText));
    // Without an explicit base the region goes into the demo folder under ctx.home.
    const QString base = ctx.base.isEmpty() ? ctx.home.path(QStringLiteral("demo")) : ctx.base;
    CliProgress progress(ctx);
    QElapsedTimer timer;
    timer.start();
    const QString registered =
        createDemoRegion(ctx.home, base, ctx.year, name, options,
                         [&progress](int done, int total, const QString& stage) {
                             progress.update(done, total, stage);
                         });
    ctx.out << QStringLiteral("Создан демо-регион \"%1\" (%2) за %3 год: %4 учреждений, %5 мс")
                   .arg(registered, QDir::toNativeSeparators(QDir(base).absolutePath()))
                   .arg(ctx.year)
                   .arg(options.institutions)
                   .arg(timer.elapsed())
            << Qt::endl;
    return kDone;
}

} // namespace kds::cli
