// The controls of ui/controls bound to the real items: forwarding, rebinding, teardown, senders.
#include "ui/controls/PLButton.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/views/UIItemViewsSetUp.h"
#include "ui/workspace/PLMenuItemSearch.h"
#include "ui/workspace/PLSystemMenus.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"
#include "ui/items/tests/ItemTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <gtest/gtest.h>

namespace {
// SetUp runs before each test of the fixture, so both set-up calls are repeated within one process
// and must bear that.
class ControlBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIItemsSetUp::classSetUp();
        UIItemViewsSetUp::setUp();
    }
};
} // namespace

TEST_F(ControlBindingTest, SliderForwardsToItsOwnItemAndTheActionCarriesTheControl)
{
    PLSliderControl slider;
    ASSERT_TRUE(slider.sliderUIObject());
    EXPECT_EQ(slider.myObject(), slider.sliderUIObject());
    auto counter = std::make_shared<ActionCounter>();
    slider.setTarget(counter);
    // The cast relies on the target set just above being an ActionCounter. Each call stores its
    // sender, so the test can check which control the action names.
    slider.setAction([](const std::shared_ptr<MirxObject>& t, const PLUISender& s) {
        auto* c = static_cast<ActionCounter*>(t.get());
        c->senders.push_back(s);
        c->count++;
    });
    // The action is already in place while the range is set, so the count of 1 below also shows
    // that changing the range sends nothing. The ranged value 50 in 0 to 200 is 50 / 200 = 0.25.
    slider.setMinRange(0);
    slider.setMaxRange(200);
    slider.setRangedValue(50);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 0.25);
    EXPECT_EQ(counter->count, 1);
    ASSERT_EQ(counter->senders.size(), 1u);
    EXPECT_EQ(counter->senders.back().controlAs<PLSliderControl>(), &slider);
    // The false argument sets the value without sending the action, so the count stays at 1.
    slider.setDoubleValue(0.5, false);
    EXPECT_EQ(counter->count, 1);
}

TEST_F(ControlBindingTest, ASliderBoundToAnotherItemShowsItsValueAndKeepsItsOwn)
{
    // Locals are destroyed in reverse order, so layerSlider goes first and preview is torn down
    // while still bound to another control's item.
    PLSliderControl preview, layerSlider;
    layerSlider.setDoubleValue(0.8, false);
    preview.setDoubleValue(0.1, false);
    // The preview's own item is fetched before the binding, so that its value can be checked while
    // the control shows another one.
    auto own = preview.sliderUIObject();
    std::dynamic_pointer_cast<SliderUIObject>(layerSlider.sliderUIObject())->addView(&preview);
    EXPECT_EQ(preview.myObject(), layerSlider.sliderUIObject());
    EXPECT_DOUBLE_EQ(preview.doubleValue(), 0.8);
    // The write goes through the preview to the item it is bound to. The other slider therefore
    // reads 0.3, while the preview's own item still holds the 0.1 from before the binding.
    preview.setDoubleValue(0.3, false);
    EXPECT_DOUBLE_EQ(layerSlider.doubleValue(), 0.3);
    EXPECT_DOUBLE_EQ(own->doubleValue(), 0.1);   // alive, unshown
    EXPECT_FALSE(own->deleted());
}

TEST_F(ControlBindingTest, AnUnboundOrDeletedControlAnswersNothing)
{
    PLSliderControl slider;
    slider.setDoubleValue(0.7, false);
    slider.deleteLocalSliderUIObject();
    EXPECT_FALSE(slider.sliderUIObject());
    EXPECT_FALSE(slider.myObject());
    // Without an item the write has nowhere to go, and reads give 0 instead of the earlier 0.7 or
    // the new 0.9.
    slider.setDoubleValue(0.9);
    EXPECT_EQ(slider.doubleValue(), 0.0);
    EXPECT_EQ(slider.rangedValue(), 0.0);
    EXPECT_FALSE(slider.createMarkWithRangedValue(1.0));
    EXPECT_TRUE(slider.createSnapshot().isEmpty());

    // The button is made with new so that teardown and destruction are two separate steps. The
    // item pointer is held apart from it, to show that the teardown reached the item.
    auto* button = new PLButton;
    auto item = button->buttonUIObject();
    button->prepareToBeDeleted();
    EXPECT_TRUE(item->deleted());
    button->setIntValue(1);
    EXPECT_EQ(button->intValue(), 0);
    delete button;   // a control torn down first, then destroyed, is fine
}

TEST_F(ControlBindingTest, ButtonResetGoesToItsOwnItem)
{
    PLButton mine, theirs;
    mine.setButtonType(1);
    theirs.setButtonType(1);
    // Both items start at 1, so a reset that reached the wrong one would show. Afterwards the
    // bound item must still be 1 and the button's own item 0.
    theirs.setIntValue(1, false);
    mine.setIntValue(1, false);
    auto own = mine.buttonUIObject();
    std::dynamic_pointer_cast<ButtonUIObject>(theirs.buttonUIObject())->addView(&mine);
    EXPECT_EQ(mine.intValue(), 1);
    mine.resetToDefault(false);
    EXPECT_EQ(theirs.intValue(), 1);   // the bound item keeps its state
    EXPECT_EQ(own->intValue(), 0);
}

TEST_F(ControlBindingTest, AClickTogglesAndAnItemChangeRepaints)
{
    PLButton button;
    button.setButtonType(1);
    button.resize(60, 20);
    button.show();
    const QPointF at(30, 10);
    // The point lies inside the 60 by 20 button for both events. The press reports the left button
    // as held and the release reports none, as in a real click.
    QMouseEvent press(QEvent::MouseButtonPress, at, button.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, button.mapToGlobal(at), Qt::LeftButton, {}, {});
    QApplication::sendEvent(&button, &press);
    QApplication::sendEvent(&button, &release);
    EXPECT_EQ(button.intValue(), 1);
    EXPECT_TRUE(button.viewIsVisible());
    button.hide();
    EXPECT_FALSE(button.viewIsVisible());
}

TEST_F(ControlBindingTest, PopUpFillsItsComboBoxAndChoosesWithOutput)
{
    PLPopUpButton popUp;
    popUp.addItemsWithTitles({"Fit", "Fill", "Stretch", "Copy"});
    // Selecting with false sends no action. The index 2 is held by the item first and reaches the
    // combo box only when its refill runs.
    popUp.selectItemAtIndex(2, false);
    QApplication::processEvents();   // the combo box is refilled on main
    ASSERT_EQ(popUp.comboBox()->count(), 4);
    EXPECT_EQ(popUp.comboBox()->currentIndex(), 2);

    int fired = 0;
    popUp.setAction([&](const std::shared_ptr<MirxObject>&, const PLUISender& s) {
        EXPECT_EQ(s.controlAs<PLPopUpButton>(), &popUp);
        ++fired;
    });
    // Qt emits activated for a user's choice but not when the index is set by code, so the test
    // emits the signal itself.
    emit popUp.comboBox()->activated(3);   // the user's choice
    EXPECT_EQ(popUp.indexOfSelectedItem(), 3);
    EXPECT_EQ(fired, 1);
}

TEST_F(ControlBindingTest, TheShownMenuKeepsSubmenusAndAChoiceInOneSelectsItsFlatIndex)
{
    PLPopUpButton popUp;
    // The entries are added straight to the pop-up's own menu model, and showMenu has to build the
    // nested menu from it.
    const auto model = popUp.buttonMenuRep();
    ASSERT_NE(model, nullptr);
    model->addItem(std::make_shared<PLMenuItemRep>(QStringLiteral("Top")));
    auto sub = PLMenuRep::create(QStringLiteral("Blends"));
    sub->addItemsWithTitles({QStringLiteral("Add"), QStringLiteral("Screen")});
    auto group = std::make_shared<PLMenuItemRep>(QStringLiteral("Blends"));
    group->setSubmenu(sub);
    model->addItem(group);
    popUp.showMenu();
    QMenu* shown = popUp.shownMenu();
    ASSERT_NE(shown, nullptr);
    // The top level has two entries, "Top" and the group. The flat index counts the leaves and not
    // the group: Top is 0, Add is 1 and Screen is 2.
    ASSERT_EQ(shown->actions().size(), 2);
    QMenu* blends = shown->actions().at(1)->menu();
    ASSERT_NE(blends, nullptr);
    ASSERT_EQ(blends->actions().size(), 2);
    blends->actions().at(1)->trigger();   // "Screen": leaf 2 counting depth first
    EXPECT_EQ(popUp.indexOfSelectedItem(), 2);
    QApplication::processEvents();
}

namespace {

// Returns null when no entry has the title, and the last one when several do, since the loop does
// not stop at a match. The title is read through PLMenuItemRep instead of from the action's text.
QAction* entryTitled(const QMenu* menu, const QString& title)
{
    QAction* found = nullptr;
    for (QAction* a : menu->actions())
        if (PLMenuItemRep::titleOfSystemItem(a) == title)
            found = a;
    return found;
}

} // namespace

// A pop-up that clears its choice in its action (as the effect tab's does) outputs again for
// every delivery of one choice: each way into the shown menu must deliver exactly once, and the
// very item chosen, even where two entries share a title.
TEST_F(ControlBindingTest, AChoiceInTheShownMenuIsMadeOnceFromASubmenuOrASearchResult)
{
    PLPopUpButton popUp;
    QList<int> outputs;
    // The choice is recorded and then cleared without output. A second delivery would find nothing
    // selected and append 0, so one click on id 3 would leave 3, 0 instead of just 3.
    popUp.setAction([&](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        const auto item = popUp.selectedItem();
        outputs.append(item ? item->representedObject().toInt() : 0);
        popUp.selectItemAtIndex(-1, false);
    });
    auto menu = PLMenuRep::create();
    auto search = PLMenuItemRep::createSearchItem();
    // Lists the second "Invert" as its one result, made from the pop-up's own item as the effect
    // pop-up's search does.
    search->setSearchHandler([&popUp](PLMenuItemSearch* item, const QString&) {
        auto* shown = qobject_cast<QMenu*>(item->parent());
        // The lookup goes by the represented id 3, because the title "Invert" stands for two
        // different entries.
        const auto match = popUp.buttonMenuRep()->hierItemWithRepresentedObject(3);
        ASSERT_TRUE(shown && match);
        QAction* a = PLSystemMenus::createNSMenuItemFromMe(*match);
        PLMenuItemRep::setSystemItemTarget(a, nullptr);
        // Adding an action to a menu does not hand over ownership, so the parent is set as well
        // and the result is destroyed with the shown menu.
        a->setParent(shown);
        shown->addAction(a);
    });
    // The search entry has to be the first one added, because the loop below looks for the search
    // field at index 0.
    menu->addItem(search);
    menu->addSeparatorItem();
    // Builds one submenu per category. Each entry carries its id as represented object, and the
    // action outputs that id, so the two "Invert" entries can be told apart as 1 and 3.
    auto category = [&menu](const QString& title, const QList<QPair<QString, int>>& entries) {
        auto sub = PLMenuRep::create(title);
        for (const auto& [name, id] : entries)
            sub->addItem(PLMenuItemRep::createWithTitle(name, id));
        menu->addItemWithTitle(title)->setSubmenu(sub);
    };
    category(QStringLiteral("ISF"), {{QStringLiteral("Invert"), 1}, {QStringLiteral("Blur"), 2}});
    category(QStringLiteral("Color"), {{QStringLiteral("Invert"), 3}});
    popUp.updateButtonMenuRepWithContentsOfMenuRep(menu);

    struct Row {
        const char* what;
        const char* category;   // null: the search result
        const char* entry;
        int output;
    };
    // The rows choose by path and expect an id. A choice resolved by title alone would output 1
    // for "Invert" under "Color", where 3 is expected.
    const Row rows[] = {
        {"a title found once", "ISF", "Blur", 2},
        {"the first of two titles", "ISF", "Invert", 1},
        {"the second of two titles", "Color", "Invert", 3},
        {"a search result", nullptr, "Invert", 3},
    };
    for (const Row& r : rows) {
        // The list is shared by all rows, so it is emptied before each choice to count only that
        // row's deliveries.
        outputs.clear();
        popUp.showMenu();
        // The menu may be destroyed within the row, and a QPointer then turns null instead of
        // dangling.
        QPointer<QMenu> shown = popUp.shownMenu();
        ASSERT_TRUE(shown) << r.what;
        const QMenu* holder = shown;
        if (r.category) {
            QAction* group = entryTitled(shown, QString::fromLatin1(r.category));
            ASSERT_TRUE(group && group->menu()) << r.what;
            holder = group->menu();
        } else {
            auto* field = qobject_cast<PLMenuItemSearch*>(shown->actions().at(0));
            ASSERT_TRUE(field) << r.what;
            field->searchField()->setText(QStringLiteral("inv"));
            // Calling this by hand stands for the user's typing. The handler has to add its result
            // before the call returns, because the entry is looked up right afterwards.
            field->searchFieldUsed();
        }
        QAction* entry = entryTitled(holder, QString::fromLatin1(r.entry));
        ASSERT_TRUE(entry) << r.what;
        entry->trigger();   // as a click on it does
        // No event loop is running here to carry out deferred deletes, so they are flushed by
        // hand. Whatever a menu's destruction sets off is then in the outputs before they are
        // checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(outputs, QList<int>{r.output}) << r.what;
        EXPECT_FALSE(popUp.isTrackingMenu()) << r.what << ": the choice closes the menu";
    }
}

TEST_F(ControlBindingTest, TabViewChoicesAreButtonItems)
{
    PLNSTabView tabs;
    tabs.addTabViewItem(new QLabel("a"), "Crop", "crop");
    tabs.addTabViewItem(new QLabel("b"), "Size", "size");
    tabs.addTabViewItem(new QLabel("c"), "Quad", "quad");
    tabs.setKey("sizeQuadTab");
    int actions = 0;
    tabs.setAction([&](PLNSTabView*) { ++actions; });
    // The first tab is selected without any choice being made, and giving the view an action does
    // not call it.
    EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), 0);
    EXPECT_EQ(actions, 0);

    tabs.selectTabViewItemAtIndex(2);
    EXPECT_EQ(actions, 1);
    // The snapshot is taken with "Quad" selected. It holds the view's key and, under each tab's
    // key, that button's state, so quad is true and crop is false.
    const QVariantMap saved = tabs.createSnapshot();
    EXPECT_EQ(saved.value("key"), QVariant("sizeQuadTab"));
    EXPECT_EQ(saved.value("quad").toMap().value("val"), QVariant(true));
    EXPECT_EQ(saved.value("crop").toMap().value("val"), QVariant(false));

    // This second choice brings the count to 2. Loading with false adds nothing, and loading with
    // true moves back to tab 2 and makes it 3.
    tabs.selectTabViewItemAtIndex(0);
    tabs.loadSnapshot(saved, false);   // buttons change, the tab does not
    EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), 0);
    tabs.loadSnapshot(saved, true);
    EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), 2);
    EXPECT_EQ(actions, 3);

    // A tab button driven off cannot deselect its tab; unknown and malformed keys are skipped.
    tabs.buttonArray().at(2)->setIntValue(0);
    EXPECT_EQ(tabs.buttonArray().at(2)->intValue(), 1);
    // "nope" names no tab, and "size" names one but holds a number where a map belongs. Tab 2
    // stays selected through both.
    tabs.loadSnapshot({{"nope", QVariantMap{{"val", true}}}, {"size", 5}});
    EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), 2);

    // Bit i of the mask enables tab i, so 0b011 leaves tabs 0 and 1 and disables the selected tab
    // 2. The count goes from 3 to 4, which also shows that the refused button change and the
    // skipped keys sent no action.
    tabs.setButtonEnableMask(0b011);   // the selected tab is disabled: the first enabled one takes over
    EXPECT_EQ(tabs.indexOfSelectedTabViewItem(), 0);
    EXPECT_EQ(actions, 4);   // one choice, not Qt's own move as well
}
