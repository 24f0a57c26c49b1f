/*
 * Drives a pop-up button item without a view, over a menu built anew for each test: "Offscreen" at
 * index 0, "  Center" at 1, a separator at 2 and "Onscreen" at 3. An attached ActionCounter counts
 * the actions fired, so the tests check both what is selected and whether the change was
 * announced. They take the selection through direct calls, a change of menu, a snapshot round trip
 * and a value arriving at a float receiver.
 */
#include "ui/items/PopUpButtonUIObject.h"

#include "ui/workspace/PLMenuItemRep.h"

#include "control/routing/FloatNodeReceiver.h"
#include "tests/ItemTestSupport.h"

#include <gtest/gtest.h>

namespace {
class PopUpButtonUIObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Attached before the menu is filled, so an action fired by adding items would show up in
        // the counts expected later.
        counter->attach(*popUp, counter);
        popUp->addItemWithTitle("Offscreen", 10);
        popUp->addItemWithTitle("  Center", 11);
        // The separator takes an index of its own, which is why "Onscreen" is at 3 and
        // numberOfItems() is 4.
        popUp->addSeparatorItem();
        popUp->addItemWithTitle("Onscreen", 12);
    }
    void TearDown() override { popUp->prepareToBeDeleted(); }

    std::shared_ptr<PopUpButtonUIObject> popUp = PopUpButtonUIObject::create();
    std::shared_ptr<ActionCounter> counter = std::make_shared<ActionCounter>();
};
} // namespace

TEST_F(PopUpButtonUIObjectTest, SelectionByIndexTitleAndItem)
{
    // Filling the menu selects nothing: the index stays -1 and the title reads "-".
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
    EXPECT_EQ(popUp->titleOfSelectedItem(), "-");
    EXPECT_TRUE(popUp->defaultState());
    EXPECT_EQ(popUp->numberOfItems(), 4);

    popUp->selectItemAtIndex(1);
    EXPECT_EQ(counter->count, 1);
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Center");   // without its leading spaces
    EXPECT_EQ(popUp->lastSelectedItemName(), "  Center");
    EXPECT_EQ(popUp->selectedItem()->representedObject(), QVariant(11));

    // A separator, an index past the end and an unknown title change nothing and fire nothing.
    popUp->selectItemAtIndex(2);
    popUp->selectItemAtIndex(9);
    popUp->selectItemAtIndex(-7);
    popUp->selectItemWithTitle("Nowhere");
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
    EXPECT_EQ(counter->count, 1);

    // Passing false selects silently: the index moves to 3 while the count stays at 1.
    popUp->selectItemWithTitle("Onscreen", false);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 3);
    EXPECT_EQ(counter->count, 1);
    popUp->selectItem(popUp->itemAtIndex(0));
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
    // Leaf titles keep their leading spaces, unlike titleOfSelectedItem(), and a separator appears
    // as an empty string.
    EXPECT_EQ(popUp->leafTitles(), (QStringList{"Offscreen", "  Center", "", "Onscreen"}));
}

TEST_F(PopUpButtonUIObjectTest, NewContentsKeepTheSelectionByTitle)
{
    popUp->selectItemWithTitle("Onscreen", false);
    auto menu = PLMenuRep::create();
    menu->addItemWithTitle("Fit");
    menu->addItemWithTitle("Onscreen");
    // The selection follows the title and not the index: "Onscreen" was at 3 and is found again at
    // 1.
    popUp->updateButtonMenuRepWithContentsOfMenuRep(menu);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
    EXPECT_EQ(menu->numberOfItems(), 2);   // the source menu keeps its items

    auto other = PLMenuRep::create();
    other->addItemWithTitle("Fill");
    // No title matches here, so the selection falls back to -1. The count of 0 below covers both
    // replacements.
    popUp->updateButtonMenuRepWithContentsOfMenuRep(other);
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
    EXPECT_EQ(counter->count, 0);

    // A categorised menu keeps its categories: the submenus are copied, not shared.
    auto sub = PLMenuRep::create();
    sub->addItemWithTitle("Add");
    sub->addItemWithTitle("Screen");
    auto group = std::make_shared<PLMenuItemRep>(QStringLiteral("Blends"));
    group->setSubmenu(sub);
    auto categorised = PLMenuRep::create();
    categorised->addItem(group);
    popUp->updateButtonMenuRepWithContentsOfMenuRep(categorised);
    ASSERT_EQ(popUp->buttonMenuRep()->numberOfItems(), 1);
    const auto copied = popUp->buttonMenuRep()->itemAtIndex(0)->submenu();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, sub);
    EXPECT_EQ(copied->numberOfItems(), 2);
    // The group's own title, "Blends", is missing from the list because an item with a submenu is
    // not a leaf.
    EXPECT_EQ(popUp->leafTitles(), (QStringList{"Add", "Screen"}));
}

TEST_F(PopUpButtonUIObjectTest, SnapshotStoresTheSelectedName)
{
    popUp->selectItemAtIndex(3, false);
    const QVariantMap saved = popUp->createSnapshot();
    EXPECT_EQ(saved, (QVariantMap{{"selectedItemName", "Onscreen"}}));
    EXPECT_FALSE(popUp->defaultState());

    // Clears the selection first; otherwise index 3 would still be selected and the load would
    // prove nothing.
    popUp->resetToDefault(false);
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
    popUp->loadSnapshot(saved, false);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 3);
    EXPECT_EQ(popUp->createSnapshot(), saved);
    // A name the menu lacks, or of the wrong type, leaves the selection.
    popUp->loadSnapshot({{"selectedItemName", "Gone"}});
    popUp->loadSnapshot({{"selectedItemName", 3}});
    EXPECT_EQ(popUp->indexOfSelectedItem(), 3);
    EXPECT_EQ(counter->count, 0);
}

TEST_F(PopUpButtonUIObjectTest, AFloatReceiverChoosesByPosition)
{
    // A silent start at index 0, so the count of 1 below comes from the received value alone.
    popUp->selectItemAtIndex(0, false);
    auto r = popUp->createNewReceiver();
    ASSERT_TRUE(std::dynamic_pointer_cast<FloatNodeReceiver>(r));
    auto* link = dynamic_cast<FloatReceiverDelegateProtocol*>(std::dynamic_pointer_cast<FloatNodeReceiver>(r)->floatDelegate().get());
    ASSERT_TRUE(link);
    // Calls the receiver's delegate directly, with a null receiver. Of four entries, 0.99 has to
    // choose the last, index 3.
    link->floatReceiverValueReceived(nullptr, 0.99);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 3);
    EXPECT_EQ(counter->count, 1);
    link->floatReceiverValueReceived(nullptr, 0.6);   // the separator's slot chooses nothing
    EXPECT_EQ(popUp->indexOfSelectedItem(), 3);
}
