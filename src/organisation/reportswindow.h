#pragma once

#include <QDialog>
#include <QMap>
#include <QTreeWidget>

class QAction;
class QMenuBar;

namespace kds {

struct ProgramState;
class ReportsWindow;

// The list of reports; a line dragged onto another moves to its place.
class ReportListWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit ReportListWidget(ReportsWindow* window);

protected:
    void dropEvent(QDropEvent* event) override;

private:
    ReportsWindow* m_window;
};

// "Формирование и просмотр": the summary reports in one of its four modes, with their
// composition, populations, figures files and the forms list and indicators over a report.
class ReportsWindow : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Svod, Net, Terrain, Single };

    ReportsWindow(ProgramState& state, Mode mode, QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    // The program state's mode string of the window's mode: "Svod", "Net", "Terrain", "Single".
    QString modeName() const;
    QTreeWidget* list() const { return m_list; }
    // A menu entry by its caption ("Отчет/Добавить" for the submenu's); nullptr when the mode
    // has none.
    QAction* menuAction(const QString& path) const;
    // The selected report's id and name; 0 / empty when none.
    int currentReportId() const;
    QString currentReportName() const;
    bool selectReport(int id);

    // The commands.
    void AddClick();
    void EditClick();
    void DeleteClick();
    void ToggleNetClick(); // F7
    void moveReport(int from, int to);
    void SaveOrderClick();
    void IncludeClick();
    void IncomingClick();
    void ViewClick(); // "Просмотр" and "Разрезы"
    void IndicatorsClick();
    void PopulationClick();
    void GroupRecalcClick();
    void LoadClick();
    void UnloadClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildMenus();
    QAction* addEntry(const QString& path, const QString& caption, void (ReportsWindow::*slot)());
    void fill();
    QTreeWidgetItem* addLine(int id, const QString& name, bool net);
    void setNetMark(QTreeWidgetItem* item, bool net);
    // The selection for "Разрезы" and "Показатели": incoming reports in "Terrain", else the
    // report's institutions.
    QString selectionOf(int reportId) const;
    template <typename F> void guarded(F&& command);

    ProgramState& m_state;
    Mode m_mode;
    QMenuBar* m_menu = nullptr;
    QMap<QString, QAction*> m_actions;
    ReportListWidget* m_list = nullptr;
};

} // namespace kds
