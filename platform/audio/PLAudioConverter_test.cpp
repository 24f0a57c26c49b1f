/*
 * Checks the sample conversions at their limits and the rate converter on sines. The converter
 * tests rely on its state between calls: one stream cut in different ways must give the same
 * output, and a converter switched to another rate must match a new one.
 */
#include "platform/audio/PLAudioConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Covers both ends of the range, values beyond them and NaN, which becomes 0. Full scale is
// lopsided: -1 reaches -32768, but 1 stops at 32767.
TEST(PLAudioConverter, SampleFormats)
{
    const float in[] = {-1.0f, 0.0f, 0.5f, 1.0f, 1.5f, -2.0f, NAN};
    std::int16_t s16[7];
    PLAudioSamplesFromFloat(in, 7, PLAudioSampleFormat::Int16, s16);
    const std::int16_t want16[] = {-32768, 0, 16384, 32767, 32767, -32768, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(s16[i], want16[i]) << i;
    std::int32_t s32[7];
    PLAudioSamplesFromFloat(in, 7, PLAudioSampleFormat::Int32, s32);
    EXPECT_EQ(s32[0], INT32_MIN);
    EXPECT_EQ(s32[3], INT32_MAX);
    EXPECT_EQ(s32[2], 1 << 30);
    float back[7];
    PLAudioSamplesToFloat(s16, PLAudioSampleFormat::Int16, 7, back);
    EXPECT_FLOAT_EQ(back[0], -1.0f);
    EXPECT_FLOAT_EQ(back[2], 0.5f);
    PLAudioSamplesToFloat(s32, PLAudioSampleFormat::Int32, 7, back);
    EXPECT_FLOAT_EQ(back[2], 0.5f);
    // The largest Int32 is just under full scale, hence a tolerance.
    EXPECT_NEAR(back[3], 1.0f, 1e-6);
}

// A 1 kHz sine through the converter in uneven blocks: the output has the right length, is the
// same sine at the new rate, and does not depend on how the input was cut.
TEST(PLAudioConverter, RatesKeepTheSignalWhateverTheBlocks)
{
    struct Case {
        double in, out;
    };
    const Case cases[] = {{48000, 48000}, {48000, 44100}, {44100, 48000}, {22050, 96000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.in)) + " -> " + std::to_string(int(c.out)));
        constexpr std::size_t kFrames = 9600;
        std::vector<float> in(kFrames * 2);
        // Both channels carry the same sine, so a mix-up of frames or channels shows as a
        // difference between them below.
        for (std::size_t i = 0; i < kFrames; ++i)
            in[2 * i] = in[2 * i + 1] = float(std::sin(2 * M_PI * 1000 * double(i) / c.in));
        // Feeds the input in blocks through one converter and joins the output. Blocks of 37 don't
        // divide 9600, so the last holds only 17 frames.
        const auto run = [&](std::size_t block) {
            PLAudioRateConverter conv(c.in, c.out, 2);
            std::vector<float> out;
            std::vector<float> buf(conv.maxOutputFrames(block) * 2);
            for (std::size_t at = 0; at < kFrames; at += block) {
                const std::size_t n = std::min(block, kFrames - at);
                const std::size_t got = conv.convert(in.data() + 2 * at, n, buf.data(), conv.maxOutputFrames(n));
                out.insert(out.end(), buf.begin(), buf.begin() + std::ptrdiff_t(2 * got));
            }
            return out;
        };
        const std::vector<float> whole = run(kFrames), cut = run(37);
        ASSERT_EQ(whole.size(), cut.size());
        for (std::size_t i = 0; i < whole.size(); ++i)
            ASSERT_NEAR(whole[i], cut[i], 1e-5) << i;   // only rounding of the phase differs
        // The first frame only primes the history, leaving 9599 steps between input frames: 48000
        // to 44100 gives about 8819 output frames.
        const double expectedFrames = double(kFrames - 1) * c.out / c.in;
        EXPECT_NEAR(double(whole.size() / 2), expectedFrames, 2.0);
        double worst = 0;
        for (std::size_t i = 0; i < whole.size() / 2; ++i) {
            const double want = std::sin(2 * M_PI * 1000 * double(i) / c.out);
            worst = std::max(worst, std::abs(double(whole[2 * i]) - want));
            EXPECT_EQ(whole[2 * i], whole[2 * i + 1]);
        }
        // The error grows with the square of the tone's phase step per input frame. It is largest
        // at 22050 Hz, where the step is about 0.285 and the error about 0.285² / 8 = 0.01.
        EXPECT_LT(worst, 0.02);   // linear interpolation of a 1 kHz tone
    }
}

// A converter given another input rate converts as one made for it.
TEST(PLAudioConverter, AnotherInputRateStartsTheStreamAnew)
{
    std::vector<float> in(2 * 480);
    for (std::size_t i = 0; i < 480; ++i)
        in[2 * i] = in[2 * i + 1] = float(std::sin(0.05 * double(i)));
    PLAudioRateConverter fresh(32000, 48000, 2), rerated(96000, 48000, 2);
    std::vector<float> a(fresh.maxOutputFrames(480) * 2), b(a.size());
    // Leaves a used history and position behind, which setInputRate has to clear.
    rerated.convert(in.data(), 480, b.data(), b.size() / 2);
    rerated.setInputRate(32000);
    EXPECT_EQ(rerated.inputRate(), 32000);
    EXPECT_FALSE(rerated.passThrough());
    const std::size_t n = fresh.convert(in.data(), 480, a.data(), a.size() / 2);
    ASSERT_EQ(rerated.convert(in.data(), 480, b.data(), b.size() / 2), n);
    // 32000 to 48000 is 1.5 output frames per input frame, so about 720, less what priming takes.
    EXPECT_NEAR(double(n), 480 * 1.5, 2);
    // Exact equality holds because both converters do the same arithmetic from the same starting
    // state.
    for (std::size_t i = 0; i < 2 * n; ++i)
        ASSERT_EQ(a[i], b[i]) << i;
}

} // namespace
