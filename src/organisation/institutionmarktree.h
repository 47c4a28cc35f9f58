#pragma once

#include "organisation/treemarkingwidget.h"

#include <QList>
#include <QSqlDatabase>
#include <QTreeWidget>

namespace kds {

// The whole administrative tree, every top-level node with its descendants, as a chooser of
// institutions with the marking rule: double click or space toggles a node, Enter opens or
// closes it. Used by the report composition and the selective summation.
class InstitutionMarkTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit InstitutionMarkTree(const QSqlDatabase& main, QWidget* parent = nullptr);

    // Marks the nodes of the ids with everything below and above them.
    void markIds(const QList<int>& ids);
    void toggle(QTreeWidgetItem* item) { m_marking.toggle(item); }
    // The marked nodes without children, in tree order.
    QList<int> markedLeafIds() const { return m_marking.markedLeafIds(); }
    QTreeWidgetItem* itemOfId(int id) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TreeWidgetMarking m_marking;
};

} // namespace kds
