#include "plugins/oscquery/models/OSCQueryOVObject.h"

#include "control/input/InputSeams.h"
#include "control/input/M5OSCAddressSpace.h"
#include "control/input/M5OSCNode.h"
#include "plugins/oscquery/models/OSCQueryValRefItemType.h"

#include "plugins/oscquery/models/tests/OSCQMirrorTree.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

class OSCQueryOVObjectTest : public ::testing::Test {
protected:
    void SetUp() override { OSCQueryValRefItemType::setUpClass(); }
    void TearDown() override { InputSeams::uiItemTypeNameForValueRef.reset(); }

    OSCNode::Ptr add(const char* address, const char* type = nullptr, const char* vals = nullptr, const char* range = nullptr)
    {
        return OSCQMirrorTree::add(*space, address, type, vals, range);
    }
    // The addresses of the node rows, depth first, as the outline would list them.
    static QStringList nodeRows(const OSCQueryOVObject::Ptr& item)
    {
        QStringList rows;
        if (!item)
            return rows;
        for (const auto& c : item->contents())
            rows << c->address() << nodeRows(c);
        return rows;
    }
    QStringList filtered(const std::optional<QStringList>& words)
    {
        return nodeRows(OSCQueryOVObject::createWithNode(space, words));
    }

    M5OSCAddressSpace::Ptr space = M5OSCAddressSpace::createWithName();
};

TEST_F(OSCQueryOVObjectTest, BuildsNodesValuesAndChildrenInOrder)
{
    add("/synth/cutoff", "f", "[0.5]");
    add("/synth/pos", "fff", "[0,0,0]");
    add("/synth/empty");
    add("/fx");
    const auto root = OSCQueryOVObject::createWithNode(space, std::nullopt);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->type(), OSCQueryOVObject::Node);
    EXPECT_EQ(root->address(), "/");
    EXPECT_TRUE(root->valRefs().isEmpty());
    EXPECT_EQ(nodeRows(root), (QStringList{"/synth", "/synth/cutoff", "/synth/pos", "/synth/empty", "/fx"}));

    const auto synth = root->childAtIndex(0);
    const auto pos = synth->childAtIndex(1);
    // A run of three floats: one head reference and two members, all listed.
    ASSERT_EQ(pos->valRefs().size(), 3);
    EXPECT_EQ(pos->numberOfChildren(), 3);
    EXPECT_TRUE(pos->isExpandable());
    EXPECT_EQ(pos->childAtIndex(0)->type(), OSCQueryOVObject::Value);
    EXPECT_EQ(pos->childAtIndex(0)->valRef()->valueCount(), 3);
    EXPECT_EQ(pos->childAtIndex(2)->valRef()->index(), 2);
    EXPECT_EQ(pos->childAtIndex(3), nullptr);
    EXPECT_EQ(pos->childAtIndex(-1), nullptr);

    // One value and no child: nothing to expand. A value item has no children at all.
    const auto cutoff = synth->childAtIndex(0);
    EXPECT_FALSE(cutoff->isExpandable());
    EXPECT_EQ(cutoff->numberOfChildren(), 1);
    const auto v = cutoff->childAtIndex(0);
    EXPECT_EQ(v->numberOfChildren(), 0);
    EXPECT_EQ(v->childAtIndex(0), nullptr);
    EXPECT_EQ(v->address(), "/synth/cutoff");
    // A container with no values and no children keeps neither list.
    const auto empty = synth->childAtIndex(2);
    EXPECT_EQ(empty->numberOfChildren(), 0);
    EXPECT_FALSE(empty->isExpandable());
    EXPECT_TRUE(empty->contents().isEmpty());
}

TEST_F(OSCQueryOVObjectTest, FilterWordsKeepMatchesTheirSubtreesAndTheirAncestors)
{
    add("/mix/Volume/left", "f", "[0]");
    add("/mix/Volume/right", "f", "[0]");
    add("/mix/pan", "f", "[0]");
    add("/lights/on", "i", "[0]", R"([{"MIN":0,"MAX":1}])");
    add("/lights/grid", "ii", "[0,1]", R"([{"MIN":0,"MAX":1},{"MIN":0,"MAX":1}])");
    add("/lights/level", "i", "[0]", R"([{"MIN":0,"MAX":1000}])");
    add("/Crème");

    struct Case {
        std::optional<QStringList> words;
        QStringList rows;
    } cases[] = {
        {std::nullopt, {"/mix", "/mix/Volume", "/mix/Volume/left", "/mix/Volume/right", "/mix/pan", "/lights", "/lights/on",
                        "/lights/grid", "/lights/level", "/Crème"}},
        // Case-blind, and a matching node keeps its whole subtree; its parent stays to hold it.
        {QStringList{"VOLUME"}, {"/mix", "/mix/Volume", "/mix/Volume/left", "/mix/Volume/right"}},
        // Item-type names count: "toggle" finds the toggle and the multi-toggle.
        {QStringList{"toggle"}, {"/lights", "/lights/on", "/lights/grid"}},
        // Any word may match.
        {QStringList{"pan", "level"}, {"/mix", "/mix/pan", "/lights", "/lights/level"}},
        // Diacritics are ignored.
        {QStringList{"creme"}, {"/Crème"}},
        // Empty words (a text of spaces) match nothing.
        {QStringList{"", "", ""}, {}},
        {QStringList{"nothing"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filtered(c.words), c.rows) << (c.words ? c.words->join('|').toStdString() : "none");

    // The root always comes back, its values unfiltered, even when no child passes.
    space->populateNodeValueWithTypeString("f", OSCQMirrorTree::json("[1]"), OSCQMirrorTree::json(nullptr));
    const auto root = OSCQueryOVObject::createWithNode(space, QStringList{"nothing"});
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->valRefs().size(), 1);
    EXPECT_TRUE(root->contents().isEmpty());
}

TEST_F(OSCQueryOVObjectTest, NoneInNoneOutSnapshotsAndDescriptions)
{
    EXPECT_EQ(OSCQueryOVObject::createWithNode(nullptr, std::nullopt), nullptr);
    EXPECT_EQ(OSCQueryOVObject::createWithValRef(nullptr), nullptr);

    add("/a/b", "ff", "[0,0]");
    const auto root = OSCQueryOVObject::createWithNode(space, std::nullopt);
    const auto b = root->childAtIndex(0)->childAtIndex(0);
    EXPECT_EQ(b->createSnapshot(), (QVariantMap{{"t", qint64(1)}, {"a", "/a/b"}}));
    const auto v = b->childAtIndex(0);
    EXPECT_EQ(v->createSnapshot(), (QVariantMap{{"t", qint64(2)}, {"v", v->valRef()->createSnapshot()}}));
    EXPECT_EQ(b->description(), "<OSCQueryOVObject N /a/b>");
    EXPECT_EQ(v->description(), QStringLiteral("<OSCQueryOVObject V %1>").arg(v->valRef()->description()));

    const OSCQueryOVObject blank;
    EXPECT_TRUE(blank.createSnapshot().isEmpty());
    EXPECT_EQ(blank.description(), "<OSCQueryOVObject ? >");
    EXPECT_EQ(blank.numberOfChildren(), 0);

    // A node outside any address space has no address: no snapshot.
    const auto loose = OSCQueryOVObject::createWithNode(M5OSCNode::createWithName("x"), std::nullopt);
    ASSERT_NE(loose, nullptr);
    EXPECT_TRUE(loose->createSnapshot().isEmpty());
}

} // namespace
