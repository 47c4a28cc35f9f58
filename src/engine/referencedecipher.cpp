/*
 * Turns a formula reference into lines of text naming its form, table, rows and graphs, and
 * compares that text between two years' databases. parseReference resolves the reference against
 * the current year's catalogues, and decipher uses the resulting ids and storage coordinates to
 * read names and header titles from the chosen database. previousYearDecipher follows the same
 * path over a temporary connection to the year before. The static functions need no program state:
 * they find references in an edited text, or tidy, normalise and cut up a finished decipher. The
 * object keeps only a reference to the program state, which must outlive it.
 */
#include "engine/referencedecipher.h"

#include "common/kdserror.h"
#include "common/textutil.h"
#include "engine/formulaparser.h"
#include "shell/catalogues.h"
#include "shell/programstate.h"
#include "shell/settingsfile.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlQuery>

namespace kds {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Written between title segments by titlePath and searched for again by normalisedForComparison
// and runs, so the blanks around it matter to all three.
const QString kArrow = QStringLiteral(" -> ");

struct Title {
    int column = 0;
    int row = 0;
    int sc = 0, sr = 0, ec = 0, er = 0;
    QString text;
    // True for the title's own cell or for a cell in its union rectangle, borders included. A
    // union of zeros matches only position 0,0, which titlePath never asks for because one of its
    // coordinates counts from 1.
    bool covers(int c, int r) const
    {
        return (column == c && row == r) || (sc <= c && c <= ec && sr <= r && r <= er);
    }
};

// The order by column, then row is relied on by titlePath, which takes the first match of a row
// path as the leftmost header column.
QList<Title> readTitles(const QSqlDatabase& db, int tableIdent)
{
    QSqlQuery q =
        sql::exec(db,
                  QStringLiteral("SELECT \"column\", \"row\", union_sc, union_sr, "
                                 "union_ec, union_er, txt FROM titles WHERE \"table\" = ? "
                                 "ORDER BY \"column\", \"row\""),
                  {tableIdent});
    QList<Title> titles;
    while (sql::next(q))
        titles << Title{q.value(0).toInt(),
                        q.value(1).toInt(),
                        q.value(2).toInt(),
                        q.value(3).toInt(),
                        q.value(4).toInt(),
                        q.value(5).toInt(),
                        storedToShown(q.value(6).toString())};
    return titles;
}

// The texts of the first title covering each position, equal neighbours once, joined.
QString titlePath(const QList<Title>& titles, int count, bool rowPath, int line)
{
    QStringList parts;
    for (int i = 1; i <= count; ++i) {
        // A row path holds the row fixed and walks the header columns 1..count; a column path
        // holds the column fixed and walks the header rows.
        const int c = rowPath ? i : line;
        const int r = rowPath ? line : i;
        const Title* found = nullptr;
        if (rowPath) {
            for (const Title& t : titles)
                if (t.covers(c, r)) {
                    found = &t;
                    break;
                }
        } else {
            // Column paths scan in row, column order.
            for (const Title& t : titles)
                if (t.covers(c, r)
                    && (!found || t.row < found->row
                        || (t.row == found->row && t.column < found->column)))
                    found = &t;
        }
        // Uncovered or blank header cells add no segment, so a path can be shorter than count, or
        // empty.
        if (!found || found->text.isEmpty())
            continue;
        // A title merged over several header cells is found once for each of them. Texts A, A, B
        // give "A -> B", but A, B, A keeps all three.
        if (!parts.isEmpty() && parts.last() == found->text)
            continue;
        parts << found->text;
    }
    return parts.join(kArrow);
}

// Expands a list and shifts every number by offset into storage coordinates. Failures are rethrown
// as KdsError with what and the list as written, so the user sees which part of the reference to
// correct.
QList<int> expandedStorage(const QString& list, int offset, const QString& what)
{
    QList<int> numbers;
    try {
        numbers = FormulaParser::expandToNumbers(list);
    } catch (const KdsError&) {
        throw KdsError(QStringLiteral("Ошибка при обработке диапазона %1 \"%2\": неполный или "
                                      "некорректный диапазон (например, \"68..\" без конечного "
                                      "значения)")
                           .arg(what, list));
    } catch (const std::exception& e) {
        throw KdsError(QStringLiteral("Ошибка при обработке диапазона %1 \"%2\": %3")
                           .arg(what, list, QString::fromUtf8(e.what())));
    }
    for (int& n : numbers)
        n += offset;
    return numbers;
}

bool isLatinCapitalOrDigit(QChar ch)
{
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9');
}

// The end of the candidate that starts at the "Ф" at `start` of the upper-cased text.
int candidateEnd(const QString& u, int start)
{
    // Counts open table brackets only, that is "(" directly after a Т. In "Ф30Т(1000)СТР1ГР4-Ф30"
    // the bracket opens at 4 and closes at 9, and the scan stops at the minus, position 17.
    int open = 0;
    const int n = static_cast<int>(u.size());
    int j = start + 1;
    for (; j < n; ++j) {
        const QChar ch = u.at(j);
        if (ch == u'Ф')
            break;
        if (ch == u'(') {
            // Blanks may stand between the Т and its bracket, and the Т may be the Cyrillic or the
            // Latin letter.
            int k = j - 1;
            while (k >= start && (u.at(k) == u' ' || u.at(k) == u'\t'))
                --k;
            if (k >= start && (u.at(k) == u'Т' || u.at(k) == u'T'))
                ++open;
            continue;
        }
        if (ch == u')') {
            // With no table bracket open, this ")" belongs to an expression around the reference,
            // as in "(Ф30Т(1000)СТР1ГР4)", and is left out.
            if (open == 0)
                break;
            --open;
            continue;
        }
        // Tested before the open-bracket check below, so a comparison ends the candidate even when
        // a table bracket was never closed, as can happen while a formula is being typed.
        if (ch == u'<' || ch == u'>')
            break;
        if (ch == u'=' && (j + 1 >= n || u.at(j + 1) != u'='))
            break;
        // Inside a table bracket, arithmetic signs and the words AND and OR are part of the table
        // code and do not end the candidate.
        if (open > 0)
            continue;
        if (ch == u'*' || ch == u'/')
            break;
        if (ch == u'+' || ch == u'-') {
            // A sign directly after an operator or opening bracket is a unary sign and stays in
            // the candidate; otherwise it is the operator between two terms. j starts at start +
            // 1, so j - 1 is a valid index.
            const QChar before = u.at(j - 1);
            if (QStringLiteral("(*+-/[").contains(before))
                continue;
            break;
        }
        for (const QString& word : {QStringLiteral("AND"), QStringLiteral("OR")}) {
            const int len = static_cast<int>(word.size());
            // A word that reaches the end of the text is no separator, which also keeps the read
            // of the character after it within bounds.
            if (QStringView(u).mid(j, len) != word || j + len >= n)
                continue;
            // The word counts only when no Latin capital or digit touches it: "ГР4 AND" ends the
            // candidate at the A, "ГР4AND" does not.
            const bool freeBefore = !isLatinCapitalOrDigit(u.at(j - 1));
            const bool freeAfter = !isLatinCapitalOrDigit(u.at(j + len));
            if (freeBefore && freeAfter)
                return j;
        }
    }
    return j;
}

// Every "т(" of any case becomes "Т[" and the next ")" "]".
QString bracketAnyCase(QString text)
{
    // Replaces characters one for one and leaves the case of the rest alone. A bracket without a
    // closing partner still becomes "[".
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if ((text.at(i) == u'т' || text.at(i) == u'Т') && text.at(i + 1) == u'(') {
            text[i] = u'Т';
            text[i + 1] = u'[';
            const qsizetype close = text.indexOf(u')', i + 2);
            if (close >= 0)
                text[close] = u']';
        }
    }
    return text;
}

// Masking to 31 bits keeps the value a non-negative int. It only seeds a connection name, so it
// need not be unique.
int tickCount() { return static_cast<int>(QDateTime::currentMSecsSinceEpoch() & 0x7fffffff); }

} // namespace

ReferenceDecipher::ReferenceDecipher(const ProgramState& state) : m_state(state) {}

// Finds the form first, then the table within that form, then the coordinates. An unknown form or
// table is not an error: formId stays -1 or tableFound stays false. A malformed row or graph list
// of a found table throws.
DecipheredReference ReferenceDecipher::parseReference(const QString& reference) const
{
    const QString text = FormulaParser::bracketTables(FormulaParser::upper(reference.trimmed()));
    const ReferenceParts parts = FormulaParser::referenceParts(text);
    DecipheredReference ref;
    if (parts.hasForm)
        ref.formId = formIdByName(m_state.mainDb(), parts.form);
    if (ref.formId > 0 && parts.hasTable) {
        const Catalogues& cat = m_state.catalogues;
        ref.tableId = cat.tableIdByFormId(QString::number(ref.formId), parts.tableNumber());
        const TableBounds bounds = cat.tableBoundsByFormId(ref.formId, parts.tableNumber());
        // Both lookups must succeed, since the header sizes are needed for the row offset below.
        ref.tableFound = ref.tableId > 0 && bounds.found();
        if (ref.tableFound) {
            ref.fixcols = bounds.fixcols;
            ref.fixrows = bounds.fixrows;
        }
    }
    // Without the table its header height is unknown, so the lists are neither expanded nor
    // checked.
    if (!ref.tableFound)
        return ref;
    ref.namesRows = parts.hasRows;
    ref.namesColumns = parts.hasColumns;
    // Storage rows lie below the header rows and one further: with fixrows 3, row 5 becomes 5 + 3
    // + 1 = 9. Graph numbers already count the header columns and move by one only, so graph 4
    // becomes 5.
    if (parts.hasRows)
        ref.storageRows = expandedStorage(parts.rows, ref.fixrows + 1, QStringLiteral("строк"));
    if (parts.hasColumns)
        ref.storageColumns = expandedStorage(parts.columns, 1, QStringLiteral("граф"));
    return ref;
}

// Ids always come from the current year's catalogues, even when another database is given; only
// names, header sizes and titles are read from that database. Parse failures and later failures
// are reported with different prefixes.
QString ReferenceDecipher::decipher(const QString& reference, const QSqlDatabase& given) const
{
    DecipheredReference ref;
    try {
        ref = parseReference(reference);
    } catch (const KdsError& e) {
        throw KdsError(
            QStringLiteral("Ошибка при парсинге ссылки \"%1\": %2").arg(reference, e.message()));
    }
    const QSqlDatabase db = given.isValid() ? given : m_state.mainDb();
    try {
        int fixcols = ref.fixcols, fixrows = ref.fixrows;
        // The given structure may have a header of another size, and its titles are laid out by
        // its own sizes. When it lacks the table, the current sizes remain.
        if (given.isValid() && ref.tableFound) {
            QSqlQuery q =
                sql::exec(db, QStringLiteral("SELECT fixcols, fixrows FROM tables WHERE ident = ?"),
                          {ref.tableId});
            if (sql::next(q)) {
                fixcols = q.value(0).toInt();
                fixrows = q.value(1).toInt();
            }
        }
        QStringList lines;
        QSqlQuery form = sql::exec(
            db, QStringLiteral("SELECT formname, decipher FROM forms WHERE id = ?"), {ref.formId});
        // The form and table lines are always written, with a "не найдена" text in place of a
        // missing name, so an unresolved reference still gives two lines.
        lines << (sql::next(form)
                      ? QStringLiteral("Форма: ") + form.value(0).toString() + QStringLiteral(" - ")
                            + form.value(1).toString()
                      : QStringLiteral("Форма: не найдена (FormId=%1)").arg(ref.formId));
        QSqlQuery table = sql::exec(
            db, QStringLiteral("SELECT tablen, name FROM tables WHERE ident = ?"), {ref.tableId});
        lines << (sql::next(table) ? QStringLiteral("Таблица: ") + table.value(0).toString()
                                         + QStringLiteral(" - ") + table.value(1).toString()
                                   : QStringLiteral("Таблица: не найдена (TableId=%1, FormId=%2)")
                                         .arg(ref.tableId)
                                         .arg(ref.formId));
        if (ref.tableFound && (ref.namesRows || ref.namesColumns)) {
            const QList<Title> titles = readTitles(db, ref.tableId);
            if (ref.namesRows) {
                lines << QStringLiteral("Строки:");
                for (int s : ref.storageRows) {
                    // Moves the coordinate from the current header height to that of db. Row 5
                    // with heights 3 and 4 goes from 9 to 10, and 10 - 4 - 1 shows 5 again.
                    s += fixrows - ref.fixrows;
                    QString line = QStringLiteral("  стр.") + QString::number(s - fixrows - 1);
                    // Title positions are one less than storage coordinates, hence s - 1. The path
                    // runs over the header columns to the left of the row.
                    const QString path = titlePath(titles, fixcols, true, s - 1);
                    if (!path.isEmpty())
                        line += u' ' + path;
                    lines << line;
                }
            }
            if (ref.namesColumns) {
                lines << QStringLiteral("Графы:");
                for (int s : ref.storageColumns) {
                    QString line = QStringLiteral("  гр.") + QString::number(s - 1);
                    // For graphs the position equals the graph number itself, and the path runs
                    // down the header rows.
                    const QString path = titlePath(titles, fixrows, false, s - 1);
                    if (!path.isEmpty())
                        line += u' ' + path;
                    lines << line;
                }
            }
        }
        return lines.join(kCrLf);
    } catch (const KdsError& e) {
        throw KdsError(
            QStringLiteral("Ошибка при обработке ссылки \"%1\": %2").arg(reference, e.message()));
    } catch (const std::exception& e) {
        throw KdsError(QStringLiteral("Ошибка преобразования числа в ссылке \"%1\": %2")
                           .arg(reference, QString::fromUtf8(e.what())));
    }
}

int ReferenceDecipher::previousYear() const
{
    // The year being worked on: the window writes it to the settings file when it opens a
    // year, kdsctl takes it from --year. The settings file stands in only when none is open.
    if (m_state.workingYear > 0)
        return m_state.workingYear - 1;
    const QString path = m_state.home.settingsFile();
    const int fallback = QDate::currentDate().year();
    // The calendar year is the last resort: with neither an open year nor a settings file, a run
    // in 2025 gives 2024.
    int year = fallback;
    if (SettingsFile::exists(path))
        year = SettingsFile::load(path).year(fallback);
    return year - 1;
}

bool ReferenceDecipher::hasPreviousYear() const
{
    return m_state.store().hasYear(previousYear());
}

QSqlDatabase ReferenceDecipher::openPreviousYear(const QString& connectionName) const
{
    return m_state.store().openStructureReadOnly(connectionName, previousYear());
}

// Reports a missing database or a KdsError as the returned text instead of throwing, so a caller
// cannot tell a failure from a decipher by control flow.
QString ReferenceDecipher::previousYearDecipher(const QString& reference) const
{
    if (!hasPreviousYear())
        return QStringLiteral("База данных прошлого года не найдена: ")
               + m_state.store().shownStructure(previousYear());
    int tick = tickCount();
    // Qt keeps connections in a registry by name, and adding one under a used name replaces the
    // old one. The loop therefore counts up to a free name.
    QString alias;
    do
        alias = QStringLiteral("dbmain_prev_%1").arg(tick++);
    while (QSqlDatabase::contains(alias));
    QString result;
    try {
        // The handle lives only inside this block. Qt expects no copy of a connection to be in use
        // when it is removed, so it must be gone before the close below.
        const QSqlDatabase previous = openPreviousYear(alias);
        result = decipher(reference, previous);
    } catch (const KdsError& e) {
        result =
            QStringLiteral("Ошибка при получении расшифровки из предыдущего года: ") + e.message();
    }
    database::close(alias);
    return result;
}

// A failure of the current decipher ends the comparison with error set, while a failure for the
// previous year arrives as ordinary text in previous.
DecipherComparison ReferenceDecipher::compareWithPreviousYear(const QString& reference) const
{
    DecipherComparison result;
    try {
        result.current = decipher(reference);
    } catch (const KdsError& e) {
        result.error = QStringLiteral("Ошибка: ") + e.message();
        return result;
    }
    result.previous = previousYearDecipher(reference);
    // A failure message without a rows or graphs heading normalises to the empty text, so it
    // differs from a current decipher that lists rows or graphs and equals one that lists neither.
    result.differ =
        normalisedForComparison(result.current) != normalisedForComparison(result.previous);
    return result;
}

// Expects the text as decipher writes it: the row test below looks for the two leading blanks,
// which tidied would remove.
QString ReferenceDecipher::normalisedForComparison(const QString& decipher)
{
    const QStringList lines = QString(decipher).replace(kCrLf, QStringLiteral("\n")).split(u'\n');
    qsizetype first = -1;
    // The rows heading is searched through all lines before the graphs heading is tried.
    // Everything above the heading found, such as the form and table names, does not count in the
    // comparison.
    for (const QString& marker : {QStringLiteral("Строки:"), QStringLiteral("Графы:")}) {
        for (qsizetype i = 0; i < lines.size() && first < 0; ++i)
            if (lines.at(i).contains(marker))
                first = i;
        if (first >= 0)
            break;
    }
    if (first < 0)
        return {};
    QStringList kept;
    for (qsizetype i = first; i < lines.size(); ++i) {
        QString line = lines.at(i);
        // "  стр.5 A -> B" is kept as "  стр.5 A". A path of one segment has no arrow and stays
        // whole, and graph lines are never shortened.
        if (line.contains(QStringLiteral("  стр.")) && line.contains(kArrow))
            line.truncate(line.lastIndexOf(kArrow));
        kept << line;
    }
    return kept.join(kCrLf).trimmed();
}

QString ReferenceDecipher::tidied(const QString& decipher)
{
    QString text = decipher;
    text.replace(kCrLf, QStringLiteral("\n")).replace(u'\r', u'\n');
    // One replacement pass only halves a run of blanks, four becoming two, so it repeats until no
    // pair is left.
    while (text.contains(QStringLiteral("  ")))
        text.replace(QStringLiteral("  "), QStringLiteral(" "));
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            lines << t;
    }
    return lines.join(kCrLf).trimmed();
}

QList<DecipherRun> ReferenceDecipher::runs(const QString& decipher)
{
    // Pieces are compared with tidied text, so each must itself survive tidying: single blanks
    // only and no line break. At each position the first match in this order wins.
    static const QList<QPair<QString, DecipherRun::Style>> marked = {
        {kPreviousYearHeading, DecipherRun::Style::PreviousYearHeading},
        {QStringLiteral("Форма:"), DecipherRun::Style::Label},
        {QStringLiteral("Таблица:"), DecipherRun::Style::Label},
        {QStringLiteral("Строки:"), DecipherRun::Style::Label},
        {QStringLiteral("Графы:"), DecipherRun::Style::Label},
        {kArrow, DecipherRun::Style::Arrow},
    };
    QList<DecipherRun> result;
    const QString text = tidied(decipher);
    QString plain;
    for (qsizetype i = 0; i < text.size();) {
        bool matched = false;
        for (const auto& [piece, style] : marked) {
            if (QStringView(text).mid(i, piece.size()) != piece)
                continue;
            // The plain text gathered so far goes out before the marked piece, so the runs joined
            // together give the tidied text again.
            if (!plain.isEmpty())
                result << DecipherRun{plain, DecipherRun::Style::Plain};
            plain.clear();
            result << DecipherRun{piece, style};
            i += piece.size();
            matched = true;
            break;
        }
        if (!matched)
            plain += text.at(i++);
    }
    if (!plain.isEmpty())
        result << DecipherRun{plain, DecipherRun::Style::Plain};
    return result;
}

QList<ReferenceSpan> ReferenceDecipher::referenceSpans(const QString& text)
{
    // Positions found in the upper-cased copy are used to cut the original text, which relies on
    // both having the same length.
    const QString u = FormulaParser::upper(text);
    QList<ReferenceSpan> spans;
    for (int i = 0; i < u.size(); ++i) {
        if (u.at(i) != u'Ф')
            continue;
        // The scan stops at the next "Ф" at the latest, so spans never overlap.
        const int end = candidateEnd(u, i);
        QString candidate = text.mid(i, end - i);
        while (!candidate.isEmpty() && (candidate.back() == u' ' || candidate.back() == u')'))
            candidate.chop(1);
        candidate = candidate.trimmed();
        // The end stays where the scan stopped, before trimming, so a caret in the blanks after a
        // reference still belongs to it.
        spans << ReferenceSpan{i, end, bracketAnyCase(candidate)};
    }
    return spans;
}

QStringList ReferenceDecipher::referencesInText(const QString& text)
{
    QStringList refs;
    for (const ReferenceSpan& span : referenceSpans(text))
        if (!span.text.isEmpty())
            refs << span.text;
    return refs;
}

// The caret may also stand just behind the span, as it does after typing. Where one span ends at
// the start of the next, the earlier one is returned.
std::optional<ReferenceSpan> ReferenceDecipher::referenceAt(const QString& text, int caret)
{
    for (const ReferenceSpan& span : referenceSpans(text))
        if (caret >= span.start && caret <= span.end && !span.text.isEmpty())
            return span;
    return std::nullopt;
}

} // namespace kds
