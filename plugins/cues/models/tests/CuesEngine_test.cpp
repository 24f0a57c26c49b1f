/*
 * Runs cue lists on a clock that is moved by hand and checks their starter content, the values
 * they publish, their stored settings and their transport. A test advances the clock and calls
 * threadProc, or publishes a time directly, and then reads the result from the engine or from the
 * last message on an OSC node. The nodes live in one shared address space under the list's name,
 * so the name given to a list is also the start of the addresses to look up. Rules about settings
 * are written as tables, with a new list for each row so that no row inherits from another.
 */
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CuesEngine.h"

#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

// A host clock the test moves by hand (host ticks are nanoseconds).
struct ManualClock {
    // Held by shared pointer because the function handed to the engine keeps its own reference to
    // it.
    std::shared_ptr<std::atomic<std::uint64_t>> ticks = std::make_shared<std::atomic<std::uint64_t>>(1'000'000'000);
    PLPlaybackClock::HostTickSource source() const
    {
        // Copies the pointer rather than capturing this, so the returned function does not depend
        // on the ManualClock object staying alive.
        auto t = ticks;
        return [t] { return t->load(); };
    }
    // advance(20) adds 20'000'000'000 ticks. The seconds must not be negative, as a negative
    // double has no defined conversion to an unsigned number.
    void advance(double seconds) { ticks->fetch_add(std::uint64_t(seconds * 1e9)); }
};

struct Engine {
    explicit Engine(const QString& name, bool starter = true)
    {
        CuesEngineSettings s;
        s.hostClock = clock.source();
        s.wallClock = [w = wall] { return w->load(); };
        s.starterContent = starter;
        engine = CuesEngine::create(name, {}, s);
    }
    // The engine is told to shut down while the clocks, declared before it and therefore destroyed
    // after it, still exist.
    ~Engine() { engine->prepareToBeDeleted(); }
    ManualClock clock;
    std::shared_ptr<std::atomic<double>> wall = std::make_shared<std::atomic<double>>(100.0);
    CuesEngine::Ptr engine;
};

// NaN compares false with any number, so a plain range check does not reliably catch it; the
// settings have to deal with it separately.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Returns null both when there is no such node and when the node has received nothing. Passing
// false keeps the lookup from creating the node it asks about.
OSCMessage::Ptr lastMessageAt(const QString& address)
{
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, false);
    return node ? node->lastReceivedMessage() : nullptr;
}

} // namespace

TEST(CuesEngine, StarterListIsFloat1WithFiveCues)
{
    Engine e(QStringLiteral("Cue List Starter"));
    const auto sources = e.engine->dataSources();
    // An ASSERT, because the lines below take the first element and must not do so on an empty
    // list.
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(sources.first()->cueNodeName(), QStringLiteral("Float 1"));
    EXPECT_EQ(sources.first()->type(), CueTypes::Float);
    EXPECT_EQ(sources.first()->fadeCurve(), 1);
    const auto cues = e.engine->cues();
    ASSERT_EQ(cues.size(), 5);
    const double times[] = {0, 15, 30, 45, 60};
    const double values[] = {0, 0.25, 0.5, 0.75, 1.0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(cues[i]->startTime(), times[i]);
        EXPECT_EQ(cues[i]->doubleValue(), values[i]);
        EXPECT_EQ(cues[i]->targetName(), QStringLiteral("Float 1"));
        // After sorting, a cue's time index equals its place in the list, counted from 0.
        EXPECT_EQ(cues[i]->timeIndex(), std::uint64_t(i));
    }
    EXPECT_EQ(e.engine->timeSignatureMode(), CuesEngine::TimeModeSMPTE);
    EXPECT_EQ(e.engine->displayFPS(), 30);
    EXPECT_EQ(e.engine->timeDisplayMode(), 4);
    EXPECT_EQ(e.engine->loopMode(), PLPlaybackClock::LoopModeLoop);
    // The span ends at the start of the last cue, here 60.
    EXPECT_EQ(e.engine->sliderMaxRange(), 60);
}

TEST(CuesEngine, StarterListPublishesTheFade)
{
    Engine e(QStringLiteral("Cue List Fade"));
    const QString address = QStringLiteral("/Cue List Fade/Float 1");
    struct Case {
        double t;
        bool published;
        double value;
    };
    // -1 comes before the first cue, so nothing is sent. 20 gives 0.25 + 0.25 * 5 / 15 = 0.3333,
    // 30 gives the cue's own 0.5, and 31 is one fifteenth of the way to 0.75.
    const Case cases[] = {{-1, false, 0}, {20, true, 0.25 + 0.25 * 5 / 15}, {30, true, 0.5}, {31, true, 0.5 + 0.25 / 15}};
    for (const Case& c : cases) {
        // Holding the earlier message keeps it alive, so a new message cannot turn up at the same
        // address and look like the old one.
        const auto before = lastMessageAt(address);
        e.engine->publishCuesForTime(c.t);
        const auto after = lastMessageAt(address);
        if (!c.published) {
            EXPECT_EQ(after, before) << c.t;
            continue;
        }
        ASSERT_TRUE(after && after != before) << c.t;
        EXPECT_NEAR(after->calculateDoubleValue(), c.value, 1e-6) << c.t;
    }
}

TEST(CuesEngine, TickFollowsTheOwnTimer)
{
    Engine e(QStringLiteral("Cue List Timer"));
    // The engine starts at the clock's first reading, so 20 seconds later its own time is 20.
    e.clock.advance(20);
    e.engine->threadProc();
    EXPECT_NEAR(e.engine->currentTime(), 20, 1e-6);
    const auto msg = lastMessageAt(QStringLiteral("/Cue List Timer/Float 1"));
    ASSERT_TRUE(msg);
    EXPECT_NEAR(msg->calculateFloatValue(), 0.3333333f, 1e-5);
    const auto time = lastMessageAt(QStringLiteral("/Cue List Timer/Control/Time"));
    ASSERT_TRUE(time);
    EXPECT_NEAR(time->calculateDoubleValue(), 20, 1e-4);
}

TEST(CuesEngine, TheTimeNodesCarryThePlaceInTheSpanAndGoWithTheList)
{
    // Held by pointer so that the list can be destroyed in the middle of the test and its nodes
    // looked up afterwards.
    auto e = std::make_unique<Engine>(QStringLiteral("Cue List Norm"));
    const auto& space = OSCAddressSpace::mainAddressSpace();
    struct Case {
        double advance, normalized;
    };
    // The starter list spans 0 … 60 s.
    for (const Case& c : {Case{15, 0.25}, Case{30, 0.75}}) {
        // The advances add up: 15 of 60 seconds is 0.25, and 30 more makes 45 of 60, which is
        // 0.75.
        e->clock.advance(c.advance);
        e->engine->threadProc();
        const auto norm = lastMessageAt(QStringLiteral("/Cue List Norm/Control/Normalized Time"));
        ASSERT_TRUE(norm);
        EXPECT_NEAR(norm->calculateDoubleValue(), c.normalized, 1e-6) << c.advance;
    }
    // Runs the destructor and with it prepareToBeDeleted, after which neither time node may be
    // left in the address space.
    e.reset();
    EXPECT_FALSE(space->findNodeForAddress(QStringLiteral("/Cue List Norm/Control/Time"), false));
    EXPECT_FALSE(space->findNodeForAddress(QStringLiteral("/Cue List Norm/Control/Normalized Time"), false));
}

TEST(CuesEngine, SnapshotRoundTripAndClampedSettings)
{
    Engine a(QStringLiteral("Cue List Snap A"));
    // Sets one cue apart from the starter content, so the round trip also covers a key that the
    // plain starter cues lack.
    a.engine->cues().at(2)->setCueName(QStringLiteral("Middle"));
    const QVariantMap snap = a.engine->createLocalPresetSnapshot();
    Engine b(QStringLiteral("Cue List Snap B"), false);
    b.engine->loadLocalPresetSnapshot(snap);
    EXPECT_EQ(b.engine->createLocalPresetSnapshot(), snap);

    // A changed copy; snap itself stays as it was.
    QVariantMap bad = snap;
    bad.insert(QStringLiteral("clockBPM"), 0.0);
    bad.insert(QStringLiteral("clockBeatsPerMeasure"), 0);
    bad.insert(QStringLiteral("clockDivisions"), 40);
    bad.insert(QStringLiteral("displayFPS"), 1000.0);
    // Loading has to apply the same limits as the setters: a tempo of 0 becomes 1, 0 beats become
    // 1, 40 divisions become 9 and 1000 frames become 100.
    b.engine->loadLocalPresetSnapshot(bad);
    EXPECT_EQ(b.engine->clockBPM(), 1);
    EXPECT_EQ(b.engine->clockBeatsPerMeasure(), 1);
    EXPECT_EQ(b.engine->clockDivisions(), 9);
    EXPECT_EQ(b.engine->displayFPS(), 100);
}

TEST(CuesListSettings, EachSettingKeepsOnlyWhatCanBeMeant)
{
    struct Case {
        const char* what;
        std::function<void(CuesEngine&)> set;   // a good value first where the case keeps an old one
        // Returns double for whole-number settings as well, so one table can hold them all.
        std::function<double(const CuesEngine&)> get;
        double expected;
    };
    // Two rules show here. A finite number out of range is moved to the nearest limit, such as 240
    // frames to 100, while NaN, infinity and a negative start time are refused and the earlier
    // value stays. An unknown loop mode becomes stop.
    const Case cases[] = {
        {"start time negative", [](CuesEngine& e) { e.setStartTime(4); e.setStartTime(-1); }, [](const CuesEngine& e) { return e.startTime(); }, 4},
        {"start time NaN", [](CuesEngine& e) { e.setStartTime(4); e.setStartTime(kNaN); }, [](const CuesEngine& e) { return e.startTime(); }, 4},
        {"start time zero", [](CuesEngine& e) { e.setStartTime(4); e.setStartTime(0); }, [](const CuesEngine& e) { return e.startTime(); }, 0},
        {"sync offset infinite", [](CuesEngine& e) { e.setSyncOffset(-2.5); e.setSyncOffset(kInf); }, [](const CuesEngine& e) { return e.syncOffset(); }, -2.5},
        {"frame rate below 1", [](CuesEngine& e) { e.setDisplayFPS(0); }, [](const CuesEngine& e) { return e.displayFPS(); }, 1},
        {"frame rate above 100", [](CuesEngine& e) { e.setDisplayFPS(240); }, [](const CuesEngine& e) { return e.displayFPS(); }, 100},
        {"frame rate NaN", [](CuesEngine& e) { e.setDisplayFPS(25); e.setDisplayFPS(kNaN); }, [](const CuesEngine& e) { return e.displayFPS(); }, 25},
        {"source frame rate above 100", [](CuesEngine& e) { e.setSourceDisplayFPS(300); }, [](const CuesEngine& e) { return e.displayFPS(); }, 100},
        {"tempo below 1", [](CuesEngine& e) { e.setClockBPM(0.25); }, [](const CuesEngine& e) { return e.clockBPM(); }, 1},
        {"tempo infinite", [](CuesEngine& e) { e.setClockBPM(90); e.setClockBPM(kInf); }, [](const CuesEngine& e) { return e.clockBPM(); }, 90},
        {"beats per measure 0", [](CuesEngine& e) { e.setClockBeatsPerMeasure(0); }, [](const CuesEngine& e) { return e.clockBeatsPerMeasure(); }, 1},
        {"beats per measure 12", [](CuesEngine& e) { e.setClockBeatsPerMeasure(12); }, [](const CuesEngine& e) { return e.clockBeatsPerMeasure(); }, 9},
        {"divisions negative", [](CuesEngine& e) { e.setClockDivisions(-3); }, [](const CuesEngine& e) { return e.clockDivisions(); }, 1},
        {"divisions 10", [](CuesEngine& e) { e.setClockDivisions(10); }, [](const CuesEngine& e) { return e.clockDivisions(); }, 9},
        {"loop mode unknown", [](CuesEngine& e) { e.setLoopMode(7); }, [](const CuesEngine& e) { return e.loopMode(); }, PLPlaybackClock::LoopModeStop},
        {"loop mode loop", [](CuesEngine& e) { e.setLoopMode(7); e.setLoopMode(PLPlaybackClock::LoopModeLoop); }, [](const CuesEngine& e) { return e.loopMode(); }, PLPlaybackClock::LoopModeLoop},
    };
    for (const Case& c : cases) {
        Engine e(QStringLiteral("CLS Clamp"), false);
        c.set(*e.engine);
        EXPECT_EQ(c.get(*e.engine), c.expected) << c.what;
    }
}

// The own timer runs at the tempo's measures per second in the beats and measures modes only.
TEST(CuesListSettings, TheTimerRunsAtTheTempoOnlyInBeatsAndMeasures)
{
    struct Case {
        std::int64_t mode;
        double rate;
    };
    // 90 beats per minute at 3 beats per measure is 90 / 180 = 0.5 measures per second; the other
    // modes count plain seconds or indexes and stay at 1.
    const Case cases[] = {{CuesEngine::TimeModeIndex, 1},
                          {CuesEngine::TimeModeBeats, 90.0 / (3 * 60)},
                          {CuesEngine::TimeModeMeasures, 90.0 / (3 * 60)},
                          {CuesEngine::TimeModeSeconds, 1},
                          {CuesEngine::TimeModeSMPTE, 1}};
    for (const Case& c : cases) {
        Engine e(QStringLiteral("CLS Rate"), false);
        // The tempo is set in each mode, also where it must have no effect, so a rate of 1 there
        // shows that it was really ignored.
        e.engine->setClockBPM(90);
        e.engine->setClockBeatsPerMeasure(3);
        e.engine->setTimeSignatureMode(c.mode);
        EXPECT_DOUBLE_EQ(e.engine->timeCalc()->rate(), c.rate) << c.mode;
    }
}

// Two cues of one target in the same step of the time mode: the later moves on by one step.
TEST(CuesListSettings, CuesOfOneTargetWithinOneStepAreMovedApartByTheModesStep)
{
    struct Case {
        std::int64_t mode;
        double second;   // the first cue is at 1.0
        double moved;
    };
    // Beats with 4 divisions of 4 beats: 1/16; measures with 2 divisions: 1/2; SMPTE at 25: 1/25.
    const Case cases[] = {{CuesEngine::TimeModeIndex, 1.4, 2.4},
                          {CuesEngine::TimeModeBeats, 1.02, 1.02 + 0.0625},
                          {CuesEngine::TimeModeMeasures, 1.2, 1.7},
                          {CuesEngine::TimeModeSMPTE, 1.01, 1.05},
                          {CuesEngine::TimeModeSeconds, 1.002, 1.012}};
    for (const Case& c : cases) {
        Engine e(QStringLiteral("CLS Step"), false);
        e.engine->setTimeSignatureMode(c.mode);
        // Measures use 2 divisions for a step of 1/2; beats use 4 divisions of 4 beats for 1/16.
        e.engine->setClockDivisions(c.mode == CuesEngine::TimeModeMeasures ? 2 : 4);
        e.engine->setClockBeatsPerMeasure(4);
        e.engine->setDisplayFPS(25);
        for (double start : {1.0, c.second}) {
            const auto cue = e.engine->createCueAtTime(start);
            cue->setTargetName(QStringLiteral("A"));
            cue->justSetType(CueTypes::Float);
        }
        // Sorted first, so that the cue at 1.0 is the earlier of the two and stays where it is.
        e.engine->resortAndFilterCuesArray();
        e.engine->validateCueValues();
        const auto cues = e.engine->cues();
        ASSERT_EQ(cues.size(), 2);
        EXPECT_DOUBLE_EQ(cues.at(0)->startTime(), 1.0) << c.mode;
        EXPECT_NEAR(cues.at(1)->startTime(), c.moved, 1e-9) << c.mode;
    }
}

TEST(CuesTransport, TheEnvelopeIsOrderedAndStaysInsideTheSpan)
{
    Engine e(QStringLiteral("CLS Envelope"));   // cues at 0 … 60 s
    EXPECT_EQ(e.engine->envelopeRange(), std::pair(0.0, 60.0));   // none set: the whole span
    // Given in the wrong order, the two ends are swapped rather than refused.
    e.engine->setEnvelope(50, 10);
    EXPECT_EQ(e.engine->envelopeRange(), std::pair(10.0, 50.0));
    // One NaN refuses the whole call; the valid 5 is not taken over either.
    e.engine->setEnvelope(kNaN, 5);
    EXPECT_EQ(e.engine->envelopeRange(), std::pair(10.0, 50.0));
    // Without the last two cues the span ends at 30 s, and so does the envelope.
    const auto cues = e.engine->cues();
    // Removes the cues at 45 and 60. The span must follow without a separate call to sort the
    // list.
    e.engine->removeCues({cues.at(3), cues.at(4)});
    EXPECT_EQ(e.engine->sliderMaxRange(), 30);
    // The lower end still lies inside the shorter span and stays, while the upper end comes down
    // from 50 to 30.
    EXPECT_EQ(e.engine->envelopeMin(), 10);
    EXPECT_EQ(e.engine->envelopeMax(), 30);
}

TEST(CuesTransport, TheStartTimeMovesTheSpanAndTheTimer)
{
    Engine e(QStringLiteral("CLS Start"));
    e.engine->setStartTime(20);
    // The span and the timer take the new start at once, before the list is sorted again.
    EXPECT_EQ(e.engine->sliderMinRange(), 20);
    EXPECT_EQ(e.engine->timeCalc()->startTime(), 20);
    // Sorting works out the span anew, and the first cue is at 0; the start time that was set has
    // to win over it.
    e.engine->resortAndFilterCuesArray();
    EXPECT_EQ(e.engine->sliderMinRange(), 20);
    EXPECT_EQ(e.engine->timeCalc()->endTime(), 60);
}

// A play-once list at its end: the time slider leaves the end and the list plays on from there.
TEST(CuesTransport, TheTimeSliderLeavesTheEndOfAPlayOnceList)
{
    Engine e(QStringLiteral("CLS Slider"));
    e.engine->setLoopMode(PLPlaybackClock::LoopModeStop);
    // 100 seconds is well past the last cue at 60, so the next tick stops and pauses the list.
    e.clock.advance(100);
    e.engine->threadProc();
    ASSERT_TRUE(e.engine->reachedEnd());
    ASSERT_TRUE(e.engine->paused());
    // Moving the slider clears both the end and the pause, so no separate call to resume is
    // needed.
    e.engine->timeSliderUsed(10);
    EXPECT_FALSE(e.engine->reachedEnd());
    EXPECT_FALSE(e.engine->paused());
    e.clock.advance(2);
    e.engine->threadProc();
    // 10 from the slider plus 2 seconds of clock; the time spent before the jump no longer counts.
    EXPECT_NEAR(e.engine->currentTime(), 12, 1e-3);
}
