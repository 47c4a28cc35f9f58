#pragma once

#include "engine/cellarray.h"
#include "engine/controlplan.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace kds {

struct ProgramState;

// A row of int_control.
struct ControlRow {
    int code = 0; // Код
    QString lft;
    QString rght;
    QString reltion;
    QString commnt;
    QString cycl;
    int formId = 0;
    QString tble;
    bool isInterTable() const { return tble.isEmpty(); } // an empty text or null
};

// Reads controls by kind with statements prepared once.
class ControlReader {
public:
    explicit ControlReader(const QSqlDatabase& main) : m_main(main) {}
    QList<ControlRow> tableControls(int formId, const QString& tableNumber);
    QList<ControlRow> interTableControls(int formId);
    QList<ControlRow> interFormControls();
    // Every control, in the order of Код.
    QList<ControlRow> allControls();

private:
    QList<ControlRow> read(std::unique_ptr<QSqlQuery>& query, const QString& where,
                           const QVariantList& values);
    QSqlDatabase m_main;
    std::unique_ptr<QSqlQuery> m_table, m_interTable, m_interForm;
};

// Checks batches of controls against the stored figures of the current unit (in the mode
// "Types", of the current selection added together) and appends the violations to the error
// list of program state. Figures are read per table: each pass loads one table with one
// query and resolves every operand of the batch that names it. What the passes load and sum
// is planned once per batch (see controlplan.h) and the plan is reused for later units.
class ControlEngine {
public:
    using StatusLabel = std::function<void(const QString&)>;

    explicit ControlEngine(ProgramState& state);

    void clearBatch() { m_batch.clear(); }
    void addControl(const ControlRow& row) { m_batch << row; }
    void addControls(const QList<ControlRow>& rows)
    {
        // A whole batch of rows is shared rather than copied row by row.
        if (m_batch.isEmpty())
            m_batch = rows;
        else
            m_batch += rows;
    }
    qsizetype batchSize() const { return m_batch.size(); }

    // Appends one error line per failed control of the batch to the error list, then clears
    // the batch. Returns the number of lines added. A cycle whose list cannot be expanded
    // stops it with the conversion error.
    int checkBatch(const QString& context);

    void setStatusLabel(StatusLabel label) { m_status = std::move(label); }
    // The array operands naming no table read until a table is loaded: the table editor hands
    // over the figures on screen, so its controls run with an empty context.
    void setCells(const CellArray& cells, const QString& formName, const QString& tableNumber)
    {
        m_cells = cells;
        m_arrayOf = {formName, tableNumber};
    }
    // Table loads of the last checkBatch, for the checks of the reading pattern.
    int tableLoads() const { return m_loads; }

    // Reduces a side in place by the arithmetic rules (groups, then * / - + by kind); throws
    // KdsError when an operand that passed the number test cannot be converted, leaving the
    // side as far as it was reduced.
    static void reduceSide(QString& side);
    // Whether the sides, both numbers, violate the relation.
    static bool violates(const QString& left, const QString& relation, const QString& right);
    // The same on values in hundredths.
    static bool violatesHundredths(qint64 left, const QString& relation, qint64 right);

    // The controls of one table, the inter-table controls of a form, the inter-form controls.
    static QList<ControlRow> tableControls(const QSqlDatabase& main, int formId,
                                           const QString& tableNumber);
    static QList<ControlRow> interTableControls(const QSqlDatabase& main, int formId);
    static QList<ControlRow> interFormControls(const QSqlDatabase& main);

    // Within a run over many units, the figures of a table loaded for one unit serve every
    // later batch of the same unit (the tables of a form and its inter-table controls name the
    // same tables). Off by default: windows check the figures as they stand at each call.
    void setFigureReuse(bool on)
    {
        m_reuse = on;
        m_unitTables.clear();
        m_unitKey.clear();
    }

private:
    struct Loaded {
        QString form;
        QString table; // "(1000)"
    };

    // The plan of the batch under the context, by the batch's texts: the same batch of another
    // unit, or checked again later, reuses it.
    const ControlPlan& planFor(const QString& context);
    const CellArray& tableFigures(const ControlPlan::Table& table);
    void loadFigures(CellArray& cells, int ident);
    QString unitKey() const;
    // The error line of a check, or nothing when it holds.
    bool addErrorLine(const ControlPlan::Check& check, const QList<const CellArray*>& arrays);

    ProgramState& m_state;
    QList<ControlRow> m_batch;
    StatusLabel m_status;
    CellArray m_cells;
    Loaded m_arrayOf; // the table the array holds, across batches
    QHash<QString, std::shared_ptr<QSqlQuery>> m_loadStatements;
    bool m_reuse = false;
    QString m_unitKey;
    QHash<int, CellArray> m_unitTables;
    int m_loads = 0;
};

} // namespace kds
