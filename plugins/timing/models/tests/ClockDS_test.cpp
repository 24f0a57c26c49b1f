/*
 * Steps clock engines along a hand-moved stopwatch and checks the node values, counters, delegate
 * calls and MIDI bytes that come out. A test moves the time first and then calls clockDSProc,
 * which works out the new position and publishes it; setters such as setMeasureDuration act on the
 * time that stands. Nodes live in the one main address space, so engines get names of their own
 * and are torn down with prepareToBeDeleted, which takes their subtree out again. The MIDI tests
 * replace the quiet manager by one with a virtual backend and read the bytes and stamps back.
 */
#include "plugins/timing/models/ClockDS.h"

#include "plugins/timing/models/tests/ClockDSTestSupport.h"

#include "platform/midi/PLMIDIVirtualBackend.h"
#include "platform/testing/PLLogCapture.h"
#include "plugins/timing/sync/ClockDSMIDIOutput.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace clocktest;

namespace {

// Gives each test a fresh engine at time 0 with no owner. The name must be set before the engine
// is made, because node() builds its addresses from the same string.
class ClockDSTest : public testing::Test {
protected:
    void SetUp() override
    {
        name = uniqueName("Clock");
        clock = ClockDS::createWithClockPlugin(name, {}, time.settings());
    }
    // Also runs after a test that has already torn the clock down, so prepareToBeDeleted has to
    // bear a second call.
    void TearDown() override { clock->prepareToBeDeleted(); }
    std::shared_ptr<OSCNode> node(const QString& leaf) const
    {
        return OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/%1/%2").arg(name, leaf));
    }
    // Runs the per-frame step every `dt` seconds up to `until`.
    void runTo(double until, double dt)
    {
        // Continues from the present time, not from 0. The 1e-12 absorbs rounding: ten additions
        // of 0.05 need not give exactly 0.5, and without the slack the last step could be dropped.
        while (time.now->load() + dt <= until + 1e-12) {
            time.advance(dt);
            clock->clockDSProc();
        }
    }

    ManualClock time;
    QString name;
    ClockDS::Ptr clock;
};

class Delegate : public ClockDelegateProtocol {
public:
    // Called per division, not per beat: a measure of 4 beats with 2 divisions each brings 8
    // calls.
    void beatElapased() override { ++beats; }
    void clockMeasureDurationChanged() override { ++durations; }
    void clockModeChanged() override { ++modes; }
    void clockRunningChanged() override { ++running; }
    void clockTimeUpdated() override { ++times; }
    int beats = 0, durations = 0, modes = 0, running = 0, times = 0;
};

} // namespace

TEST_F(ClockDSTest, ANewClockPublishesItsNodesAndDefaults)
{
    // Four beats at 120 BPM last 4 × 60 / 120 = 2 s, the measure that the other tests here start
    // from.
    EXPECT_DOUBLE_EQ(clock->measureDuration(), 2.0);
    EXPECT_EQ(clock->beatsPerMeasure(), 4);
    EXPECT_EQ(clock->divisions(), 2);
    EXPECT_EQ(clock->mode(), ClockDS::ModeInternal);
    EXPECT_TRUE(clock->clockRunning());
    EXPECT_DOUBLE_EQ(lastValue(node("BPM")), 120.0);
    EXPECT_DOUBLE_EQ(lastValue(node("Running")), 1.0);
    EXPECT_DOUBLE_EQ(lastValue(node("MeasurePosition")), 0.0);

    const struct {
        const char* leaf;
        bool hidden;
    } valueNodes[] = {{"MeasurePosition", false}, {"Time", true}, {"BPM", true}, {"Every Beat", false},
                      {"Every Division", false}, {"Running", false}};
    for (const auto& v : valueNodes) {
        auto n = node(QLatin1String(v.leaf));
        ASSERT_TRUE(n) << v.leaf;
        EXPECT_EQ(n->nodeType(), OSCNodeTypeFloat) << v.leaf;
        EXPECT_EQ(n->hiddenInMenu(), v.hidden) << v.leaf;
    }
    EXPECT_EQ(clock->timeNode(), node("Time"));
    EXPECT_EQ(clock->bpmNode(), node("BPM"));
    EXPECT_EQ(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/" + name)->nodeType(), OSCNodeDirectory);

    const auto divisions = clock->subdivisionNodes();
    // 4 beats × 2 divisions. The names count from 1 while the list counts from 0, and the literal
    // zero in the pattern below holds only up to Beat09.
    ASSERT_EQ(divisions.size(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(divisions[i]->fullName(), QStringLiteral("/%1/Beats/Beat0%2").arg(name).arg(i + 1));
        EXPECT_DOUBLE_EQ(lastValue(divisions[i]), 0.0);
    }
    const auto bars = clock->barNodes();
    const QStringList barNames = {"02 Bars", "04 Bars", "08 Bars", "16 Bars", "32 Bars"};
    ASSERT_EQ(bars.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(bars[i]->fullName(), QStringLiteral("/%1/Bars/%2").arg(name, barNames[i]));
        EXPECT_DOUBLE_EQ(lastValue(bars[i]), 0.0);
    }
    EXPECT_EQ(clock->stringOfDownbeatDataSource(), QStringLiteral("/%1/Beats/Beat01").arg(name));
    EXPECT_EQ(clock->stringOfMeasurePositionDataSource(), QStringLiteral("/%1/MeasurePosition").arg(name));
    // The MIDI output keeps the measure length in whole nanoseconds, the engine in seconds.
    EXPECT_EQ(clock->midiClockOutController()->measureDuration(), 2000000000ull);
    EXPECT_FALSE(clock->abletonLinkEnabled());
}

TEST_F(ClockDSTest, PulsesPerMeasure)
{
    const struct {
        int beats, divisions;
    } cases[] = {{4, 2}, {4, 1}, {3, 3}, {7, 2}};
    for (const auto& c : cases) {
        const QString caseName = uniqueName("Pulses");
        ManualClock t;
        auto engine = ClockDS::createWithClockPlugin(caseName, {}, t.settings());
        engine->setBeatsPerMeasure(c.beats);
        engine->setDivisions(c.divisions);
        auto delegate = std::make_shared<Delegate>();
        engine->setDelegate(delegate);
        const auto& space = OSCAddressSpace::mainAddressSpace();
        auto everyDiv = Recorder::on(space->findNodeForAddress("/" + caseName + "/Every Division"));
        auto everyBeat = Recorder::on(space->findNodeForAddress("/" + caseName + "/Every Beat"));
        const int count = c.beats * c.divisions;
        ASSERT_EQ(engine->subdivisionNodes().size(), count);
        // Four steps per division, offset by half a step, through one whole measure and into the
        // downbeat of the next.
        const double length = engine->measureDuration();
        // For 4 × 2 a step is 2 / 32 = 0.0625 s, so the readings run from 0.03125 to 2.03125 s.
        // The half step keeps them off the division borders, where rounding would decide which
        // side a reading falls on.
        const double step = length / (count * 4);
        for (int k = 0; k <= count * 4; ++k) {
            t.set(k * step + step / 2);
            engine->clockDSProc();
        }
        const QString what = QStringLiteral("%1 beats × %2").arg(c.beats).arg(c.divisions);
        // Pulses come on a change of division. The start in division 0 is none, but the step into
        // the next downbeat is, so 4 × 2 gives seven changes within the measure and one at its
        // end: 8.
        EXPECT_EQ(everyDiv->count(1.0), count) << qPrintable(what);
        EXPECT_EQ(everyDiv->count(0.0), count) << qPrintable(what);
        EXPECT_EQ(everyBeat->count(1.0), c.beats) << qPrintable(what);
        // One zero per beat, not one per division off the beat: 3 × 3 has six of those and expects
        // three zeros. With a single division per beat no zero is expected at all.
        EXPECT_EQ(everyBeat->count(0.0), c.divisions > 1 ? c.beats : 0) << qPrintable(what);
        EXPECT_EQ(delegate->beats, count) << qPrintable(what);
        EXPECT_EQ(engine->measuresElapsed(), 1) << qPrintable(what);
        EXPECT_EQ(engine->currentDivision(), 0) << qPrintable(what);
        const auto divisions = engine->subdivisionNodes();
        for (int i = 0; i < count; ++i)
            EXPECT_DOUBLE_EQ(lastValue(divisions[i]), i == 0 ? 1.0 : 0.0) << qPrintable(what) << " division " << i;
        engine->prepareToBeDeleted();
    }
}

TEST_F(ClockDSTest, ALateTickSkipsWholeMeasuresAndBarNodesFollowTheirCycles)
{
    // 11 s in one step: five whole 2 s measures and half of the sixth.
    time.set(5.5 * 2.0);
    clock->clockDSProc();
    EXPECT_EQ(clock->measuresElapsed(), 5);
    EXPECT_NEAR(clock->measurePosition(), 0.5, 1e-12);
    // The Time node counts measures, not seconds: 11 s / 2 s = 5.5.
    EXPECT_NEAR(lastValue(node("Time")), 5.5, 1e-6);
    // Each bar node holds the fraction of its own cycle: 5.5 / 2 = 2.75 leaves 0.75, 5.5 / 4 =
    // 1.375 leaves 0.375, and 5.5 / 8, 5.5 / 16 and 5.5 / 32 are below 1 and stand as they are.
    const double expected[] = {0.75, 0.375, 0.6875, 0.34375, 0.171875};
    const auto bars = clock->barNodes();
    ASSERT_EQ(bars.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(lastValue(bars[i]), expected[i]) << i;
}

TEST_F(ClockDSTest, DivisionNodesFollowTheDivisionCount)
{
    clock->setDivisions(3);
    auto nodes = clock->subdivisionNodes();
    ASSERT_EQ(nodes.size(), 12);
    EXPECT_EQ(nodes[8]->nodeName(), QStringLiteral("Beat09"));
    EXPECT_EQ(nodes[9]->nodeName(), QStringLiteral("Beat10"));
    EXPECT_EQ(nodes[11]->nodeName(), QStringLiteral("Beat12"));
    const QString beat12 = nodes[11]->fullName();
    // Shrinking removes nodes from the end and takes them out of the address space too, so Beat08
    // stays and Beat12 can no longer be found.
    clock->setDivisions(2);
    EXPECT_EQ(clock->subdivisionNodes().size(), 8);
    EXPECT_FALSE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(beat12));
    EXPECT_TRUE(node("Beats/Beat08"));
    clock->setBeatsPerMeasure(3);
    EXPECT_EQ(clock->subdivisionNodes().size(), 6);
    EXPECT_EQ(clock->barNodes().size(), 5);
}

TEST_F(ClockDSTest, TempoChangesKeepOrSetThePhase)
{
    runTo(0.5, 0.05);   // a quarter into the measure
    ASSERT_NEAR(clock->measurePosition(), 0.25, 1e-9);
    auto delegate = std::make_shared<Delegate>();
    clock->setDelegate(delegate);
    // Without a position the phase stays at 0.25, so three quarters of the new 1 s measure remain:
    // it ends 0.75 s from now. Four beats in 1 s are 240 BPM.
    clock->setMeasureDuration(1.0);
    EXPECT_EQ(delegate->durations, 1);
    EXPECT_DOUBLE_EQ(lastValue(node("BPM")), 240.0);
    EXPECT_NEAR(clock->measureEndTime() - 0.5, 0.75, 1e-9) << "the phase is kept";
    EXPECT_EQ(clock->midiClockOutController()->measureDuration(), 1000000000ull);

    // With a position the measure is laid around the present time: at 0.75 of 2 s, 1.5 s have
    // passed and 0.5 s remain. The start then lies at -1.0, before the clock began, which is
    // allowed.
    clock->setMeasureDuration(2.0, 0.75);
    EXPECT_NEAR(clock->measureEndTime() - 0.5, 0.5, 1e-9);
    EXPECT_NEAR(clock->measureStartTime(), 0.5 - 1.5, 1e-9);
    time.advance(0.001);
    clock->clockDSProc();
    // 0.001 s is 0.0005 of a 2 s measure. 0.7505 × 8 divisions = 6.004, hence division 6.
    EXPECT_NEAR(clock->measurePosition(), 0.7505, 1e-9);
    EXPECT_EQ(clock->currentDivision(), 6);

    clock->setMeasureDuration(2.0, 1.25);   // positions are taken modulo 1
    EXPECT_NEAR(clock->measureEndTime() - time.now->load(), 1.5, 1e-9);
}

TEST_F(ClockDSTest, BadTempoValuesAreRefusedOrClamped)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Zero, negative and non-finite lengths leave the default 2 s alone; positive finite ones are
    // clamped to the tempo range. With four beats the length is 240 / BPM, so 240 s is exactly 1
    // BPM and the longest measure.
    const struct {
        double seconds;
        double expected;   // the measure duration afterwards
    } cases[] = {
        {0.0, 2.0}, {-1.0, 2.0}, {std::nan(""), 2.0}, {inf, 2.0}, {-inf, 2.0},
        {1e-9, 240.0 / ClockDS::kMaxBPM}, {3.0, 3.0}, {240.0, 240.0}, {2.4e11, 240.0},   // within 1 ... 999 BPM
    };
    for (const auto& c : cases) {
        ManualClock t;
        auto engine = ClockDS::createWithClockPlugin(uniqueName("Bad"), {}, t.settings());
        engine->setMeasureDuration(c.seconds);
        EXPECT_DOUBLE_EQ(engine->measureDuration(), c.expected) << c.seconds;
        engine->setMeasureDuration(c.seconds, 0.5);
        EXPECT_DOUBLE_EQ(engine->measureDuration(), c.expected) << c.seconds << " with a position";
        EXPECT_TRUE(std::isfinite(engine->bpm())) << c.seconds;
        // A long stall at the shortest measure still takes one bounded step.
        t.set(3600.0);
        engine->clockDSProc();
        EXPECT_GE(engine->measuresElapsed(), 0) << c.seconds;
        EXPECT_GE(engine->measurePosition(), 0.0) << c.seconds;
        EXPECT_LT(engine->measurePosition(), 1.0) << c.seconds;
        engine->prepareToBeDeleted();
    }
    // A position that is not a number refuses the whole call, and non-finite bounds are dropped,
    // so the measure still runs from 0 to 2 s.
    clock->setMeasureDuration(2.0, std::nan(""));
    clock->setMeasureStartTime(std::nan(""));
    clock->setMeasureEndTime(inf);
    EXPECT_DOUBLE_EQ(clock->measureStartTime(), 0.0);
    EXPECT_DOUBLE_EQ(clock->measureEndTime(), 2.0);

    const struct {
        int value, beats, divisions;
    } counts[] = {{0, 1, 1}, {-3, 1, 1}, {1000, ClockDS::kMaxBeatsPerMeasure, ClockDS::kMaxDivisions}, {5, 5, 5}};
    for (const auto& c : counts) {
        clock->setBeatsPerMeasure(c.value);
        clock->setDivisions(c.value);
        EXPECT_EQ(clock->beatsPerMeasure(), c.beats) << c.value;
        EXPECT_EQ(clock->divisions(), c.divisions) << c.value;
        EXPECT_EQ(clock->subdivisionNodes().size(), c.beats * c.divisions) << c.value;
    }
}

// A measure keeps its length when its beat count changes, unless the tempo would then leave
// the clock's range.
TEST_F(ClockDSTest, ABeatCountChangeKeepsTheTempoInRange)
{
    // Four beats at 120 BPM fill 2 s, and three beats in the same 2 s make 90. In the other two
    // cases keeping the length would push the tempo past a limit, so the tempo stops at the limit
    // and the length gives way.
    const struct {
        int beatsFrom;
        double bpmFrom;
        int beatsTo;
        double bpmTo;
    } cases[] = {{4, 120, 3, 90}, {4, ClockDS::kMaxBPM, ClockDS::kMaxBeatsPerMeasure, ClockDS::kMaxBPM},
                 {ClockDS::kMaxBeatsPerMeasure, 32, 1, ClockDS::kMinBPM}};
    for (const auto& c : cases) {
        // The beat count goes first, because a duration is checked against the tempo it gives with
        // the current count.
        clock->setBeatsPerMeasure(c.beatsFrom);
        clock->setMeasureDuration(c.beatsFrom * 60.0 / c.bpmFrom);
        clock->setBeatsPerMeasure(c.beatsTo);
        EXPECT_NEAR(clock->bpm(), c.bpmTo, 1e-6) << c.beatsFrom << " to " << c.beatsTo << " beats";
    }
}

TEST_F(ClockDSTest, DownbeatRestartAndRunning)
{
    runTo(3.0, 0.1);
    ASSERT_EQ(clock->measuresElapsed(), 1);
    // A downbeat in mid-measure closes that measure early: it counts as elapsed, and the next one
    // starts at the present time.
    clock->downBeat();
    EXPECT_EQ(clock->measuresElapsed(), 2);
    EXPECT_DOUBLE_EQ(clock->measurePosition(), 0.0);
    EXPECT_DOUBLE_EQ(clock->measureStartTime(), 3.0);

    clock->setClockRunning(false);
    clock->updateClockRunningNode();
    EXPECT_DOUBLE_EQ(lastValue(node("Running")), 0.0);
    const double before = clock->measurePosition();
    time.advance(0.7);
    clock->clockDSProc();
    EXPECT_DOUBLE_EQ(clock->measurePosition(), before) << "a stopped clock does not move";

    // Measure times count from the last restart, not on the stopwatch: that reads about 3.7 s
    // here, yet the first measure ends at 2.0 again.
    clock->restart();
    EXPECT_EQ(clock->measuresElapsed(), 0);
    EXPECT_DOUBLE_EQ(clock->timeSinceStart(), 0.0);
    EXPECT_DOUBLE_EQ(clock->measureEndTime(), 2.0);
}

TEST_F(ClockDSTest, ModeSwitches)
{
    PLLogCapture log;
    auto delegate = std::make_shared<Delegate>();
    clock->setDelegate(delegate);
    // The unsupported mode is logged and the clock stays internal, but the delegate is still told
    // once.
    clock->setMode(ClockDS::ModeOSCClock);
    EXPECT_EQ(clock->mode(), ClockDS::ModeInternal);
    EXPECT_EQ(log.count("err: OSC Clock not implemented!!!"), 1);
    EXPECT_EQ(delegate->modes, 1);
    clock->setMode(17);
    EXPECT_EQ(clock->mode(), ClockDS::ModeInternal);

    clock->setMode(ClockDS::ModeMIDIClock);
    EXPECT_EQ(clock->mode(), ClockDS::ModeMIDIClock);
    EXPECT_FALSE(clock->clockRunning());
    EXPECT_DOUBLE_EQ(lastValue(node("Running")), 0.0);
    const double before = clock->measurePosition();
    time.advance(0.5);
    clock->clockDSProc();
    EXPECT_DOUBLE_EQ(clock->measurePosition(), before) << "MIDI clock mode moves only on MIDI clock";

    clock->setMode(ClockDS::ModeInternal);
    EXPECT_TRUE(clock->clockRunning());
    EXPECT_DOUBLE_EQ(lastValue(node("Running")), 1.0);
}

TEST_F(ClockDSTest, NothingIsSentWhileAPresetLoadsOrOnceTornDown)
{
    auto timeNode = Recorder::on(node("Time"));
    clock->presetStartNotification();
    time.advance(0.5);
    clock->clockDSProc();
    EXPECT_TRUE(timeNode->values().isEmpty());
    clock->presetDoneNotification();
    // The time has not moved since the suppressed step, so the single value shows that a step
    // publishes the current time again and that nothing held back during the load is sent later.
    clock->clockDSProc();
    EXPECT_EQ(timeNode->values().size(), 1);

    // Added before the teardown, since the node cannot be found by address afterwards.
    auto recorder = Recorder::on(node("MeasurePosition"));
    clock->prepareToBeDeleted();
    EXPECT_FALSE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/" + name));
    EXPECT_FALSE(clock->timeNode());
    EXPECT_TRUE(clock->stringOfMeasurePositionDataSource().isNull());
    time.advance(0.5);
    clock->clockDSProc();
    clock->setMeasureDuration(1.0);
    clock->setMode(ClockDS::ModeMIDIClock);
    EXPECT_TRUE(recorder->values().isEmpty());
    EXPECT_DOUBLE_EQ(clock->measureDuration(), 2.0);
    EXPECT_TRUE(clock->midiClockOutController()->deleted());
    EXPECT_TRUE(clock->link()->deleted());
}

TEST_F(ClockDSTest, NodeSettersReplaceOrRemoveTheHeldNode)
{
    auto other = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/" + name + "/Other BPM", true);
    clock->setBPMNode(other);
    EXPECT_EQ(clock->bpmNode(), other);
    EXPECT_TRUE(node("BPM")) << "replacing does not remove the old node";
    // Null differs from a replacement: it also takes the held node out of the address space.
    clock->setBPMNode(nullptr);
    EXPECT_FALSE(clock->bpmNode());
    EXPECT_FALSE(node("Other BPM"));
    clock->setMeasureDuration(1.0);   // no node to send to: nothing breaks
}

namespace {
// A MIDI manager whose virtual destination the test reads: what a clock sends out.
struct MIDIOut {
    MIDIOut()
    {
        backend = std::make_shared<PLMIDIVirtualBackend>();
        PLMIDIManagerSettings s;
        s.clientName = QStringLiteral("Test");
        s.backends = {backend};
        manager = std::make_shared<PLMIDIManager>(std::move(s));
        manager->generalInit();
    }
    ~MIDIOut() { manager->prepareToBeDeleted(); }
    // The bytes sent since the last call, and their stamps.
    QByteArray take(QList<std::uint64_t>* stamps = nullptr)
    {
        // The backend answers everything received so far, one entry and one stamp per message, so
        // `seen` marks where the last call stopped. A message may have several bytes, so there can
        // be fewer stamps than bytes.
        const auto all = backend->receivedFromVirtualDestination(manager->sendingNodeName());
        const auto times = backend->stampsFromVirtualDestination(manager->sendingNodeName());
        QByteArray out;
        for (qsizetype i = seen; i < all.size(); ++i) {
            out += all[i];
            if (stamps)
                stamps->append(times.value(i));
        }
        seen = all.size();
        return out;
    }
    std::shared_ptr<PLMIDIVirtualBackend> backend;
    std::shared_ptr<PLMIDIManager> manager;
    qsizetype seen = 0;
};
} // namespace

TEST_F(ClockDSTest, RunningStateChangesReachTheMIDIClockOutput)
{
    // In MIDI, f2 with two data bytes sets the song position, fa starts, fb continues and fc
    // stops. Stopping sends fc whatever the flags; resuming sends fb, or position 0 and fa after a
    // restart. Resync puts a stop before that start, except in mode 3, where only the position
    // goes out.
    const struct {
        bool running, restartOnResume, resync;
        std::int64_t mode;
        const char* bytes;   // what goes out
        bool stamped;        // a stop now and a start a frame later, rather than at once
    } cases[] = {
        {false, false, false, 0, "fc", false},       {false, true, true, 0, "fc", false},
        {true, false, false, 0, "fb", false},        {true, true, false, 0, "f20000fa", false},
        {true, true, true, 0, "f20000fcfa", true},   {true, true, true, 3, "f20000", false},
    };
    for (const auto& c : cases) {
        MIDIOut out;
        ManualClock t;
        ClockDSSettings s;
        s.midiManager = out.manager;
        auto engine = ClockDS::createWithClockPlugin(uniqueName("Out"), {}, t.settings(s));
        engine->midiClockOutController()->setUseVirtualDest(true);
        engine->setMode(c.mode);
        // Drops whatever the setup sent, so that only the change of running state is compared. The
        // mode is set before the running flag because a mode switch can change that flag itself.
        out.take();
        engine->setRestartClockOnResume(c.restartOnResume);
        engine->setResyncClocksOnDownbeatChange(c.resync);
        engine->setClockRunning(c.running);
        if (c.restartOnResume && c.running)
            engine->restart();
        engine->updateMIDIClockRunningState();
        QList<std::uint64_t> stamps;
        EXPECT_EQ(out.take(&stamps).toHex(), QByteArray(c.bytes)) << c.running << c.restartOnResume << c.resync << c.mode;
        if (c.stamped) {
            ASSERT_EQ(stamps.size(), 3);
            // The three stamps belong to f20000, fc and fa, so this is the gap between stop and
            // start.
            EXPECT_EQ(stamps[2] - stamps[1], ClockDS::kMIDIScheduleAhead);
        }
        engine->prepareToBeDeleted();
    }
}

TEST_F(ClockDSTest, TheTickSchedulesMIDIClockAFrameAheadOnTheMeasureGrid)
{
    MIDIOut out;
    ClockDSSettings s;
    s.midiManager = out.manager;
    auto engine = ClockDS::createWithClockPlugin(uniqueName("Ticks"), {}, time.settings(s));
    engine->midiClockOutController()->setUseVirtualDest(true);
    engine->setMeasureDuration(2.0, 0.0);   // a new downbeat now
    out.take();
    QList<std::uint64_t> stamps;
    // The stamps follow the real nanosecond clock, not the hand-moved one. Reading it before the
    // step gives a base for the upper limit, and the two ticks of slack cover the time spent in
    // between.
    const std::uint64_t before = ClockDSMIDIOutput::nowInNanoseconds();
    engine->clockDSProc();
    const QByteArray bytes = out.take(&stamps);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(bytes, QByteArray(bytes.size(), char(0xf8)));
    EXPECT_LE(stamps.last(), before + ClockDS::kMIDIScheduleAhead + 2 * 20833333ull) << "a frame ahead, at most a tick more";
    // MIDI clock has 24 ticks per quarter note, so four beats make 96: 2,000,000,000 / 96 =
    // 20,833,333 ns, the fraction cut off.
    for (qsizetype i = 1; i < stamps.size(); ++i)
        EXPECT_EQ(stamps[i] - stamps[i - 1], 20833333ull) << "2 s / 96";

    engine->setClockRunning(false);
    // 0.1 s is nearly five ticks, so a running clock would have had some to send.
    time.advance(0.1);
    engine->clockDSProc();
    EXPECT_TRUE(out.take().isEmpty()) << "a stopped internal clock schedules nothing";
    engine->prepareToBeDeleted();
}

TEST_F(ClockDSTest, NodesFollowTheOwnersNameAfterARename)
{
    // The engine asks its owner for the name when it needs an address, instead of keeping the one
    // it was created with. The mutex lets the name change while another thread asks.
    struct Owner : ClockDSOwner {
        QString clockPluginName() const override
        {
            std::lock_guard g(lock);
            return name;
        }
        mutable std::mutex lock;
        QString name;
    };
    auto owner = std::make_shared<Owner>();
    owner->name = uniqueName("Before");
    auto engine = ClockDS::createWithClockPlugin(owner->name, owner, time.settings());
    const QString from = "/" + owner->name;
    const QString to = "/" + uniqueName("After");
    // The plugin moves its subtree and then answers the new name.
    const auto& space = OSCAddressSpace::mainAddressSpace();
    ASSERT_TRUE(space->renameAddress(from, to));
    {
        std::lock_guard g(owner->lock);
        owner->name = to.mid(1);
    }
    EXPECT_EQ(engine->stringOfDownbeatDataSource(), to + "/Beats/Beat01");
    // Adds Beat09 to Beat12 after the rename. Built from the old name, they would bring the old
    // subtree back, which the check on `from` would catch.
    engine->setDivisions(3);
    EXPECT_TRUE(space->findNodeForAddress(to + "/Beats/Beat12"));
    EXPECT_FALSE(space->findNodeForAddress(from));
    time.advance(0.1);
    engine->clockDSProc();
    EXPECT_NEAR(lastValue(space->findNodeForAddress(to + "/Time")), 0.05, 1e-6);
    engine->prepareToBeDeleted();
    EXPECT_FALSE(space->findNodeForAddress(to));
}
