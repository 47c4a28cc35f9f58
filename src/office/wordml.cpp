#include "office/wordml.h"

#include "common/kdserror.h"

#include <QRegularExpression>

namespace kds::wordml {

namespace {

// The DOM parser drops text that is only blanks, but a run of one blank between two runs is
// text of the document ("№" " " "строки"): such run texts are parsed as private-use stand-ins
// and put back afterwards.
constexpr char16_t kBlankStandIn = 0xE000;

// Replaces blanks one for one, a space by U+E000 and a tab by U+E001, and only where they are the
// whole content of a text element. Line breaks are untouched, so line numbers in parser errors
// still fit the original part.
QByteArray protectBlankRuns(const QByteArray& xml)
{
    // A cheap test that spares most work: without a blank right after a tag's end the pattern
    // cannot match.
    if (!xml.contains("> ") && !xml.contains(">\t"))
        return xml;
    static const QRegularExpression blankRun(
        QStringLiteral("(<(?:w:)?t(?:\\s[^>]*)?>)([ \\t]+)(</(?:w:)?t>)"));
    QString text = QString::fromUtf8(xml);
    QString out;
    qsizetype last = 0;
    for (auto it = blankRun.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        QString blanks = m.captured(2);
        for (QChar& c : blanks)
            c = QChar(char16_t(kBlankStandIn + (c == u'\t' ? 1 : 0)));
        out += m.captured(1) + blanks + m.captured(3);
        last = m.capturedEnd();
    }
    // A match ends past position 0, so 0 means there was none, and the original bytes go back
    // without being converted.
    if (last == 0)
        return xml;
    out += QStringView(text).mid(last);
    return out.toUtf8();
}

void restoreBlankRuns(QDomNode node)
{
    for (QDomNode n = node.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isText()) {
            QString value = n.nodeValue();
            if (value.contains(QChar(kBlankStandIn)) || value.contains(QChar(kBlankStandIn + 1))) {
                value.replace(QChar(kBlankStandIn), u' ');
                value.replace(QChar(kBlankStandIn + 1), u'\t');
                n.setNodeValue(value);
            }
        } else {
            restoreBlankRuns(n);
        }
    }
}

} // namespace

QDomDocument parse(const QByteArray& raw, const QString& partName)
{
    QDomDocument doc;
    QString error;
    int line = 0;
    int column = 0;
    const QByteArray xml = protectBlankRuns(raw);
    // The tree is walked a second time only when something was replaced.
    const bool protectedRuns = xml.size() != raw.size() || xml != raw;
    // The false switches namespace processing off, so nodeName keeps the "w:" prefix that the
    // helpers below compare with.
    if (!doc.setContent(xml, false, &error, &line, &column))
        throw KdsError(QStringLiteral("Часть %1 документа повреждена: %2 (строка %3)")
                           .arg(partName, error)
                           .arg(line));
    if (protectedRuns)
        restoreBlankRuns(doc);
    return doc;
}

QByteArray serialize(const QDomDocument& doc)
{
    // An indent of -1 adds no line breaks or spaces between elements, so the output gains no
    // whitespace that the tree does not hold.
    QByteArray xml = doc.toByteArray(-1);
    if (!xml.startsWith("<?xml"))
        xml.prepend("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    return xml;
}

QString localNameOf(const QDomNode& node)
{
    const QString name = node.nodeName();
    return node.isElement() && name.startsWith(QLatin1String("w:")) ? name.mid(2) : QString();
}

// The length test makes prefix and ending cover the whole name: "w:tcPr" is not taken for "tc" or
// "Pr". No joined string has to be built for each comparison.
bool is(const QDomNode& node, const QString& localName)
{
    return node.isElement() && node.nodeName().size() == localName.size() + 2
           && node.nodeName().startsWith(QLatin1String("w:"))
           && node.nodeName().endsWith(localName);
}

// Looks at direct children only and returns the first match; use descendant to search deeper.
QDomElement child(const QDomElement& parent, const QString& localName)
{
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling())
        if (is(n, localName))
            return n.toElement();
    return {};
}

QList<QDomElement> children(const QDomElement& parent, const QString& localName)
{
    QList<QDomElement> result;
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling())
        if (is(n, localName))
            result << n.toElement();
    return result;
}

// Each child is tested before its own subtree, and that subtree before the next sibling, which
// gives document order. The parent itself is not tested.
QDomElement descendant(const QDomElement& parent, const QString& localName)
{
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (is(n, localName))
            return n.toElement();
        if (n.isElement()) {
            const QDomElement found = descendant(n.toElement(), localName);
            if (!found.isNull())
                return found;
        }
    }
    return {};
}

QDomElement create(QDomDocument& doc, const QString& localName)
{
    return doc.createElement(QStringLiteral("w:") + localName);
}

QString attr(const QDomElement& e, const QString& localName, const QString& fallback)
{
    const QString name = QStringLiteral("w:") + localName;
    return e.hasAttribute(name) ? e.attribute(name) : fallback;
}

void setAttr(QDomElement& e, const QString& localName, const QString& value)
{
    e.setAttribute(QStringLiteral("w:") + localName, value);
}

// Inserts before the first child that comes later in the order: with pStyle and jc present, a new
// spacing lands between them. Children that are not in the list have index -1 and are passed over.
// If nothing later is found, or localName itself is not listed, the element goes to the end.
QDomElement ensureChild(QDomElement& parent, const QString& localName, const QStringList& order)
{
    QDomElement existing = child(parent, localName);
    if (!existing.isNull())
        return existing;
    // A QDomDocument is a handle to shared data, so this creates the element in the parent's own
    // document rather than in a copy.
    QDomDocument doc = parent.ownerDocument();
    QDomElement element = create(doc, localName);
    const qsizetype rank = order.indexOf(localName);
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling()) {
        const QString name = localNameOf(n);
        if (name.isEmpty())
            continue;
        const qsizetype other = order.indexOf(name);
        if (rank >= 0 && other > rank) {
            parent.insertBefore(element, n);
            return element;
        }
    }
    parent.appendChild(element);
    return element;
}

void removeChildren(QDomElement& parent, const QString& localName)
{
    // children returns a separate list, so removing nodes does not upset the iteration, as it
    // would when following nextSibling.
    for (const QDomElement& e : children(parent, localName))
        parent.removeChild(e);
}

QDomElement textRun(QDomDocument& doc, const QString& text, const QDomElement& runProperties)
{
    QDomElement run = create(doc, QStringLiteral("r"));
    // A DOM node has one parent, so appending the original would move it out of the run it came
    // from. The properties go in first because the schema wants w:rPr ahead of the run's content.
    if (!runProperties.isNull())
        run.appendChild(runProperties.cloneNode(true));
    QString pending;
    // Closes the text gathered so far as one w:t, and must run before a tab or break is appended
    // to keep the order. Nothing pending adds no empty element. Without xml:space="preserve",
    // blanks at either end of the text could be dropped by a reader.
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        QDomElement t = create(doc, QStringLiteral("t"));
        t.setAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        t.appendChild(doc.createTextNode(pending));
        run.appendChild(t);
        pending.clear();
    };
    // For example, "a\tb\r\nc" becomes text "a", a tab, text "b", one break and text "c".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\t')) {
            flush();
            run.appendChild(create(doc, QStringLiteral("tab")));
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(11)) {
            flush();
            // Skips the line feed of a CR LF pair, which would otherwise give a second break.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == '\n')
                ++i;
            run.appendChild(create(doc, QStringLiteral("br")));
        } else if (c.unicode() < 0x20) {
            // Other control characters are not allowed in XML; they carry nothing visible.
        } else {
            pending += c;
        }
    }
    flush();
    return run;
}

// An empty text gives a paragraph without a run, and an empty alignment one without w:pPr. When
// present, w:pPr is added first, as the schema requires.
QDomElement paragraph(QDomDocument& doc, const QString& text, const QString& alignment)
{
    QDomElement p = create(doc, QStringLiteral("p"));
    if (!alignment.isEmpty()) {
        QDomElement pPr = create(doc, QStringLiteral("pPr"));
        QDomElement jc = create(doc, QStringLiteral("jc"));
        setAttr(jc, QStringLiteral("val"), alignment);
        pPr.appendChild(jc);
        p.appendChild(pPr);
    }
    if (!text.isEmpty())
        p.appendChild(textRun(doc, text));
    return p;
}

namespace {

// Elements without the "w:" prefix are skipped with everything inside them; other containers, such
// as runs and hyperlinks, are entered.
void collectText(const QDomElement& e, QString& out)
{
    for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling()) {
        const QString name = localNameOf(n);
        if (name.isEmpty())
            continue;
        if (name == QLatin1String("t"))
            out += n.toElement().text();
        else if (name == QLatin1String("tab"))
            out += QLatin1Char('\t');
        else if (name == QLatin1String("br") || name == QLatin1String("cr"))
            out += QLatin1Char('\n');
        else if (name == QLatin1String("pPr") || name == QLatin1String("rPr")
                 || name == QLatin1String("del") || name == QLatin1String("instrText"))
            continue;
        else
            collectText(n.toElement(), out);
    }
}

} // namespace

QString paragraphText(const QDomElement& p)
{
    QString out;
    collectText(p, out);
    return out;
}

namespace {

// A paragraph found is handed to paragraphText and not searched for further paragraphs. Other
// elements are entered whatever their prefix, so the paragraphs of a table nested in the container
// are included too.
void collectParagraphs(const QDomElement& e, QStringList& parts)
{
    for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (is(n, QStringLiteral("p")))
            parts << paragraphText(n.toElement());
        else if (n.isElement())
            collectParagraphs(n.toElement(), parts);
    }
}

} // namespace

// An empty paragraph still counts: "a", an empty one and "b" give "a\r\rb". A container without
// paragraphs gives an empty string.
QString blockText(const QDomElement& container)
{
    QStringList parts;
    collectParagraphs(container, parts);
    return parts.join(QLatin1Char('\r'));
}

// Meant as the order argument of ensureChild, which compares positions in it. The sequence is
// therefore significant: a name moved or left out changes where new elements are inserted.
const QStringList& paragraphPropertiesOrder()
{
    static const QStringList order = {"pStyle",
                                      "keepNext",
                                      "keepLines",
                                      "pageBreakBefore",
                                      "framePr",
                                      "widowControl",
                                      "numPr",
                                      "suppressLineNumbers",
                                      "pBdr",
                                      "shd",
                                      "tabs",
                                      "suppressAutoHyphens",
                                      "kinsoku",
                                      "wordWrap",
                                      "overflowPunct",
                                      "topLinePunct",
                                      "autoSpaceDE",
                                      "autoSpaceDN",
                                      "bidi",
                                      "adjustRightInd",
                                      "snapToGrid",
                                      "spacing",
                                      "ind",
                                      "contextualSpacing",
                                      "mirrorIndents",
                                      "suppressOverlap",
                                      "jc",
                                      "textDirection",
                                      "textAlignment",
                                      "textboxTightWrap",
                                      "outlineLvl",
                                      "divId",
                                      "cnfStyle",
                                      "rPr",
                                      "sectPr",
                                      "pPrChange"};
    return order;
}

// Works like the list above, for w:sectPr. A section can hold several headerReference or
// footerReference elements of different types, while ensureChild returns the first with the name,
// whatever its type.
const QStringList& sectionPropertiesOrder()
{
    static const QStringList order = {"headerReference",
                                      "footerReference",
                                      "footnotePr",
                                      "endnotePr",
                                      "type",
                                      "pgSz",
                                      "pgMar",
                                      "paperSrc",
                                      "pgBorders",
                                      "lnNumType",
                                      "pgNumType",
                                      "cols",
                                      "formProt",
                                      "vAlign",
                                      "noEndnote",
                                      "titlePg",
                                      "textDirection",
                                      "bidi",
                                      "rtlGutter",
                                      "docGrid",
                                      "printerSettings",
                                      "sectPrChange"};
    return order;
}

} // namespace kds::wordml
