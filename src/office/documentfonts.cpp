/*
 * Strips the " Cyr" ending from font names, either from a single stored name or from the font
 * attributes in a document's XML.
 */
#include "office/documentfonts.h"

#include <QRegularExpression>

namespace kds {

namespace {

const QString kCyrillicVariant = QStringLiteral(" Cyr");

} // namespace

QString documentFontName(const QString& storedName)
{
    // "Arial Cyr " gives "Arial"; a name without the ending is returned untouched, outer spaces
    // included.
    const QString name = storedName.trimmed();
    if (name.size() > kCyrillicVariant.size()
        && name.endsWith(kCyrillicVariant, Qt::CaseInsensitive))
        return name.chopped(kCyrillicVariant.size()).trimmed();
    return storedName;
}

QByteArray withDocumentFontNames(const QByteArray& xml)
{
    static const QRegularExpression attribute(
        QStringLiteral("(\\bw:(?:ascii|hAnsi|eastAsia|cs|name)=\")([^\"<>]+?) Cyr\""),
        QRegularExpression::CaseInsensitiveOption);
    // Spares parts without the ending the decoding and the search.
    if (!xml.contains("Cyr") && !xml.contains("CYR") && !xml.contains("cyr"))
        return xml;
    QString text = QString::fromUtf8(xml);
    text.replace(attribute, QStringLiteral("\\1\\2\""));
    return text.toUtf8();
}

} // namespace kds
