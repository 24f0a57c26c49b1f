// The band filter and the 128-band bank: coefficients, levels of tones at a band, blocks of zeros,
// DC and non-finite samples, rates and band counts.
#include "audio/PLAudioBiquadFilter.h"
#include "audio/PLAudioBiquadFilterArray.h"

#include "platform/audio/PLAudioPCMBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Calls sample with the channel first and the frame second, and fills the planar channel data. The
// block's capacity equals its frame length, so a test may shorten it afterwards but not lengthen
// it.
std::shared_ptr<PLAudioPCMBuffer> makeBlock(double rate, uint32_t channels, uint32_t frames,
                                            const std::function<float(uint32_t, uint32_t)>& sample)
{
    auto b = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(rate, channels), frames);
    b->setFrameLength(frames);
    for (uint32_t c = 0; c < channels; ++c)
        for (uint32_t i = 0; i < frames; ++i)
            b->floatChannelData()[c][i] = sample(c, i);
    return b;
}

// Ignores the channel, so all channels carry the same tone. The phase starts at 0 in each block,
// which suits single blocks; a tone that runs over several blocks needs a running offset, as in
// settledBankLevel.
std::function<float(uint32_t, uint32_t)> sine(double hz, double rate, double amplitude)
{
    return [=](uint32_t, uint32_t i) { return float(amplitude * std::sin(2 * M_PI * hz * i / rate)); };
}

// Feeds blocks of a steady tone until the filter has settled.
double settledBankLevel(PLAudioBiquadFilterArray& bank, int band, double hz, double rate, uint32_t channels, double amplitude)
{
    // The offset carries the phase from block to block. Without it each block would restart the
    // sine, and the jump at the seam would ring in the narrow bands and disturb the level. 40
    // blocks of 1024 frames are 40960 frames, about 0.85 s at 48 kHz.
    uint32_t offset = 0;
    for (int k = 0; k < 40; ++k, offset += 1024)
        bank.analyseAudioBuffer(makeBlock(rate, channels, 1024, [=](uint32_t, uint32_t i) {
                                    return float(amplitude * std::sin(2 * M_PI * hz * (i + offset) / rate));
                                }).get());
    // The peak belongs to the last block alone, so the filter's build-up in the earlier blocks
    // does not count.
    return bank.peakAtIndex(band);
}

} // namespace

TEST(PLAudioBiquadFilterArray, BandsAndDisplayPointsByRate)
{
    struct Case {
        int asked;
        double rate;
        int count;
        double lastAbscissa;
    };
    // 300 is held to 128 bands. The last abscissa is half the rate and not the last band's centre:
    // 22050 at 44.1 kHz, while the centre stays near 20000 at each of these rates.
    const Case cases[] = {{128, 48000, 128, 24000}, {128, 44100, 128, 22050}, {128, 96000, 128, 48000}, {300, 48000, 128, 24000},
                          {16, 48000, 16, 24000}};
    for (const Case& c : cases) {
        PLAudioBiquadFilterArray bank;
        bank.setPointCount(c.asked, c.rate);
        EXPECT_EQ(bank.count(), c.count) << c.asked << " at " << c.rate;
        EXPECT_FLOAT_EQ(bank.centreFrequencyAtIndex(0), 40.f);
        EXPECT_NEAR(bank.centreFrequencyAtIndex(c.count - 1), 20000, 1.0);
        const auto points = bank.resultsForSilence();
        ASSERT_EQ(points.size(), c.count);
        EXPECT_NEAR(points.first().x(), 40, 0.01);
        // The tolerance grows with the abscissa, as float rounding does: 0.24 Hz at 24000 and 0.48
        // Hz at 48000.
        EXPECT_NEAR(points.last().x(), c.lastAbscissa, c.lastAbscissa * 1e-5);
    }
}

// The steps share one bank and depend on their order: the loud tone leaves a display peak of 1
// that the blocks of zeros must keep, and only then is it reset.
TEST(PLAudioBiquadFilterArray, LevelsOfBlocks)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PLAudioBiquadFilterArray bank;
    bank.setPointCount(128, 48000);
    const int band = 64;
    const double hz = bank.centreFrequencyAtIndex(band);
    // A steady sine at a band's centre: about min(1, 100 a²); the same on two channels.
    EXPECT_NEAR(settledBankLevel(bank, band, hz, 48000, 1, 0.05), 0.25, 0.02);
    // Going from one channel to two zeroes the delays, so this run settles from rest. The level is
    // the largest over the channels, not their sum, hence again (10 × 0.05)² = 0.25.
    EXPECT_NEAR(settledBankLevel(bank, band, hz, 48000, 2, 0.05), 0.25, 0.02);
    // (10 × 0.5)² = 25 is cut to exactly 1, so no tolerance is needed.
    EXPECT_DOUBLE_EQ(settledBankLevel(bank, band, hz, 48000, 1, 0.5), 1.0);
    // A level below 0.01 means a filtered sample below 0.01, so band 10 must weaken the 0.5 tone
    // at least fiftyfold.
    EXPECT_LT(bank.peakAtIndex(10), 0.01);   // far below the tone

    // Zeros: peaks 0, display peaks kept, points still answered. NaN samples are zeros.
    for (float z : {0.f, nan}) {
        const auto points = bank.resultsForAudioBuffer(makeBlock(48000, 1, 512, [=](uint32_t, uint32_t) { return z; }).get());
        EXPECT_EQ(points.size(), 128);
        EXPECT_EQ(bank.peakAtIndex(band), 0.0);
        EXPECT_DOUBLE_EQ(points[band].y(), 1.0);
    }
    bank.resetDisplayValues();
    EXPECT_EQ(bank.displayPeakAtIndex(band), 0.0);
    EXPECT_TRUE(bank.resultsForAudioBuffer(makeBlock(48000, 1, 1, [](uint32_t, uint32_t) { return 0.f; }).get()).size() == 128);
    auto empty = makeBlock(48000, 1, 16, [](uint32_t, uint32_t) { return 0.f; });
    // The block still has room for 16 frames; a length of 0 must give an empty list, unlike a
    // block of zeros, which gives all 128 points.
    empty->setFrameLength(0);
    EXPECT_TRUE(bank.resultsForAudioBuffer(empty.get()).isEmpty());
    EXPECT_TRUE(bank.resultsForAudioBuffer(nullptr).isEmpty());

    // A block at another rate redesigns the bands and keeps their number.
    bank.analyseAudioBuffer(makeBlock(96000, 1, 1024, sine(1000, 96000, 0.1)).get());
    EXPECT_EQ(bank.count(), 128);
    EXPECT_EQ(bank.sampleRate(), 96000);
}

TEST(PLAudioBiquadFilter, BandPassOfBlocks)
{
    PLAudioBiquadFilter filter;
    EXPECT_EQ(filter.mode(), 2);
    EXPECT_EQ(filter.frequency(), 1000.f);
    EXPECT_EQ(filter.width(), 0.5f);
    EXPECT_EQ(filter.processedAudioBuffer(nullptr), nullptr);

    struct Case {
        const char* what;
        std::shared_ptr<PLAudioPCMBuffer> block;
        bool filtered;
    };
    // A block that needs no filtering comes back as the same pointer, which is what filtered =
    // false checks. The DC case guards the silence test: its largest signed sample is -0.5, below
    // any positive threshold, so only the magnitude shows that there is signal.
    const Case cases[] = {
        {"a tone", makeBlock(48000, 2, 1024, sine(1000, 48000, 0.5)), true},
        {"near-silence", makeBlock(48000, 1, 1024, sine(1000, 48000, 0.0005)), false},
        {"all-negative DC is not silence", makeBlock(48000, 1, 1024, [](uint32_t, uint32_t) { return -0.5f; }), true},
        {"two frames", makeBlock(48000, 1, 2, sine(1000, 48000, 0.5)), false},
    };
    for (const Case& c : cases) {
        const PLAudioPCMBuffer* out = filter.processedAudioBuffer(c.block.get());
        EXPECT_EQ(out != c.block.get(), c.filtered) << c.what;
        ASSERT_NE(out, nullptr);
        for (uint32_t ch = 0; ch < out->channelCount(); ++ch)
            for (uint32_t i = 0; i < out->frameLength(); ++i)
                ASSERT_TRUE(std::isfinite(out->floatChannelData()[ch][i])) << c.what;
    }
    // Band-pass at 1000 Hz, 0.5 octave, 48 kHz, the cookbook's numbers.
    filter.setSampleRate(48000);
    filter.precomputeCoefficients();
    // Worked in double as a check on the single-precision code, hence the 1e-6 tolerance. Here w0
    // is about 0.1309 and alpha about 0.0228, so k[0] is about 0.0223 and k[4] about 0.9554.
    const double w0 = 2 * M_PI * 1000 / 48000, alpha = std::sin(w0) * std::sinh(std::log(2) / 2 * 0.5 * w0 / std::sin(w0));
    const double* k = filter.coefficients();
    EXPECT_NEAR(k[0], alpha / (1 + alpha), 1e-6);
    EXPECT_EQ(k[1], 0);
    EXPECT_NEAR(k[2], -alpha / (1 + alpha), 1e-6);
    EXPECT_NEAR(k[3], -2 * std::cos(w0) / (1 + alpha), 1e-6);
    EXPECT_NEAR(k[4], (1 - alpha) / (1 + alpha), 1e-6);

    // Settings outside a stable filter stay finite.
    for (float f : {0.f, -5.f, 1e9f, std::numeric_limits<float>::quiet_NaN()}) {
        // One value serves as both frequency and width. By the limits in cookbook, 0 and -5 become
        // 1 Hz and 0.001 octave, 1e9 becomes 23520 Hz and 10 octaves at 48 kHz, and NaN takes the
        // defaults.
        filter.setFrequency(f);
        filter.setWidth(f);
        const PLAudioPCMBuffer* out = filter.processedAudioBuffer(cases[0].block.get());
        for (uint32_t i = 0; i < out->frameLength(); ++i)
            ASSERT_TRUE(std::isfinite(out->floatChannelData()[0][i])) << f;
    }
}
