// The analysis spectrum: packing and scale of the transform, the peak, the running energy, and
// what blocks of zeros, DC and non-finite samples give.
#include "audio/PLAudioFFT.h"

#include "platform/audio/PLAudioPCMBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// The samples are made one by one from their index, so a case can mix a signal with filler at a
// chosen place.
std::vector<float> block(uint32_t frames, const std::function<float(uint32_t)>& sample)
{
    std::vector<float> s(frames);
    for (uint32_t i = 0; i < frames; ++i)
        s[i] = sample(i);
    return s;
}

// The phase comes from the index each time rather than from a running sum, so rounding does not
// build up over a block. At 48000 Hz a 1 kHz sine repeats every 48 samples and reaches its full
// amplitude at i = 12.
float sineAt(double hz, uint32_t i, double rate = 48000, double amplitude = 1)
{
    return float(amplitude * std::sin(2 * M_PI * hz * i / rate));
}

bool allFinite(const PLFFTResults& r)
{
    for (const QPointF& p : r.resultsArray)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return false;
    return std::isfinite(r.peakFrequency()) && std::isfinite(r.peakFrequencyMagnitude()) && std::isfinite(r.overallEnergy());
}

} // namespace

TEST(PLAudioFFT, PeakAndDisplayPointsOfBlocks)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Both peak limits are inclusive. For 1 kHz at 48000 Hz the bins are 93.75 Hz apart, so the
    // limits are the two neighbours, bins 10 and 11 (937.5 and 1031.25 Hz).
    struct Case {
        const char* what;
        std::vector<float> samples;
        double rate;
        float peakLow, peakHigh;   // Hz
        float energy;
        int points;
    };
    // The energies follow from 2.5 × the largest |sample|: negative DC of -0.5 gives 1.25. The
    // filler of 9 in the long block would give 22.5 if it were read. The short block of 100 uses
    // 64 samples, so its bins are 48000 ÷ 32 = 1500 Hz apart and it has 16 points.
    const Case cases[] = {
        {"1 kHz sine", block(1024, [](uint32_t i) { return sineAt(1000, i); }), 48000, 937.5f, 1031.25f, 2.5f, 256},
        {"1 kHz sine at 44.1 kHz", block(1024, [](uint32_t i) { return sineAt(1000, i, 44100); }), 44100, 947, 1034, 2.5f, 256},
        {"zeros", std::vector<float>(1024, 0.f), 48000, 0, 0, 0, 256},
        {"negative DC", std::vector<float>(1024, -0.5f), 48000, 0, 0, 1.25f, 256},
        {"NaN and infinities", block(1024, [&](uint32_t i) { return i % 2 ? nan : (i % 3 ? inf : -inf); }), 48000, 0, 0, 0, 256},
        {"a longer block reads its first 1024", block(3000, [](uint32_t i) { return i < 1024 ? sineAt(1000, i) : 9.f; }), 48000, 937.5f,
         1031.25f, 2.5f, 256},
        {"a short block", block(100, [](uint32_t i) { return sineAt(3000, i); }), 48000, 2250, 3750, 2.5f, 16},
    };
    for (const Case& c : cases) {
        // Each case gets its own object, as the running energy of one block would otherwise carry
        // into the next.
        PLAudioFFT fft;
        const auto r = fft.processFloatsWithFFT(c.samples.data(), uint32_t(c.samples.size()), c.rate);
        ASSERT_NE(r, nullptr) << c.what;
        EXPECT_TRUE(allFinite(*r)) << c.what;
        EXPECT_GE(r->peakFrequency(), c.peakLow) << c.what;
        EXPECT_LE(r->peakFrequency(), c.peakHigh) << c.what;
        EXPECT_NEAR(r->overallEnergy(), c.energy, 1e-4) << c.what;
        ASSERT_EQ(r->resultsArray.size(), c.points) << c.what;
        EXPECT_EQ(r->resultsArray.first().x(), 0) << c.what;
        // At 48000 Hz and 1024 results this is 93.75 Hz, which puts the last of 256 points at 255
        // × 93.75 = 23906.25 Hz.
        const double bw = c.rate / (r->resultsCount() / 2);
        EXPECT_NEAR(r->resultsArray.last().x(), (c.points - 1) * bw, 0.01) << c.what;
    }
}

TEST(PLAudioFFT, PackedScalingAndTheRunningEnergy)
{
    PLAudioFFT fft;
    // The refused calls must leave the running energy alone too, as the sum checked after the DC
    // block counts on the sine being the first block.
    EXPECT_EQ(fft.processFloatsWithFFT(nullptr, 1024, 48000), nullptr);
    const float one = 1;
    EXPECT_EQ(fft.processFloatsWithFFT(&one, 0, 48000), nullptr);
    EXPECT_EQ(fft.processFloatsWithFFT(&one, 1, 0), nullptr);

    // Bin 8 of the 512-point transform of the first 512 samples: entry 8 is 2 × S(8), |S(8)| = 256.
    const auto sine = block(1024, [](uint32_t i) { return sineAt(8 * 93.75, i); });
    auto r = fft.processFloatsWithFFT(sine.data(), 1024, 48000);
    ASSERT_EQ(r->resultsCount(), 1024u);
    EXPECT_NEAR(std::hypot(r->realp()[8], r->imagp()[8]), 512, 0.5);
    EXPECT_NEAR(std::hypot(r->realp()[504], r->imagp()[504]), 512, 0.5);   // its mirror
    EXPECT_EQ(r->realp()[600], 0);
    EXPECT_NEAR(r->peakFrequency(), 750, 1);
    // The display halves the entry of 512 to 256, so the point reads about 256 × 2.875 ÷ 4.541 =
    // 162.1.
    EXPECT_NEAR(r->resultsArray[8].y(), 256 * std::log10(750.0) / std::log(93.75), 0.1);

    // DC: entry 0 carries 2 × S(0) in both parts.
    const std::vector<float> dc(1024, 0.25f);
    r = fft.processFloatsWithFFT(dc.data(), 1024, 48000);
    // 512 samples of 0.25 sum to 128, and the packing doubles that to 256.
    EXPECT_NEAR(r->realp()[0], 256, 1e-3);
    EXPECT_NEAR(r->imagp()[0], 256, 1e-3);
    EXPECT_NEAR(r->overallEnergy(), 0.5 * 2.5 + 2.5 * 0.25, 1e-5);   // the sine's 2.5 halved, plus this block's
    fft.resetHistory();
    r = fft.processFloatsWithFFT(dc.data(), 1024, 48000);
    EXPECT_NEAR(r->overallEnergy(), 2.5 * 0.25, 1e-6);
}

// Equal channels have a mean equal to either one, so the peak must stay near 1 kHz. The tolerance
// spans about 953 to 1049 Hz: bin 11 passes and bin 10 does not.
TEST(PLAudioFFT, BuffersFoldTheirChannels)
{
    PLAudioFFT fft;
    EXPECT_EQ(fft.processAudioBufferWithFFT(nullptr), nullptr);
    auto buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), 1024);
    buffer->setFrameLength(1024);
    for (uint32_t i = 0; i < 1024; ++i) {
        buffer->floatChannelData()[0][i] = sineAt(1000, i);
        buffer->floatChannelData()[1][i] = sineAt(1000, i);
    }
    const auto r = fft.processAudioBufferWithFFT(buffer.get());
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->peakFrequency() / 24000, 0.0417, 0.002);
    // The samples are still in the buffer; its length alone decides that there is nothing to
    // analyse.
    buffer->setFrameLength(0);
    EXPECT_EQ(fft.processAudioBufferWithFFT(buffer.get()), nullptr);
}
