/*
 * Reads one line from standard input and decodes it as UTF-8.
 */
#include "cli/clisecret.h"

#include "common/kdserror.h"

#include <QFile>

namespace kds::cli {

QString firstLineOfInput()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw KdsError(QStringLiteral("Не удалось прочитать стандартный ввод"));
    QByteArray line = in.readLine();
    // Takes off "\r\n" as well as "\n"; spaces are kept.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace kds::cli
