#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kds::guide {

// One Markdown file of the guide.
struct GuideChapter {
    QString fileName; // "02-entering.md", as the other chapters link to it
    QString text;
};

// The guide as one HTML page, and what the page needs and offers.
struct GuidePage {
    QString html;
    QStringList anchors;  // the ids of every heading, in order
    QStringList images;   // the image paths the chapters reference, relative to the guide folder
    QStringList problems; // duplicate headings, links to chapters or sections that do not exist
};

// The id a heading gets, as GitHub gives it, so that the links of the Markdown files work both
// there and in the HTML: lower case, punctuation dropped, blanks as hyphens.
QString headingAnchor(const QString& headingText);

// The chapters of a guide folder: README.md (the contents) first, then the other .md files by
// name. Throws std::runtime_error when one cannot be read.
QList<GuideChapter> readGuideChapters(const QString& folder);

// Writes the chapters one after another into one page. A link to a chapter file becomes a link
// to its first heading, a link to "file.md#id" one to "#id".
GuidePage renderGuide(const QList<GuideChapter>& chapters);

} // namespace kds::guide
