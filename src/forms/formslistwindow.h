#pragma once

#include "forms/formcontrols.h"
#include "table/tabletree.h"

#include <QDialog>
#include <QMap>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace kds {

// How an opener sets the forms list up before it is shown.
struct FormListOptions {
    QString caption;      // the unit's name; the application title is put before it
    int medicalType = -1; // the institution type whose forms are listed, -1 for none
    bool recalculateForm = false;
    bool recalculateReport = false; // never shown while the network flag is on
    bool clear = true;              // the summary reports window hides "Очистить"
};

// The forms list: the forms of one institution or summary with their tables, from which the
// tables open in the table editor, and the form-wide commands (controls, loads, clearing,
// recalculation, cell rule transfer) run over the program state's current unit.
class FormsListWindow : public QDialog {
    Q_OBJECT
public:
    explicit FormsListWindow(QWidget* parent = nullptr);
    ~FormsListWindow() override;

    // Entry points of the openers. Each sets the working mode the list needs, shows the list
    // modally and puts the previous mode back on return.
    // An institution of the administrative structure (data entry, `data`): the forms of its
    // type, captioned with its name.
    static int openForUnit(int unitId, const QString& caption, QWidget* parent = nullptr);
    // A summary over a group of the administrative structure ("Свод", or "Ф47" while the
    // network flag is on): the institutions below the group as the selection.
    static int openForGroup(int groupId, QWidget* parent = nullptr);
    // A summary report of the summary reports window: `repdata`, "Очистить" hidden.
    static int openForReport(int reportId, QWidget* parent = nullptr);

    // Set-up before the window is shown: caption, visibility of the opener's commands, forms.
    void setUp(const FormListOptions& options);
    void showForms(int medicalType);

    // The forms and tables of the tree, and the current choice in it.
    const QList<ListedForm>& forms() const { return m_forms; }
    QTreeWidget* tree() const { return m_tree; }
    QLabel* statusLabel() const { return m_status; }
    QProgressBar* gauge() const { return m_gauge; }
    // A menu entry by its caption path, such as "Контроль/Межтабличный" or "Очистить/ЛПУ".
    QAction* menuAction(const QString& path) const;
    // Selects the form node (tableNumber empty) or the table node; false when not listed.
    bool select(const QString& formName, const QString& tableNumber = {});
    // The form of the selected node (itself, or the parent of a table); nullptr when none.
    const ListedForm* currentForm() const;
    // The selected table's number and ident; empty / -1 when a form or nothing is selected.
    QString selectedTable() const;
    int selectedTableIdent() const;
    // The tree as the table editor walks it, with the selected node.
    TableTree tableTree() const;

    // The menu commands.
    void TableClick();
    void InterTableClick();
    void InterFormClick();
    void AllControlsClick();
    void ErrorsClick();
    void YearComparisonClick(); // formslistyearcomparison.cpp
    void LoadFormClick();
    void GroupLoadClick();
    void ClearUnitClick();
    void ClearFormClick();
    void ClearTableClick();
    void RecalcFormClick();
    void RecalcReportClick();
    // F2 and F3 while the network flag is on.
    void ExportRulesClick();
    void ImportRulesClick();
    // "Печать формы" (formslistprint.cpp) and "Вывод в Excel" (formslistexport.cpp).
    void PrintDraftClick();
    void PrintDebugClick();
    void PrintReportClick();
    void PrintDraftPdfClick();
    void PrintReportPdfClick();
    void PrintProtocolClick();
    void ExcelFormClick();
    void ExcelFormOfIncludedClick();
    void ExcelTableOfIncludedClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    QMenu* addMenu(const QString& caption);
    QAction* addEntry(QMenu* menu, const QString& path, const QString& caption);
    // Commands that write one unit's figures run only with one: not in the mode "Types".
    bool hasOneUnit();
    QAction* addTopEntry(const QString& caption);
    void updateEntries();
    void activateItem(QTreeWidgetItem* item);
    void showNotYet();
    void setStatus(const QString& text);
    void setGauge(int position, int maximum);
    FormControls& controls();
    void finishControlRun(const ControlRunResult& result, bool alwaysShowErrors);
    void showList(const QString& caption, const QString& heading, const QStringList& lines,
                  bool errorList);
    QString caption() const { return windowTitle(); }
    QString captionUnitName() const;
    QString dataFolder() const;
    // Runs a command, showing a KdsError it throws.
    template <typename F> void guarded(F&& command);

    QList<ListedForm> m_forms;
    QString m_unitCaption;
    bool m_captionPrefixed = false;
    QMenuBar* m_menuBar = nullptr;
    QMap<QString, QAction*> m_actions;
    QTreeWidget* m_tree = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_gauge = nullptr;
    std::unique_ptr<FormControls> m_controls;
};

} // namespace kds
