#include "cli/clicommands.h"
#include "cli/cliprogress.h"

#include "ministry/accessimport.h"

#include <QDir>

namespace kds::cli {

int cmdImportMdb(CliContext& ctx)
{
    // The code page of an Access 97 file's texts; Russian unless told otherwise.
    const QString charset = ctx.args.option(QStringLiteral("charset"), access::kRussianCharset);
    const QString file = ctx.args.positional(QStringLiteral("файл Access (.mdb)"));
    const QString out = ctx.args.positional(QStringLiteral("новый файл"));
    ctx.args.finish();
    // The new file is a database of a folder configuration.
    ctx.requireFolder(QStringLiteral("import-mdb"));
    CliProgress progress(ctx);
    const access::ImportSummary s = access::importAccessDatabase(
        file, out, charset, [&progress](int done, int total, const QString& table) {
            progress.update(done, total, table);
        });
    ctx.out << QStringLiteral("Преобразовано таблиц: %1, строк: %2").arg(s.tables).arg(s.rows)
            << Qt::endl
            << QStringLiteral("Файл: ") << QDir::toNativeSeparators(out) << Qt::endl;
    return kDone;
}

} // namespace kds::cli
