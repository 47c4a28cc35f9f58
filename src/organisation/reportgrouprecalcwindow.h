#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace kds {

struct ProgramState;

// "Пересчет группы отчетов": the ticked reports are rebuilt from their institutions' figures.
class ReportGroupRecalcWindow : public QDialog {
    Q_OBJECT
public:
    explicit ReportGroupRecalcWindow(ProgramState& state, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    bool tick(int reportId, bool on = true);
    void RecalcClick(); // "Пересчитать отчеты"

private:
    ProgramState& m_state;
    QListWidget* m_list;
    QLabel* m_report;
    QLabel* m_table;
    QProgressBar* m_progress;
    QPushButton* m_run;
};

} // namespace kds
