#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace kds {
struct ProgramState;
}

namespace kds::controls {

// Whether controls still refer to the same cells as in the previous reporting year: every
// reference of both sides, expanded and with the cycle put in, deciphered in this year's and
// in last year's structure. Last year's structure database is opened once for all the
// controls compared through one object.
class LastYearComparison {
public:
    explicit LastYearComparison(const ProgramState& state);
    ~LastYearComparison();
    LastYearComparison(const LastYearComparison&) = delete;
    LastYearComparison& operator=(const LastYearComparison&) = delete;

    // False when last year has no structure database: then no control differs.
    bool hasPreviousYear() const { return m_open; }
    // The control `code` with these sides; any failure counts as "does not differ".
    bool differs(int code, const QString& left, const QString& cycle, const QString& right);

private:
    bool sideDiffers(const QString& expanded);
    QString previousDecipher(const QString& reference);

    const ProgramState& m_state;
    QString m_alias;
    QSqlDatabase m_previous;
    bool m_open = false;
};

// What "Поиск всех таблиц с расхождениями" found, section by section. Each section stops at
// its first difference (per form, per table).
struct DiscrepancySearch {
    bool anyControls = false;
    int interFormChecked = 0;
    bool interFormDiffers = false;
    int interTableChecked = 0;
    QStringList interTableForms; // forms with a differing inter-table control
    int intraTableChecked = 0;
    QStringList intraTables; // "form - table" with a differing intra-table control
};

// `progress` gets the texts the progress window shows.
DiscrepancySearch searchDiscrepancies(const ProgramState& state,
                                      const std::function<void(const QString&)>& progress = {});
// The report of the window "Формулы с расхождениями" ("Контроли не найдены" without controls).
QString discrepancyReport(const DiscrepancySearch& found);
QString discrepancyReport(const ProgramState& state,
                          const std::function<void(const QString&)>& progress = {});

// The controls of one form (its own and the inter-form ones that name it) that differ from
// last year's, as "Код<tab>comment" lines.
QStringList differingFormControls(const ProgramState& state, int formId);

} // namespace kds::controls
