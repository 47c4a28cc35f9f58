#include "common/textutil.h"

#include <QLocale>

namespace kds {

QString storedToShown(QString text) { return text.replace(kStoredColon, QChar(u':')); }

QString shownToStored(QString text) { return text.replace(QChar(u':'), kStoredColon); }

QString formatNumber(double value, int decimals)
{
    return QLocale::c().toString(value, 'f', decimals);
}

QString formatNumber(double value)
{
    return QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
}

double parseNumber(const QString& text, bool* ok)
{
    return QLocale::c().toDouble(text.trimmed(), ok);
}

} // namespace kds
