/*
 * Checks the locked holder through its strong and weak setters, its refusal of null, and one
 * writer racing one reader. The first test runs the holder from a single thread; the second relies
 * on the reader's own reference to keep each object alive.
 */
#include "platform/basics/LockObjectHolder.h"

#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(LockObjectHolder, HoldsStronglyOrWeaklyAndRefusesNull)
{
    {
        PLLogCapture log;
        EXPECT_EQ(LockObjectHolder<int>::createWithObject(nullptr), nullptr);
        EXPECT_TRUE(PLWaitFor([&] { return log.hasLine("err: createWithObject - BAIL"); }));
    }

    auto holder = LockObjectHolder<int>::createWithObject(std::make_shared<int>(3));
    ASSERT_NE(holder, nullptr);
    EXPECT_FALSE(holder->deleted());
    EXPECT_EQ(*holder->lockObject(), 3);

    auto weak = std::make_shared<int>(5);
    holder->lockSetZWRObject(weak);
    EXPECT_EQ(*holder->lockObject(), 5);
    // The holder owns nothing here, so dropping the test's reference destroys the 5.
    weak.reset();
    EXPECT_EQ(holder->lockObject(), nullptr);   // zeroed by itself

    holder->lockSetObject(std::make_shared<int>(6));
    // The guard lives to the end of the test, so the read below uses object(); lockObject() would
    // take the non-recursive lock again.
    auto g = holder->readGuard();
    EXPECT_EQ(*holder->object(), 6);   // inherited accessor under a guard
}

// A reader's object stays alive while a writer replaces it.
TEST(LockObjectHolder, ReadersKeepTheirObject)
{
    LockObjectHolder<std::atomic<int>> holder(std::make_shared<std::atomic<int>>(0));
    std::atomic<bool> bad{false};
    std::thread writer([&] {
        for (int i = 1; i < 2000; ++i)
            holder.lockSetObject(std::make_shared<std::atomic<int>>(i));
    });
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i) {
            auto o = holder.lockObject();
            if (!o || o->load() < 0)
                bad = true;
        }
    });
    writer.join();
    reader.join();
    EXPECT_FALSE(bad);
    // The writer's loop stops before 2000, so 1999 is the last value stored.
    EXPECT_EQ(holder.lockObject()->load(), 1999);
}
