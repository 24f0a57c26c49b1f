/*
 * Drives the loop in two ways: two tests call threadedCallback themselves, so sample times are
 * exact, and the last starts a real thread and can wait only for a minimum number of ticks.
 * Recorders log what they are handed, and a hook lets a test act from inside a tick.
 */
#include "audio/PLAudioProcessingManager.h"

#include "platform/audio/PLAudioTime.h"
#include "platform/testing/PLWaitFor.h"

#include <QList>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Records the sample times it is called at; may add or remove processors during its tick.
struct Recorder : PLAudioProcessorProtocol {
    QList<int64_t> sampleTimes;
    QList<double> rates;
    std::function<void()> duringTick;
    void doAudioThreadProcAtTime(const PLAudioTime& time) override
    {
        sampleTimes.append(time.sampleTime());
        rates.append(time.sampleRate());
        if (duringTick)
            duringTick();
    }
};

} // namespace

TEST(PLAudioProcessingManager, TheClockCountsTicks)
{
    PLAudioProcessingManager loop;   // not started: the test ticks it
    EXPECT_EQ(loop.threadAudioFrameCount(), 800u);
    EXPECT_EQ(loop.threadFPS(), 60);
    EXPECT_EQ(loop.threadSampleRate(), 48000);
    auto r = std::make_shared<Recorder>();
    loop.addProcessor(r);
    for (int i = 0; i < 10; ++i)
        loop.threadedCallback();
    ASSERT_EQ(r->sampleTimes.size(), 10);
    EXPECT_EQ(r->sampleTimes[0], 0);
    EXPECT_EQ(r->sampleTimes[1], 800);
    // The position moves on after the processors are called, so the tenth tick carries 9 * 800 =
    // 7200.
    EXPECT_EQ(r->sampleTimes[9], 7200);
    EXPECT_EQ(r->rates[0], 48000);
}

TEST(PLAudioProcessingManager, ProcessorsComeAndGo)
{
    PLAudioProcessingManager loop;
    auto a = std::make_shared<Recorder>(), b = std::make_shared<Recorder>();
    QList<Recorder*> order;
    a->duringTick = [&] { order.append(a.get()); };
    b->duringTick = [&] { order.append(b.get()); };

    loop.addProcessor(nullptr);   // ignored
    loop.threadedCallback();      // no processors: only the clock moves
    loop.addProcessor(a);
    loop.addProcessor(b);
    loop.addProcessor(a);         // once
    loop.threadedCallback();
    EXPECT_EQ(order, (QList<Recorder*>{a.get(), b.get()}));
    // The empty tick above used up sample time 0, so the first one seen here is 800. A single
    // entry also shows that the second add made no duplicate.
    EXPECT_EQ(a->sampleTimes, (QList<int64_t>{800}));

    // A processor may remove itself during its tick; the rest of that tick still runs.
    a->duringTick = [&] {
        order.append(a.get());
        loop.removeProcessor(a);
    };
    order.clear();
    // In the first tick a is in the copied list, runs and removes itself, and b still follows; the
    // second has only b. That gives a, b, b.
    loop.threadedCallback();
    loop.threadedCallback();
    EXPECT_EQ(order, (QList<Recorder*>{a.get(), b.get(), b.get()}));

    // Held weakly: one that goes away drops out.
    std::weak_ptr<Recorder> weak = b;
    b.reset();
    order.clear();
    loop.threadedCallback();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(order.isEmpty());
}

TEST(PLAudioProcessingManager, AStartedLoopTicksOnItsOwnThread)
{
    struct ThreadRecorder : PLAudioProcessorProtocol {
        std::atomic<int> ticks{0};
        std::atomic<bool> onCaller{false};
        // Taken where the recorder is made, on the test's thread, for comparison in each tick.
        std::thread::id caller = std::this_thread::get_id();
        void doAudioThreadProcAtTime(const PLAudioTime&) override
        {
            // Once true it stays true, so a single tick on the test's thread fails the test.
            onCaller.store(onCaller.load() || std::this_thread::get_id() == caller);
            ++ticks;
        }
    };
    auto r = std::make_shared<ThreadRecorder>();
    {
        PLAudioProcessingManager loop;
        loop.start();
        loop.addProcessor(r);
        EXPECT_TRUE(PLWaitFor([&] { return r->ticks.load() >= 2; }));
    }   // stops with the loop
    const int after = r->ticks.load();
    EXPECT_FALSE(r->onCaller.load());
    EXPECT_EQ(r->ticks.load(), after);
}
