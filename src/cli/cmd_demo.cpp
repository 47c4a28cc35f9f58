/*
 * Creates a demonstration region in a folder or in a server database, depending on the options and
 * on the configured base. cmdDemo reads and checks the options, then hands a server address to
 * demoOnServer or has the region created in a folder itself. The server path builds the region in
 * a temporary folder, prepares the database if its layout schema is absent and pushes the folder
 * there. Both paths end in closingLine, so a script meets the same wording either way.
 */
#include "cli/clicommands.h"
#include "cli/cliprogress.h"
#include "cli/cliserver.h"

#include "common/kdserror.h"
#include "shell/demoregion.h"
#include "storage/serverconnection.h"
#include "storage/servercopy.h"
#include "storage/serverlayout.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace kds::cli {

namespace {

const QString kDefaultName = QStringLiteral("Демо-регион");

// The number of institutions printed is the one asked for in the options, not one counted in the
// finished region.
QString closingLine(const CliContext& ctx, const QString& name, const QString& where,
                    const DemoOptions& options, qint64 elapsedMs)
{
    return QStringLiteral("Создан демо-регион \"%1\" (%2) за %3 год: %4 учреждений, %5 мс")
        .arg(name, where)
        .arg(ctx.year)
        .arg(options.institutions)
        .arg(elapsedMs);
}

// The region is built in a folder of the home's temporary one, which goes away with it
// whatever happens, and is never registered: the server is the configuration's only home.
int demoOnServer(CliContext& ctx, const QString& uri, const QString& name,
                 const DemoOptions& options)
{
    // A base equal to the address passes because cmdDemo hands over ctx.base itself when that
    // names a server. The texts are compared as typed, so another spelling of the same address
    // counts as a different base.
    if (!ctx.base.isEmpty() && ctx.base != uri)
        throw KdsError(QStringLiteral("demo --server строит регион во временной папке: "
                                      "--base с ним не указывается"));
    const server::ServerAddress address = server::ServerAddress::parse(uri);
    QElapsedTimer timer;
    timer.start();
    // QTemporaryDir creates just the last folder of its path, so the parent must exist first;
    // mkpath also succeeds when it is already there.
    if (!QDir().mkpath(ctx.home.tempDir()))
        throw KdsError(QStringLiteral("Не удается создать папку %1").arg(ctx.home.tempDir()));
    // Qt replaces XXXXXX with random characters, so two runs at once work in separate folders.
    QTemporaryDir folder(QDir(ctx.home.tempDir()).filePath(QStringLiteral("demo-XXXXXX")));
    if (!folder.isValid())
        throw KdsError(QStringLiteral("Не удается создать временную папку в %1: %2")
                           .arg(ctx.home.tempDir(), folder.errorString()));
    server::CopySummary pushed;
    try {
        {
            // The inner block ends the progress object's life with the build, before the server is
            // contacted.
            CliProgress progress(ctx);
            buildDemoRegion(ctx.home, folder.path(), ctx.year, options,
                            [&progress](const QString& step, int done, int total) {
                                progress.update(done, total, step);
                            });
        }
        // As kdsctl server init, unless an earlier run or init prepared the database.
        if (!server::ServerConnection(address).schemaExists(server::kLayoutSchema))
            server::prepareServer(address, name.isEmpty() ? kDefaultName : name);
        pushed = pushWithReport(ctx, folder.path(), address);
    } catch (...) {
        // Whatever the failure, and whether or not anyone catches it further up.
        folder.remove();
        throw;
    }
    // The name comes from the push result: the --name option is used on this path just for
    // preparing a database that lacks the schema.
    ctx.out << closingLine(ctx, pushed.name, address.shown, options, timer.elapsed()) << Qt::endl;
    return kDone;
}

} // namespace

int cmdDemo(CliContext& ctx)
{
    DemoOptions options;
    options.institutions = ctx.args.intOption(QStringLiteral("institutions"), options.institutions);
    const QString seedText = ctx.args.option(QStringLiteral("seed"), QString::number(options.seed));
    const QString name = ctx.args.option(QStringLiteral("name"), kDefaultName);
    const std::optional<QString> server = ctx.args.option(QStringLiteral("server"));
    ctx.args.finish();
    bool ok = false;
    // toUInt clears ok for a minus sign, a fraction, empty text or a number beyond 32 bits: "12"
    // gives 12, while "-1" and "1.5" are refused.
    options.seed = seedText.toUInt(&ok);
    if (!ok)
        throw KdsError(QStringLiteral("Начальное число должно быть целым неотрицательным: \"%1\"")
                           .arg(seedText));
    // An explicit --server goes first, and demoOnServer then rejects a base that differs from it.
    if (server)
        return demoOnServer(ctx, *server, name, options);
    // --base naming a server is demo --server.
    if (server::ServerAddress::isUri(ctx.base))
        return demoOnServer(ctx, ctx.base, name, options);
    const QString base = ctx.base.isEmpty() ? ctx.home.path(QStringLiteral("demo")) : ctx.base;
    CliProgress progress(ctx);
    QElapsedTimer timer;
    timer.start();
    const QString registered =
        createDemoRegion(ctx.home, base, ctx.year, name, options,
                         [&progress](const QString& step, int done, int total) {
                             progress.update(done, total, step);
                         });
    ctx.out << closingLine(ctx, registered, QDir::toNativeSeparators(QDir(base).absolutePath()),
                           options, timer.elapsed())
            << Qt::endl;
    return kDone;
}

} // namespace kds::cli
