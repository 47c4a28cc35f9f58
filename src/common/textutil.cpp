/*
 * Converts stored titles to shown ones and numbers to text and back. The number functions go
 * through the C locale, so the user's regional settings cannot change a file or a formula.
 */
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

QString formatGeneral(double value)
{
    // Fifteen digits drop the binary rounding tail: 0.30000000000000004 becomes 0.3.
    const QString text = QLocale::c().toString(value, 'g', 15);
    const qsizetype e = text.indexOf(u'e');
    if (e < 0)
        return text;
    // "1e+20" -> "1E20", "1.5e-06" -> "1.5E-6"
    QString exponent = text.mid(e + 1);
    const bool negative = exponent.startsWith(u'-');
    if (negative || exponent.startsWith(u'+'))
        exponent.remove(0, 1);
    // The last digit always stays, so the exponent never ends up empty.
    while (exponent.size() > 1 && exponent.startsWith(u'0'))
        exponent.remove(0, 1);
    return text.left(e) + u'E' + (negative ? QStringLiteral("-") : QString()) + exponent;
}

// Blanks around the number are ignored; text that is no number gives 0 and sets ok to false.
double parseNumber(const QString& text, bool* ok)
{
    return QLocale::c().toDouble(text.trimmed(), ok);
}

} // namespace kds
