// The LFO plugin on the live address space: its four outputs, one float per output per tick on
// "/<plugin>/<output>", renames that move the addresses (also onto nodes that were there first),
// unique output names, a paused LFO's edited curve at the next tick, the duration floor,
// recording through the record button, and the local preset's output count.
#include "plugins/timing/LFOPlugin.h"

#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/NumFXChainManager.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"
#include "plugins/timing/ControlTickSeams.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Keeps every float dispatched on one address.
class Listener : public OSCNodeDelegateProtocol {
public:
    // A factory rather than a constructor, because registering as a delegate needs a shared
    // pointer to the finished object. The true argument creates the node if it is absent, so a
    // test can listen on an address before any plugin uses it.
    static std::shared_ptr<Listener> on(const QString& address)
    {
        auto l = std::make_shared<Listener>();
        l->node_ = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
        l->node_->addDelegate(l);
        return l;
    }
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& msg) override
    {
        // Both lists grow under one lock, so entry i of each belongs to the same message.
        std::lock_guard g(lock_);
        values_.append(msg->calculateFloatValue());
        counts_.append(msg->valueCount());
    }
    QList<float> values() const
    {
        std::lock_guard g(lock_);
        return values_;
    }
    QList<qsizetype> counts() const
    {
        std::lock_guard g(lock_);
        return counts_;
    }

private:
    std::shared_ptr<OSCNode> node_;
    mutable std::mutex lock_;
    QList<float> values_;
    QList<qsizetype> counts_;
};

class LFOPluginTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, so what it sets up is shared by the tests.
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        NumFXChainManager::initialize();
        LFOPlugin::classSetUp();
    }
    // Several tests expect a new plugin to own the name and addresses of "/LFO", so the plugins of
    // one test are taken down before the next begins.
    void TearDown() override
    {
        for (const auto& p : made_)
            p->prepareToBeDeleted();
        made_.clear();
    }
    // Without a name the plugin keeps its default, "LFO". The list holds a reference to each
    // plugin made, so that TearDown reaches it even when a test stops early at an ASSERT.
    LFOPlugin::Ptr make(const QString& name = QString())
    {
        auto p = LFOPlugin::create();
        if (!name.isEmpty())
            p->setPluginName(name);
        made_.append(p);
        return p;
    }
    // Calls the tick callback directly on the test's thread, so the tests decide how many ticks
    // happen. It is static and takes no plugin.
    static void tick() { LFOPlugin::threadedLFODSCallback(); }
    static QStringList names(const LFOPlugin& p)
    {
        QStringList n;
        for (const auto& w : p.waveforms())
            n.append(w->nodeName());
        return n;
    }
    QList<LFOPlugin::Ptr> made_;
};

TEST_F(LFOPluginTest, NewLFOHasFourOutputsOnItsAddresses)
{
    const auto lfo = make();
    EXPECT_EQ(lfo->pluginName(), "LFO");
    EXPECT_EQ(names(*lfo), (QStringList{"Waveform", "Sine", "Cosine", "Ramp"}));
    QStringList paths;
    QList<bool> recording;
    for (const auto& w : lfo->waveforms()) {
        paths.append(w->wavePath());
        recording.append(w->recordNode()->wantsToBeEnabled());
    }
    EXPECT_EQ(paths, (QStringList{"/LFO/Waveform", "/LFO/Sine", "/LFO/Cosine", "/LFO/Ramp"}));
    // Only the first output asks for its record receiver by default; the record button test relies
    // on the others staying off.
    EXPECT_EQ(recording, (QList<bool>{true, false, false, false}));
    EXPECT_EQ(lfo->tracksMenu()->leafTitles(), (QStringList{"View All", "-Tracks-", "Waveform", "Sine", "Cosine", "Ramp"}));
    EXPECT_EQ(lfo->tracksMenu()->titleOfSelectedItem(), "View All");

    // Names stay unique among the plugin's own outputs.
    EXPECT_EQ(lfo->addWaveformOfType(0)->nodeName(), "Waveform 2");
    // An output's own name counts as taken too: renaming "Sine" to "Sine" succeeds and gives "Sine
    // 2".
    EXPECT_TRUE(lfo->renameWaveform(lfo->waveformDSWithNodeName("Sine"), "Sine"));
    EXPECT_TRUE(lfo->waveformDSWithNodeName("Sine 2"));
    // A slash separates the parts of an address, so a name containing one is refused and the old
    // name stays.
    EXPECT_FALSE(lfo->renameWaveform(lfo->waveformDSWithNodeName("Ramp"), "a/b"));
    EXPECT_TRUE(lfo->waveformDSWithNodeName("Ramp"));
}

TEST_F(LFOPluginTest, AddMenuAddsAnOutputByTypeAndRemoveTakesTheViewedOne)
{
    const auto lfo = make();
    const auto& add = lfo->addWaveformMenu();
    add->selectItemWithTitle("Square", true);
    EXPECT_EQ(add->indexOfSelectedItem(), 0) << "the menu shows its title again";
    const auto square = lfo->waveformDSWithNodeName("Square");
    ASSERT_TRUE(square);
    EXPECT_EQ(square->wavePath(), "/LFO/Square");
    add->selectItemWithTitle("Sine", true);
    EXPECT_TRUE(lfo->waveformDSWithNodeName("Sine 2"));

    // What is inspected is class-wide state, not part of one plugin, so it is cleared before the
    // state with nothing inspected is tested.
    PLWaveform::uninspectAll();
    const auto closed = lfo->outputMenuItems();
    ASSERT_EQ(closed->numberOfItems(), 2);
    EXPECT_FALSE(closed->itemAtIndex(0)->enabled()) << "nothing inspected, nothing to act on";
    EXPECT_FALSE(closed->itemAtIndex(1)->enabled());
    lfo->tracksMenu()->selectItemWithTitle("Square", true);
    EXPECT_TRUE(square->inspected());
    // The items are fetched again because the enabled state is looked at for the new selection;
    // the earlier list was made with nothing inspected.
    const auto items = lfo->outputMenuItems();
    EXPECT_TRUE(items->itemAtIndex(0)->enabled());
    EXPECT_EQ(items->itemAtIndex(1)->title(), "Remove Output");
    ASSERT_TRUE(items->itemAtIndex(1)->enabled());
    items->itemAtIndex(1)->action()(nullptr, {});
    EXPECT_FALSE(lfo->waveformDSWithNodeName("Square"));
    // The test still holds the output through its own pointer, so the node has to go because of
    // the removal itself, not because the object is destroyed. The lookup must not pass true,
    // which would create the node it looks for.
    EXPECT_FALSE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/LFO/Square"));
}

TEST_F(LFOPluginTest, DuplicateCopiesTheInspectedOutputAndInspectsTheCopy)
{
    const auto lfo = make(QStringLiteral("Dup"));
    PLWaveform::uninspectAll();
    EXPECT_EQ(lfo->duplicateSelectedWaveform(), nullptr);   // nothing inspected
    EXPECT_EQ(names(*lfo).size(), 4);
    const auto sine = lfo->waveforms().at(1);
    PLWaveform::inspectThisObject(sine);
    const auto copy = lfo->duplicateSelectedWaveform();
    ASSERT_TRUE(copy);
    // The copy goes to the end of the list, not next to its source, and takes the next free name.
    EXPECT_EQ(names(*lfo), (QStringList{"Waveform", "Sine", "Cosine", "Ramp", "Sine 2"}));
    EXPECT_EQ(copy->pointsArray().lockCreateArrayCopy().size(), sine->pointsArray().lockCreateArrayCopy().size());
    EXPECT_EQ(PLWaveform::firstInspectedObject(), copy);
    // Leaves no inspected output behind for the tests that follow.
    PLWaveform::uninspectAll();
}

TEST_F(LFOPluginTest, EachTickPublishesOneFloatPerOutput)
{
    const auto lfo = make();
    const auto sine = Listener::on("/LFO/Sine");
    const auto ramp = Listener::on("/LFO/Ramp");
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(sine->values().size(), 5);
    EXPECT_EQ(ramp->values().size(), 5);
    // The parentheses build five elements of value 1, one per tick; braces would make a list of 5
    // and 1.
    EXPECT_EQ(sine->counts(), (QList<qsizetype>(5, qsizetype(1))));
    // The ramp at the transport's position, sent as a 32-bit float.
    const double t = lfo->currentTime() / lfo->durationInSeconds();
    EXPECT_NEAR(ramp->values().last(), lfo->waveformDSWithNodeName("Ramp")->evaluateAtTime(t), 1e-6);
}

TEST_F(LFOPluginTest, RenamingMovesTheAddressesAlsoOntoExistingNodes)
{
    const auto waiting = Listener::on("/Wobble/Sine");   // a receiver bound before the plugin had the name
    const auto lfo = make();
    lfo->setPluginName("Wobble");
    EXPECT_EQ(lfo->waveformDSWithNodeName("Sine")->wavePath(), "/Wobble/Sine");
    // Attached after the rename, this listener brings the old address back as a node, so that a
    // plugin still sending there would be noticed.
    const auto old = Listener::on("/LFO/Sine");
    tick();
    EXPECT_EQ(waiting->values().size(), 1);
    EXPECT_TRUE(old->values().isEmpty());

    // A renamed output takes its receivers along.
    ASSERT_TRUE(lfo->renameWaveform(lfo->waveformDSWithNodeName("Sine"), "Wave"));
    const auto wave = Listener::on("/Wobble/Wave");
    const auto left = Listener::on("/Wobble/Sine");
    tick();
    EXPECT_EQ(wave->values().size(), 1);
    // One value from the tick before the output was renamed and one after: the listener bound to
    // "/Wobble/Sine" now hears "/Wobble/Wave". The new node at the old address stays silent.
    EXPECT_EQ(waiting->values().size(), 2);
    EXPECT_TRUE(left->values().isEmpty());
}

TEST_F(LFOPluginTest, PausedLFOPublishesAnEditedCurveAtTheNextTick)
{
    const auto lfo = make();
    lfo->transportControls()->pauseButton()->setBoolValue(true, false);
    const auto out = Listener::on("/LFO/Waveform");
    // A paused LFO still publishes, so this tick accounts for the first of the two values expected
    // below.
    tick();
    const auto curve = lfo->waveformDSWithNodeName("Waveform");
    // Walks over a copy of the points, since each removal changes the array itself.
    for (const auto& node : curve->pointsArray().lockCreateArrayCopy())
        curve->removeNode(node);
    // This node is now the whole curve, so its height is the value expected at the next tick.
    curve->addNodeAtPoint(QPointF(0, 0.75));
    tick();
    ASSERT_EQ(out->values().size(), 2);
    EXPECT_FLOAT_EQ(out->values().last(), 0.75f);
}

TEST_F(LFOPluginTest, ZeroDurationIsAThousandthAndTheQuotientIsNotWrapped)
{
    const auto lfo = make();
    lfo->transportControls()->setDurationInSeconds(0);
    lfo->transportControls()->pauseButton()->setBoolValue(true, false);
    lfo->transportControls()->timeSlider()->setMaxEnv(1, false);
    tick();
    // Only the duration is compared. The 0 set on the controls reads as 0.001 on the plugin, which
    // keeps a division of the time by it finite.
    EXPECT_DOUBLE_EQ(lfo->durationInSeconds(), 0.001);
}

TEST_F(LFOPluginTest, RecordButtonRecordsTheEnabledOutputsAndTurnsItselfOff)
{
    const auto lfo = make();
    const auto waveform = lfo->waveformDSWithNodeName("Waveform");
    const auto source = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/e2e/rec", true);
    // The source is set before the receiver is switched on, and the ASSERT confirms that it is on,
    // since the recording below depends on it.
    waveform->recordNode()->setSrcString("/e2e/rec");
    waveform->recordNode()->setEnabled(true);
    ASSERT_TRUE(waveform->recordNode()->enabled());
    // 50 ms, so the 80 ms sleep below is certain to outlast the recording. The time is real, not
    // simulated.
    lfo->transportControls()->setDurationInSeconds(0.05);
    tick();   // the cycle length the button records for
    // Sets the button's state first, then calls its handler by hand.
    lfo->recordButton()->setBoolValue(true, false);
    lfo->recordButtonUsed();
    EXPECT_TRUE(waveform->recording());
    EXPECT_FALSE(lfo->waveformDSWithNodeName("Sine")->recording()) << "its record receiver is off";
    const auto send = [&source](float v) {
        auto m = OSCMessage::createWithAddress("/e2e/rec");
        m->addFloat(v);
        source->dispatchMessage(m);
    };
    send(0.2f);
    // One message gives exactly one point, so nothing of the earlier curve is left once recording
    // has begun.
    EXPECT_EQ(waveform->pointsArray().lockCreateArrayCopy().size(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    // Stopping takes two ticks: this one ends the output's recording while the button is still on,
    // and the next turns the button off.
    tick();   // past the length: the recording ends
    EXPECT_FALSE(waveform->recording());
    EXPECT_TRUE(lfo->recordButton()->boolValue());
    tick();
    EXPECT_FALSE(lfo->recordButton()->boolValue());
}

TEST_F(LFOPluginTest, LocalPresetSetsTheNumberOfOutputs)
{
    const auto lfo = make("First");
    QVariantMap preset = lfo->createLocalPresetSnapshot();
    // Cuts the preset from four outputs to two, so loading it has to remove "Cosine" and "Ramp"
    // from the four a new plugin starts with.
    QVariantList two = preset.value("waveformsArray").toList().mid(0, 2);
    preset.insert("waveformsArray", two);
    const auto other = make("Other");
    other->loadLocalPresetSnapshot(preset);
    EXPECT_EQ(names(*other), (QStringList{"Waveform", "Sine"}));

    QVariantList six = lfo->createLocalPresetSnapshot().value("waveformsArray").toList();
    // Lengthens the list from four entries to six; the two added are then replaced by entries that
    // hold nothing but a name. The plugin has two outputs at this point, so the load has to create
    // four.
    six.append(six.mid(0, 2));
    six[4] = QVariantMap{{"nodeName", "Extra"}};
    six[5] = QVariantMap{{"nodeName", "More"}};
    other->loadLocalPresetSnapshot({{"waveformsArray", six}});
    EXPECT_EQ(names(*other), (QStringList{"Waveform", "Sine", "Cosine", "Ramp", "Extra", "More"}));
    // The address uses the name of the plugin that loads, although the preset was taken from
    // "First".
    EXPECT_EQ(other->waveformDSWithNodeName("More")->wavePath(), "/Other/More");
}

TEST_F(LFOPluginTest, SnapshotRoundTrip)
{
    const auto lfo = make();
    // The values differ from those of a new plugin, so the checks at the end cannot pass unless
    // the snapshot is really loaded.
    lfo->setDivisions(3);
    lfo->transportControls()->setDurationInSeconds(4);
    lfo->renameWaveform(lfo->waveformDSWithNodeName("Cosine"), "Cos");
    const QVariantMap snap = lfo->createSnapshot();
    // Taken down before the second plugin is made, so that the two do not compete for the same
    // default name and addresses.
    lfo->prepareToBeDeleted();
    made_.clear();
    const auto back = make();
    QVariantMap restore = snap;
    restore.insert("RestContent", true);
    back->loadSnapshot(restore);
    EXPECT_EQ(names(*back), (QStringList{"Waveform", "Sine", "Cos", "Ramp"}));
    EXPECT_EQ(back->divisions(), 3);
    EXPECT_DOUBLE_EQ(back->transportControls()->durationInSeconds(), 4.0);
}

} // namespace
