/*
 * Feeds channels of constant value through the channel fold, the buffering rate converter and the
 * buffer volume ramp. Constants make the expected samples easy to work out by hand, whichever
 * frame is looked at, so the checks can concentrate on frame counts, refused input and the order
 * of preroll, audio and clear.
 */
#include "platform/audio/PLBufferedAVAudioConverter.h"

#include "platform/audio/PLAudioChannelFoldConverter.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioPCMBufferVolume.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each channel gets one constant from the list, which must hold at least `channels` values because
// the iterator is not checked against its end.
std::shared_ptr<PLAudioPCMBuffer> filled(double rate, uint32_t channels, uint32_t frames, std::initializer_list<float> perChannel)
{
    auto b = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(rate, channels), frames);
    auto values = perChannel.begin();
    for (uint32_t c = 0; c < channels; ++c, ++values)
        for (uint32_t i = 0; i < frames; ++i)
            b->floatChannelData()[c][i] = *values;
    b->setFrameLength(frames);
    return b;
}

} // namespace

TEST(PLAudioChannelFoldConverter, FoldsToTheMixLayout)
{
    const auto mono = PLAudioChannelLayout::withTag(PLChannelLayoutTag::Mono);
    auto fold = PLAudioChannelFoldConverter::converterFromFormat(PLAudioPCMBuffer::standardFormat(44100, 2), mono, 1, 512);
    ASSERT_NE(fold, nullptr);
    EXPECT_EQ(fold->outputFormat().streamDescription.channelsPerFrame, 1u);
    EXPECT_EQ(fold->outputFormat().streamDescription.sampleRate, 44100.0);

    // The fold to mono is the mean of both channels: (0.5 - 0.25) / 2 = 0.125.
    const PLAudioPCMBuffer* out = fold->createOutputFromBuffer(*filled(44100, 2, 256, {0.5f, -0.25f}));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->frameLength(), 256u);
    EXPECT_FLOAT_EQ(out->floatChannelData()[0][100], 0.125f);

    // Another format, or more frames than it was made for: nothing.
    EXPECT_EQ(fold->createOutputFromBuffer(*filled(48000, 2, 256, {0, 0})), nullptr);
    EXPECT_EQ(fold->createOutputFromBuffer(*filled(44100, 2, 1024, {0, 0})), nullptr);
    // A format that is not planar float makes no converter.
    PLAudioFormat interleaved = PLAudioPCMBuffer::standardFormat(48000, 2);
    // Only this flag differs from a format that is accepted, so the refusal can come from nothing
    // else.
    interleaved.streamDescription.formatFlags &= ~PLAudioStreamBasicDescription::kFlagIsNonInterleaved;
    EXPECT_EQ(PLAudioChannelFoldConverter::converterFromFormat(interleaved, mono, 1), nullptr);
}

TEST(PLBufferedAVAudioConverter, DeviceBuffersBecomeBlocksOfTheConsumersSize)
{
    // 44.1 kHz mono in buffers of 441 frames, taken as 1024-frame blocks at 48 kHz.
    auto bac = PLBufferedAVAudioConverter::create(PLAudioPCMBuffer::standardFormat(44100, 1),
                                                  PLAudioPCMBuffer::standardFormat(48000, 1), 512, 1024);
    ASSERT_NE(bac, nullptr);
    // With nothing pushed the answer is null, not a block of silence.
    EXPECT_EQ(bac->getOutputAudioBufferWithFrameCount(1024), nullptr);
    const auto in = filled(44100, 1, 441, {0.5f});
    for (int i = 0; i < 10; ++i)   // 0.1 s
        ASSERT_TRUE(bac->pushAudioBuffer(*in));
    // 4410 frames at 44.1 kHz last 0.1 s, which is 4800 frames at 48 kHz; the count may be off by
    // 2.
    EXPECT_NEAR(double(bac->numberOfAvailableOutputFrames()), 4800, 2);
    int blocks = 0;
    while (const PLAudioPCMBuffer* out = bac->getOutputAudioBufferWithFrameCount(1024)) {
        EXPECT_EQ(out->frameLength(), 1024u);
        // A constant has to stay constant through the resampling. Frame 500 lies well away from
        // the start of the stream, even in the first block.
        EXPECT_NEAR(out->floatChannelData()[0][500], 0.5f, 1e-6);
        ++blocks;
    }
    // 4 blocks take 4096 of about 4800 frames; the 704 or so left over are too few for a fifth and
    // stay buffered.
    EXPECT_EQ(blocks, 4);
    EXPECT_LT(bac->numberOfAvailableOutputFrames(), 1024u);
    EXPECT_EQ(bac->getOutputAudioBufferWithFrameCount(2048), nullptr);   // above the maximum

    EXPECT_FALSE(bac->pushAudioBuffer(*filled(48000, 1, 441, {0})));     // another format
    EXPECT_FALSE(bac->pushAudioBuffer(*filled(44100, 1, 600, {0})));     // above maxInputFrames
    bac->clearInputBuffer();
    // Asking for the count is what applies the clear, so the ring is already empty when the pushes
    // below arrive.
    EXPECT_EQ(bac->numberOfAvailableOutputFrames(), 0u);
    // A consumer that waits for a whole block before reading sees what is pushed after a clear.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(bac->pushAudioBuffer(*in));
    EXPECT_GE(bac->numberOfAvailableOutputFrames(), 1024u);
    EXPECT_NE(bac->getOutputAudioBufferWithFrameCount(1024), nullptr);
    bac->prepareToBeDeleted();
    // The same buffer was accepted before, so it is the deletion mark that refuses it.
    EXPECT_FALSE(bac->pushAudioBuffer(*in));
}

TEST(PLBufferedAVAudioConverter, PrerollAndPartialWrites)
{
    // Equal rates bypass the rate converter, so frame counts and sample values can be compared
    // exactly.
    auto bac = PLBufferedAVAudioConverter::create(PLAudioPCMBuffer::standardFormat(48000, 2),
                                                  PLAudioPCMBuffer::standardFormat(48000, 2), 256, 256);
    ASSERT_NE(bac, nullptr);
    // Has to come before the first push, which is when the preroll is queued.
    bac->setPrerollAmount(100);
    bac->pushAudioBuffer(*filled(48000, 2, 50, {1, -1}));
    auto out = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), 256);
    ASSERT_TRUE(bac->writeOutputToBuffer(*out));
    // 100 silent frames and 50 pushed ones; the buffer has room for 256 and is filled only as far
    // as the stream goes.
    EXPECT_EQ(out->frameLength(), 150u);
    EXPECT_EQ(out->floatChannelData()[0][99], 0.0f);   // preroll
    EXPECT_EQ(out->floatChannelData()[0][100], 1.0f);
    EXPECT_EQ(out->floatChannelData()[1][149], -1.0f);
    // The write above drained the ring, so this one reports false and sets the length to 0.
    EXPECT_FALSE(bac->writeOutputToBuffer(*out));
    EXPECT_EQ(out->frameLength(), 0u);
}

TEST(PLAudioPCMBufferAdjustVolume, RampsAcrossTheBuffer)
{
    struct Case {
        float from, to;
        float first, middle;   // gains at frames 0 and 50 of 100
    };
    // Unlike PLAudioAdjustVolume, this ramp gives the first frame the starting gain itself: 0 to 1
    // over 100 frames is 0 at frame 0 and 50 / 100 = 0.5 at frame 50.
    const Case cases[] = {{1, 1, 1, 1}, {0, 1, 0, 0.5f}, {1, 0, 1, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        auto b = filled(48000, 2, 100, {1, -2});
        PLAudioPCMBufferAdjustVolume(*b, c.from, c.to);
        EXPECT_FLOAT_EQ(b->floatChannelData()[0][0], c.first);
        EXPECT_FLOAT_EQ(b->floatChannelData()[0][50], c.middle);
        // The second channel holds -2, so it shows that both channels get the same gain at the
        // same frame.
        EXPECT_FLOAT_EQ(b->floatChannelData()[1][50], -2 * c.middle);
    }
    auto b = filled(48000, 1, 10, {1});
    // A gain that is not a number must leave the samples as they were, not spread into them.
    PLAudioPCMBufferAdjustVolume(*b, NAN, 0);
    EXPECT_EQ(b->floatChannelData()[0][5], 1.0f);
}
