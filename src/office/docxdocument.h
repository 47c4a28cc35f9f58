#pragma once

#include "office/docxtable.h"
#include "office/zippackage.h"

#include <QDomDocument>
#include <QList>
#include <QString>
#include <QStringList>

namespace kds {

enum class DocxAlignment { Left, Center, Right, Justify };
enum class PageOrientation { Portrait, Landscape };

// The header of a section: one paragraph of text, optionally a page number paragraph. The
// first-page and even-page headers get the same content as the primary one.
struct DocxHeader {
    QString text;
    DocxAlignment alignment = DocxAlignment::Left;
    double fontSize = 0; // points; 0 keeps the document's size
    bool pageNumbers = false;
    DocxAlignment pageNumberAlignment = DocxAlignment::Right;
};

// How a table made by the program looks: every cell framed; the first row bold and shaded
// when it is a heading.
struct DocxTableLook {
    bool headingRow = true;
    double fontSize = 0;     // points; 0 keeps the document's size
    bool fitColumns = false; // columns as wide as their texts need, else all equal
};

// A word-processor document (.docx). Legacy .doc files are converted on opening when
// LibreOffice is installed. Sections, tables and rows are numbered from 1, as the word
// processor numbers them.
class DocxDocument {
public:
    // Opens a document for changing and saving in place. Throws KdsError with the reason.
    static DocxDocument open(const QString& path);
    // A new document with the content of the template file; it has no path until saveAs.
    static DocxDocument fromTemplate(const QString& path);
    // A new empty document: one section, A4 portrait.
    static DocxDocument createBlank();

    // The content is shared by copies of its parts, so a document moves but is not copied.
    DocxDocument(DocxDocument&&) = default;
    DocxDocument& operator=(DocxDocument&&) = default;
    DocxDocument(const DocxDocument&) = delete;
    DocxDocument& operator=(const DocxDocument&) = delete;

    const QString& path() const { return m_path; }
    void save();
    void saveAs(const QString& path);

    int tableCount() const;
    DocxTable table(int number) const;

    // The text goes into paragraphs of its own, one per line.
    void appendParagraph(const QString& text, DocxAlignment alignment = DocxAlignment::Left);
    // A paragraph made of pieces, each a run of its own.
    void appendParagraph(const QStringList& pieces);
    // Paragraphs put before the first content of the section.
    void insertParagraphAtSectionStart(int section, const QString& text);
    // Gives every paragraph of the section the document's default paragraph style ("Normal",
    // whatever the template calls it).
    void applyDefaultParagraphStyle(int section);
    DocxTable appendTable(const QList<QStringList>& rows, const DocxTableLook& look = {});
    // The text of the body's paragraphs outside tables, in order.
    QStringList paragraphTexts() const;

    int sectionCount() const;
    // Ends the current last section; what is appended afterwards starts on a new page.
    void addSection();
    void setHeader(int section, const DocxHeader& header);
    void setHeaderDistance(int section, double points);
    void setOrientation(int section, PageOrientation orientation);
    PageOrientation orientation(int section) const;
    // The section's primary header text, paragraphs joined by '\r'; empty without one.
    QString headerText(int section) const;

    // Read-only protection enforced by the word processor. The password is stored only as its
    // salted, iterated hash, as the format expects.
    void protectReadOnly(const QString& password);
    bool isProtected() const;
    bool protectionPasswordMatches(const QString& password) const;

private:
    DocxDocument() = default;
    static DocxDocument load(const QString& path);
    QDomElement body() const;
    QList<QDomElement> sectionProperties() const;
    QDomElement sectionProperty(int section) const;
    QDomElement bodyInsertionPoint() const;
    // The body's blocks (paragraphs and tables) of a section, in order.
    QList<QDomElement> sectionBlocks(int section) const;
    QString defaultParagraphStyle() const;
    // The package entry of the part a relationship of the main document points to.
    QString relationshipTarget(const QString& id) const;
    QString addPart(const QString& name, const QString& contentType, const QString& relType,
                    const QByteArray& xml);
    QDomDocument existingSettings() const; // null without a settings part
    QDomDocument settings();               // created when missing
    void flushParts();

    ZipPackage m_package;
    QString m_path;
    QString m_mainPart;
    QDomDocument m_document;
    QDomDocument m_relationships;
    QDomDocument m_contentTypes;
    mutable QDomDocument m_settings; // loaded on first use
};

} // namespace kds
