#include "ui/items/popup/PopUpButtonUIObject.h"

#include "ui/workspace/PLMenuItemRep.h"

#include "control/routing/FloatNodeReceiver.h"
#include "tests/ItemTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
class PopUpButtonUIObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        counter->attach(*popUp, counter);
        popUp->addItemWithTitle("Offscreen", 10);
        popUp->addItemWithTitle("  Center", 11);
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
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
    EXPECT_EQ(popUp->titleOfSelectedItem(), "-");
    EXPECT_TRUE(popUp->defaultState());
    EXPECT_EQ(popUp->numberOfItems(), 4);

    popUp->selectItemAtIndex(1);
    EXPECT_EQ(counter->count, 1);
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Center");   // without its leading spaces
    EXPECT_EQ(popUp->lastSelectedItemName(), "  Center");
    EXPECT_EQ(popUp->selectedItem()->representedObject(), QVariant(11));

    // A separator is no choice; what is not there (an index out of range, an unknown title, an
    // item of another menu) clears the selection without firing.
    struct Case {
        const char* what;
        std::function<void()> select;
        qint64 index;   // afterwards, from a selection of 1
    };
    const Case cases[] = {
        {"separator", [&] { popUp->selectItemAtIndex(2); }, 1},
        {"past the end", [&] { popUp->selectItemAtIndex(9); }, -1},
        {"negative", [&] { popUp->selectItemAtIndex(-7); }, -1},
        {"unknown title", [&] { popUp->selectItemWithTitle("Nowhere"); }, -1},
        {"foreign item", [&] { popUp->selectItem(PLMenuItemRep::createWithTitle("Center", QVariant())); }, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        popUp->selectItemAtIndex(1, false);
        c.select();
        EXPECT_EQ(popUp->indexOfSelectedItem(), c.index);
        EXPECT_EQ(popUp->titleOfSelectedItem(), c.index < 0 ? QStringLiteral("-") : QStringLiteral("Center"));
        EXPECT_EQ(counter->count, 1);
    }

    popUp->selectItemWithTitle("Onscreen", false);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 3);
    EXPECT_EQ(counter->count, 1);
    popUp->selectItem(popUp->itemAtIndex(0));
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
    EXPECT_EQ(popUp->leafTitles(), (QStringList{"Offscreen", "  Center", "", "Onscreen"}));
}

TEST_F(PopUpButtonUIObjectTest, NewContentsKeepTheSelectionByTitle)
{
    popUp->selectItemWithTitle("Onscreen", false);
    auto menu = PLMenuRep::create();
    menu->addItemWithTitle("Fit");
    menu->addItemWithTitle("Onscreen");
    popUp->updateButtonMenuRepWithContentsOfMenuRep(menu);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
    EXPECT_EQ(menu->numberOfItems(), 2);   // the source menu keeps its items

    auto other = PLMenuRep::create();
    other->addItemWithTitle("Fill");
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
    EXPECT_EQ(popUp->leafTitles(), (QStringList{"Add", "Screen"}));
}

TEST_F(PopUpButtonUIObjectTest, SnapshotStoresTheSelectedName)
{
    popUp->selectItemAtIndex(3, false);
    const QVariantMap saved = popUp->createSnapshot();
    EXPECT_EQ(saved, (QVariantMap{{"selectedItemName", "Onscreen"}}));
    EXPECT_FALSE(popUp->defaultState());

    popUp->resetToDefault(false);
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
    popUp->loadSnapshot(saved, false);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 3);
    EXPECT_EQ(popUp->createSnapshot(), saved);
    // No name, or one of the wrong type, keeps the selection; a name the menu lacks clears it.
    // Loading the selected name again outputs nothing.
    popUp->loadSnapshot(saved);
    popUp->loadSnapshot({});
    popUp->loadSnapshot({{"selectedItemName", 3}});
    EXPECT_EQ(popUp->indexOfSelectedItem(), 3);
    popUp->loadSnapshot({{"selectedItemName", "Gone"}});
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
    EXPECT_EQ(counter->count, 0);

    // Echo velocities: only when not the defaults; an absent key means the default.
    popUp->loadSnapshot({{"echNOn", 100}});
    EXPECT_EQ(popUp->createSnapshot(), (QVariantMap{{"echNOn", 100}}));
    popUp->loadSnapshot({});
    EXPECT_EQ(popUp->echoNoteOnVel(), 127);

    EXPECT_TRUE(PopUpButtonUIObject::convertOldFormatItemName(QString()).isEmpty());
    const QVariantMap old = PopUpButtonUIObject::convertOldFormatItemName("Onscreen");
    EXPECT_EQ(old.value("selectedItemName"), QVariant("Onscreen"));
    EXPECT_EQ(old.value("indexReceiver").toMap().value("norm"), QVariant(false));
    EXPECT_EQ(old.value("floatPosReceiver").toMap().value("src"), QVariant("/<No Src Chosen>"));
}

TEST_F(PopUpButtonUIObjectTest, AFloatReceiverChoosesByPosition)
{
    popUp->selectItemAtIndex(0, false);
    auto r = popUp->createNewReceiver();
    ASSERT_TRUE(std::dynamic_pointer_cast<FloatNodeReceiver>(r));
    auto* link = dynamic_cast<FloatReceiverDelegateProtocol*>(std::dynamic_pointer_cast<FloatNodeReceiver>(r)->floatDelegate().get());
    ASSERT_TRUE(link);
    link->floatReceiverValueReceived(nullptr, 0.99);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 3);
    EXPECT_EQ(counter->count, 1);
    link->floatReceiverValueReceived(nullptr, 0.6);   // the separator's slot chooses nothing
    EXPECT_EQ(popUp->indexOfSelectedItem(), 3);
}
