#include "platform/basics/PLJackErrorLog.h"

#include "platform/basics/PLLogLimiter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <time.h>
#include <vector>

namespace {

thread_local bool quietHere = false;

constexpr int kLines = 32;          // kept between flushes; more are counted
constexpr int kLineBytes = 256;     // longer lines are cut

enum State : std::uint32_t { kFree, kWriting, kReady, kReading };

// Constant-initialized: the first call needs no guard (a lock) to build it.
struct Line {
    std::atomic<std::uint32_t> state{kFree};
    std::uint64_t order = 0;
    std::int64_t at = 0;   // CLOCK_MONOTONIC ns of the call
    char text[kLineBytes] = {};
};

constinit Line lines[kLines];
constinit std::atomic<std::uint64_t> nextOrder{0};
constinit std::atomic<std::uint64_t> overflow{0};

static_assert(std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free);

} // namespace

void PLJackErrorLine(const char* text)
{
    if (quietHere)
        return;
    // A thread cancelled in here leaves its line in kWriting: one place fewer, nothing held. No
    // object here has a destructor and nothing called is C++, so that the unwinder finds no
    // frame of ours to clean up (one that has is ended with std::terminate by a cancel).
    for (Line& l : lines) {
        std::uint32_t expected = kFree;
        if (!l.state.compare_exchange_strong(expected, kWriting, std::memory_order_acquire))
            continue;
        int n = 0;
        for (; text && text[n] && n < kLineBytes - 1; ++n)
            l.text[n] = text[n];
        l.text[n] = 0;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);   // the steady clock's, without its C++ frame
        l.at = std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
        l.order = nextOrder.fetch_add(1, std::memory_order_relaxed);
        l.state.store(kReady, std::memory_order_release);
        return;
    }
    overflow.fetch_add(1, std::memory_order_relaxed);
}

void PLJackErrorLogFlush()
{
    struct Taken {
        std::uint64_t order;
        std::int64_t at;
        QByteArray text;
    };
    static std::mutex flushing;   // one flush at a time keeps the lines in order
    std::lock_guard g(flushing);
    std::vector<Taken> taken;
    for (Line& l : lines) {
        std::uint32_t expected = kReady;
        if (!l.state.compare_exchange_strong(expected, kReading, std::memory_order_acquire))
            continue;
        taken.push_back({l.order, l.at, QByteArray(l.text)});
        l.state.store(kFree, std::memory_order_release);
    }
    std::sort(taken.begin(), taken.end(), [](const Taken& a, const Taken& b) { return a.order < b.order; });
    static PLLogLimiter limiter(1, std::chrono::seconds(60), std::chrono::seconds(1));
    for (const Taken& t : taken) {
        std::uint64_t left = 0;
        const PLLogLimiter::Clock::time_point at(std::chrono::duration_cast<PLLogLimiter::Clock::duration>(std::chrono::nanoseconds(t.at)));
        if (!limiter.admit(0, at, &left))
            continue;
        if (left)
            PLLog("JACK: %s (%llu more left out)", PLLogBoundedUtf8(t.text.constData()).constData(),
                  static_cast<unsigned long long>(left));
        else
            PLLog("JACK: %s", PLLogBoundedUtf8(t.text.constData()).constData());
    }
    if (const std::uint64_t lost = overflow.exchange(0))
        PLLog("JACK: %llu more lines left out (too many at once)", static_cast<unsigned long long>(lost));
}

PLJackQuiet::PLJackQuiet(bool quiet) : was_(quietHere) { quietHere = quiet; }

PLJackQuiet::~PLJackQuiet() { quietHere = was_; }
