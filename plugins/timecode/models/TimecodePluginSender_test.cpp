// The outputs: the MTC generator corrected only when the time jumps or stands still, the offset,
// kind changes and snapshots.
#include "plugins/timecode/models/TimecodePluginSender.h"

#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "platform/foundation/PLNetwork.h"
#include "platform/osc/OSCInPort.h"
#include "platform/osc/OSCManager.h"
#include "platform/osc/OSCMessage.h"
#include "platform/testing/PLWaitFor.h"
#include "platform/midi/PLMIDIManager.h"
#include "platform/midi/PLMIDITimecode.h"
#include "platform/midi/PLMIDIVirtualBackend.h"
#include "plugins/timecode/models/LTCSender.h"

#include <gtest/gtest.h>

namespace {

// An MTC output on a virtual MIDI destination, with a clock that moves only in tick(), so drift
// and standstill can be worked out to the nanosecond without waiting.
class SenderTest : public testing::Test {
protected:
    void SetUp() override
    {
        backend = std::make_shared<PLMIDIVirtualBackend>();
        synth = backend->addDestination("Synth", "In");
        PLMIDIManagerSettings s;
        s.clientName = QStringLiteral("Test");
        s.backends = {backend};
        manager = std::make_shared<PLMIDIManager>(std::move(s));
        manager->generalInit();
        // The output's clock reads this fixture's `now`, so the output is torn down in TearDown
        // while the fixture still exists.
        out = TimecodePluginSender::create({manager, nullptr, [this] { return now; }});
        // The manager is already initialised and has its destination, so this switch finds an out
        // port and starts the generator at once.
        out->setType(TimecodePluginSender::KindMTC);
    }
    void TearDown() override
    {
        out->prepareToBeDeleted();
        manager->prepareToBeDeleted();
    }
    // A tick of the control tick at 60 Hz, with a value t, or none.
    void tick(std::optional<double> t)
    {
        // One sixtieth of a second, rounded to whole nanoseconds. The clock moves before the value
        // is handed over, so the generator has advanced by the same step as the source.
        now += 16666667;
        if (t)
            out->gotNewValue(*t);
        out->tick();
    }
    std::uint64_t now = 1000000000000ull;
    std::shared_ptr<PLMIDIVirtualBackend> backend;
    QString synth;
    std::shared_ptr<PLMIDIManager> manager;
    TimecodePluginSender::Ptr out;
};

} // namespace

TEST_F(SenderTest, CorrectsOnlyJumpsAndStandstills)
{
    ASSERT_TRUE(out->mtcClockRunning()) << "made, set to 0 and started for the MIDI sender's destination";
    EXPECT_EQ(out->mtcStartCount(), 1u);
    double t = 100;
    // The generator stands near 0, so the drift of about 100 s restarts it and the count goes from
    // 1 to 2.
    tick(t);   // far from 0: restarted there
    EXPECT_EQ(out->mtcStartCount(), 2u);
    EXPECT_NEAR(out->mtcClockTime(), 100, 1e-6);

    // The steps run in order on one output, so `starts` is the running total since the generator
    // was built and each row depends on those before it.
    struct Step {
        const char* what;
        double jump;         // added to the steady advance of the tick
        int ticks;
        bool value;          // a value each tick, else none
        std::uint64_t starts;
        bool running;
        bool late = false;   // the jump is of the first value only: one handed on late
    } steps[] = {
        {"steady source: no restart", 0, 120, true, 2, true},
        {"half a frame off: no restart", 0.5 / 30, 1, true, 2, true},
        {"two frames jump: restart there", 2.0 / 30, 1, true, 3, true},
        {"steady again", 0, 30, true, 3, true},
        {"one time 40 ms behind, the next on time: no restart", -0.04, 2, true, 3, true, true},
        {"one time 200 ms behind, the next on time: no restart", -0.2, 2, true, 3, true, true},
        {"a jump back of three frames: restart at the next time, behind still", -3.0 / 30, 2, true, 4, true},
        {"a jump back of a second: restart at once", -1, 1, true, 5, true},
    };
    for (const Step& s : steps) {
        for (int i = 0; i < s.ticks; ++i) {
            // The product comes to 0.016666667 s, exactly the clock's step, so a steady source
            // gathers no drift of its own over 120 ticks. An ordinary jump is added to t and stays
            // in the timeline.
            t += 1.0 / 60 * (16666667 / (1e9 / 60)) + (i == 0 && !s.late ? s.jump : 0);
            // A late jump changes only the value sent, not t, so the following value is back on
            // the old timeline and clears the mark the late one left.
            tick(s.value ? std::optional<double>(t + (i == 0 && s.late ? s.jump : 0)) : std::nullopt);
        }
        EXPECT_EQ(out->mtcStartCount(), s.starts) << s.what;
        EXPECT_EQ(out->mtcClockRunning(), s.running) << s.what;
        // One frame at 30 fps, the same distance the output tolerates before it corrects.
        EXPECT_NEAR(out->mtcClockTime(), t, 1.0 / 30) << s.what;
    }

    // The time stands still: parked at it once 0.15 s have passed, and it goes on from there.
    for (int i = 0; i < 6; ++i)
        tick(t);
    // Six repeats are 0.1 s, below kParkAfter, although the generator has already run three frames
    // past the time.
    EXPECT_TRUE(out->mtcClockRunning()) << "a tenth of a second still: not yet";
    // The ninth repeat overall comes 150000003 ns after the last change and is the first beyond
    // 0.15 s, so parking happens within this loop; the repeats after it find the generator stopped
    // and leave it so.
    for (int i = 0; i < 6; ++i)
        tick(t);
    EXPECT_FALSE(out->mtcClockRunning());
    EXPECT_NEAR(out->mtcClockTime(), t, 1e-9);
    // Only a sixtieth past the parked time, less than a frame, but any changed value restarts a
    // parked generator: start number six.
    tick(t + 1.0 / 60);
    EXPECT_TRUE(out->mtcClockRunning());
    EXPECT_EQ(out->mtcStartCount(), 6u);

    // A source that stops delivering altogether parks it too.
    for (int i = 0; i < 12; ++i)
        tick(std::nullopt);
    // Twelve empty ticks are 0.2 s. No value came, so it is tick() that parked it, at the last
    // value plus an offset of 0.
    EXPECT_FALSE(out->mtcClockRunning());
    EXPECT_NEAR(out->mtcClockTime(), t + 1.0 / 60, 1e-9);

    // What reached the destination: quarter frames stamped ahead, which a follower reads.
    const auto bytes = backend->receivedAtDestination(synth);
    const auto stamps = backend->stampsAtDestination(synth);
    // Bytes and stamps are matched by index below, so their counts have to agree first.
    ASSERT_EQ(bytes.size(), stamps.size());
    PLMIDITimecode follower;
    int quarters = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i].size() == 2 && std::uint8_t(bytes[i][0]) == 0xF1) {
            // Counts the two-byte messages with status 0xF1, MIDI's quarter frame; the data byte
            // goes to the follower in the order received.
            ++quarters;
            follower.addQuarterFrame(std::uint8_t(bytes[i][1]));
            EXPECT_GT(stamps[i], 0u);
        }
    // Four quarter frames a frame at 30 fps are 120 a second, and the first steady step alone
    // lasts two seconds, so 100 leaves ample room.
    EXPECT_GT(quarters, 100);
    EXPECT_TRUE(follower.valid());
}

TEST_F(SenderTest, OffsetSendsBehind)
{
    out->setOffsetTimeInSeconds(-1.0);
    // The generator is set to 50 - 1 = 49, while lastReceivedValue keeps the 50 that came in.
    tick(50);
    EXPECT_NEAR(out->mtcClockTime(), 49, 1e-6);
    EXPECT_DOUBLE_EQ(out->lastReceivedValue(), 50);
    // A refused offset leaves the earlier one in force; it does not fall back to 0.
    out->setOffsetTimeInSeconds(std::nan(""));
    EXPECT_DOUBLE_EQ(out->offsetTimeInSeconds(), -1.0);
}

TEST_F(SenderTest, KindsAndSnapshots)
{
    // Kept to compare after the round trip through LTC: the same object must come back, not merely
    // an equal one.
    const auto midi = out->midiSender();
    ASSERT_TRUE(midi && midi->outPort());
    out->setType(TimecodePluginSender::KindLTC);
    EXPECT_FALSE(out->mtcClockRunning());
    // The count belongs to the generator, which leaving MTC drops, so it reads 0 and not the
    // earlier 1.
    EXPECT_EQ(out->mtcStartCount(), 0u);
    EXPECT_TRUE(out->ltcSender());
    out->setType(TimecodePluginSender::KindMTC);
    EXPECT_EQ(out->midiSender(), midi) << "the MIDI destination survives";
    EXPECT_FALSE(out->ltcSender());
    EXPECT_TRUE(out->mtcClockRunning()) << "and the generator is rebuilt";
    out->setType(7);   // an unknown kind (a snapshot from elsewhere) is refused: MTC goes on
    EXPECT_EQ(out->type(), TimecodePluginSender::KindMTC);
    EXPECT_TRUE(out->mtcClockRunning());

    auto other = TimecodePluginSender::create({manager, nullptr, [this] { return now; }});
    // The kind makes the LTC sender before its own map is loaded, which is why the format inside
    // that map arrives although the output had no sender when the call began.
    other->loadSnapshot({{"type", 2}, {"mtcSMPTEFormat", 1}, {"offsetTime", 2.5}, {"ltcSender", QVariantMap{{"format", 1}}}});
    EXPECT_EQ(other->type(), TimecodePluginSender::KindLTC);
    ASSERT_TRUE(other->ltcSender());
    EXPECT_EQ(other->ltcSender()->format(), 1);
    EXPECT_EQ(other->mtcSMPTEFormat(), 1);
    EXPECT_DOUBLE_EQ(other->offsetTimeInSeconds(), 2.5);
    const QVariantMap snap = other->createSnapshot();
    EXPECT_EQ(snap.value("type").toLongLong(), 2);
    EXPECT_TRUE(snap.contains("ltcSender"));
    // This output has never been MTC, so no MIDI sender was made and none is saved.
    EXPECT_FALSE(snap.contains("midiSender"));
    other->loadSnapshot({{"type", "MTC"}, {"offsetTime", QVariantList{}}});   // wrong types: nothing
    EXPECT_EQ(other->type(), TimecodePluginSender::KindLTC);
    other->prepareToBeDeleted();
    EXPECT_TRUE(other->createSnapshot().isEmpty());
    // After teardown a value has to return without touching the dropped sub-senders; getting
    // through the call is the check.
    other->gotNewValue(3);
}

namespace {
// Collects what the port delivers. The lock keeps a delivery and the waiting test from using the
// list at the same time.
class Inbox : public OSCInPortDelegateProtocol {
public:
    void receivedOSCMessage(const OSCMessage::Ptr& m) override
    {
        std::lock_guard g(lock);
        messages.append(m);
    }
    std::mutex lock;
    QList<OSCMessage::Ptr> messages;
};
} // namespace

// OSC: one double per time, the output's offset added, to the port and address chosen.
TEST(TimecodeOSCOutput, SendsOneDoubleBehindByItsOffset)
{
    ASSERT_TRUE(PLNetworkLoopbackOnly()) << "these tests run with MIRX_NETWORK=loopback";
    auto in = OSCInPort::createWithPort(0, "in");
    ASSERT_TRUE(in);
    auto inbox = std::make_shared<Inbox>();
    in->setDelegate(inbox);
    in->start();
    auto manager = std::make_shared<OSCManager>();
    // Must exist before the kind is set: setType picks the out port at index 0 when it makes the
    // OSC sender. The address uses in->port(), as the input was created with port 0.
    ASSERT_TRUE(manager->createNewOutputToAddress("127.0.0.1", in->port(), "TC out"));
    auto out = TimecodePluginSender::create({nullptr, manager, {}});
    out->setType(TimecodePluginSender::KindOSC);
    ASSERT_TRUE(out->oscSender());
    // Possible only after setType, which makes the sender.
    out->oscSender()->setMsgAddress("/tc");
    out->setOffsetTimeInSeconds(-1.0);
    out->gotNewValue(3723.5);
    // The message travels through the loopback network, so its arrival is awaited and not assumed
    // once gotNewValue returns.
    ASSERT_TRUE(PLWaitFor([&] {
        std::lock_guard g(inbox->lock);
        return !inbox->messages.isEmpty();
    }));
    {
        std::lock_guard g(inbox->lock);
        const auto m = inbox->messages.first();
        EXPECT_EQ(m->address(), "/tc");
        // One double, as setType switches the sender to doubles; the value is 3723.5 - 1 = 3722.5.
        EXPECT_EQ(m->typeTagString(), "d");
        EXPECT_DOUBLE_EQ(m->value()->doubleValue(), 3722.5);
    }
    out->prepareToBeDeleted();
    in->prepareToBeDeleted();
    manager->prepareToBeDeleted();
}
