#pragma once
// What the element tests share: near comparisons of geometry and a check that values written on
// two threads are never read half-written on a third.
#include <QPointF>
#include <QRectF>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

inline void expectRectNear(const QRectF& got, const QRectF& want, double tolerance = 1e-9)
{
    EXPECT_NEAR(got.x(), want.x(), tolerance);
    EXPECT_NEAR(got.y(), want.y(), tolerance);
    EXPECT_NEAR(got.width(), want.width(), tolerance);
    EXPECT_NEAR(got.height(), want.height(), tolerance);
}

inline void expectPointNear(const QPointF& got, const QPointF& want, double tolerance = 1e-9)
{
    EXPECT_NEAR(got.x(), want.x(), tolerance);
    EXPECT_NEAR(got.y(), want.y(), tolerance);
}

// Two threads write a and b in turn, `rounds` times each, while a third reads; answers how many
// reads saw something that is none of a, b and the value before the writes.
template <class Value, class Write, class Read>
int tornReads(const Value& before, const Value& a, const Value& b, int rounds, Write write, Read read)
{
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            const Value v = read();
            if (v != a && v != b && v != before)
                torn.fetch_add(1);
        }
    });
    std::thread writer([&] {
        for (int i = 0; i < rounds; ++i)
            write(i % 2 ? a : b);
    });
    for (int i = 0; i < rounds; ++i)
        write(i % 2 ? b : a);
    writer.join();
    done.store(true);
    reader.join();
    return torn.load();
}
