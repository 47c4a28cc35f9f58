#pragma once

#include "engine/cellarray.h"
#include "indicators/indicatorexpression.h"
#include "indicators/indicatorset.h"
#include "indicators/indicatorsource.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kds {

struct ProgramState;

// The computed grid: a shown value for every formula cell (the suffix appended) and the
// identifiers as "NAME=value".
struct IndicatorValues {
    QHash<QPair<int, int>, QString> cells;
    QStringList identifiers;
    QString cell(int row, int column) const { return cells.value({row, column}); }
};

// The computed grid as shown, row by row: the titles row first, then each row's title and values.
QList<QStringList> indicatorTable(const IndicatorGrid& grid, const IndicatorValues& values);
// The same as tab-separated lines, line breaks inside titles turned into blanks.
QStringList indicatorTableLines(const IndicatorGrid& grid, const IndicatorValues& values);

// The lines of "Разрезать": one per unit of the breakdown, then "Всего" with the grid's values.
struct IndicatorBreakdown {
    struct Line {
        qint64 unit = 0;
        QString name;
        QStringList values;
    };
    QList<int> columns;
    QStringList columnTitles;
    QList<Line> lines;
    QStringList total;

    static inline const QString kUnitHeading = QStringLiteral("Подразделение");
    static inline const QString kTotal = QStringLiteral("Всего");
    // "Подразделение" and the column titles, tab-separated.
    QString heading() const;
    // Every unit's line, then the "Всего" line, as the list window takes them.
    QStringList listLines() const;
};

// Computes the indicator grid of one set over a source, table by table in passes, and breaks a
// row or a cell down by the units of the source. Reads the structure and year databases and
// the catalogues of program state; never changes program state.
class IndicatorCalculator {
public:
    IndicatorCalculator(const ProgramState& state, IndicatorSource source);
    ~IndicatorCalculator();

    IndicatorValues compute(const IndicatorGrid& grid);
    // column -1: every formula column of the row ("Строку"); else that cell ("Ячейку").
    IndicatorBreakdown breakdown(const IndicatorGrid& grid, const IndicatorValues& values, int row,
                                 int column = -1);

    // Told before each unit a breakdown computes (done, total, unit name), then (total, total).
    void setBreakdownProgress(std::function<void(int, int, const QString&)> progress)
    {
        m_breakdownProgress = std::move(progress);
    }

    const IndicatorSource& source() const { return m_source; }
    // Table loads of the last compute(), and figure queries of the last breakdown().
    int tableLoads() const { return m_loads; }
    int breakdownQueries() const { return m_breakdownQueries; }
    // The idents of the tables the last breakdown read.
    const QList<int>& breakdownTables() const { return m_breakdownTables; }

private:
    struct TableKey {
        QString form;
        QString table; // "(1000)"
        QString key() const { return form + table; }
    };
    struct UnitContext;
    // A table reference taken apart once: its table and the graphs and rows it lists.
    struct Reference {
        bool named = false; // names a form and a table
        bool listsOk = false;
        TableKey table;
        QList<int> rows;
        QList<int> columns;
    };
    const Reference& reference(const QString& operand);

    QString gridOperand(const QString& operand, const QList<QString>& identifierValues,
                        const QHash<QString, int>& identifierIndex);
    QString tableOperand(const QString& operand);
    QString populationOperand(const QString& operand, const PopulationFigures& figures) const;
    QString cellsValue(const QString& operand, const Reference& ref, const CellArray& cells) const;
    // A breakdown's figures of one table: only the cells its references name, for every unit.
    struct BreakdownFigures {
        TableBounds bounds;
        QHash<qint64, int> slotOf; // storage (column << 32 | row) -> index into a unit's values
        QHash<qint64, std::vector<double>> units;
        double value(qint64 unit, int column, int row) const;
    };
    QString breakdownCellsValue(const QString& operand, const Reference& ref, qint64 unit) const;
    std::optional<double> breakdownCellsNumber(const Reference& ref, qint64 unit) const;
    bool load(const TableKey& table);

    QString unitValue(const QString& expression, UnitContext& unit, QSet<QString>& visiting);
    QString unitOperand(const QString& operand, UnitContext& unit, QSet<QString>& visiting);
    std::optional<double> unitNumber(const QString& operand, UnitContext& unit,
                                     QSet<QString>& visiting);
    void loadBreakdownTables(const QStringList& texts, const idset::Ids& units);
    QList<IndicatorBreakdown::Line> breakdownUnits() const;

    const ProgramState& m_state;
    IndicatorSource m_source;
    // Passes of compute().
    std::optional<TableKey> m_loaded;
    bool m_loadedInPass = false;
    QSet<QString> m_done; // tables loaded in earlier passes
    CellArray m_cells;
    std::optional<PopulationFigures> m_population;
    std::unique_ptr<QSqlQuery> m_loadStatement;
    int m_loads = 0;
    // breakdown(): per table key, the figures of every unit.
    QHash<QString, BreakdownFigures> m_breakdownFigures;
    // breakdown(): normalized expressions taken apart once for the arithmetic on numbers.
    QHash<QString, indicatorexpr::PlainExpression> m_plainExpressions;
    QHash<QString, QString> m_identifierTexts; // name -> normalized expression
    QHash<QString, Reference> m_references;
    QHash<qint64, PopulationFigures> m_unitPopulations;
    int m_breakdownQueries = 0;
    std::function<void(int, int, const QString&)> m_breakdownProgress;
    QList<int> m_breakdownTables;
    const IndicatorGrid* m_grid = nullptr;
};

} // namespace kds
