/*
 * Drives real pop-ups through their public calls, their navigation receivers and the receivers of
 * single menu items, and checks the flat leaf index, the title shown and how often the action
 * fired. The fixture supplies a small mixed menu and an action counter, while the helpers further
 * down build other menus from short strings and bind receivers to leaves. Many tests walk a table
 * of cases, and in some of them a row builds on the state left by the row before, so the order of
 * rows matters. Pop-ups made inside a test are torn down there, the fixture's own in TearDown.
 */
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/popup/PUBChoiceOutput.h"

#include "ui/workspace/models/PLMenuItemRep.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/DMXSender.h"
#include "control/routing/DataSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/StringNodeReceiver.h"
#include "platform/testing/PLLogCapture.h"
#include "tests/ItemTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
// Each test starts with nothing selected and four leaves: Offscreen at 0, Center at 1, the
// separator at 2 and Onscreen at 3. The separator takes up an index although it cannot be chosen,
// which is why Onscreen is 3 and not 2.
class PopUpButtonUIObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter is attached before anything is chosen, so its count covers the whole test.
        counter->attach(*popUp, counter);
        popUp->addItemWithTitle("Offscreen", 10);
        // The two leading blanks are deliberate: they make the full title differ from the one
        // shown.
        popUp->addItemWithTitle("  Center", 11);
        popUp->addSeparatorItem();
        popUp->addItemWithTitle("Onscreen", 12);
    }
    // Some tests tear the pop-up down themselves, so this can be the second call on it; the last
    // test in the file checks that a repeat does nothing.
    void TearDown() override { popUp->prepareToBeDeleted(); }

    // GoogleTest builds a new fixture for each test, so neither a selection nor a count carries
    // over from one test to the next.
    std::shared_ptr<PopUpButtonUIObject> popUp = PopUpButtonUIObject::create();
    std::shared_ptr<ActionCounter> counter = std::make_shared<ActionCounter>();
};
} // namespace

TEST_F(PopUpButtonUIObjectTest, SelectionByIndexTitleAndItem)
{
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
    // The dash is what the title reads as while the index is -1.
    EXPECT_EQ(popUp->titleOfSelectedItem(), "-");
    EXPECT_TRUE(popUp->defaultState());
    EXPECT_EQ(popUp->numberOfItems(), 4);

    // Output is on by default, so this choice fires the one action that the count of 1 stands for
    // in the rest of the test.
    popUp->selectItemAtIndex(1);
    EXPECT_EQ(counter->count, 1);
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Center");   // without its leading spaces
    EXPECT_EQ(popUp->lastSelectedItemName(), "  Center");
    EXPECT_EQ(popUp->selectedItem()->representedObject(), QVariant(11));

    // A separator is no choice; what is not there (an index out of range, an unknown title)
    // clears the selection without firing. An item of another menu stands for the leaf of its
    // title (leading blanks aside), or for nothing, which changes nothing.
    struct Case {
        // Goes into the failure trace, so that a failing row can be told from the others.
        const char* what;
        std::function<void()> select;
        qint64 index;   // afterwards, from a selection of 1
    };
    const Case cases[] = {
        {"separator", [&] { popUp->selectItemAtIndex(2); }, 1},
        {"past the end", [&] { popUp->selectItemAtIndex(9); }, -1},
        {"negative", [&] { popUp->selectItemAtIndex(-7); }, -1},
        {"unknown title", [&] { popUp->selectItemWithTitle("Nowhere"); }, -1},
        {"foreign item of a known title", [&] { popUp->selectItem(PLMenuItemRep::createWithTitle("Center", QVariant())); }, 1},
        {"foreign item of an unknown title", [&] { popUp->selectItem(PLMenuItemRep::createWithTitle("Nowhere", QVariant())); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the selection back to Center without output, since some rows clear it. The count
        // therefore stays at 1 unless the row itself fires.
        popUp->selectItemAtIndex(1, false);
        c.select();
        EXPECT_EQ(popUp->indexOfSelectedItem(), c.index);
        // The rows end at either -1 or 1, so the dash and Center are the only titles possible
        // here.
        EXPECT_EQ(popUp->titleOfSelectedItem(), c.index < 0 ? QStringLiteral("-") : QStringLiteral("Center"));
        // The foreign Center item resolves to the leaf already selected, so even that row, with
        // output on, fires nothing.
        EXPECT_EQ(counter->count, 1);
    }

    popUp->selectItemWithTitle("Onscreen", false);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 3);
    EXPECT_EQ(counter->count, 1);
    popUp->selectItem(popUp->itemAtIndex(0));
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
    // The full titles come back with their leading blanks, and the separator holds its place as an
    // empty string, so positions in the list match leaf indexes.
    EXPECT_EQ(popUp->leafTitles(), (QStringList{"Offscreen", "  Center", "", "Onscreen"}));
}

TEST_F(PopUpButtonUIObjectTest, NewContentsKeepTheSelectionByTitle)
{
    // Onscreen sits at 3 in the fixture's menu and at 1 in the new one, so a selection kept by
    // number rather than by title would show up.
    popUp->selectItemWithTitle("Onscreen", false);
    auto menu = PLMenuRep::create();
    menu->addItemWithTitle("Fit");
    menu->addItemWithTitle("Onscreen");
    popUp->updateButtonMenuRepWithContentsOfMenuRep(menu);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
    EXPECT_EQ(menu->numberOfItems(), 2);   // the source menu keeps its items

    auto other = PLMenuRep::create();
    other->addItemWithTitle("Fill");
    // The new menu has no Onscreen, so the selection has nothing to follow and clears.
    popUp->updateButtonMenuRepWithContentsOfMenuRep(other);
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
    // Neither the move from 3 to 1 nor the clearing fired the action.
    EXPECT_EQ(counter->count, 0);

    // A categorised menu keeps its categories: the submenus are copied, not shared.
    auto sub = PLMenuRep::create();
    sub->addItemWithTitle("Add");
    sub->addItemWithTitle("Screen");
    auto group = std::make_shared<PLMenuItemRep>(QStringLiteral("Blends"));
    // An item becomes a group by carrying a submenu; it then counts as an entry of its menu but
    // not as a leaf.
    group->setSubmenu(sub);
    auto categorised = PLMenuRep::create();
    categorised->addItem(group);
    popUp->updateButtonMenuRepWithContentsOfMenuRep(categorised);
    // The menu model counts top-level entries, here the one group, whereas the pop-up lists the
    // two leaves inside it. The test stops here on failure because the next line uses entry 0
    // unchecked.
    ASSERT_EQ(popUp->buttonMenuRep()->numberOfItems(), 1);
    const auto copied = popUp->buttonMenuRep()->itemAtIndex(0)->submenu();
    ASSERT_NE(copied, nullptr);
    // A separate submenu object means that a later change to the source's list does not reach the
    // pop-up.
    EXPECT_NE(copied, sub);
    EXPECT_EQ(copied->numberOfItems(), 2);
    EXPECT_EQ(popUp->leafTitles(), (QStringList{"Add", "Screen"}));
}

TEST_F(PopUpButtonUIObjectTest, SnapshotStoresTheSelectedName)
{
    popUp->selectItemAtIndex(3, false);
    const QVariantMap saved = popUp->createSnapshot();
    // Comparing the whole map also shows that nothing at its default is written: no receiver keys
    // and no echo velocities.
    EXPECT_EQ(saved, (QVariantMap{{"selectedItemName", "Onscreen"}}));
    EXPECT_FALSE(popUp->defaultState());

    // The selection is cleared first, so that the 3 found after loading can only have come from
    // the snapshot.
    popUp->resetToDefault(false);
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
    popUp->loadSnapshot(saved, false);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 3);
    EXPECT_EQ(popUp->createSnapshot(), saved);
    // No name, or one of the wrong type, keeps the selection; a name the menu lacks clears it.
    // Loading the selected name again outputs nothing.
    popUp->loadSnapshot(saved);
    popUp->loadSnapshot({});
    // The number is not turned into text: as "3" it would be a title the menu lacks and would
    // clear the selection.
    popUp->loadSnapshot({{"selectedItemName", 3}});
    EXPECT_EQ(popUp->indexOfSelectedItem(), 3);
    popUp->loadSnapshot({{"selectedItemName", "Gone"}});
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
    // The loads just above ran with output on, so this covers the repeated name, the missing name
    // and the clearing at once.
    EXPECT_EQ(counter->count, 0);

    // Echo velocities: only when not the defaults; an absent key means the default.
    popUp->loadSnapshot({{"echNOn", 100}});
    // The selection was cleared just before, so the echo key stands alone in the map.
    EXPECT_EQ(popUp->createSnapshot(), (QVariantMap{{"echNOn", 100}}));
    // An absent velocity goes back to 127, unlike an absent name, which leaves the selection
    // alone.
    popUp->loadSnapshot({});
    EXPECT_EQ(popUp->echoNoteOnVel(), 127);

    EXPECT_TRUE(PopUpButtonUIObject::convertOldFormatItemName(QString()).isEmpty());
    // The converted map holds more than the name: it also has entries for navigation receivers,
    // two of which are sampled below.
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
    // The value is handed to the receiver's delegate directly, so the test needs no message
    // routing.
    auto* link = dynamic_cast<FloatReceiverDelegateProtocol*>(std::dynamic_pointer_cast<FloatNodeReceiver>(r)->floatDelegate().get());
    ASSERT_TRUE(link);
    // With four leaves, 0.99 falls on the last one, index 3, and 0.6 below falls on index 2, the
    // separator. The receiver argument is null because only the position matters here.
    link->floatReceiverValueReceived(nullptr, 0.99);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 3);
    EXPECT_EQ(counter->count, 1);
    link->floatReceiverValueReceived(nullptr, 0.6);   // the separator's slot chooses nothing
    EXPECT_EQ(popUp->indexOfSelectedItem(), 3);
}

namespace {
// A menu of plain titles; a title "G:a,b" is a group G holding leaves a and b.
std::shared_ptr<PLMenuRep> menuOf(const QStringList& titles)
{
    auto menu = PLMenuRep::create();
    for (const QString& t : titles) {
        // A title without a colon becomes a plain leaf at the top level.
        if (!t.contains(':')) {
            menu->addItemWithTitle(t);
            continue;
        }
        auto sub = PLMenuRep::create();
        // Everything after the first colon is split at the commas, so "G:g1,g2" gives the leaves
        // g1 and g2, and the part before the colon names the group.
        for (const QString& leaf : t.section(':', 1).split(','))
            sub->addItemWithTitle(leaf);
        auto group = PLMenuItemRep::createWithTitle(t.section(':', 0, 0));
        group->setSubmenu(sub);
        menu->addItem(group);
    }
    return menu;
}

// Looks through the submenus too. The result is null when no item is found or when it is not a
// PUBMenuItem, so a caller that uses it unchecked must name a leaf that is there.
std::shared_ptr<PUBMenuItem> leafNamed(PopUpButtonUIObject& p, const QString& title)
{
    return std::dynamic_pointer_cast<PUBMenuItem>(p.buttonMenuRep()->hierSingleItemWithTitle(title));
}

// Gives the leaf a receiver that is not at its default state.
std::shared_ptr<BoolNodeReceiver> bindLeaf(PopUpButtonUIObject& p, const QString& title, const QString& src)
{
    // The leaf must exist, as the result is used unchecked. The source string set next is what
    // takes the receiver off its default state, and so gets it into a local snapshot.
    auto r = leafNamed(p, title)->createReceiver();
    r->setSrcString(src);
    return r;
}
}   // namespace

TEST_F(PopUpButtonUIObjectTest, NavigationReceiversChoose)
{
    // Five plain leaves, indexes 0 to 4, replace the fixture's menu, so no separator can swallow a
    // step.
    popUp->updateButtonMenuRepWithContentsOfMenuRep(menuOf({"A", "B", "C", "D", "E"}));
    auto nav = popUp->navigation();
    struct Case {
        const char* what;
        qint64 from;   // -1 none
        std::function<void()> input;
        qint64 index;
    };
    // Steps wrap at both ends: up from 0 gives 4 and down from 4 gives 0. With nothing selected,
    // up enters at the last leaf and down at the first. An index value loses its fraction, 2.7
    // giving 2, and is held within the list, so -3 gives 0 and 99 gives 4.
    const Case cases[] = {
        {"up from none", -1, [&] { nav->boolReceiverToggleReceived(popUp->moveUpReceiver().get()); }, 4},
        {"up from the first", 0, [&] { nav->boolReceiverToggleReceived(popUp->moveUpReceiver().get()); }, 4},
        {"down from none", -1, [&] { nav->boolReceiverValueReceived(popUp->moveDownReceiver().get(), true); }, 0},
        {"down from the last", 4, [&] { nav->boolReceiverToggleReceived(popUp->moveDownReceiver().get()); }, 0},
        {"float 1.0", 0, [&] { nav->floatReceiverValueReceived(popUp->floatPosReceiver().get(), 1.0); }, 4},
        {"index 2.7", 0, [&] { nav->floatReceiverValueReceived(popUp->indexReceiver().get(), 2.7); }, 2},
        {"index -3", 3, [&] { nav->floatReceiverValueReceived(popUp->indexReceiver().get(), -3); }, 0},
        {"index 99", 0, [&] { nav->floatReceiverValueReceived(popUp->indexReceiver().get(), 99); }, 4},
        {"name", 0, [&] { nav->stringReceiverValueReceived(popUp->itemNameReceiver().get(), "D"); }, 3},
        {"unknown name clears", 2, [&] { nav->stringReceiverValueReceived(popUp->itemNameReceiver().get(), "Z"); }, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A start of -1 is out of range and so clears the selection, which is how the rows that
        // begin from none are set up.
        popUp->selectItemAtIndex(c.from, false);
        // Read after the starting point is set, so that only the input's own firings are counted.
        const int before = counter->count;
        c.input();
        EXPECT_EQ(popUp->indexOfSelectedItem(), c.index);
        // A changed choice fires once; clearing never fires.
        EXPECT_EQ(counter->count - before, c.index >= 0 && c.index != c.from ? 1 : 0);
    }
    // Random always lands in the list; the same title again fires nothing.
    for (int i = 0; i < 20; ++i) {
        // The result cannot be predicted, so twenty draws are checked for range only.
        nav->boolReceiverToggleReceived(popUp->randomReceiver().get());
        EXPECT_GE(popUp->indexOfSelectedItem(), 0);
        EXPECT_LT(popUp->indexOfSelectedItem(), 5);
    }
    popUp->selectItemAtIndex(1);
    // Read after the choice because the number of firings up to here depends on where the random
    // draws landed.
    const int before = counter->count;
    popUp->selectItemWithTitle("B");
    // The name receiver and the direct call must agree that B, already selected, is no change.
    nav->stringReceiverValueReceived(popUp->itemNameReceiver().get(), "B");
    EXPECT_EQ(counter->count, before);

    // An empty menu: every input clears.
    popUp->removeAllItems();
    // In an empty menu index 0 is already past the end, and a step up has no leaf to wrap to.
    popUp->selectItemAtIndex(0);
    nav->boolReceiverToggleReceived(popUp->moveUpReceiver().get());
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);

    // A disabled pop-up takes no choice from anywhere.
    popUp->updateButtonMenuRepWithContentsOfMenuRep(menuOf({"A", "B"}));
    // Nothing is selected at this point, so a choice that got through would show: 1 from the
    // direct call, or a step down to 0.
    popUp->setEnabled(false);
    popUp->selectItemAtIndex(1);
    nav->boolReceiverToggleReceived(popUp->moveDownReceiver().get());
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
}

TEST_F(PopUpButtonUIObjectTest, NavigationReceiversAskTheItemsGuard)
{
    auto nav = popUp->navigation();
    const QString path = QStringLiteral("/anywhere/value");
    // The bool, float and string receivers each ask through a call of their own, so one of each
    // kind is tried.
    EXPECT_TRUE(nav->boolReceiverIsPathSafe(popUp->moveDownReceiver().get(), path));
    EXPECT_TRUE(nav->floatReceiverIsPathSafe(popUp->indexReceiver().get(), path));
    EXPECT_TRUE(nav->stringReceiverIsPathSafe(popUp->itemNameReceiver().get(), path));
    // What the item's guard refuses, its navigation receivers refuse too.
    popUp->prepareToBeDeleted();
    // This is the premise of the three checks below: they say something only while the item's own
    // guard refuses the path.
    ASSERT_FALSE(popUp->receiverIsPathSafe(popUp->moveDownReceiver().get(), path));
    EXPECT_FALSE(nav->boolReceiverIsPathSafe(popUp->moveDownReceiver().get(), path));
    EXPECT_FALSE(nav->floatReceiverIsPathSafe(popUp->indexReceiver().get(), path));
    EXPECT_FALSE(nav->stringReceiverIsPathSafe(popUp->itemNameReceiver().get(), path));
}

TEST_F(PopUpButtonUIObjectTest, ItemReceiversChooseTheirItem)
{
    // The leaves run depth first: A is 0, g1 is 1, g2 is 2 and B is 3. The group G has no index.
    popUp->updateButtonMenuRepWithContentsOfMenuRep(menuOf({"A", "G:g1,g2", "B"}));
    EXPECT_FALSE(popUp->usingAReceiver());
    auto g2 = leafNamed(*popUp, "g2");
    ASSERT_TRUE(g2);
    // The receiver is made on the menu item, and its value is fed to that same item, which passes
    // the choice on to the pop-up.
    auto r = g2->createReceiver();
    g2->boolReceiverToggleReceived(r.get());
    EXPECT_EQ(popUp->indexOfSelectedItem(), 2);
    EXPECT_EQ(counter->count, 1);
    g2->boolReceiverValueReceived(r.get(), false);
    // A has no receiver of its own yet, so null is passed; the item called is what decides the
    // choice.
    leafNamed(*popUp, "A")->boolReceiverValueReceived(nullptr, true);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);

    // Bulk sources go to the leaves in menu order.
    popUp->loadReceiverSources({"/a", "/g1", "/g2"}, QString());
    // Three sources meet four leaves: /a, /g1 and /g2 go to indexes 0, 1 and 2, and B at 3 is left
    // without a receiver.
    EXPECT_EQ(leafNamed(*popUp, "g1")->receiver()->srcString(), "/g1");
    EXPECT_TRUE(leafNamed(*popUp, "g2")->receiver()->wantsToBeEnabled());
    EXPECT_FALSE(leafNamed(*popUp, "B")->receiver());
}

TEST_F(PopUpButtonUIObjectTest, MenuUpdateKeepsItemsReceiversAndSelection)
{
    struct Case {
        const char* what;
        QStringList before;
        QString bound;   // the leaf given a receiver
        QStringList after;
        QString heir;   // the leaf that has it afterwards, empty for none
        bool sameItem;  // the heir is the very item
    };
    // An item keeps its identity through a reorder, even when its group moves as well. A change of
    // leading blanks or a move into a group yields a new item that inherits the receiver. A
    // different title, or a group that now bears the old title, inherits nothing.
    const Case cases[] = {
        {"identical contents", {"A", "B", "C"}, "B", {"A", "B", "C"}, "B", true},
        {"reordered", {"A", "B", "C"}, "B", {"C", "B", "A"}, "B", true},
        {"leading blanks changed", {"A", "B"}, "B", {"A", "  B"}, "  B", false},
        {"other title", {"A", "B"}, "B", {"A", "Bee"}, "", false},
        {"moved into a group", {"A", "B"}, "B", {"A", "G:B,x"}, "B", false},
        {"leaf became a group", {"A", "B"}, "B", {"A", "B:y"}, "", false},
        {"inside a group, kept", {"G:p,q", "A"}, "q", {"A", "G:q,p"}, "q", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a pop-up of its own, so that receivers from an earlier row cannot be
        // counted as holders.
        auto p = PopUpButtonUIObject::create();
        p->updateButtonMenuRepWithContentsOfMenuRep(menuOf(c.before));
        // Held across the update on purpose: while this pointer lives, no new item can take the
        // old one's address, which keeps the identity check below reliable.
        const auto oldItem = leafNamed(*p, c.bound);
        const auto r = bindLeaf(*p, c.bound, "/bound");
        p->updateButtonMenuRepWithContentsOfMenuRep(menuOf(c.after));
        // Counting over the whole tree catches a receiver left on a wrong leaf or present on two.
        int holders = 0;
        for (const auto& leaf : p->allItemsRecursively())
            if (const auto pub = std::dynamic_pointer_cast<PUBMenuItem>(leaf); pub && pub->receiver())
                ++holders;
        if (c.heir.isEmpty()) {
            EXPECT_EQ(holders, 0);
            // A receiver without an heir must be torn down and not just detached; the test still
            // holds it and so can ask.
            EXPECT_TRUE(r->deleted());
        } else {
            const auto heir = leafNamed(*p, c.heir);
            ASSERT_TRUE(heir);
            // The receiver itself moves rather than a copy of it, so its source comes along.
            EXPECT_EQ(heir->receiver(), r);
            EXPECT_EQ(holders, 1);
            EXPECT_EQ(heir == oldItem, c.sameItem);
        }
        p->prepareToBeDeleted();
    }

    // The selection moves with its title, without output; gone, it clears.
    popUp->updateButtonMenuRepWithContentsOfMenuRep(menuOf({"A", "B", "C"}));
    popUp->selectItemWithTitle("C");
    // Read after the choice of C has fired; the two updates that follow must leave it unchanged.
    const int fired = counter->count;
    popUp->updateButtonMenuRepWithContentsOfMenuRep(menuOf({"C", "A"}));
    // C was at 2 and is first in the new menu.
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
    EXPECT_EQ(popUp->titleOfSelectedItem(), "C");
    popUp->updateButtonMenuRepWithContentsOfMenuRep(menuOf({"A"}));
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
    EXPECT_EQ(popUp->titleOfSelectedItem(), "-");
    EXPECT_EQ(counter->count, fired);
}

TEST_F(PopUpButtonUIObjectTest, ItemSnapshotsMatchInPlaceOrAnywhere)
{
    struct Case {
        const char* what;
        QStringList from;
        QString bound;
        bool flat;
        QStringList into;
        QString heir;   // empty: dropped
    };
    // An entry finds its leaf at another position, inside a group or under a group of another
    // name, as when q moves from G to H. A group that has the title never takes the receiver. The
    // leaf A appears in each target menu because the checks below rely on it.
    const Case cases[] = {
        {"same level, other position", {"A", "B", "C"}, "B", false, {"B", "C", "A"}, "B"},
        {"now inside a group", {"A", "B"}, "B", false, {"A", "G:x,B"}, "B"},
        {"group gone, leaf found anywhere", {"G:p,q", "A"}, "q", false, {"A", "H:q"}, "q"},
        {"flat list, leaf inside its group", {"G:p,q", "A"}, "q", true, {"A", "G:p,q"}, "q"},
        {"never into a group of that title", {"A", "B"}, "B", false, {"A", "B:z"}, ""},
        {"title gone", {"A", "B"}, "B", false, {"A", "C"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = PopUpButtonUIObject::create();
        // Set on the saving pop-up alone: the loading one keeps its default, so a flat list must
        // load without the flag.
        p->setFlatItemSnapshots(c.flat);
        p->updateButtonMenuRepWithContentsOfMenuRep(menuOf(c.from));
        bindLeaf(*p, c.bound, "/bound");
        const QVariantMap snap = p->createLocalSnapshot();
        const QVariantList items = snap.value("menuItemArray").toList();
        // Leaves without a receiver are not listed, so a menu of three with one bound leaf gives
        // one entry.
        ASSERT_EQ(items.size(), 1);
        if (c.flat) {
            // In the flat form the entry is the leaf q itself, not its group G wrapped around it.
            EXPECT_FALSE(items[0].toMap().contains("submenu"));
        }

        auto q = PopUpButtonUIObject::create();
        q->updateButtonMenuRepWithContentsOfMenuRep(menuOf(c.into));
        // Loading replaces the whole set of item receivers, so this one must go even in the rows
        // where the stored receiver finds no leaf.
        bindLeaf(*q, "A", "/stale");   // not in the snapshot: dropped on load
        q->loadLocalSnapshot(snap, false);
        EXPECT_FALSE(leafNamed(*q, "A")->receiver());
        if (c.heir.isEmpty()) {
            // With A's receiver dropped and no leaf claimed, no receiver is left to store and the
            // key is absent.
            EXPECT_FALSE(q->createLocalSnapshot().contains("menuItemArray"));
        } else {
            const auto r = leafNamed(*q, c.heir)->receiver();
            ASSERT_TRUE(r);
            // This is a receiver of the second pop-up, so the source can only have come through
            // the snapshot.
            EXPECT_EQ(r->srcString(), "/bound");
        }
        p->prepareToBeDeleted();
        q->prepareToBeDeleted();
    }

    // Two snapshots of one title claim two items of that title in menu order.
    auto p = PopUpButtonUIObject::create();
    p->updateButtonMenuRepWithContentsOfMenuRep(menuOf({"X", "X", "X"}));
    const QVariantMap r1{{"title", "X"}, {"receiver", QVariantMap{{"src", "/one"}}}};
    const QVariantMap r2{{"title", "X"}, {"receiver", QVariantMap{{"src", "/two"}}}};
    // The list also holds an entry that is no map and one whose title is a number. Both are passed
    // over without disturbing the others: the first X gets /one, the second /two and the third
    // nothing.
    p->loadLocalSnapshot({{"menuItemArray", QVariantList{r1, r2, "junk", QVariantMap{{"title", 7}}}}}, false);
    // The leaves are picked by position because three equal titles cannot be told apart by name.
    const auto leaves = p->allItemsRecursively();
    EXPECT_EQ(std::dynamic_pointer_cast<PUBMenuItem>(leaves[0])->receiver()->srcString(), "/one");
    EXPECT_EQ(std::dynamic_pointer_cast<PUBMenuItem>(leaves[1])->receiver()->srcString(), "/two");
    EXPECT_FALSE(std::dynamic_pointer_cast<PUBMenuItem>(leaves[2])->receiver());
    p->prepareToBeDeleted();
}

TEST_F(PopUpButtonUIObjectTest, NavigationReceiversRoundTripWithoutChoosing)
{
    popUp->selectItemAtIndex(0, false);
    popUp->indexReceiver()->setSrcString("/osc/index");
    popUp->itemNameReceiver()->setSrcString("/osc/name");
    EXPECT_FALSE(popUp->defaultState());
    const QVariantMap snap = popUp->createLocalSnapshot();
    // Only the receivers that were given a source are written; the untouched one for moving up
    // leaves no key.
    EXPECT_TRUE(snap.contains("indexReceiver"));
    EXPECT_TRUE(snap.contains("itemNameReceiver"));
    EXPECT_FALSE(snap.contains("moveUpReceiver"));

    // This menu shares just the title Offscreen with the first, so the stored name is enough to
    // find the selection.
    auto other = PopUpButtonUIObject::create();
    other->addItemWithTitle("Offscreen");
    other->addItemWithTitle("Fit");
    other->loadLocalSnapshot(snap, false);
    EXPECT_EQ(other->indexReceiver()->srcString(), "/osc/index");
    // The stored name selects index 0, and loading the index and name receivers has not moved it.
    EXPECT_EQ(other->indexOfSelectedItem(), 0);
    // Saving what was just loaded gives the same map, so nothing is lost or added on the way.
    EXPECT_EQ(other->createLocalSnapshot(), snap);

    // Reset puts every navigation receiver back.
    popUp->resetToDefault(false);
    EXPECT_TRUE(popUp->defaultState());
    // The reset cleared both the selected name and the two sources, which leaves nothing to store.
    EXPECT_TRUE(popUp->createLocalSnapshot().isEmpty());
    other->prepareToBeDeleted();
}

TEST_F(PopUpButtonUIObjectTest, SenderValuesOfAChoice)
{
    auto sd = popUp->createNewSender();
    ASSERT_TRUE(sd);
    // The mask 14 is 2 + 4 + 8, the integer, float and string types used in the rows below, and a
    // new sender starts on 4, float. For MIDI, 6 is 2 + 4, note range and controller, starting on
    // the note range.
    EXPECT_EQ(sd->oscSenderTypesMask(), 14);
    EXPECT_EQ(sd->oscSenderType(), 4);
    EXPECT_EQ(sd->midiSenderTypesMask(), 6);
    EXPECT_EQ(sd->midiSenderType(), 2);

    struct Case {
        const char* what;
        std::function<void()> setUp;
        qint64 index;
        qint64 count;
        QVariant want;
    };
    // The MIDI controller maps 2 of 0..4 to 63.5 and cuts it to 63; note 60 + 7 is capped at 64.
    // The OSC integer is 10 + 3 = 13, or inverted 10 + (4 - 3) = 11. At the 32-bit top, inverted
    // index 0 would add 4 and is held instead. Normalised, 1 / 4 is 0.25, and DMX gives 100 + 100
    // * 3 / 4 = 175. A single leaf leaves no span to divide by, so it gives an invalid value, as
    // no choice does.
    const Case cases[] = {
        {"MIDI controller", [&] { sd->useMIDI(); sd->setMidiSenderType(4); }, 2, 5, qint32(63)},
        {"MIDI note range capped", [&] { sd->setMidiSenderType(2); sd->midiSender()->setNoteRangeLow(60); sd->midiSender()->setNoteRangeHigh(64); }, 7, 10, qint32(64)},
        {"OSC integer adds its low value", [&] { sd->useOSC(); sd->setOscSenderType(2); sd->oscSender()->setLowIntVal(10); }, 3, 5, qint32(13)},
        {"OSC integer inverted", [&] { sd->oscSender()->setIntInvertFlag(true); }, 3, 5, qint32(11)},
        {"OSC integer held at the 32-bit top", [&] { sd->oscSender()->setLowIntVal(2147483647); }, 0, 5, qint32(2147483647)},
        {"OSC float normalised", [&] { sd->setOscSenderType(4); sd->oscSender()->setNormalizeFlag(true); }, 1, 5, 0.25},
        {"OSC string", [&] { sd->setOscSenderType(8); }, 1, 5, QVariant("Center")},
        {"DMX scaled", [&] { sd->useDMX(); sd->dmxSender()->setIntNormalizeAndScaleFlag(true); sd->dmxSender()->setLowIntVal(100); sd->dmxSender()->setHighIntVal(200); }, 3, 5, qint32(175)},
        {"DMX raw index", [&] { sd->dmxSender()->setIntNormalizeAndScaleFlag(false); }, 3, 5, qint32(3)},
        {"one leaf has no position", [] {}, 0, 1, QVariant()},
        {"nothing chosen", [] {}, -1, 5, QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows act on the one sender, and its settings stay: the inverted row needs the low
        // value 10 set before it, and the next row needs the inversion. Rows cannot be moved or
        // run alone.
        c.setUp();
        // Index and count are passed in, so the rows can suppose menus of 1, 5 or 10 leaves
        // whatever the fixture holds.
        EXPECT_EQ(PUBChoiceOutput::valueFor(*sd, c.index, c.count, "Center"), c.want);
    }
}

TEST_F(PopUpButtonUIObjectTest, DataSourceDropsTheItemTakes)
{
    // Text, an index or a float: accepted whatever the pop-up's own receiver class.
    struct Case {
        const char* key;
        bool accepted;
    };
    const Case cases[] = {{"StringNodeReceiver", true}, {"IndexNodeReceiver", true}, {"FloatNodeReceiver", true},
                          {"ColorNodeReceiver", false}, {"BoolNodeReceiver", false},  {"MBTriggerReceiver", false}};
    for (const Case& c : cases)
        EXPECT_EQ(popUp->acceptsDataSourceReceiverClass(c.key), c.accepted) << c.key;

    // The first entry of the three, in that order, goes to its receiver.
    const QVariantMap string{{"src", "/text"}, {"enabled", true}};
    const QVariantMap index{{"src", "/index"}, {"enabled", true}};
    // The map sorts its keys, which puts the index entry ahead of the text entry, yet text wins:
    // the choice does not follow map order.
    popUp->dataSourceDropHappened({{"IndexNodeReceiver", index}, {"StringNodeReceiver", string}});
    EXPECT_EQ(popUp->itemNameReceiver()->srcString(), "/text");
    // One drop sets one receiver, so the index entry is left unused.
    EXPECT_NE(popUp->indexReceiver()->srcString(), "/index");
    // The colour entry is of no use to the pop-up and does not keep the index entry from being
    // taken.
    popUp->dataSourceDropHappened({{"IndexNodeReceiver", index}, {"ColorNodeReceiver", string}});
    EXPECT_EQ(popUp->indexReceiver()->srcString(), "/index");
    // The source is taken even though this entry has no "enabled" key.
    popUp->dataSourceDropHappened({{"FloatNodeReceiver", QVariantMap{{"src", "/pos"}}}});
    EXPECT_EQ(popUp->floatPosReceiver()->srcString(), "/pos");
}

TEST_F(PopUpButtonUIObjectTest, OSCSendDropsTheItemTakes)
{
    // The resolver below captures these two by reference, so changing them alters its next answer
    // without installing it again.
    qint32 valType = 0;
    qint32 valueCount = 1;
    UIItemsSeams::resolveOSCSendDrop.set([&](const QString& server, const QVariantMap&) -> std::optional<PLUIObjectOSCSendTarget> {
        // A server name other than "srv" resolves to nothing, which the refusal of "other" further
        // down relies on.
        if (server != "srv")
            return std::nullopt;
        PLUIObjectOSCSendTarget t;
        t.address = "/remote";
        t.valType = valType;
        t.valueCount = valueCount;
        t.port = 9000;
        return t;
    });
    // The index inside the inner map says which of the address's values was dragged.
    const auto drop = [](qint32 index) {
        return QVariantMap{{"serverName", "srv"}, {"snap", QVariantMap{{"a", "/remote"}, {"i", index}}}};
    };
    // The pop-up's mask is 14: integers, decimals and text; colour and impulses are refused.
    struct Case {
        qint32 type;
        bool accepted;
    };
    const Case cases[] = {{1, true}, {2, true}, {3, true}, {4, false}, {5, true}, {6, true},
                          {8, false}, {11, false}, {12, false}, {0, false}};
    for (const Case& c : cases) {
        valType = c.type;
        EXPECT_EQ(popUp->acceptsOSCSendDrop(drop(0)), c.accepted) << "type " << c.type;
    }
    // Type 2 was accepted above, so each refusal from here on comes from the one thing changed in
    // its line.
    valType = 2;
    EXPECT_FALSE(popUp->acceptsOSCSendDrop(drop(1)));   // not the first value
    valueCount = 2;
    EXPECT_FALSE(popUp->acceptsOSCSendDrop(drop(0)));   // a list
    // Back to a single value, otherwise the refusals below could be due to the list.
    valueCount = 1;
    EXPECT_FALSE(popUp->acceptsOSCSendDrop({{"serverName", "other"}, {"snap", QVariantMap{{"a", "/remote"}, {"i", 0}}}}));
    // A server name that is a number, and on the next line an inner map that is a string, are
    // refused like an unknown server.
    EXPECT_FALSE(popUp->acceptsOSCSendDrop({{"serverName", 3}, {"snap", QVariantMap{{"a", "/remote"}, {"i", 0}}}}));
    EXPECT_FALSE(popUp->acceptsOSCSendDrop({{"serverName", "srv"}, {"snap", "/remote"}}));
    // The resolver refers to this test's local variables, so it must be removed before they go out
    // of scope. The checks above do not stop the test when they fail, so this line is still
    // reached.
    UIItemsSeams::resolveOSCSendDrop.set(nullptr);
    // The same drop was accepted while the resolver was installed; without one it is refused.
    EXPECT_FALSE(popUp->acceptsOSCSendDrop(drop(0)));
}

TEST_F(PopUpButtonUIObjectTest, ARetitledSelectedItemKeepsTheSelection)
{
    popUp->selectItemWithTitle("Onscreen", false);
    const qint64 index = popUp->indexOfSelectedItem();
    // The title is set on the menu item, not on the pop-up, so the pop-up has to learn of it from
    // the item.
    leafNamed(*popUp, "Onscreen")->setTitle("On screen");
    EXPECT_EQ(popUp->titleOfSelectedItem(), "On screen");
    EXPECT_EQ(popUp->indexOfSelectedItem(), index);
    // Retitling a leaf that is not selected must not touch the stored selection name.
    leafNamed(*popUp, "Offscreen")->setTitle("Off");   // not the selected one
    EXPECT_EQ(popUp->titleOfSelectedItem(), "On screen");
}

// Every item of the tree is torn down exactly once, however deep it sits, with its receiver.
TEST(PopUpButtonUIObjectTeardown, EachItemOnceAtAnyDepth)
{
    struct Case {
        const char* name;
        QStringList titles;
        // The leaves that are given a receiver before the teardown.
        QStringList bound;
    };
    const Case cases[] = {
        {"flat", {"A", "B"}, {"A"}},
        {"one submenu", {"A", "G:x,y,z"}, {"A", "y"}},
        {"a submenu in a submenu", {"A", "G:x,y"}, {"x", "d2"}},
    };
    for (const Case& c : cases) {
        auto menu = menuOf(c.titles);
        // The string form of menuOf allows one level of groups, so the row that binds d2 gets its
        // second level added by hand.
        if (c.bound.contains("d2")) {
            auto inner = PLMenuRep::create();
            inner->addItemWithTitle("d1");
            inner->addItemWithTitle("d2");
            auto deep = PLMenuItemRep::createWithTitle("Deep");
            deep->setSubmenu(inner);
            // Entry 1 of that row is the group G, so Deep, holding d1 and d2, ends up inside it.
            menu->itemArray().lockObjectAtIndex(1)->submenu()->addItem(deep);
        }
        auto p = PopUpButtonUIObject::create();
        p->updateButtonMenuRepWithContentsOfMenuRep(menu);
        QList<std::shared_ptr<BoolNodeReceiver>> receivers;
        for (const QString& t : c.bound)
            receivers.append(bindLeaf(*p, t, "/" + t));
        // Holding the items keeps them alive past the teardown, so they can still be asked whether
        // they were deleted.
        QList<std::shared_ptr<PUBMenuItem>> items;
        // A std::function is used because the lambda calls itself by name for each submenu; groups
        // are collected along with the leaves.
        std::function<void(const std::shared_ptr<PLMenuRep>&)> collect = [&](const std::shared_ptr<PLMenuRep>& m) {
            for (const auto& i : m->itemArray().lockCreateArrayCopy()) {
                // An item that is not a PUBMenuItem is stored as null, which the check after the
                // teardown reports.
                items.append(std::dynamic_pointer_cast<PUBMenuItem>(i));
                if (i->submenu())
                    collect(i->submenu());
            }
        };
        collect(p->buttonMenuRep());
        // Capturing starts just before the teardown, so the count below covers both calls.
        PLLogCapture log;
        p->prepareToBeDeleted();
        p->prepareToBeDeleted();   // a second teardown of the pop-up does nothing
        // An item reached twice, say through its group and again as a leaf, would show up as this
        // message in the log.
        EXPECT_EQ(log.count("already prepped for deletion"), 0) << c.name;
        for (const auto& item : items) {
            ASSERT_TRUE(item) << c.name;
            EXPECT_TRUE(item->deleted()) << c.name << " " << qPrintable(item->title());
        }
        for (const auto& r : receivers)
            EXPECT_TRUE(r->deleted()) << c.name;
    }
}
