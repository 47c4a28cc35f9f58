#pragma once

#include <QByteArray>
#include <QString>

// Every text file the system exchanges is Windows-1251; the program works in UTF-8 (QString).
namespace kds::codec {

QString fromCp1251(const QByteArray& bytes);
// Characters the code page cannot hold become '?'.
QByteArray toCp1251(const QString& text);
// True when every character of the text has a byte in the code page.
bool fitsCp1251(const QString& text);

} // namespace kds::codec
