#include "platform/basics/PLParallelJobs.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The pools the callers keep: made once, never destroyed.
QThreadPool& sharedPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// How many times each job ran.
struct Runs {
    explicit Runs(int count) : times(size_t(count)) {}
    std::vector<std::atomic<int>> times;
    std::function<bool(int)> job()
    {
        return [this](int i) {
            times[size_t(i)].fetch_add(1);
            return true;
        };
    }
    // Indexes that ran other than once.
    std::vector<int> wrong() const
    {
        std::vector<int> w;
        for (size_t i = 0; i < times.size(); ++i)
            if (times[i].load() != 1)
                w.push_back(int(i));
        return w;
    }
};

// Both jobs of a pair wait for each other, so they only finish when two threads run them at once.
class Meeting {
public:
    bool meet(std::chrono::milliseconds bound)
    {
        std::unique_lock g(m_);
        if (++arrived_ == 2) {
            met_.notify_all();
            return true;
        }
        return met_.wait_for(g, bound, [this] { return arrived_ >= 2; });
    }

private:
    std::mutex m_;
    std::condition_variable met_;
    int arrived_ = 0;
};

} // namespace

// Every job runs once whatever the count, against as many workers or far more; the answer is
// false when one job says false, and the other jobs still run.
TEST(PLParallelJobs, EveryJobRunsOnceAndOneFalseAnswerMakesTheCallFalse)
{
    struct Case {
        int count, falseAt;
    };
    const int workers = sharedPool().maxThreadCount();
    const Case cases[] = {{1, -1}, {1, 0}, {2, -1}, {2, 1}, {3, -1}, {workers, -1}, {workers + 1, workers},
                          {64, -1}, {64, 0}, {1000, 517}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << ", false at " << c.falseAt);
        Runs runs(c.count);
        const auto counted = runs.job();
        const bool ok = PLRunParallelJobs(sharedPool(), c.count, [&](int i) { return counted(i) && i != c.falseAt; });
        EXPECT_EQ(ok, c.falseAt < 0);
        EXPECT_EQ(runs.wrong(), std::vector<int>{});
    }
    EXPECT_TRUE(PLRunParallelJobs(sharedPool(), 0, [](int) { return false; }));
    EXPECT_TRUE(PLRunParallelJobs(sharedPool(), -3, [](int) { return false; }));
}

// Calls one after another, as a scope makes several a frame, each over jobs of no length: the
// workers of one call are still leaving it when the next opens. No job is lost or run twice.
TEST(PLParallelJobs, BackToBackShortCallsRunEachJobOnce)
{
    for (int round = 0; round < 3000; ++round) {
        const int count = 2 + round % 40;
        Runs runs(count);
        ASSERT_TRUE(PLRunParallelJobs(sharedPool(), count, runs.job()));
        ASSERT_EQ(runs.wrong(), std::vector<int>{}) << "round " << round;
    }
}

// The call returns only once the jobs the workers took are done, not when the caller runs out
// of jobs: the caller's own jobs are short, a worker's take a while.
TEST(PLParallelJobs, TheCallReturnsAfterTheWorkersJobsEnd)
{
    const auto caller = std::this_thread::get_id();
    int roundsWithWorkers = 0;
    for (int round = 0; round < 20; ++round) {
        constexpr int kCount = 8;
        std::atomic<int> finished[kCount] = {};
        std::atomic<int> onWorkers{0};
        PLRunParallelJobs(sharedPool(), kCount, [&](int i) {
            const bool worker = std::this_thread::get_id() != caller;
            if (worker)
                onWorkers.fetch_add(1);
            std::this_thread::sleep_for(worker ? 5ms : 1ms);
            finished[i].store(1);
            return true;
        });
        for (int i = 0; i < kCount; ++i)
            ASSERT_EQ(finished[i].load(), 1) << "round " << round << ", job " << i << " was still running";
        roundsWithWorkers += onWorkers.load() > 0;
    }
    EXPECT_GT(roundsWithWorkers, 0);
}

// Two jobs that need each other at once finish: the pool's workers take part, also on a new pool
// made where an old one was, after the old one went with the workers it ran.
TEST(PLParallelJobs, WorkersTakePartAlsoOnAPoolMadeAfterOneWasDestroyed)
{
    for (int pool = 0; pool < 2; ++pool) {
        auto p = std::make_unique<QThreadPool>();
        p->setMaxThreadCount(2);
        for (int round = 0; round < 5; ++round) {
            Meeting meeting;
            std::atomic<int> met{0};
            PLRunParallelJobs(*p, 2, [&](int) {
                if (meeting.meet(10s))
                    met.fetch_add(1);
                return true;
            });
            ASSERT_EQ(met.load(), 2) << "pool " << pool << ", round " << round << ": no worker joined";
        }
        const auto t0 = std::chrono::steady_clock::now();
        p.reset();
        // Its workers go back to it when they have slept a second unwoken.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    }
}

// A pool whose threads are all busy adds no helper: the caller runs every job itself at once
// instead of waiting for a thread.
TEST(PLParallelJobs, APoolWithNoFreeThreadLeavesTheJobsToTheCaller)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    // Shared with the blocking task, which may still be leaving it when this test has returned.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool release = false, blocking = false;
    };
    const auto gate = std::make_shared<Gate>();
    pool.start([gate] {
        std::unique_lock g(gate->m);
        gate->blocking = true;
        gate->cv.notify_all();
        gate->cv.wait(g, [&] { return gate->release; });
    });
    {
        std::unique_lock g(gate->m);
        ASSERT_TRUE(gate->cv.wait_for(g, 10s, [&] { return gate->blocking; }));
    }
    const auto caller = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    Runs runs(50);
    const auto counted = runs.job();
    EXPECT_TRUE(PLRunParallelJobs(pool, 50, [&](int i) {
        if (std::this_thread::get_id() != caller)
            elsewhere.fetch_add(1);
        return counted(i);
    }));
    EXPECT_EQ(runs.wrong(), std::vector<int>{});
    EXPECT_EQ(elsewhere.load(), 0);
    {
        std::lock_guard g(gate->m);
        gate->release = true;
    }
    gate->cv.notify_all();
}

// Many threads call on one pool at once, as several movies' decoders do, more of them than calls
// the workers can see at a time, and some jobs call again from inside; a third of the callers hand
// jobs on after first jobs, as the scopes do: each call runs its own jobs once and returns.
TEST(PLParallelJobs, ConcurrentAndNestedCallsOnOnePoolEachRunTheirJobsOnce)
{
    constexpr int kCallers = 24, kRounds = 400;
    std::atomic<int> failures{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kCallers; ++t)
        callers.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const int count = 1 + (t * 7 + round) % 23;
                Runs runs(count), later(count / 2);
                const auto counted = runs.job();
                const auto job = [&](int i) {
                    if (i == 1 && round % 10 == 0) {
                        Runs inner(9);
                        if (!PLRunParallelJobs(sharedPool(), 9, inner.job()) || !inner.wrong().empty())
                            failures.fetch_add(1);
                    }
                    return counted(i);
                };
                int handed = 0;
                const bool ok = t % 3 == 2 ? PLRunParallelJobsHandingOn(
                                                 sharedPool(), count, job, [] {}, count / 2, later.job(),
                                                 [&](int) { ++handed; })
                                           : PLRunParallelJobs(sharedPool(), count, job);
                const bool laterRan = t % 3 != 2 || (later.wrong().empty() && handed == count / 2);
                if (!ok || !runs.wrong().empty() || !laterRan)
                    failures.fetch_add(1);
            }
        });
    for (auto& c : callers)
        c.join();
    EXPECT_EQ(failures.load(), 0);
}

// Handing on: every job runs once and is handed on once, on the caller's thread, after it ended;
// also when no worker can come (the caller then runs and hands on every job itself).
TEST(PLParallelJobs, HandingOnHandsEveryJobOnOnceOnTheCallersThreadAfterItEnded)
{
    QThreadPool none;
    none.setMaxThreadCount(0);
    struct Case {
        QThreadPool* pool;
        int count, falseAt;
    };
    const Case cases[] = {{&sharedPool(), 1, -1}, {&sharedPool(), 2, 1},   {&sharedPool(), 32, -1},
                          {&sharedPool(), 500, 3}, {&none, 1, -1},         {&none, 40, 39}};
    const auto caller = std::this_thread::get_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << ", false at " << c.falseAt << ", workers "
                                        << c.pool->maxThreadCount());
        Runs runs(c.count);
        const auto counted = runs.job();
        std::vector<std::atomic<int>> ended(size_t(c.count));
        std::vector<int> handed(size_t(c.count));
        int offThread = 0, beforeItEnded = 0;
        const bool ok = PLRunParallelJobsHandingOn(
            *c.pool, c.count,
            [&](int i) {
                const bool answer = counted(i) && i != c.falseAt;
                ended[size_t(i)].store(1);
                return answer;
            },
            [&](int i) {
                offThread += std::this_thread::get_id() != caller;
                beforeItEnded += ended[size_t(i)].load() != 1;
                ++handed[size_t(i)];
            });
        EXPECT_EQ(ok, c.falseAt < 0);
        EXPECT_EQ(runs.wrong(), std::vector<int>{});
        EXPECT_EQ(std::count(handed.begin(), handed.end(), 1), c.count);
        EXPECT_EQ(offThread, 0);
        EXPECT_EQ(beforeItEnded, 0);
    }
    EXPECT_TRUE(PLRunParallelJobsHandingOn(sharedPool(), 0, [](int) { return false; }, [](int) {}));
}

// The caller hands on the jobs that have ended while others still run on the workers, and
// leaves the busiest (the first) to them.
TEST(PLParallelJobs, HandingOnGoesOnWhileTheWorkersStillRun)
{
    const auto caller = std::this_thread::get_id();
    int roundsWithAWorker = 0, handedWhileRunning = 0, firstOnTheCaller = 0;
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> running{0}, onWorkers{0};
        std::atomic<bool> firstByCaller{false};
        PLRunParallelJobsHandingOn(
            sharedPool(), 8,
            [&](int i) {
                running.fetch_add(1);
                if (std::this_thread::get_id() != caller)
                    onWorkers.fetch_add(1);
                else if (i == 0)
                    firstByCaller.store(true);
                std::this_thread::sleep_for(i == 0 ? 20ms : 2ms);
                running.fetch_sub(1);
                return true;
            },
            [&](int) { handedWhileRunning += running.load() > 0; });
        roundsWithAWorker += onWorkers.load() > 0;
        firstOnTheCaller += firstByCaller.load();
    }
    EXPECT_GT(roundsWithAWorker, 0);
    EXPECT_GT(handedWhileRunning, 0);
    EXPECT_LT(firstOnTheCaller, kRounds / 2);
}

// First jobs before those handed on, in one call: each first job runs once, between() runs once
// after every one of them ended and before any later job starts, and the later jobs are handed on
// as above; the answer is false when a job of either kind said false. Some first jobs sleep, so
// that threads done with theirs wait for the last.
TEST(PLParallelJobs, HandingOnAfterFirstJobsRunsBetweenOnceBetweenThem)
{
    QThreadPool none;
    none.setMaxThreadCount(0);
    struct Case {
        QThreadPool* pool;
        int firstCount, count, firstFalseAt, falseAt;
    };
    const Case cases[] = {{&sharedPool(), 15, 32, -1, -1}, {&sharedPool(), 1, 1, 0, -1}, {&sharedPool(), 40, 3, -1, 2},
                          {&sharedPool(), 0, 5, -1, -1},   {&sharedPool(), 6, 0, -1, -1}, {&none, 7, 9, 3, -1}};
    const auto caller = std::this_thread::get_id();
    for (int round = 0; round < 10; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "first " << c.firstCount << ", then " << c.count << ", workers "
                                            << c.pool->maxThreadCount() << ", round " << round);
            Runs firstRuns(c.firstCount), runs(c.count);
            const auto countFirst = firstRuns.job(), count = runs.job();
            std::atomic<int> firstEnded{0}, laterStarted{0}, betweenRuns{0}, startedBeforeBetween{0};
            int betweenTooEarly = 0, offThread = 0, handed = 0;
            const bool ok = PLRunParallelJobsHandingOn(
                *c.pool, c.firstCount,
                [&](int i) {
                    if (i % 4 == 1)
                        std::this_thread::sleep_for(1ms);
                    const bool answer = countFirst(i) && i != c.firstFalseAt;
                    firstEnded.fetch_add(1);
                    return answer;
                },
                [&] {
                    betweenTooEarly += firstEnded.load() != c.firstCount || laterStarted.load() != 0;
                    betweenRuns.fetch_add(1);
                },
                c.count,
                [&](int i) {
                    laterStarted.fetch_add(1);
                    startedBeforeBetween += betweenRuns.load() != 1;
                    return count(i) && i != c.falseAt;
                },
                [&](int) {
                    offThread += std::this_thread::get_id() != caller;
                    ++handed;
                });
            EXPECT_EQ(ok, c.firstFalseAt < 0 && c.falseAt < 0);
            EXPECT_EQ(firstRuns.wrong(), std::vector<int>{});
            EXPECT_EQ(runs.wrong(), std::vector<int>{});
            EXPECT_EQ(betweenRuns.load(), 1);
            EXPECT_EQ(betweenTooEarly, 0);
            EXPECT_EQ(startedBeforeBetween.load(), 0);
            EXPECT_EQ(handed, c.count);
            EXPECT_EQ(offThread, 0);
        }
}
