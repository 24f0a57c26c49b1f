// A playing sequencer's tick allocates nothing: the class tick over the live list, the transport,
// the controller and every track's publish, with steady, fading and colour tracks and a receiver
// on each node; also after another thread published on those nodes while the thread that lets go
// of replaced values is held up.
#include "plugins/sequencing/models/StepSequencerEngine.h"

#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"
#include "platform/basics/PLSweptPointer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

namespace T = StepSequencerTypes;

struct Counter : OSCNodeDelegateProtocol {
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>&) override { ++messages; }
    long messages = 0;
};

// A playing sequencer of 64 steps and 16 tracks (steady, fading and colour ones, a receiver on
// each track's node), in the live list, on a clock of its own.
struct PlayingSequencer {
    double now = 10;
    std::shared_ptr<StepSequencerEngine> engine;
    std::shared_ptr<StepSequencerController> ctl;
    std::shared_ptr<Counter> counter = std::make_shared<Counter>();

    PlayingSequencer()
    {
        StepSequencerEngineSettings settings;
        settings.now = [this] { return now; };
        settings.randomSeed = 1;
        settings.addressSpace = OSCAddressSpace::createWithName();
        settings.starterContent = false;
        engine = StepSequencerEngine::create(QStringLiteral("RT Seq"), settings);
        ctl = engine->sequencerController();
        ctl->setNumberOfSteps(64);
        for (int i = 0; i < 16; ++i) {
            const std::int64_t type = i == 14 ? T::Color : i == 15 ? T::Boolean : i % 3 == 0 ? T::Number : T::Index;
            const auto t = ctl->addTrackOfType(type);
            EXPECT_TRUE(t);
            if (!t)
                continue;
            if (i % 3 == 0)
                t->setFadeTime(0.5);   // publishes on every tick of the fade
            if (type == T::Color)
                t->setColorMode(3);
            t->trackNode()->addDelegate(counter);
        }
        engine->joinRegistry();
        engine->transportControls()->setDurationInSeconds(2.0);
    }
    ~PlayingSequencer() { engine->prepareToBeDeleted(); }
    void tick()
    {
        now += 1.0 / 60;
        StepSequencerEngine::threadedStepSequencerCallback();
    }
    // On a thread of its own, as a jump receiver's thread publishes: its first ticks, then counted.
    long allocationsOfTicksOnAnotherThread()
    {
        long allocations = -1;
        std::thread([&] {
            for (int i = 0; i < 300; ++i)
                ctl->setCurrentTime((i % 120) / 120.0);
            allocations = dsptest::realTimeCountsDuring([&] {
                              for (int i = 0; i < 600; ++i)
                                  ctl->setCurrentTime((i % 120) / 120.0);
                          }).allocations;
        }).join();
        return allocations;
    }
};

// Holds the thread that lets go of what real-time threads hand over (replaced last messages among
// them) until released: a busy machine may leave it behind for many ticks.
class StalledSweeper {
public:
    StalledSweeper()
    {
        std::shared_ptr<const void> stall(static_cast<const void*>(this), [go = go_](const void*) {
            while (!go->load(std::memory_order_acquire))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        stalled_ = PLSweptPointers::releaseSoon(stall);
    }
    ~StalledSweeper() { go_->store(true, std::memory_order_release); }
    bool stalled() const { return stalled_; }

private:
    std::shared_ptr<std::atomic<bool>> go_ = std::make_shared<std::atomic<bool>>(false);
    bool stalled_ = false;
};

TEST(StepSequencerRealTime, APlayingTickAllocatesNothing)
{
    if (!DSP_COUNTS_REAL_TIME)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";
    PlayingSequencer seq;
    const auto& engine = seq.engine;
    const auto& ctl = seq.ctl;
    const auto& counter = seq.counter;
    auto& now = seq.now;
    const auto tick = [&] { seq.tick(); };
    for (int i = 0; i < 300; ++i)   // two and a half loops: every step and value seen once
        tick();
    const long before = counter->messages;

    // The model's own path (controller and tracks): nothing at all.
    const auto publish = dsptest::realTimeCountsDuring([&] {
        for (int i = 0; i < 600; ++i)
            ctl->setCurrentTime((i % 120) / 120.0);
    });
    EXPECT_EQ(publish.allocations, 0);
    // The same on a tick thread of its own, after its first ticks.
    EXPECT_EQ(seq.allocationsOfTicksOnAnotherThread(), 0);

    // The whole tick, and the transport's own advance within it, allocate nothing either.
    const auto transport = engine->transportControls();
    transport->setDelegate(nullptr);
    const auto advanceAlone = dsptest::realTimeCountsDuring([&] {
        for (int i = 0; i < 600; ++i) {
            now += 1.0 / 60;
            transport->advanceTime();
        }
    });
    transport->setDelegate(std::static_pointer_cast<TransportControlsDelegate>(engine));
    const auto ticks = dsptest::realTimeCountsDuring([&] {
        for (int i = 0; i < 600; ++i)
            tick();
    });
    EXPECT_GT(counter->messages - before, 1200);   // the colour track alone publishes every tick
    EXPECT_EQ(advanceAlone.allocations, 0);
    EXPECT_EQ(ticks.allocations, 0);
}

// Another thread publishing on the tracks' nodes (a jump received while playing) replaces the
// tick's last messages there; the tick's next publishes allocate nothing even while the thread
// that lets go of replaced values is far behind.
TEST(StepSequencerRealTime, ATickAfterAnotherThreadPublishedAllocatesNothingWhileReleasesLag)
{
    if (!DSP_COUNTS_REAL_TIME)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";
    PlayingSequencer seq;
    // The tick on a fresh thread: what it keeps for its publishes is made by its own first ticks.
    std::thread([&] {
        for (int i = 0; i < 300; ++i)
            seq.tick();
        StalledSweeper sweeper;
        ASSERT_TRUE(sweeper.stalled());
        EXPECT_EQ(seq.allocationsOfTicksOnAnotherThread(), 0);
        const long before = seq.counter->messages;
        const auto ticks = dsptest::realTimeCountsDuring([&] {
            for (int i = 0; i < 600; ++i)
                seq.tick();
        });
        EXPECT_GT(seq.counter->messages - before, 1200);
        EXPECT_EQ(ticks.allocations, 0);
    }).join();
}

} // namespace
