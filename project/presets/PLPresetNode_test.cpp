/*
 * Builds small node trees by hand and checks what PLPresetNode reads back from them: defaults,
 * snapshots, the climb to the root, search by name and the printed form. Each test makes its own
 * nodes, so the tests share no state and can run in any order. A bare MirxObject takes the place
 * of the preset above a root.
 */
#include "project/presets/PLPresetNode.h"

#include <gtest/gtest.h>

namespace {

using T = PLPresetNode;

// Leaving out the state gives 1, the same value a new node starts with.
PLPresetNode::Ptr node(std::int64_t type, const QString& name, std::int32_t state = 1)
{
    auto n = PLPresetNode::createWithType(type);
    n->setPropertyName(name);
    n->setState(state);
    return n;
}

// Stands for the preset that holds a root.
struct Holder : MirxObject {};

} // namespace

TEST(PLPresetNode, NewNodeIsEmpty)
{
    const auto n = PLPresetNode::createWithType(T::TypePlugin);
    EXPECT_EQ(n->presetType(), T::TypePlugin);
    EXPECT_EQ(n->state(), 1);
    EXPECT_TRUE(n->propertyName().isNull());
    EXPECT_TRUE(n->subNodes().isEmpty());
    EXPECT_FALSE(n->parentNode());
    EXPECT_FALSE(n->highestParentNode());
}

TEST(PLPresetNode, SnapshotsByType)
{
    const auto layer = node(T::TypeLayer, "Layer 1", 0);
    layer->addNode(node(T::TypeSource, "Src", 3));
    layer->addNode(node(T::TypeEffects, "FX", 0));
    layer->addNode(node(T::TypeComposition, "Orientation/Composition", 2));
    layer->addNode(node(T::TypePlugin, "stray", 1));   // not a controller: left out
    const auto group = node(T::TypeGroup, "Group", 1);
    group->addNode(node(T::TypeGroupController, "Grp", 1));

    struct Case {
        const char* name;
        PLPresetNode::Ptr node;
        std::optional<QVariantMap> snapshot;
    };
    // Comparing optionals keeps two results apart: the bare layer must give a map that is present
    // but empty, while the root, the controller and type 42 must give no map at all. Expected
    // numbers are qint64 because createSnapshot stores them that way.
    const Case cases[] = {
        {"layer", layer, QVariantMap{{"src", qint64(3)}, {"fx", qint64(0)}, {"comp", qint64(2)}}},
        {"group", group, QVariantMap{{"grp", qint64(1)}}},
        {"layer without controllers", node(T::TypeLayer, "bare"), QVariantMap{}},
        {"plugin", node(T::TypePlugin, "Clock", 2), QVariantMap{{"state", qint64(2)}}},
        {"root", node(T::TypeRoot, "Restore Layers"), std::nullopt},
        {"controller", node(T::TypeEffects, "FX"), std::nullopt},
        {"unknown type", node(42, "?"), std::nullopt},
    };
    for (const Case& c : cases) {
        // Adds the case name to a failure message, since all cases share one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.node->createSnapshot(), c.snapshot);
    }
}

TEST(PLPresetNode, HighestParentIsTheRootHeldByItsPreset)
{
    // The parent link is weak, so this variable has to keep the holder alive. If it were destroyed
    // early, root would have no parent and the three highestParentNode checks below would get
    // null.
    const auto holder = std::make_shared<Holder>();
    const auto root = node(T::TypeRoot, "Restore Layers");
    root->setParentNode(holder);
    const auto layer = node(T::TypeLayer, "Layer");
    const auto fx = node(T::TypeEffects, "FX");
    root->addNode(layer);
    layer->addNode(fx);

    EXPECT_EQ(fx->parentNode(), layer);
    EXPECT_EQ(fx->highestParentNode(), root);
    EXPECT_EQ(layer->highestParentNode(), root);
    EXPECT_EQ(root->highestParentNode(), root);
    EXPECT_EQ(root->parentNode(), holder);

    // A loose tree has no root.
    const auto loose = node(T::TypeLayer, "Loose");
    const auto src = node(T::TypeSource, "Src");
    loose->addNode(src);
    // The call passes from src to loose, whose empty parent link yields null, and that null is
    // handed back down.
    EXPECT_FALSE(src->highestParentNode());

    root->addNode(nullptr);
    // Still 1, the layer added earlier: the null node was not appended.
    EXPECT_EQ(root->subNodes().size(), 1);
    root->removeAllSubNodes();
    EXPECT_TRUE(root->subNodes().isEmpty());
}

TEST(PLPresetNode, SubNodeNamedSearchesItselfFirstThenDepthFirst)
{
    const auto root = node(T::TypeRoot, "FX");
    const auto a = node(T::TypeLayer, "A");
    const auto aFx = node(T::TypeEffects, "FX");
    const auto aSrc = node(T::TypeSource, "Src");
    const auto b = node(T::TypeLayer, "B");
    const auto bSrc = node(T::TypeSource, "Src");
    root->addNode(a);
    a->addNode(aFx);
    a->addNode(aSrc);
    root->addNode(b);
    b->addNode(bSrc);

    // Both root and aFx are named "FX"; root wins because a node tests its own name before its
    // sub-nodes.
    EXPECT_EQ(root->subNodeNamed("FX"), root);
    // Everything below A is searched before B, so aSrc is found ahead of bSrc. Starting at b, as
    // in the next check, reaches the other one.
    EXPECT_EQ(root->subNodeNamed("Src"), aSrc);
    EXPECT_EQ(b->subNodeNamed("Src"), bSrc);
    EXPECT_EQ(root->subNodeNamed("B"), b);
    EXPECT_FALSE(root->subNodeNamed("nothing"));
    EXPECT_FALSE(root->subNodeNamed(QString()));
}

TEST(PLPresetNode, DescriptionIndentsSubNodes)
{
    const auto root = node(T::TypeRoot, "Restore Layers");
    const auto layer = node(T::TypeLayer, "Layer 1", 0);
    root->addNode(layer);
    layer->addNode(node(T::TypeSource, "Src", 3));
    // 9 lies outside 0 to 3, so the state prints as empty text and the line ends in "FX, >".
    layer->addNode(node(T::TypeEffects, "FX", 9));
    EXPECT_EQ(root->description(), QStringLiteral("<PLPresetNode 0 Restore Layers, UI>\n"
                                                  "\t<PLPresetNode 1 Layer 1, none>\n"
                                                  "\t\t<PLPresetNode 3 Src, all>\n"
                                                  "\t\t<PLPresetNode 4 FX, >"));
    // Depth counts from the node asked, so layer starts without a tab here although it is indented
    // in root's output.
    EXPECT_EQ(layer->description().left(1), QStringLiteral("<"));
}
