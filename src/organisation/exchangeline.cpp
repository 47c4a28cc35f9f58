/*
 * Converts between exchange lines and their six fields, and between institutions and the names of
 * their files. What formatLine writes splitLine can take apart as long as the first five fields
 * hold no comma. The file name functions share the separator " - ": fileName joins the parts with
 * it, and the two readers of names split at it.
 */
#include "organisation/exchangeline.h"

#include "common/safefilename.h"
#include "common/textutil.h"

#include <QFile>
#include <QFileInfo>

namespace kds::exchange {

QString formatValue(double value) { return formatGeneral(value); }

QString formatLine(const ExchangeLine& l)
{
    const QString q = QStringLiteral("\"");
    const QString sep = QStringLiteral("\",\"");
    return q + l.value + sep + l.year + sep + l.form + sep + l.table + sep + l.column + sep + l.row
           + q;
}

std::optional<ExchangeLine> splitLine(const QString& text, QString* why)
{
    auto fail = [why](const QString& reason) -> std::optional<ExchangeLine> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    QString fields[6];
    qsizetype start = 0;
    for (int i = 0; i < 6; ++i) {
        // The sixth field runs to the end of the text, so a comma inside it does not split it
        // further.
        const qsizetype comma = i < 5 ? text.indexOf(u',', start) : text.size();
        if (comma < 0)
            return fail(QStringLiteral("в строке меньше шести полей"));
        const QString piece = text.mid(start, comma - start);
        // The length is tested too because a lone quote both starts and ends with a quote.
        if (piece.size() < 2 || !piece.startsWith(u'"') || !piece.endsWith(u'"'))
            return fail(QStringLiteral("поле %1 не заключено в кавычки").arg(i + 1));
        fields[i] = piece.mid(1, piece.size() - 2);
        start = comma + 1;
    }
    return ExchangeLine{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
}

bool isIdKeyed(const QString& path)
{
    const QString ext = path.right(3);
    return ext == QLatin1String("kds") || ext == QLatin1String("rps");
}

QString fileNamePart(const QString& name)
{
    QString part = safeFileName(name);
    // The limit is in encoded bytes, so the length is measured again after each cut: in UTF-8, 100
    // Cyrillic letters take 200 bytes and are cut to 90. A surrogate pair goes as a whole, never
    // by half.
    while (QFile::encodeName(part).size() > kMaxNameBytes)
        part.chop(part.size() >= 2 && part.at(part.size() - 1).isLowSurrogate() ? 2 : 1);
    return part;
}

namespace {
QString fileName(const QString& name, const QString& levelName, int year, const char* ext)
{
    return fileNamePart(name)
           + safeFileName(QStringLiteral(" - ") + levelName.left(40) + QStringLiteral(" - ")
                          + QString::number(year))
           + QLatin1String(ext);
}
} // namespace

QString institutionFileName(const QString& name, const QString& levelName, int year)
{
    return fileName(name, levelName, year, ".kdd");
}

QString reportFileName(const QString& name, const QString& levelName, int year)
{
    return fileName(name, levelName, year, ".rpd");
}

namespace {
QString withoutExtension(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    // Only the extension goes: a name may hold dots of its own ("с. Березовка").
    const qsizetype dot = name.lastIndexOf(u'.');
    // "x.kdd" has its dot at 1 and size 5, so 2 >= 2 and the extension goes; "с. Березовка" has
    // size 12, and 2 >= 9 fails.
    if (dot >= 0 && dot + 1 >= name.size() - 3)
        name.truncate(dot);
    return name;
}
} // namespace

QString institutionNameFromFile(const QString& path)
{
    QString name = withoutExtension(path);
    const qsizetype dash = name.indexOf(QStringLiteral(" - "));
    if (dash >= 0)
        name.truncate(dash);
    return name;
}

std::optional<int> institutionIdFromFile(const QString& path)
{
    const QStringList pieces = withoutExtension(path).split(QStringLiteral(" - "));
    // Name, level, year and id: the id is a number that follows the year's number.
    if (pieces.size() < 4)
        return std::nullopt;
    bool yearOk = false, idOk = false;
    // The year's place must hold a number, so a name with " - " of its own is not misread: "A - C
    // - B - 2024" has four pieces, but "B" is no number.
    pieces.at(pieces.size() - 2).toInt(&yearOk);
    const int id = pieces.last().toInt(&idOk);
    // Comparing the text again refuses spellings such as "007" that toInt accepts.
    if (!yearOk || !idOk || id <= 0 || QString::number(id) != pieces.last())
        return std::nullopt;
    return id;
}

} // namespace kds::exchange
