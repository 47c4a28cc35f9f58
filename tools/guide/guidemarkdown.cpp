/*
 * Turns the Markdown chapters of the guide into one HTML page and gathers what can be wrong with
 * its links on the way. Chapters are read into memory with README.md in front, then a Renderer
 * passes over them twice: once for the heading ids, once for the HTML. Block functions walk the
 * lines by index and hand their text to inline functions, which escape it, note the pictures and
 * resolve the links against the ids of the first pass. An unreadable chapter throws, while
 * duplicate headings and dead links only add to the problems list, so a caller must look there
 * before using the page.
 */
#include "guidemarkdown.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <stdexcept>

namespace kds::guide {

namespace {

// The text of a heading without its inline marks, as GitHub reads it for the id.
QString plainText(QString text)
{
    // Images go first, because the link pattern also fits the tail of an image: "![Map](a.png)"
    // would become "!Map" instead of "Map".
    static const QRegularExpression image(QStringLiteral(R"(!\[([^\]]*)\]\([^)]*\))"));
    static const QRegularExpression link(QStringLiteral(R"(\[([^\]]*)\]\([^)]*\))"));
    text.replace(image, QStringLiteral("\\1"));
    text.replace(link, QStringLiteral("\\1"));
    text.remove(QLatin1Char('`'));
    text.remove(QLatin1Char('*'));
    return text;
}

const QRegularExpression& headingLine()
{
    // "## Forms ##" gives "##" and "Forms". At least one blank must follow the marks, so "#tag" is
    // ordinary text. The closing \s* also takes a carriage return left at the end of the line.
    static const QRegularExpression re(QStringLiteral(R"(^(#{1,6})\s+(.*?)\s*#*\s*$)"));
    return re;
}

const QRegularExpression& orderedItem()
{
    // The match covers the number, its mark and the blanks after it, and renderList() cuts exactly
    // that length off the item.
    static const QRegularExpression re(QStringLiteral(R"(^\d+[.)]\s+)"));
    return re;
}

bool isTableRow(const QString& line)
{
    return line.trimmed().startsWith(QLatin1Char('|'));
}

bool isTableRule(const QString& line)
{
    // Fits "|---|:---:|", with at least three hyphens in every column. A bare "---" fits too, so
    // the test means something only for the line below a table row.
    static const QRegularExpression re(QStringLiteral(R"(^\s*\|?\s*:?-{3,}:?\s*(\|\s*:?-{3,}:?\s*)*\|?\s*$)"));
    return re.match(line).hasMatch();
}

QStringList tableCells(const QString& line)
{
    QString row = line.trimmed();
    // The outer bars go before the split, otherwise "| a | b |" would get an empty cell at each
    // end. Empty cells between inner bars are kept, so the columns stay in place.
    if (row.startsWith(QLatin1Char('|')))
        row.remove(0, 1);
    if (row.endsWith(QLatin1Char('|')))
        row.chop(1);
    QStringList cells = row.split(QLatin1Char('|'));
    for (QString& c : cells)
        c = c.trimmed();
    return cells;
}

// Renders the page; the first pass only collects the anchors of every chapter.
class Renderer {
public:
    explicit Renderer(const QList<GuideChapter>& chapters) : m_chapters(chapters) {}

    // The ids must be complete before any chapter is rendered, since a link may lead to a later
    // chapter. The body and the lists only grow, so one Renderer serves one run.
    GuidePage run()
    {
        collectAnchors();
        for (const GuideChapter& chapter : m_chapters)
            renderChapter(chapter);
        m_page.html = page(m_body);
        return m_page;
    }

private:
    void collectAnchors()
    {
        // Shared by all chapters, because their ids end up on one page. "Forms" and "Forms!" both
        // become "forms" and are reported as duplicates, even from different files.
        QSet<QString> seen;
        for (const GuideChapter& chapter : m_chapters) {
            bool inCode = false;
            for (const QString& line : chapter.text.split(QLatin1Char('\n'))) {
                // A line such as "# comment" inside a code block must not become an anchor.
                if (line.trimmed().startsWith(QStringLiteral("```")))
                    inCode = !inCode;
                const QRegularExpressionMatch m = headingLine().match(line);
                if (inCode || !m.hasMatch())
                    continue;
                const QString anchor = headingAnchor(m.captured(2));
                if (seen.contains(anchor))
                    m_page.problems << QStringLiteral("%1: заголовок \"%2\" уже есть")
                                           .arg(chapter.fileName, m.captured(2));
                seen.insert(anchor);
                m_page.anchors << anchor;
                // Only the first heading of a file is kept as the goal of links to the whole file.
                // A chapter without headings gets no entry, and target() reports a link to it.
                if (!m_firstAnchor.contains(chapter.fileName))
                    m_firstAnchor.insert(chapter.fileName, anchor);
            }
        }
    }

    void renderChapter(const GuideChapter& chapter)
    {
        m_file = chapter.fileName;
        const QStringList lines = chapter.text.split(QLatin1Char('\n'));
        qsizetype i = 0;
        // Every branch has to move i past what it has used, or the loop would not end. The
        // branches are tried in order, and the paragraph takes whatever the others refuse.
        while (i < lines.size()) {
            const QString line = QString(lines.at(i)).remove(QLatin1Char('\r'));
            if (line.trimmed().isEmpty()) {
                ++i;
            } else if (line.trimmed().startsWith(QStringLiteral("```"))) {
                QStringList code;
                for (++i; i < lines.size() && !lines.at(i).trimmed().startsWith(QStringLiteral("```")); ++i)
                    code << QString(lines.at(i)).remove(QLatin1Char('\r')).toHtmlEscaped();
                // Steps over the closing fence. When the block runs to the end of the file, i
                // lands one past the size, which the loop condition still handles.
                ++i;
                m_body += QStringLiteral("<pre><code>%1</code></pre>\n").arg(code.join(QLatin1Char('\n')));
            } else if (const QRegularExpressionMatch m = headingLine().match(line); m.hasMatch()) {
                const int level = m.captured(1).size();
                // The level fills both %1 marks first. The id and the text then go in together in
                // one call, so a "%3" inside a heading is not taken for a place to fill.
                m_body += QStringLiteral("<h%1 id=\"%2\">%3</h%1>\n")
                              .arg(level)
                              .arg(headingAnchor(m.captured(2)).toHtmlEscaped(), inline_(m.captured(2)));
                // A row counts as a table header only with a rule right below it; without one it
                // becomes paragraph text.
                ++i;
            } else if (isTableRow(line) && i + 1 < lines.size() && isTableRule(lines.at(i + 1))) {
                i = renderTable(lines, i);
            } else if (line.startsWith(QStringLiteral("- ")) || orderedItem().match(line).hasMatch()) {
                i = renderList(lines, i);
            } else {
                QStringList paragraph;
                // At least one line is taken here, as blank lines, headings and fences were
                // handled above. Lists and tables do not end a paragraph, so they need a blank
                // line before them.
                while (i < lines.size() && !lines.at(i).trimmed().isEmpty()
                       && !headingLine().match(lines.at(i)).hasMatch()
                       && !lines.at(i).trimmed().startsWith(QStringLiteral("```"))) {
                    paragraph << QString(lines.at(i)).remove(QLatin1Char('\r')).trimmed();
                    ++i;
                }
                m_body += QStringLiteral("<p>%1</p>\n").arg(inline_(paragraph.join(QLatin1Char(' '))));
            }
        }
    }

    qsizetype renderTable(const QStringList& lines, qsizetype i)
    {
        QString html = QStringLiteral("<table>\n<tr>");
        for (const QString& cell : tableCells(lines.at(i)))
            html += QStringLiteral("<th>%1</th>").arg(inline_(cell));
        html += QStringLiteral("</tr>\n");
        // Starts below the header and the rule, and returns the index of the first line that is
        // not a row.
        for (i += 2; i < lines.size() && isTableRow(lines.at(i)); ++i) {
            html += QStringLiteral("<tr>");
            for (const QString& cell : tableCells(lines.at(i)))
                html += QStringLiteral("<td>%1</td>").arg(inline_(cell));
            html += QStringLiteral("</tr>\n");
        }
        m_body += html + QStringLiteral("</table>\n");
        return i;
    }

    // One level of items; an item goes on over the indented lines below it.
    qsizetype renderList(const QStringList& lines, qsizetype i)
    {
        const qsizetype first = i;
        const bool ordered = !lines.at(i).startsWith(QStringLiteral("- "));
        QStringList items;
        while (i < lines.size()) {
            const QString line = QString(lines.at(i)).remove(QLatin1Char('\r'));
            const QRegularExpressionMatch number = orderedItem().match(line);
            // The first line fixes the kind of list. In a numbered list an unindented "- " line
            // ends it, and an indented one is joined to the item as plain text.
            if (ordered ? number.hasMatch() : line.startsWith(QStringLiteral("- "))) {
                items << line.mid(ordered ? number.capturedLength() : 2).trimmed();
            } else if (!items.isEmpty() && line.startsWith(QStringLiteral("  "))
                       && !line.trimmed().isEmpty()) {
                items.last() += QLatin1Char(' ') + line.trimmed();
            } else {
                break;
            }
            ++i;
        }
        const QString tag = ordered ? QStringLiteral("ol") : QStringLiteral("ul");
        // A numbered list that goes on after a picture keeps its numbers.
        const int start = ordered ? lines.at(first).section(QLatin1Char('.'), 0, 0).toInt() : 1;
        // For a list whose first line is "4. Save" the part before the dot gives 4, and the
        // numbering goes on from there.
        if (start > 1)
            m_body += QStringLiteral("<ol start=\"%1\">\n").arg(start);
        else
            m_body += QStringLiteral("<%1>\n").arg(tag);
        for (const QString& item : items)
            m_body += QStringLiteral("<li>%1</li>\n").arg(inline_(item));
        m_body += QStringLiteral("</%1>\n").arg(tag);
        return i;
    }

    // Inline marks: `code`, **bold**, images and links. Code spans are kept apart first so that
    // nothing inside them is read as a mark.
    QString inline_(const QString& text)
    {
        QString out;
        // Splitting at the backticks leaves code at the odd places: "press `F5` now" gives "press
        // ", "F5", " now", and only "F5" is code.
        const QStringList parts = text.split(QLatin1Char('`'));
        for (qsizetype p = 0; p < parts.size(); ++p) {
            if (p % 2 == 1)
                out += QStringLiteral("<code>%1</code>").arg(parts.at(p).toHtmlEscaped());
            else
                out += marks(parts.at(p));
        }
        return out;
    }

    QString marks(const QString& text)
    {
        // Groups 1 and 2 are the text and path of an image, 3 and 4 those of a link, 5 is bold
        // text. Bold matches as little as possible, so "**a** and **b**" gives two spans.
        static const QRegularExpression token(
            QStringLiteral(R"(!\[([^\]]*)\]\(([^)\s]+)\)|\[([^\]]+)\]\(([^)\s]+)\)|\*\*(.+?)\*\*)"));
        QString out;
        qsizetype from = 0;
        for (QRegularExpressionMatchIterator it = token.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += text.mid(from, m.capturedStart() - from).toHtmlEscaped();
            from = m.capturedEnd();
            // The path decides the case, not the text, since an image may have an empty
            // description.
            if (m.capturedLength(2) > 0) {
                // A picture shown twice is listed twice, so users of the list must accept repeats.
                m_page.images << m.captured(2);
                out += QStringLiteral("<img src=\"%1\" alt=\"%2\">")
                           .arg(m.captured(2).toHtmlEscaped(), m.captured(1).toHtmlEscaped());
            } else if (m.capturedLength(4) > 0) {
                // Link and bold texts go through marks() again, so one may hold the other. The
                // inner text is shorter than its match, which ends the recursion.
                out += QStringLiteral("<a href=\"%1\">%2</a>")
                           .arg(target(m.captured(4)).toHtmlEscaped(), marks(m.captured(3)));
            } else {
                out += QStringLiteral("<strong>%1</strong>").arg(marks(m.captured(5)));
            }
        }
        return out + text.mid(from).toHtmlEscaped();
    }

    // Where a link of the Markdown leads on the page.
    QString target(const QString& link)
    {
        if (link.contains(QStringLiteral("://")) || link.startsWith(QStringLiteral("mailto:")))
            return link;
        // "02-entering.md#login" splits into the file and "login"; "#login" leaves the file empty
        // and means a heading of the guide.
        const qsizetype hash = link.indexOf(QLatin1Char('#'));
        const QString file = hash < 0 ? link : link.left(hash);
        const QString anchor = hash < 0 ? QString() : link.mid(hash + 1);
        if (!file.isEmpty() && !file.endsWith(QStringLiteral(".md")))
            return link; // a file beside the guide, shown as it is
        if (!anchor.isEmpty()) {
            if (!m_page.anchors.contains(anchor))
                m_page.problems << QStringLiteral("%1: ссылка \"%2\" ведет на раздел, которого нет")
                                       .arg(m_file, link);
            // The file name can be dropped because all chapters share one page.
            return QLatin1Char('#') + anchor;
        }
        if (!m_firstAnchor.contains(file)) {
            m_page.problems << QStringLiteral("%1: ссылка \"%2\" ведет на файл, которого нет в "
                                              "руководстве")
                                   .arg(m_file, link);
            return link;
        }
        return QLatin1Char('#') + m_firstAnchor.value(file);
    }

    static QString page(const QString& body)
    {
        return QStringLiteral(
                   "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
                   "<title>КДС — Руководство пользователя</title>\n<style>\n"
                   "body { font-family: \"Liberation Sans\", Arial, sans-serif; max-width: 60em;"
                   " margin: 1em auto; padding: 0 1em; line-height: 1.45; }\n"
                   "img { max-width: 100%; border: 1px solid #bbb; margin: 0.5em 0; }\n"
                   "table { border-collapse: collapse; } td, th { border: 1px solid #bbb;"
                   " padding: 0.2em 0.5em; vertical-align: top; }\n"
                   "code, pre { background: #f3f3f3; } pre { padding: 0.5em; overflow-x: auto; }\n"
                   "h1 { border-top: 2px solid #ccc; padding-top: 0.7em; }\n"
                   "</style>\n</head>\n<body>\n%1</body>\n</html>\n")
            .arg(body);
    }

    // Refers to the caller's list, which must outlive the Renderer.
    const QList<GuideChapter>& m_chapters;
    QHash<QString, QString> m_firstAnchor;
    // The chapter being rendered, named in the problems target() reports.
    QString m_file;
    QString m_body;
    GuidePage m_page;
};

} // namespace

QString headingAnchor(const QString& headingText)
{
    QString anchor;
    // "1. First Steps" becomes "1-first-steps": the dot is dropped and each blank gives its own
    // hyphen. Both the ids in the HTML and the anchors that links are checked against come from
    // here, so they agree.
    for (const QChar c : plainText(headingText).trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            anchor += c;
        else if (c == QLatin1Char(' '))
            anchor += QLatin1Char('-');
    }
    return anchor;
}

QList<GuideChapter> readGuideChapters(const QString& folder)
{
    const QDir dir(folder);
    QStringList names = dir.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    // Taking README.md out of the sorted names both proves that it exists and keeps it from
    // appearing twice once it is put in front.
    if (!names.removeOne(QStringLiteral("README.md")))
        throw std::runtime_error(QStringLiteral("Нет файла %1")
                                     .arg(dir.filePath(QStringLiteral("README.md")))
                                     .toStdString());
    names.prepend(QStringLiteral("README.md"));
    QList<GuideChapter> chapters;
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        // Opened without text mode, so carriage returns may stay in the text; the renderer removes
        // them line by line.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                QStringLiteral("Не читается %1").arg(file.fileName()).toStdString());
        chapters.append({name, QString::fromUtf8(file.readAll())});
    }
    return chapters;
}

// Does not throw for a bad link or a duplicate heading: the page is returned complete, with the
// findings in its problems.
GuidePage renderGuide(const QList<GuideChapter>& chapters)
{
    return Renderer(chapters).run();
}

} // namespace kds::guide
