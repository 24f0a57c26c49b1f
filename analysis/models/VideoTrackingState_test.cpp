/*
 * Checks the tracking settings' defaults, their round trip through a snapshot, the handling of
 * unusable snapshot values and the mask texture size. Whole states are compared with operator==,
 * so a field that changes unexpectedly fails a case even when the case isn't about it.
 */
#include "analysis/models/VideoTrackingState.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(VideoTrackingState, FreshDefaultsAndARoundTrip)
{
    const VideoTrackingState fresh;
    EXPECT_FALSE(fresh.anyAnalysisEnabled());
    EXPECT_EQ(fresh.humanDetectStickiness, 8);
    EXPECT_EQ(fresh.faceDetectStickiness, 8);
    EXPECT_EQ(fresh.handDetectMaxCount, 2);
    EXPECT_EQ(fresh.handDetectChirality, 3);
    EXPECT_EQ(fresh.humanMaskQuality, 1u);
    // One entry for each field; adding or dropping a key must change this count.
    EXPECT_EQ(fresh.createSnapshot().size(), 16);

    // The values differ from the defaults (3 for 8, 1 for 3, 2 for 1), because a setting lost on
    // the way would come back as its default and otherwise go unnoticed.
    VideoTrackingState s;
    s.faceDetectEnabled = true;
    s.humanDetectStickiness = 3;
    s.handDetectChirality = 1;
    s.humanMaskQuality = 2;
    EXPECT_EQ(VideoTrackingState::createWithSnapshot(s.createSnapshot()), s);
}

TEST(VideoTrackingState, SnapshotsWithMissingOrBadValuesTakeTheDefaults)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        QVariantMap snapshot;
        VideoTrackingState want;
    };
    VideoTrackingState handsOn;
    handsOn.handDetectEnabled = true;
    VideoTrackingState sticky;
    sticky.faceDetectStickiness = 0;
    // The third case expects a plain default state: "9" is text, 1e9 exceeds the limit of 64, NaN
    // fits no range and −1 is below 0. Stickiness 0 sits on the lower limit and must not be
    // mistaken for a missing value.
    const Case cases[] = {
        {"only hands on", {{"kVideoAnalysisHandDetectEnabledKey", true}}, handsOn},
        {"a number for a bool", {{"kVideoAnalysisHandDetectEnabledKey", 1}}, handsOn},
        {"strings, NaN and huge sizes",
         {{"kVideoAnalysisHumanDetectStickinessKey", "9"}, {"kVideoAnalysisHandDetectMaxCountKey", 1e9},
          {"kVideoAnalysisHumanMaskQualityKey", nan}, {"kVideoAnalysisHandDetectChiralityKey", -1}},
         VideoTrackingState()},
        {"stickiness 0 is kept", {{"kVideoAnalysisFaceDetectStickinessKey", 0}}, sticky},
    };
    for (const auto& c : cases) {
        VideoTrackingState s;
        s.objectSaliencyMaskEnabled = true;   // every field is reloaded, not only present keys
        s.loadSnapshot(c.snapshot);
        EXPECT_EQ(s, c.want) << c.what;
    }
}

TEST(VideoTrackingState, MasksTakeTheFramesShape)
{
    struct Case {
        // The third row has a square frame with a 160×90 mask: the shorter side, 90, sets both
        // sides. The last two rows cover an empty frame and an empty mask.
        QSize frame, mask, want;
    } const cases[] = {
        {{1920, 1080}, {68, 68}, {121, 68}},
        {{1080, 1920}, {68, 68}, {68, 121}},
        {{512, 512}, {160, 90}, {90, 90}},
        {{0, 1080}, {68, 68}, {}},
        {{1920, 1080}, {0, 0}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoTrackingMaskSize(c.frame, c.mask), c.want) << c.frame.width() << "x" << c.frame.height();
}

} // namespace
