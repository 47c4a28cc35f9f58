/*
 * Runs the full set of controls over the institutions below one node and joins their error lines
 * into a single list. The mode, data table and selection are set first; then each institution in
 * turn becomes the current unit, and its lines are copied from the shared error list before the
 * next run. The joined list is stored there at the end.
 */
#include "forms/groupcontrols.h"

#include "common/kdserror.h"
#include "organisation/admstructure.h"
#include "shell/programstate.h"

namespace kds {

ControlRunResult checkInstitutionsBelow(ProgramState& state, int nodeId,
                                        const UnitProgress& progress)
{
    const QList<UnitNode> tree = state.catalogues.buildUnitTree();
    const UnitNode* node = findUnitNode(tree, nodeId);
    if (!node)
        throw KdsError(
            QStringLiteral("Узел административной структуры с кодом %1 не найден").arg(nodeId));
    QHash<int, AdmRow> rows;
    for (const AdmRow& row : readAdministration(state.mainDb()))
        rows.insert(row.id, row);
    QList<std::pair<int, QString>> institutions;
    if (node->children.isEmpty())
        institutions << std::pair{node->id, node->text};
    for (qint64 id : leafUnitIds(*node))
        institutions << std::pair{int(id), rows.value(int(id)).unit};

    state.mode = QStringLiteral("Input");
    state.dataTable = QStringLiteral("data");
    state.selection.clear();
    FormControls controls(state);
    const FormControls::GroupedControls grouped = controls.readGroupedControls();
    // Institutions of the same type share one forms list, so listedForms runs once per type.
    QHash<int, QList<ListedForm>> formsOfType;
    QList<ErrorLine> lines;
    int errors = 0;
    for (qsizetype i = 0; i < institutions.size(); ++i) {
        const auto& [id, name] = institutions.at(i);
        if (progress)
            progress(int(i), int(institutions.size()), name);
        // An institution without an administration row is run with type -1.
        const int type = rows.contains(id) ? rows.value(id).medicalType : -1;
        auto forms = formsOfType.find(type);
        if (forms == formsOfType.end())
            forms = formsOfType.insert(type, listedForms(state, type));
        state.currentUnit = id;
        const ControlRunResult run = controls.all(grouped, *forms, QString());
        if (run.errorLines == 0)
            continue;
        // Counts the lines the run reports, without the header line added for the institution.
        errors += run.errorLines;
        lines << ErrorLine{name, 0};
        lines += state.errorList;
    }
    if (progress)
        progress(int(institutions.size()), int(institutions.size()), QString());
    state.errorList = lines;
    return {errors, errors ? QStringLiteral("Обнаружены ошибки контроля")
                           : QStringLiteral("Ошибок контроля нет")};
}

} // namespace kds
