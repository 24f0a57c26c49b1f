/*
 * Checks MutLockIndexSet's self-locking steps, a replacement done under one write guard, and
 * copies taken while four writers add indexes.
 */
#include "platform/basics/MutLockIndexSet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(MutLockIndexSet, SingleStepAndBracketedOperations)
{
    auto s = MutLockIndexSet::create();
    s->lockAddIndex(4);
    s->lockAddIndexes({1, 2, 9});
    s->lockRemoveIndex(2);
    s->lockRemoveIndex(100);   // absent: nothing happens
    EXPECT_EQ(s->lockCreateIndexSetCopy(), (MutLockIndexSet::IndexSet{1, 4, 9}));
    EXPECT_TRUE(s->lockContainsIndex(4));
    EXPECT_FALSE(s->lockContainsIndex(2));
    s->lockRemoveIndexes({1, 9});
    EXPECT_EQ(s->lockCount(), 1);

    // Replace the contents as one step.
    {
        auto g = s->writeGuard();
        s->removeAllIndexes();
        s->addIndexes({7, 8});
    }
    {
        auto r1 = s->tryReadGuard();
        ASSERT_TRUE(r1);
        EXPECT_TRUE(s->tryReadGuard());   // readers share
        EXPECT_EQ(s->count(), 2);
    }

    bool gotRead = true;
    {
        auto g = s->writeGuard();
        // The try runs on another thread because a thread may not probe a lock it holds. Joining
        // inside the scope keeps the write lock held until the result is in.
        std::thread([&] { gotRead = bool(s->tryReadGuard()); }).join();
    }
    EXPECT_FALSE(gotRead);   // never waits for a writer
    s->lockRemoveAllIndexes();
    EXPECT_EQ(s->lockCount(), 0);
}

// Writers add whole pairs under one write lock; a copy must never hold half a pair.
TEST(MutLockIndexSet, CopiesAreNeverHalfChanged)
{
    MutLockIndexSet s;
    std::atomic<bool> torn{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&s, t] {
            for (qsizetype i = 0; i < 500; ++i) {
                // An even number, so base ^ 1 is its partner: t = 1, i = 2 gives 2004 and 2005.
                // Pairs end at 6999, well below the single indexes from 1000000 up, which the
                // reader's check skips.
                const qsizetype base = (t * 1000 + i) * 2;
                s.lockAddIndexes({base, base + 1});
                s.lockAddIndex(1000000 + t * 1000 + i);
            }
        });
    std::thread reader([&] {
        for (int n = 0; n < 200; ++n) {
            const auto copy = s.lockCreateIndexSetCopy();
            for (qsizetype i : copy)
                if (i < 1000000 && copy.count(i ^ 1) == 0)
                    torn = true;
        }
    });
    for (auto& w : writers)
        w.join();
    reader.join();
    EXPECT_FALSE(torn);
    // No index repeats across threads or rounds, so each round adds three: 6000 in all.
    EXPECT_EQ(s.lockCount(), 4 * 500 * 3);
}
