// Structure editing of the administrative structure window: nodes, deletion, ordering.
#include "organisation/administrativestructurewindow.h"

#include "common/userprompt.h"
#include "organisation/institutiontypes.h"
#include "organisation/unitdialog.h"
#include "shell/programstate.h"

#include <QAction>

namespace kds {

QList<QPair<QString, int>> AdministrativeStructureWindow::medicalTypeChoices() const
{
    return kds::medicalTypeChoices(m_state.mainDb());
}

int AdministrativeStructureWindow::medicalTypeOf(int id) const
{
    return medicalTypeOfNode(m_state.mainDb(), id).value_or(-1);
}

void AdministrativeStructureWindow::AddClick() { addNode(false); }

void AdministrativeStructureWindow::InsertClick() { addNode(true); }

// Add creates a sibling of the selected node and Insert a child of it. With district D selected
// under region R, Add puts the new node under R and Insert under D. Add also works with nothing
// selected and then makes a top-level node, while Insert needs a parent.
void AdministrativeStructureWindow::addNode(bool asChild)
{
    QTreeWidgetItem* selected = m_tree->currentItem();
    if (asChild && !selected)
        return;
    UnitDialog dialog(asChild ? UnitDialog::Purpose::Insert : UnitDialog::Purpose::Add,
                      medicalTypeChoices(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QTreeWidgetItem* parent = asChild ? selected : (selected ? selected->parent() : nullptr);
    AdmRow row;
    row.unit = dialog.name();
    // idOf() gives 0 for a null parent, and that is the dependence stored for top-level nodes.
    row.dependence = idOf(parent);
    row.medicalType = dialog.medicalType();
    row.country = dialog.country();
    // The database row comes first because it supplies the id that the tree item has to carry. The
    // item is appended after its siblings, not next to the selected one.
    row.id = addAdmNode(m_state.mainDb(), row.unit, row.dependence, row.medicalType, row.country);
    QTreeWidgetItem* item = addItem(row, parent);
    m_tree->setCurrentItem(item);
}

void AdministrativeStructureWindow::CorrectClick()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    const int id = idOf(item);
    const std::optional<AdmRow> row = readNodeForEdit(m_state.mainDb(), id);
    if (!row)
        return;
    QList<int> children;
    for (int i = 0; i < item->childCount(); ++i)
        children.append(idOf(item->child(i)));

    UnitDialog dialog(UnitDialog::Purpose::Correct, medicalTypeChoices(), this);
    dialog.loadNode(*row, readPopulation(m_state.mainDb(), id, m_state.workingYear), children,
                    m_state.mainDb(), m_state.workingYear);
    if (dialog.exec() != QDialog::Accepted)
        return;
    saveNodeEdit(m_state.mainDb(), id, m_state.workingYear, dialog.edit());
    item->setText(0, dialog.name());
}

void AdministrativeStructureWindow::DeleteClick()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    // Only leaves can be deleted, so no row is left pointing at a parent that is gone.
    if (!item || item->childCount() > 0)
        return;
    if (!m_state.ask().question(deleteInstitutionQuestion(item->text(0))))
        return;
    // The database goes first: if it throws, the item is still in the tree. Deleting the item also
    // takes it out of the widget.
    deleteInstitution(m_state, idOf(item));
    delete item;
}

// Switches the ordering mode, in which nodes can be dragged. Sibling order is written only when
// the mode is left, whereas moveNode() stores a changed parent at once.
void AdministrativeStructureWindow::StructureClick(bool on)
{
    if (on == m_ordering)
        return;
    // Saving comes before m_ordering changes, so an exception here leaves the window in the
    // ordering mode with dragging still on.
    if (!on)
        saveTreeOrder(m_state.mainDb(), preorderPlaces());
    m_ordering = on;
    m_tree->setDragEnabled(on);
    m_tree->setAcceptDrops(on);
    m_tree->viewport()->setAcceptDrops(on);
    m_tree->setDropIndicatorShown(on);
    QAction* structure = action(QStringLiteral("Структура"));
    // When done() ends the mode, the menu item is still checked. It is brought into step with
    // signals blocked, since its toggled signal would call this method again.
    if (structure->isChecked() != on) {
        const QSignalBlocker block(structure);
        structure->setChecked(on);
    }
    updateEnabled();
}

// Lists each node with its parent's id, parents before children. Node 1 with children 2 and 3
// gives (1,0), (2,1), (3,1).
QList<NodePlace> AdministrativeStructureWindow::preorderPlaces() const
{
    QList<NodePlace> places;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        places.append({idOf(*it), idOf((*it)->parent())});
    return places;
}

QHash<int, int> AdministrativeStructureWindow::parentsOfItems() const
{
    QHash<int, int> parents;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        parents.insert(idOf(*it), idOf((*it)->parent()));
    return parents;
}

bool AdministrativeStructureWindow::moveNode(QTreeWidgetItem* moved, QTreeWidgetItem* target,
                                             DropPlace place)
{
    if (!moved || (!target && place != DropPlace::TopLevel))
        return false;
    QTreeWidgetItem* newParent = nullptr;
    if (target)
        newParent = place == DropPlace::AsLastChild ? target : target->parent();
    // A node put under itself or one of its descendants would leave the tree with its subtree.
    if (target && isSelfOrDescendant(parentsOfItems(), idOf(moved), idOf(target)))
        return false;

    const int oldParent = idOf(moved->parent());
    // Taking an item out of the view forgets which of its nodes were open.
    QList<QTreeWidgetItem*> open;
    QList<QTreeWidgetItem*> pending{moved};
    while (!pending.isEmpty()) {
        QTreeWidgetItem* item = pending.takeLast();
        if (item->isExpanded())
            open.append(item);
        for (int i = 0; i < item->childCount(); ++i)
            pending.append(item->child(i));
    }
    if (QTreeWidgetItem* p = moved->parent())
        p->removeChild(moved);
    else
        m_tree->takeTopLevelItem(m_tree->indexOfTopLevelItem(moved));

    auto insertAt = [&](int index) {
        if (newParent)
            newParent->insertChild(index, moved);
        else
            m_tree->insertTopLevelItem(index, moved);
    };
    auto indexOf = [&](QTreeWidgetItem* item) {
        return newParent ? newParent->indexOfChild(item) : m_tree->indexOfTopLevelItem(item);
    };
    switch (place) {
    case DropPlace::AsLastChild:
        insertAt(target->childCount());
        break;
    case DropPlace::Before:
        insertAt(indexOf(target));
        break;
    case DropPlace::After:
        insertAt(indexOf(target) + 1);
        break;
    case DropPlace::TopLevel:
        newParent = nullptr;
        insertAt(m_tree->topLevelItemCount());
        break;
    }
    if (idOf(newParent) != oldParent)
        setNodeParent(m_state.mainDb(), idOf(moved), idOf(newParent));
    if (newParent)
        newParent->setExpanded(true);
    for (QTreeWidgetItem* item : open)
        item->setExpanded(true);
    m_tree->setCurrentItem(moved);
    return true;
}

} // namespace kds
