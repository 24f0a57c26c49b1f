// Pitch modes on a generated movie: a track source with the real stretch renderers keeps a sine's
// pitch at other rates, where varispeed moves it.
#include "media/playback/audio/tests/PLAudioTrackSourceMovieFixture.h"
#include "media/playback/stretch/PLAudioStretchRendererBuilder.h"

namespace {

using tracksourcetest::kRate;

class PLAudioTrackSourceStretchTest : public tracksourcetest::MovieFixture {
protected:
    void SetUp() override
    {
        PLAudioStretchRendererBuilder::install();
        MovieFixture::SetUp();
    }
    void TearDown() override
    {
        MovieFixture::TearDown();
        PLAudioTrackSourceSeams::makeStretchRenderer.reset();
    }
};

TEST_F(PLAudioTrackSourceStretchTest, StretchModesKeepThePitchWhereVarispeedMovesIt)
{
    struct Case {
        int64_t mode;
        double rate;
        double frequency;   // heard
    } cases[] = {
        {0, 2.0, 2000}, {1, 2.0, 1000}, {2, 0.5, 1000}, {3, 2.0, 1000}, {2, 1.0, 1000},
    };
    auto buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(kRate, 2), 512);
    buffer->setFrameLength(512);
    ASSERT_TRUE(playUntilDecoded(*buffer));
    ASSERT_TRUE(PLWaitFor([&] { return source->fullyDecoded(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at rate " << c.rate);
        source->setAudioPitchMode(c.mode);
        ASSERT_EQ(source->audioPitchMode(), c.mode);
        playFrom(0.5, c.rate);
        play(*buffer, 20, 0);   // settle
        // 40 blocks of 512 frames: 2 crossings per period.
        const tracksourcetest::Measure m = play(*buffer, 41, 0);
        const double expected = 2.0 * c.frequency * 40 * 512 / kRate;
        EXPECT_NEAR(m.crossings, expected, expected * 0.03);
        EXPECT_GT(m.rms, 0.03);
    }
}

} // namespace
