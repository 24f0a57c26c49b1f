/*
 * Binds PLAudioBlockOutputs to a piece of a small device buffer, with and without a routing map,
 * and checks which frames change. The buffer starts out full of ones, so a zero shows a cleared
 * frame and a one shows an untouched frame. Both tests read the buffer itself after each call,
 * because the output pointers lead straight into its channels.
 */
#include "media/playback/audio/PLAudioBlockOutputs.h"

#include "platform/audio/PLAudioPCMBuffer.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<PLAudioPCMBuffer> filledBuffer(uint32_t channels, uint32_t frames)
{
    auto b = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, channels), frames);
    b->setFrameLength(frames);
    for (uint32_t c = 0; c < channels; ++c)
        for (uint32_t j = 0; j < frames; ++j)
            b->floatChannelData()[c][j] = 1.0f;
    return b;
}

} // namespace

// A fade runs once over each device channel: a mono-to-both routing (both mix channels on one
// device channel) must not square the ramp, and a routed piece clears only its own frames.
TEST(PLAudioBlockOutputsTest, RoutedPiecesClearTheirFramesAndFadeEachDeviceChannelOnce)
{
    auto buffer = filledBuffer(3, 8);
    PLAudioRoutingMap map;
    map.mixChannelCount = 3;
    map.destChannels[0] = 1;
    map.destChannels[1] = 1;
    map.destChannels[2] = 5;   // past the buffer: dropped
    PLAudioBlockOutputs outputs;
    // The piece covers buffer frames 4 to 7. count() stays at the three mix channels even though
    // one has no device channel, so code that writes through channels() has to test for null.
    ASSERT_TRUE(outputs.bind(*buffer, 4, 4, &map));
    ASSERT_EQ(outputs.count(), 3u);
    EXPECT_EQ(outputs.channels()[0], outputs.channels()[1]);
    EXPECT_EQ(outputs.channels()[2], nullptr);
    for (uint32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(buffer->floatChannelData()[c][3], 1.0f) << "frames before the piece stay, channel " << c;
        EXPECT_EQ(buffer->floatChannelData()[c][4], 0.0f) << "the piece is cleared, channel " << c;
    }
    for (uint32_t j = 0; j < 4; ++j)
        outputs.channels()[0][j] = 1.0f;
    // The gain at frame j is 1 - j/4, so the ramp stops one step short of its end value. Applied
    // twice to device channel 1 it would give 1, 0.5625, 0.25, 0.0625.
    outputs.applyGainRamp(4, 1.0f, 0.0f);
    const float expected[4] = {1.0f, 0.75f, 0.5f, 0.25f};
    for (uint32_t j = 0; j < 4; ++j)
        EXPECT_FLOAT_EQ(buffer->floatChannelData()[1][4 + j], expected[j]) << "frame " << j;
}

TEST(PLAudioBlockOutputsTest, UnroutedPiecesWriteTheFirstChannelsAndSilenceOnlyWhenAsked)
{
    auto buffer = filledBuffer(2, 8);
    PLAudioBlockOutputs outputs;
    ASSERT_TRUE(outputs.bind(*buffer, 2, 4, nullptr));
    ASSERT_EQ(outputs.count(), 2u);
    EXPECT_EQ(outputs.channels()[1], buffer->floatChannelData()[1] + 2);
    // Without a map, bind() leaves the old samples in place. silence(4) then clears frames 2 to 5,
    // and frames 1 and 6 on either side keep their ones.
    EXPECT_EQ(buffer->floatChannelData()[0][2], 1.0f);
    outputs.silence(4);
    EXPECT_EQ(buffer->floatChannelData()[0][1], 1.0f);
    EXPECT_EQ(buffer->floatChannelData()[0][2], 0.0f);
    EXPECT_EQ(buffer->floatChannelData()[1][5], 0.0f);
    EXPECT_EQ(buffer->floatChannelData()[1][6], 1.0f);
}
