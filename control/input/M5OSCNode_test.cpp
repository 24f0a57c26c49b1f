/*
 * Pins down how a mirrored address tree makes its nodes, how a node's value follows its address
 * and how filter words match. The fixture roots a node at "/mirror" in a fresh address space, so a
 * test can reach the same node by walking from the root or by full address, and renames go through
 * the space. The last test checks the text an input port gives for itself.
 */
#include "control/input/M5OSCNode.h"

#include "control/input/InputSeams.h"
#include "control/input/M5OSCInPort.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace {

class TypedNodeTest : public ::testing::Test {
protected:
    // The root must be attached before nodes are made, since the tests look them up through the
    // space under "/mirror". A fatal failure here makes the test body be skipped.
    void SetUp() override { ASSERT_TRUE(space->setNode(root, "/mirror")); }
    OSCAddressSpace::Ptr space = OSCAddressSpace::createWithName();
    M5OSCNode::Ptr root = M5OSCNode::createWithName("mirror");
};

TEST_F(TypedNodeTest, WalkingCreatesTypedNodes)
{
    // One walk makes three nodes: "a" and "b", passed through on the way, end up as directories,
    // while the last, "c", keeps the unknown type because nothing has described it yet.
    const OSCNode::Ptr c = root->findNodeForAddressArray({"a", "b", "c"}, true);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->fullName(), "/mirror/a/b/c");
    struct Case {
        const char* address;
        int type;
    } cases[] = {{"/mirror/a", OSCNodeDirectory}, {"/mirror/a/b", OSCNodeDirectory}, {"/mirror/a/b/c", OSCNodeTypeUnknown}};
    for (const Case& k : cases) {
        // Looked up through the space rather than the walk's result, which shows that the
        // intermediate nodes were registered as well.
        const OSCNode::Ptr n = space->findNodeForAddress(k.address);
        ASSERT_NE(n, nullptr) << k.address;
        EXPECT_NE(std::dynamic_pointer_cast<M5OSCNode>(n), nullptr) << k.address;
        EXPECT_EQ(n->nodeType(), k.type) << k.address;
    }
    // One component: a plain node of this kind.
    const OSCNode::Ptr single = root->findNodeForAddressArray({"single"}, true);
    ASSERT_NE(std::dynamic_pointer_cast<M5OSCNode>(single), nullptr);
    EXPECT_EQ(single->nodeType(), OSCNodeTypeUnknown);
    // Existing nodes are found, not made again; without creation nothing is made.
    EXPECT_EQ(root->findNodeForAddressArray({"a", "b", "c"}), c);
    // "a" exists, so the walk fails at its second name; the look-up of "/mirror/a/x" then shows
    // that the failed walk left no node behind.
    EXPECT_EQ(root->findNodeForAddressArray({"a", "x"}), nullptr);
    EXPECT_EQ(space->findNodeForAddress("/mirror/a/x"), nullptr);
    EXPECT_EQ(root->findLocalNodeNamed("", true), nullptr);

    PLLogCapture log;
    // An empty path is an error that is logged, even with creation requested.
    EXPECT_EQ(root->findNodeForAddressArray({}, true), nullptr);
    EXPECT_TRUE(log.has("err: a was"));
}

TEST_F(TypedNodeTest, ValueFollowsTheNode)
{
    const auto n = std::dynamic_pointer_cast<M5OSCNode>(root->findNodeForAddressArray({"synth", "cutoff"}, true));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->createOSCMessage(), nullptr);   // no value yet

    n->populateNodeValueWithTypeString("f", QJsonArray{0.5}, QJsonArray{QJsonObject{{"MIN", 0}, {"MAX", 1}}});
    ASSERT_NE(n->nodeValue(), nullptr);
    EXPECT_EQ(n->nodeValue()->address(), "/mirror/synth/cutoff");
    OSCMessage::Ptr m = n->createOSCMessage();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->address(), "/mirror/synth/cutoff");
    ASSERT_EQ(m->valueCount(), 1);
    EXPECT_FLOAT_EQ(m->valueAtIndex(0)->floatValue(), 0.5f);

    // Renaming the node, or a parent, moves the address its value reports.
    ASSERT_TRUE(space->renameAddress("/mirror/synth/cutoff", "/mirror/synth/freq"));
    EXPECT_EQ(n->nodeValue()->address(), "/mirror/synth/freq");
    // Here the node keeps its own name and only its parent changes: "/mirror/synth/freq" becomes
    // "/mirror/lead/freq". The value and each value ref inside it must both report the new
    // address, so a copy kept in either would have to be refreshed on a rename.
    ASSERT_TRUE(space->renameAddress("/mirror/synth", "/mirror/lead"));
    EXPECT_EQ(n->nodeValue()->address(), "/mirror/lead/freq");
    EXPECT_EQ(n->nodeValue()->valueRefForIndex(0)->address(), "/mirror/lead/freq");
    m = n->createOSCMessage();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->address(), "/mirror/lead/freq");

    // A new description replaces the value.
    const M5OSCNodeValue::Ptr before = n->nodeValue();
    // The old value is still held by "before", so the new one cannot take over its memory and pass
    // as the same pointer.
    n->populateNodeValueWithTypeString("ii", QJsonArray{1, 2}, QJsonValue());
    EXPECT_NE(n->nodeValue(), before);
    EXPECT_EQ(n->nodeValue()->numberOfValues(), 2);
}

TEST_F(TypedNodeTest, MatchesFilterWords)
{
    // Gives every value the item name "Slider", so matching by item name can be tested without any
    // UI.
    InputSeams::uiItemTypeNameForValueRef.set(
        [](const M5OSCNodeValueRef&, const M5OSCNodeValue&) { return QStringLiteral("Slider"); });
    // Each node offers a different text to search: "fader" only its address, "desc" also a
    // description, "valued" also a value with item names.
    const auto fader = std::dynamic_pointer_cast<M5OSCNode>(root->findNodeForAddressArray({"layer", "Fader 1"}, true));
    const auto desc = std::dynamic_pointer_cast<M5OSCNode>(root->findNodeForAddressArray({"d"}, true));
    desc->setOSCDescription(QStringLiteral("Opacit\u00e9 du calque"));
    const auto valued = std::dynamic_pointer_cast<M5OSCNode>(root->findNodeForAddressArray({"v"}, true));
    valued->populateNodeValueWithTypeString("f", QJsonArray{0.5}, QJsonValue());
    struct Case {
        M5OSCNode::Ptr node;
        QStringList filters;
        bool matches;
    } cases[] = {
        {fader, {"fader", "xyz"}, true},    // any one word suffices
        {fader, {"FADER"}, true},           // case ignored
        {fader, {"layer/fa"}, true},        // the whole address is searched
        {fader, {"xyz"}, false},
        {fader, {}, false},
        {fader, {""}, false},               // an empty word matches nothing
        {desc, {"opacite"}, true},          // diacritics ignored, in the description
        {desc, {"OPACIT\u00c9"}, true},
        {valued, {"slider"}, true},         // the value's UI item names
        {fader, {"slider"}, false},         // no value, no item names
    };
    // The checks are non-fatal, so one failing case neither hides the others nor skips the reset
    // of the seam below.
    for (const Case& c : cases)
        EXPECT_EQ(c.node->matchesFilterStringArray(c.filters), c.matches)
            << qPrintable(c.node->fullName()) << " " << qPrintable(c.filters.join(','));
    // The seam is static and would otherwise keep answering "Slider" in later tests.
    InputSeams::uiItemTypeNameForValueRef.set({});
}

TEST(M5OSCInPortTest, DescribesItself)
{
    // Port 0 lets the system pick a free one, hence the expected text is built from the port
    // actually bound.
    const M5OSCInPort::Ptr p = M5OSCInPort::createWithPort(0, "Mirx6 test");
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->port(), 0);
    EXPECT_EQ(p->description(), QStringLiteral("<M5OSCInPort Mirx6 test, %1>").arg(p->port()));
}

} // namespace
