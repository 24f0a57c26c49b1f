// The Audio Analysis plugin's panel over its engine: what a new plugin holds, the channel menu
// with a channel the device lacks, the snapshot round trip of the filters and controls, and the
// filter inspector's typed values, address chooser and detect.
#include "plugins/audioanalysis/AudioAnalysisPlugin.h"

#include "platform/osc/OSCAddressSpace.h"
#include "plugins/audioanalysis/AABiquadDSInsp.h"
#include "plugins/audioanalysis/AAFFTGLView.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/PLNodeReceiver.h"
#include "ui/items/UIItemsSetUp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QTimer>

#include <algorithm>

namespace {

// Plugins made through make() are also kept in the fixture's list, so TearDown can shut down each
// of them even when a test stops early at a failed ASSERT. A plugin created directly in a test
// would miss that shutdown.
class AudioAnalysisPluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        AudioAnalysisPlugin::classSetUp();
    }
    void TearDown() override
    {
        // Each plugin is told to prepare while the list still holds it. Then the references are
        // dropped, and one pass of the event loop runs what was queued on main, so it does not
        // spill into the next test.
        for (const auto& p : plugins)
            p->prepareToBeDeleted();
        plugins.clear();
        QCoreApplication::processEvents();
    }
    AudioAnalysisPlugin::Ptr make()
    {
        auto p = AudioAnalysisPlugin::create();
        plugins.append(p);
        // The on/off button fires on main, through the event loop.
        QCoreApplication::processEvents();
        return p;
    }
    // Writes a submenu as plain text that can be compared in one go: a separator becomes "-" and a
    // checked item gets a trailing "*", so a menu whose only entry "All" is checked gives
    // {"All*"}. A null action, or one without a submenu, gives an empty list.
    static QStringList titles(const QAction* item)
    {
        QStringList out;
        if (item && item->menu())
            for (const QAction* a : item->menu()->actions())
                out << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isChecked() ? QStringLiteral("*") : QString()));
        return out;
    }
    QList<AudioAnalysisPlugin::Ptr> plugins;
};

TEST_F(AudioAnalysisPluginTest, ANewPluginIsOnWithThreeFiltersAndItsMenus)
{
    const auto p = make();
    EXPECT_EQ(p->pluginName(), QStringLiteral("Audio Analysis"));
    EXPECT_TRUE(p->engine()->isOn());
    EXPECT_EQ(p->onOffButton()->intValue(), 1);
    EXPECT_DOUBLE_EQ(p->gainSlider()->rangedValue(), 1.0);
    const auto filters = p->viewFilters();
    ASSERT_EQ(filters.size(), 3);
    EXPECT_EQ(filters[1].name, QStringLiteral("Filter 2"));
    EXPECT_EQ(filters[1].frequency, 1200);
    EXPECT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/Audio Analysis/Peak Frequency")));
    EXPECT_EQ(titles(p->channelSelectionMenu()), QStringList{QStringLiteral("All*")});

    // A channel beyond what the device has (none here): its own item, chosen; no warning
    // without channels to compare with.
    p->channelMenuUsed(2);
    // The engine counts channels from 0 and the menu titles count from 1, so channel 2 appears as
    // "3". The check mark has to leave "All" at the same time.
    EXPECT_EQ(p->engine()->activeChannel(), 2);
    EXPECT_EQ(titles(p->channelSelectionMenu()), (QStringList{QStringLiteral("All"), QStringLiteral("3*")}));

    // The view's drag reaches the filter through the plugin; the minus button removes the
    // selected one only.
    p->setFilterFrequencyAndWidth(0, 600, 1.0);
    EXPECT_EQ(p->viewFilters()[0].frequency, 600);
    // Nothing is selected at this point, so the first removal must leave all three filters in
    // place.
    p->removeSelectedBiquadDS();
    EXPECT_EQ(p->viewFilters().size(), 3);
    // Index 1 is "Filter 2". Once it is gone, "Filter 3" moves from index 2 to index 1, and the
    // selection must drop to -1 instead of passing to that neighbour, which a second press would
    // otherwise remove.
    p->fftView()->setSelectedFilterIndex(1);
    p->removeSelectedBiquadDS();
    ASSERT_EQ(p->viewFilters().size(), 2);
    EXPECT_EQ(p->viewFilters()[1].name, QStringLiteral("Filter 3"));
    EXPECT_EQ(p->fftView()->selectedFilterIndex(), -1);
    EXPECT_FALSE(p->fftView()->drawingPaused());
}

TEST_F(AudioAnalysisPluginTest, SnapshotRoundTripKeepsFiltersChannelGainAndOnOff)
{
    const auto p = make();
    // The state is moved away from what a new plugin holds, so a load that did nothing could not
    // pass: four filters against three, gain 0.5 against 1.0, and off against on.
    p->setFilterFrequencyAndWidth(0, 600, 1.0);
    p->addBiquadDS();
    p->channelMenuUsed(1);
    p->gainSlider()->setValueWithRangedValue(0.5, true);
    p->onOffButton()->setIntValue(0, true);
    // The button's action is queued on main, so it has to run before the engine's state is checked
    // and the snapshot is taken.
    QCoreApplication::processEvents();
    EXPECT_FALSE(p->engine()->isOn());
    const QVariantMap snap = p->createSnapshot();
    for (const char* key : {"filtersArray", "lclPrsts", "gainSlider", "onOffButton", "activeChannel", "playThruOutput"})
        EXPECT_TRUE(snap.contains(QLatin1String(key))) << key;

    // Both plugins are alive at once. Renaming the first gives up the plain name, which the second
    // is then expected to get; the assertion below makes sure of that before anything is loaded.
    p->setPluginName(QStringLiteral("Old Analysis"));
    const auto other = make();
    ASSERT_EQ(other->pluginName(), QStringLiteral("Audio Analysis"));
    QVariantMap load = snap;
    // This entry asks for the content to be restored. The map loaded at the end of the test lacks
    // it, and there the filters stay as they are.
    load.insert(QStringLiteral("RestContent"), true);
    other->loadSnapshot(load);
    QCoreApplication::processEvents();
    const auto filters = other->viewFilters();
    // The stored list replaces the filters a new plugin starts with: the result is 3 + 1 = 4
    // filters, not 3 + 4 = 7.
    ASSERT_EQ(filters.size(), 4);
    EXPECT_NEAR(filters[0].frequency, 600, 1e-3);
    EXPECT_NEAR(filters[0].width, 1.0, 1e-6);
    EXPECT_EQ(filters[3].name, QStringLiteral("Filter 4"));
    EXPECT_EQ(other->engine()->activeChannel(), 1);
    EXPECT_NEAR(other->gainSlider()->rangedValue(), 0.5, 1e-6);
    EXPECT_NEAR(other->engine()->gain(), 0.5, 1e-6);
    EXPECT_FALSE(other->engine()->isOn());
    EXPECT_FALSE(other->fftView()->drawingPaused());

    // A snapshot that restores no content changes nothing and leaves the view drawing.
    other->loadSnapshot({{QStringLiteral("name"), other->pluginName()}});
    EXPECT_EQ(other->viewFilters().size(), 4);
    EXPECT_FALSE(other->fftView()->drawingPaused());
}

TEST_F(AudioAnalysisPluginTest, TheFilterInspectorClampsTypedValuesAndSetsReceivers)
{
    const auto p = make();
    const auto filter = p->engine()->filters().at(1);
    AABiquadDSInspector::inspectFilter(filter);
    const auto insp = AABiquadDSInspector::sharedInspector();
    ASSERT_TRUE(insp && insp->settingsTable());
    EXPECT_TRUE(filter->inspected());
    insp->refresh();
    QTableWidget* t = insp->settingsTable();
    EXPECT_EQ(t->item(0, 1)->text(), QStringLiteral("1200"));
    // Typed values out of range are clamped (and then by the filter's own range), never refused.
    struct Case {
        // Row of the settings table: 0 is frequency, 1 width, 2 gain and 3 smoothing. Column 1
        // holds the value and column 3 the source address.
        int row;
        const char* typed;
        double stored;
    } cases[] = {{0, "5", 20}, {0, "30000", 20000}, {1, "0", 0.05}, {2, "-1", 0}, {3, "2", 1}, {0, "abc", 20000}};
    // The cases build on each other. "abc" expects 20000 because the second case left the
    // frequency there and the rows between do not touch it; text read as 0 would have ended at the
    // lower limit of 20 instead.
    for (const Case& c : cases) {
        t->item(c.row, 1)->setText(QString::fromLatin1(c.typed));
        const double v = c.row == 0 ? filter->frequency() : c.row == 1 ? filter->width() : c.row == 2 ? filter->gain() : filter->smoothing();
        EXPECT_NEAR(v, c.stored, 1e-6) << c.row << " " << c.typed;
        insp->refresh();
    }
    // A typed source address enables the receiver.
    t->item(1, 3)->setText(QStringLiteral("/OSC/width"));
    EXPECT_EQ(filter->widthReceiver()->srcString(), QStringLiteral("/OSC/width"));
    EXPECT_TRUE(filter->widthReceiver()->enabled());
    // The inspector is shared between tests, so the filter is released here, before TearDown takes
    // its plugin down.
    AABiquadDSInspector::inspectFilter(nullptr);
    EXPECT_FALSE(filter->inspected());
}

TEST_F(AudioAnalysisPluginTest, TheFilterInspectorsChooserBindsTheSelectedRowAndItsDetectStarts)
{
    const auto p = make();
    const auto filter = p->engine()->filters().at(0);
    // The address must exist before the chooser opens, since the test walks the menu tree by its
    // parts, "AAChooser" and then "freq".
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/AAChooser/freq"), true);
    AABiquadDSInspector::inspectFilter(filter);
    const auto insp = AABiquadDSInspector::sharedInspector();
    ASSERT_TRUE(insp && insp->detectButton() && insp->detectKindButton());
    insp->refresh();
    EXPECT_EQ(insp->selectedRow(), 0) << "a row is always selected";
    EXPECT_EQ(insp->detectKindButton()->indexOfSelectedItem(), 0);

    // The chooser as the path cell's image opens it: "Clear Receiver", a separator, the tree.
    QStringList top;
    // The menu is expected to hold control until it closes, so the choice is queued first and runs
    // from the menu's own event loop. The path is captured by value because the callback runs
    // later.
    const auto choose = [&](const QStringList& path) {
        QTimer::singleShot(0, [&top, path] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            top.clear();
            for (const QAction* a : menu->actions())
                top << (a->isSeparator() ? QStringLiteral("-") : a->text());
            QMenu* at = menu;
            // Titles before the last one open submenus and the last one is triggered. A title that
            // is not found ends the walk with nothing triggered, and the checks after the call
            // then fail.
            for (int i = 0; at && i < path.size(); ++i) {
                const auto actions = at->actions();
                const auto found = std::find_if(actions.begin(), actions.end(), [&](QAction* a) { return a->text() == path[i]; });
                if (found == actions.end())
                    break;
                if (i + 1 < path.size()) {
                    at = (*found)->menu();
                } else {
                    (*found)->trigger();
                }
            }
            // Triggering an action from code does not dismiss the popup. Without this close, the
            // call that opened the menu would not return.
            menu->close();
        });
        insp->openContextualMenuAt(QPoint(20, 20));
        insp->refresh();
    };
    choose({QStringLiteral("AAChooser"), QStringLiteral("freq")});
    ASSERT_GE(top.size(), 3);
    EXPECT_EQ(top.mid(0, 2), (QStringList{QStringLiteral("Clear Receiver"), QStringLiteral("-")}));
    EXPECT_EQ(filter->frequencyReceiver()->srcString(), QStringLiteral("/AAChooser/freq"));
    EXPECT_TRUE(filter->frequencyReceiver()->enabled());
    EXPECT_EQ(insp->settingsTable()->item(0, 3)->text(), QStringLiteral("/AAChooser/freq"));
    choose({QStringLiteral("Clear Receiver")});
    EXPECT_FALSE(filter->frequencyReceiver()->enabled());
    EXPECT_EQ(filter->frequencyReceiver()->srcString(), QStringLiteral("/<No Src Chosen>"));

    // The detect of the pop-up's kind starts on the selected row's receiver only.
    insp->settingsTable()->selectRow(2);
    // Row 2 is the gain, so the detects below must start on the gain receiver.
    const struct {
        int kind;
        std::int32_t state;
    } kinds[] = {{1, PLNodeReceiver::DetectMIDI}, {2, PLNodeReceiver::DetectOSC}, {3, PLNodeReceiver::DetectDMX}};
    for (const auto& k : kinds) {
        insp->detectKindButton()->selectItemAtIndex(k.kind, false);
        insp->detectButtonUsed();
        EXPECT_TRUE(filter->gainReceiver()->detectFlag()) << k.kind;
        EXPECT_EQ(filter->gainReceiver()->detectState(), k.state) << k.kind;
        // Stopped after each kind, so that the next flag and state can only come from the next
        // detect.
        filter->gainReceiver()->stopAllDetects();
    }
    // Row 0 was the selected row earlier in this test, so its receiver shows whether a detect
    // follows an old selection.
    EXPECT_FALSE(filter->frequencyReceiver()->detectFlag());
    AABiquadDSInspector::inspectFilter(nullptr);
}

} // namespace
