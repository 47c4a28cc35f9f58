/*
 * Asks for a unit, a form and a table in turn and opens the table editor modally on the answer.
 * Each question shows a list of captions, and a second list filled in step with it turns the
 * chosen index back into a position or an id. The current unit in the program state changes only
 * after the third answer, so a cancelled question leaves it as it was.
 */
#include "table/tableentry.h"

#include "common/userprompt.h"
#include "shell/mainwindow.h"
#include "shell/programstate.h"
#include "table/tableeditorwindow.h"

namespace kds {

namespace {

// Units that have no subordinate unit: the institutions.
QList<int> institutionPositions(const Catalogues& c)
{
    // These are catalogue positions, not unit ids, so one value indexes both unitIds and units.
    QList<int> positions;
    for (int i = 0; i < c.unitCount(); ++i)
        if (!c.unitDependence.contains(c.unitIds.at(i)))
            positions << i;
    return positions;
}

} // namespace

bool openTableForDataEntry(QWidget* parent)
{
    ProgramState& state = programState();
    const Catalogues& c = state.catalogues;
    const QList<int> institutions = institutionPositions(c);
    QStringList names;
    for (int i : institutions)
        names << c.units.at(i);
    if (names.isEmpty())
        return false;
    const std::optional<int> unit = state.ask().chooseItem(QStringLiteral("Учреждение"), names);
    if (!unit || *unit < 0 || *unit >= institutions.size())
        return false;

    QList<int> formIds;
    QStringList forms;
    for (qsizetype i = 0; i < c.forms.size(); ++i) {
        const QString name = c.formNameOfId(c.formIds.at(i));
        // Forms found in netForms are not offered; captions and ids are appended together to keep
        // their indexes equal.
        if (!c.netForms.contains(name, Qt::CaseInsensitive)) {
            forms << c.forms.at(i);
            formIds << c.formIds.at(i);
        }
    }
    const std::optional<int> form = state.ask().chooseItem(QStringLiteral("Форма"), forms);
    if (!form || *form < 0 || *form >= formIds.size())
        return false;

    const TableTree tree = formTableTree(c, formIds.at(*form), -1);
    QStringList tables;
    QList<int> tableIds;
    for (const TableTreeEntry& entry : tree.entries)
        if (!entry.isForm) {
            tables << entry.text;
            tableIds << entry.id;
        }
    const std::optional<int> table = state.ask().chooseItem(QStringLiteral("Таблица"), tables);
    if (!table || *table < 0 || *table >= tableIds.size())
        return false;

    // The unit must be set before the editor opens, because the window is prepared over the
    // program state. Choice 2 with institutions {0, 3, 5} takes unitIds.at(5).
    state.currentUnit = c.unitIds.at(institutions.at(*unit));
    TableEditorWindow::openTable(formIds.at(*form), tableIds.at(*table), parent, nullptr,
                                 names.at(*unit));
    return true;
}

void registerDataEntryTableOpener()
{
    MainWindow::setOpener(MainEntryId::DataInput,
                          [](QWidget* parent, MainEntryId) { openTableForDataEntry(parent); });
}

} // namespace kds
