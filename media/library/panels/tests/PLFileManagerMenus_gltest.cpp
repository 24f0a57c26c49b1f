// The system menus of media nodes.
#include "media/library/panels/PLFileManagerMenus.h"
#include "media/library/tests/PLFakeFileKinds.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

// Follows one folder through the three ways to make a menu: without targets, with a target and
// action, and from paths. The unique_ptrs own the menus, so the submenu and action pointers taken
// from them are valid only while those live.
TEST(PLFileManagerMenusTest, MenusCarryPathsAndDropTargetsUnlessAsked)
{
    ensureFakeKinds();
    auto folder = PLFakeFolder::make("Box");
    auto a = PLFakeFile::make();
    a->setFileName("A");
    folder->add(a);
    // An empty file takes a place in the folder and becomes a separator in the submenu.
    folder->add(PLFile::createEmptyFile());
    auto target = std::make_shared<MirxObject>();
    PLMenuAction action = [](const std::shared_ptr<MirxObject>&, const PLMenuSender&) {};

    // Depth 2 reaches the folder's children, hence one item with a submenu of two.
    std::unique_ptr<QMenu> plain(PLFileManagerMenus::menuForFiles({folder}, 2));
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->actions().size(), 1);
    QMenu* sub = plain->actions().first()->menu();
    ASSERT_TRUE(sub);
    ASSERT_EQ(sub->actions().size(), 2);
    EXPECT_EQ(PLMenuItemRep::titleOfSystemItem(sub->actions().at(0)), "A");
    EXPECT_EQ(sub->actions().at(0)->data().toString(), a->filePath());
    EXPECT_TRUE(sub->actions().at(1)->isSeparator());
    EXPECT_FALSE(PLMenuItemRep::systemItemAction(sub->actions().at(0)));

    std::unique_ptr<QMenu> kept(PLFileManagerMenus::menuForFiles({folder}, 2, nullptr, target, action));
    QAction* item = kept->actions().first()->menu()->actions().first();
    EXPECT_EQ(PLMenuItemRep::systemItemTarget(item), target);
    EXPECT_TRUE(PLMenuItemRep::systemItemAction(item));

    // The second path has no node, so one item remains.
    std::unique_ptr<QMenu> byPath(PLFileManagerMenus::menuForPaths({a->filePath(), "mirx:/nothing-here"}));
    ASSERT_EQ(byPath->actions().size(), 1);
    EXPECT_EQ(PLMenuItemRep::titleOfSystemItem(byPath->actions().first()), "A");
}
