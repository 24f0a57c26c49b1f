// Two writers and a reader on one core, the writers yielding between stores and waking from short
// sleeps, so that the reader is often preempted mid-read and lapped across both slots, and a
// writer preempted mid-store by the other: every read is one whole stored value.
#include "platform/basics/PLSeqSlots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <pthread.h>
#include <sched.h>
#include <csignal>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <thread>

namespace {

// Every word holds the same stamp: a read mixing two stores shows two stamps.
struct Stamped {
    std::uint32_t w[8];
};

Stamped stamped(std::uint32_t s)
{
    Stamped v;
    for (auto& x : v.w)
        x = s;
    return v;
}

bool whole(const Stamped& v)
{
    for (auto x : v.w)
        if (x != v.w[0])
            return false;
    return true;
}

// The first core this process may run on, or -1.
int firstAllowedCore()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return -1;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set))
            return c;
    return -1;
}

void pinTo(int core)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// A third writer that a timer signal runs on the reader's own thread, wherever its read is.
PLSeqSlots<Stamped>* gInterrupted = nullptr;
std::atomic<std::uint32_t> gInterruptStamp{0};
void storeFromSignal(int)
{
    const std::uint32_t i = gInterruptStamp.fetch_add(1, std::memory_order_relaxed) + 1;
    gInterrupted->store(stamped(3 * i + 2));
    gInterrupted->store(stamped(3 * i + 2));   // and once more: both slots rewritten
}

} // namespace

TEST(PLSeqSlots, TwoWritersAndAReaderOnOneCoreLeaveOnlyWholeValues)
{
    const int core = firstAllowedCore();
    ASSERT_GE(core, 0);
    PLSeqSlots<Stamped> value(stamped(0));
    gInterrupted = &value;
    std::atomic<bool> stop{false};
    std::atomic<long> stores{0};
    const auto writing = [&](std::uint32_t w) {
        pinTo(core);
        for (std::uint32_t i = 1; !stop.load(std::memory_order_relaxed); ++i) {
            value.store(stamped(3 * i + w));
            stores.fetch_add(1, std::memory_order_relaxed);
            if (i % 4 == 0)
                sched_yield();
        }
    };
    struct sigaction onTimer{}, before{};
    onTimer.sa_handler = storeFromSignal;
    sigemptyset(&onTimer.sa_mask);
    onTimer.sa_flags = SA_RESTART;
    ASSERT_EQ(sigaction(SIGRTMIN, &onTimer, &before), 0);
    long reads = 0, torn = 0, interrupted = 0;
    std::atomic<pid_t> readerId{0};
    std::thread reader([&] {
        pinTo(core);
        readerId = pid_t(syscall(SYS_gettid));
        // Every 20 us, to this thread only.
        sigevent ev{};
        ev.sigev_notify = SIGEV_THREAD_ID;
        ev.sigev_signo = SIGRTMIN;
        ev._sigev_un._tid = readerId;
        timer_t timer;
        if (timer_create(CLOCK_MONOTONIC, &ev, &timer) != 0)
            return;
        const itimerspec every{{0, 20000}, {0, 20000}};
        timer_settime(timer, 0, &every, nullptr);
        // About 1.5 s, longer on a busy machine until the signal and the writers have really met the reads.
        const auto start = std::chrono::steady_clock::now();
        const auto enough = [&] {
            const auto ran = std::chrono::steady_clock::now() - start;
            if (ran >= std::chrono::seconds(30))
                return true;
            const bool met = interrupted > 1000 && stores.load(std::memory_order_relaxed) > 1000;
            return met && (interrupted >= 100000 || ran >= std::chrono::milliseconds(1500));
        };
        while (!enough()) {
            for (int k = 0; k < 1000; ++k, ++reads) {
                const std::uint32_t mark = gInterruptStamp.load(std::memory_order_relaxed);
                if (!whole(value.load()))
                    ++torn;
                if (gInterruptStamp.load(std::memory_order_relaxed) != mark)
                    ++interrupted;   // the signal's stores came while this read was under way
            }
            sched_yield();   // the writers' turn, so that they also meet each other
        }
        timer_delete(timer);
    });
    std::thread first(writing, 0u), second(writing, 1u);
    reader.join();
    stop = true;
    first.join();
    second.join();
    sigaction(SIGRTMIN, &before, nullptr);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_GT(interrupted, 1000) << "of " << reads << " reads";
    EXPECT_GT(stores.load(), 1000) << "the writers hardly ran";
    EXPECT_TRUE(whole(value.load()));
}
