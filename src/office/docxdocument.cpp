/*
 * Reads, changes and writes word-processor documents as a zip package plus a few XML trees. load()
 * fills the package, finds the main part and parses it with its relationships and content types,
 * and the public factories build on it. Edits work on the live trees through shared DOM handles,
 * so a change made through a returned element lands in the document at once. Nothing reaches the
 * package's main part until flushParts() serializes the trees, which saveAs() does before writing
 * the file. New headers and settings go through addPart(), which keeps package entry, content type
 * and relationship in step.
 */
#include "office/docxdocument.h"

#include "common/kdserror.h"
#include "office/documentfonts.h"
#include "office/docxblank.h"
#include "office/officeconverter.h"
#include "office/protectionhash.h"
#include "office/wordml.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <cmath>

namespace kds {

using namespace wordml;

namespace {

// Namespace of the relationship list itself, needed when load() has to make an empty list for a
// main part that has none.
const QString kRelsNs =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
// Common beginning of the relationship types; the kind is added to it, such as "styles",
// "settings" or "header".
const QString kRelBase =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
// Content type of an ordinary document's main part; fromTemplate() puts it in place of the
// template type below.
const QString kMainType = QStringLiteral(
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
const QString kTemplateType = QStringLiteral(
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml");

// Gives the format's word for an alignment, which for justified text is "both".
QString alignmentValue(DocxAlignment a)
{
    // Without a default branch the compiler can warn when a new alignment is added; Left leaves
    // the switch and gets the common return.
    switch (a) {
    case DocxAlignment::Center:
        return QStringLiteral("center");
    case DocxAlignment::Right:
        return QStringLiteral("right");
    case DocxAlignment::Justify:
        return QStringLiteral("both");
    case DocxAlignment::Left:
        break;
    }
    return QStringLiteral("left");
}

// Twentieths of a point, the format's length unit.
QString twips(double points) { return QString::number(qRound(points * 20)); }

// Keeps the trailing slash, so a name can be added directly: "word/document.xml" gives "word/",
// and a part at the package root gives an empty string.
QString folderOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// The relationships of a part lie in a "_rels" folder beside it: "word/document.xml" gives
// "word/_rels/document.xml.rels", and "document.xml" gives "_rels/document.xml.rels".
QString relsPathOf(const QString& part)
{
    return folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size())
           + QStringLiteral(".rels");
}

// Resolves "../x" and "./x" in a package path.
QString normalizedPart(const QString& folder, const QString& target)
{
    // A leading slash means the target counts from the package root, so the folder is ignored.
    // Package entries are named without that slash.
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    // For the folder "word/" and the target "../customXml/item1.xml", the ".." drops "word" and
    // the result is "customXml/item1.xml".
    QStringList parts = (folder + target).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList out;
    for (const QString& p : parts) {
        if (p == QLatin1String("..")) {
            // A ".." at the package root has nothing to drop and is ignored.
            if (!out.isEmpty())
                out.removeLast();
        } else if (p != QLatin1String("."))
            out << p;
    }
    return out.join(QLatin1Char('/'));
}

// Follows the package's own relationships to the main part instead of assuming
// "word/document.xml", since the format lets the part have another name.
QString mainPartOf(const ZipPackage& package)
{
    // Only the end of the type is compared, because the strict and the transitional form of the
    // format use different beginnings. Targets here count from the package root, hence the empty
    // folder.
    const QDomDocument rels = parse(package.entry(QStringLiteral("_rels/.rels")), "_rels/.rels");
    for (QDomElement r = rels.documentElement().firstChildElement(); !r.isNull();
         r = r.nextSiblingElement())
        if (r.attribute(QStringLiteral("Type")).endsWith(QLatin1String("/officeDocument")))
            return normalizedPart({}, r.attribute(QStringLiteral("Target")));
    throw KdsError(QStringLiteral("В файле нет текста документа"));
}

// Builds one header paragraph holding either the text or a page number field; with pageNumber set,
// the text is not used.
QDomElement headerParagraph(QDomDocument& doc, const QString& text, DocxAlignment alignment,
                            double fontSize, bool pageNumber)
{
    // The alignment is passed even when it is "left", so that paragraph() has a property to write
    // and the pPr fetched next is there to take the style.
    QDomElement p = paragraph(doc, {}, alignmentValue(alignment));
    QDomElement pPr = child(p, QStringLiteral("pPr"));
    QDomElement style = create(doc, QStringLiteral("pStyle"));
    setAttr(style, QStringLiteral("val"), QStringLiteral("Header"));
    // The schema wants pStyle before the other paragraph properties, so it goes in front of the
    // alignment.
    pPr.insertBefore(style, pPr.firstChild());
    // Stays null when the size is 0, and the run then carries no size of its own.
    QDomElement rPr;
    if (fontSize > 0) {
        rPr = create(doc, QStringLiteral("rPr"));
        for (const char* name : {"sz", "szCs"}) {
            QDomElement sz = create(doc, QString::fromLatin1(name));
            // Font sizes are stored in half-points: 10.5 points become 21. The second element,
            // szCs, sets the size for complex scripts.
            setAttr(sz, QStringLiteral("val"), QString::number(qRound(fontSize * 2)));
            rPr.appendChild(sz);
        }
    }
    if (pageNumber) {
        QDomElement field = create(doc, QStringLiteral("fldSimple"));
        setAttr(field, QStringLiteral("instr"), QStringLiteral(" PAGE "));
        // The "1" is only the stored result of the field; the word processor puts the real page
        // number in its place when it lays out the page.
        field.appendChild(textRun(doc, QStringLiteral("1"), rPr));
        p.appendChild(field);
    } else {
        p.appendChild(textRun(doc, text, rPr));
    }
    return p;
}

// Makes a complete header part: the text paragraph first, then the page number paragraph when it
// is asked for.
QByteArray headerXml(const DocxHeader& header)
{
    QDomDocument doc;
    QDomElement hdr = doc.createElement(QStringLiteral("w:hdr"));
    // The prefixes are written as plain attributes because the element names carry "w:" as part of
    // the name; without the declarations the part would not be valid namespaced XML.
    hdr.setAttribute(QStringLiteral("xmlns:w"), kW);
    hdr.setAttribute(QStringLiteral("xmlns:r"), kR);
    doc.appendChild(hdr);
    hdr.appendChild(headerParagraph(doc, header.text, header.alignment, header.fontSize, false));
    if (header.pageNumbers)
        hdr.appendChild(
            headerParagraph(doc, {}, header.pageNumberAlignment, header.fontSize, true));
    return serialize(doc);
}

// One side of a table frame: a single line with no spacing, in the automatic colour.
QDomElement border(QDomDocument& doc, const QString& side)
{
    QDomElement b = create(doc, side);
    setAttr(b, QStringLiteral("val"), QStringLiteral("single"));
    // Border widths are in eighths of a point, so 4 is half a point.
    setAttr(b, QStringLiteral("sz"), QStringLiteral("4"));
    setAttr(b, QStringLiteral("space"), QStringLiteral("0"));
    setAttr(b, QStringLiteral("color"), QStringLiteral("auto"));
    return b;
}

// Shorthand for the many elements of the format whose whole content is one "val" attribute.
QDomElement valued(QDomDocument& doc, const QString& name, const QString& value)
{
    QDomElement e = create(doc, name);
    setAttr(e, QStringLiteral("val"), value);
    return e;
}

// The block itself when it is a paragraph, else every paragraph inside it.
void collectParagraphs(const QDomElement& block, QList<QDomElement>& out)
{
    // The search stops at a paragraph, so paragraphs nested inside another one, as in a text box,
    // are not collected.
    if (is(block, QStringLiteral("p"))) {
        out << block;
        return;
    }
    // Going down through every element reaches the paragraphs in table cells, in tables inside
    // cells and in other containers.
    for (QDomNode n = block.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isElement())
            collectParagraphs(n.toElement(), out);
}

// Column widths in proportion to the longest text of each column, so a column of long texts
// gets the room and a column of short numbers does not; every column keeps a readable minimum.
QList<int> fittedWidths(const QList<QStringList>& rows, qsizetype columns, int textWidth)
{
    // Starting from 1 gives an empty column a small share and keeps the total above zero for the
    // division below. No row may have more cells than "columns", since its cells index this list.
    QList<qsizetype> longest(columns, 1);
    for (const QStringList& r : rows)
        for (qsizetype c = 0; c < r.size(); ++c)
            longest[c] = std::max(longest[c], r.at(c).size());
    // In twentieths of a point, so 700 is 35 points, about 1.2 cm.
    const int minimum = 700;
    qsizetype total = 0;
    for (qsizetype n : longest)
        total += n;
    QList<int> widths(columns, minimum);
    // What is left once each column has its minimum. With too many columns it is 0, all get the
    // minimum, and the table becomes wider than the text area.
    const int spare = std::max(0, textWidth - minimum * int(columns));
    // With a text width of 9638 and longest texts of 10 and 30 characters, 8238 is spare: the
    // columns get 700 + 2059 = 2759 and 700 + 6178 = 6878. Rounding down loses less than one unit
    // per column, so the sum never exceeds the text width. The product is taken in 64 bits because
    // a long text could overflow an int.
    for (qsizetype c = 0; c < columns; ++c)
        widths[c] += int(qint64(spare) * longest.at(c) / total);
    return widths;
}
} // namespace

// Common first step of open(), fromTemplate() and createBlank(). It leaves m_path empty, and
// open() alone sets it, so a document from the other two cannot be saved without a name.
DocxDocument DocxDocument::load(const QString& path)
{
    DocxDocument d;
    if (!QFileInfo::exists(path))
        throw KdsError(QStringLiteral("Файл не найден: %1").arg(path));
    // The content decides, not the file extension: a zip file is read directly, and anything else
    // goes through the converter.
    if (isZipFile(path)) {
        d.m_package = ZipPackage::read(path);
    } else {
        // A legacy word-processor file: read the converted copy, the original stays as it is.
        QTemporaryDir temp;
        // The converted copy disappears with the temporary directory at the end of this branch, so
        // it has to be read before that.
        const QString converted =
            OfficeConverter().convert(path, QStringLiteral("docx"), temp.path());
        d.m_package = ZipPackage::read(converted);
    }
    d.m_mainPart = mainPartOf(d.m_package);
    d.m_document = parse(d.m_package.entry(d.m_mainPart), d.m_mainPart);
    // The other methods rely on the body being there, so a file without one is refused here.
    if (d.body().isNull())
        throw KdsError(QStringLiteral("Файл %1 не является документом").arg(path));
    // Header references name their parts with the relationships prefix.
    QDomElement root = d.m_document.documentElement();
    // setHeader() writes "r:id" attributes into this tree; without the declaration the saved part
    // would use an undeclared prefix.
    if (!root.hasAttribute(QStringLiteral("xmlns:r")))
        root.setAttribute(QStringLiteral("xmlns:r"), kR);
    const QString rels = relsPathOf(d.m_mainPart);
    // A main part without relationships gets an empty list, so that addPart() has a root element
    // to append to.
    d.m_relationships =
        d.m_package.contains(rels)
            ? parse(d.m_package.entry(rels), rels)
            : parse(QByteArray("<Relationships xmlns=\"") + kRelsNs.toUtf8() + "\"/>", rels);
    d.m_contentTypes = parse(d.m_package.entry(QStringLiteral("[Content_Types].xml")),
                             QStringLiteral("[Content_Types].xml"));
    return d;
}

// The path is remembered only for a file that was already a zip package. A converted legacy file
// keeps an empty path, so save() throws instead of writing the new format over the original, and
// the caller must use saveAs().
DocxDocument DocxDocument::open(const QString& path)
{
    DocxDocument d = load(path);
    if (isZipFile(path))
        d.m_path = path;
    return d;
}

DocxDocument DocxDocument::fromTemplate(const QString& path)
{
    DocxDocument d = load(path);
    // A template (.dotx) becomes an ordinary document.
    for (QDomElement o = d.m_contentTypes.documentElement().firstChildElement(); !o.isNull();
         o = o.nextSiblingElement())
        if (o.attribute(QStringLiteral("ContentType")) == kTemplateType)
            o.setAttribute(QStringLiteral("ContentType"), kMainType);
    return d;
}

// Sends the built-in package through a temporary file, so a blank document takes the same loading
// path and checks as any other. The directory is removed on return, and the document stays without
// a path.
DocxDocument DocxDocument::createBlank()
{
    const QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("blank.docx"));
    blankDocxPackage().save(path);
    return load(path);
}

// Throws for a document that has no path yet, which is the case after fromTemplate(),
// createBlank() or the opening of a converted file.
void DocxDocument::save()
{
    if (m_path.isEmpty())
        throw KdsError(QStringLiteral("Документ еще не сохранялся: укажите имя файла"));
    saveAs(m_path);
}

void DocxDocument::saveAs(const QString& path)
{
    // Has to come first: the loop below works on the package entries, and they still hold the old
    // XML until the trees are written back.
    flushParts();
    for (const QString& name : m_package.names())
        if (name.startsWith(QLatin1String("word/")) && name.endsWith(QLatin1String(".xml")))
            m_package.setEntry(name, withDocumentFontNames(m_package.entry(name)));
    m_package.save(path);
    // Set after the writing, so if that throws, the document keeps its former path. Later calls of
    // save() go to the new file.
    m_path = path;
}

// Writes the parsed trees back into the package. The trees stay in use, so editing can go on after
// a save.
void DocxDocument::flushParts()
{
    m_package.setEntry(m_mainPart, serialize(m_document));
    m_package.setEntry(relsPathOf(m_mainPart), serialize(m_relationships));
    m_package.setEntry(QStringLiteral("[Content_Types].xml"), serialize(m_contentTypes));
    // Settings that were never loaded were not changed either, and their entry stays as it was.
    // Otherwise the entry is found by its relationship, the same way existingSettings() found it.
    if (!m_settings.isNull()) {
        for (QDomElement r = m_relationships.documentElement().firstChildElement(); !r.isNull();
             r = r.nextSiblingElement())
            if (r.attribute(QStringLiteral("Type")) == kRelBase + QStringLiteral("settings"))
                m_package.setEntry(relationshipTarget(r.attribute(QStringLiteral("Id"))),
                                   serialize(m_settings));
    }
}

// Returns a handle to the live tree, not a copy, so even const methods hand out elements through
// which the document can be changed.
QDomElement DocxDocument::body() const
{
    return child(m_document.documentElement(), QStringLiteral("body"));
}

// Counts only tables directly in the body; a table inside a cell has no number of its own.
int DocxDocument::tableCount() const { return int(children(body(), QStringLiteral("tbl")).size()); }

DocxTable DocxDocument::table(int number) const
{
    const QList<QDomElement> tables = children(body(), QStringLiteral("tbl"));
    if (number < 1 || number > tables.size())
        throw KdsError(QStringLiteral("В документе нет таблицы с номером %1").arg(number));
    return DocxTable(tables.at(number - 1), number);
}

// Lists the section properties in document order. Each section but the last keeps them in its
// closing paragraph, and the last one keeps them directly in the body, so the index in the list is
// the section number minus 1.
QList<QDomElement> DocxDocument::sectionProperties() const
{
    QList<QDomElement> result;
    QDomElement b = body();
    for (const QDomElement& p : children(b, QStringLiteral("p"))) {
        const QDomElement sect = child(child(p, QStringLiteral("pPr")), QStringLiteral("sectPr"));
        if (!sect.isNull())
            result << sect;
    }
    QDomElement last = child(b, QStringLiteral("sectPr"));
    // A body without final properties gets an empty element, even though the method is const. The
    // list is therefore never empty, and callers can take last() without checking.
    if (last.isNull()) {
        // This copy shares the tree with m_document; it only supplies the non-const document that
        // create() takes.
        QDomDocument doc = m_document;
        last = create(doc, QStringLiteral("sectPr"));
        b.appendChild(last);
    }
    result << last;
    return result;
}

// Turns a section number, counted from 1, into its properties, and throws for a number outside the
// document. Other methods call it to check the number as well.
QDomElement DocxDocument::sectionProperty(int section) const
{
    const QList<QDomElement> all = sectionProperties();
    if (section < 1 || section > all.size())
        throw KdsError(QStringLiteral("В документе нет раздела %1").arg(section));
    return all.at(section - 1);
}

int DocxDocument::sectionCount() const { return int(sectionProperties().size()); }

// The node before which new content goes at the end of the body. The final section properties must
// stay the last child, so nothing is appended after them.
QDomElement DocxDocument::bodyInsertionPoint() const
{
    const QDomElement last = sectionProperties().last();
    // The empty paragraph that keeps a table from being the last block stays last.
    const QDomNode before = last.previousSibling();
    if (is(before, QStringLiteral("p")) && !before.hasChildNodes()
        && is(before.previousSibling(), QStringLiteral("tbl")))
        return before.toElement();
    return last;
}

void DocxDocument::appendParagraph(const QString& text, DocxAlignment alignment)
{
    QDomElement b = body();
    const QDomElement at = bodyInsertionPoint();
    // Left is the default, so it is passed as an empty string and not written as a property.
    const QString align = alignment == DocxAlignment::Left ? QString() : alignmentValue(alignment);
    // The two-character line ends stand first, so "\r\n" counts as one break: "a\r\nb" gives two
    // paragraphs, while "a\n\nb" gives three with an empty one between. An empty text gives one
    // empty paragraph.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n\r|\r|\n"));
    // Each line goes before the same fixed node, which keeps the lines in their order.
    for (const QString& line : text.split(lineEnd))
        b.insertBefore(paragraph(m_document, line, align), at);
}

void DocxDocument::appendParagraph(const QStringList& pieces)
{
    QDomElement p = create(m_document, QStringLiteral("p"));
    for (const QString& piece : pieces)
        p.appendChild(textRun(m_document, piece));
    body().insertBefore(p, bodyInsertionPoint());
}

void DocxDocument::insertParagraphAtSectionStart(int section, const QString& text)
{
    QDomElement b = body();
    // For section 1 the new paragraphs go before the first block of the body.
    QDomNode at = b.firstChild();
    // The properties of the previous section sit in the pPr of its closing paragraph, so two steps
    // up is that paragraph, and its next sibling opens the wanted section.
    if (section > 1)
        at = sectionProperty(section - 1).parentNode().parentNode().nextSibling();
    else
        sectionProperty(section); // checks the number
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n\r|\r|\n"));
    for (const QString& line : text.split(lineEnd))
        b.insertBefore(paragraph(m_document, line), at);
}

// With the body p1, p2 (closing section 1), a table, p3 and the final properties, section 1 gives
// p1 and p2, and section 2 gives the table and p3.
QList<QDomElement> DocxDocument::sectionBlocks(int section) const
{
    const QDomElement end = sectionProperty(section);
    QDomNode n = body().firstChild();
    if (section > 1)
        n = sectionProperty(section - 1).parentNode().parentNode().nextSibling();
    QList<QDomElement> blocks;
    // For the last section the walk ends at the properties themselves, which are a child of the
    // body; for an earlier one it ends at the check below, after the closing paragraph is added.
    for (; !n.isNull() && n != end; n = n.nextSibling()) {
        if (is(n, QStringLiteral("p")) || is(n, QStringLiteral("tbl")))
            blocks << n.toElement();
        if (end.parentNode().parentNode() == n)
            break; // the paragraph that closes the section belongs to it
    }
    return blocks;
}

// Finds the style marked as default for paragraphs, since templates may give it another id. The
// styles part is parsed anew on each call; without a usable part or mark the answer is "Normal".
QString DocxDocument::defaultParagraphStyle() const
{
    for (QDomElement r = m_relationships.documentElement().firstChildElement(); !r.isNull();
         r = r.nextSiblingElement()) {
        if (r.attribute(QStringLiteral("Type")) != kRelBase + QStringLiteral("styles"))
            continue;
        const QString part = relationshipTarget(r.attribute(QStringLiteral("Id")));
        if (!m_package.contains(part))
            break;
        const QDomDocument styles = parse(m_package.entry(part), part);
        for (const QDomElement& style : children(styles.documentElement(), "style"))
            if (attr(style, QStringLiteral("type")) == QLatin1String("paragraph")
                && (attr(style, QStringLiteral("default")) == QLatin1String("1")
                    || attr(style, QStringLiteral("default")) == QLatin1String("true")))
                return attr(style, QStringLiteral("styleId"));
    }
    return QStringLiteral("Normal");
}

void DocxDocument::applyDefaultParagraphStyle(int section)
{
    // Looked up once before the loops, because each lookup parses the whole styles part.
    const QString styleId = defaultParagraphStyle();
    for (const QDomElement& block : sectionBlocks(section)) {
        QList<QDomElement> paragraphs;
        collectParagraphs(block, paragraphs);
        for (QDomElement p : paragraphs) {
            QDomElement pPr = ensureChild(p, QStringLiteral("pPr"), {"pPr"});
            // The schema wants the properties before the runs. insertBefore() moves the existing
            // node, so no second pPr appears.
            if (p.firstChild() != pPr)
                p.insertBefore(pPr, p.firstChild());
            // An existing pStyle is reused and its value replaced; the other properties of the
            // paragraph stay.
            QDomElement style =
                ensureChild(pPr, QStringLiteral("pStyle"), paragraphPropertiesOrder());
            setAttr(style, QStringLiteral("val"), styleId);
        }
    }
}

DocxTable DocxDocument::appendTable(const QList<QStringList>& rows, const DocxTableLook& look)
{
    // At least one column, so the divisions below never divide by zero, even without rows. The
    // longest row sets the number.
    qsizetype columns = 1;
    for (const QStringList& r : rows)
        columns = std::max(columns, r.size());
    QDomElement lastSection = sectionProperties().last();
    const QDomElement size = child(lastSection, QStringLiteral("pgSz"));
    const QDomElement margins = child(lastSection, QStringLiteral("pgMar"));
    // Missing page settings are replaced by A4 width and the usual margins: 11906 - 1418 - 850
    // leaves 9638 for the text. Three equal columns then get 3212 each.
    const int pageWidth = attr(size, QStringLiteral("w"), QStringLiteral("11906")).toInt();
    const int textWidth = pageWidth - attr(margins, QStringLiteral("left"), "1418").toInt()
                          - attr(margins, QStringLiteral("right"), "850").toInt();
    const int cellWidth = std::max(300, textWidth / int(columns));
    const QList<int> widths =
        look.fitColumns ? fittedWidths(rows, columns, textWidth) : QList<int>(columns, cellWidth);

    // A reference is enough here, and the new nodes belong to the tree they are inserted into.
    QDomDocument& doc = m_document;
    QDomElement tbl = create(doc, QStringLiteral("tbl"));
    QDomElement tblPr = create(doc, QStringLiteral("tblPr"));
    QDomElement width = create(doc, QStringLiteral("tblW"));
    setAttr(width, QStringLiteral("w"), QStringLiteral("0"));
    // With the automatic type the table has no fixed total width, and the column and cell widths
    // below guide the layout.
    setAttr(width, QStringLiteral("type"), QStringLiteral("auto"));
    tblPr.appendChild(width);
    QDomElement borders = create(doc, QStringLiteral("tblBorders"));
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        borders.appendChild(border(doc, QString::fromLatin1(side)));
    tblPr.appendChild(borders);
    tblPr.appendChild(valued(doc, QStringLiteral("tblLook"), QStringLiteral("04A0")));
    tbl.appendChild(tblPr);
    // The grid lists the column widths once for the whole table; the cells repeat the same values,
    // so the two must come from one list.
    QDomElement grid = create(doc, QStringLiteral("tblGrid"));
    for (qsizetype c = 0; c < columns; ++c) {
        QDomElement col = create(doc, QStringLiteral("gridCol"));
        setAttr(col, QStringLiteral("w"), QString::number(widths.at(c)));
        grid.appendChild(col);
    }
    tbl.appendChild(grid);

    for (qsizetype r = 0; r < rows.size(); ++r) {
        const bool heading = look.headingRow && r == 0;
        QDomElement tr = create(doc, QStringLiteral("tr"));
        if (heading) {
            QDomElement trPr = create(doc, QStringLiteral("trPr"));
            // Makes the word processor repeat this row at the top of each page the table runs
            // over.
            trPr.appendChild(create(doc, QStringLiteral("tblHeader")));
            tr.appendChild(trPr);
        }
        // Runs over all columns, not over the cells given, so a short row is filled up with empty
        // cells and the grid stays even.
        for (qsizetype c = 0; c < columns; ++c) {
            QDomElement tc = create(doc, QStringLiteral("tc"));
            QDomElement tcPr = create(doc, QStringLiteral("tcPr"));
            QDomElement tcW = create(doc, QStringLiteral("tcW"));
            setAttr(tcW, QStringLiteral("w"), QString::number(widths.at(c)));
            setAttr(tcW, QStringLiteral("type"), QStringLiteral("dxa"));
            tcPr.appendChild(tcW);
            if (heading) {
                QDomElement shd = valued(doc, QStringLiteral("shd"), QStringLiteral("clear"));
                setAttr(shd, QStringLiteral("color"), QStringLiteral("auto"));
                setAttr(shd, QStringLiteral("fill"), QStringLiteral("D9D9D9"));
                tcPr.appendChild(shd);
            }
            tc.appendChild(tcPr);
            // Made anew for every cell, because a DOM node has one parent and appending it again
            // would move it out of the previous cell.
            QDomElement rPr;
            if (heading || look.fontSize > 0) {
                rPr = create(doc, QStringLiteral("rPr"));
                if (heading)
                    rPr.appendChild(create(doc, QStringLiteral("b")));
                if (look.fontSize > 0) {
                    const QString half = QString::number(qRound(look.fontSize * 2));
                    rPr.appendChild(valued(doc, QStringLiteral("sz"), half));
                    rPr.appendChild(valued(doc, QStringLiteral("szCs"), half));
                }
            }
            // The format requires a paragraph in each cell, so it is added even when there is no
            // text to put in it.
            QDomElement p = create(doc, QStringLiteral("p"));
            const QString text = c < rows.at(r).size() ? rows.at(r).at(c) : QString();
            if (!text.isEmpty())
                p.appendChild(textRun(doc, text, rPr));
            tc.appendChild(p);
            tr.appendChild(tc);
        }
        tbl.appendChild(tr);
    }

    QDomElement b = body();
    const QDomElement at = bodyInsertionPoint();
    b.insertBefore(tbl, at);
    // Adds the empty paragraph after the table unless the insertion point already is that
    // paragraph. bodyInsertionPoint() recognizes it later by its having no children.
    if (!is(at, QStringLiteral("p")))
        b.insertBefore(create(doc, QStringLiteral("p")), at);
    // The number is the table's position among the body's tables, counted from 1, so table() finds
    // the same one.
    return DocxTable(tbl, int(children(b, QStringLiteral("tbl")).indexOf(tbl)) + 1);
}

QStringList DocxDocument::paragraphTexts() const
{
    QStringList texts;
    for (const QDomElement& p : children(body(), QStringLiteral("p")))
        texts << paragraphText(p);
    return texts;
}

// Closes the last section by putting a copy of its properties into a new paragraph. The original
// element stays at the end of the body and now describes the new section, which so starts with the
// same page size, margins and header references.
void DocxDocument::addSection()
{
    QDomElement last = sectionProperties().last();
    QDomElement p = create(m_document, QStringLiteral("p"));
    QDomElement pPr = create(m_document, QStringLiteral("pPr"));
    pPr.appendChild(last.cloneNode(true));
    p.appendChild(pPr);
    QDomElement b = body();
    // Goes directly before the final properties, not at bodyInsertionPoint(), so everything
    // already in the body stays in the section that ends here.
    b.insertBefore(p, last);
    // The type tells how a section begins, so it is set on the new one. The copy was made earlier
    // and keeps the start type of the old section.
    QDomElement type = ensureChild(last, QStringLiteral("type"), sectionPropertiesOrder());
    setAttr(type, QStringLiteral("val"), QStringLiteral("nextPage"));
}

// Targets are relative to the folder of the main part: "styles.xml" becomes "word/styles.xml". An
// unknown id gives an empty string.
QString DocxDocument::relationshipTarget(const QString& id) const
{
    for (QDomElement r = m_relationships.documentElement().firstChildElement(); !r.isNull();
         r = r.nextSiblingElement())
        if (r.attribute(QStringLiteral("Id")) == id)
            return normalizedPart(folderOf(m_mainPart), r.attribute(QStringLiteral("Target")));
    return {};
}

// Adds a part beside the main one and returns the id of its relationship. The name must contain
// "%1", which takes the first free number; without it the search could not get past a taken name.
QString DocxDocument::addPart(const QString& name, const QString& contentType,
                              const QString& relType, const QByteArray& xml)
{
    const QString folder = folderOf(m_mainPart);
    QString partName;
    for (int n = 1;; ++n) {
        partName = name.arg(n);
        if (!m_package.contains(folder + partName))
            break;
    }
    m_package.setEntry(folder + partName, xml);

    QDomElement override = m_contentTypes.createElement(QStringLiteral("Override"));
    // Content types name a part with a leading slash, as "/word/kdsheader1.xml", while the package
    // entry has none and the relationship target below is just the file name.
    override.setAttribute(QStringLiteral("PartName"), QLatin1Char('/') + folder + partName);
    override.setAttribute(QStringLiteral("ContentType"), contentType);
    m_contentTypes.documentElement().appendChild(override);

    // Ids must be unique within the list, so the existing ones are collected first and the first
    // free number is taken.
    QSet<QString> ids;
    for (QDomElement r = m_relationships.documentElement().firstChildElement(); !r.isNull();
         r = r.nextSiblingElement())
        ids.insert(r.attribute(QStringLiteral("Id")));
    QString id;
    for (int n = 1;; ++n) {
        id = QStringLiteral("rIdKds%1").arg(n);
        if (!ids.contains(id))
            break;
    }
    QDomElement rel = m_relationships.createElement(QStringLiteral("Relationship"));
    rel.setAttribute(QStringLiteral("Id"), id);
    rel.setAttribute(QStringLiteral("Type"), kRelBase + relType);
    rel.setAttribute(QStringLiteral("Target"), partName);
    m_relationships.documentElement().appendChild(rel);
    return id;
}

// Replaces all header references of the section. Each of the three page kinds gets a part of its
// own with the same XML.
void DocxDocument::setHeader(int section, const DocxHeader& header)
{
    QDomElement sect = sectionProperty(section);
    removeChildren(sect, QStringLiteral("headerReference"));
    const QString contentType =
        QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml");
    const QByteArray xml = headerXml(header);
    // Taken after the old references are gone. The new ones go before it, since the schema puts
    // header references ahead of the other section properties.
    QDomNode first = sect.firstChild();
    for (const char* type : {"default", "first", "even"}) {
        const QString id =
            addPart(QStringLiteral("kdsheader%1.xml"), contentType, QStringLiteral("header"), xml);
        QDomElement ref = create(m_document, QStringLiteral("headerReference"));
        setAttr(ref, QStringLiteral("type"), QString::fromLatin1(type));
        ref.setAttribute(QStringLiteral("r:id"), id);
        sect.insertBefore(ref, first);
    }
    // The first page shows the header too: it has its own, with the same text.
    ensureChild(sect, QStringLiteral("titlePg"), sectionPropertiesOrder());
}

// Reads the part behind the "default" reference; a reference without a type counts as default. No
// such reference, or one whose part is absent from the package, gives an empty string.
QString DocxDocument::headerText(int section) const
{
    const QDomElement sect = sectionProperty(section);
    for (const QDomElement& ref : children(sect, QStringLiteral("headerReference"))) {
        if (attr(ref, QStringLiteral("type"), QStringLiteral("default")) != "default")
            continue;
        const QString part = relationshipTarget(ref.attribute(QStringLiteral("r:id")));
        if (part.isEmpty() || !m_package.contains(part))
            return {};
        const QDomDocument hdr = parse(m_package.entry(part), part);
        return blockText(hdr.documentElement());
    }
    return {};
}

void DocxDocument::setHeaderDistance(int section, double points)
{
    QDomElement sect = sectionProperty(section);
    QDomElement margins = ensureChild(sect, QStringLiteral("pgMar"), sectionPropertiesOrder());
    const QList<QPair<QString, QString>> defaults = {
        {"top", "1134"},   {"right", "850"},  {"bottom", "1134"}, {"left", "1418"},
        {"header", "708"}, {"footer", "708"}, {"gutter", "0"}};
    // The format requires these attributes on pgMar, so the missing ones are filled in, and those
    // already set keep their values.
    for (const auto& [name, value] : defaults)
        if (attr(margins, name).isEmpty())
            setAttr(margins, name, value);
    // Comes last to replace the default or the earlier value: 36 points are written as 720.
    setAttr(margins, QStringLiteral("header"), twips(points));
}

void DocxDocument::setOrientation(int section, PageOrientation orientation)
{
    QDomElement sect = sectionProperty(section);
    QDomElement size = ensureChild(sect, QStringLiteral("pgSz"), sectionPropertiesOrder());
    int w = attr(size, QStringLiteral("w"), QStringLiteral("11906")).toInt();
    int h = attr(size, QStringLiteral("h"), QStringLiteral("16838")).toInt();
    const bool landscape = orientation == PageOrientation::Landscape;
    // Swaps only when the sides do not fit the wanted orientation, so a repeated call changes
    // nothing. A4 landscape becomes 16838 by 11906.
    if ((landscape && w < h) || (!landscape && w > h))
        std::swap(w, h);
    setAttr(size, QStringLiteral("w"), QString::number(w));
    setAttr(size, QStringLiteral("h"), QString::number(h));
    if (landscape)
        setAttr(size, QStringLiteral("orient"), QStringLiteral("landscape"));
    else
        size.removeAttribute(QStringLiteral("w:orient"));
}

// Judges by the page sides, not by the "orient" attribute. Missing sizes count as A4 portrait.
PageOrientation DocxDocument::orientation(int section) const
{
    const QDomElement size = child(sectionProperty(section), QStringLiteral("pgSz"));
    const int w = attr(size, QStringLiteral("w"), QStringLiteral("11906")).toInt();
    const int h = attr(size, QStringLiteral("h"), QStringLiteral("16838")).toInt();
    return w > h ? PageOrientation::Landscape : PageOrientation::Portrait;
}

// Loads the settings on first use and keeps them in m_settings. The returned document shares that
// tree, so changes made through it are the ones flushParts() writes.
QDomDocument DocxDocument::existingSettings() const
{
    if (!m_settings.isNull())
        return m_settings;
    for (QDomElement r = m_relationships.documentElement().firstChildElement(); !r.isNull();
         r = r.nextSiblingElement())
        if (r.attribute(QStringLiteral("Type")) == kRelBase + QStringLiteral("settings")) {
            const QString part = relationshipTarget(r.attribute(QStringLiteral("Id")));
            if (m_package.contains(part))
                m_settings = parse(m_package.entry(part), part);
        }
    return m_settings;
}

// Makes a minimal settings part when there is none. The part is registered at once, so
// flushParts() can find it by its relationship and write the later changes over this first XML.
QDomDocument DocxDocument::settings()
{
    if (!existingSettings().isNull())
        return m_settings;
    const QByteArray xml = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:settings "
                                      "xmlns:w=\"")
                           + kW.toUtf8() + "\"/>";
    addPart(QStringLiteral("kdssettings%1.xml"),
            QStringLiteral(
                "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"),
            QStringLiteral("settings"), xml);
    m_settings = parse(xml, QStringLiteral("settings"));
    return m_settings;
}

// Writes the protection into the settings tree; it takes effect in the file at the next save.
void DocxDocument::protectReadOnly(const QString& password)
{
    QDomDocument doc = settings();
    QDomElement root = doc.documentElement();
    // A former protection goes first, so a new password replaces the old one and there is a single
    // element.
    removeChildren(root, QStringLiteral("documentProtection"));
    // The settings that the schema puts before the protection.
    static const QStringList before = {"writeProtection",
                                       "view",
                                       "zoom",
                                       "removePersonalInformation",
                                       "removeDateAndTime",
                                       "doNotDisplayPageBoundaries",
                                       "displayBackgroundShape",
                                       "printPostScriptOverText",
                                       "printFractionalCharacterWidth",
                                       "printFormsData",
                                       "embedTrueTypeFonts",
                                       "embedSystemFonts",
                                       "saveSubsetFonts",
                                       "saveFormsData",
                                       "mirrorMargins",
                                       "alignBordersAndEdges",
                                       "bordersDoNotSurroundHeader",
                                       "bordersDoNotSurroundFooter",
                                       "gutterAtTop",
                                       "hideSpellingErrors",
                                       "hideGrammaticalErrors",
                                       "activeWritingStyle",
                                       "proofState",
                                       "formsDesign",
                                       "attachedTemplate",
                                       "linkStyles",
                                       "stylePaneFormatFilter",
                                       "stylePaneSortMethod",
                                       "documentType",
                                       "mailMerge",
                                       "revisionView",
                                       "trackRevisions",
                                       "doNotTrackMoves",
                                       "doNotTrackFormatting"};
    QDomElement protection = create(doc, QStringLiteral("documentProtection"));
    // Hashing uses a fresh random salt on each call, and the salt is stored beside the hash
    // because the check needs it again.
    const QByteArray salt = protectionhash::randomSalt();
    const QByteArray hash = protectionhash::hash(password, salt);
    setAttr(protection, QStringLiteral("edit"), QStringLiteral("readOnly"));
    setAttr(protection, QStringLiteral("enforcement"), QStringLiteral("1"));
    setAttr(protection, QStringLiteral("cryptProviderType"), QStringLiteral("rsaAES"));
    setAttr(protection, QStringLiteral("cryptAlgorithmClass"), QStringLiteral("hash"));
    setAttr(protection, QStringLiteral("cryptAlgorithmType"), QStringLiteral("typeAny"));
    setAttr(protection, QStringLiteral("cryptAlgorithmSid"),
            QString::number(protectionhash::kSha512Sid));
    // The stored count has to be the one the hash was made with, since protectionPasswordMatches()
    // reads it back and repeats the hashing with it.
    setAttr(protection, QStringLiteral("cryptSpinCount"),
            QString::number(protectionhash::kSpinCount));
    setAttr(protection, QStringLiteral("hash"), QString::fromLatin1(hash.toBase64()));
    setAttr(protection, QStringLiteral("salt"), QString::fromLatin1(salt.toBase64()));
    QDomNode at;
    // Looks for the first element that must follow the protection. With zoom, trackRevisions and
    // defaultTabStop, the protection goes before defaultTabStop. Comments and other non-elements
    // are passed over.
    for (QDomNode n = root.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isElement() && !before.contains(localNameOf(n))) {
            at = n;
            break;
        }
    // Nothing has to follow, so it goes last. insertBefore() with a null node would put it first
    // instead, ahead of the settings that must precede it.
    if (at.isNull())
        root.appendChild(protection);
    else
        root.insertBefore(protection, at);
}

// Needs both an enforcement that is switched on and an edit restriction other than "none". A
// protection that is present but not enforced does not count.
bool DocxDocument::isProtected() const
{
    const QDomElement protection =
        child(existingSettings().documentElement(), QStringLiteral("documentProtection"));
    if (protection.isNull())
        return false;
    const QString enforced = attr(protection, QStringLiteral("enforcement"));
    return (enforced == QLatin1String("1") || enforced == QLatin1String("true")
            || enforced == QLatin1String("on"))
           && attr(protection, QStringLiteral("edit"), QStringLiteral("none")) != "none";
}

// Repeats the hashing with the stored salt and count and compares the Base64 texts. It does not
// look at whether the protection is enforced.
bool DocxDocument::protectionPasswordMatches(const QString& password) const
{
    const QDomElement protection =
        child(existingSettings().documentElement(), QStringLiteral("documentProtection"));
    if (protection.isNull())
        return false;
    const QByteArray salt = QByteArray::fromBase64(attr(protection, "salt").toLatin1());
    const int spins = attr(protection, QStringLiteral("cryptSpinCount")).toInt();
    // Only the algorithm that protectReadOnly() writes can be checked; a missing or different
    // number gives false whatever the password is.
    if (attr(protection, QStringLiteral("cryptAlgorithmSid")).toInt() != protectionhash::kSha512Sid)
        return false;
    return protectionhash::hash(password, salt, spins).toBase64()
           == attr(protection, QStringLiteral("hash")).toLatin1();
}

} // namespace kds
