#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CuesEngine.h"

#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// A host clock the test moves by hand (host ticks are nanoseconds).
struct ManualClock {
    std::shared_ptr<std::atomic<std::uint64_t>> ticks = std::make_shared<std::atomic<std::uint64_t>>(1'000'000'000);
    PLPlaybackClock::HostTickSource source() const
    {
        auto t = ticks;
        return [t] { return t->load(); };
    }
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
    ~Engine() { engine->prepareToBeDeleted(); }
    ManualClock clock;
    std::shared_ptr<std::atomic<double>> wall = std::make_shared<std::atomic<double>>(100.0);
    CuesEngine::Ptr engine;
};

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
        EXPECT_EQ(cues[i]->timeIndex(), std::uint64_t(i));
    }
    EXPECT_EQ(e.engine->timeSignatureMode(), CuesEngine::TimeModeSMPTE);
    EXPECT_EQ(e.engine->displayFPS(), 30);
    EXPECT_EQ(e.engine->timeDisplayMode(), 4);
    EXPECT_EQ(e.engine->loopMode(), PLPlaybackClock::LoopModeLoop);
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
    const Case cases[] = {{-1, false, 0}, {20, true, 0.25 + 0.25 * 5 / 15}, {30, true, 0.5}, {31, true, 0.5 + 0.25 / 15}};
    for (const Case& c : cases) {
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
    auto e = std::make_unique<Engine>(QStringLiteral("Cue List Norm"));
    const auto& space = OSCAddressSpace::mainAddressSpace();
    struct Case {
        double advance, normalized;
    };
    // The starter list spans 0 … 60 s.
    for (const Case& c : {Case{15, 0.25}, Case{30, 0.75}}) {
        e->clock.advance(c.advance);
        e->engine->threadProc();
        const auto norm = lastMessageAt(QStringLiteral("/Cue List Norm/Control/Normalized Time"));
        ASSERT_TRUE(norm);
        EXPECT_NEAR(norm->calculateDoubleValue(), c.normalized, 1e-6) << c.advance;
    }
    e.reset();
    EXPECT_FALSE(space->findNodeForAddress(QStringLiteral("/Cue List Norm/Control/Time"), false));
    EXPECT_FALSE(space->findNodeForAddress(QStringLiteral("/Cue List Norm/Control/Normalized Time"), false));
}

TEST(CuesEngine, SnapshotRoundTripAndClampedSettings)
{
    Engine a(QStringLiteral("Cue List Snap A"));
    a.engine->cues().at(2)->setCueName(QStringLiteral("Middle"));
    const QVariantMap snap = a.engine->createLocalPresetSnapshot();
    Engine b(QStringLiteral("Cue List Snap B"), false);
    b.engine->loadLocalPresetSnapshot(snap);
    EXPECT_EQ(b.engine->createLocalPresetSnapshot(), snap);

    QVariantMap bad = snap;
    bad.insert(QStringLiteral("clockBPM"), 0.0);
    bad.insert(QStringLiteral("clockBeatsPerMeasure"), 0);
    bad.insert(QStringLiteral("clockDivisions"), 40);
    bad.insert(QStringLiteral("displayFPS"), 1000.0);
    b.engine->loadLocalPresetSnapshot(bad);
    EXPECT_EQ(b.engine->clockBPM(), 1);
    EXPECT_EQ(b.engine->clockBeatsPerMeasure(), 1);
    EXPECT_EQ(b.engine->clockDivisions(), 9);
    EXPECT_EQ(b.engine->displayFPS(), 100);
}
