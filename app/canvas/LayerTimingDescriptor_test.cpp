/*
 * Checks the states a descriptor passes through, from unmeasured at -1 through filled to cleared
 * at 0, and that the time setters neither lock nor allocate.
 */
#include "app/canvas/LayerTimingDescriptor.h"

#include "libs/dsp/tests/DSPRealTimeCounter.h"

#include <gtest/gtest.h>

TEST(LayerTimingDescriptorTest, StartsUnmeasuredCopiesAndClears)
{
    LayerTimingDescriptor d;
    for (double t : {d.targetTime(), d.sourceTime(), d.fxTime(), d.totalTime()})
        EXPECT_EQ(t, -1.0);
    ASSERT_NE(d.fxNames(), nullptr);
    EXPECT_TRUE(d.fxNames()->isEmpty());

    d.setTargetTime(0.04);
    d.setSourceTime(0.01);
    d.setFxTime(0.002);
    d.setTotalTime(0.013);
    auto names = std::make_shared<QStringList>(QStringList{"Blur"});
    auto times = std::make_shared<QList<double>>(QList<double>{0.002});
    d.setFXNames(names, times);

    const auto c = d.copy();
    // Exact comparison is fine here, as the values are stored and loaded without arithmetic.
    EXPECT_EQ(c->targetTime(), 0.04);
    EXPECT_EQ(c->sourceTime(), 0.01);
    EXPECT_EQ(c->fxTime(), 0.002);
    EXPECT_EQ(c->totalTime(), 0.013);
    EXPECT_EQ(c->fxNames(), names) << "the arrays are shared, not copied";
    EXPECT_EQ(c->fxTimes(), times);

    // Clearing drops this descriptor's own pointers and zeroes its own times; the copy made above
    // keeps its total of 0.013.
    d.clear();
    for (double t : {d.targetTime(), d.sourceTime(), d.fxTime(), d.totalTime()})
        EXPECT_EQ(t, 0.0);
    EXPECT_EQ(d.fxNames(), nullptr);
    EXPECT_EQ(d.fxTimes(), nullptr);
    EXPECT_EQ(c->totalTime(), 0.013) << "a copy is independent";
}

// The pass writes its times on the render thread: no lock, no allocation.
TEST(LayerTimingDescriptorTest, ThePassWritesItsTimesWithoutALock)
{
    LayerTimingDescriptor d;
    // Just the four setters run inside the counted section. The copy further down takes the edit
    // lock and allocates, so it stays outside.
    const auto counts = dsptest::realTimeCountsDuring([&] {
        d.setTargetTime(0.04);
        d.setSourceTime(0.01);
        d.setFxTime(0.002);
        d.setTotalTime(0.013);
    });
    EXPECT_EQ(counts.locks, 0);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(d.copy()->totalTime(), 0.013);
}
