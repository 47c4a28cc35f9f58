#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QStringList>

// Small helpers over the WordprocessingML vocabulary shared by the document, its tables and its
// headers. Parts are read without namespace processing, by the "w:" prefix the word processors
// write: the namespace declarations of the root (and the mc:Ignorable list that names them)
// then stay exactly as they were, and the elements we add need no declarations of their own.
namespace kds::wordml {

inline const QString kW =
    QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
inline const QString kR =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

QDomDocument parse(const QByteArray& xml, const QString& partName);
QByteArray serialize(const QDomDocument& doc);

bool is(const QDomNode& node, const QString& localName);
// The name after "w:", empty for other nodes.
QString localNameOf(const QDomNode& node);
QDomElement child(const QDomElement& parent, const QString& localName);
QList<QDomElement> children(const QDomElement& parent, const QString& localName);
// The first descendant in document order with that name.
QDomElement descendant(const QDomElement& parent, const QString& localName);

QDomElement create(QDomDocument& doc, const QString& localName);
QString attr(const QDomElement& e, const QString& localName, const QString& fallback = {});
void setAttr(QDomElement& e, const QString& localName, const QString& value);

// Returns the child, creating it at its place when missing. `order` lists the names of the
// children that the schema allows, in their order; elements not in the list are left alone.
QDomElement ensureChild(QDomElement& parent, const QString& localName, const QStringList& order);
void removeChildren(QDomElement& parent, const QString& localName);

// A run holding text: tabs become w:tab, line feeds w:br, everything else w:t, so a text from
// the program is never read as markup.
QDomElement textRun(QDomDocument& doc, const QString& text, const QDomElement& runProperties = {});
QDomElement paragraph(QDomDocument& doc, const QString& text, const QString& alignment = {});

// The visible text of a paragraph: tabs as '\t', breaks as '\n'.
QString paragraphText(const QDomElement& p);
// The paragraphs of a cell joined with '\r', as the word processor reads a cell range.
QString blockText(const QDomElement& container);

// Order of the children of w:pPr, w:rPr, w:sectPr, w:tcPr.
const QStringList& paragraphPropertiesOrder();
const QStringList& sectionPropertiesOrder();

} // namespace kds::wordml
