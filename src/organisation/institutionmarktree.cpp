/*
 * Builds the administrative tree once from the database and lets the user mark institutions in it.
 * Each item keeps its node id in Qt::UserRole, which the lookups by id read back. Double click,
 * space and toggle() all go through the same m_marking, while markIds works the marks out in a
 * plain MarkTree first and then copies them onto the items.
 */
#include "organisation/institutionmarktree.h"

#include "organisation/admstructure.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidgetItemIterator>

namespace kds {

namespace {

void addNodes(const QList<AdmTreeNode>& nodes, QTreeWidget* tree, QTreeWidgetItem* parent)
{
    for (const AdmTreeNode& node : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, node.row.unit);
        item->setData(0, Qt::UserRole, node.row.id);
        addNodes(node.children, tree, item);
    }
}

// Appends one item per added node, parent before children, because markIds pairs items[i] with
// node i of the MarkTree. The marks already shown are carried over, so markIds adds to them.
void addToMarks(MarkTree& marks, QTreeWidgetItem* item, int parent, QList<QTreeWidgetItem*>& items)
{
    const int index = marks.addNode(parent, item->data(0, Qt::UserRole).toInt(),
                                    TreeWidgetMarking::isMarked(item));
    items.append(item);
    for (int i = 0; i < item->childCount(); ++i)
        addToMarks(marks, item->child(i), index, items);
}

} // namespace

InstitutionMarkTree::InstitutionMarkTree(const QSqlDatabase& main, QWidget* parent)
    : QTreeWidget(parent), m_marking(this)
{
    header()->hide();
    // Double click belongs to the marking; by default Qt would also open or close the node.
    setExpandsOnDoubleClick(false);
    addNodes(readAdmTree(main), this, nullptr);
    if (topLevelItemCount() > 0) {
        topLevelItem(0)->setExpanded(true);
        setCurrentItem(topLevelItem(0));
    }
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { m_marking.toggle(item); });
}

void InstitutionMarkTree::markIds(const QList<int>& ids)
{
    // One pass over the tree for the whole list, not one per id.
    MarkTree marks;
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < topLevelItemCount(); ++i)
        addToMarks(marks, topLevelItem(i), -1, items);
    for (int i = 0; i < marks.size(); ++i)
        if (ids.contains(marks.id(i)) && !marks.isMarked(i))
            marks.mark(i);
    for (int i = 0; i < marks.size(); ++i)
        m_marking.setMarked(items[i], marks.isMarked(i));
}

QTreeWidgetItem* InstitutionMarkTree::itemOfId(int id) const
{
    for (QTreeWidgetItemIterator it(const_cast<InstitutionMarkTree*>(this)); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == id)
            return *it;
    return nullptr;
}

// Handled keys return without the base call, so Enter stays accepted here and does not go on to a
// dialog's default button.
void InstitutionMarkTree::keyPressEvent(QKeyEvent* event)
{
    QTreeWidgetItem* item = currentItem();
    if (item && event->key() == Qt::Key_Space) {
        m_marking.toggle(item);
        return;
    }
    if (item && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        item->setExpanded(!item->isExpanded());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

} // namespace kds
