/*
 * Builds small address spaces and compares their menus as one-line text. The shape() notation
 * shows nesting, order and selectability together, so a single string covers a whole filter case.
 * A separate test builds a tree larger than the entry limit to check where the menu is cut and
 * what counts towards the limit.
 */
#include "control/input/OSCNodeMenuModel.h"

#include "platform/osc/OSCAddressSpace.h"

#include <gtest/gtest.h>

namespace {

// "title" for a selectable node, "(title)" for a node that only leads further, children in [].
QString shape(const QList<OSCNodeMenuEntry>& entries)
{
    QStringList out;
    for (const OSCNodeMenuEntry& e : entries) {
        QString s = e.kind == OSCNodeMenuEntry::Separator ? QStringLiteral("---")
                    : e.selectable                        ? e.title
                                                          : QLatin1Char('(') + e.title + QLatin1Char(')');
        // Brackets appear only for entries with children, so a container whose children were all
        // filtered out looks like a leaf.
        if (!e.children.isEmpty())
            s += QLatin1Char('[') + shape(e.children) + QLatin1Char(']');
        out.append(s);
    }
    return out.join(QLatin1Char(' '));
}

class NodeMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Parents come before their children, and siblings in the order in which the expected
        // strings list them, as the menu keeps the order of the nodes.
        struct Node {
            const char* address;
            int type;
        } nodes[] = {
            {"/layer", OSCNodeDirectory},  {"/layer/opacity", OSCNodeTypeFloat}, {"/layer/xy", OSCNodeType2DPoint},
            {"/layer/xy/X", OSCNodeTypeFloat}, {"/layer/xy/Y", OSCNodeTypeFloat}, {"/layer/tint", 4},
            {"/layer/name", 5},            {"/plain", OSCNodeTypeUnknown},      {"/plain/pad", OSCNodeType2DPoint},
            {"/hidden", OSCNodeDirectory}, {"/hidden/c", 4},
        };
        for (const Node& n : nodes)
            space->findNodeForAddress(n.address, true)->setNodeType(n.type);
        // /hidden/c is of kind 4 and not hidden itself, so the case for kind 4 shows that a hidden
        // parent takes its children along.
        space->findNodeForAddress("/hidden")->setHiddenInMenu(true);
    }
    OSCAddressSpace::Ptr space = OSCAddressSpace::createWithName();
};

TEST_F(NodeMenuTest, ListsNodesOfTheGivenKinds)
{
    // With {3}, /layer stays in parentheses because xy lies below it, while X and Y go, being
    // floats. With {1, 3, 4} /layer is itself of a listed kind and loses its parentheses. A kind
    // that no node has gives an empty menu, not a row of bare containers.
    struct Case {
        std::optional<QSet<int>> types;
        const char* shape;
    } cases[] = {
        {std::nullopt, "layer[opacity xy[X Y] tint name] plain[pad]"},
        {OSCNodeMenuModel::allNodeTypeIndexes(), "layer[opacity xy[X Y] tint name] plain[pad]"},
        {QSet<int>{1, 3, 4}, "layer[xy tint] (plain)[pad]"},   // the node element's kinds
        {QSet<int>{3}, "(layer)[xy] (plain)[pad]"},
        {QSet<int>{4}, "(layer)[tint]"},                         // hidden subtrees stay out
        {QSet<int>{7}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape(OSCNodeMenuModel::makeMenuForNode(space, c.types)), c.shape);

    // Starting at /layer lists its four children and not /layer itself; addresses stay full, not
    // relative to the start.
    const QList<OSCNodeMenuEntry> menu = OSCNodeMenuModel::makeMenuForNode(space->findNodeForAddress("/layer"));
    ASSERT_EQ(menu.size(), 4);
    EXPECT_EQ(menu.at(1).address, "/layer/xy");
    EXPECT_EQ(menu.at(1).nodeType, OSCNodeType2DPoint);
    EXPECT_TRUE(OSCNodeMenuModel::makeMenuForNode(nullptr).isEmpty());
}

TEST_F(NodeMenuTest, ReceiverMenuStartsWithClearReceiver)
{
    const QList<OSCNodeMenuEntry> menu = OSCNodeMenuModel::makeReceiverControllerMenuForNode(space);
    ASSERT_GE(menu.size(), 3);
    EXPECT_EQ(menu.at(0).kind, OSCNodeMenuEntry::ClearReceiver);
    EXPECT_EQ(menu.at(0).title, "Clear Receiver");
    EXPECT_TRUE(menu.at(0).address.isNull());   // chosen, it carries no node
    EXPECT_EQ(menu.at(1).kind, OSCNodeMenuEntry::Separator);
    // Past the two fixed entries the menu equals the unfiltered one.
    EXPECT_EQ(shape(menu.mid(2)), "layer[opacity xy[X Y] tint name] plain[pad]");
    // Also on an empty tree.
    EXPECT_EQ(OSCNodeMenuModel::makeReceiverControllerMenuForNode(OSCAddressSpace::createWithName()).size(), 2);
}

// Counts entries on all levels, as the budget does; the size of the top list alone would miss the
// children.
int countEntries(const QList<OSCNodeMenuEntry>& entries)
{
    int n = 0;
    for (const OSCNodeMenuEntry& e : entries)
        n += 1 + countEntries(e.children);
    return n;
}

TEST(NodeMenu, BoundsTheEntries)
{
    const OSCAddressSpace::Ptr space = OSCAddressSpace::createWithName();
    // Makes 150 * (1 + 150) = 22650 nodes, more than the 20000 allowed.
    for (int i = 0; i < 150; ++i) {
        const OSCNode::Ptr dir = space->findNodeForAddress(QStringLiteral("/d%1").arg(i), true);
        for (int j = 0; j < 150; ++j)
            dir->findLocalNodeNamed(QStringLiteral("n%1").arg(j), true);
    }
    // 132 full directories take 132 * 151 = 19932 entries. The remaining 68 go to the next
    // directory and 67 of its children, so the menu ends exactly at the limit.
    EXPECT_EQ(countEntries(OSCNodeMenuModel::makeMenuForNode(space)), OSCNodeMenuModel::kMaxEntries);
    // Nodes that are left out by kind do not use up the budget.
    space->findNodeForAddress("/zz/pad", true)->setNodeType(OSCNodeType2DPoint);
    // /zz comes after the 22650 other nodes, none of kind 3. If those were charged, the budget
    // would run out before the walk reached it.
    EXPECT_EQ(shape(OSCNodeMenuModel::makeMenuForNode(space, QSet<int>{3})), "(zz)[pad]");
}

} // namespace
