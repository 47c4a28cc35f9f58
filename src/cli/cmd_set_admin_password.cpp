#include "cli/clicommands.h"
#include "cli/clisecret.h"

#include "common/kdserror.h"
#include "shell/adminpassword.h"

namespace kds::cli {

// The new password comes from the first line of standard input, so that it never shows in
// the process list or the shell history.
int cmdSetAdminPassword(CliContext& ctx)
{
    ctx.args.finish();
    const QString password = firstLineOfInput();
    if (password.isEmpty())
        throw KdsError(QStringLiteral("Пароль не задан: введите его первой строкой"));
    ctx.home.ensure();
    AdminPassword(ctx.home).set(password);
    ctx.out << QStringLiteral("Пароль администратора изменен") << Qt::endl;
    return kDone;
}

} // namespace kds::cli
