/*
 * Exercises the ring first on one thread, where each result is fixed, then with a producer and a
 * consumer racing, and last through the worker with four producers. The rings have only 2 to 8
 * slots, so they run full and reuse their slots often. A refused push is retried by the racing
 * producers, since the ring itself never waits for room.
 */
#include "platform/basics/PLHandOffRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

TEST(PLHandOffRing, AFullRingRefusesAndCountsAndFreedSlotsTakeValuesAgain)
{
    PLHandOffRing<int, 4> ring;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(ring.tryPush(i));
    EXPECT_FALSE(ring.tryPush(99));
    EXPECT_FALSE(ring.tryPush(99));
    EXPECT_EQ(ring.dropped(), 2);
    EXPECT_EQ(ring.waiting(), 4u);
    int v = -1;
    ASSERT_TRUE(ring.tryPop(v));
    EXPECT_EQ(v, 0);
    // The pop at position 0 left slot 0 with sequence 0 + 4, which is what a push at position 4
    // looks for there (4 & 3 = 0).
    EXPECT_TRUE(ring.tryPush(4));
    std::vector<int> rest;
    while (ring.tryPop(v))
        rest.push_back(v);
    // Neither refused 99 left a trace, and the value in the reused slot still comes out last.
    EXPECT_EQ(rest, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ring.waiting(), 0u);
}

// A timed wait gives up with nothing pushed, and returns for a push or a wake, one made from
// another thread while it waits too.
TEST(PLHandOffRing, ATimedWaitGivesUpWhenNothingComesAndReturnsForAPush)
{
    PLHandOffRing<int, 4> ring;
    EXPECT_FALSE(ring.waitFor(0));
    EXPECT_FALSE(ring.waitFor(20));
    ASSERT_TRUE(ring.tryPush(1));
    EXPECT_TRUE(ring.waitFor(10000));
    // Value 1 is still in the ring, yet the wait fails: it answers to signals, not to contents. A
    // consumer therefore has to pop until nothing is left after each wake-up.
    EXPECT_FALSE(ring.waitFor(0));
    ring.wake();
    EXPECT_TRUE(ring.waitFor(10000));
    std::thread pusher([&ring] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ring.tryPush(2);
    });
    EXPECT_TRUE(ring.waitFor(10000));
    pusher.join();
    int v = 0;
    ASSERT_TRUE(ring.tryPop(v));
    EXPECT_EQ(v, 1);
    ASSERT_TRUE(ring.tryPop(v));
    EXPECT_EQ(v, 2);
}

TEST(PLHandOffRing, ATakenValueIsReleasedByTheConsumerNotLeftInItsSlot)
{
    PLHandOffRing<std::shared_ptr<int>, 2> ring;
    auto value = std::make_shared<int>(7);
    const std::weak_ptr<int> watch = value;
    // Pushed as an lvalue, so the ring holds a copy; after the reset below, the slot is the only
    // owner.
    ASSERT_TRUE(ring.tryPush(value));
    value.reset();
    EXPECT_FALSE(watch.expired()) << "the slot holds it until taken";
    std::shared_ptr<int> out;
    // The pop moves the pointer out and empties the slot, so dropping out releases the integer
    // while the ring lives on.
    ASSERT_TRUE(ring.tryPop(out));
    out.reset();
    EXPECT_TRUE(watch.expired());
}

// The count of waiting values is read while a producer and the consumer run: it stays within
// the ring however the two move between its reads (the consumer never seen ahead of the producer).
TEST(PLHandOffRing, TheWaitingCountStaysWithinTheRingWhileBothEndsMove)
{
    constexpr int kValues = 200000;
    PLHandOffRing<int, 4> ring;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < kValues; ++i)
            while (!ring.tryPush(i))
                std::this_thread::yield();
    });
    std::thread consumer([&] {
        int v = 0;
        // Only successful pops count, so done is set after the last value is taken and the reader
        // below samples during the whole run.
        for (int taken = 0; taken < kValues;)
            if (ring.tryPop(v))
                ++taken;
        done.store(true);
    });
    std::size_t most = 0;
    while (!done.load())
        most = std::max(most, ring.waiting());
    producer.join();
    consumer.join();
    EXPECT_LE(most, ring.capacity());
    // With both threads joined, head and tail stand still and the count is exact.
    EXPECT_EQ(ring.waiting(), 0u);
}

TEST(PLHandOffWorker, ProducersOnSeveralThreadsLoseNothingThatWasTakenAndTheWorkerSeesEachOnce)
{
    // At once, and with values gathered a while after each wake-up.
    for (const std::chrono::microseconds gather : {std::chrono::microseconds(0), std::chrono::microseconds(200)}) {
        SCOPED_TRACE(gather.count());
        // Needs no lock: only the worker appends, and the test reads it after the worker's
        // destructor has joined the thread.
        std::vector<int> seen;   // the worker's
        std::atomic<long> handled{0};
        std::atomic<long> accepted{0};
        {
            PLHandOffWorker<int, 8> worker(
                [&](int& v) {
                    seen.push_back(v);
                    handled.fetch_add(1);
                },
                gather);
            std::vector<std::thread> producers;
            for (int p = 0; p < 4; ++p)
                producers.emplace_back([&, p] {
                    for (int i = 0; i < 500; ++i) {
                        // The value carries its producer: 2007 is number 7 of producer 2. With 500
                        // values each, the ranges do not overlap.
                        while (!worker.tryPush(p * 1000 + i))
                            std::this_thread::yield();
                        accepted.fetch_add(1);
                    }
                });
            for (auto& t : producers)
                t.join();
            // Stopping drops values still in the ring, so they must drain before the scope ends or
            // handled would fall short of accepted. The count includes the worker's busy flag,
            // which covers the value in hand.
            while (worker.waiting() > 0)
                std::this_thread::yield();
        }
        EXPECT_EQ(handled.load(), accepted.load());
        // No duplicates; together with the equal totals above, each accepted value was handled
        // exactly once.
        EXPECT_EQ(std::set<int>(seen.begin(), seen.end()).size(), seen.size());
        // Each producer's values keep their order.
        for (int p = 0; p < 4; ++p) {
            // Starts below 0, the first value of producer 0, so the strict comparison holds from
            // the start.
            int last = -1;
            for (int v : seen)
                if (v / 1000 == p) {
                    EXPECT_GT(v, last);
                    last = v;
                }
        }
    }
}
