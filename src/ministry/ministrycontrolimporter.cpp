/*
 * Reads a ministry control line by line, rewrites it in this system's reference notation and
 * stores the results. The constructor loads form and table mappings, and row and column mappings
 * are fetched per table on first use and cached. A line is first cut into header, left side,
 * relation and right side; each side is then split into references, which are translated and
 * rebuilt as text. A row or column list shared by the references moves into the cycle before the
 * sides are split into separate conditions. The import translates the whole text before it touches
 * the stored table.
 */
#include "ministry/ministrycontrolimporter.h"

#include "ministry/ministryconditionsteps.h"

#include "common/kdserror.h"
#include "common/textfile.h"
#include "engine/formulaparser.h"
#include "storage/schema.h"
#include "storage/sql.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>

namespace kds::ministry {

namespace {

// Order matters: the two-character relations come first. With "<" ahead of "<>", the condition
// "a<>b" would be cut at "<" and leave ">b" as its right side.
const QStringList kRelations = {">=", "<=", "<>", ">", "<", "="};

// Both "X" and "x" mean multiplication here, beside "*".
bool isOperatorChar(QChar c)
{
    return c == u'+' || c == u'-' || c == u'/' || c == u'X' || c == u'x' || c == u'*';
}

// A side wholly inside one balanced pair of parentheses.
bool whollyEnclosed(const QString& s)
{
    if (!s.startsWith(u'(') || !s.endsWith(u')'))
        return false;
    int depth = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Depth reaching zero before the last character means the first parenthesis closes early,
        // so "(a)+(b)" is not enclosed although it starts and ends with parentheses.
        if (s[i] == u'(')
            ++depth;
        else if (s[i] == u')' && --depth == 0 && i != s.size() - 1)
            return false;
    }
    return depth == 0;
}

// Clears parentheses that would hide operators from splitSide, which cuts only at depth zero. The
// left side has four more marks than the right, so "a-(b)" loses its parentheses on the left and
// keeps them on the right.
QString prepareSide(QString side, bool left)
{
    side = side.trimmed();
    static const QStringList leftMarks = {")+", ")-(", ")*(", ")/(", "-(", "+(", "*(", "/("};
    static const QStringList rightMarks = {")+", ")-(", ")*(", ")/("};
    const QStringList& marks = left ? leftMarks : rightMarks;
    if (std::any_of(marks.begin(), marks.end(),
                    [&](const QString& m) { return side.contains(m); })) {
        side.remove(u'(');
        side.remove(u')');
    } else if (whollyEnclosed(side)) {
        // With no mark found, only the outer pair goes and inner parentheses stay.
        side = side.mid(1, side.size() - 2).trimmed();
    }
    return side;
}

// Operators and operands share one list in reading order, so a side can be rebuilt with its own
// signs.
struct SideTerm {
    QString text;
    bool isOperator = false;
};

// Operators separate two terms only between two complete references (more than two commas).
QList<SideTerm> splitSide(const QString& side)
{
    QList<SideTerm> terms;
    QString current;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < side.size(); ++i) {
        const QChar c = side[i];
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && c == u'(')
            ++depth;
        else if (!quoted && c == u')')
            --depth;
        // In "30,1000,1-2,3" only two commas precede "-", so it stays inside the row list. In
        // "30,1000,1,3+30,1000,2,3" three commas stand on each side of "+", and the text is cut
        // there.
        if (!quoted && depth == 0 && isOperatorChar(c) && current.count(u',') > 2) {
            const QString after = side.mid(i + 1).trimmed();
            if (!after.isEmpty() && after[0].isDigit() && after.count(u',') > 2) {
                terms.append({current.trimmed(), false});
                terms.append({QString(c), true});
                current.clear();
                // Skips the append below, so the operator does not become the first character of
                // the next term.
                continue;
            }
        }
        current += c;
    }
    if (!current.trimmed().isEmpty())
        terms.append({current.trimmed(), false});
    return terms;
}

// Removes every bracket, not just an outer pair. TermRef::text() adds its own around the table, so
// a code kept with brackets would get them twice.
QString stripBrackets(QString code)
{
    for (const QChar c : {u'(', u')', u'[', u']'})
        code.remove(c);
    return code.trimmed();
}

// Number of items in a list, used to choose the cycle. "1..3,5" should be measured by its expanded
// numbers, since its comma parts are only two.
int listCount(const QString& list)
{
    try {
        return int(FormulaParser::expandToNumbers(list).size());
    } catch (const KdsError&) {
        // A list the parser rejects is counted by its non-empty comma parts, so an odd spelling
        // does not stop the line.
        return int(list.split(u',', Qt::SkipEmptyParts).size());
    }
}

// One reference of our language as the translation builds it.
struct TermRef {
    QString form;  // "Ф101"
    QString table; // without brackets
    QString rows, columns;
    // Empty parts leave no trace in the text. That is how a row or column list moved to the cycle
    // disappears: translateLine clears the field and this method skips it.
    QString text() const
    {
        QString t = form;
        if (!table.isEmpty())
            t += QStringLiteral("Т[") + table + QLatin1Char(']');
        if (!rows.isEmpty())
            t += QStringLiteral("СТР") + rows;
        if (!columns.isEmpty())
            t += QStringLiteral("ГР") + columns;
        return t;
    }
};

// A translated ministry reference: one term, or the terms of an arithmetic row list.
struct Translated {
    QList<TermRef> terms;
    // One fewer than the terms: operators[i - 1] stands before terms[i].
    QStringList operators; // between the terms
    QString text() const
    {
        QString t = terms.value(0).text();
        for (int i = 1; i < terms.size(); ++i)
            t += operators.value(i - 1) + terms[i].text();
        return t;
    }
};

} // namespace

// The position of the first comma tells how much header precedes the condition.
// "30,1000,1,3=30,1000,2,3" has it at position 3, so there is no header. From position 11 on, the
// first ten characters are book (2), condition (6) and error type (2). Positions 9 and 10 mean a
// shortened error type.
std::optional<MinistryLine> readMinistryLine(const QString& raw)
{
    const QString t = raw.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    MinistryLine m;
    m.original = raw;
    // Taken from the start of the whole trimmed line, header or not, and filled with "0" on the
    // right up to 12 characters.
    m.epokazId = t.left(12).leftJustified(12, u'0');
    QString text = t;
    // Lines under eight characters skip the header rule, so a missing comma does not reject them
    // here; they still need a relation.
    if (t.size() >= 8) {
        const qsizetype comma = t.indexOf(u',');
        if (comma < 0)
            return std::nullopt;
        const qsizetype position = comma + 1; // 1-based
        if (position >= 11) {
            m.book = t.left(2);
            m.condition = t.mid(2, 6);
            m.errorType = t.mid(8, 2);
            text = t.mid(10);
        } else if (position < 9) {
            text = t;
        } else {
            m.book = t.left(2);
            m.condition = t.mid(2, 6);
            // Holds no character when the comma is at position 9 and one when it is at position
            // 10.
            m.errorType = t.mid(8, comma - 8);
            // The comma only closes the error type; the condition follows it.
            text = t.mid(comma + 1);
        }
    }
    text = text.trimmed();
    if (text.endsWith(u'*'))
        text.chop(1);
    // The search goes by list order, not by position in the text: the first relation of the list
    // found anywhere splits the condition, at its first occurrence.
    for (const QString& r : kRelations) {
        const qsizetype at = text.indexOf(r);
        if (at < 0)
            continue;
        m.relation = r;
        m.left = text.left(at).trimmed();
        m.right = text.mid(at + r.size()).trimmed();
        return m;
    }
    return std::nullopt;
}

MinistryControlImporter::MinistryControlImporter(const QSqlDatabase& main,
                                                 const QSqlDatabase& links)
    : m_main(main), m_links(links)
{
    // Descending order makes the smallest id win when names repeat, because a later insert
    // overwrites the earlier value. Keys are upper case, and systemFormId looks them up the same
    // way.
    QSqlQuery f = sql::exec(main, "SELECT formname, id FROM forms ORDER BY id DESC");
    while (sql::next(f))
        m_formIds.insert(f.value(0).toString().trimmed().toUpper(), f.value(1).toInt());
    if (!links.isValid() || !links.isOpen())
        return;
    // All four tables are checked first, so the error names every missing one at once.
    QStringList missing;
    for (const char* t : {"forms", "tables", "rows", "cols"})
        if (!sql::tableExists(links, QString::fromLatin1(t)))
            missing << QString::fromLatin1(t);
    if (!missing.isEmpty())
        throw KdsError(QStringLiteral("В файле Links.mdb нет таблиц: %1")
                           .arg(missing.join(QStringLiteral(", "))));
    QSqlQuery q = sql::exec(links, "SELECT mf, nf FROM forms");
    while (sql::next(q)) {
        const QString mf = q.value(0).toString().trimmed(), nf = q.value(1).toString().trimmed();
        // Half-filled mappings are dropped, so such a form counts as unmapped rather than as
        // mapped to an empty name.
        if (!mf.isEmpty() && !nf.isEmpty())
            m_forms.insert(mf, nf);
    }
    QSqlQuery t = sql::exec(links, "SELECT msk, kds FROM tables");
    while (sql::next(t))
        m_tables.insert(t.value(0).toString().trimmed(), t.value(1).toString().trimmed());
}

// Appends "00", pads with zeros in front up to five characters, then cuts to five: "101" gives
// "10100" and "1234" gives "12340". A code already five long is returned as it is, and an empty
// one becomes "00000".
QString MinistryControlImporter::normalisedFormCode(const QString& code)
{
    QString c = code.trimmed();
    if (c.size() == 5)
        return c;
    c += QStringLiteral("00");
    while (c.size() < 5)
        c.prepend(u'0');
    return c.left(5);
}

// Commas inside single quotes do not separate fields. The quotes stay in the field during the
// scan, since the later unquote step needs them to set the quoted flags.
std::optional<MinistryReference> MinistryControlImporter::parseReference(const QString& text)
{
    QStringList fields;
    QString current;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'\'')
            quoted = !quoted;
        if (c == u',' && !quoted) {
            fields << current;
            current.clear();
        } else {
            current += c;
        }
    }
    fields << current;
    if (fields.size() < 4)
        return std::nullopt;
    auto unquote = [](QString f, bool* wasQuoted) {
        f = f.trimmed();
        *wasQuoted = f.size() >= 2 && f.startsWith(u'\'') && f.endsWith(u'\'');
        return *wasQuoted ? f.mid(1, f.size() - 2) : f;
    };
    MinistryReference r;
    r.formCode = stripBrackets(fields[0]);
    r.table = fields[1].trimmed();
    r.rows = unquote(fields[2], &r.quotedRows);
    // Everything after the third separating comma belongs to the columns: "30,1000,1,3,4" has
    // columns "3,4".
    r.columns = unquote(fields.mid(3).join(u','), &r.quotedColumns);
    return r;
}

// The five-character code is tried first, then the code as written. The result is empty when
// neither is mapped.
QString MinistryControlImporter::systemFormName(const QString& ministryForm) const
{
    const QString code = ministryForm.trimmed();
    return m_forms.value(normalisedFormCode(code), m_forms.value(code));
}

// Zero means no usable form: either the code has no mapping, or the mapped name is not among the
// forms of the main database.
int MinistryControlImporter::systemFormId(const QString& ministryForm) const
{
    const QString name = systemFormName(ministryForm);
    return name.isEmpty() ? 0 : m_formIds.value(name.toUpper(), 0);
}

QString MinistryControlImporter::systemTableCode(const QString& ministryForm,
                                                 const QString& ministryTable) const
{
    const QString table = ministryTable.trimmed();
    if (table.isEmpty())
        return {};
    // For form 30 and table 1000 the key is "030001000".
    const QString key = normalisedFormCode(ministryForm) + table;
    if (const auto it = m_tables.constFind(key); it != m_tables.constEnd()) {
        const qsizetype open = it->indexOf(u'(');
        // Only the part of the mapped text from its first "(" on is the table code. A mapping
        // without one yields the ministry's own number in parentheses.
        return open >= 0 ? it->mid(open) : QLatin1Char('(') + table + QLatin1Char(')');
    }
    const QString form = ministryForm.trimmed().toUpper();
    if (form == QStringLiteral("Ф30") || form == QLatin1String("30")
        || form == QLatin1String("030"))
        return QStringLiteral("(3.") + table + QLatin1Char(')');
    return QLatin1Char('(') + table + QLatin1Char(')');
}

// Collects the row or column numbers of one ministry table. The prefix is form code plus table
// number, and the hash maps what follows it to our number. Results are cached, empty ones too, so
// a table without mappings is not queried again for each reference.
MinistryControlImporter::TableMap MinistryControlImporter::numberMap(const QString& prefix,
                                                                     bool columns) const
{
    const QString cacheKey = prefix + (columns ? QStringLiteral("|c") : QStringLiteral("|r"));
    if (const auto it = m_numberMaps.constFind(cacheKey); it != m_numberMaps.constEnd())
        return *it;
    TableMap map;
    if (m_links.isValid() && m_links.isOpen()) {
        map.inverted =
            sql::scalar(m_links, "SELECT inv FROM tables WHERE substr(msk, 1, ?) = ? ORDER BY msk",
                        {prefix.size(), prefix})
                .toInt()
            != 0;
        // An inverted table has rows and columns swapped between the two systems, so a request for
        // columns reads the row mapping and a request for rows reads the column mapping.
        const bool useColumns = columns != map.inverted;
        QSqlQuery q =
            sql::exec(m_links,
                      useColumns ? "SELECT mskcol, kdscol FROM cols WHERE substr(mskcol, 1, ?) = ?"
                                 : "SELECT mskrow, kdsrow FROM rows WHERE substr(mskrow, 1, ?) = ?",
                      {prefix.size(), prefix});
        while (sql::next(q)) {
            const QString key = q.value(0).toString().trimmed();
            const QString value = q.value(1).toString().trimmed();
            if (key.size() <= prefix.size() || value.isEmpty())
                continue;
            // With prefix "030001000", the key "03000100005" leaves "05", stored as "5".
            // translateList strips leading zeros in the same way; both must agree or lookups miss.
            QString rest = key.mid(prefix.size());
            while (rest.startsWith(u'0'))
                rest.remove(0, 1);
            map.numbers.insert(rest.isEmpty() ? QStringLiteral("0") : rest, value);
        }
    }
    m_numberMaps.insert(cacheKey, map);
    return map;
}

// Brings a list to our punctuation, then replaces its numbers where a mapping exists. Without a
// known form, a table code or mappings, the list keeps its numbers and only the punctuation
// changes.
QString MinistryControlImporter::translateList(const QString& ministryForm,
                                               const QString& ministryTable, int formId,
                                               const QString& tableCode, const QString& list,
                                               bool columns) const
{
    QString formatted = list.trimmed();
    // "1:5" becomes "1..5" and "1.3" becomes "1,3". The lookarounds in the pattern keep the two
    // dots of a range from turning into commas.
    formatted.replace(u':', QStringLiteral(".."));
    static const QRegularExpression singleDot(QStringLiteral("(?<!\\.)\\.(?!\\.)"));
    formatted.replace(singleDot, QStringLiteral(","));
    if (formId <= 0 || tableCode.isEmpty())
        return formatted;
    // Keys of rows and columns are the five-character form code, the ministry's table number
    // and the number: the same form code as the table lookups use, whatever its length as
    // written (a 4-character code stands for its 5-character form with a final "0").
    const QString prefix = normalisedFormCode(ministryForm) + ministryTable.trimmed();
    const TableMap map = numberMap(prefix, columns);
    if (map.numbers.isEmpty())
        return formatted;
    auto key = [](QString n) {
        n.remove(u'.');
        n = n.trimmed();
        while (n.startsWith(u'0'))
            n.remove(0, 1);
        return n.isEmpty() ? QStringLiteral("0") : n;
    };
    static const QRegularExpression rangeSplit(QStringLiteral("\\.\\.|:|П"));
    QStringList parts;
    for (const QString& raw : formatted.split(u',')) {
        const QString part = raw.trimmed();
        const QStringList ends = part.split(rangeSplit);
        if (ends.size() == 2) {
            // Only the ends of a range are looked up: with 1 mapped to 10 and 5 to 14, "1..5"
            // becomes "10..14". If either end is unmapped the range stays as written, so the two
            // numberings never mix within it.
            const QString a = map.numbers.value(key(ends[0])), b = map.numbers.value(key(ends[1]));
            parts << (!a.isEmpty() && !b.isEmpty() ? a + QStringLiteral("..") + b : part);
        } else {
            parts << map.numbers.value(key(part), part);
        }
    }
    // "П" also marks a range, so parts that kept it unmapped get the common ".." here.
    return parts.join(u',').replace(QStringLiteral("П"), QStringLiteral(".."));
}

namespace {

// Builds the reference in our notation. An unmapped form still gets a name, "Ф" with the
// ministry's code, because a line may hold it next to a form that is known.
Translated translate(const MinistryControlImporter& im, const MinistryReference& ref)
{
    const int formId = im.systemFormId(ref.formCode);
    const QString formName = im.systemFormName(ref.formCode);
    const QString tableCode = im.systemTableCode(ref.formCode, ref.table);
    TermRef base;
    base.form = formName.isEmpty() ? QStringLiteral("Ф") + ref.formCode : formName;
    base.table = stripBrackets(tableCode);
    base.columns = ref.quotedColumns ? ref.columns
                                     : im.translateList(ref.formCode, ref.table, formId, tableCode,
                                                        ref.columns, true);
    Translated out;
    static const QRegularExpression arithmetic(QStringLiteral("[-/Xx]"));
    // Arithmetic between rows becomes arithmetic between whole references. Rows "1-2" with columns
    // "3" give two terms with the same form, table and columns, joined by "-". Quoted rows are
    // exempt and stay literal.
    if (!ref.quotedRows && ref.rows.contains(arithmetic)) {
        QString current;
        auto flush = [&] {
            TermRef t = base;
            t.rows = im.translateList(ref.formCode, ref.table, formId, tableCode, current, false);
            out.terms << t;
            current.clear();
        };
        for (const QChar c : ref.rows) {
            if (c == u'-' || c == u'/' || c == u'X' || c == u'x') {
                flush();
                out.operators << ((c == u'X' || c == u'x') ? QStringLiteral("*") : QString(c));
            } else {
                current += c;
            }
        }
        // The last row has no operator after it, so it is added here; this keeps the terms one
        // ahead of the operators.
        flush();
        return out;
    }
    base.rows = ref.quotedRows
                    ? ref.rows
                    : im.translateList(ref.formCode, ref.table, formId, tableCode, ref.rows, false);
    out.terms << base;
    return out;
}

} // namespace

QString MinistryControlImporter::translateReference(const MinistryReference& ref) const
{
    return translate(*this, ref).text();
}

// An empty result has two meanings. Without references `unmapped` stays untouched; when none of
// the forms is known it receives their codes, which importFile counts as a skipped line.
QList<EpokazRow> MinistryControlImporter::translateLine(const MinistryLine& line,
                                                        QStringList* unmapped) const
{
    struct Side {
        QList<SideTerm> terms;
        // Runs parallel to the terms, with nullopt for operators and for text that is not a
        // reference, so one index serves both lists.
        QList<std::optional<MinistryReference>> refs;
    };
    auto read = [](const QString& text, bool left) {
        Side s;
        s.terms = splitSide(prepareSide(text, left));
        for (const SideTerm& t : s.terms)
            s.refs << (t.isOperator ? std::nullopt : parseReference(t.text));
        return s;
    };
    const Side left = read(line.left, true), right = read(line.right, false);
    QList<MinistryReference> refs;
    for (const Side* s : {&left, &right})
        for (const auto& r : s->refs)
            if (r)
                refs << *r;
    if (refs.isEmpty())
        return {};

    const MinistryReference& first = refs.first();
    const bool sameForm = std::all_of(refs.begin(), refs.end(), [&](const MinistryReference& r) {
        return r.formCode.trimmed() == first.formCode.trimmed();
    });
    // A blank table never counts as shared, so references to one form without tables get type 1,
    // not 0.
    const bool sameTable = std::all_of(refs.begin(), refs.end(), [&](const MinistryReference& r) {
        return !r.table.trimmed().isEmpty() && r.table.trimmed() == first.table.trimmed();
    });
    const int type = sameForm && sameTable ? 0 : sameForm ? 1 : 2;

    // One known form is enough to keep the line.
    if (std::none_of(refs.begin(), refs.end(),
                     [&](const MinistryReference& r) { return systemFormId(r.formCode) > 0; })) {
        if (unmapped)
            for (const MinistryReference& r : refs)
                *unmapped << stripBrackets(r.formCode);
        return {};
    }

    EpokazRow row;
    row.original = line.original;
    row.epokazId = line.epokazId;
    row.book = line.book;
    row.condition = line.condition;
    row.errorType = line.errorType;
    row.relation = line.relation;
    row.controlType = type;
    if (type < 2) {
        row.formCode = first.formCode;
        row.projectFormId = systemFormId(first.formCode);
    }
    if (type == 0) {
        row.tableNum = first.table;
        const QString code = stripBrackets(systemTableCode(first.formCode, first.table));
        row.projectTable = code;
        // The form's own number text, with or without its parentheses.
        const QVariant tablen =
            sql::scalar(m_main,
                        "SELECT tablen FROM tables WHERE form = ? AND (tablen = ? OR tablen = ?) "
                        "ORDER BY ident",
                        {row.projectFormId, code, QLatin1Char('(') + code + QLatin1Char(')')});
        if (tablen.isValid())
            row.projectTable = tablen.toString();
    }

    // Every reference translated, then the cycle they share factored out.
    QList<Translated> leftRefs, rightRefs;
    // These pointers reach into leftRefs and rightRefs, so they are taken after both lists are
    // filled; a later append could move the elements.
    QList<TermRef*> all;
    for (const auto& r : left.refs)
        leftRefs << (r ? translate(*this, *r) : Translated{});
    for (const auto& r : right.refs)
        rightRefs << (r ? translate(*this, *r) : Translated{});
    for (QList<Translated>* side : {&leftRefs, &rightRefs})
        for (Translated& t : *side)
            for (TermRef& term : t.terms)
                all << &term;
    if (!all.isEmpty()) {
        const QString columns = all.first()->columns, rows = all.first()->rows;
        const bool sameColumns = std::all_of(
            all.begin(), all.end(), [&](const TermRef* t) { return t->columns == columns; });
        const bool sameRows =
            std::all_of(all.begin(), all.end(), [&](const TermRef* t) { return t->rows == rows; });
        int mostRows = 0;
        for (const TermRef* t : all)
            mostRows = std::max(mostRows, t->rows.isEmpty() ? 0 : listCount(t->rows));
        // A shared column list becomes the cycle if it has several items and at least as many as
        // the longest row list. Columns "3..5" with row "1" everywhere give the cycle "ГР[3..5]",
        // and the terms lose their columns.
        if (sameColumns && !columns.isEmpty() && listCount(columns) > 1
            && listCount(columns) >= mostRows) {
            row.cycle = QStringLiteral("ГР[") + columns + QLatin1Char(']');
            for (TermRef* t : all)
                t->columns.clear();
        } else if (sameRows && !rows.isEmpty()
                   && listCount(rows)
                          > (sameColumns && !columns.isEmpty() ? listCount(columns) : 0)) {
            // Reached when the shared rows outnumber the shared columns: rows "1..4" with columns
            // "3,5" compare as 4 against 2 and give "СТР[1..4]". If the columns differ they count
            // as zero, so even a single shared row becomes the cycle.
            row.cycle = QStringLiteral("СТР[") + rows + QLatin1Char(']');
            for (TermRef* t : all)
                t->rows.clear();
        }
    }

    auto rebuild = [](const Side& side, const QList<Translated>& translated) {
        QString text;
        QStringList placed;
        QString pending = QStringLiteral("+");
        for (int i = 0; i < side.terms.size(); ++i) {
            if (side.terms[i].isOperator) {
                pending = side.terms[i].text;
                continue;
            }
            const QString term = side.refs[i] ? translated[i].text() : side.terms[i].text;
            if (side.refs[i] && placed.contains(term))
                continue;
            // Text that could not be read as a reference is kept as written, even if it repeats.
            placed << term;
            text += (text.isEmpty() ? QString() : pending) + term;
            pending = QStringLiteral("+");
        }
        return steps::tidy(text);
    };
    const QString leftText = rebuild(left, leftRefs), rightText = rebuild(right, rightRefs);
    row.cycle = steps::tidy(row.cycle);

    QList<EpokazRow> rows;
    // Each condition is a copy of the row, so all of them share the header fields, the relation
    // and the cycle; only the sides differ.
    for (const auto& [l, r] : steps::splitConditions(leftText, rightText)) {
        EpokazRow c = row;
        c.left = finishSide(l, type);
        c.right = finishSide(r, type);
        rows << c;
    }
    return rows;
}

// The first number counts lines and the second counts form codes, so they need not match.
QString MinistryImportResult::skippedMessage() const
{
    if (skipped == 0)
        return {};
    QString text = QStringLiteral("Пропущено контролей: %1").arg(skipped);
    if (!formCodes.isEmpty())
        text += QStringLiteral("\nФормы без сопоставления (%1): %2")
                    .arg(formCodes.size())
                    .arg(formCodes.join(QStringLiteral(", ")));
    return text;
}

QString MinistryImportResult::closingMessage() const
{
    return QStringLiteral("Импорт завершен. Импортировано строк: %1").arg(lines);
}

MinistryImportResult
MinistryControlImporter::importFile(const QString& path,
                                    const std::function<void(int, int)>& progress)
{
    const QStringList lines = textfile::readLines(path);
    int total = 0;
    // Blank lines are left out of the total because the loop below does not report them either;
    // otherwise progress would stop short of it.
    for (const QString& l : lines)
        if (!l.trimmed().isEmpty())
            ++total;
    MinistryImportResult result;
    int n = 0;
    for (const QString& l : lines) {
        if (l.trimmed().isEmpty())
            continue;
        if (progress)
            progress(++n, total);
        const std::optional<MinistryLine> line = readMinistryLine(l);
        // A line that cannot be read, or that yields no references, is counted neither as imported
        // nor as skipped.
        if (!line)
            continue;
        QStringList unmapped;
        const QList<EpokazRow> rows = translateLine(*line, &unmapped);
        if (!unmapped.isEmpty()) {
            ++result.skipped;
            result.formCodes << unmapped;
            continue;
        }
        if (rows.isEmpty())
            continue;
        result.rows << rows;
        // Counts source lines, while the rows may be more numerous after splitting.
        ++result.lines;
    }
    result.formCodes.removeDuplicates();
    result.formCodes.sort();

    QSqlDatabase main = m_main;
    schema::ensureEpokazControls(main);
    Transaction tx(main);
    sql::exec(main, "DELETE FROM epokaz_controls");
    // The description is the literal '' between cycl and project_formid, so the bound values go
    // straight from the cycle to the form id. writeDescriptions selects rows by that empty
    // description.
    QSqlQuery insert = sql::prepare(
        main, "INSERT INTO epokaz_controls (original_line, epokaz_id, book_number, "
              "condition_number, error_type, form_code, table_num, lft, rght, reltion, cycl, "
              "commnt, project_formid, project_tble, control_type) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?)");
    for (const EpokazRow& r : result.rows)
        sql::run(insert, {r.original, r.epokazId, r.book, r.condition, r.errorType, r.formCode,
                          r.tableNum, r.left, r.right, r.relation, r.cycle, r.projectFormId,
                          r.projectTable, r.controlType});
    tx.commit();
    return result;
}

} // namespace kds::ministry
