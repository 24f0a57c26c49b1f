#include "platform/testing/PLLogCapture.h"
#include "app/pacing/PLFPSSmooth.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"

#include <gtest/gtest.h>

#include <QByteArrayList>
#include <algorithm>
#include <thread>
#include <vector>

namespace {
// Time in ticks of 1/600 s: 20 ticks is one frame at 30 fps, 10 at 60.
struct Timeline {
    PLTime now = PLTime::make(0, 600);
    PLTimeClock fn() { return [this] { return now; }; }
    void at(qint64 ticks) { now = PLTime::make(ticks, 600); }
    void after(qint64 ticks) { now = now + PLTime::make(ticks, 600); }
};

int idOf(const PLFPSSmooth::Object& o)
{
    return o ? *static_cast<const int*>(o.get()) : 0;
}

struct Stream {
    Timeline tl;
    std::shared_ptr<PLFPSSmooth> smooth = PLFPSSmooth::create(tl.fn());
    int next = 1;
    void ingest(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            smooth->ingestObject(std::make_shared<int>(next++));
    }
    int vend() { return idOf(smooth->vendObject()); }
};

// Ingest every `inEvery` ticks and vend every `outEvery` ticks, the two streams out of step.
std::vector<int> steadyRun(Stream& s, int inEvery, int outEvery, int ticks)
{
    std::vector<int> out;
    for (int t = 0; t < ticks; ++t) {
        s.tl.at(t);
        if (t % inEvery == std::min(inEvery, outEvery) / 2)
            s.ingest();
        if (t % outEvery == 0)
            out.push_back(s.vend());
    }
    return out;
}

} // namespace

TEST(PLFPSSmooth, PassThroughWhileTheVendRateIsUnknown)
{
    Stream s;
    EXPECT_EQ(s.vend(), 0) << "nothing before the first object";
    s.ingest();
    EXPECT_EQ(s.vend(), 1);
    EXPECT_EQ(s.vend(), 1);
    s.ingest(2);
    EXPECT_EQ(s.vend(), 3);
    s.smooth->ingestObject(nullptr);
    EXPECT_EQ(s.vend(), 3);
}

TEST(PLFPSSmooth, Converts30To60ByShowingEachObjectTwice)
{
    Stream s;
    s.smooth->setVendFPS(60);
    const std::vector<int> out = steadyRun(s, 20, 10, 600 * 4);
    // Past the first object, runs of equal ids are exactly two long and ids go up by one.
    size_t i = 0;
    while (i < out.size() && out[i] <= 1)
        ++i;
    ASSERT_LT(i + 20, out.size());
    for (; i + 1 < out.size(); i += 2) {
        EXPECT_EQ(out[i], out[i + 1]) << "vend " << i;
        if (i + 2 < out.size()) {
            EXPECT_EQ(out[i + 2], out[i] + 1) << "vend " << i;
        }
    }
}

TEST(PLFPSSmooth, Converts60To30BySkippingEveryOtherObject)
{
    Stream s;
    s.smooth->setIngestFPS(60);
    s.smooth->setVendFPS(30);
    const std::vector<int> out = steadyRun(s, 10, 20, 600 * 4);
    ASSERT_GT(out.size(), 40u);
    for (size_t i = 10; i + 1 < out.size(); ++i)
        EXPECT_EQ(out[i + 1] - out[i], 2) << "vend " << i;
}

TEST(PLFPSSmooth, LateVendsCatchUpAtMostThreeFramesAndNeverPastTheQueue)
{
    Stream s;
    s.smooth->setVendFPS(30);
    s.ingest(5);
    EXPECT_EQ(s.vend(), 1);   // refill: the first object goes on deck
    s.tl.after(20);
    EXPECT_EQ(s.vend(), 1);
    for (int i = 0; i < 3; ++i) {   // on cadence: one object per vend, the queue stays at five
        s.tl.after(20);
        s.ingest();
        EXPECT_EQ(s.vend(), 2 + i);
    }
    struct Row { int intervals; int ingested; int advance; } rows[] = {
        {3, 1, 3},   // three intervals late: three objects
        {5, 3, 3},   // five late: still three
        {3, 0, 2},   // three late with two queued: the two
    };
    int last = 4;
    for (const Row& r : rows) {
        s.tl.after(20 * r.intervals);
        s.ingest(r.ingested);
        const int id = s.vend();
        EXPECT_EQ(id - last, r.advance) << r.intervals << " intervals late";
        last = id;
    }
}

TEST(PLFPSSmooth, EightOffCadenceVendsResetTheMeanInterval)
{
    for (int offCadence : {7, 8}) {
        Stream s;
        s.smooth->setVendFPS(30);
        s.ingest(5);
        s.vend();
        for (int i = 0; i < 3; ++i) {
            s.tl.after(20);
            s.ingest();
            s.vend();
        }
        int last = 0;
        for (int i = 0; i < offCadence; ++i) {   // 2.4 intervals each
            s.tl.after(48);
            s.ingest(2);
            last = s.vend();
        }
        s.ingest();
        s.tl.after(20);
        const int a = s.vend();
        s.ingest();
        s.tl.after(20);
        const int b = s.vend();
        // Still on the old mean, a vend one old interval later takes a new object; once the
        // mean has become 2.4 intervals, it counts as a repeat.
        EXPECT_EQ(a - last, offCadence == 7 ? 1 : 0) << offCadence << " off-cadence vends";
        EXPECT_EQ(b - a, offCadence == 7 ? 1 : 0) << offCadence << " off-cadence vends";
    }
}

TEST(PLFPSSmooth, SixthQueuedObjectPushesOutTheOldest)
{
    Stream s;
    s.smooth->setVendFPS(30);
    s.ingest(6);
    EXPECT_EQ(s.vend(), 2);
}

TEST(PLFPSSmooth, RatesAcrossZeroRefillAndBadRatesCountAsUnknown)
{
    Stream s;
    s.smooth->setVendFPS(30);
    s.ingest(3);
    EXPECT_EQ(s.vend(), 1);
    s.smooth->setVendFPS(0);   // back to pass-through
    s.ingest();
    EXPECT_EQ(s.vend(), 4);
    for (double bad : {-5.0, double(NAN), double(INFINITY)}) {
        s.smooth->setIngestFPS(bad);
        EXPECT_EQ(s.smooth->ingestFPS(), 0) << bad;
        s.smooth->setVendFPS(bad);
        EXPECT_EQ(s.smooth->vendFPS(), 0) << bad;
    }
    s.smooth->setIngestFPS(30);
    s.smooth->setVendFPS(30);   // refill: the last object stays on deck until two are queued
    EXPECT_EQ(s.vend(), 4);
    s.ingest();
    EXPECT_EQ(s.vend(), 4);
    s.ingest();
    s.tl.after(20);
    EXPECT_EQ(s.vend(), 4) << "the refill hands over to streaming";
    s.tl.after(20);
    EXPECT_EQ(s.vend(), 5);
}

TEST(PLFPSSmooth, AutoDetectionAdoptsTheMeasuredCommonRate)
{
    struct Row { std::vector<int> intervalsMs; double expected; bool fails; } rows[] = {
        {{40, 40, 39, 41}, 25, false},
        {{40}, 30, true},   // perfectly even arrivals give no mode: nothing changes
    };
    for (const Row& r : rows) {
        PLLogCapture log;
        Timeline tl;
        tl.now = PLTime::make(0, 1000);
        auto smooth = PLFPSSmooth::create(tl.fn());
        smooth->autoDetectIngestFPS();
        qint64 ms = 0;
        for (int i = 0; ms <= 3200; ++i) {
            tl.now = PLTime::make(ms, 1000);
            smooth->ingestObject(std::make_shared<int>(i));
            ms += r.intervalsMs[size_t(i) % r.intervalsMs.size()];
        }
        EXPECT_EQ(smooth->ingestFPS(), r.expected);
        EXPECT_EQ(log.hasLine("**** ERR: unable to calculate FPS"), r.fails);
    }

    Timeline tl;
    tl.now = PLTime::make(0, 1000);
    auto smooth = PLFPSSmooth::create(tl.fn());
    smooth->autoDetectVendFPS();
    const int pulls[] = {20, 20, 19, 21};
    for (qint64 ms = 0, i = 0; ms <= 3100; ms += pulls[i++ % 4]) {
        tl.now = PLTime::make(ms, 1000);
        smooth->vendObject();
    }
    EXPECT_EQ(smooth->vendFPS(), 50);
}

#if DSP_COUNTS_REAL_TIME
// A camera smoothing without a vend rate: the render thread's pull must not wait for the capture
// thread, nor allocate. A vend meter or a known vend rate goes back to the converter.
TEST(PLFPSSmooth, PassingThroughVendsWithoutALockOrAnAllocation)
{
    Stream s;
    s.ingest();
    std::vector<int> got;
    got.reserve(8);
    dsptest::RealTimeCounts counts;
    std::thread render([&] {
        counts = dsptest::realTimeCountsDuring([&] {
            for (int i = 0; i < 4; ++i)
                got.push_back(s.vend());
        });
    });
    render.join();
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    EXPECT_EQ(got, (std::vector<int>{1, 1, 1, 1}));

    s.smooth->autoDetectVendFPS();   // the meter counts each pull, so those take the lock again
    std::thread metered([&] { counts = dsptest::realTimeCountsDuring([&] { got.push_back(s.vend()); }); });
    metered.join();
    EXPECT_GT(counts.locks, 0);
    s.smooth->setVendFPS(0);   // ends the detection
    s.ingest();
    std::thread again([&] { counts = dsptest::realTimeCountsDuring([&] { got.push_back(s.vend()); }); });
    again.join();
    EXPECT_TRUE(counts.clean());
    EXPECT_EQ(got.back(), 2);
}
#endif
