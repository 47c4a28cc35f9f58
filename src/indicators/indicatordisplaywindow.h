#pragma once

#include "indicators/indicatorcalculator.h"

#include <QDialog>
#include <memory>

class QAction;
class QChartView;
class QComboBox;
class QLabel;
class QTableWidget;
class QTabWidget;

namespace kds {

struct ProgramState;

// The computed indicators of one set over a source: the grid, charts of the current row (a bar
// per column, a chart per kind of column) and, after "Разрезать", a chart of the breakdown (a
// bar per unit, "Всего" as a reference line when it compares with them); "Печать" hands the
// grid to the word processor, the spreadsheet or a PDF.
class IndicatorDisplayWindow : public QDialog {
    Q_OBJECT
public:
    static inline const QString kNoRowChosen = QStringLiteral("Выберите строку показателей");
    static inline const QString kNoCellChosen = QStringLiteral("Выберите ячейку показателя");

    IndicatorDisplayWindow(ProgramState& state, const IndicatorSource& source,
                           const QString& caption, int term, QWidget* parent = nullptr);
    ~IndicatorDisplayWindow() override;

    QTableWidget* grid() const { return m_grid; }
    QLabel* label() const { return m_label; }
    QTabWidget* charts() const { return m_charts; }
    // The charts of the current row: one per kind of column.
    const QList<QChartView*>& rowChartViews() const { return m_rowChartViews; }
    QChartView* breakdownChartView() const { return m_breakdownChart; }
    QComboBox* breakdownColumnBox() const { return m_breakdownColumn; }
    const IndicatorValues& values() const { return m_values; }
    const IndicatorGrid& model() const { return m_model; }
    const std::optional<IndicatorBreakdown>& lastBreakdown() const { return m_breakdown; }
    // The caption without the application title, as the outputs carry it.
    QString captionText() const;

    void WordClick();
    void ExcelClick();
    void PdfClick();
    void BreakCellClick(); // "Разрезать" -> "Ячейку"
    void BreakRowClick();  // "Разрезать" -> "Строку"
    // "Сохранить как PNG" of the chart on show.
    void SaveChartClick();

private:
    void buildMenu();
    void compute();
    void fillGrid();
    void showRowChart(int row);
    QString rowChartTitle(int row) const;
    QStringList rowValues(int row) const;
    QStringList columnTitles() const;
    void showBreakdownChart(int columnIndex);
    void breakDown(int column);
    void run(const std::function<void()>& command);

    ProgramState& m_state;
    IndicatorSource m_source;
    QString m_caption;
    int m_term;
    QString m_setName;
    IndicatorGrid m_model;
    IndicatorValues m_values;
    std::optional<IndicatorBreakdown> m_breakdown;
    QString m_breakdownTitle;
    QLabel* m_label = nullptr;
    QTableWidget* m_grid = nullptr;
    QTabWidget* m_charts = nullptr;
    QWidget* m_rowChartPanel = nullptr;
    QList<QChartView*> m_rowChartViews;
    QChartView* m_breakdownChart = nullptr;
    QComboBox* m_breakdownColumn = nullptr;
    int m_chartRow = -1;
};

} // namespace kds
