/*
 * Rebuilds the stored tables of forms for the current unit, one table at a time. Each table goes
 * through the one engine the object holds: a cell grid is created from the catalogue's dimensions,
 * filled by cell rules or by summing institutions, and then written back. The form and report
 * commands ask first and then walk the tables in the order of their numbers. Only the report
 * command puts the whole walk into one outer transaction, so a form that fails halfway keeps the
 * tables already written.
 */
#include "forms/formrecalculation.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "forms/formcontrols.h"
#include "shell/programstate.h"
#include "storage/sql.h"

namespace kds {

FormRecalculation::FormRecalculation(ProgramState& state) : m_state(state), m_engine(state) {}

QList<std::pair<int, QString>> FormRecalculation::tablesOf(const QSqlDatabase& main, int formId)
{
    // The list is read to its end before the first table is recalculated, so no open query runs
    // alongside the write-backs.
    QSqlQuery q = sql::exec(
        main, QStringLiteral("SELECT ident, tablen FROM tables WHERE form = ? ORDER BY tablen"),
        {formId});
    QList<std::pair<int, QString>> tables;
    while (sql::next(q))
        tables << std::pair{q.value(0).toInt(), q.value(1).toString()};
    return tables;
}

void FormRecalculation::recalculateTable(int formId, const QString& formName, int tableIdent,
                                         const QString& tableNumber)
{
    const Catalogues& cat = m_state.catalogues;
    const int index = cat.tableIndexOfIdent(tableIdent);
    // An ident the catalogue does not hold stops the run here, before the grid is created or
    // anything is written for this table.
    if (index < 0)
        throw KdsError(QStringLiteral("Таблица %1 формы %2 не найдена").arg(tableNumber, formName));
    const auto& m = cat.tableMatrix.at(index);
    // The grid is one larger than the catalogue's counts in both directions: 5 columns and 20 rows
    // give 6 by 21.
    m_engine.createCells({m[Catalogues::ColCount] + 1, m[Catalogues::RowCount] + 1,
                          m[Catalogues::FixCols], m[Catalogues::FixRows]},
                         formName + QStringLiteral("Т") + tableNumber);
    if (m_state.networkFlag) {
        m_engine.recalculateTable(tableIdent, m_label,
                                  formName + QStringLiteral("т") + tableNumber
                                      + QStringLiteral(" - "));
    } else {
        if (m_label)
            m_label(formName + QStringLiteral(" - ") + tableNumber);
        m_engine.sumInstitutionsIntoTable(formId, tableNumber, m_gauge);
    }
    m_engine.writeTableBack(m_state.currentUnit, formId, tableNumber);
}

void FormRecalculation::recalculateAllTables(int formId, const QString& formName)
{
    for (const auto& [ident, tablen] : tablesOf(m_state.mainDb(), formId))
        recalculateTable(formId, formName, ident, tablen);
}

bool FormRecalculation::recalculateForm(int formId, const QString& formName)
{
    UserPrompt& prompt = m_state.ask();
    if (!prompt.question(QStringLiteral("Пересчитать все таблицы формы \"%1\"?").arg(formName)))
        return false;
    // Asked only when cell rules do the work. The answer stays in the engine and so covers each
    // table of the form.
    if (m_state.networkFlag)
        m_engine.rounding = prompt.question(QStringLiteral("Округлять результат?"));
    recalculateAllTables(formId, formName);
    prompt.message(QStringLiteral("Пересчет формы закончен"));
    return true;
}

bool FormRecalculation::recalculateReport(const QString& caption, const QList<ListedForm>& forms)
{
    UserPrompt& prompt = m_state.ask();
    if (!prompt.question(QStringLiteral("Пересчитать %1?").arg(caption)))
        return false;
    // The whole report in one transaction: each table's write-back keeps its own, which then
    // nests in this one, so a failure or a kill halfway leaves the report as it was.
    runRetried(m_state.dataDb(), [&] {
        for (const ListedForm& form : forms)
            recalculateAllTables(form.id, form.name);
    });
    prompt.message(QStringLiteral("Пересчет отчета закончен"));
    return true;
}

} // namespace kds
