#pragma once

#include <QByteArray>
#include <QString>

namespace kds {

// Title records and old templates name the Cyrillic variants of Windows faces ("Arial Cyr",
// "Times New Roman Cyr", "Courier New Cyr"), which no current viewer has, so it falls back to
// a face of its own choosing. Documents get the base face ("Arial", ...) instead; what is
// stored keeps its name.
QString documentFontName(const QString& storedName);

// The XML of a document part with every font attribute (w:ascii, w:hAnsi, w:eastAsia, w:cs,
// w:name) that names such a variant naming its base face.
QByteArray withDocumentFontNames(const QByteArray& xml);

} // namespace kds
