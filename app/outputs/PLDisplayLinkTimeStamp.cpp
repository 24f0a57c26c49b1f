#include "app/outputs/PLDisplayLinkTimeStamp.h"

#include <array>
#include <bit>
#include <atomic>
#include <cmath>

namespace {

constexpr size_t kWords = sizeof(PLDisplayLinkTimeStamp) / sizeof(uint64_t);

// A sequence lock over word-sized atomics: the writer makes the counter odd, writes, makes it
// even; a reader retries until it saw the same even counter before and after its copy. Writers
// exclude each other with a flag and simply skip when another link is writing at that instant:
// either stamp is "the latest".
struct StampStore {
    std::atomic<uint64_t> sequence{0};
    std::atomic_flag writing = ATOMIC_FLAG_INIT;
    std::array<std::atomic<uint64_t>, kWords> words{};
};

StampStore& store()
{
    static StampStore s;
    return s;
}

} // namespace

double PLDisplayLinkTimeStamp::hostTimeSeconds() const
{
    if (!(flags & HostTimeValid))
        return NAN;
    return double(hostTime) / 1e9;
}

PLDisplayLinkTimeStamp PLDisplayLinkTimeStamp::make(uint64_t hostNanos, int64_t periodNanos)
{
    PLDisplayLinkTimeStamp s;
    s.videoTimeScale = 1'000'000'000;
    s.videoTime = int64_t(hostNanos);
    s.hostTime = hostNanos;
    s.rateScalar = 1.0;
    s.flags = VideoTimeValid | HostTimeValid | RateScalarValid;
    if (periodNanos > 0) {
        s.videoRefreshPeriod = periodNanos;
        s.flags |= VideoRefreshPeriodValid;
    }
    return s;
}

PLDisplayLinkTimeStamp lastDisplayLinkOutputTime()
{
    StampStore& s = store();
    std::array<uint64_t, kWords> copy{};
    for (;;) {
        const uint64_t before = s.sequence.load(std::memory_order_acquire);
        if (before & 1u)
            continue;
        for (size_t i = 0; i < kWords; ++i)
            copy[i] = s.words[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (s.sequence.load(std::memory_order_relaxed) == before)
            break;
    }
    return std::bit_cast<PLDisplayLinkTimeStamp>(copy);
}

void setLastDisplayLinkOutputTime(const PLDisplayLinkTimeStamp& stamp)
{
    StampStore& s = store();
    if (s.writing.test_and_set(std::memory_order_acquire))
        return;
    const auto words = std::bit_cast<std::array<uint64_t, kWords>>(stamp);
    s.sequence.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t i = 0; i < kWords; ++i)
        s.words[i].store(words[i], std::memory_order_relaxed);
    s.sequence.fetch_add(1, std::memory_order_release);
    s.writing.clear(std::memory_order_release);
}
