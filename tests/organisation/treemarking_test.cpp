/*
 * Checks the rule by which marks spread through a tree, first on a bare tree addressed by node
 * index and then through the adapter that works on a live QTreeWidget. The parameterised cases
 * replay a list of toggles on a fresh seven-node tree and compare both the marked ids and the
 * marked leaves. The widget test builds a small item tree of its own, toggles leaves through the
 * adapter, looks at the groups above them after each step and finally clears the marks.
 */
#include "organisation/treemarking.h"
#include "organisation/treemarkingwidget.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// 1 region
//   2 district A
//     3 hospital A1
//     4 hospital A2
//   5 district B
//     6 hospital B1
// 7 stand-alone hospital
struct Region {
    MarkTree tree;
    int region, districtA, a1, a2, districtB, b1, alone;
    Region()
    {
        // A parent has to be added before its children, because addNode takes the parent's index
        // and returns the new node's; -1 makes a top-level node.
        region = tree.addNode(-1, 1);
        districtA = tree.addNode(region, 2);
        a1 = tree.addNode(districtA, 3);
        a2 = tree.addNode(districtA, 4);
        districtB = tree.addNode(region, 5);
        b1 = tree.addNode(districtB, 6);
        alone = tree.addNode(-1, 7);
    }
    QList<int> markedIds() const
    {
        // Ids come out in index order, which here is ascending, so the expected lists in the cases
        // are written in ascending order whatever the order of the toggles.
        QList<int> ids;
        for (int i = 0; i < tree.size(); ++i)
            if (tree.isMarked(i))
                ids.append(tree.id(i));
        return ids;
    }
};

struct MarkingCase {
    const char* why;
    QList<int> toggles; // ids toggled in order
    QList<int> marked;  // ids marked afterwards
    QList<int> result;  // marked leaves
};

class MarkingRule : public testing::TestWithParam<MarkingCase> {};

TEST_P(MarkingRule, TogglesFollowTheRule)
{
    Region r;
    for (int id : GetParam().toggles)
        r.tree.toggle(id - 1); // ids are index + 1 by construction
    EXPECT_EQ(r.markedIds(), GetParam().marked);
    EXPECT_EQ(r.tree.markedLeafIds(), GetParam().result);
}

// Trace of {3, 6, 3}: the first two toggles mark 1, 2, 3, 5 and 6. The third unmarks 3, then 2
// because it has no marked child left, and stops at 1 because 5 is still marked.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkingRule,
    testing::Values(
        MarkingCase{"a leaf marks every ancestor up to the top", {3}, {1, 2, 3}, {3}},
        MarkingCase{"a group marks its whole subtree and its parent", {2}, {1, 2, 3, 4}, {3, 4}},
        MarkingCase{"the top node marks everything below", {1}, {1, 2, 3, 4, 5, 6}, {3, 4, 6}},
        MarkingCase{"unmarking the last marked child climbs to the top", {3, 3}, {}, {}},
        MarkingCase{"the climb stops at a parent with a marked child", {3, 4, 3}, {1, 2, 4}, {4}},
        MarkingCase{
            "the climb stops higher up when a sibling branch is marked", {3, 6, 3}, {1, 5, 6}, {6}},
        MarkingCase{"unmarking a group clears its subtree and keeps other branches",
                    {1, 2},
                    {1, 5, 6},
                    {6}},
        MarkingCase{"unmarking the top clears everything", {1, 1}, {}, {}},
        MarkingCase{"a top-level leaf has no ancestors to mark", {7}, {7}, {7}},
        MarkingCase{"marking a marked group's child again unmarks it", {2, 4}, {1, 2, 3}, {3}}));

// The adapter reads marks from the items' fonts and writes them back, so the widget and the
// rule agree whatever the window did to the items in between.
TEST(TreeWidgetMarking, BoldFollowsTheRuleAndResultIsMarkedLeaves)
{
    QTreeWidget tree;
    auto item = [](QTreeWidgetItem* parent, int id) {
        // The parent item owns the new one, and the tree on the stack owns them all, so nothing is
        // deleted by hand.
        auto* it = new QTreeWidgetItem(parent, QStringList{QString::number(id)});
        it->setData(0, Qt::UserRole, id);
        return it;
    };
    auto* top = new QTreeWidgetItem(&tree, QStringList{"1"});
    top->setData(0, Qt::UserRole, 10);
    auto* group = item(top, 20);
    auto* leaf1 = item(group, 30);
    auto* leaf2 = item(group, 40);
    auto* leaf3 = item(top, 50);

    TreeWidgetMarking marking(&tree);
    marking.toggle(leaf2);
    EXPECT_TRUE(TreeWidgetMarking::isMarked(top));
    EXPECT_TRUE(TreeWidgetMarking::isMarked(group));
    EXPECT_FALSE(TreeWidgetMarking::isMarked(leaf1));
    EXPECT_FALSE(TreeWidgetMarking::isMarked(leaf3));

    marking.toggle(leaf3);
    EXPECT_EQ(marking.markedLeafIds(), (QList<int>{40, 50}));
    EXPECT_EQ(marking.markedLeaves(), (QList<QTreeWidgetItem*>{leaf2, leaf3}));

    // The group loses its last marked child and is cleared with the leaf.
    marking.toggle(leaf2);
    EXPECT_FALSE(TreeWidgetMarking::isMarked(group));
    EXPECT_TRUE(TreeWidgetMarking::isMarked(top)) << "leaf3 is still marked";

    marking.clearMarks();
    EXPECT_TRUE(marking.markedLeafIds().isEmpty());
    EXPECT_FALSE(TreeWidgetMarking::isMarked(top));
}

} // namespace
