/*
 * Carries out the update command in one pass: it reads the action word, opens the working year,
 * builds an update manager from that year's state and then branches on the word. The installed and
 * rollback actions finish before the server setting is looked at, while check and install go on to
 * fetch the list of available updates. An install looks its id up in that fetched list, because
 * the archive address and the checksum come from there. Problems found here leave as KdsError, and
 * the return value tells whether a check found something.
 */
#include "cli/clicommands.h"
#include "cli/cliprogress.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "shell/programstate.h"
#include "updates/updatemanager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kds::cli {

namespace {

// Takes the database, year and template folder from an opened state, so openWorkingYear has to run
// first.
updates::UpdateManager managerOf(CliContext& ctx, ProgramState& state)
{
    return updates::UpdateManager(updates::UpdateSettings::fromHome(
        ctx.home, state.mainDb(), state.workingYear, state.printTemplateDir()));
}

// The forms stay an array here, whereas the text output of check joins them with commas.
QJsonObject updateJson(const updates::UpdateInfo& u)
{
    return {{"id", u.id},
            {"version", u.version},
            {"releaseDate", u.releaseDate},
            {"description", u.description},
            {"forms", QJsonArray::fromStringList(u.forms)},
            {"size", u.size},
            {"archiveUrl", u.archiveUrl},
            {"checksum", u.checksum}};
}

const QString kUnreachable =
    QStringLiteral("Сервер обновлений недоступен. Проверьте подключение к интернету.");

} // namespace

// update check | install ID | rollback ID | installed: the updates of the working year from
// UpdateServerURL of <home>/kds.ini, as the update window handles them.
int cmdUpdate(CliContext& ctx)
{
    const QString what = ctx.args.positional(QStringLiteral("check|install|rollback|installed"));
    QString id;
    // Only these two actions need an id; for the others it stays empty and is not used.
    if (what == QLatin1String("install") || what == QLatin1String("rollback"))
        id = ctx.args.positional(QStringLiteral("код обновления"));
    ctx.args.finish();
    ProgramState& state = openWorkingYear(ctx);
    updates::UpdateManager manager = managerOf(ctx, state);
    if (what == QLatin1String("installed")) {
        const QStringList installed = manager.installedUpdates();
        if (ctx.json) {
            ctx.out << QJsonDocument(QJsonArray::fromStringList(installed))
                           .toJson(QJsonDocument::Indented);
            return kDone;
        }
        for (const QString& id : installed)
            ctx.out << id << Qt::endl;
        return kDone;
    }
    if (what == QLatin1String("rollback")) {
        if (!manager.rollbackUpdate(id))
            throw KdsError(QStringLiteral("Ошибка при откате обновления. Проверьте логи."));
        ctx.out << QStringLiteral("Обновление откачено") << Qt::endl;
        return kDone;
    }
    // A mistyped action is caught here, before the server is asked for anything.
    if (what != QLatin1String("check") && what != QLatin1String("install"))
        throw KdsError(QStringLiteral("Неизвестная команда update ") + what);
    if (!manager.settings().serverSet)
        throw KdsError(manager.settings().serverNotSetMessage());
    const std::optional<QList<updates::UpdateInfo>> found = manager.checkForUpdates();
    // No value means the list could not be fetched, which is an error; an empty list is a normal
    // answer meaning there is nothing to offer.
    if (!found)
        throw KdsError(kUnreachable);
    if (what == QLatin1String("check") && ctx.json) {
        QJsonArray array;
        for (const updates::UpdateInfo& u : *found)
            array.append(updateJson(u));
        ctx.out << QJsonDocument(array).toJson(QJsonDocument::Indented);
        // An empty list still prints as a JSON array, so scripts can parse the output in both
        // cases and tell them apart by the exit code.
        return found->isEmpty() ? kDone : kFound;
    }
    if (what == QLatin1String("check")) {
        for (const updates::UpdateInfo& u : *found)
            ctx.out << u.id << u'\t' << u.version << u'\t' << u.releaseDate << u'\t'
                    << u.description << u'\t' << u.forms.join(QStringLiteral(", ")) << Qt::endl;
        if (found->isEmpty()) {
            ctx.out << QStringLiteral("Обновления не найдены.") << Qt::endl;
            return kDone;
        }
        ctx.out << QStringLiteral("Найдено обновлений: ") << found->size() << Qt::endl;
        return kFound;
    }
    for (const updates::UpdateInfo& u : *found) {
        if (u.id != id)
            continue;
        CliProgress progress(ctx);
        // The callback keeps a reference to progress, which lives for this loop pass only. Each
        // way out of the pass after this point leaves the function, so no later install can call
        // it.
        manager.setProgress([&progress](int done, int total, const QString& step) {
            progress.update(done, total, step);
        });
        if (!manager.installUpdate(u.id, u.archiveUrl, u.checksum))
            throw KdsError(QStringLiteral("Ошибка при установке обновления. Проверьте логи."));
        ctx.out << QStringLiteral("Обновление успешно установлено") << Qt::endl;
        return kDone;
    }
    // Reached when no entry has the id, which includes an empty list.
    throw KdsError(QStringLiteral("Обновление %1 не найдено среди доступных").arg(id));
}

} // namespace kds::cli
