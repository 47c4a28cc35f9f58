#pragma once

#include "organisation/institutiontypes.h"

#include <QDialog>
#include <QTreeWidget>

class QListWidget;
class QPushButton;

namespace kds {

struct ProgramState;
class InstitutionTypesWindow;

// The types tree of InstitutionTypesWindow: in the ordering mode a type may be dropped only onto a
// sibling.
class InstitutionTypeTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit InstitutionTypeTree(InstitutionTypesWindow* form);

protected:
    void dropEvent(QDropEvent* event) override;

private:
    InstitutionTypesWindow* m_form;
};

// "Типы учреждений": the institution types and the report forms each type fills in.
class InstitutionTypesWindow : public QDialog {
    Q_OBJECT
public:
    explicit InstitutionTypesWindow(ProgramState& state, QWidget* parent = nullptr);

    QTreeWidget* tree() const { return m_tree; }
    QListWidget* formsList() const { return m_forms; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* saveOrderButton() const { return m_saveOrder; }
    QTreeWidgetItem* itemOfType(int id) const;

    void TypeSelected(QTreeWidgetItem* item);
    void SaveClick();
    void SaveOrderClick();
    // F11: the ordering mode on, or off without saving.
    void ToggleOrdering();
    bool orderingMode() const { return m_ordering; }
    // A drop of the ordering mode: the type goes before the target when both have the same
    // parent; false otherwise.
    bool moveType(QTreeWidgetItem* moved, QTreeWidgetItem* target);

private:
    void buildTree();
    void fitFormNames();
    // Another type is picked while the ticks of the previous one are not saved.
    void offerToSave(QTreeWidgetItem* previous);
    void saveFormsOf(QTreeWidgetItem* item);
    void addTypes(const QList<MedicalType>& types, QTreeWidgetItem* parent);
    QList<MedicalType> typesOfItems(QTreeWidgetItem* parent) const;
    void runGuarded(const std::function<void()>& command);

    ProgramState& m_state;
    InstitutionTypeTree* m_tree;
    QListWidget* m_forms;
    QPushButton* m_save;
    QPushButton* m_saveOrder;
    QList<TypeFormChoice> m_formChoices;
    bool m_ordering = false;
    bool m_filling = false;
};

} // namespace kds
