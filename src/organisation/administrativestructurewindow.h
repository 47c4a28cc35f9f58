#pragma once

#include "organisation/admstructure.h"
#include "organisation/exchangecontext.h"
#include "organisation/formselection.h"

#include <QDialog>
#include <QTreeWidget>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;

namespace kds {

struct ProgramState;
class AdministrativeStructureWindow;

// The structure tree: in the ordering mode its drops go through the window, which refuses
// those that would cut a subtree off the tree.
class StructureTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit StructureTreeWidget(AdministrativeStructureWindow* form);

protected:
    void dropEvent(QDropEvent* event) override;

private:
    AdministrativeStructureWindow* m_form;
};

// The administrative structure window: the tree of districts, groupings and institutions, with
// the structure editing of the structure mode, the data entry of the input mode (forms of an
// institution, summaries over a group, exchange files, presence report), ordering by drag.
class AdministrativeStructureWindow : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Structure, Input };
    // Where a dragged node is put: as the last child of the target (dropped on its label) or
    // just before the target among its siblings (dropped on its indent).
    enum class DropPlace { AsLastChild, Before, After, TopLevel };

    static inline const QString kIdRole = QStringLiteral("id");

    AdministrativeStructureWindow(ProgramState& state, Mode mode, QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    StructureTreeWidget* tree() const { return m_tree; }
    QTreeWidgetItem* itemOfId(int id) const;
    static int idOf(const QTreeWidgetItem* item);
    QMenuBar* menu() const { return m_menu; }
    QAction* action(const QString& caption) const;
    QLabel* selectionLabel() const { return m_selectionLabel; }
    QComboBox* clearChoice() const { return m_clear; }
    const exchange::FormSelection& formSelection() const { return m_selection; }
    void setFormSelection(const exchange::FormSelection& selection);

    // Building the tree from `administration`.
    void BuildTree();

    // Commands of the menu.
    void AddClick();
    void InsertClick();
    void DeleteClick();
    void CorrectClick();
    void StructureClick(bool on);
    void FormsClick();
    void SvodClick();
    void F47Click();
    void PresenceByBaseClick();
    void PresenceByFilesClick();
    void CompletenessClick(); // completenesswindow.cpp
    void UnloadGroupClick();
    void UnloadOneClick();
    void LoadGroupClick();
    void LoadOneClick();
    void ChooseFormsClick();
    void ShortNamesClick();

    // A drop of the ordering mode. Returns false (and changes nothing) when the target is the
    // moved node or lies below it.
    bool moveNode(QTreeWidgetItem* moved, QTreeWidgetItem* target, DropPlace place);
    bool orderingMode() const { return m_ordering; }

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void activateCurrentItem();

private:
    void buildMenu();
    void buildPanel(QWidget* panel);
    QTreeWidgetItem* addItem(const AdmRow& row, QTreeWidgetItem* parent);
    void addSubtree(const AdmTreeNode& node, QTreeWidgetItem* parent);
    void updateEnabled();
    void runGuarded(const std::function<void()>& command);
    void addNode(bool asChild);
    QList<QPair<QString, int>> medicalTypeChoices() const;
    AdmTreeNode nodeOf(const QTreeWidgetItem* item) const;
    QHash<int, int> parentsOfItems() const;
    QList<NodePlace> preorderPlaces() const;
    int medicalTypeOf(int id) const;
    void openSummary(bool network);
    exchange::ExchangeContext exchangeContext();
    QString institutionFileFilter() const;

    ProgramState& m_state;
    Mode m_mode;
    StructureTreeWidget* m_tree;
    QMenuBar* m_menu;
    QLabel* m_progressLabel;
    QProgressBar* m_progress;
    QLabel* m_selectionLabel = nullptr;
    QComboBox* m_clear = nullptr;
    QWidget* m_panel = nullptr;
    QHash<QString, QAction*> m_actions;
    exchange::FormSelection m_selection;
    bool m_ordering = false;
};

} // namespace kds
