// The timecode source: its kinds, the offset, jam sync, the MIDI source's name and snapshots.
#include "plugins/timecode/models/TimecodePluginReceiver.h"

#include "control/routing/FloatNodeReceiver.h"
#include "platform/midi/PLMIDIManager.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"

#include <gtest/gtest.h>

namespace {

// Keeps every delivery in order, so a list's size tells how many came and last() the newest. The
// address it forbids is the one the MTC test later tries to follow.
class Listener : public TimecodePluginReceiverDelegate {
public:
    void receiverGotNewValue(TimecodePluginReceiver*, double s) override { values.append(s); }
    void receiverFpsChanged(TimecodePluginReceiver*, double f) override { fps.append(f); }
    void receiverTypeChanged(TimecodePluginReceiver*) override { ++typeChanges; }
    QString receiverForbiddenAddress(TimecodePluginReceiver*) override { return QStringLiteral("/TC/Timecode"); }
    QList<double> values, fps;
    int typeChanges = 0;
};

// Runs the source on a clock that moves only through advance(), so the expected times can be
// worked out exactly.
class ReceiverTest : public testing::Test {
protected:
    void SetUp() override
    {
        TimecodePluginReceiver::Settings s;
        s.hostClock = [this] { return now; };
        // 3723.5 s after midnight is 01:02:03.5; being fixed, it can be compared almost without
        // tolerance.
        s.wallClock = [] { return 3723.5; };
        s.canvasFPS = [] { return 120.0; };
        s.space = space;
        s.withLTC = false;
        s.midiManager = midi;
        midi->generalInit();
        rxr = TimecodePluginReceiver::create(s);
        // The source holds its delegate weakly, so the fixture's own pointer keeps the listener
        // alive.
        rxr->setDelegate(listener);
    }
    void TearDown() override
    {
        // The source goes first, while the MIDI manager it was given is still up.
        rxr->prepareToBeDeleted();
        midi->prepareToBeDeleted();
    }
    // The host clock counts nanoseconds. The cast is to an unsigned type, so pass no negative
    // seconds: time only runs forward.
    void advance(double seconds) { now += std::uint64_t(seconds * 1e9); }
    // Sends one value through the node, as a live source would. The tests count on it having
    // reached the float receiver by the time this returns.
    void dispatch(const QString& address, double v)
    {
        const auto node = space->findNodeForAddress(address, true);
        auto msg = OSCMessage::createWithAddress(address);
        msg->addDouble(v);
        node->dispatchMessage(msg);
    }
    // Starts at 7 s instead of 0, so code that took the raw reading for elapsed time would fail.
    std::uint64_t now = 7000000000ull;
    std::shared_ptr<OSCAddressSpace> space = OSCAddressSpace::createWithName();
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    std::shared_ptr<PLMIDIManager> midi = std::make_shared<PLMIDIManager>(PLMIDIManagerSettings{});   // no MIDI system
    // Declared last and so destroyed first, while the clock reading and the objects its settings
    // refer to still exist.
    TimecodePluginReceiver::Ptr rxr;
};

} // namespace

// The offset is added on delivery only: 10 s run plus 3600 gives the delegate 3610, while the last
// received time stays 10.
TEST_F(ReceiverTest, GeneratedClockAndOffset)
{
    EXPECT_EQ(rxr->type(), TimecodePluginReceiver::KindGenerated);
    EXPECT_FALSE(rxr->paused());
    EXPECT_EQ(rxr->displayFPS(), 60) << "120 fps canvas, halved";
    advance(10);
    rxr->setOffsetTimeInSeconds(3600);
    rxr->pushValToDelegateIfAppropriate();
    ASSERT_EQ(listener->values.size(), 1);
    EXPECT_NEAR(listener->values.last(), 3610, 1e-6);
    EXPECT_NEAR(rxr->lastReceivedTimeInSeconds(), 10, 1e-6);
    EXPECT_EQ(rxr->smpteString(), "01:00:10:00");

    rxr->pause();
    EXPECT_TRUE(rxr->paused());
    advance(5);
    rxr->pushValToDelegateIfAppropriate();
    // Looks at the last value only, so it holds whether or not a paused tick delivers again.
    EXPECT_NEAR(listener->values.last(), 3610, 1e-6);
    rxr->seekToTimeInSeconds(20);
    rxr->play();
    advance(1);
    rxr->pushValToDelegateIfAppropriate();
    // The seek while paused sets 20, one second of play makes 21, and the offset 3621. The 5 s
    // spent paused must not count.
    EXPECT_NEAR(listener->values.last(), 3621, 1e-6);

    // The same kind again tells nothing; 4 → 5 → 4 restarts the clock from its start.
    const int changes = listener->typeChanges;
    rxr->setType(TimecodePluginReceiver::KindGenerated);
    EXPECT_EQ(listener->typeChanges, changes);
    rxr->setType(TimecodePluginReceiver::KindTimeOfDay);
    rxr->pushValToDelegateIfAppropriate();
    // The offset outlives the change of kind.
    EXPECT_NEAR(listener->values.last(), 3723.5 + 3600, 1e-9);
    EXPECT_EQ(rxr->startTimeInSeconds(), 0) << "no transport outside kind 4";
    rxr->setType(TimecodePluginReceiver::KindGenerated);
    rxr->pushValToDelegateIfAppropriate();
    EXPECT_NEAR(listener->values.last(), 3600, 1e-6);
    EXPECT_EQ(listener->typeChanges, changes + 2);
    // One check serves both calls: had 0 been accepted, the refused 9 would have left the type at
    // 0.
    rxr->setType(0);
    rxr->setType(9);
    EXPECT_EQ(rxr->type(), TimecodePluginReceiver::KindGenerated) << "unknown kinds are refused";
}

TEST_F(ReceiverTest, MTCWithAndWithoutJamSync)
{
    space->findNodeForAddress(QStringLiteral("/MIDI/Bus 1/MTC"), true);
    rxr->setType(TimecodePluginReceiver::KindMTC);
    rxr->setMIDIDeviceName(QStringLiteral("Bus 1"));
    EXPECT_EQ(rxr->midiDeviceName(), "Bus 1");
    EXPECT_DOUBLE_EQ(rxr->sourceSMPTEFPS(), 30) << "no MIDI source named by the node's message";
    // Without jam sync the value goes straight to the delegate, and the tick below adds nothing.
    dispatch("/MIDI/Bus 1/MTC", 12.5);
    ASSERT_EQ(listener->values.size(), 1);
    EXPECT_DOUBLE_EQ(listener->values.last(), 12.5);
    rxr->pushValToDelegateIfAppropriate();
    EXPECT_EQ(listener->values.size(), 1) << "no values on the tick without jam sync";

    rxr->setJamSync(true);
    dispatch("/MIDI/Bus 1/MTC", 20);
    EXPECT_EQ(listener->values.size(), 1) << "with jam sync a value only anchors the timer";
    advance(2);   // the source drops out: the time runs on
    rxr->pushValToDelegateIfAppropriate();
    ASSERT_EQ(listener->values.size(), 2);
    // Anchored at 20 and run on for 2 s, the timer gives 22; the offset is still 0 here.
    EXPECT_NEAR(listener->values.last(), 22, 1e-6);

    // A path into the plugin's own "Timecode" would loop: refused, the source stays.
    rxr->floatRxr()->setSrcString(QStringLiteral("/TC/Timecode"));
    EXPECT_EQ(rxr->floatRxr()->srcString(), "/MIDI/Bus 1/MTC");
    // This path is allowed but lacks the "/MIDI/" start, so no device name can be read from it and
    // the answer is null.
    rxr->floatRxr()->setSrcString(QStringLiteral("/Bus 1/MTC"));
    EXPECT_TRUE(rxr->midiDeviceName().isNull());
}

TEST_F(ReceiverTest, Snapshots)
{
    // These values differ from a new source's defaults, so the round trip can't pass by leaving
    // something unloaded.
    rxr->setDisplayFPS(25);
    rxr->setOffsetTimeInSeconds(-2);
    rxr->setStartTimeInSeconds(4);
    rxr->setJamSync(true);
    const QVariantMap snap = rxr->createSnapshot();
    EXPECT_EQ(snap.value("type").toLongLong(), 4);
    EXPECT_EQ(snap.value("displayFPS").toLongLong(), 25);
    EXPECT_TRUE(snap.value("jamSync").toBool());

    // The settings are given in the struct's field order. A canvas rate of 30 makes the default
    // display rate 30, so the 25 can only come from the snapshot.
    auto copy = TimecodePluginReceiver::create({[this] { return now; }, {}, [] { return 30.0; }, midi, space, false});
    copy->loadSnapshot(snap);
    EXPECT_EQ(copy->createSnapshot(), snap);

    // Loading clamps the display rate to 1 ... 120. "startTime" gains one frame, 9 + 1/30 =
    // 9.0333, while "startTime1" gains none and a negative one ends as 0. A rate that is no number
    // leaves the default 30.
    struct Case {
        QVariantMap snapshot;
        std::int64_t fps;
        double start;
    } cases[] = {
        {{{"displayFPS", 0}}, 1, 0},
        {{{"displayFPS", 1000}}, 120, 0},
        {{{"displayFPS", 30}, {"startTime", 9.0}}, 30, 9.0 + 1.0 / 30},
        {{{"displayFPS", "fast"}, {"startTime1", -3}}, 30, 0},
    };
    for (const Case& c : cases) {
        // A new source for each case, so no setting carries over from the one before.
        auto r = TimecodePluginReceiver::create({[this] { return now; }, {}, [] { return 30.0; }, midi, space, false});
        r->loadSnapshot(c.snapshot);
        EXPECT_EQ(r->displayFPS(), c.fps);
        EXPECT_NEAR(r->startTimeInSeconds(), c.start, 1e-9);
        // An unknown kind in a snapshot leaves the current kind running.
        r->loadSnapshot({{"type", 42}});
        EXPECT_EQ(r->type(), TimecodePluginReceiver::KindGenerated);
        r->prepareToBeDeleted();
    }
    copy->prepareToBeDeleted();
    EXPECT_TRUE(copy->createSnapshot().isEmpty());
    EXPECT_DOUBLE_EQ(copy->sourceSMPTEFPS(), 30);
    // Null and not merely empty: isNull() is false for an empty but non-null string.
    EXPECT_TRUE(copy->smpteString().isNull());
}
