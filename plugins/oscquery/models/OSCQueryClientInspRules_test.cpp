/*
 * Checks the inspector's rules against a small mirror built in memory from addresses, type
 * strings, values and ranges. The mirror tests add nodes, ask a rule about them, and put a key
 * into the fixture's set to stand for an item that exists. The address suite needs no mirror: it
 * runs every host and port pair under a loopback-only and an open network policy and compares the
 * two results.
 */
#include "plugins/oscquery/models/OSCQueryClientInspRules.h"

#include "control/input/M5OSCNode.h"

#include "plugins/oscquery/models/tests/OSCQMirrorTree.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QSet>

namespace {

using namespace OSCQueryClientInspRules;

// The test framework makes a new fixture object for each test, so nodes and keys added in one test
// are not seen by another.
class OSCQueryClientInspRulesTest : public ::testing::Test {
protected:
    OSCNode::Ptr add(const char* address, const char* type = nullptr, const char* vals = nullptr, const char* range = nullptr)
    {
        return OSCQMirrorTree::add(*space, address, type, vals, range);
    }
    M5OSCNodeValueRef::Ptr ref(const char* address, int index)
    {
        // Gives null for an address that is missing or has no value, so a test that dereferences
        // the result has to add the node first.
        const auto n = std::dynamic_pointer_cast<M5OSCNode>(space->findNodeForAddress(QString::fromLatin1(address)));
        return n && n->nodeValue() ? n->nodeValue()->valueRefForIndex(index) : nullptr;
    }
    HasItemWithKey has() const
    {
        // The set is read when the rule calls back, not when the callback is made, so keys
        // inserted later count. The callback must not outlive the fixture.
        return [this](const QString& key) { return existing.contains(key); };
    }

    M5OSCAddressSpace::Ptr space = M5OSCAddressSpace::createWithName();
    QSet<QString> existing;
};

TEST_F(OSCQueryClientInspRulesTest, ValueRowsShowTheirOwnOrTheirRunsKind)
{
    // Three floats form one multi-value item and two floats a 2D position. An int limited to 0 and
    // 1 beside a float forms two separate items, so both rows of /it offer to add one.
    add("/xyz", "fff", "[0,0,0]");
    add("/pos", "ff", "[0,0]");
    add("/it", "if", "[0,0]", R"([{"MIN":0,"MAX":1},{}])");
    struct Case {
        const char* address;
        int index;
        const char* label;
        bool add, remove;
    } cases[] = {
        {"/xyz", 0, "Multi-Slider", true, false}, {"/xyz", 1, "Multi-Slider", false, false},
        {"/xyz", 2, "Multi-Slider", false, false}, {"/pos", 0, "2D Position", true, false},
        {"/pos", 1, "2D Position", false, false}, {"/it", 0, "Toggle", true, false}, {"/it", 1, "Slider", true, false},
    };
    for (const Case& c : cases) {
        const auto r = ref(c.address, c.index);
        // This has to stop the test on failure, because the reference is dereferenced next.
        ASSERT_NE(r, nullptr) << c.address << c.index;
        const auto state = valRefCellState(*r, *space, has());
        ASSERT_TRUE(state.has_value()) << c.address << c.index;
        EXPECT_EQ(state->label, c.label) << c.address << c.index;
        EXPECT_EQ(state->addShown, c.add) << c.address << c.index;
        EXPECT_EQ(state->removeShown, c.remove) << c.address << c.index;
    }

    // Once the item exists the row offers removal instead.
    existing.insert("/xyz_0");
    // An item's key is the address, an underscore and the index, so the value at 0 of /xyz is
    // looked up as /xyz_0.
    const auto state = valRefCellState(*ref("/xyz", 0), *space, has());
    EXPECT_FALSE(state->addShown);
    EXPECT_TRUE(state->removeShown);

    // A reference the mirror does not hold leaves the row inert.
    EXPECT_FALSE(valRefCellState(*M5OSCNodeValueRef::createWithAddress("/gone", 0), *space, has()));
    // /xyz holds three values, so 3 is the first index beyond them.
    EXPECT_FALSE(valRefCellState(*M5OSCNodeValueRef::createWithAddress("/xyz", 3), *space, has()));
    // With no callback at all, no item counts as existing and removal is not offered.
    EXPECT_FALSE(valRefCellState(*M5OSCNodeValueRef::createWithAddress("/xyz", 0), *space, nullptr)->removeShown);
    // The lookup of the missing address above must not have created it as a side effect.
    EXPECT_EQ(space->findNodeForAddress("/gone"), nullptr);
}

TEST_F(OSCQueryClientInspRulesTest, SingleValueRowsNameTheNodeAndItsKind)
{
    // All four values are ints and only the range tells them apart: 0 to 1 is a toggle, 0 to 128 a
    // menu, 0 to 1000 a slider, and 5 to 5, where just one value is possible, a momentary button.
    struct Case {
        const char* address;
        const char* type;
        const char* vals;
        const char* range;
        const char* label;
    } cases[] = {
        {"/a/toggle", "i", "[0]", R"([{"MIN":0,"MAX":1}])", "toggle (Toggle)"},
        {"/a/slider", "i", "[0]", R"([{"MIN":0,"MAX":1000}])", "slider (Slider)"},
        {"/a/menu", "i", "[0]", R"([{"MIN":0,"MAX":128}])", "menu (Pop-Up Button)"},
        {"/a/bang", "i", "[5]", R"([{"MIN":5,"MAX":5}])", "bang (Momentary Button)"},
    };
    for (const Case& c : cases) {
        add(c.address, c.type, c.vals, c.range);
        const auto state = simpleCellState(*ref(c.address, 0), *space, has());
        ASSERT_TRUE(state.has_value()) << c.address;
        // The label uses the node's last name part, not its full address: /a/menu shows as menu.
        EXPECT_EQ(state->label, c.label);
        EXPECT_TRUE(state->addShown) << c.address;
        EXPECT_FALSE(state->removeShown) << c.address;
    }
    existing.insert("/a/bang_0");
    const auto state = simpleCellState(*ref("/a/bang", 0), *space, has());
    EXPECT_FALSE(state->addShown);
    EXPECT_TRUE(state->removeShown);
}

TEST_F(OSCQueryClientInspRulesTest, NodeButtonsAndTheValuesTheyReach)
{
    // /top gets no value of its own, so the counts below come from its descendants alone.
    const auto top = add("/top");
    add("/top/mid", "ff", "[0,0]");
    add("/top/mid/deep", "f", "[0]");
    add("/top/other", "i", "[0]");
    // /bare comes into being only as the parent of this node and has no value either.
    const auto bare = add("/bare/child");
    add("/bare/child/leaf", "f", "[0]");

    // One level only: a grandchild's values do not count.
    EXPECT_EQ(nodeCellValueCount(*top), 3);
    // The child has no value and the leaf is two levels down, so nothing counts for /bare; one
    // level lower the leaf does count.
    EXPECT_EQ(nodeCellValueCount(*space->findNodeForAddress("/bare")), 0);
    EXPECT_EQ(nodeCellValueCount(*bare), 1);

    QStringList keys;
    for (const auto& r : valueRefsOfSubtree(top))
        keys << r->generateKeyString();
    // mid comes with its whole subtree before its sibling other, and its own two references come
    // before the one of deep.
    EXPECT_EQ(keys, (QStringList{"/top/mid_0", "/top/mid_1", "/top/mid/deep_0", "/top/other_0"}));
    EXPECT_TRUE(valueRefsOfSubtree(nullptr).isEmpty());
}

TEST_F(OSCQueryClientInspRulesTest, OutlineShapeSearchWordsAndRowMoves)
{
    add("/one", "f", "[0]");
    add("/two", "ff", "[0,0]");
    add("/kids/a", "f", "[0]");
    // No filter words are passed, so every node stays in the tree.
    const auto root = OSCQueryOVObject::createWithNode(space, std::nullopt);
    // The root has no values of its own, so indices 0 to 2 are the three child nodes in the order
    // they were added.
    const auto one = root->childAtIndex(0), two = root->childAtIndex(1), kids = root->childAtIndex(2);
    EXPECT_EQ(cellKindForItem(*one), CellKind::Simple);
    // The only child is a value, which the node's own row shows already, so the outline must not
    // list it again.
    EXPECT_EQ(outlineChildCount(*one), 0);
    EXPECT_EQ(cellKindForItem(*two), CellKind::Node);
    EXPECT_EQ(outlineChildCount(*two), 2);
    EXPECT_EQ(cellKindForItem(*two->childAtIndex(1)), CellKind::ValRef);
    // The second value of /two gives the plain address, without its index.
    EXPECT_EQ(expandStateKey(*two->childAtIndex(1)), "/two");
    EXPECT_EQ(cellKindForItem(*kids), CellKind::Node);
    // Here the only child is a node, which needs a row of its own and stays counted.
    EXPECT_EQ(outlineChildCount(*kids), 1);
    EXPECT_EQ(expandStateKey(*kids), "/kids");
    // An item built from neither a node nor a reference gets no cell.
    EXPECT_EQ(cellKindForItem(OSCQueryOVObject()), CellKind::None);

    EXPECT_FALSE(filterWordsForSearchText(""));
    EXPECT_EQ(*filterWordsForSearchText("vol"), QStringList{"vol"});
    // The two blanks leave one empty word between a and b, and the line break separates like a
    // blank.
    EXPECT_EQ(*filterWordsForSearchText("a  b\nc"), (QStringList{"a", "", "b", "c"}));
    EXPECT_EQ(*filterWordsForSearchText("  "), (QStringList{"", "", ""}));

    EXPECT_TRUE(rowsMayBeDragged("", false));
    EXPECT_TRUE(rowsMayBeDragged("index", true));
    EXPECT_FALSE(rowsMayBeDragged("index", false));
    EXPECT_FALSE(rowsMayBeDragged("key", true));

    // With four rows, 4 is valid as a target, below the last row, but not as a source; 5 is
    // invalid as a target. Dropping row 0 into gap 1, right below itself, gives its own index 0.
    struct Move {
        int source, target, index;
    } moves[] = {{0, 3, 2}, {3, 0, 0}, {1, 1, -1}, {0, 4, 3}, {2, 5, -1}, {-1, 0, -1}, {4, 0, -1}, {0, 1, 0}};
    for (const Move& m : moves)
        EXPECT_EQ(reorderedIndex(m.source, m.target, 4), m.index) << m.source << "->" << m.target;
}

TEST(OSCQueryClientInspRulesAddress, HostAndPortAreCheckedBeforeAnythingIsReached)
{
    const auto loop = PLNetworkPolicy::fromEnvironmentValue("loopback");
    const auto open = PLNetworkPolicy::fromEnvironmentValue("");
    struct Case {
        const char* host;
        const char* port;
        const char* keptHost;   // nullptr: refused on every network
        int keptPort;
        bool loopbackAllows;
    };
    // The numeric address and the .local name are well formed, so only the loopback policy refuses
    // them. The entries without a kept host fail under both policies, because the form of host and
    // port is checked first.
    const Case cases[] = {
        {" 127.0.0.1 ", "5678", "127.0.0.1", 5678, true},
        {"localhost", " 1 ", "localhost", 1, true},
        {"127.0.0.1", "65535", "127.0.0.1", 65535, true},
        {"192.0.2.7", "5678", "192.0.2.7", 5678, false},
        {"show-mac.local", "5678", "show-mac.local", 5678, false},
        {"", "5678", nullptr, 0, false},
        {"   ", "5678", nullptr, 0, false},
        {"127.0.0.1", "0", nullptr, 0, false},
        {"127.0.0.1", "65536", nullptr, 0, false},
        {"127.0.0.1", "-1", nullptr, 0, false},
        {"127.0.0.1", "56.5", nullptr, 0, false},
        {"127.0.0.1", "", nullptr, 0, false},
        {"127.0.0.1", "port", nullptr, 0, false},
        {"http://127.0.0.1", "5678", nullptr, 0, false},
        {"127.0.0.1 5678", "5678", nullptr, 0, false},
    };
    for (const Case& c : cases) {
        const ServerAddress onLoop = parseServerAddress(QString::fromLatin1(c.host), QString::fromLatin1(c.port), loop);
        const ServerAddress onOpen = parseServerAddress(QString::fromLatin1(c.host), QString::fromLatin1(c.port), open);
        // An empty error is the only sign of success, so it must match exactly the cases that name
        // a kept host.
        EXPECT_EQ(onOpen.error.isEmpty(), c.keptHost != nullptr) << c.host << " " << c.port << ": " << qPrintable(onOpen.error);
        EXPECT_EQ(onLoop.error.isEmpty(), c.loopbackAllows) << c.host << " " << c.port << ": " << qPrintable(onLoop.error);
        // Refused entries are not compared, as their host may still hold what was typed.
        if (c.keptHost) {
            EXPECT_EQ(onOpen.host, QString::fromLatin1(c.keptHost));
            EXPECT_EQ(onOpen.port, c.keptPort);
        }
    }
    // Host and port are fine here, so the message has to come from the policy check.
    EXPECT_TRUE(parseServerAddress("192.0.2.7", "5678", loop).error.contains("loopback"));
    EXPECT_TRUE(parseServerAddress("127.0.0.1", "99999", open).error.contains("1 to 65535"));
}

} // namespace
