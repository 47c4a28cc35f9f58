/*
 * Takes formula text apart: splits an expression into terms and operators, cuts an operand into
 * form, table, row and column parts at their markers, and expands number lists such as "1,3..5".
 * Markers are matched in upper case and the table marker only as "Т[", so lower-case text or
 * "Т(1000)" has to go through upper and bracketTables before referenceParts. Completing references
 * and extracting cells for highlighting both build on splitTerms. Nothing is kept between calls.
 * Malformed numbers raise KdsError, which the highlighting path turns into an empty list.
 */
#include "engine/formulaparser.h"

#include "common/inputfile.h"
#include "common/kdserror.h"

#include <charconv>

namespace kds {

namespace {

const QString kForm = QStringLiteral("Ф");
const QString kTable = QStringLiteral("Т[");
const QString kRows = QStringLiteral("СТР");
const QString kColumns = QStringLiteral("ГР");

bool isDigitOrDot(QChar c) { return (c >= u'0' && c <= u'9') || c == u'.'; }

// The whole list is passed only for the error message. Blanks around the number are accepted, but
// an empty text, such as the open end of "3..", throws.
int toWholeNumber(QStringView text, const QString& list)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw KdsError(
            QStringLiteral("Невозможно преобразовать \"%1\" в целое число (список \"%2\")")
                .arg(text.toString(), list));
    return n;
}

// The text of a part runs to the next separator, and also stops where a later marker begins:
// a context appended to an operand must not run into the operand's own lists.
// Which marker begins at i: 0 "Ф", 1 "Т[", 2 "СТР", 3 "ГР", or -1.
int markerAt(QStringView text, qsizetype i)
{
    const QChar c = text.at(i);
    // Past the end this gives a null character, which equals no marker letter, so a marker cut
    // short by the end of the text is not recognised.
    const auto next = [&](qsizetype k) { return i + k < text.size() ? text.at(i + k) : QChar(); };
    if (c == u'Ф')
        return 0;
    if (c == u'Т' && next(1) == u'[')
        return 1;
    if (c == u'С' && next(1) == u'Т' && next(2) == u'Р')
        return 2;
    if (c == u'Г' && next(1) == u'Р')
        return 3;
    return -1;
}

// Catches repeated markers, since referenceParts records only the first position of each: in
// "СТР1СТР2" the second "СТР" ends the row list here and leaves "1".
QString cutAtMarkers(QStringView segment)
{
    for (qsizetype i = 0; i < segment.size(); ++i)
        if (markerAt(segment, i) >= 0)
            return segment.left(i).toString();
    return segment.toString();
}

// Expects a list that opens with "[" to close with "]", because the first and last characters are
// both dropped: "[1,2]" becomes "1,2".
QString unbracketed(const QString& list)
{
    if (list.startsWith(u'['))
        return list.mid(1, list.size() - 2);
    return list;
}

// The list after a marker as the highlighting reads it.
QString listAfterMarker(const QString& term, const QString& marker)
{
    // Only the first occurrence counts, and the term must already be in upper case like the
    // marker.
    const qsizetype p = term.indexOf(marker);
    if (p < 0)
        return {};
    return FormulaParser::listAt(term, p + marker.size()).list;
}

// Expands a list for highlighting: a list that names other parts or cannot be expanded
// counts as empty.
QList<int> highlightList(const QString& list)
{
    // The bare "Т" covers the table marker in both spellings, "Т[" and "Т(".
    for (const QString& marker : {kRows, kColumns, kForm, QStringLiteral("Т")})
        if (list.contains(marker))
            return {};
    try {
        return FormulaParser::expandToNumbers(list);
    } catch (const KdsError&) {
        return {};
    }
}

QString joinNumbers(const QList<int>& numbers)
{
    QStringList parts;
    for (int n : numbers)
        parts << QString::number(n);
    return parts.join(u',');
}

bool isOperatorChar(QChar c) { return c == u'+' || c == u'-' || c == u'*' || c == u'/'; }

} // namespace

// Any mix of digits and dots passes, so "1.2.3" counts as a number here although toNumber throws
// on it.
bool FormulaParser::isNumber(const QString& text)
{
    return !text.isEmpty() && isNumberOrEmpty(text);
}

bool FormulaParser::isNumberOrEmpty(const QString& text)
{
    for (QChar c : text)
        if (!isDigitOrDot(c))
            return false;
    return true;
}

// A lone "-" passes as well, because the rest after the sign is empty.
bool FormulaParser::isSignedNumberOrEmpty(const QString& text)
{
    return isNumberOrEmpty(text.startsWith(u'-') ? text.mid(1) : text);
}

double FormulaParser::toNumber(const QString& text)
{
    // Digits, dots and one leading "-" only: a plain ASCII conversion serves.
    double value = 0;
    bool ok = false;
    // The character check lets the copy below narrow to char without loss, and the size limit
    // keeps the text inside the buffer.
    if (isSignedNumberOrEmpty(text) && !text.isEmpty() && text.size() < 64) {
        char buffer[64];
        for (qsizetype i = 0; i < text.size(); ++i)
            buffer[i] = static_cast<char>(text.at(i).unicode());
        const auto [end, error] = std::from_chars(buffer, buffer + text.size(), value);
        // from_chars stops at the first character it cannot use, so the end is compared too;
        // otherwise "1.2.3" would be read as 1.2.
        ok = error == std::errc() && end == buffer + text.size();
    }
    if (!ok)
        throw KdsError(QStringLiteral("Невозможно преобразовать \"%1\" в число").arg(text));
    return value;
}

// Keeps the given order and duplicates: "1,3..5,3" gives 1, 3, 4, 5, 3. Empty items are skipped,
// and a descending range such as "5..3" adds nothing.
QList<int> FormulaParser::expandToNumbers(const QString& list)
{
    QList<int> numbers;
    const QStringView all(list);
    for (qsizetype start = 0; start <= all.size();) {
        qsizetype comma = all.indexOf(u',', start);
        if (comma < 0)
            comma = all.size();
        const QStringView item = all.mid(start, comma - start).trimmed();
        start = comma + 1;
        if (item.isEmpty())
            continue;
        const qsizetype range = item.indexOf(u"..");
        if (range < 0) {
            numbers << toWholeNumber(item, list);
            continue;
        }
        // Both ends belong to the range, so it adds b - a + 1 numbers; that is why the test below
        // uses >= to refuse a total above the limit. The difference is taken in 64 bits because
        // ends far apart would overflow int.
        const int a = toWholeNumber(item.left(range), list);
        const int b = toWholeNumber(item.mid(range + 2), list);
        // No table has more rows or graphs than this: a longer range is a typing error that
        // would take the memory and the time of the whole program.
        if (qint64(b) - a + numbers.size() >= kMaxListNumbers)
            throw KdsError(QStringLiteral("Список \"%1\" слишком длинный: больше %2 номеров")
                               .arg(inputfile::shortened(list), QString::number(kMaxListNumbers)));
        // A 64-bit counter can step past b even when b is the largest int, so the loop ends.
        for (qint64 n = a; n <= b; ++n)
            numbers << int(n);
    }
    return numbers;
}

QString FormulaParser::expandList(const QString& list)
{
    return joinNumbers(expandToNumbers(list));
}

// Takes single numbers only, so ranges must be expanded beforehand; an item with ".." throws. With
// k = 2, "1,3" becomes "3,5".
QString FormulaParser::offsetList(const QString& list, int k)
{
    QList<int> numbers;
    for (const QString& item : list.split(u',', Qt::SkipEmptyParts))
        numbers << toWholeNumber(item, list) + k;
    return joinNumbers(numbers);
}

// A "+", "-", "*" or "/" separates terms only outside quotes, parentheses and brackets, and
// not as the first character or while the term is still empty: a leading sign belongs to its
// term. The operator item keeps one blank on each side where the source had one.
QStringList FormulaParser::splitTerms(const QString& expression)
{
    QStringList items;
    QString term;
    int parens = 0, brackets = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < expression.size(); ++i) {
        const QChar c = expression.at(i);
        // Quotes are handled before the bracket counters, so a parenthesis or bracket inside
        // quotes does not disturb the nesting.
        if (c == u'"') {
            quoted = !quoted;
            term += c;
            continue;
        }
        if (quoted) {
            term += c;
            continue;
        }
        if (c == u'(')
            ++parens;
        else if (c == u')')
            --parens;
        else if (c == u'[')
            ++brackets;
        else if (c == u']')
            --brackets;
        // In "2*-3" the "-" comes while the term is empty and stays with it, giving "2", "*",
        // "-3".
        const bool isOperator =
            isOperatorChar(c) && parens == 0 && brackets == 0 && i > 0 && !term.trimmed().isEmpty();
        if (!isOperator) {
            term += c;
            continue;
        }
        items << term.trimmed();
        term.clear();
        QString op;
        if (expression.at(i - 1) == u' ')
            op += u' ';
        op += c;
        // The blank after the operator is consumed here: "a + b" gives "a", " + ", "b", and
        // joining the items restores the spacing.
        if (i + 1 < expression.size() && expression.at(i + 1) == u' ') {
            op += u' ';
            ++i;
        }
        items << op;
    }
    if (!term.trimmed().isEmpty())
        items << term.trimmed();
    return items;
}

// Trimming is needed because splitTerms keeps blanks around operators. The size test keeps a
// signed term such as "-5" from counting as one.
bool FormulaParser::isOperatorItem(const QString& item)
{
    const QString t = item.trimmed();
    return t.size() == 1 && isOperatorChar(t.at(0));
}

namespace {

// The form part of a term: from "Ф" up to the first "Т", blank, "(" or "[".
QString ownFormPart(const QString& term)
{
    // The search runs on the upper-case copy but the result is cut from the original, so the name
    // keeps its case. This relies on both texts having the same length.
    const QString up = FormulaParser::upper(term);
    const qsizetype p = up.indexOf(kForm);
    if (p < 0)
        return {};
    qsizetype end = p + 1;
    while (end < up.size() && up.at(end) != u'Т' && up.at(end) != u' ' && up.at(end) != u'('
           && up.at(end) != u'[')
        ++end;
    return term.mid(p, end - p);
}

// The table code of a term with parentheses around it: the text inside the parentheses or
// brackets after "Т".
QString ownTablePart(const QString& term)
{
    const QString up = FormulaParser::upper(term);
    qsizetype p = up.indexOf(QStringLiteral("Т("));
    const qsizetype q = up.indexOf(kTable);
    // Whichever spelling of the table marker comes first in the term is used.
    if (p < 0 || (q >= 0 && q < p))
        p = q;
    if (p < 0)
        return {};
    const QChar close = up.at(p + 1) == u'(' ? u')' : u']';
    // Without a closing character the code runs to the end of the term. Both "Т[1000]" and
    // "Т(1000)" give "(1000)".
    const qsizetype end = up.indexOf(close, p + 2);
    const QString code = term.mid(p + 2, end < 0 ? -1 : end - p - 2);
    return QLatin1Char('(') + code + QLatin1Char(')');
}

// The table is put in front first and the form after it, so the form ends up leading: with "Ф12"
// and "(1000)", "СТР1ГР2" becomes "Ф12Т(1000)СТР1ГР2". An intra-table term stays unchanged unless
// both defaults are known.
QString completedTerm(const QString& term, int kind, const FormulaPartDefaults& defaults)
{
    const QString up = FormulaParser::upper(term);
    QString out = term;
    if (kind == FormulaParser::IntraTable) {
        if (defaults.formPart.isEmpty() || defaults.tablePart.isEmpty())
            return out;
        if (!up.contains(kTable) && !up.contains(QStringLiteral("Т(")))
            out = QStringLiteral("Т") + defaults.tablePart + out;
        if (!up.contains(kForm))
            out = defaults.formPart + out;
    } else if (kind == FormulaParser::InterTable) {
        if (!defaults.formPart.isEmpty() && !up.contains(kForm))
            out = defaults.formPart + out;
    }
    return out;
}

} // namespace

QString FormulaParser::completeReferences(const QString& expression, int kind,
                                          const QString& formName, const QString& tableNumber)
{
    const QString trimmed = expression.trimmed();
    if (trimmed.isEmpty() || isNumber(trimmed))
        return expression;
    const QStringList items = splitTerms(expression);
    // The caller's form and table are only a starting point: what the first term names replaces
    // them for the later terms. In an intra-table "Ф12Т(1000)СТР1ГР1+СТР2ГР1" the second term
    // becomes "Ф12Т(1000)СТР2ГР1".
    FormulaPartDefaults defaults{formName, kind == IntraTable ? tableNumber : QString()};
    if (!items.isEmpty()) {
        const QString form = ownFormPart(items.first());
        if (!form.isEmpty())
            defaults.formPart = form;
        if (kind == IntraTable) {
            const QString table = ownTablePart(items.first());
            if (!table.isEmpty())
                defaults.tablePart = table;
        }
    }
    QString out;
    for (const QString& item : items) {
        if (item.isEmpty() || isNumber(item) || isOperatorItem(item))
            out += item;
        else
            out += completedTerm(item.trimmed(), kind, defaults);
    }
    return out;
}

// Gathers the rows and columns of all terms as two comma-separated lists. In strict mode, more
// than one item, or a term with several rows or columns, gives an empty result.
RowsAndColumns FormulaParser::extractRowsAndColumns(const QString& expression, const QString& cycle,
                                                    bool strict)
{
    const QStringList items = splitTerms(expression);
    if (strict && items.size() > 1)
        return {};
    QList<int> rows, columns;
    for (const QString& item : items) {
        if (isOperatorItem(item))
            continue;
        const QString term = upper(item);
        const QList<int> termRows = highlightList(listAfterMarker(term, kRows));
        const QList<int> termColumns = highlightList(listAfterMarker(term, kColumns));
        if (strict && (termRows.size() > 1 || termColumns.size() > 1))
            return {};
        rows += termRows;
        columns += termColumns;
    }
    // A cycle over rows or columns replaces what the terms gave for that direction, even when its
    // own list turns out empty. The strict limit is not applied to it.
    const QString c = upper(cycle.trimmed());
    if (c.startsWith(kRows))
        rows = highlightList(unbracketed(c.mid(kRows.size()).trimmed()));
    else if (c.startsWith(kColumns))
        columns = highlightList(unbracketed(c.mid(kColumns.size()).trimmed()));
    return {joinNumbers(rows), joinNumbers(columns)};
}

FormulaParser::ListSpan FormulaParser::listAt(const QString& text, qsizetype from)
{
    ListSpan span;
    qsizetype i = from;
    if (i < text.size() && text.at(i) == u'[') {
        span.bracketed = true;
        // Counting the depth lets a list contain bracketed lists of its own; it ends at the
        // bracket that matches the first one. If none does, the rest of the text is the list.
        int depth = 0;
        for (qsizetype j = i; j < text.size(); ++j) {
            if (text.at(j) == u'[')
                ++depth;
            else if (text.at(j) == u']' && --depth == 0) {
                span.list = text.mid(i + 1, j - i - 1);
                span.end = j + 1;
                return span;
            }
        }
        span.list = text.mid(i + 1);
        span.end = text.size();
        return span;
    }
    // Without brackets only leading blanks are skipped, and a later blank ends the list: "1, 2"
    // gives "1,".
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    const qsizetype start = i;
    while (i < text.size() && (isDigitOrDot(text.at(i)) || text.at(i) == u','))
        ++i;
    span.list = text.mid(start, i - start);
    span.end = i;
    return span;
}

QString FormulaParser::upper(const QString& text) { return text.toUpper(); }

QString FormulaParser::bracketTables(QString text)
{
    const QString open = QStringLiteral("Т(");
    // One character replaces another, so positions stay valid and the search can go on right
    // behind the marker. The first ")" after it is taken as its partner.
    for (qsizetype p = text.indexOf(open); p >= 0; p = text.indexOf(open, p + 2)) {
        text[p + 1] = u'[';
        const qsizetype close = text.indexOf(u')', p + 2);
        if (close >= 0)
            text[close] = u']';
    }
    return text;
}

// Each part runs from its marker to the next separator: the place where a "!" goes before
// the first occurrence of every marker, or a "!" of the text itself.
ReferenceParts FormulaParser::referenceParts(const QString& operand)
{
    // Marker lengths, indexed by the numbers markerAt returns.
    static const int lengths[4] = {1, 2, 3, 2};
    qsizetype pos[4] = {-1, -1, -1, -1};
    for (qsizetype i = 0; i < operand.size(); ++i)
        if (const int m = markerAt(operand, i); m >= 0 && pos[m] < 0)
            pos[m] = i;
    // The markers may come in any order, since a part ends at the nearest recorded marker behind
    // its own. In "Ф12Т[1000]СТР5ГР3" the row part starts at 13 and "ГР" stands at 14, which
    // leaves "5".
    auto part = [&](int i, bool* found) -> QString {
        *found = pos[i] >= 0;
        if (pos[i] < 0)
            return {};
        const qsizetype start = pos[i] + lengths[i];
        qsizetype end = operand.size();
        for (int j = 0; j < 4; ++j)
            if (pos[j] >= start && pos[j] < end)
                end = pos[j];
        const qsizetype bang = operand.indexOf(u'!', start);
        if (bang >= 0 && bang < end)
            end = bang;
        return cutAtMarkers(QStringView(operand).mid(start, end - start));
    };
    ReferenceParts parts;
    const QString form = part(0, &parts.hasForm);
    if (parts.hasForm)
        parts.form = kForm + form;
    const QString table = part(1, &parts.hasTable);
    // The table marker already includes "[", so the part still carries the closing bracket:
    // "1000]" becomes "1000", and anything behind the last "]" is dropped.
    const qsizetype close = table.lastIndexOf(u']');
    parts.tableCode = close < 0 ? table : table.left(close);
    parts.rows = unbracketed(part(2, &parts.hasRows));
    parts.columns = unbracketed(part(3, &parts.hasColumns));
    return parts;
}

} // namespace kds
