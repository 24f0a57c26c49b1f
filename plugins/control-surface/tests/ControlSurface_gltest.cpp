// The Control Surface plugin with stand-in items and a recording OSCQuery server: names of new
// surfaces, a rename moving both roots with one notice, the OSCQuery switch, snapshots and
// deletion.
#include "plugins/control-surface/ControlSurface.h"
#include "plugins/control-surface/CSGridEditor.h"

#include "control/routing/RoutingSeams.h"
#include "plugins/control-surface/tests/CSSurfaceTest.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// Drives ControlSurface objects through their public calls and checks the results in the plugin's
// getters, the nodes of the address space and the notices recorded by the server. The fixture
// registers a fake item kind, so an item can be cast to FakeItem and its value and node read
// directly. Tests get their surfaces from make(), which also keeps a strong reference until
// TearDown. Where a test compares notices with expected text, it clears the record just before the
// action, so that set-up traffic does not count.
class ControlSurfaceTest : public CSSurfaceTest {
protected:
    void SetUp() override
    {
        CSSurfaceTest::SetUp();
        registerCSFakeKinds({"Slider"});
    }
    void TearDown() override
    {
        // Plugins are deleted through the list while made still holds them; then those references
        // go, and only then the base fixture. The fake kinds go last, the reverse of SetUp.
        list->deleteAllPlugins();
        made.clear();
        CSSurfaceTest::TearDown();
        unregisterCSFakeKinds();
    }
    ControlSurface::Ptr make()
    {
        auto s = makeSurface();
        made.append(s);
        return s;
    }
    // Asks the view anew on every call, so it gives the item held now, even after a rebuild. Null
    // when the key has no element or the element is no FakeItem.
    std::shared_ptr<FakeItem> itemOf(const ControlSurface::Ptr& s, const QString& key)
    {
        return std::dynamic_pointer_cast<FakeItem>(s->controlSurfaceView()->elementForKey(key));
    }

    QList<ControlSurface::Ptr> made;
};

TEST_F(ControlSurfaceTest, NewSurfacesGetNumberedNamesAndJoinThePass)
{
    const auto a = make();
    const auto b = make();
    const auto c = make();
    // The first surface takes the base name as it is; numbering starts at 2, and the numbered form
    // has underscores for blanks.
    EXPECT_EQ(a->pluginName(), "Control Surface");
    EXPECT_EQ(b->pluginName(), "Control_Surface_2");
    EXPECT_EQ(c->pluginName(), "Control_Surface_3");
    EXPECT_TRUE(a->oscQueryEnableState());
    // No client hears of a root at creation.
    EXPECT_TRUE(server.notices.isEmpty());

    // The control tick's publish step drains each live surface.
    const auto s = a->controlSurfaceView()->createSliderForKey("s");
    // Gives the view something pending, since the final false would prove nothing if the flag had
    // never been up.
    a->csItemUsed(s);
    EXPECT_TRUE(a->controlSurfaceView()->hasTriggeredItems());
    RoutingSeams::publishCallback.runEach({QStringLiteral("ControlSurface")});
    EXPECT_FALSE(a->controlSurfaceView()->hasTriggeredItems());
}

TEST_F(ControlSurfaceTest, RenameMovesBothRootsWithOneNotice)
{
    const auto cs = make();
    cs->setPluginName("A");
    ASSERT_TRUE(cs->controlSurfaceView()->createSliderForKey("k"));
    server.notices.clear();
    cs->setPluginName("B");
    // The whole list is compared, so an extra notice for the other root or for the item would fail
    // here.
    EXPECT_EQ(server.notices, QStringList{"renamed /OSCQUERY/A /OSCQUERY/B"});
    EXPECT_TRUE(space->findNodeForAddress("/OSCQUERY/B/k"));
    EXPECT_FALSE(space->findNodeForAddress("/OSCQUERY/A"));
    // The item's own node must report the new path too, not just the lookup in the space.
    EXPECT_EQ(itemOf(cs, "k")->oscqNode()->fullName(), "/OSCQUERY/B/k");
    // An empty name is refused: nothing moves.
    cs->setPluginName("");
    EXPECT_EQ(cs->pluginName(), "B");
    // Names with blanks keep them.
    cs->setPluginName("My Surface");
    EXPECT_TRUE(space->findNodeForAddress("/OSCQUERY/My Surface/k"));
}

// A surface never takes a name whose root is an input's: it gets the next free "_N" name instead,
// whether named directly or by a loaded snapshot.
TEST_F(ControlSurfaceTest, InputRootNamesGetASuffix)
{
    // Suffixed names also lose their slash and turn blanks into underscores: "OSC/sub" ends as
    // "OSCsub_2". The last three cases stay as asked, which shows that a longer word, a bare
    // "Dedicated" and another letter case do not count as input roots.
    const struct {
        const char* asked;
        const char* given;
    } cases[] = {
        {"OSC", "OSC_2"}, {"MIDI", "MIDI_2"}, {"DMX", "DMX_2"}, {"Key", "Key_2"}, {"Button", "Button_2"},
        {"OSCQUERY", "OSCQUERY_2"}, {"Dedicated MIDI", "Dedicated_MIDI_2"}, {"Dedicated Anything", "Dedicated_Anything_2"},
        {"OSC/sub", "OSCsub_2"}, {"OSCx", "OSCx"}, {"Dedicated", "Dedicated"}, {"osc", "osc"},
    };
    const auto cs = make();
    // One surface goes through all the cases, so no other surface holds a suffixed name and each
    // expected number is 2.
    for (const auto& c : cases) {
        cs->setPluginName(c.asked);
        EXPECT_EQ(cs->pluginName(), c.given) << c.asked;
    }
    // Taken suffixes are skipped.
    const auto other = make();
    other->setPluginName("OSC_2");
    // "OSC" is an input root and "OSC_2" belongs to other, so the first free number is 3.
    cs->setPluginName("OSC");
    EXPECT_EQ(cs->pluginName(), "OSC_3");

    ASSERT_TRUE(cs->controlSurfaceView()->createSliderForKey("k"));
    QVariantMap snap = cs->createSnapshot();
    snap.insert("name", "MIDI");
    const auto loaded = make();
    loaded->loadSnapshot(snap);
    EXPECT_EQ(loaded->pluginName(), "MIDI_2");
    EXPECT_TRUE(space->findNodeForAddress("/OSCQUERY/MIDI_2/k"));
    EXPECT_FALSE(space->findNodeForAddress("/OSCQUERY/MIDI"));
}

TEST_F(ControlSurfaceTest, OSCQuerySwitchRebuildsAndSnapshotsKeepTheState)
{
    const auto cs = make();
    cs->setPluginName("S");
    const auto k = std::dynamic_pointer_cast<FakeItem>(cs->controlSurfaceView()->createSliderForKey("k"));
    k->value = 0.5;
    server.notices.clear();
    cs->setOSCQueryEnableState(false);
    EXPECT_EQ(server.notices, QStringList{"removed /OSCQUERY/S"});
    EXPECT_FALSE(space->findNodeForAddress("/OSCQUERY/S/k"));
    // Read through itemOf and not through k: the value has to be on the item the view holds after
    // the switch, which lives on without a node.
    EXPECT_DOUBLE_EQ(itemOf(cs, "k")->value, 0.5);
    EXPECT_FALSE(itemOf(cs, "k")->oscqNode());

    server.notices.clear();
    cs->setOSCQueryEnableState(true);
    // Switching on sends two notices in this order, while switching off sent one.
    EXPECT_EQ(server.notices, (QStringList{"added /OSCQUERY/S", "changed /OSCQUERY/S"}));
    EXPECT_TRUE(space->findNodeForAddress("/OSCQUERY/S/k"));

    // Off travels in the snapshot; a snapshot without "oscq" restores it on.
    cs->setOSCQueryEnableState(false);
    QVariantMap snap = cs->createSnapshot();
    snap.insert("RestContent", true);
    const auto other = make();
    other->loadSnapshot(snap);
    EXPECT_FALSE(other->oscQueryEnableState());
    EXPECT_DOUBLE_EQ(itemOf(other, "k")->value, 0.5);
    snap.remove("oscq");
    // The first load left other switched off, so a true result can only come from this second
    // load.
    other->loadSnapshot(snap);
    EXPECT_TRUE(other->oscQueryEnableState());

    // Without "RestContent" the panel and the state stay.
    other->setOSCQueryEnableState(false);
    // The name is the surface's own, so no rename mixes in. The switch was turned off first
    // because on is what a missing "oscq" gives when content is restored; a default applied here
    // by mistake would show.
    other->loadSnapshot(QVariantMap{{"name", other->pluginName()}, {"kind", "ControlSurface"}});
    EXPECT_FALSE(other->oscQueryEnableState());
    EXPECT_TRUE(itemOf(other, "k"));
}

TEST_F(ControlSurfaceTest, DeletionRemovesTheRootsAndTellsOnlyWhilePublishing)
{
    const auto on = make();
    on->setPluginName("On");
    on->controlSurfaceView()->createSliderForKey("k");
    const auto off = make();
    off->setPluginName("Off");
    off->setOSCQueryEnableState(false);
    server.notices.clear();
    on->prepareToBeDeleted();
    off->prepareToBeDeleted();
    // Both surfaces were deleted after a single clear, so this one entry also proves that the
    // switched-off surface sent nothing.
    EXPECT_EQ(server.notices, QStringList{"removed /OSCQUERY/On"});
    EXPECT_FALSE(space->findNodeForAddress("/OSCQUERY/On"));
    // on, off and made still hold both surfaces, so they leave this list through
    // prepareToBeDeleted() and not through their destructors.
    EXPECT_EQ(ControlSurface::allSurfaces().size(), 0);
}

} // namespace

namespace {

TEST_F(ControlSurfaceTest, GridMenuDuplicatesTheSelection)
{
    const auto cs = make();
    const auto view = cs->controlSurfaceView();
    const auto s = view->createSliderForKey("s");
    // The menu's duplicate command works on the selection, so the item has to be selected before
    // the action is triggered.
    view->setSelectedGridItem(s);
    auto* editor = dynamic_cast<CSGridEditor*>(cs->contentView()->findChild<QObject*>("csGridEditor"));
    ASSERT_TRUE(editor);
    editor->_displayCtxMenu();
    QMenu* menu = editor->lastMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), "ASDF");
    QStringList titles;
    // Separators become "-", so the comparison covers the grouping as well as the order of the
    // actions.
    for (QAction* a : menu->actions())
        titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(titles, (QStringList{"Cut Selected Items", "Copy Selected Items", "Paste Items", "Duplicate Selected Items", "-",
                                   "Delete Selected Items"}));
    // Counted from zero, action 3 is "Duplicate Selected Items". The copy of "s" gets the key
    // "s_2" and follows it.
    menu->actions().at(3)->trigger();
    EXPECT_EQ(view->itemKeyArray(), (QStringList{"s", "s_2"}));
    menu->close();
}

} // namespace
