/*
 * Builds a small address space, makes menus from it and compares them as lines of text. The
 * fixture's tree holds one example of each special case: a node with both a type and children, a
 * hidden branch, an empty container and a name with an ampersand. The last test triggers an item
 * directly to check when the action runs.
 */
#include "ui/workspace/OSCAddressSpaceMenu.h"

#include <QAction>
#include <QMenu>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The menu as text, one line per entry: "name=address" for items, "name>" then its entries
// indented for submenus, "-" for separators.
void describe(const QMenu* menu, QStringList& out, const QString& indent = {})
{
    for (QAction* a : menu->actions()) {
        // Checked before menu(), since a separator has neither a submenu nor an address to print.
        if (a->isSeparator())
            out.append(indent + QStringLiteral("-"));
        else if (a->menu()) {
            out.append(indent + a->text() + QStringLiteral(">"));
            describe(a->menu(), out, indent + QStringLiteral("  "));
        } else
            out.append(indent + a->text() + QLatin1Char('=') + a->data().toString());
    }
}

QStringList describe(const QMenu* menu)
{
    QStringList out;
    describe(menu, out);
    return out;
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Passing true creates the node along with any parents it lacks, so /Layers and /Layers/A
        // exist without being set up by name.
        auto make = [&](const char* a, int type) { space->findNodeForAddress(a, true)->setNodeType(type); };
        make("/Layers/A/Opacity", OSCNodeTypeFloat);
        make("/Layers/A/Time", OSCNodeTypeFloat);
        // Has a type of its own and gets two children below, so it can be both an item and a
        // submenu.
        make("/Pad/XY", OSCNodeType2DPoint);
        make("/Pad/XY/X", OSCNodeTypeFloat);
        make("/Pad/XY/Y", OSCNodeTypeFloat);
        make("/R&B", OSCNodeTypeFloat);
        make("/Hidden/Deep", OSCNodeTypeFloat);
        // Only the parent is marked. Deep is not hidden itself and must vanish because its parent
        // is skipped.
        space->findNodeForAddress("/Hidden")->setHiddenInMenu(true);
        // Neither choosable nor a parent of anything choosable, so it should leave no trace in the
        // menus.
        space->findNodeForAddress("/Empty", true)->setNodeType(OSCNodeDirectory);
    }
    OSCAddressSpace::Ptr space = OSCAddressSpace::createWithName();
};

TEST_F(MenuTest, MenuOfTheTreeLeavesOutHiddenNodesAndContainers)
{
    // The space itself serves as the root node. No target and an empty action are accepted, and
    // the unique_ptr frees the menu, which the caller owns.
    std::unique_ptr<QMenu> menu(OSCAddressSpaceMenu::makeMenuForNode(space, nullptr, {}));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(describe(menu.get()), (QStringList{
                                        "Layers>",
                                        "  A>",
                                        "    Opacity=/Layers/A/Opacity",
                                        "    Time=/Layers/A/Time",
                                        "Pad>",
                                        "  XY>",
                                        "    XY=/Pad/XY",   // a point is chosen as a whole, or by axis
                                        "    -",
                                        "    X=/Pad/XY/X",
                                        "    Y=/Pad/XY/Y",
                                        "R&&B=/R&B",
                                    }));
}

TEST_F(MenuTest, MenuOfOneTypeShowsOnlyTheWayToThoseNodes)
{
    std::unique_ptr<QMenu> points(OSCAddressSpaceMenu::makeMenuForNode(space, QList<int>{OSCNodeType2DPoint}, nullptr, {}));
    ASSERT_NE(points, nullptr);
    // X and Y are floats and drop out, which leaves XY without entries below it; it therefore
    // appears as a plain item and not as a submenu.
    EXPECT_EQ(describe(points.get()), (QStringList{"Pad>", "  XY=/Pad/XY"}));

    // No node in the fixture has this type, so even the containers disappear. The result is an
    // empty menu, not nullptr.
    std::unique_ptr<QMenu> colours(OSCAddressSpaceMenu::makeMenuForNode(space, QList<int>{4}, nullptr, {}));
    ASSERT_NE(colours, nullptr);
    EXPECT_TRUE(colours->actions().isEmpty());

    std::unique_ptr<QMenu> sub(OSCAddressSpaceMenu::makeMenuForNode(space->findNodeForAddress("/Layers/A"), nullptr, {}));
    // The node asked for is only the menu's title, so its children stand at the top level with no
    // "A>" line.
    EXPECT_EQ(describe(sub.get()), (QStringList{"Opacity=/Layers/A/Opacity", "Time=/Layers/A/Time"}));
    EXPECT_EQ(OSCAddressSpaceMenu::makeMenuForNode(nullptr, nullptr, {}), nullptr);
}

TEST_F(MenuTest, ChoosingAnItemCallsTheActionWhileTheTargetLives)
{
    QStringList chosen;
    auto target = std::make_unique<QObject>();
    std::unique_ptr<QMenu> menu(OSCAddressSpaceMenu::makeMenuForNode(
        space, QList<int>{OSCNodeTypeFloat}, target.get(), [&](QAction* item) { chosen.append(item->data().toString()); }));
    ASSERT_NE(menu, nullptr);
    QAction* time = nullptr;
    // A lambda cannot call itself by name here, so it is handed to itself as self to descend into
    // submenus.
    const auto find = [&](const QMenu* m, const auto& self) -> void {
        for (QAction* a : m->actions()) {
            if (a->menu())
                self(a->menu(), self);
            else if (a->data().toString() == QLatin1String("/Layers/A/Time"))
                time = a;
        }
    };
    find(menu.get(), find);
    // An ASSERT, since the next line would otherwise use a null pointer.
    ASSERT_NE(time, nullptr);
    time->trigger();
    EXPECT_EQ(chosen, QStringList{"/Layers/A/Time"});
    // The target is the connection's context object, and Qt drops the connection when it is
    // destroyed. The menu and its item live on, so triggering the item again is still valid.
    target.reset();
    time->trigger();   // the target is gone: nothing is called
    EXPECT_EQ(chosen.size(), 1);
}

} // namespace
