/*
 * Puts a control's cycle into its expression after the references have been completed. expandSide
 * completes the side and calls substituteCycle only for a cycle that is not blank; substituteCycle
 * then picks the place by whether the cycle starts with "СТР" or "ГР".
 */
#include "controls/controlexpansion.h"

#include "engine/formulaparser.h"

namespace kds::controls {

namespace {

// Replaces the group from `open` to the next "]" by the cycle. False when the text has no
// such opening; a group without its "]" leaves the text unchanged and still counts as found.
bool replaceGroup(QString& text, const QString& open, const QString& cycle)
{
    // Only the first such group is found; later ones keep their text. In "ГР[3]СТР[5]" the opening
    // "СТР[" starts at 5 and its bracket closes at 10, so six characters are replaced.
    const qsizetype start = text.indexOf(open, 0, Qt::CaseInsensitive);
    if (start < 0)
        return false;
    const qsizetype close = text.indexOf(u']', start + open.size());
    if (close >= 0)
        text.replace(start, close - start + 1, cycle);
    return true;
}

} // namespace

QString substituteCycle(const QString& expanded, const QString& cycle)
{
    // The trimmed upper-case copy serves only to recognise the kind of cycle; the text inserted is
    // the original.
    const QString kind = FormulaParser::upper(cycle.trimmed());
    const QString rows = QStringLiteral("СТР[");
    const QString graphs = QStringLiteral("ГР[");
    QString text = expanded;
    if (kind.startsWith(QStringLiteral("СТР"))) {
        if (replaceGroup(text, rows, cycle))
            return text;
        // With no row group the cycle goes in front of the graphs: "ГР[3]" with "СТР[1]" becomes
        // "СТР[1]ГР[3]".
        const qsizetype g = text.indexOf(graphs, 0, Qt::CaseInsensitive);
        if (g >= 0)
            return text.insert(g, cycle);
        return text + cycle;
    }
    if (kind.startsWith(QStringLiteral("ГР"))) {
        if (replaceGroup(text, graphs, cycle))
            return text;
        const qsizetype r = text.indexOf(rows, 0, Qt::CaseInsensitive);
        if (r >= 0) {
            const qsizetype close = text.indexOf(u']', r + rows.size());
            // Inserts just behind the row group: in "СТР[5]" the bracket closes at 5, so "ГР[1]"
            // goes in at 6 and gives "СТР[5]ГР[1]".
            return text.insert(close >= 0 ? close + 1 : r + rows.size(), cycle);
        }
        return text + cycle;
    }
    return text;
}

QString expandSide(const QString& side, ControlKind kind, const QString& formName,
                   const QString& tableCode, const QString& cycle)
{
    // The kind is passed as a plain number, so the values of ControlKind must stay in step with
    // what the parser expects.
    const QString expanded =
        FormulaParser::completeReferences(side, int(kind), formName, tableCode);
    return cycle.trimmed().isEmpty() ? expanded : substituteCycle(expanded, cycle);
}

} // namespace kds::controls
