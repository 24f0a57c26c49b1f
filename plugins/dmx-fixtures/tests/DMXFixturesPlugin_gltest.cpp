// The DMX Fixtures plugin made as the plus menu makes it, its fixture defined in the inspector's
// field, outline and table, its items' values pushed into a manager's dedicated output, and its
// snapshot keeping the fixture.
#include "plugins/dmx-fixtures/DMXFixturesPlugin.h"

#include "control/input/M5DMXManager.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/dmx-fixtures/DMXChannelDescInsp.h"
#include "plugins/dmx-fixtures/DMXFixturesInsp.h"
#include "ui/builder/models/ColorElementRGB.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/button/ButtonUIObject.h"

#include <gtest/gtest.h>

namespace {

// Builds the plugin through the plugin list and edits it through the shared inspectors, with one
// dedicated output at position 0 to read the bytes from. The inspectors outlive a single test
// while the list, plugins and output do not, so the teardown has to detach the former before it
// deletes the latter.
class DMXFixturesTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the inspectors registered here are the same objects in
    // each test.
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        DMXFixturesPlugin::classSetUp();
    }
    void SetUp() override
    {
        list = ProjPlugins::makeMainInstance();
        ASSERT_TRUE(list);
        out = manager->createNewDedicatedOutput();
        ASSERT_TRUE(out);
    }
    void TearDown() override
    {
        // Inspection ends before the plugins are deleted, so the shared inspectors carry no
        // controller or channel over into the next test.
        if (const auto i = DMXFixturesInspector::sharedInspector())
            i->uninspectAll();
        DMXChannelDescriptionInspector::uninspectAllDescriptions();
        list->deleteAllPlugins();
        // Forgets the main instance, since the next SetUp makes its own.
        ProjPlugins::_resetForTests();
        manager->deleteAllPorts();
    }
    DMXFixturesPlugin::Ptr make()
    {
        // Goes by class name, so it works only after the plugin's class set-up. The cast gives
        // null for any other class, and the expectation reports that.
        auto p = std::dynamic_pointer_cast<DMXFixturesPlugin>(list->createPluginOfClassName("DMXFixturesPlugin"));
        EXPECT_TRUE(p);
        return p;
    }
    // Inspects the plugin's controller and refreshes at once, so the outline and table are filled
    // when the caller reads them.
    std::shared_ptr<DMXFixturesInspector> inspect(const DMXFixturesPlugin::Ptr& p)
    {
        auto i = DMXFixturesInspector::sharedInspector();
        EXPECT_TRUE(i && i->modesOutlineView());
        DMXFixturesInspector::inspectController(p->fixturesController());
        i->refresh();
        return i;
    }
    int byteAt(int i) const { return out->channels()[i].load(); }

    std::shared_ptr<ProjPlugins> list;
    M5DMXManager::Ptr manager = M5DMXManager::create();
    M5DMXOutputPort::Ptr out;
};

TEST_F(DMXFixturesTest, DefaultsBuildNothingAndMarkPortZeroChanged)
{
    const auto p = make();
    EXPECT_EQ(p->pluginName(), QStringLiteral("DMX Fixtures"));
    const auto c = p->fixturesController();
    EXPECT_EQ(c->numberOfChannels(), 4);
    EXPECT_EQ(c->modeLabels(), QStringList{QStringLiteral("Default Mode")});
    EXPECT_EQ(p->modesButton()->count(), 1);
    // The first mode is active and the pop-up shows it.
    EXPECT_EQ(c->selectedModeIndex(), 0);
    EXPECT_EQ(p->modesButton()->currentIndex(), 0);
    EXPECT_TRUE(c->uiBuilder()->itemArray().isEmpty());
    // There is no item to write, yet the default layout names output 0 and the pass must still
    // mark that output as changed.
    out->setChanged(false);
    c->pushValuesToPorts(*manager);
    EXPECT_TRUE(out->changed());
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(byteAt(i), 0) << i;
}

TEST_F(DMXFixturesTest, InspectorDefinesAButtonThatReachesEveryFixture)
{
    const auto p = make();
    const auto c = p->fixturesController();
    const auto insp = inspect(p);
    // Setting the text from code does not emit the field's editing-finished signal, so the handler
    // is called by hand on the next line.
    insp->channelCountTextField()->setText(QStringLiteral("6"));
    insp->channelCountTextFieldUsed();
    EXPECT_EQ(c->numberOfChannels(), 6);
    insp->refresh();
    QTreeWidgetItem* mode = insp->modesOutlineView()->topLevelItem(0);
    ASSERT_TRUE(mode);
    ASSERT_EQ(mode->childCount(), 6);
    EXPECT_EQ(mode->child(5)->text(0), QStringLiteral("Element 6"));

    // Element 2 becomes a button, as typed into its data-type cell.
    mode->child(1)->setText(DMXFixturesInspector::DataTypeColumn, QStringLiteral("3"));
    // The other five channels are still level channels and have no items, so the button is the
    // only one.
    const auto items = c->uiBuilder()->itemArray();
    ASSERT_EQ(items.size(), 1);
    const auto button = std::dynamic_pointer_cast<UIBuilderButtonItem>(items.first());
    ASSERT_TRUE(button);
    button->button()->setBoolValue(1);
    c->pushValuesToPorts(*manager);
    // The default layout starts at channel 0 and Element 2 is one channel in.
    EXPECT_EQ(byteAt(1), 255);
    EXPECT_EQ(byteAt(7), 255);   // the second fixture, N = 6 on
    EXPECT_EQ(byteAt(0), 0);
    button->button()->setBoolValue(0);
    c->pushValuesToPorts(*manager);
    EXPECT_EQ(byteAt(1), 0);

    // A layout from the plus button starts disabled; only 1 enables, 2 disables again.
    insp->addLayout();
    insp->refresh();
    QTableWidget* table = insp->universesTableView();
    // The default layout is row 0 and the added one is row 1.
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, DMXFixturesInspector::EnabledColumn)->text(), QStringLiteral("0"));
    table->item(1, DMXFixturesInspector::StartChannelColumn)->setText(QStringLiteral("500"));
    table->item(1, DMXFixturesInspector::FixturesCountColumn)->setText(QStringLiteral("3"));
    table->item(1, DMXFixturesInspector::EnabledColumn)->setText(QStringLiteral("1"));
    const auto added = c->universeLayouts().lockObjectAtIndex(1);
    EXPECT_TRUE(added->enabled());
    // Three fixtures of six channels from 500 would end at 518; the end is held at 512, the size
    // of the universe.
    EXPECT_EQ(added->endChannel(c->numberOfChannels()), 512);
    // Set again because the layout was changed after the last pass, and a pass writes only items
    // used since then.
    button->button()->setBoolValue(1);
    c->pushValuesToPorts(*manager);
    // The fixtures start at 500, 506 and 512. The button lies one channel in, so the first two
    // give bytes 501 and 507, and the third falls outside the universe.
    EXPECT_EQ(byteAt(501), 255);
    EXPECT_EQ(byteAt(507), 255);
    table->item(1, DMXFixturesInspector::EnabledColumn)->setText(QStringLiteral("2"));
    EXPECT_FALSE(added->enabled());

    // Bad typing changes nothing.
    mode = insp->modesOutlineView()->topLevelItem(0);
    // The top row is looked up again after the refresh, so no row pointer is carried across a
    // possible rebuild of the outline.
    insp->refresh();
    mode = insp->modesOutlineView()->topLevelItem(0);
    mode->child(0)->setText(DMXFixturesInspector::RepeatsColumn, QStringLiteral("many"));
    // The text is not a number, so the repeat count keeps its default of 1.
    EXPECT_EQ(c->fixtureModes().lockObjectAtIndex(0)->channelDescriptions().lockObjectAtIndex(0)->repeatCount(), 1);
    insp->channelCountTextField()->setText(QStringLiteral("x"));
    insp->channelCountTextFieldUsed();
    EXPECT_EQ(c->numberOfChannels(), 6);
}

TEST_F(DMXFixturesTest, ChannelInspectorFollowsTheSelectedRowAndItsColourModeSetsTheWidth)
{
    const auto p = make();
    const auto c = p->fixturesController();
    const auto insp = inspect(p);
    const auto chan = DMXChannelDescriptionInspector::sharedInspector();
    ASSERT_TRUE(chan && chan->colorModePopUp());
    QTreeWidget* outline = insp->modesOutlineView();
    // Looks the row up on each use instead of keeping a pointer, because the edits and refreshes
    // below change how many rows there are.
    auto row = [&](int child) { return outline->topLevelItem(0)->child(child); };

    // Element 1 becomes an RGB colour: three channels, so the mode shows two of its four.
    row(0)->setText(DMXFixturesInspector::DataTypeColumn, QStringLiteral("5"));
    // Lets any work the edit has queued on the event loop run before the outline is read.
    QCoreApplication::processEvents();
    insp->refresh();
    // Element 1 covers channels 0 to 2 and Element 2 starts at 3, still below N = 4. Element 3
    // would start at 4, so it has no row.
    ASSERT_EQ(outline->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(row(0)->text(DMXFixturesInspector::RangeColumn), QStringLiteral("3"));

    // Selecting the channel row shows it; its pop-up offers the colour modes. A row selected
    // before its type was typed shows the new type too.
    outline->setCurrentItem(row(1));
    chan->refresh();
    EXPECT_EQ(chan->keyLabel()->text(), QStringLiteral("Element 2"));
    row(1)->setText(DMXFixturesInspector::DataTypeColumn, QStringLiteral("7"));
    chan->refresh();
    EXPECT_TRUE(chan->colorModePopUp()->isEnabled()) << "a video-tap channel takes a colour mode";
    // Element 2 goes back to a level channel, which the refusal of a colour mode near the end
    // depends on.
    row(1)->setText(DMXFixturesInspector::DataTypeColumn, QStringLiteral("2"));
    QCoreApplication::processEvents();
    insp->refresh();
    outline->setCurrentItem(row(0));
    chan->refresh();
    const auto d = c->fixtureModes().lockObjectAtIndex(0)->channelDescriptions().lockObjectAtIndex(0);
    ASSERT_TRUE(chan->inspectedRef());
    // The inspector must hold the very description in the mode's list, not a copy, or its edits
    // would not reach the fixture.
    EXPECT_EQ(chan->inspectedRef()->channel(), d);
    EXPECT_TRUE(d->inspected());
    EXPECT_EQ(chan->keyLabel()->text(), QStringLiteral("Element 1"));
    EXPECT_EQ(chan->colorModePopUp()->currentText(), QStringLiteral("RGB"));
    EXPECT_TRUE(chan->colorModePopUp()->isEnabled());

    // Grey: one channel; the items are rebuilt, the outline shows all four again, and the colour
    // goes out as one byte.
    chan->colorModeChosen(0);
    EXPECT_EQ(d->colorMode(), 0);
    EXPECT_EQ(d->numberOfChannels(), 1);
    insp->refresh();
    chan->refresh();
    // With Element 1 one channel wide, the four elements start at 0, 1, 2 and 3, so they all fit
    // again.
    ASSERT_EQ(outline->topLevelItem(0)->childCount(), 4);
    EXPECT_EQ(row(0)->text(DMXFixturesInspector::RangeColumn), QStringLiteral("1"));
    EXPECT_EQ(chan->colorModePopUp()->currentText(), QStringLiteral("Grey"));
    // Fetched by key after the mode change, because choosing the mode rebuilt the items.
    const auto colour = std::dynamic_pointer_cast<ColorElementRGB>(c->uiBuilder()->elementForKey("Element 1"));
    ASSERT_TRUE(colour) << "the rebuilt panel still has the colour element";
    colour->setRawRGBColor(1.0, 0.5, 0.0, 1.0);
    c->pushValuesToPorts(*manager);
    EXPECT_EQ(byteAt(0), 127);   // (1 + 0.5 + 0) / 3 × 255, truncated
    EXPECT_EQ(byteAt(4), 127);   // the second fixture
    // An RGB colour would have put 127 here for its green part; grey leaves the next channel
    // alone.
    EXPECT_EQ(byteAt(1), 0);

    // A level channel takes no colour mode; a mode row, or the Universes tab, shows none.
    outline->setCurrentItem(row(1));
    chan->refresh();
    EXPECT_FALSE(chan->colorModePopUp()->isEnabled());
    chan->colorModeChosen(2);
    // Element 2 never had a colour mode chosen, so it still has the default 1, and the attempt to
    // set 2 is ignored.
    EXPECT_EQ(c->fixtureModes().lockObjectAtIndex(0)->channelDescriptions().lockObjectAtIndex(1)->colorMode(), 1);
    outline->setCurrentItem(outline->topLevelItem(0));
    // No refresh is called in between: the change of row alone must release the channel and clear
    // its inspected flag.
    EXPECT_FALSE(chan->inspectedRef());
    EXPECT_FALSE(d->inspected());
    outline->setCurrentItem(row(0));
    // A channel is selected again so that there is something to release when the controller is
    // uninspected.
    EXPECT_TRUE(chan->inspectedRef());
    DMXFixturesInspector::uninspectController(c);
    EXPECT_FALSE(chan->inspectedRef()) << "leaving the fixture leaves its channel";
}

// A colour takes three channels whole: at the universe's last three (510-512, counted from 1) it
// is written, one channel later (511-513) it is not written at all.
TEST_F(DMXFixturesTest, AColourFitsTheUniversesLastThreeChannelsAndNotOnePast)
{
    const auto p = make();
    const auto c = p->fixturesController();
    // With N = 3 the RGB colour fills the whole fixture, so the start channel alone decides
    // whether it fits.
    c->setNumberOfChannels(3);
    const auto d = c->fixtureModes().lockObjectAtIndex(0)->channelDescriptions().lockObjectAtIndex(0);
    d->setDataType(DMXChannelDescription::Color);
    d->setColorMode(1);   // RGB
    // The type and colour mode were set on the description directly and not through the inspector,
    // so the items are rebuilt here.
    c->populateUIBuilder();
    const auto colour = std::dynamic_pointer_cast<ColorElementRGB>(c->uiBuilder()->elementForKey("Element 1"));
    ASSERT_TRUE(colour);
    const auto layout = c->universeLayouts().lockObjectAtIndex(0);
    // One fixture only, so no second one can write into the bytes being checked.
    layout->setFixtureCount(1);

    // Counted from 0, the colour needs bytes 510, 511 and 512, and the last index is 511.
    layout->setStartChannel(510);   // channels 511-513
    colour->setRawRGBColor(1.0, 0.5, 0.0, 1.0);
    c->pushValuesToPorts(*manager);
    // A partial write would leave 255 at 510 and 127 at 511; the colour must be dropped whole.
    for (int i = 505; i < 512; ++i)
        EXPECT_EQ(byteAt(i), 0) << i;

    layout->setStartChannel(509);   // channels 510-512
    // The pass above already drained the colour's triggered entry, so it is set again to be
    // written from the new start.
    colour->setRawRGBColor(1.0, 0.5, 0.0, 1.0);
    c->pushValuesToPorts(*manager);
    EXPECT_EQ(byteAt(508), 0);
    EXPECT_EQ(byteAt(509), 255);
    // 0.5 × 255 = 127.5, truncated.
    EXPECT_EQ(byteAt(510), 127);
    EXPECT_EQ(byteAt(511), 0);
    // Blue was 0 in the first colour, which looks the same as an unwritten byte. Full blue shows
    // that the last channel, 511, really is written.
    colour->setRawRGBColor(0.0, 1.0, 1.0, 1.0);
    c->pushValuesToPorts(*manager);
    EXPECT_EQ(byteAt(509), 0);
    EXPECT_EQ(byteAt(510), 255);
    EXPECT_EQ(byteAt(511), 255);
}

TEST_F(DMXFixturesTest, SnapshotKeepsTheFixtureAndOldSnapshotsGetDefaults)
{
    const auto p = make();
    const auto c = p->fixturesController();
    c->setNumberOfChannels(3);
    // Only the third channel becomes a button; the two level channels before it have no items, so
    // it is item 0 below.
    c->fixtureModes().lockObjectAtIndex(0)->channelDescriptions().lockObjectAtIndex(2)->setDataType(3);
    c->universeLayouts().lockObjectAtIndex(0)->setStartChannel(20);
    c->populateUIBuilder();
    const auto item = std::dynamic_pointer_cast<UIBuilderButtonItem>(c->uiBuilder()->itemArray().value(0));
    ASSERT_TRUE(item);
    item->button()->setBoolValue(1);
    const QVariantMap snap = p->createSnapshot();

    // The snapshot goes into a second plugin with default settings, so the values checked below
    // must have been loaded.
    const auto q = make();
    q->loadSnapshot(snap);
    const auto d = q->fixturesController();
    EXPECT_EQ(d->numberOfChannels(), 3);
    EXPECT_EQ(d->universeLayouts().lockObjectAtIndex(0)->startChannel(), 20);
    const auto restored = std::dynamic_pointer_cast<UIBuilderButtonItem>(d->uiBuilder()->itemArray().value(0));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->button()->doubleValue(), 1.0);

    // QVariantMap has value semantics, so the nested map is taken out, stripped and put back; the
    // original snapshot stays complete.
    QVariantMap old = snap;
    QVariantMap fc = old.value(QStringLiteral("fixturesController")).toMap();
    fc.remove(QStringLiteral("numberOfChannels"));
    fc.remove(QStringLiteral("fixtureModes"));
    fc.remove(QStringLiteral("universeLayouts"));
    old.insert(QStringLiteral("fixturesController"), fc);
    const auto r = make();
    r->loadSnapshot(old);
    EXPECT_EQ(r->fixturesController()->numberOfChannels(), 4);
    EXPECT_EQ(r->fixturesController()->universeLayouts().lockObjectAtIndex(0)->startChannel(), 0);
    // The stripped snapshot still carries the button's saved value, but the default mode has no
    // item for that key, so nothing is built.
    EXPECT_TRUE(r->fixturesController()->uiBuilder()->itemArray().isEmpty());
}

} // namespace
