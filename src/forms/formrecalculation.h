#pragma once

#include "engine/formulaengine.h"

#include <QList>
#include <QString>

namespace kds {

struct ProgramState;
struct ListedForm;

// "Пересчитать форму" and "Пересчитать отчет" of the forms list over program state: each
// table of a summary is rebuilt, by the cell rules with the network flag on, otherwise as the
// sum of the selected institutions, and written back under the current unit. "Пересчитать
// форму" writes the whole form, "Пересчитать отчет" the whole report in one transaction: a
// failure (or a kill) halfway leaves every table of it as it was.
class FormRecalculation {
public:
    explicit FormRecalculation(ProgramState& state);

    void setStatusLabel(ProgressLabel label) { m_label = std::move(label); }
    void setGauge(ProgressGauge gauge) { m_gauge = std::move(gauge); }

    // After the question (and, with the network flag, the rounding question) recalculates
    // every table of the form; false when the user said No. Shows "Пересчет формы закончен".
    bool recalculateForm(int formId, const QString& formName);
    // Every table of every listed form; caption is the forms list's caption. Shows
    // "Пересчет отчета закончен".
    bool recalculateReport(const QString& caption, const QList<ListedForm>& forms);

    // One table of a form, without questions.
    void recalculateTable(int formId, const QString& formName, int tableIdent,
                          const QString& tableNumber);

    // The tables of a form as recalculation visits them: (ident, tablen) ordered by tablen.
    static QList<std::pair<int, QString>> tablesOf(const QSqlDatabase& main, int formId);

private:
    void recalculateAllTables(int formId, const QString& formName);

    ProgramState& m_state;
    FormulaEngine m_engine;
    ProgressLabel m_label;
    ProgressGauge m_gauge;
};

} // namespace kds
