// Pitch modes on a generated movie: a track source with the real stretch renderers keeps a sine's
// pitch at other rates, where varispeed moves it.
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "media/playback/audio/tests/PLAudioTrackSourceMovieFixture.h"
#include "media/playback/stretch/PLAudioStretchRendererBuilder.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using tracksourcetest::kRate;

constexpr double kTone = 1000.0;   // the fixture movie's sine
constexpr uint32_t kWindow = 960;  // 20 of its periods

// A sine of kTone fitted to one window by least squares (amplitude and phase allowed to drift
// linearly across it): the phase at the window's start and the residual's share in dB.
struct SineFit {
    double phase = 0;
    double residualDb = 0;
};

SineFit fitSine(const float* x)
{
    const double w = 2.0 * M_PI * kTone / kRate;
    double g[4][5] = {};
    for (uint32_t i = 0; i < kWindow; ++i) {
        const double t = (double(i) - kWindow / 2.0) / kWindow;
        const double b[4] = {std::cos(w * i), std::sin(w * i), t * std::cos(w * i), t * std::sin(w * i)};
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k)
                g[j][k] += b[j] * b[k];
            g[j][4] += b[j] * x[i];
        }
    }
    for (int c = 0; c < 4; ++c)
        for (int r = c + 1; r < 4; ++r) {
            const double f = g[r][c] / g[c][c];
            for (int k = c; k < 5; ++k)
                g[r][k] -= f * g[c][k];
        }
    double coef[4] = {};
    for (int r = 3; r >= 0; --r) {
        double v = g[r][4];
        for (int k = r + 1; k < 4; ++k)
            v -= g[r][k] * coef[k];
        coef[r] = v / g[r][r];
    }
    double fit2 = 0, res2 = 0;
    for (uint32_t i = 0; i < kWindow; ++i) {
        const double t = (double(i) - kWindow / 2.0) / kWindow;
        const double f = (coef[0] + t * coef[2]) * std::cos(w * i) + (coef[1] + t * coef[3]) * std::sin(w * i);
        fit2 += f * f;
        res2 += (x[i] - f) * (x[i] - f);
    }
    // a cos + b sin = A sin(wi + phase) with phase = atan2(a, b), at the window's middle.
    const double a = coef[0] - 0.5 * coef[2], b = coef[1] - 0.5 * coef[3];
    return {std::atan2(a, b), 10.0 * std::log10(std::max(res2, 1e-30) / std::max(fit2, 1e-30))};
}

double wrapped(double phase) { return phase - 2.0 * M_PI * std::round(phase / (2.0 * M_PI)); }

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

TEST_F(PLAudioTrackSourceStretchTest, CallbacksWokenEarlyOrLateAreNoSeekButTheTransportsSeekIs)
{
    // The device's sample count runs steadily while its callbacks wake up to 12 ms late or 2 ms
    // early: every pitch mode plays the sine on without a break. A seek of the transport by 10.5
    // periods then breaks it once, the sine clean again right after (varispeed lands on the new
    // phase exactly).
    struct Case {
        int64_t mode;
        uint32_t frames;
    } cases[] = {{0, 128}, {0, 1024}, {1, 128}, {2, 1024}, {3, 128}, {3, 1024}};
    auto warm = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(kRate, 2), 512);
    warm->setFrameLength(512);
    ASSERT_TRUE(playUntilDecoded(*warm));
    ASSERT_TRUE(PLWaitFor([&] { return source->fullyDecoded(); }));
    uint32_t seed = 12345;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.frames << " frames a callback");
        source->setAudioPitchMode(c.mode);
        auto buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(kRate, 2), c.frames);
        buffer->setFrameLength(c.frames);
        std::vector<float> heard;
        const auto block = [&] {
            seed = seed * 1664525u + 1013904223u;
            const double jitter = (seed >> 28) == 0 ? -0.002 : double(seed >> 8) / double(1u << 24) * 0.012;
            const PLAudioTime at = PLAudioTime::timeWithHostTime(hostSeconds + jitter, sampleTime, kRate);
            ASSERT_TRUE(source->renderAudioToBuffer(*buffer, &at));
            hostSeconds += c.frames / kRate;
            sampleTime += c.frames;
            heard.insert(heard.end(), buffer->floatChannelData()[0], buffer->floatChannelData()[0] + c.frames);
        };
        // The device has run a while (the times of its callbacks measured) before this playback.
        while (heard.size() < size_t(kRate * 3))
            block();
        heard.clear();
        playFrom(0.25, 1.0);
        while (heard.size() < size_t(kRate * 1.5))
            block();
        const size_t seekAt = heard.size();
        clock->setRate(1.0, clockTime() + 10.5 / kTone, false, uint64_t(std::llround(hostSeconds * 1e9)));
        const size_t after = seekAt + ((c.frames + kWindow - 1) / kWindow + 1) * kWindow;
        while (heard.size() < after + kWindow)
            block();

        // From a quarter second in (the start's fade-in behind), window by window.
        double worst = -1000;
        for (size_t at = size_t(kRate / 4); at + kWindow <= seekAt; at += kWindow)
            worst = std::max(worst, fitSine(heard.data() + at).residualDb);
        EXPECT_LT(worst, -50.0) << "the worst window before the seek";
        double broken = -1000;
        for (size_t at = seekAt - kWindow / 2; at < after; at += kWindow / 4)
            broken = std::max(broken, fitSine(heard.data() + at).residualDb);
        EXPECT_GT(broken, -20.0) << "the seek's break";
        const SineFit landed = fitSine(heard.data() + after);
        EXPECT_LT(landed.residualDb, -50.0) << "after the seek";
        if (c.mode == 0) {
            const double turned = wrapped(landed.phase - fitSine(heard.data() + seekAt - kWindow).phase
                                          - 2.0 * M_PI * kTone * double(after - (seekAt - kWindow)) / kRate);
            EXPECT_NEAR(std::fabs(turned), M_PI, 0.5) << "the phase after the seek";
        }
    }
}

// A layer switched to a stretch pitch mode in the middle of playback allocates nothing on the
// audio thread from its very first buffer: the renderer and its kernel were made ready where
// they were built. Each mode once (its renderer is built on first use), at small and large periods.
TEST_F(PLAudioTrackSourceStretchTest, AStretchModesFirstBuffersAllocateNothing)
{
    if (!DSP_COUNTS_REAL_TIME)
        GTEST_SKIP() << "allocations and locks are not counted under a sanitizer";
    const struct Case {
        int64_t mode;
        uint32_t frames;
        double rate;
    } cases[] = {{1, 128, 1.0}, {2, 1024, -1.0}, {3, 4096, 2.0}};
    auto warm = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(kRate, 2), 512);
    warm->setFrameLength(512);
    ASSERT_TRUE(playUntilDecoded(*warm));
    ASSERT_TRUE(PLWaitFor([&] { return source->fullyDecoded(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.frames << " frames at rate " << c.rate);
        auto buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(kRate, 2), c.frames);
        buffer->setFrameLength(c.frames);
        source->setAudioPitchMode(c.mode);
        playFrom(1.5, c.rate);
        dsptest::RealTimeCounts counted;
        for (int b = 0; b < 16; ++b) {
            const PLAudioTime at = PLAudioTime::timeWithHostTime(hostSeconds, sampleTime, kRate);
            const auto once = dsptest::realTimeCountsDuring([&] { source->renderAudioToBuffer(*buffer, &at); });
            counted.allocations += once.allocations;
            counted.locks += once.locks;
            hostSeconds += c.frames / kRate;
            sampleTime += c.frames;
        }
        EXPECT_EQ(counted.allocations, 0);
        EXPECT_EQ(counted.locks, 0);
    }
}

} // namespace
