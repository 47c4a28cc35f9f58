#pragma once

#include "organisation/treemarking.h"

#include <QHash>
#include <QList>
#include <qnamespace.h>

class QTreeWidget;
class QTreeWidgetItem;

namespace kds {

// The marking rule on a QTreeWidget: a marked item is drawn in bold. The items' ids are read
// from column 0 under idRole. The marks live in the items' fonts, so a window may rebuild or
// reorder its tree freely; every call reads the tree as it is now.
class TreeWidgetMarking {
public:
    explicit TreeWidgetMarking(QTreeWidget* tree, int idRole = Qt::UserRole);

    // Toggles the item by the rule and redraws every mark that changed.
    void toggle(QTreeWidgetItem* item);
    void setMarked(QTreeWidgetItem* item, bool marked);
    static bool isMarked(const QTreeWidgetItem* item);
    // Unmarks every item.
    void clearMarks();

    // Marked items without children, in tree order, and their ids.
    QList<QTreeWidgetItem*> markedLeaves() const;
    QList<int> markedLeafIds() const;

private:
    struct Snapshot {
        MarkTree marks;
        QList<QTreeWidgetItem*> items;
        QHash<const QTreeWidgetItem*, int> index;
    };
    Snapshot snapshot() const;
    void addItem(Snapshot& s, QTreeWidgetItem* item, int parent) const;
    static void applyMark(QTreeWidgetItem* item, bool marked);

    QTreeWidget* m_tree;
    int m_idRole;
};

} // namespace kds
