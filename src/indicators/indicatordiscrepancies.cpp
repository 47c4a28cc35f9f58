/*
 * Finds the references in indicator formulas whose decipher text changed since last year. Formulas
 * come from the main database, lose their suffix and are split into references; differs()
 * deciphers each one against both years and compares the normalised texts. The checks of one
 * formula, one set or all sets rest on it. The constructor opens last year's database under its
 * own connection name and the destructor closes it; without that database nothing is reported as
 * different.
 */
#include "indicators/indicatordiscrepancies.h"

#include "common/kdserror.h"
#include "common/textutil.h"
#include "engine/referencedecipher.h"
#include "indicators/indicatorexpression.h"
#include "indicators/indicatorset.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/sql.h"

#include <QSqlQuery>

namespace kds {

namespace {

QString comparable(const QString& decipher)
{
    return ReferenceDecipher::normalisedForComparison(decipher).trimmed();
}

} // namespace

IndicatorDiscrepancies::IndicatorDiscrepancies(const ProgramState& state) : m_state(state)
{
    const ReferenceDecipher decipher(state);
    if (!decipher.hasPreviousYear())
        return;
    // Qt connection names are shared by the whole application, so the first free number is taken
    // and several objects can exist at once.
    int n = 0;
    do
        m_previousConnection = QStringLiteral("dbmain_indicators_prev_%1").arg(n++);
    while (QSqlDatabase::contains(m_previousConnection));
    try {
        decipher.openPreviousYear(m_previousConnection);
        // Set only after a successful open, since previousDecipher and the destructor both go by
        // it.
        m_previousOpen = true;
    } catch (const KdsError&) {
        // Unreadable last year: nothing can be compared, so nothing is counted.
    }
}

IndicatorDiscrepancies::~IndicatorDiscrepancies()
{
    if (m_previousOpen)
        database::close(m_previousConnection);
}

QStringList IndicatorDiscrepancies::setFormulas(int term) const
{
    QStringList texts;
    QSqlQuery q = sql::exec(m_state.mainDb(),
                            QStringLiteral("SELECT formula FROM formulas WHERE term = ? ORDER BY "
                                           "\"column\", \"row\""),
                            {term});
    // Blank formulas are left out, so a set holding nothing else counts as having no formulas in
    // differingReferences.
    while (sql::next(q))
        if (!q.value(0).toString().trimmed().isEmpty())
            texts << indicatorexpr::splitSuffix(storedToShown(q.value(0).toString())).expression;
    return texts;
}

QStringList IndicatorDiscrepancies::references(const QStringList& texts)
{
    QStringList refs;
    for (const QString& text : texts)
        refs += ReferenceDecipher::referencesInText(text);
    refs.sort();
    refs.removeDuplicates();
    return refs;
}

std::optional<QString> IndicatorDiscrepancies::previousDecipher(const QString& reference)
{
    if (!m_previousOpen)
        return std::nullopt;
    try {
        return ReferenceDecipher(m_state).decipher(reference,
                                                   QSqlDatabase::database(m_previousConnection));
    } catch (const KdsError&) {
        return std::nullopt;
    }
}

bool IndicatorDiscrepancies::differs(const QString& reference)
{
    if (const auto it = m_known.constFind(reference); it != m_known.constEnd())
        return *it;
    bool result = false;
    try {
        const QString current = ReferenceDecipher(m_state).decipher(reference);
        if (const std::optional<QString> previous = previousDecipher(reference))
            result = comparable(current) != comparable(*previous);
    } catch (const KdsError&) {
        result = false;
    }
    // Failures are stored as false too, so a reference is worked out once in the object's life,
    // however many sets use it.
    m_known.insert(reference, result);
    return result;
}

bool IndicatorDiscrepancies::formulaDiffers(const QString& formula)
{
    // The suffix after ";" is no part of the last reference.
    for (const QString& ref :
         ReferenceDecipher::referencesInText(indicatorexpr::splitSuffix(formula).expression))
        if (differs(ref))
            return true;
    return false;
}

QStringList IndicatorDiscrepancies::differingReferences(int term)
{
    const QStringList formulas = setFormulas(term);
    // The two errors tell a set without formulas from formulas without references; an empty result
    // means that references exist and none differs.
    if (formulas.isEmpty())
        throw KdsError(kNoFormulas);
    const QStringList refs = references(formulas);
    if (refs.isEmpty())
        throw KdsError(kNoReferences);
    QStringList out;
    for (const QString& ref : refs)
        if (differs(ref))
            out << ref;
    return out;
}

QList<IndicatorDiscrepancies::SetLine>
IndicatorDiscrepancies::setsWithDiscrepancies(const Progress& progress)
{
    // The sets are read in full first, so that progress can be told the total.
    QList<std::pair<int, QString>> sets;
    QSqlQuery q = sql::exec(m_state.mainDb(),
                            QStringLiteral("SELECT ident, part FROM tree ORDER BY depend, part"));
    while (sql::next(q))
        sets.append({q.value(0).toInt(), q.value(1).toString()});
    if (sets.isEmpty())
        throw KdsError(kNoSets);
    const QList<IndicatorSetNode> tree = readIndicatorTree(m_state.mainDb());
    QList<SetLine> lines;
    for (int i = 0; i < sets.size(); ++i) {
        if (progress)
            progress(sets.at(i).second, i + 1, int(sets.size()));
        // A set without formulas or references is passed over here, where differingReferences
        // would throw.
        for (const QString& ref : references(setFormulas(sets.at(i).first))) {
            if (differs(ref)) {
                lines.append(
                    {sets.at(i).first, indicatorSetPath(tree, sets.at(i).first)
                                           + QStringLiteral(" (ID: %1)").arg(sets.at(i).first)});
                break;
            }
        }
    }
    return lines;
}

} // namespace kds
