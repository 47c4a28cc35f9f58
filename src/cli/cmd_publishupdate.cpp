#include "cli/clicommands.h"

#include "updates/updatemanifest.h"
#include "updates/updatepackage.h"

#include <QDir>

namespace kds::cli {

// publish-update ARCHIVE DIR: DIR/<year>/ gets the archive and its entry in
// updates_list.json, so that a static web server serving DIR is an update server.
int cmdPublishUpdate(CliContext& ctx)
{
    const QString archive = ctx.args.positional(QStringLiteral("архив обновления"));
    const QString dir = ctx.args.positional(QStringLiteral("папка сервера обновлений"));
    ctx.args.finish();
    const updates::UpdateInfo entry = updates::publishUpdate(archive, dir);
    ctx.out << updates::updateEntryJson(entry) << Qt::endl
            << QStringLiteral("Обновление опубликовано: ")
            << QDir::toNativeSeparators(QDir(dir).absolutePath()) << Qt::endl;
    return kDone;
}

} // namespace kds::cli
