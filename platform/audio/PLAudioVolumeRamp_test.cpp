/*
 * Ramps buffers filled with 2.0 in place, so each sample read back is twice the gain its frame
 * got.
 */
#include "platform/audio/PLAudioVolumeRamp.h"

#include "platform/audio/PLAudioPCMBuffer.h"

#include <gtest/gtest.h>

TEST(PLAudioVolumeRamp, RampsEveryChannelToTheTargetAtTheEnd)
{
    struct Case {
        float from, to;
        float first, last;   // gains of the first and last of 4 frames
    };
    // The first frame is already one step along: 1 to 0.5 over 4 frames moves by -0.125, hence
    // 0.875.
    const Case cases[] = {{1.0f, 0.5f, 0.875f, 0.5f}, {0.0f, 1.0f, 0.25f, 1.0f}, {0.5f, 0.5f, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        auto b = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), 8);
        // Half of the capacity is in use, so frame 4 shows whether the ramp stops at the length.
        b->setFrameLength(4);
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < 8; ++i)
                b->floatChannelData()[ch][i] = 2.0f;
        PLAudioAdjustVolume(*b, c.from, c.to);
        for (uint32_t ch = 0; ch < 2; ++ch) {
            EXPECT_FLOAT_EQ(b->floatChannelData()[ch][0], 2 * c.first) << c.from << "->" << c.to;
            EXPECT_FLOAT_EQ(b->floatChannelData()[ch][3], 2 * c.last) << c.from << "->" << c.to;
            EXPECT_FLOAT_EQ(b->floatChannelData()[ch][4], 2.0f) << "past the length stays";
        }
    }
}
