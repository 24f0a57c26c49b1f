// The processing paths that run on the audio thread and the clock's queue must not allocate once
// set up. The counter counts the calls made by the testing thread.
#include "libs/dsp/DSPAddScalarFilter.h"
#include "libs/dsp/DSPMultiplyByScalarFilter.h"
#include "libs/dsp/DSPSignalFilterChain.h"
#include "libs/dsp/DSPTempoTracker.h"
#include "libs/dsp/tests/DSPTestSupport.h"

#include "libs/dsp/tests/DSPRealTimeCounter.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#define DSP_COUNTS_ALLOCATIONS DSP_COUNTS_REAL_TIME

namespace {

// Counts the allocations fn makes on this thread.
template <typename F>
long allocationsDuring(F fn)
{
    return dsptest::realTimeCountsDuring(fn).allocations;
}

} // namespace

TEST(NoAllocation, CounterSeesAllocations)
{
    if (!DSP_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";
    EXPECT_GE(allocationsDuring([] {
                  void* volatile p = std::malloc(64);
                  std::free(p);
              }),
              1);
}

TEST(NoAllocation, CounterSeesLocks)
{
    if (!DSP_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "locks are not counted under a sanitizer";
    std::mutex plain;
    std::recursive_mutex recursive;
    const auto counts = dsptest::realTimeCountsDuring([&] {
        { std::lock_guard g(plain); }
        { std::lock_guard g(recursive); }
        (void)plain.try_lock();
        plain.unlock();
    });
    EXPECT_EQ(counts.locks, 3);
    EXPECT_EQ(counts.allocations, 0);
}

// A post that wakes a waiting thread, a sleep or a poll on a real-time thread waits on the kernel;
// none is a lock or an allocation.
TEST(NoAllocation, CounterSeesCallsIntoTheKernelApart)
{
    if (!DSP_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "kernel calls are not counted under a sanitizer";
    sem_t sem;
    sem_init(&sem, 0, 0);
    const auto counts = dsptest::realTimeCountsDuring([&] {
        sem_post(&sem);
        std::this_thread::sleep_for(std::chrono::microseconds(1));
        timespec zero{};
        clock_nanosleep(CLOCK_MONOTONIC, 0, &zero, nullptr);
        poll(nullptr, 0, 0);
    });
    sem_destroy(&sem);
    EXPECT_EQ(counts.syscalls, 4);
    EXPECT_EQ(counts.locks, 0);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_TRUE(counts.clean());
}

TEST(NoAllocation, TapChainOnTheAudioThread)
{
    if (!DSP_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";
    DSPSignalFilterChain chain;
    auto add = std::make_shared<DSPAddScalarFilter>();
    add->setX(1.0f);
    add->setAlwaysCopy(true);
    auto multiply = std::make_shared<DSPMultiplyByScalarFilter>();
    multiply->setFactor(127.5f);
    chain.addFilter(add);
    chain.addFilter(multiply);
    std::vector<float> block(1024, 0.25f);
    auto data = DSPSignalData::createWithData(block.data(), block.size());
    auto buffer = DSPSignalBuffer::createWithChannels({data});
    float sum = 0;
    auto run = [&] {
        auto result = chain.processSignalBuffer(buffer);
        sum += result->channelAtIndex(0)->data()[1023];
    };
    run();   // the first block sizes the outputs
    EXPECT_EQ(allocationsDuring([&] {
                  for (int i = 0; i < 100; ++i)
                      run();
              }),
              0);
    EXPECT_FLOAT_EQ(sum, 101 * 1.25f * 127.5f);
}

TEST(NoAllocation, TempoTrackerOnceItsBuffersAreFull)
{
    if (!DSP_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";
    DSPTempoTracker tracker;
    const auto audio = dsptest::clickTrack(128, 32);
    std::vector<float> block(512);
    auto buffer = DSPSignalBuffer::createWithChannels({DSPSignalData::createWithData(block.data(), block.size())});
    const size_t warm = 24 * 24000;   // past the 21.8 s that fill the onset buffer
    long during = 0;
    for (size_t at = 0; at + block.size() <= audio.size(); at += block.size()) {
        std::copy(audio.begin() + static_cast<long>(at), audio.begin() + static_cast<long>(at + block.size()), block.begin());
        if (at < warm) {
            tracker.processSignalBuffer(buffer);
            continue;
        }
        if (at == warm)
            tracker.recomputeDownbeat();   // the beat search runs inside the counted stretch too
        during += allocationsDuring([&] { tracker.processSignalBuffer(buffer); });
    }
    EXPECT_EQ(during, 0);
    EXPECT_NEAR(tracker.estimatedBPM(), 128.0, 1.0);
}
