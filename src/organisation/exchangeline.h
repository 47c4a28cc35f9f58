#pragma once

#include <QString>
#include <optional>

// One line of an exchange file: six quoted fields joined by commas, no escaping.
//   "value","year","form","table","column","row"
namespace kds::exchange {

struct ExchangeLine {
    QString value;
    QString year;
    QString form;  // upper-cased form name, or the form id in the id-keyed variant
    QString table; // table number as stored, "(1000)"
    QString column;
    QString row;
    bool operator==(const ExchangeLine&) const = default;
};

// The value as other installations write it: general format, at most 15 significant digits,
// '.' as decimal separator, exponent as "1E20" / "1.5E-6".
QString formatValue(double value);

QString formatLine(const ExchangeLine& line);

// Splits a line as the readers always have: at each comma, dropping the quotes around every
// piece. Returns nullopt with the reason in *why when the line does not have six quoted fields.
std::optional<ExchangeLine> splitLine(const QString& text, QString* why = nullptr);

// The variant of a file by its extension: "kds" and "rps" carry form ids, "kdd" and "rpd" form
// names.
bool isIdKeyed(const QString& path);

// The writers' proposed file names: "<name> - <level> - <year>.kdd" (or ".rpd"), the name made
// safe for a file name.
QString institutionFileName(const QString& name, const QString& levelName, int year);
QString reportFileName(const QString& name, const QString& levelName, int year);

// A name as it goes into a file or folder name: made safe, and cut (at a character) to at most
// kMaxNameBytes bytes in the file system's encoding, so that with the level, the year and the
// extension it stays within the 255 bytes a file name may have.
inline constexpr int kMaxNameBytes = 180;
QString fileNamePart(const QString& name);

// The institution a group-loaded file belongs to: the file name without its folder, cut before
// its last '.' when that dot is among the last four characters (the extension), then before
// the first " - ".
QString institutionNameFromFile(const QString& path);

// The id the group unload adds after the year for institutions that share a name:
// "<name> - <level> - <year> - <id>.kdd". nullopt when the name ends otherwise.
std::optional<int> institutionIdFromFile(const QString& path);

} // namespace kds::exchange
