/*
 * Checks which nodes a lookup makes and of what type, and how the root takes on a value. The table
 * cases look a path up once and then walk it again level by level; the single tests cover refused
 * input, repeated lookups and the replacing of a value. Each test builds its own space, so no
 * nodes carry over between them.
 */
#include "control/input/M5OSCAddressSpace.h"
#include "control/input/M5OSCNode.h"
#include "platform/testing/PLLogCapture.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

struct LookupCase {
    const char* name;
    QStringList path;
    bool create;
    bool found;
    QList<int> types;   // node types of the nodes of the path that exist afterwards, in order
};

class M5OSCAddressSpaceLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(M5OSCAddressSpaceLookup, CreatesTypedNodes)
{
    const LookupCase& c = GetParam();
    const auto space = M5OSCAddressSpace::createWithName();
    const OSCNode::Ptr n = space->findNodeForAddressArray(c.path, c.create);
    EXPECT_EQ(n != nullptr, c.found);
    QList<int> types;
    OSCNode::Ptr cur = space;
    for (const QString& name : c.path) {
        // Walks with creation off, so the check adds no nodes itself. It stops at the first
        // missing level, which leaves the list shorter than the path.
        cur = cur->findLocalNodeNamed(name, false);
        if (!cur)
            break;
        EXPECT_NE(std::dynamic_pointer_cast<M5OSCNode>(cur), nullptr) << qPrintable(name);
        types.append(cur->nodeType());
    }
    EXPECT_EQ(types, c.types);
}

// For a, b, c the first two end up as directories because a node was made below each, while c
// stays of unknown type. For a, x without creation the list is empty: not even a was made.
INSTANTIATE_TEST_SUITE_P(
    Table, M5OSCAddressSpaceLookup,
    ::testing::Values(LookupCase{"ThreeLevelsMakeTwoContainers", {"a", "b", "c"}, true, true,
                                 {OSCNodeDirectory, OSCNodeDirectory, OSCNodeTypeUnknown}},
                      LookupCase{"OneLevelIsNoContainer", {"a"}, true, true, {OSCNodeTypeUnknown}},
                      LookupCase{"WithoutCreationNothingIsMade", {"a", "x"}, false, false, {}}),
    [](const ::testing::TestParamInfo<LookupCase>& i) { return std::string(i.param.name); });

TEST(M5OSCAddressSpace, MissingChildOfAnExistingNodeIsNotMade)
{
    const auto space = M5OSCAddressSpace::createWithName();
    ASSERT_NE(space->findNodeForAddressArray({"a"}, true), nullptr);
    EXPECT_EQ(space->findNodeForAddressArray({"a", "x"}, false), nullptr);
    // The failed lookup left nothing behind: a still has no child.
    EXPECT_EQ(space->findNodeForAddress("/a")->nodeContents().lockCount(), 0);
}

TEST(M5OSCAddressSpace, EmptyPathIsLogged)
{
    PLLogCapture log;
    const auto space = M5OSCAddressSpace::createWithName();
    EXPECT_EQ(space->findNodeForAddressArray({}, true), nullptr);
    EXPECT_TRUE(log.has("err: a was"));
    // A null string counts as empty, and an empty name makes no node even with creation on.
    EXPECT_EQ(space->findLocalNodeNamed(QString(), true), nullptr);
}

TEST(M5OSCAddressSpace, ChildrenAndAddressesAreTyped)
{
    const auto space = M5OSCAddressSpace::createWithName();
    const OSCNode::Ptr direct = space->findLocalNodeNamed("synth", true);
    EXPECT_NE(std::dynamic_pointer_cast<M5OSCNode>(direct), nullptr);
    EXPECT_EQ(space->findLocalNodeNamed("synth", true), direct) << "found, not made again";
    EXPECT_NE(std::dynamic_pointer_cast<M5OSCNode>(space->findNodeForAddress("/synth/osc/freq", true)), nullptr);
}

TEST(M5OSCAddressSpace, RootCarriesAValueForItsOwnAddress)
{
    const auto space = M5OSCAddressSpace::createWithName();
    EXPECT_EQ(space->nodeValue(), nullptr);
    space->populateNodeValueWithTypeString("f", QJsonArray{0.5}, QJsonValue());
    const M5OSCNodeValue::Ptr v = space->nodeValue();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->address(), "/");
    EXPECT_FLOAT_EQ(v->currentValForIndex(0)->floatValue(), 0.5f);
    space->populateNodeValueWithTypeString("ii", QJsonArray{1, 2}, QJsonValue());
    // The test still holds the old value, so the new one cannot lie at the same address and the
    // pointers are sure to differ.
    EXPECT_NE(space->nodeValue(), v) << "a new description replaces the value";
    EXPECT_EQ(space->nodeValue()->numberOfValues(), 2);
    EXPECT_EQ(space->description(), "<M5OSCAddressSpace />");
}

} // namespace
