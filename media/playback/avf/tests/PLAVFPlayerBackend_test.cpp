/*
 * Checks the backend without loading a movie: how a seek time is clamped against the duration,
 * what an empty backend answers, and what the per-frame queries cost after teardown. The clamp is
 * called directly on the class, while the other tests each build their own backend, so no state
 * passes between them.
 */
#include "media/playback/avf/PLAVFPlayerBackend.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"

#include <gtest/gtest.h>

TEST(PLAVFPlayerBackend, ClampsSeeksAtTheEnd)
{
    struct Case {
        const char* name;
        PLTime time, duration, expected;
    };
    const auto t = PLTime::make;
    // A clamped seek lands 1/60 s before the end: 1200/600 is 2 s, less 10000/600000, giving
    // 1190000/600000. Durations that are invalid, zero or under 1/60 s leave the time as it was.
    const Case cases[] = {
        {"inside", t(300, 600), t(1200, 600), t(300, 600)},
        {"at the end", t(1200, 600), t(1200, 600), t(1190000, 600000)},
        {"after the end", t(5, 1), t(1200, 600), t(1190000, 600000)},
        {"clip shorter than 1/60 s", t(10, 600), t(5, 600), t(10, 600)},
        {"clip of exactly 1/60 s", t(10, 600), t(10, 600), t(0, 600000)},
        {"no duration", t(10, 600), PLTime::invalid(), t(10, 600)},
        {"zero duration", t(10, 600), t(0, 600), t(10, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PLTime r = PLAVFPlayerBackend::_clampTimeForSeek(c.time, c.duration);
        // Value and timescale are compared separately, so an equal time in another timescale
        // fails.
        EXPECT_EQ(r.value, c.expected.value);
        EXPECT_EQ(r.timescale, c.expected.timescale);
    }
}

TEST(PLAVFPlayerBackend, EmptyBackendAnswersNothing)
{
    auto b = std::make_shared<PLAVFPlayerBackend>();
    b->setRate(1, PLTime::make(0, 600), PLTime::make(0, 600));
    EXPECT_EQ(b->videoFrameForHostTime(PLDisplayLinkTimeStamp::make(1, 0)), nullptr);
    EXPECT_EQ(b->videoFrameForItemTime(PLTime::make(0, 600)), nullptr);
    EXPECT_FALSE(b->hasVideo());
    EXPECT_EQ(b->duration().value, 0);
    EXPECT_TRUE(PLAVFPlayerBackend::canPlayURL(QStringLiteral("file:///x.mov")));
    b->prepareToBeDeleted();
    // The repeat checks that a second teardown is harmless.
    b->prepareToBeDeleted();
}

#if DSP_COUNTS_REAL_TIME
// What every frame's request asks first, whether the backend has a picture and, once torn down,
// that there is no frame: no lock and no allocation.
TEST(PLAVFPlayerBackend, WhetherThereIsAPictureIsAskedWithoutALock)
{
    auto b = std::make_shared<PLAVFPlayerBackend>();
    b->prepareToBeDeleted();
    // Starts true so that the false expected below must come from hasVideo().
    bool video = true;
    std::shared_ptr<PLMTLTextureImage> frame;
    const auto counts = dsptest::realTimeCountsDuring([&] {
        video = b->hasVideo();
        frame = b->videoFrameForHostTime(PLDisplayLinkTimeStamp::make(1, 0));
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    EXPECT_FALSE(video);
    EXPECT_EQ(frame, nullptr);
}
#endif
