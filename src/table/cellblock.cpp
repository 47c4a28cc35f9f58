/*
 * Converts blocks of cells between lists of rows and the two text forms used for exchanging them,
 * tab-separated text and an HTML table, and reads numbers written in various national styles.
 * fromTabbedText and fromHtml parse by scanning once from left to right, keeping the open row and
 * cell in local variables. The HTML reader prefers a number held in a cell's attributes to its
 * visible text, and toHtml writes those same attributes. No state is kept between calls apart from
 * the constant regular expressions.
 */
#include "table/cellblock.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace kds::cellblock {

// A quote opens a quoted field only as its first character, so 5" stays as written. Inside quotes,
// tabs and line breaks belong to the field, and a doubled quote stands for one: "5"" pipe" gives
// 5" pipe.
Block fromTabbedText(const QString& text)
{
    Block block;
    QStringList row;
    QString field;
    bool quoted = false;
    // Tells a field that has begun from one still untouched, which an empty `field` cannot: after
    // "" the field is empty but present.
    bool fieldStarted = false;
    auto endField = [&] {
        row << field;
        field.clear();
        fieldStarted = false;
    };
    auto endRow = [&] {
        endField();
        block << row;
        row.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (quoted) {
            if (ch == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (ch == u'"') {
                quoted = false;
            } else {
                field += ch;
            }
            continue;
        }
        if (ch == u'"' && !fieldStarted) {
            quoted = fieldStarted = true;
        } else if (ch == u'\t') {
            endField();
        } else if (ch == u'\r' || ch == u'\n') {
            // CR LF counts as one row end; without the skip each such line would be followed by an
            // empty row.
            if (ch == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            endRow();
        } else {
            field += ch;
            fieldStarted = true;
        }
    }
    // Closes a last row that has no line break. Text ending in a break adds no extra row, while
    // "a" and a tab at the end give two fields, the second empty.
    if (!field.isEmpty() || !row.isEmpty() || fieldStarted)
        endRow();
    return block;
}

namespace {

// Works in a single pass over the source, so decoded text is not decoded again: &amp;lt; gives
// &lt; and not <. Names are matched with their case, and an unknown one is copied unchanged.
QString decodeEntities(const QString& text)
{
    static const QRegularExpression entity(QStringLiteral("&(#x[0-9a-fA-F]+|#[0-9]+|[a-zA-Z]+);"));
    QString out;
    qsizetype last = 0;
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        QString decoded = m.captured(0);
        if (name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive))
            decoded = QChar(name.mid(2).toUInt(nullptr, 16));
        else if (name.startsWith(u'#'))
            decoded = QChar(name.mid(1).toUInt());
        else if (name == QLatin1String("nbsp"))
            decoded = QChar(0xA0);
        else if (name == QLatin1String("amp"))
            decoded = QStringLiteral("&");
        else if (name == QLatin1String("lt"))
            decoded = QStringLiteral("<");
        else if (name == QLatin1String("gt"))
            decoded = QStringLiteral(">");
        else if (name == QLatin1String("quot"))
            decoded = QStringLiteral("\"");
        else if (name == QLatin1String("apos"))
            decoded = QStringLiteral("'");
        out += decoded;
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// Attribute name (lower case) -> value; an attribute without a value maps to "".
QHash<QString, QString> attributes(const QString& text)
{
    static const QRegularExpression attribute(QStringLiteral(
        R"re(([a-zA-Z_:][-a-zA-Z0-9_:.]*)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))?)re"));
    QHash<QString, QString> found;
    for (auto it = attribute.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // At most one of the three groups takes part in a match: double-quoted, single-quoted or
        // bare. Without a value all are null and the result is empty.
        const QString value = !m.captured(2).isNull()   ? m.captured(2)
                              : !m.captured(3).isNull() ? m.captured(3)
                                                        : m.captured(4);
        found.insert(m.captured(1).toLower(), decodeEntities(value));
    }
    return found;
}

// The attributes come first because they can hold the full number where the visible text is
// rounded, say 2.345 behind 2.35. An attribute that is present but empty falls through to the
// text.
QString cellValue(const QString& text, const QHash<QString, QString>& attrs)
{
    for (const char* name : {"sdval", "x:num"}) {
        const QString v = attrs.value(QString::fromLatin1(name));
        if (!v.isEmpty())
            return v;
    }
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\r\\n]+"));
    // Blanks are folded before decoding, so a line break in the source becomes a space while an
    // &nbsp; inside the text survives as its own character.
    return decodeEntities(QString(text).replace(blanks, QStringLiteral(" "))).trimmed();
}

} // namespace

// Reads the first table only, walking from tag to tag. `last` marks the end of the previous tag,
// so the text between two tags is added to the open cell and markup such as <b> drops out.
Block fromHtml(const QString& html)
{
    static const QRegularExpression comment(QStringLiteral("<!--.*?-->"),
                                            QRegularExpression::DotMatchesEverythingOption);
    QString text = html;
    // Comments go first, or tags inside them would be taken for rows and cells.
    text.remove(comment);
    const qsizetype start = text.indexOf(QLatin1String("<table"), 0, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    qsizetype end = text.indexOf(QLatin1String("</table"), start, Qt::CaseInsensitive);
    if (end < 0)
        end = text.size();
    const QString table = text.mid(start, end - start);

    static const QRegularExpression tag(QStringLiteral(R"(<(/?)([a-zA-Z][a-zA-Z0-9:]*)([^>]*)>)"));
    Block block;
    bool inCell = false;
    QString cellText;
    QHash<QString, QString> cellAttrs;
    qsizetype last = 0;
    // Called at every tag that can end a cell, so a missing </td> is harmless; `inCell` makes a
    // repeated call do nothing.
    auto closeCell = [&] {
        if (!inCell)
            return;
        if (block.isEmpty())
            block.append(QStringList());
        block.last() << cellValue(cellText, cellAttrs);
        // A cell spanning columns is padded with empty ones to keep later cells in their columns:
        // colspan 3 gives the value and two empty strings. A missing or unreadable span reads as 0
        // and adds none.
        const int span = cellAttrs.value(QStringLiteral("colspan")).toInt();
        for (int i = 1; i < span; ++i)
            block.last() << QString();
        inCell = false;
    };
    for (auto it = tag.globalMatch(table); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (inCell)
            cellText += QStringView(table).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const bool closing = !m.captured(1).isEmpty();
        const QString name = m.captured(2).toLower();
        if (name == QLatin1String("tr")) {
            closeCell();
            if (!closing)
                block.append(QStringList());
        } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
            closeCell();
            if (!closing) {
                inCell = true;
                cellText.clear();
                cellAttrs = attributes(m.captured(3));
            }
        } else if (name == QLatin1String("br") && inCell) {
            // Keeps the words on both sides of a line break apart.
            cellText += u' ';
        }
    }
    // Takes in the text after the last tag when the table ends with a cell still open.
    if (inCell)
        cellText += QStringView(table).mid(last);
    closeCell();
    // Rows without cells (a <tr> left open before the end) are not rows of the sheet.
    block.removeIf([](const QStringList& row) { return row.isEmpty(); });
    return block;
}

// The last row ends with a line feed too, which fromTabbedText does not read as a further row.
QString toTabbedText(const Block& block)
{
    QString text;
    for (const QStringList& row : block)
        text += row.join(u'\t') + u'\n';
    return text;
}

namespace {

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

} // namespace

// `values` runs parallel to `block` and holds the number behind the shown text. It may be shorter
// or empty: value() then yields an empty string and the cell is written as plain text.
QString toHtml(const Block& block, const Block& values)
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta http-equiv=\"content-type\" "
                                  "content=\"text/html; charset=utf-8\"></head><body>\n<table>\n");
    for (qsizetype r = 0; r < block.size(); ++r) {
        html += QStringLiteral("<tr>");
        for (qsizetype c = 0; c < block.at(r).size(); ++c) {
            const QString value = values.value(r).value(c);
            if (value.isEmpty())
                html += QStringLiteral("<td>");
            else
                html +=
                    QStringLiteral("<td align=\"right\" sdval=\"%1\" sdnum=\"1033;\" x:num=\"%1\">")
                        .arg(escaped(value));
            html += escaped(block.at(r).at(c)) + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n</body></html>\n");
    return html;
}

// Handles both separator styles: "1.234,56" and "1,234.56" give 1234.56. `value` is written only
// on success.
bool parsePastedNumber(const QString& given, double* value)
{
    QString text;
    // Drops the blanks and apostrophes used to group digits and turns the typographic minus into
    // the ASCII one the conversion expects.
    for (const QChar ch : given) {
        if (ch.isSpace() || ch == QChar(0xA0) || ch == QChar(0x202F) || ch == QChar(0x2009)
            || ch == u'\'')
            continue;
        text += ch == QChar(0x2212) ? QChar(u'-') : ch;
    }
    const qsizetype comma = text.lastIndexOf(u',');
    const qsizetype point = text.lastIndexOf(u'.');
    // The later of the two separators is the decimal one, the other groups thousands.
    if (comma >= 0 && point >= 0) {
        if (comma > point)
            text.remove(u'.').replace(u',', u'.');
        else
            text.remove(u',');
    } else if (comma >= 0) {
        // A lone comma is a decimal one, so "1,234" gives 1.234.
        text.replace(u',', u'.');
    }
    // Several separators of one kind are refused: "1,234,567" has become "1.234.567" by now.
    if (text.isEmpty() || text.count(u'.') > 1)
        return false;
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    // Spelled-out infinities and NaN can convert successfully, hence the second test.
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

} // namespace kds::cellblock
