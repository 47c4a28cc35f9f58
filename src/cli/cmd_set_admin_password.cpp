#include "cli/clicommands.h"

#include "common/kdserror.h"
#include "shell/adminpassword.h"

#include <QFile>

namespace kds::cli {

// The new password comes from the first line of standard input, so that it never shows in
// the process list or the shell history.
int cmdSetAdminPassword(CliContext& ctx)
{
    ctx.args.finish();
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw KdsError(QStringLiteral("Не удалось прочитать стандартный ввод"));
    QByteArray line = in.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const QString password = QString::fromUtf8(line);
    if (password.isEmpty())
        throw KdsError(QStringLiteral("Пароль не задан: введите его первой строкой"));
    ctx.home.ensure();
    AdminPassword(ctx.home).set(password);
    ctx.out << QStringLiteral("Пароль администратора изменен") << Qt::endl;
    return kDone;
}

} // namespace kds::cli
