/*
 * Compares the project's controls (int_control) with the ministry's (epokaz_controls) and writes
 * the ministry's controls of one form to a text file. matchControls() builds one filter per side,
 * reads both sides, and rewrites each expression with comparisonForm() so that different spellings
 * of the same control become equal strings. markControls() then pairs the controls by those
 * strings and sets the marks that MatchResult::lines() sorts and filters by. Both sides must go
 * through the same rewriting, or equal controls would stop matching.
 */
#include "ministry/controlmatching.h"

#include "common/kdserror.h"
#include "common/textfile.h"
#include "controls/controlfile.h"
#include "controls/controlpatterns.h"
#include "engine/formulaparser.h"
#include "ministry/ministryconditionsteps.h"
#include "storage/schema.h"
#include "storage/sql.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>

namespace kds::ministry {

namespace {

// The filter of one side: the WHERE text and its values; `none` when the scope needs a form
// or table that is not chosen (then both sides are taken whole).
struct Filter {
    // The condition without the word WHERE; readSide() adds that.
    QString where;
    // One value per "?" in `where`, in the same order, so text and values have to be extended
    // together.
    QVariantList values;
    bool none = false;
};

QString likeOf(const QString& pattern) { return sql::likePattern(pattern); }

// The text the references are completed with (and the LIKE conditions use).
QString likeTable(const MatchRequest& r)
{
    // With table 1000, kind 1 gives "т1000". With form "ф30", kind 2 gives "Ф30т" for the form and
    // "Ф30Т1000" for the table. Other combinations give an empty text, which completionOf() passes
    // on as no table.
    if (r.kind == 1 && r.scope == MatchScope::Table)
        return QStringLiteral("т") + r.table;
    if (r.kind == 2 && r.scope == MatchScope::Form)
        return FormulaParser::upper(r.formName) + QStringLiteral("т");
    if (r.kind == 2 && r.scope == MatchScope::Table)
        return FormulaParser::upper(r.formName) + QStringLiteral("Т") + r.table;
    return {};
}

// Builds the two conditions side by side, because the tables record the kind differently: the
// ministry's has it in control_type, while in the project's it follows from formid and tble. Kind
// 0 has a form and a table, kind 1 a form without a table, and the remaining kind has formid 0.
std::pair<Filter, Filter> filters(const QSqlDatabase& main, const MatchRequest& r)
{
    Filter ours, theirs;
    const bool needsForm = r.scope != MatchScope::All;
    const bool needsTable = r.scope == MatchScope::Table;
    // Without the form or table the scope needs, readSide() drops the whole condition, the kind
    // included, on both sides.
    if ((needsForm && r.formId <= 0) || (needsTable && r.table.isEmpty())) {
        ours.none = theirs.none = true;
        return {ours, theirs};
    }
    // A missing table may be stored as an empty text or as NULL, so both conditions test for both.
    const QString filled = QStringLiteral("tble <> '' AND tble IS NOT NULL");
    const QString empty = QStringLiteral("(tble = '' OR tble IS NULL)");
    // For kinds 0 to 2, the branches below bind this pattern only where likeTable() gives a text,
    // so a bare "**" does not reach a query.
    const QString like = likeOf(QStringLiteral("*") + likeTable(r) + QStringLiteral("*"));
    theirs.where = QStringLiteral("control_type = ?");
    theirs.values << r.kind;
    switch (r.kind) {
    case 0:
        if (r.scope == MatchScope::All) {
            ours.where = QStringLiteral("formid > 0 AND ") + filled;
        } else if (r.scope == MatchScope::Form) {
            ours.where = QStringLiteral("formid = ? AND ") + filled;
            ours.values << r.formId;
            theirs.where += QStringLiteral(" AND project_formid = ?");
            theirs.values << r.formId;
        } else {
            ours.where = QStringLiteral("formid = ? AND tble = ?");
            ours.values << r.formId << r.table;
            theirs.where += QStringLiteral(" AND project_formid = ? AND project_tble = ?");
            theirs.values << r.formId << r.table;
        }
        break;
    case 1:
        if (r.scope == MatchScope::All) {
            ours.where = QStringLiteral("formid > 0 AND ") + empty;
        } else {
            ours.where = QStringLiteral("formid = ? AND ") + empty;
            ours.values << r.formId;
            theirs.where += QStringLiteral(" AND project_formid = ?");
            theirs.values << r.formId;
            if (r.scope == MatchScope::Table) {
                // The pattern is bound twice, once for each side of the control.
                ours.where += QStringLiteral(" AND ") + controls::eitherSideLike(main);
                ours.values << like << like;
                theirs.where += QStringLiteral(" AND ") + controls::eitherSideLike(main);
                theirs.values << like << like;
            }
        }
        break;
    default:
        // These controls belong to no single form, so a chosen form or table is looked for in the
        // expressions themselves, on the ministry's side as well.
        ours.where = QStringLiteral("formid = 0");
        if (r.scope != MatchScope::All) {
            ours.where += QStringLiteral(" AND ") + controls::eitherSideLike(main);
            ours.values << like << like;
            theirs.where += QStringLiteral(" AND ") + controls::eitherSideLike(main);
            theirs.values << like << like;
        }
    }
    return {ours, theirs};
}

// A control with the form and table it belongs to, for completing its references.
struct SideControl {
    MatchedControl control;
    int formId = 0;
    QString table;
};

// The two tables name their form and table columns differently; selecting them in the same
// positions lets one loop read both.
QList<SideControl> readSide(const QSqlDatabase& main, const QString& table, const Filter& f)
{
    QList<SideControl> side;
    const bool ministry = table == QLatin1String("epokaz_controls");
    QString statement = QStringLiteral("SELECT lft, rght, reltion, cycl, %1 FROM %2")
                            .arg(ministry ? QStringLiteral("project_formid, project_tble")
                                          : QStringLiteral("formid, tble"),
                                 table);
    if (!f.none && !f.where.isEmpty())
        statement += QStringLiteral(" WHERE ") + f.where;
    // markControls() takes the first counterpart it finds, so a fixed order keeps the result the
    // same from run to run.
    statement += ministry ? QStringLiteral(" ORDER BY id") : QStringLiteral(" ORDER BY \"Код\"");
    // With the condition dropped there are no placeholders left, so no values may be bound.
    QSqlQuery q = sql::exec(main, statement, f.none ? QVariantList() : f.values);
    while (sql::next(q)) {
        SideControl s;
        s.control.left = q.value(0).toString();
        s.control.right = q.value(1).toString();
        // Relations are compared as exact strings later, so blanks around them would make equal
        // relations differ.
        s.control.relation = q.value(2).toString().trimmed();
        s.control.cycle = q.value(3).toString();
        s.formId = q.value(4).toInt();
        s.table = q.value(5).toString();
        side << s;
    }
    return side;
}

// Loaded once, so completing each control needs no query of its own.
QHash<int, QString> formNames(const QSqlDatabase& main)
{
    QHash<int, QString> names;
    QSqlQuery q = sql::exec(main, QStringLiteral("SELECT id, formname FROM forms"));
    while (sql::next(q))
        names.insert(q.value(0).toInt(), q.value(1).toString());
    return names;
}

// The form and table a control's references are completed with. The scope "Таблица" names
// them; the wider scopes hold controls of many forms and tables, so each control is completed
// with its own: the chosen ones would make every table's "СТР1 = СТР2" alike.
std::pair<QString, QString> completionOf(const MatchRequest& r, const SideControl& s,
                                         const QHash<int, QString>& names, bool filtered)
{
    // `filtered` is false when filters() set `none`. Then no table is filled in, and the form is
    // the chosen one, if there is one.
    const QString chosenForm = r.formId > 0 ? r.formName : QString();
    if (r.scope == MatchScope::Table || !filtered) {
        const QString table = !filtered ? QString() : r.kind == 0 ? r.table : likeTable(r);
        return {chosenForm, table};
    }
    // A control with a form id uses that form's name, which is empty if the id is unknown. One
    // without an id falls back to the chosen form, but only in the form scope.
    const QString form = s.formId > 0                  ? names.value(s.formId)
                         : r.scope == MatchScope::Form ? chosenForm
                                                       : QString();
    return {form, r.kind == 0 ? s.table : likeTable(r)};
}

// Sort key for lines(): duplicates first, then controls differing in the relation alone, then the
// rest. It works on the finished line, so it relies on line() putting the mark first.
int markRank(const QString& line)
{
    if (line.startsWith(kDuplicated))
        return 0;
    if (line.startsWith(kOtherRelation))
        return 1;
    return 2;
}

// Drops the text up to the first "] " and returns the next word in capitals; a line without "] "
// is used from its start.
QString firstWordAfterMark(const QString& line)
{
    const qsizetype close = line.indexOf(QStringLiteral("] "));
    const QString rest = close >= 0 ? line.mid(close + 2) : line;
    return rest.section(u' ', 0, 0).toUpper();
}

// "СТР1..6" (a cycle written without brackets) as "СТР[1..6]".
QString bracketedCycle(const QString& cycle)
{
    // A cycle already in brackets, or one starting with neither marker, comes back merely trimmed
    // and in capitals.
    const QString c = FormulaParser::upper(cycle.trimmed());
    for (const QString& marker : {QStringLiteral("СТР"), QStringLiteral("ГР")})
        if (c.startsWith(marker) && !c.mid(marker.size()).startsWith(u'['))
            return marker + QLatin1Char('[') + c.mid(marker.size()) + QLatin1Char(']');
    return c;
}

// Replaces the first group, from the marker to its closing bracket: "СТР[1]ГР[3]" with marker
// "СТР[" and "СТР[1..6]" gives "СТР[1..6]ГР[3]". Without the marker or the bracket the text is
// returned unchanged and `done` is false, which tells comparisonForm() to insert the group
// instead.
QString replaceGroup(const QString& text, const QString& marker, const QString& with, bool* done)
{
    const qsizetype at = text.indexOf(marker);
    *done = false;
    if (at < 0)
        return text;
    const qsizetype close = text.indexOf(u']', at);
    if (close < 0)
        return text;
    *done = true;
    return text.left(at) + with + text.mid(close + 1);
}

} // namespace

QString MatchedControl::text() const
{
    QString t = left + QLatin1Char(' ') + relation + QLatin1Char(' ') + right;
    if (!cycle.trimmed().isEmpty())
        t += QStringLiteral(" [") + cycle + QLatin1Char(']');
    return t;
}

QString MatchedControl::line() const
{
    QString l = mark + text();
    // The rewritten expressions are added for controls that found no equal, so the user can see
    // what was actually compared.
    if (!mark.isEmpty() && mark != kDuplicated)
        l += QStringLiteral(" (") + leftForm + QLatin1Char(' ') + relation + QLatin1Char(' ')
             + rightForm + QLatin1Char(')');
    return l;
}

// Used when two controls have their sides swapped: "A < B" says the same as "B > A". Relations
// such as "=" read the same both ways and are returned as they are, trimmed.
QString mirroredRelation(const QString& relation)
{
    const QString r = relation.trimmed();
    if (r == QLatin1String("<"))
        return QStringLiteral(">");
    if (r == QLatin1String(">"))
        return QStringLiteral("<");
    if (r == QLatin1String("<="))
        return QStringLiteral(">=");
    if (r == QLatin1String(">="))
        return QStringLiteral("<=");
    return r;
}

// The result is for comparing, not for display or evaluation. The steps depend on their order:
// references are completed first, then everything is put in capitals, because the group markers
// searched for below are in capitals.
QString comparisonForm(const QString& expression, const QString& cycle, int kind,
                       const QString& formName, const QString& table)
{
    // Ours and the ministry's write a list bare or bracketed; compared in one spelling.
    QString e = steps::bracketedLists(expression, false);
    e = FormulaParser::completeReferences(e, kind, FormulaParser::upper(formName), table);
    e = FormulaParser::upper(e);
    const QString c = bracketedCycle(cycle);
    bool done = false;
    // A row cycle stands in for the row group: "Т1СТР[1]ГР[3]" with the cycle "стр1..6" becomes
    // "Т1СТР[1..6]ГР[3]". If there is no row group, as in "Т1ГР[3]", it is inserted before the
    // column group with the same result. An expression with neither group stays without the cycle.
    if (c.startsWith(QStringLiteral("СТР"))) {
        e = replaceGroup(e, QStringLiteral("СТР["), c, &done);
        if (!done)
            if (const qsizetype at = e.indexOf(QStringLiteral("ГР[")); at >= 0)
                e.insert(at, c);
    } else if (c.startsWith(QStringLiteral("ГР"))) {
        e = replaceGroup(e, QStringLiteral("ГР["), c, &done);
        // Rows come before columns, so a missing column group goes right after the row group:
        // "Т1СТР[1]" with "ГР[3..5]" becomes "Т1СТР[1]ГР[3..5]".
        if (!done) {
            const qsizetype at = e.indexOf(QStringLiteral("СТР["));
            const qsizetype close = at >= 0 ? e.indexOf(u']', at) : -1;
            if (close >= 0)
                e.insert(close + 1, c);
        }
    }
    // Spacing never makes two controls differ, since all blanks are removed.
    return e.trimmed().remove(u' ');
}

// Needs leftForm, rightForm and a trimmed relation in both lists. Each control is checked against
// the other list in order, so the work grows with the product of the two sizes.
void markControls(QList<MatchedControl>& ours, QList<MatchedControl>& ministry, int* matches)
{
    auto mark = [](MatchedControl& c, const QList<MatchedControl>& other, int* count) {
        c.mark = kDiffering;
        for (const MatchedControl& o : other) {
            // The first counterpart with the same two sides, in either order, settles the mark;
            // later ones are not looked at.
            const bool direct = c.leftForm == o.leftForm && c.rightForm == o.rightForm;
            const bool swapped = c.leftForm == o.rightForm && c.rightForm == o.leftForm;
            if (!direct && !swapped)
                continue;
            // Ours "A < B" against theirs "B > A": the sides are swapped, ">" is mirrored to "<",
            // the relations agree and the control is marked as duplicated.
            const QString theirs = direct ? o.relation : mirroredRelation(o.relation);
            if (theirs == c.relation) {
                c.mark = kDuplicated;
                if (count)
                    ++*count;
            } else {
                c.mark = kOtherRelation;
            }
            return;
        }
    };
    // Matches are counted from our side alone; counting in the second loop as well would count a
    // pair twice.
    int k = 0;
    for (MatchedControl& c : ours)
        mark(c, ministry, &k);
    for (MatchedControl& c : ministry)
        mark(c, ours, nullptr);
    if (matches)
        *matches = k;
}

QString MatchResult::summary() const
{
    // Only duplicates count as matches, so a control that differs just in its relation is among
    // the new ones on both sides.
    const int n = int(ours.size()), m = int(ministry.size());
    return QStringLiteral("Результаты сопоставления контролей:\nКонтроли проекта: %1 | Контроли "
                          "минздрава: %2 | Совпадающие: %3 | Новые в проекте: %4 | Новые в "
                          "выгрузке минздрава: %5")
        .arg(n)
        .arg(m)
        .arg(matches)
        .arg(n - matches)
        .arg(m - matches);
}

QStringList MatchResult::lines(const QList<MatchedControl>& side, bool differingOnly)
{
    QStringList out;
    for (const MatchedControl& c : side)
        if (!differingOnly || c.mark == kDiffering || c.mark == kOtherRelation)
            out << c.line();
    // A stable sort keeps lines with equal mark and first word in the order they were read.
    std::stable_sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        const int ra = markRank(a), rb = markRank(b);
        if (ra != rb)
            return ra < rb;
        return firstWordAfterMark(a).compare(firstWordAfterMark(b)) < 0;
    });
    return out;
}

MatchResult matchControls(const QSqlDatabase& main, const MatchRequest& request)
{
    QSqlDatabase db = main;
    // Comes before the queries, because readSide() selects from epokaz_controls. The local copy is
    // needed for a non-const handle and shares the same connection.
    schema::ensureEpokazControls(db);
    const auto [ours, theirs] = filters(main, request);
    const QHash<int, QString> names = formNames(main);
    // A structured binding cannot be captured by clang 14's lambdas: the flag goes by value.
    const bool filtered = !ours.none;
    auto compared = [&](const QList<SideControl>& side) {
        QList<MatchedControl> controls;
        for (const SideControl& s : side) {
            const auto [form, table] = completionOf(request, s, names, filtered);
            MatchedControl c = s.control;
            // The cycle belongs to the control as a whole, so it is worked into both sides.
            c.leftForm = comparisonForm(c.left, c.cycle, request.kind, form, table);
            c.rightForm = comparisonForm(c.right, c.cycle, request.kind, form, table);
            controls << c;
        }
        return controls;
    };
    MatchResult result;
    result.ours = compared(readSide(main, QStringLiteral("int_control"), ours));
    result.ministry = compared(readSide(main, QStringLiteral("epokaz_controls"), theirs));
    markControls(result.ours, result.ministry, &result.matches);
    return result;
}

// Exports the controls assigned to the form and also those with no form (project_formid 0) that
// mention it in either expression.
QString exportMinistryControls(const QSqlDatabase& main, int formId, const QString& formName,
                               const QString& path)
{
    if (formId <= 0)
        throw KdsError(QStringLiteral("Выберите форму"));
    QSqlDatabase db = main;
    schema::ensureEpokazControls(db);
    const QString like = sql::likePattern(QStringLiteral("*") + formName + QStringLiteral("т*"));
    const QString statement =
        QStringLiteral(
            "SELECT project_formid, project_tble, lft, reltion, rght, cycl, commnt FROM "
            "epokaz_controls WHERE project_formid = ? OR (project_formid = 0 AND %1) ORDER BY "
            "project_tble, lft, rght")
            .arg(controls::eitherSideLike(main));
    QSqlQuery q = sql::exec(main, statement, {formId, like, like});
    // Reads from the current row of `q`, so it is valid only inside the loop below. Quotes are
    // doubled before the fields go to formatControlLine().
    auto text = [&](int i) { return q.value(i).toString().replace(u'"', QStringLiteral("\"\"")); };
    QStringList lines;
    while (sql::next(q)) {
        const QString form =
            q.value(0).toInt() == formId ? formName
            : q.value(0).toInt() == 0
                ? QString()
                : sql::scalar(main, "SELECT formname FROM forms WHERE id = ?", {q.value(0).toInt()})
                      .toString();
        // The field order is form, table, left side, relation, right side, cycle, comment, which
        // matches the SELECT. The form name is copied first because replace() changes the string
        // in place.
        lines << controls::formatControlLine({QString(form).replace(u'"', QStringLiteral("\"\"")),
                                              text(1), text(2), text(3), text(4), text(5),
                                              text(6)});
    }
    // Thrown before writing, so an empty result does not replace a file already at `path`.
    if (lines.isEmpty())
        throw KdsError(
            QStringLiteral("Не найдено контролей для формы %1\nSQL: %2").arg(formName, statement));
    textfile::writeLines(path, lines);
    return QStringLiteral("Контроли выгружены в файл ") + QDir::toNativeSeparators(path);
}

} // namespace kds::ministry
