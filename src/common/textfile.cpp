#include "common/textfile.h"

#include "common/codec.h"
#include "common/kdserror.h"

#include <QFile>
#include <QSaveFile>

namespace kds::textfile {

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw KdsError(
            QStringLiteral("Не удается открыть файл %1: %2").arg(path, file.errorString()));
    return codec::fromCp1251(file.readAll());
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QStringList readLines(const QString& path) { return splitLines(readText(path)); }

void writeText(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw KdsError(
            QStringLiteral("Не удается записать файл %1: %2").arg(path, file.errorString()));
    file.write(codec::toCp1251(text));
    if (!file.commit())
        throw KdsError(
            QStringLiteral("Не удается записать файл %1: %2").arg(path, file.errorString()));
}

void writeLines(const QString& path, const QStringList& lines)
{
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    writeText(path, text);
}

} // namespace kds::textfile
