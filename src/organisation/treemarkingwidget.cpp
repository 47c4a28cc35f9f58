/*
 * Applies the marking rule to a tree widget by copying its items into a temporary MarkTree,
 * working there and writing the result back as bold fonts. Each snapshot is built afresh, and its
 * item list and mark tree share one numbering, so node i is items[i].
 */
#include "organisation/treemarkingwidget.h"

#include <QTreeWidget>

namespace kds {

TreeWidgetMarking::TreeWidgetMarking(QTreeWidget* tree, int idRole) : m_tree(tree), m_idRole(idRole)
{}

TreeWidgetMarking::Snapshot TreeWidgetMarking::snapshot() const
{
    Snapshot s;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        addItem(s, m_tree->topLevelItem(i), -1);
    return s;
}

void TreeWidgetMarking::addItem(Snapshot& s, QTreeWidgetItem* item, int parent) const
{
    const int index = s.marks.addNode(parent, item->data(0, m_idRole).toInt(), isMarked(item));
    // Must append in step with addNode, or marks would be written to the wrong items.
    s.items.append(item);
    s.index.insert(item, index);
    for (int i = 0; i < item->childCount(); ++i)
        addItem(s, item->child(i), index);
}

void TreeWidgetMarking::toggle(QTreeWidgetItem* item)
{
    if (!item)
        return;
    Snapshot s = snapshot();
    s.marks.toggle(s.index.value(item));
    for (int i = 0; i < s.marks.size(); ++i)
        applyMark(s.items[i], s.marks.isMarked(i));
}

// Changes this item alone; parents and children keep their marks, unlike with toggle().
void TreeWidgetMarking::setMarked(QTreeWidgetItem* item, bool marked) { applyMark(item, marked); }

bool TreeWidgetMarking::isMarked(const QTreeWidgetItem* item)
{
    // A null item counts as unmarked.
    return item && item->font(0).bold();
}

void TreeWidgetMarking::clearMarks()
{
    const Snapshot s = snapshot();
    for (QTreeWidgetItem* item : s.items)
        applyMark(item, false);
}

QList<QTreeWidgetItem*> TreeWidgetMarking::markedLeaves() const
{
    const Snapshot s = snapshot();
    QList<QTreeWidgetItem*> out;
    for (int node : s.marks.markedLeaves())
        out.append(s.items[node]);
    return out;
}

QList<int> TreeWidgetMarking::markedLeafIds() const { return snapshot().marks.markedLeafIds(); }

void TreeWidgetMarking::applyMark(QTreeWidgetItem* item, bool marked)
{
    if (item->font(0).bold() == marked)
        return;
    // Starting from the item's own font preserves its other properties, such as size or italics.
    QFont font = item->font(0);
    font.setBold(marked);
    item->setFont(0, font);
}

} // namespace kds
