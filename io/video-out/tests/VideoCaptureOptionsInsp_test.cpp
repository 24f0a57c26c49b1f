/*
 * Checks two static lookups of the options inspector, which tell from a codec's identifier alone
 * whether it takes a quality setting and whether it has alpha.
 */
#include "io/video-out/VideoCaptureOptionsInsp.h"

#include "platform/export/PLAVFExporter.h"

#include <gtest/gtest.h>

TEST(VideoCaptureOptionsInspector, WhatEachCodecOffers)
{
    struct Case {
        const char* codec;
        bool quality, alpha;
    };
    // The flags are independent: ProRes 4444 has alpha but no quality, plain Hap the reverse. An
    // empty or unknown identifier must offer neither.
    const Case cases[] = {
        {PLAVFCodec::kJPEG, true, false},        {PLAVFCodec::kH264, false, false},
        {PLAVFCodec::kHEVC, false, false},       {PLAVFCodec::kProRes422, false, false},
        {PLAVFCodec::kProRes4444, false, true},  {PLAVFCodec::kHap, true, false},
        {PLAVFCodec::kHapQ, true, false},        {PLAVFCodec::kHapAlpha, true, true},
        {PLAVFCodec::kHapQAlpha, true, true},    {PLAVFCodec::kHap7Alpha, true, true},
        {"", false, false},                      {"other", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VideoCaptureOptionsInspector::codecTakesQuality(QLatin1String(c.codec)), c.quality) << c.codec;
        EXPECT_EQ(VideoCaptureOptionsInspector::codecHasAlpha(QLatin1String(c.codec)), c.alpha) << c.codec;
    }
}
