/*
 * Compares the project's controls with those of the ministry's export and prints both lists and a
 * summary. The options are turned into one MatchRequest, and the match result feeds both the
 * output and the exit code. The --differing flag affects just the printed lines, not the summary
 * or the code.
 */
#include "cli/clicommands.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "ministry/controlmatching.h"
#include "shell/catalogues.h"
#include "shell/programstate.h"
#include "storage/sql.h"

namespace kds::cli {

int cmdMinistryMatch(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    const QString kind = ctx.args.option(QStringLiteral("kind"), QStringLiteral("intra"));
    const QString scope = ctx.args.option(QStringLiteral("scope"), QStringLiteral("table"));
    const QString form = ctx.args.option(QStringLiteral("form"), QString());
    const QString table = ctx.args.option(QStringLiteral("table"), QString());
    const bool differing = ctx.args.flag(QStringLiteral("differing"));
    ctx.args.finish();
    ministry::MatchRequest request;
    // The order of both lists is part of the logic: the position found becomes the request's
    // number. "intra" gives kind 0 and "table" gives scope 2, so reordering an entry here without
    // its counterpart changes what is matched.
    const QStringList kinds = {QStringLiteral("intra"), QStringLiteral("inter"),
                               QStringLiteral("interform")};
    const QStringList scopes = {QStringLiteral("all"), QStringLiteral("form"),
                                QStringLiteral("table")};
    if (!kinds.contains(kind) || !scopes.contains(scope))
        throw KdsError(QStringLiteral("--kind intra|inter|interform, --scope all|form|table"));
    request.kind = int(kinds.indexOf(kind));
    request.scope = ministry::MatchScope(scopes.indexOf(scope));
    // Without --form the request keeps its initial formId and formName, whatever the scope. With
    // it, the name is read back by id, so the request carries the spelling stored in the forms
    // table.
    if (!form.isEmpty()) {
        request.formId = formIdByName(state.mainDb(), form);
        if (request.formId < 0)
            throw KdsError(QStringLiteral("Форма %1 не найдена").arg(form));
        request.formName =
            sql::scalar(state.mainDb(), "SELECT formname FROM forms WHERE id = ?", {request.formId})
                .toString();
    }
    request.table = table;
    const ministry::MatchResult r = ministry::matchControls(state.mainDb(), request);
    ctx.out << QStringLiteral("Контроли проекта") << Qt::endl;
    for (const QString& line : ministry::MatchResult::lines(r.ours, differing))
        ctx.out << line << Qt::endl;
    ctx.out << QStringLiteral("Контроли выгрузки минздрава") << Qt::endl;
    for (const QString& line : ministry::MatchResult::lines(r.ministry, differing))
        ctx.out << line << Qt::endl;
    ctx.out << r.summary() << Qt::endl;
    // Both sides must be matched in full. With 5 matches, 5 project controls and 6 ministry ones,
    // the second comparison fails and the result is kFound.
    const bool same = r.matches == r.ours.size() && r.matches == r.ministry.size();
    return same ? kDone : kFound;
}

} // namespace kds::cli
