// The processing paths that run on the audio thread and the clock's queue must not allocate once
// set up. malloc and friends are wrapped here to count calls made by the testing thread.
#include "libs/dsp/DSPAddScalarFilter.h"
#include "libs/dsp/DSPMultiplyByScalarFilter.h"
#include "libs/dsp/DSPSignalFilterChain.h"
#include "libs/dsp/DSPTempoTracker.h"
#include "libs/dsp/tests/DSPTestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DSP_COUNTS_ALLOCATIONS 0   // the sanitizers own malloc
#else
#define DSP_COUNTS_ALLOCATIONS 1

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
__thread bool tCounting = false;
__thread long tAllocations = 0;
inline void note()
{
    if (tCounting)
        ++tAllocations;
}
} // namespace

extern "C" {
void* malloc(size_t size)
{
    note();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    note();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size)
{
    note();
    return __libc_realloc(p, size);
}
void* aligned_alloc(size_t alignment, size_t size)
{
    note();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size)
{
    note();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : 12;   // ENOMEM
}
void free(void* p)
{
    __libc_free(p);
}
}
#endif

namespace {

// Counts the allocations fn makes on this thread.
template <typename F>
long allocationsDuring(F fn)
{
#if DSP_COUNTS_ALLOCATIONS
    tAllocations = 0;
    tCounting = true;
    fn();
    tCounting = false;
    return tAllocations;
#else
    fn();
    return 0;
#endif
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
