#pragma once

#include <QString>

namespace kds {

// Title and formula texts store every ':' as the character with code 3.
inline constexpr QChar kStoredColon = QChar(3);
QString storedToShown(QString text);
QString shownToStored(QString text);

// Numbers always use '.' as the decimal separator, whatever the locale.
QString formatNumber(double value, int decimals);
// Shortest text that reads back as the same value ("12.5", "7").
QString formatNumber(double value);
// General format of the other installations: at most 15 significant digits, '.', exponent as
// "1E20" / "1.5E-6" ("12.5", "7", "0.3" for 0.1 + 0.2).
QString formatGeneral(double value);
double parseNumber(const QString& text, bool* ok = nullptr);

} // namespace kds
