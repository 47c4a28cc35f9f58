#pragma once

#include "engine/cellarray.h"
#include "engine/idset.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace kds {

struct ProgramState;

// A row of conditions: a cell rule.
struct CellRule {
    int row = 0;         // zero-based data row, -1 for a whole column
    int column = 0;      // zero-based data column, -1 for a whole row
    bool summing = true; // `type`: the formula's value, else the number of institutions
    QString formula;
    QString condition;
    std::optional<int> koeff;
    bool country = false;
    bool midle = false;
    QString types;
};

using ProgressLabel = std::function<void(const QString&)>;
using ProgressGauge = std::function<void(int position, int maximum)>;

// Computes figures from cell rules over the figures of selected institutions, sums
// institutions into a table, writes tables back and computes figure checksums. Works on
// program state (year, selection, unit, data table, catalogues). One engine serves one
// recalculation: its statements are prepared once and bound for every rule, and its
// evaluation state (the last reference's form, table, rows and columns, the selected set)
// carries over from rule to rule as the language defines.
class FormulaEngine {
public:
    explicit FormulaEngine(ProgramState& state);
    ~FormulaEngine();

    bool rounding = false;

    CellArray& cells() { return m_cells; }
    const CellArray& cells() const { return m_cells; }
    // A fresh, all-zero array for the table.
    void createCells(const TableBounds& bounds, const QString& table = {})
    {
        m_cells = CellArray(bounds, table);
    }

    // Fills the cell array from the table's rules, cell rules first, then whole lines.
    void recalculateTable(int tableIdent, const ProgressLabel& label = {},
                          const QString& labelPrefix = {});

    double formulaValue(const CellRule& rule, const QString& substitute);
    double termSum(const QString& reference);
    // The reference's figures summed per institution of `units`, in one grouped query; an
    // institution without figures there is absent.
    QHash<qint64, double> termSumsByUnit(const QString& reference, const idset::Ids& units);
    idset::Ids selectByTypes(const CellRule& rule);
    // The selected set of the rule over the candidates; also kept as the evaluation state's
    // selected set.
    idset::Ids filterSelection(const CellRule& rule, const idset::Ids& candidates);

    // Adds the figures of the institutions of the current selection into the cell array.
    void sumInstitutionsIntoTable(int formId, const QString& tableNumber,
                                  const ProgressGauge& gauge = {});
    // Replaces the stored figures of the unit in the table by the array's non-zero values, in
    // one transaction.
    void writeTableBack(int unit, int formId, const QString& tableNumber);

    const idset::Ids& selected() const { return m_selected; }

    static QList<CellRule> readRules(const QSqlDatabase& main, int tableIdent);

private:
    struct TableInfo {
        int ident = -1;
        TableBounds bounds;
    };
    struct Reference {
        std::optional<int> formId;
        QString tableCode; // "(1000)"
        QList<int> rows;   // storage rows
        QList<int> columns;
    };

    TableInfo tableOf(int formId, const QString& tableNumber);
    void resolveReference(const QString& reference);
    QList<int> inBounds(const QList<int>& list, int first, int last) const;
    idset::Ids evaluatePrimitive(const QString& primitive, const idset::Ids& base);
    int formIdOf(const QString& formName);
    QSqlQuery& statement(const QString& key, const QString& text, bool onMain);
    void storeRuleValue(const CellRule& rule, int column, int row, const QString& substitute,
                        const idset::Ids& selectedSet);

    ProgramState& m_state;
    CellArray m_cells;
    Reference m_ref;
    idset::Ids m_selected;
    idset::Ids m_selection; // the program state's selection, parsed once
    QHash<QString, int> m_formIds;
    QHash<QString, TableInfo> m_tables;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_statements;
};

} // namespace kds
