/*
 * Finds controls whose references decipher differently in last year's database than in the current
 * one. Both sides of a control are expanded, each reference is deciphered for the two years, and
 * the first unequal pair settles the matter. searchDiscrepancies() applies this to inter-form,
 * inter-table and intra-table controls in turn, and discrepancyReport() turns its counts and names
 * into text; differingFormControls() lists the differing controls that concern one form. Each run
 * shares one LastYearComparison among its controls, and when last year's database cannot be opened
 * nothing counts as differing.
 */
#include "controls/controlcomparison.h"

#include "common/kdserror.h"
#include "controls/controlexpansion.h"
#include "controls/controlpatterns.h"
#include "engine/formulaparser.h"
#include "engine/referencedecipher.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/dialect.h"
#include "storage/sql.h"

#include <QSqlQuery>
#include <atomic>

namespace kds::controls {

namespace {

// Case is ignored, so "Ошибка" is found by the word "ошибка". The words are UTF-8 and are decoded
// before the search.
bool hasAny(const QString& text, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (text.contains(QString::fromUtf8(w), Qt::CaseInsensitive))
            return true;
    return false;
}

QString comparable(const QString& decipher)
{
    return ReferenceDecipher::normalisedForComparison(decipher).trimmed();
}

// What expandSide() needs to know about where a control belongs. The defaults describe an
// inter-form control, which has neither form nor table.
struct Context {
    ControlKind kind = ControlKind::InterForm;
    QString formName;
    QString table;
};

// LEFT JOIN keeps the control's row even when forms has no match; the form name is then empty.
Context contextOf(const QSqlDatabase& main, int code)
{
    Context c;
    QSqlQuery q = sql::exec(main,
                            QStringLiteral("SELECT c.formid, c.tble, f.formname FROM int_control c "
                                           "LEFT JOIN forms f ON f.id = c.formid "
                                           "WHERE c.\"Код\" = ?"),
                            {code});
    // An unknown code, formid 0 and a NULL formid, which toInt() reads as 0, all leave the
    // inter-form defaults.
    if (!sql::next(q) || q.value(0).toInt() == 0)
        return c;
    c.formName = FormulaParser::upper(q.value(2).toString());
    c.table = q.value(1).toString();
    // A NULL tble has become an empty string by now, so NULL and '' both mean an inter-table
    // control, as in the queries of searchDiscrepancies().
    c.kind = c.table.isEmpty() ? ControlKind::InterTable : ControlKind::IntraTable;
    return c;
}

} // namespace

LastYearComparison::LastYearComparison(const ProgramState& state) : m_state(state)
{
    const ReferenceDecipher decipher(state);
    if (!decipher.hasPreviousYear())
        return;
    // Qt keeps connections by name, so each object takes its own: the first is dbmain_lastyear_1,
    // the next dbmain_lastyear_2. Otherwise one comparison's destructor would close the connection
    // another still uses.
    static std::atomic<int> serial{0};
    m_alias = QStringLiteral("dbmain_lastyear_%1").arg(++serial);
    try {
        m_previous = decipher.openPreviousYear(m_alias);
        m_open = true;
    } catch (const KdsError&) {
        // Failing to open last year is not reported: differs() then answers false. The alias stays
        // set, so the destructor still closes that name.
        m_open = false;
    }
}

LastYearComparison::~LastYearComparison()
{
    // The alias is empty when the constructor returned early for lack of a previous year; there is
    // nothing to close.
    if (m_alias.isEmpty())
        return;
    // Qt expects no QSqlDatabase copy to be alive when its connection is removed, so the member
    // lets go first.
    m_previous = QSqlDatabase();
    database::close(m_alias);
}

QString LastYearComparison::previousDecipher(const QString& reference)
{
    try {
        return ReferenceDecipher(m_state).decipher(reference, m_previous);
    } catch (const KdsError&) {
        // A reference last year's structure cannot decipher tells nothing about a change.
        return {};
    }
}

// Returns at the first reference that differs. A reference that gives no usable text for the
// current year, or an empty one for last year, is passed over and the next one is tried.
bool LastYearComparison::sideDiffers(const QString& expanded)
{
    const ReferenceDecipher decipher(m_state);
    for (const QString& reference : ReferenceDecipher::referencesInText(expanded)) {
        QString current;
        try {
            current = decipher.decipher(reference);
        } catch (const KdsError&) {
            continue;
        }
        if (current.isEmpty())
            continue;
        const QString previous = previousDecipher(reference);
        if (previous.isEmpty())
            continue;
        // The current text is tested first, so a reference broken in both years is not a
        // difference. If it reads well now and last year's text holds "ошибка", it is one.
        const bool currentBroken = hasAny(current, {"не найдена", "ошибка"});
        if (currentBroken)
            continue;
        if (hasAny(previous, {"не найдена", "ошибка", "база данных"}))
            return true; // the reference exists now but not last year
        // Both texts go through the same normalisation, so only what survives it can make them
        // differ.
        if (comparable(current) != comparable(previous))
            return true;
    }
    return false;
}

bool LastYearComparison::differs(int code, const QString& left, const QString& cycle,
                                 const QString& right)
{
    if (!m_open)
        return false;
    try {
        const Context c = contextOf(m_state.mainDb(), code);
        // The right side is expanded only when the left shows no difference.
        for (const QString& side : {left, right})
            if (sideDiffers(expandSide(side, c.kind, c.formName, c.table, cycle)))
                return true;
    } catch (const std::exception&) {
        // A control that cannot be looked up or expanded counts as unchanged, so one bad control
        // does not end a search over the others.
        return false;
    }
    return false;
}

namespace {

struct Row {
    int code;
    QString lft, cycl, rght;
};

// Reads the whole result before returning, so the comparisons that follow do not run inside an
// open query.
QList<Row> rowsOf(QSqlQuery q)
{
    QList<Row> rows;
    while (sql::next(q))
        rows.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
                     q.value(3).toString()});
    return rows;
}

// Column order is fixed by rowsOf(), which reads by index 0 to 3. The trailing space lets a WHERE
// clause be appended directly.
const QString kRowColumns = QStringLiteral("SELECT \"Код\", lft, cycl, rght FROM int_control ");

QString formNameOf(const QSqlDatabase& main, int id)
{
    return sql::scalar(main, QStringLiteral("SELECT formname FROM forms WHERE id = ?"), {id})
        .toString();
}

// An empty foundHeading means the entries have no names worth listing: a non-empty list then
// yields just the line that there are discrepancies.
void section(QStringList& out, const QString& title, int checked, const QStringList& found,
             const QString& foundHeading)
{
    out << title << QStringLiteral("   Проверено контролей: ") + QString::number(checked);
    if (found.isEmpty()) {
        out << QStringLiteral("   Расхождений не найдено");
        return;
    }
    if (foundHeading.isEmpty()) {
        out << QStringLiteral("   Есть расхождения");
        return;
    }
    out << foundHeading;
    for (const QString& f : found)
        out << QStringLiteral("   - ") + f;
}

} // namespace

// Each group is left at its first differing control, so the counts tell how many controls were
// looked at, not how many exist. A form with ten inter-table controls whose third differs adds 3
// to interTableChecked.
DiscrepancySearch searchDiscrepancies(const ProgramState& state,
                                      const std::function<void(const QString&)>& progress)
{
    DiscrepancySearch found;
    const QSqlDatabase main = state.mainDb();
    // With no controls at all the search ends before last year's database is opened.
    if (sql::scalar(main, QStringLiteral("SELECT count(*) FROM int_control")).toInt() == 0)
        return found;
    found.anyControls = true;
    auto say = [&](const QString& text) {
        if (progress)
            progress(text);
    };
    say(QStringLiteral("Поиск расхождений в контролях..."));
    LastYearComparison comparison(state);

    int& interFormChecked = found.interFormChecked;
    // All inter-form controls make up one group: the first difference ends this pass, and the
    // search goes on with the inter-table controls.
    for (const Row& r : rowsOf(
             sql::exec(main, kRowColumns + QStringLiteral("WHERE formid = 0 ORDER BY \"Код\"")))) {
        ++interFormChecked;
        say(QStringLiteral("Проверка межформенных контролей... (%1)").arg(interFormChecked));
        if (comparison.differs(r.code, r.lft, r.cycl, r.rght)) {
            found.interFormDiffers = true;
            break;
        }
    }

    int& interTableChecked = found.interTableChecked;
    QStringList& interTableFound = found.interTableForms;
    QList<int> forms;
    // The three passes do not overlap: formid 0 first, then formid above 0 without a table, then
    // formid above 0 with one. No control is counted twice in the report's total.
    QSqlQuery fq = sql::exec(main, QStringLiteral("SELECT DISTINCT formid FROM int_control WHERE "
                                                  "formid > 0 AND (tble IS NULL OR tble = '') "
                                                  "ORDER BY formid"));
    while (sql::next(fq))
        forms << fq.value(0).toInt();
    for (qsizetype i = 0; i < forms.size(); ++i) {
        const QString name = formNameOf(main, forms.at(i));
        for (const Row& r : rowsOf(sql::exec(main,
                                             kRowColumns
                                                 + QStringLiteral("WHERE formid = ? AND (tble IS "
                                                                  "NULL OR tble = '') ORDER BY "
                                                                  "\"Код\""),
                                             {forms.at(i)}))) {
            ++interTableChecked;
            // i counts from 0, hence i + 1: on the second of five forms, at the twelfth control,
            // the text ends "(2 ф. из 5, контролей: 12)".
            say(QStringLiteral("Проверка межтабличных контролей формы: %1 (%2 ф. из %3, "
                               "контролей: %4)")
                    .arg(name)
                    .arg(i + 1)
                    .arg(forms.size())
                    .arg(interTableChecked));
            if (comparison.differs(r.code, r.lft, r.cycl, r.rght)) {
                // Forms are walked by id, so two ids with the same name would otherwise list that
                // name twice.
                if (!interTableFound.contains(name))
                    interTableFound << name;
                break;
            }
        }
    }

    int& intraChecked = found.intraTableChecked;
    QStringList& intraFound = found.intraTables;
    // Here a group is one table of one form, so a difference in one table does not keep the form's
    // other tables from being checked.
    QList<QPair<int, QString>> pairs;
    QSqlQuery pq = sql::exec(main, QStringLiteral("SELECT DISTINCT formid, tble FROM int_control "
                                                  "WHERE formid > 0 AND tble IS NOT NULL AND "
                                                  "tble <> '' ORDER BY formid, tble"));
    while (sql::next(pq))
        pairs.append({pq.value(0).toInt(), pq.value(1).toString()});
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const QString name = formNameOf(main, pairs.at(i).first);
        const QString table = pairs.at(i).second;
        for (const Row& r : rowsOf(sql::exec(
                 main,
                 kRowColumns + QStringLiteral("WHERE formid = ? AND tble = ? ORDER BY \"Код\""),
                 {pairs.at(i).first, table}))) {
            ++intraChecked;
            say(QStringLiteral("Проверка внутритабличных контролей: %1 - %2 (%3 табл. из %4, "
                               "контролей: %5)")
                    .arg(name, table)
                    .arg(i + 1)
                    .arg(pairs.size())
                    .arg(intraChecked));
            if (comparison.differs(r.code, r.lft, r.cycl, r.rght)) {
                const QString entry = name + QStringLiteral(" - ") + table;
                if (!intraFound.contains(entry))
                    intraFound << entry;
                // Leaves only this table's controls; the next pair follows.
                break;
            }
        }
    }

    return found;
}

QString discrepancyReport(const DiscrepancySearch& found)
{
    if (!found.anyControls)
        return QStringLiteral("Контроли не найдены");
    // The inter-form pass has no names to list. One empty string makes the list non-empty, which
    // is all section() looks at when its heading is empty.
    const QStringList interFormFound =
        found.interFormDiffers ? QStringList{QString()} : QStringList();
    QStringList out;
    out << QStringLiteral("Результаты проверки расхождений контролей с прошлым годом:")
        << QString();
    section(out, QStringLiteral("1. Межформенные контроли:"), found.interFormChecked,
            interFormFound, {});
    out << QString();
    section(out, QStringLiteral("2. Межтабличные контроли:"), found.interTableChecked,
            found.interTableForms, QStringLiteral("   Есть расхождения в формах:"));
    out << QString();
    section(out, QStringLiteral("3. Внутритабличные контроли:"), found.intraTableChecked,
            found.intraTables, QStringLiteral("   Есть расхождения в таблицах:"));
    // Sums the controls looked at in the three passes: 4, 12 and 30 give 46.
    out << QString()
        << QStringLiteral("Всего проверено контролей: ")
               + QString::number(found.interFormChecked + found.interTableChecked
                                 + found.intraTableChecked);
    return out.join(u'\n');
}

QString discrepancyReport(const ProgramState& state,
                          const std::function<void(const QString&)>& progress)
{
    return discrepancyReport(searchDiscrepancies(state, progress));
}

// Takes the form's own controls and those inter-form ones whose left or right side matches the
// form's pattern. Unlike the search, it does not stop at the first difference.
QStringList differingFormControls(const ProgramState& state, int formId)
{
    const QSqlDatabase main = state.mainDb();
    const QString name = formNameOf(main, formId);
    const QString pattern = formSidePattern(name);
    QSqlQuery q =
        sql::exec(main,
                  QStringLiteral("SELECT \"Код\", lft, cycl, rght, commnt FROM "
                                 "int_control WHERE formid = ? OR (formid = 0 AND %1) "
                                 "ORDER BY %2, %3, %4")
                      .arg(eitherSideLike(main), dialect::textOrder(main, QStringLiteral("tble")),
                           dialect::textOrder(main, QStringLiteral("lft")),
                           dialect::textOrder(main, QStringLiteral("rght"))),
                  {formId, pattern, pattern});
    LastYearComparison comparison(state);
    QStringList lines;
    while (sql::next(q))
        if (comparison.differs(q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString()))
            lines << q.value(0).toString() + u'\t' + q.value(4).toString();
    return lines;
}

} // namespace kds::controls
