#pragma once

#include <QList>

namespace kds {

// The marks of a chooser tree (institution types, report composition, selective summation,
// cell rule institutions). Marking a node marks its whole subtree and every ancestor, so a
// marked group always means "something below is chosen"; unmarking clears the subtree and
// then climbs, unmarking each parent until one that still has a marked child.
//
// Nodes are held by index in the order they were added; each carries the caller's id.
class MarkTree {
public:
    // Adds a node under parent (-1 for the top level) and returns its index. A parent must be
    // added before its children.
    int addNode(int parent, int id, bool marked = false);
    void clear();

    int size() const { return static_cast<int>(m_nodes.size()); }
    int id(int node) const { return m_nodes[node].id; }
    int parent(int node) const { return m_nodes[node].parent; }
    const QList<int>& children(int node) const { return m_nodes[node].children; }
    bool isLeaf(int node) const { return m_nodes[node].children.isEmpty(); }

    bool isMarked(int node) const { return m_nodes[node].marked; }
    // Sets one node's mark alone, as when marks are restored from a saved selection.
    void setMarked(int node, bool marked) { m_nodes[node].marked = marked; }

    // The chooser's toggle (double click or space): marks an unmarked node, unmarks a marked one.
    void toggle(int node);
    void mark(int node);
    void unmark(int node);

    // Indexes of the marked nodes without children, in tree (pre-order) order.
    QList<int> markedLeaves() const;
    // Their ids, in the same order: the result of a chooser.
    QList<int> markedLeafIds() const;

private:
    struct Node {
        int id = 0;
        int parent = -1;
        bool marked = false;
        QList<int> children;
    };
    void setSubtree(int node, bool marked);
    void collectMarkedLeaves(int node, QList<int>& out) const;

    QList<Node> m_nodes;
    QList<int> m_roots;
};

} // namespace kds
