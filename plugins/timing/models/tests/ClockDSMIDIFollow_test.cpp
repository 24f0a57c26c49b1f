#include "plugins/timing/models/ClockDS.h"

#include "plugins/timing/models/tests/ClockDSTestSupport.h"

#include "control/input/M5MIDIManager.h"
#include "control/routing/PLNodeReceiver.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/midi/PLMIDIInputQueue.h"
#include "platform/midi/PLMIDIVirtualBackend.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/timing/sync/ClockDSMIDIOutput.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

using namespace clocktest;

namespace {

// A MIDI manager over in-process ports with one source, "Drum:Out", whose messages reach the
// application-wide address space as the real one's do.
class MIDIFollowTest : public testing::Test {
protected:
    void SetUp() override
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath("Defaults.plist"));
        backend = std::make_shared<PLMIDIVirtualBackend>();
        drumId = backend->addSource("Drum", "Out");
        M5MIDIManagerSettings s;
        s.midi.clientName = QStringLiteral("Test");
        s.midi.backends = {backend};
        s.defaults = defaults.get();
        manager = M5MIDIManager::create(std::move(s));
        ClockDSSettings settings;
        settings.midiManager = manager;
        settings.defaults = defaults.get();
        name = uniqueName("Follow");
        clock = ClockDS::createWithClockPlugin(name, {}, time.settings(settings));
        clock->midiClockOutController()->setUseVirtualDest(true);
    }
    void TearDown() override
    {
        clock->prepareToBeDeleted();
        manager->prepareToBeDeleted();
    }
    std::shared_ptr<OSCNode> node(const QString& leaf) const
    {
        return OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/%1/%2").arg(name, leaf));
    }
    // A device-level message of a source, as the MIDI manager dispatches it.
    static void dispatch(const QString& source, const char* leaf, double value = 1.0)
    {
        const QString address = QStringLiteral("/MIDI/%1/%2").arg(source, QLatin1String(leaf));
        auto msg = OSCMessage::createWithAddress(address);
        msg->addDouble(value);
        OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
    }
    // A source followed from its start, and its clocks: each after `wall` seconds of handling,
    // `framed` nanoseconds after the one before on the MIDI system's clock, given as the arrival
    // time when `stamped`.
    QString startFollowing()
    {
        const QString src = uniqueName("Src");
        clock->setMode(ClockDS::ModeMIDIClock);
        clock->setReceiversWithMIDINodeNamed(src);
        dispatch(src, "start");
        frameTime = 1000000000;
        return src;
    }
    void clockAfter(const QString& src, double wall, std::uint64_t framed, bool stamped)
    {
        time.advance(wall);
        frameTime += framed;
        PLMIDIInputQueue::setArrivalTime(stamped ? frameTime : 0);
        dispatch(src, "clock");
        PLMIDIInputQueue::setArrivalTime(0);
    }
    QByteArray sentOut() const
    {
        QByteArray all;
        for (const QByteArray& b : backend->receivedFromVirtualDestination(manager->sendingNodeName()))
            all += b;
        return all;
    }

    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<PLMIDIVirtualBackend> backend;
    QString drumId;
    M5MIDIManager::Ptr manager;
    ManualClock time;
    QString name;
    ClockDS::Ptr clock;
    std::uint64_t frameTime = 0;   // the MIDI system's clock, ns
};

} // namespace

TEST_F(MIDIFollowTest, NinetySixClocksMakeAMeasureAndSongPositionJumps)
{
    const QString src = uniqueName("Src");
    clock->setMode(ClockDS::ModeMIDIClock);
    clock->setReceiversWithMIDINodeNamed(src);
    EXPECT_EQ(clock->clockMsgReceiver()->srcString(), QStringLiteral("/MIDI/%1/clock").arg(src));
    EXPECT_TRUE(clock->songPosMsgReceiver()->enabled());
    EXPECT_EQ(clock->lastMIDIClockDeviceName(), src);
    auto timeNode = Recorder::on(node("Time"));

    dispatch(src, "start");
    EXPECT_DOUBLE_EQ(lastValue(node("Running")), 1.0);
    for (int i = 1; i <= 96; ++i) {
        time.advance(0.5 / 24);
        dispatch(src, "clock");
    }
    EXPECT_EQ(clock->measuresElapsed(), 1) << "96 clocks make a measure";
    EXPECT_DOUBLE_EQ(clock->measurePosition(), 0.0);
    EXPECT_EQ(clock->currentDivision(), 0);
    dispatch(src, "clock");
    EXPECT_EQ(clock->measuresElapsed(), 1);
    EXPECT_DOUBLE_EQ(clock->measurePosition(), 1.0 / 96);
    // "Time" rose by 1/96 per clock and never jumped back.
    const QList<double> times = timeNode->values();
    ASSERT_GE(times.size(), 97);
    for (int i = 1; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[i - 1], 1.0 / 96, 1e-5) << i;
    EXPECT_NEAR(times.last(), 97.0 / 96, 1e-5);
    EXPECT_NEAR(lastValue(node("BPM")), 120.0, 1e-3) << "clocks 1/48 s apart are 120 BPM";

    dispatch(src, "songpos", 37);
    EXPECT_EQ(clock->measuresElapsed(), 2);
    EXPECT_DOUBLE_EQ(clock->measurePosition(), 0.3125);
    EXPECT_EQ(clock->currentDivision(), 2);
    EXPECT_NEAR(lastValue(node("Time")), 2.3125, 1e-6);
    for (double bad : {-5.0, 1e9, std::nan("")}) {
        dispatch(src, "songpos", bad);
        EXPECT_GE(clock->measuresElapsed(), 0) << bad;
        EXPECT_LE(clock->measuresElapsed(), 16383 / 16) << bad;
    }

    dispatch(src, "stop");
    EXPECT_DOUBLE_EQ(lastValue(node("Running")), 0.0);
    dispatch(src, "clock");
    EXPECT_DOUBLE_EQ(lastValue(node("Running")), 1.0) << "a clock runs it again without a start";
}

TEST_F(MIDIFollowTest, TheTempoMovesThreeQuartersOfTheWayEachDivision)
{
    const QString src = uniqueName("Src");
    clock->setMode(ClockDS::ModeMIDIClock);
    clock->setReceiversWithMIDINodeNamed(src);
    dispatch(src, "start");
    auto clocks = [&](int n, double interval) {
        for (int i = 0; i < n; ++i) {
            time.advance(interval);
            dispatch(src, "clock");
        }
    };
    clocks(48, 0.5 / 24);   // 120 BPM, half a measure
    EXPECT_NEAR(clock->bpm(), 120.0, 1e-9);
    // 150 BPM: 12 clocks to a division (4 beats × 2) of 0.2 s.
    clocks(12, 0.4 / 24);
    EXPECT_NEAR(clock->bpm(), 142.5, 1e-9);
    clocks(12, 0.4 / 24);
    EXPECT_NEAR(clock->bpm(), 148.1, 1e-9);   // (450 + 142.5) / 4 in tenths
    EXPECT_NEAR(lastValue(node("BPM")), 148.1, 1e-3);

    clocks(12, 0.4 / 24);
    EXPECT_NEAR(clock->bpm(), 149.5, 1e-9);

    // Two divisions at one reading measure nothing; nor does the interval across a stop.
    clocks(12, 0.0);
    EXPECT_NEAR(clock->bpm(), 149.5, 1e-9);
    dispatch(src, "stop");
    clocks(12, 10.0);
    EXPECT_NEAR(clock->bpm(), 149.5, 1e-9) << "the division across the stop";
    clocks(12, 0.4 / 24);
    EXPECT_NEAR(clock->bpm(), 149.9, 1e-9) << "the next one measures again";
    EXPECT_TRUE(std::isfinite(clock->measureDuration()));
}

TEST_F(MIDIFollowTest, ClockBytesFromASourceDriveTheClockAndAreSentOnOut)
{
    clock->setMode(ClockDS::ModeMIDIClock);
    clock->setReceiversWithMIDINodeNamed("Drum:Out");
    EXPECT_EQ(clock->startMsgReceiver()->srcString(), QStringLiteral("/MIDI/Drum:Out/start"));
    ASSERT_TRUE(PLWaitFor([&] { return backend->isSourceOpen(drumId); }));
    QByteArray bytes = QByteArray::fromHex("fa");
    for (int i = 0; i < 96; ++i)
        bytes += char(0xf8);
    bytes += QByteArray::fromHex("f22501");   // song position 165: 10 measures, 5 sixteenths
    ASSERT_TRUE(backend->sendFromSource(drumId, bytes));
    ASSERT_TRUE(PLWaitFor([&] { return clock->measuresElapsed() == 10; }));
    EXPECT_DOUBLE_EQ(clock->measurePosition(), 5 * 0.0625);
    ASSERT_TRUE(PLWaitFor([&] { return sentOut().size() >= 3 + 1 + 96 + 3; }));
    // The start moves the output to song position 0 and starts it, then every clock and the
    // song position follow.
    QByteArray expected = QByteArray::fromHex("f20000fa");
    for (int i = 0; i < 96; ++i)
        expected += char(0xf8);
    expected += QByteArray::fromHex("f22501");
    EXPECT_EQ(sentOut().right(expected.size()).toHex(), expected.toHex());
}

TEST_F(MIDIFollowTest, MessagesOutsideTheMIDIModeAreIgnored)
{
    const QString src = uniqueName("Src");
    clock->setReceiversWithMIDINodeNamed(src);
    dispatch(src, "songpos", 40);
    dispatch(src, "clock");
    EXPECT_EQ(clock->measuresElapsed(), 0);
    EXPECT_DOUBLE_EQ(clock->measurePosition(), 0.0);
}

TEST_F(MIDIFollowTest, TheDefaultSourceIsUsedWhenNoneIsChosen)
{
    clock->setReceiversWithMIDINodeNamed("Drum:Out");
    // No default source: the receivers are switched off and the chosen name stays.
    clock->setReceiversWithMIDINodeNamed(QString());
    EXPECT_FALSE(clock->clockMsgReceiver()->enabled());
    EXPECT_EQ(clock->lastMIDIClockDeviceName(), QStringLiteral("Drum:Out"));

    defaults->setObject(QStringLiteral("Drum:Out"), QStringLiteral("defaultMIDIClockSrc"));
    for (const QString& chosen : {QString(), QStringLiteral("<Default>"), QStringLiteral("MIDI Follow")}) {
        clock->setReceiversWithMIDINodeNamed(chosen);
        EXPECT_TRUE(clock->clockMsgReceiver()->enabled()) << qPrintable(chosen);
        EXPECT_EQ(clock->clockMsgReceiver()->srcString(), QStringLiteral("/MIDI/Drum:Out/clock")) << qPrintable(chosen);
        EXPECT_EQ(clock->lastMIDIClockDeviceName(), chosen);
    }
    // A source known by its name only resolves to its full name; an unknown one is used as it is.
    clock->setReceiversWithMIDINodeNamed("Out");
    EXPECT_EQ(clock->clockMsgReceiver()->srcString(), QStringLiteral("/MIDI/Drum:Out/clock"));
    clock->setReceiversWithMIDINodeNamed("Not Here");
    EXPECT_EQ(clock->clockMsgReceiver()->srcString(), QStringLiteral("/MIDI/Not Here/clock"));

    clock->setUIItemDescription("Clock 2");
    EXPECT_EQ(clock->stopMsgReceiver()->receiverDescription(), QStringLiteral("Clock 2 (internal)"));
}

TEST_F(MIDIFollowTest, TheTempoComesFromTheClocksOwnTimesAndStaysInRange)
{
    // 140 BPM from a sender timing its clocks by frames. `handled` is how far apart in wall time
    // they are handled; `framed` gives each the MIDI system's arrival time (the frame it came on).
    const double interval = 60.0 / 140 / 24;
    const struct {
        const char* what;
        double handled;   // × interval
        bool framed;
        int burst;        // clocks handled at once after the steady ones
        double bpm;       // followed, and then kept in the internal mode
    } cases[] = {
        {"handled on time", 1.0, false, 0, 140.0},
        {"a server running 3% slow, timed by frames", 1.03, true, 0, 140.0},
        {"a burst handled at once", 1.0, false, 60, 140.0},
        {"a burst that came in one cycle", 1.0, true, 60, 140.0},
    };
    for (const auto& c : cases) {
        SetUp();
        const QString src = startFollowing();
        const auto one = [&](double wall, std::uint64_t framed) { clockAfter(src, wall, framed, c.framed); };
        for (int i = 0; i < 96 * 4; ++i)
            one(interval * c.handled, std::uint64_t(std::llround(interval * 1e9)));
        for (int i = 0; i < c.burst; ++i)
            one(5e-6, 20);
        EXPECT_NEAR(clock->bpm(), c.bpm, 0.2) << c.what;
        clock->setMode(ClockDS::ModeInternal);
        EXPECT_NEAR(clock->bpm(), c.bpm, 0.2) << c.what << ", in the internal mode";
        EXPECT_GE(clock->bpm(), ClockDS::kMinBPM) << c.what;
        EXPECT_LE(clock->bpm(), ClockDS::kMaxBPM) << c.what;
        TearDown();
    }
}

// A Start with no Stop before it (a sender that paused, then starts again) times the next
// division from the Start, not from the last one before the pause.
TEST_F(MIDIFollowTest, AStartWithoutAStopTimesTheNextDivisionFromItself)
{
    const double interval = 60.0 / 120 / 24;
    for (const bool framed : {false, true}) {
        SetUp();
        const QString src = startFollowing();
        const auto one = [&](double wall) { clockAfter(src, wall, std::uint64_t(std::llround(wall * 1e9)), framed); };
        for (int i = 0; i < 96 * 2; ++i)
            one(interval);
        time.advance(0.7);
        frameTime += 700000000;
        dispatch(src, "start");
        for (int i = 0; i < 24; ++i)
            one(interval);
        EXPECT_NEAR(clock->bpm(), 120.0, 1.0) << (framed ? "timed by frames" : "timed when handled");
        TearDown();
    }
}
