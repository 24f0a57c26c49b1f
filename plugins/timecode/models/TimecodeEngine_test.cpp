// The engine: what it publishes for each new time, renaming, outputs and the local-preset snapshot.
#include "plugins/timecode/models/TimecodeEngine.h"

#include "control/routing/FloatNodeReceiver.h"
#include "platform/midi/PLMIDIManager.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCManager.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <gtest/gtest.h>

namespace {

// The name is a plain field so that a test can rename the plugin under a living engine; the engine
// is created with this same name.
class Host : public TimecodeEngineHost {
public:
    QString timecodePluginName() const override { return name; }
    QString name = QStringLiteral("Timecode");
};

// Runs the engine on a clock that the tests move by hand. The host time in now is never advanced,
// so even a playing generated clock stands still and its time changes only by a seek, which lets
// the checks compare exact values.
class EngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        midi->generalInit();
        TimecodeEngineSettings s;
        s.space = space;
        s.receiver.space = space;
        // Without LTC the receiver builds no LTC chooser, so no audio input takes part.
        s.receiver.withLTC = false;
        // A canvas rate below 61 is taken as it is, so the display rate becomes 25, the value the
        // FPS checks and the one-frame correction of older snapshots count on.
        s.receiver.canvasFPS = [] { return 25.0; };
        s.receiver.hostClock = [this] { return now; };
        s.receiver.midiManager = midi;
        s.senders.midiManager = midi;
        s.senders.oscManager = osc;
        engine = TimecodeEngine::create(host->name, host, s);
        // Pausing and seeking to 0 gives each test the same standing start, whatever creation left
        // the clock doing.
        engine->rxr()->pause();
        engine->rxr()->seekToTimeInSeconds(0);
    }
    // The engine goes first because its receiver and outputs were given these managers. Two tests
    // have already torn the engine down themselves, so this is also a second call on it.
    void TearDown() override
    {
        engine->prepareToBeDeleted();
        midi->prepareToBeDeleted();
        osc->prepareToBeDeleted();
    }
    // Looks below the host's current name without creating the node, so after a rename it reads
    // the new address, and a value that was never published comes back as null.
    OSCMessage::Ptr last(const QString& leaf) const
    {
        const auto n = space->findNodeForAddress(QStringLiteral("/%1/%2").arg(host->name, leaf), false);
        return n ? n->lastReceivedMessage() : nullptr;
    }
    // One tick at a chosen time: the seek moves the generated clock and threadProc() publishes
    // what it then reads.
    void at(double t)
    {
        engine->rxr()->seekToTimeInSeconds(t);
        engine->threadProc();
    }
    std::uint64_t now = 1000000000ull;
    std::shared_ptr<OSCAddressSpace> space = OSCAddressSpace::createWithName();
    std::shared_ptr<PLMIDIManager> midi = std::make_shared<PLMIDIManager>(PLMIDIManagerSettings{});
    std::shared_ptr<OSCManager> osc = std::make_shared<OSCManager>();   // no ports: nothing is sent
    std::shared_ptr<Host> host = std::make_shared<Host>();
    TimecodeEngine::Ptr engine;
};

} // namespace

TEST_F(EngineTest, PublishesEachNewTime)
{
    // No references: 0 since, index 0 and "" once.
    at(3);
    ASSERT_TRUE(last("Timecode"));
    EXPECT_DOUBLE_EQ(last("Timecode")->calculateDoubleValue(), 3);
    EXPECT_DOUBLE_EQ(last("Time since last ref")->calculateDoubleValue(), 0);
    ASSERT_TRUE(last("Last ref index") && last("Last ref name"));
    // The message objects are kept, not just their values: getting the identical object back after
    // the next tick shows that nothing was sent in between, which an equal value could not.
    const auto firstIndex = last("Last ref index"), firstName = last("Last ref name");
    EXPECT_EQ(firstName->value()->stringValue(), "");
    at(4);
    EXPECT_EQ(last("Last ref index"), firstIndex) << "sent only when it changes";
    EXPECT_EQ(last("Last ref name"), firstName);
    ASSERT_TRUE(last("FPS"));
    EXPECT_FLOAT_EQ(float(last("FPS")->calculateDoubleValue()), 25);
    EXPECT_TRUE(space->findNodeForAddress("/Timecode/FPS", false)->hiddenInMenu());

    // References at 0, 8, 8 and 20: at t = 8 the first of the two at 8.
    for (double r : {0.0, 8.0, 8.0, 20.0})
        engine->_addRefTimeNamed(QStringLiteral("R%1").arg(engine->refTimes().size()), r, 0);
    // The names follow the order of adding and the times are already ascending, so after the sort
    // R0 to R3 must stand at index 0 to 3. That includes the two at 8, which have to keep their
    // order.
    engine->sortRefTimes();
    // The times jump back and forth, so the lookup can't rely on time running forward. At 25 the
    // last reference is the one at 20, giving index 3 and 5 s since; at 8.5 it is index 1 and 0.5
    // s.
    struct Step {
        double t;
        std::int32_t index;
        const char* name;
        double since;
    } steps[] = {{8, 1, "R1", 0}, {5, 0, "R0", 5}, {25, 3, "R3", 5}, {8.5, 1, "R1", 0.5}};
    for (const Step& s : steps) {
        at(s.t);
        EXPECT_EQ(last("Last ref index")->value()->intValue(), s.index) << s.t;
        EXPECT_EQ(last("Last ref name")->value()->stringValue(), s.name) << s.t;
        EXPECT_NEAR(last("Time since last ref")->calculateDoubleValue(), s.since, 1e-9) << s.t;
    }
    EXPECT_EQ(engine->refTimesPUBSelectedIndex(), 1);

    // The source's offset is part of the published time.
    engine->rxr()->setOffsetTimeInSeconds(10);
    // The clock reads 8.5 and the offset of 10 makes it 18.5, still short of the reference at 20,
    // so 18.5 - 8 = 10.5 s have passed.
    at(8.5);
    EXPECT_DOUBLE_EQ(last("Timecode")->calculateDoubleValue(), 18.5);
    EXPECT_NEAR(last("Time since last ref")->calculateDoubleValue(), 10.5, 1e-9) << "18.5: the first reference at 8";
}

// The host takes its new name before pluginRenamed() is called, and last() follows the host, so
// the later checks read the new address.
TEST_F(EngineTest, RenameMovesTheNodes)
{
    at(2);
    // The index is the same before and after the rename, so only a different message object can
    // show that it was sent again to the new node.
    const auto before = last("Last ref index");
    const QString old = host->name;
    host->name = QStringLiteral("TC A");
    engine->pluginRenamed(old, host->name);
    EXPECT_FALSE(space->findNodeForAddress("/Timecode/Timecode", false));
    EXPECT_EQ(engine->dataSourceAddressPath(), "/TC A/Timecode");
    at(3);
    EXPECT_DOUBLE_EQ(last("Timecode")->calculateDoubleValue(), 3);
    EXPECT_NE(last("Last ref index"), before) << "index and name are published again";
}

// Takes outputs and references through a snapshot and back, then checks the limits and what a
// torn-down engine answers.
TEST_F(EngineTest, OutputsAndLocalPresets)
{
    const auto out = engine->createSender();
    EXPECT_EQ(out->type(), TimecodePluginSender::KindMTC);
    EXPECT_EQ(out->plugin(), engine);
    engine->createRefTime();
    engine->setSortRefTimesByTime(false);
    const QVariantMap snap = engine->createLocalPresetSnapshot();
    EXPECT_EQ(snap.value("senders").toList().size(), 1);
    EXPECT_EQ(snap.value("refTimes1").toList().size(), 1);
    EXPECT_FALSE(snap.value("rtSortByTime").toBool());

    // Loading replaces the whole state instead of merging: keys that are absent empty their lists,
    // and sorting by time returns to its default of true.
    engine->loadLocalPresetSnapshot({{"rxr", snap.value("rxr")}});
    EXPECT_TRUE(engine->senders().isEmpty()) << "no \"senders\": no outputs";
    EXPECT_TRUE(engine->refTimes().isEmpty()) << "no \"refTimes1\" nor \"refTimes\": no references";
    EXPECT_TRUE(engine->sortRefTimesByTime());
    // The test still holds the output, so it can ask whether the engine tore it down rather than
    // merely dropping it from the list.
    EXPECT_TRUE(out->deleted());

    engine->loadLocalPresetSnapshot(snap);
    EXPECT_EQ(engine->createLocalPresetSnapshot(), snap);
    // The older key "refTimes" holds times that get one frame added on loading, at 25 fps 1.0 +
    // 0.04 = 1.04.
    engine->loadLocalPresetSnapshot({{"refTimes", QVariantList{QVariantMap{{"n", "Old"}, {"t", 1.0}}}}});
    ASSERT_EQ(engine->refTimes().size(), 1);
    EXPECT_NEAR(engine->refTimes().first()->time(), 1.0 + 1.0 / 25, 1e-9) << "older times were a frame early";

    QVariantList many;
    for (int i = 0; i < TimecodeEngine::kMaxSenders + 10; ++i)
        many.append(QVariantMap{{"type", 3}});
    engine->loadLocalPresetSnapshot({{"senders", many}});
    EXPECT_EQ(engine->senders().size(), TimecodeEngine::kMaxSenders) << "a snapshot makes no more outputs than that";
    EXPECT_EQ(engine->senders().first()->type(), TimecodePluginSender::KindOSC);
    // Removes one from the middle of a full list, so the teardown below runs on a list that has
    // already been changed.
    engine->deleteSenderAtIndex(5);
    // After this the getters answer with empty values and no output can be made; the parent node
    // of the published values is gone as well.
    engine->prepareToBeDeleted();
    EXPECT_TRUE(engine->createLocalPresetSnapshot().isEmpty());
    EXPECT_TRUE(engine->dataSourceAddressPath().isNull());
    EXPECT_FALSE(space->findNodeForAddress("/Timecode", false));
    EXPECT_FALSE(engine->createSender());
}

// The live list is shared by the whole class, and creating an engine does not put it there: until
// joinRegistry() the lookup by name finds nothing.
TEST_F(EngineTest, LiveListAndMenu)
{
    auto titles = [] {
        QStringList t;
        for (qsizetype i = 0; i < TimecodeEngine::menuRepOfTimecodePlugins()->numberOfItems(); ++i)
            t.append(TimecodeEngine::menuRepOfTimecodePlugins()->itemArray().lockObjectAtIndex(i)->title());
        return t;
    };
    EXPECT_EQ(titles(), QStringList({TimecodeEngine::kNoTimecodeTitle}));
    EXPECT_FALSE(TimecodeEngine::findTimecodeNamed("Timecode"));
    engine->joinRegistry();
    EXPECT_EQ(TimecodeEngine::findTimecodeNamed("Timecode"), engine);
    EXPECT_EQ(TimecodeEngine::firstTimecodePluginInstance(), engine);
    // The title for an empty list is replaced, not kept beside the engine's entry.
    EXPECT_EQ(titles(), QStringList({"-", "Timecode"}));
    EXPECT_EQ(TimecodeEngine::timecodePluginNames(), QStringList({"Timecode"}));
    EXPECT_EQ(TimecodeEngine::timecodeFPSNamed("Timecode"), std::optional<double>(25));
    // An unknown name gives an empty optional, which a caller can tell from a real rate.
    EXPECT_FALSE(TimecodeEngine::timecodeFPSNamed("Other"));
    // The tick runs the live engines: the paused generated clock publishes its time.
    engine->rxr()->seekToTimeInSeconds(42);
    TimecodeEngine::threadedTimecodeCallback();
    EXPECT_DOUBLE_EQ(last("Timecode")->calculateDoubleValue(), 42);
    // Teardown also takes the engine off the shared list, so a later test in this process starts
    // with an empty one.
    engine->prepareToBeDeleted();
    EXPECT_FALSE(TimecodeEngine::findTimecodeNamed("Timecode"));
    EXPECT_TRUE(TimecodeEngine::liveInstances().isEmpty());
}

// Calls what the panel's controls call and reads the effect on the source's clock.
TEST_F(EngineTest, PanelActions)
{
    engine->rxr()->play();
    engine->smpteFieldUsed(QStringLiteral("00:01:00:00"));
    EXPECT_NEAR(engine->rxr()->timeCalc()->currentTime(), 60, 1e-6);
    engine->_addRefTimeNamed(QStringLiteral("Cue"), 30, 0);
    engine->refTimesPUBUsed(0);
    EXPECT_NEAR(engine->rxr()->timeCalc()->currentTime(), 30, 1e-6);
    // An index of -1 stands for no selection and leads to the start time, here 0, instead of back
    // to the cue at 30.
    engine->resetButtonUsed(-1);
    EXPECT_NEAR(engine->rxr()->timeCalc()->currentTime(), 0, 1e-6) << "no reference selected: the start";
    EXPECT_EQ(engine->refTimesPUBTitles(), QStringList({"Cue- 00:00:30:00"}));
    // True asks for a pause; the clock had been playing since the start of this test.
    engine->playPauseButtonUsed(true);
    EXPECT_TRUE(engine->rxr()->paused());
    engine->setUIItemDescription(QStringLiteral("Plugin 'Timecode'"));
    EXPECT_EQ(engine->rxr()->floatRxr()->receiverDescription(), "Plugin 'Timecode' (internal)");

    // The source ignores seeks while its kind is not the generated clock.
    engine->rxr()->setType(TimecodePluginReceiver::KindTimeOfDay);
    engine->smpteFieldUsed(QStringLiteral("00:02:00:00"));   // typing only for the generated clock
    engine->rxr()->setType(TimecodePluginReceiver::KindGenerated);
    EXPECT_NEAR(engine->rxr()->timeCalc()->currentTime(), 0, 1e-6);
}
