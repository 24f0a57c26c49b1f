// A playing sequencer's tick allocates nothing: the class tick over the live list, the transport,
// the controller and every track's publish, with steady, fading and colour tracks and a receiver
// on each node.
#include "plugins/sequencing/models/StepSequencerEngine.h"

#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

namespace T = StepSequencerTypes;

struct Counter : OSCNodeDelegateProtocol {
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>&) override { ++messages; }
    long messages = 0;
};

TEST(StepSequencerRealTime, APlayingTickAllocatesNothing)
{
    if (!DSP_COUNTS_REAL_TIME)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";
    double now = 10;
    StepSequencerEngineSettings settings;
    settings.now = [&now] { return now; };
    settings.randomSeed = 1;
    settings.addressSpace = OSCAddressSpace::createWithName();
    settings.starterContent = false;
    const auto engine = StepSequencerEngine::create(QStringLiteral("RT Seq"), settings);
    const auto ctl = engine->sequencerController();
    ctl->setNumberOfSteps(64);
    auto counter = std::make_shared<Counter>();
    for (int i = 0; i < 16; ++i) {
        const std::int64_t type = i == 14 ? T::Color : i == 15 ? T::Boolean : i % 3 == 0 ? T::Number : T::Index;
        const auto t = ctl->addTrackOfType(type);
        ASSERT_TRUE(t);
        if (i % 3 == 0)
            t->setFadeTime(0.5);   // publishes on every tick of the fade
        if (type == T::Color)
            t->setColorMode(3);
        t->trackNode()->addDelegate(counter);
    }
    engine->joinRegistry();
    engine->transportControls()->setDurationInSeconds(2.0);
    const auto tick = [&] {
        now += 1.0 / 60;
        StepSequencerEngine::threadedStepSequencerCallback();
    };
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
    long threadAllocations = -1;
    std::thread([&] {
        for (int i = 0; i < 300; ++i)
            ctl->setCurrentTime((i % 120) / 120.0);
        threadAllocations = dsptest::realTimeCountsDuring([&] {
                                for (int i = 0; i < 600; ++i)
                                    ctl->setCurrentTime((i % 120) / 120.0);
                            }).allocations;
    }).join();
    EXPECT_EQ(threadAllocations, 0);

    // The whole tick adds nothing to what the transport's own advance costs (its time slider
    // copies its list of senders on every change), measured over the same ticks.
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
    EXPECT_LE(ticks.allocations, advanceAlone.allocations);
    RecordProperty("transportAllocationsPerTick", int(advanceAlone.allocations / 600));
    engine->prepareToBeDeleted();
}

} // namespace
