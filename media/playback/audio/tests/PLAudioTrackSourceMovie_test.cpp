// A track source on a generated movie, with the real producers and decoder: what a layer hears.
#include "media/playback/audio/PLAudioTrackSource.h"

#include "media/playback/audio/tests/PLAudioTrackSourceMovieFixture.h"

namespace {

using PLAudioTrackSourceMovieTest = tracksourcetest::MovieFixture;
using tracksourcetest::kRate;
using tracksourcetest::Measure;

TEST_F(PLAudioTrackSourceMovieTest, PlaysTheTrackOnTheClockAndAgainAfterALayoutChange)
{
    auto buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(kRate, 2), 512);
    buffer->setFrameLength(512);
    ASSERT_TRUE(playUntilDecoded(*buffer));
    // 20 blocks of 512 frames: a 1 kHz sine crosses zero about 427 times.
    const Measure stereo = play(*buffer, 21, 1);
    EXPECT_NEAR(stereo.rms, 0.0625, 0.005);
    EXPECT_NEAR(stereo.crossings, 427, 6);

    // Mono on device channel 1: a new chain, decoded from where the clock is.
    source->setAudioOutputRouting(PLAudioOutputRouting::monoRoutingToChannel(1));
    ASSERT_EQ(source->decoder()->channelCount(), 1u);
    ASSERT_TRUE(playUntilDecoded(*buffer));
    const Measure mono = play(*buffer, 21, 1);
    EXPECT_NEAR(mono.rms, 0.0625, 0.005);
    EXPECT_NEAR(mono.crossings, 427, 6);
    for (uint32_t j = 0; j < 512; ++j)
        ASSERT_EQ(buffer->floatChannelData()[0][j], 0.0f);
}

} // namespace
