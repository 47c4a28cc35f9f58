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
double parseNumber(const QString& text, bool* ok = nullptr);

} // namespace kds
