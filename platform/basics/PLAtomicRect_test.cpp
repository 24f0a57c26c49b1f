// A rectangle stored over and over while another thread reads it: every read is one whole
// rectangle that was stored, never parts of two.
#include "platform/basics/PLAtomicRect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(PLAtomicRect, AReaderSeesOnlyWholeRectanglesWhileAnotherThreadStores)
{
    const QRectF a(1.0, 2.0, 3.0, 4.0), b(-10.0, 20.0, -30.0, 40.0);
    PLAtomicRect rect(a);
    EXPECT_EQ(rect.load(), a);
    std::atomic<bool> stop{false};
    std::atomic<long> stores{0};
    std::thread writer([&] {
        for (long i = 0; !stop.load(std::memory_order_relaxed); ++i) {
            rect.store(i & 1 ? b : a);
            stores.store(i + 1, std::memory_order_relaxed);
        }
    });
    // Reads for as long as the writer makes its first stores, so that the two overlap.
    long torn = 0, sawA = 0, sawB = 0;
    for (long i = 0; i < 200000 || stores.load(std::memory_order_relaxed) < 500000; ++i) {
        const QRectF r = rect.load();
        if (r == a)
            ++sawA;
        else if (r == b)
            ++sawB;
        else
            ++torn;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(sawA + sawB, 0);
    rect.store(b);
    EXPECT_EQ(rect.load(), b);
}
