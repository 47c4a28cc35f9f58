/*
 * Keeps a tree in one flat list whose nodes refer to each other by index, and spreads marks along
 * those links. setSubtree() does the downward half of both marking and unmarking, after which each
 * climbs the parents in its own way. Nodes are only appended, so an index stays valid until
 * clear().
 */
#include "organisation/treemarking.h"

namespace kds {

int MarkTree::addNode(int parent, int id, bool marked)
{
    const int index = size();
    m_nodes.append(Node{id, parent, marked, {}});
    if (parent < 0)
        m_roots.append(index);
    else
        m_nodes[parent].children.append(index);
    return index;
}

void MarkTree::clear()
{
    m_nodes.clear();
    m_roots.clear();
}

void MarkTree::toggle(int node)
{
    if (isMarked(node))
        unmark(node);
    else
        mark(node);
}

void MarkTree::mark(int node)
{
    setSubtree(node, true);
    for (int up = parent(node); up >= 0; up = parent(up))
        m_nodes[up].marked = true;
}

void MarkTree::unmark(int node)
{
    setSubtree(node, false);
    // If A holds B and C, both marked, unmarking B stops at A because C is still marked; unmarking
    // C then clears A and the climb goes on.
    for (int up = parent(node); up >= 0; up = parent(up)) {
        for (int child : children(up)) {
            if (isMarked(child))
                return;
        }
        m_nodes[up].marked = false;
    }
}

void MarkTree::setSubtree(int node, bool marked)
{
    // Iterative so that a deep tree cannot exhaust the stack.
    QList<int> pending{node};
    while (!pending.isEmpty()) {
        const int current = pending.takeLast();
        m_nodes[current].marked = marked;
        pending.append(m_nodes[current].children);
    }
}

QList<int> MarkTree::markedLeaves() const
{
    QList<int> out;
    for (int root : m_roots)
        collectMarkedLeaves(root, out);
    return out;
}

QList<int> MarkTree::markedLeafIds() const
{
    QList<int> ids;
    for (int node : markedLeaves())
        ids.append(id(node));
    return ids;
}

void MarkTree::collectMarkedLeaves(int node, QList<int>& out) const
{
    // A group without children counts as a leaf and can be returned itself.
    if (isLeaf(node)) {
        if (isMarked(node))
            out.append(node);
        return;
    }
    for (int child : children(node))
        collectMarkedLeaves(child, out);
}

} // namespace kds
