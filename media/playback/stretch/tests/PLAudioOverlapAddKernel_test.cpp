/*
 * Checks the overlap-add stretch kernel by its output samples: copies of the input where it should
 * pass through, and measured pitch, level and onset spacing where it stretches. Some tests call
 * outputSeekWithInput and processInput directly, to control exactly how much input the kernel
 * holds; longer runs at a given rate go through the shared stretch helper. A kernel carries state
 * from call to call, so the table and rate loops build a fresh one per case.
 */
#include "media/playback/stretch/PLAudioOverlapAddKernel.h"
#include "media/playback/stretch/tests/PLAudioStretchTestSignals.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace stretchtest;

namespace {

// The literal frame counts below depend on this rate: a 0.04 s grain is 1920 frames, a hop is half
// of that, and 0.01 s of search is 480.
constexpr double kRate = 48000;


}   // namespace

TEST(PLAudioOverlapAddKernel, SizesAndArguments)
{
    auto k = PLAudioOverlapAddKernel::create(2, kRate);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->grainFrames(), 1920);
    EXPECT_EQ(k->hopFrames(), 960);
    EXPECT_EQ(k->searchFrames(), 480);
    EXPECT_EQ(k->inputLatencyFrames(), 480);
    EXPECT_EQ(k->outputLatencyFrames(), 960);
    EXPECT_EQ(k->outputSeekPrerollFrames(), 0);
    EXPECT_FALSE(k->primeIsExpensive());
    EXPECT_EQ(k->channelCount(), 2u);
    // The expected lengths fit grain + search + hop * max(1, |rate|). Up to unity that is 1920 +
    // 480 + 960 = 3360; at 2.0 the hop term doubles to 1920, giving 4320, and at -2.5 it is 2400,
    // giving 4800. The sign of the rate has no effect.
    for (double r : {0.0, 0.25, 1.0, -1.0})
        EXPECT_EQ(k->outputSeekLengthForRate(r), 3360) << r;
    EXPECT_EQ(k->outputSeekLengthForRate(2.0), 4320);
    EXPECT_EQ(k->outputSeekLengthForRate(-2.5), 4800);

    // A tiny grain is raised to 64 frames; an odd grain is made even.
    auto tiny = PLAudioOverlapAddKernel::create(1, 8000, 0.005, 0);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->grainFrames(), 64);
    EXPECT_EQ(tiny->searchFrames(), 0);
    auto odd = PLAudioOverlapAddKernel::create(1, 1001, 0.1, 0.05);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->grainFrames(), 100);
    EXPECT_EQ(odd->searchFrames(), 50);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row breaks one argument and keeps the others valid, so a rejection can be traced to
    // that argument.
    struct Bad {
        uint32_t ch;
        double rate, grain, search;
    } bad[] = {{0, kRate, 0.04, 0.01},  {1, 0, 0.04, 0.01},    {1, -1, 0.04, 0.01},   {1, nan, 0.04, 0.01},
               {1, kRate, 0.004, 0.01}, {1, kRate, 0.21, 0.01}, {1, kRate, 0.04, -0.001},
               {1, kRate, 0.04, 0.051}, {1, kRate, nan, 0.01},  {1, kRate, 0.04, nan}};
    for (const Bad& b : bad)
        EXPECT_FALSE(PLAudioOverlapAddKernel::create(b.ch, b.rate, b.grain, b.search))
            << b.ch << " " << b.rate << " " << b.grain << " " << b.search;
    // Both ends of the accepted ranges: grain 0.005 to 0.2 s, search 0 to 0.05 s. The rows above
    // step just past them.
    EXPECT_TRUE(PLAudioOverlapAddKernel::create(1, kRate, 0.2, 0.05));
    EXPECT_TRUE(PLAudioOverlapAddKernel::create(1, kRate, 0.005, 0));
}

TEST(PLAudioOverlapAddKernel, FirstHopAfterPrimingIsTheInput)
{
    auto k = PLAudioOverlapAddKernel::create(1, kRate);
    const std::vector<float> in = noise(3360, 7);
    const float* p = in.data();
    k->outputSeekWithInput(&p, 3360);
    std::vector<float> out(960);
    float* o = out.data();
    k->processInput(nullptr, 0, &o, 0);   // no output asked: nothing happens
    // With no new input, these 960 frames can only come from what priming stored. The comparison
    // is exact because the first hop is handed out without a fade-in.
    k->processInput(&p, 0, &o, 960);
    for (size_t i = 0; i < 960; ++i)
        ASSERT_EQ(out[i], in[i]) << i;
}

TEST(PLAudioOverlapAddKernel, UnityRatioReproducesTheInput)
{
    // Blocks of 512 and 333 do not divide the 960-frame hop, so calls end in the middle of a hop;
    // 4800 covers five hops at once.
    struct Case {
        const char* name;
        double search;
        int32_t block;
        uint32_t channels;
    } cases[] = {{"default search", 0.01, 512, 1}, {"no search", 0.0, 512, 1}, {"odd blocks", 0.01, 333, 2},
                 {"large blocks", 0.01, 4800, 2}};
    for (const Case& c : cases) {
        auto k = PLAudioOverlapAddKernel::create(c.channels, kRate, 0.04, c.search);
        const std::vector<float> in = noise(200000, 3);
        const std::vector<float> out = stretch(*k, in, 1.0, 96000, c.block, c.channels - 1);
        double worst = 0;
        for (size_t i = 0; i < out.size(); ++i)
            worst = std::max(worst, double(std::abs(out[i] - in[i])));
        // A tolerance rather than equality: overlapping window halves add up to one only within
        // float rounding.
        EXPECT_LT(worst, 1e-5) << c.name;
    }
}

TEST(PLAudioOverlapAddKernel, StretchedSineKeepsPitchAndLevel)
{
    struct Case {
        double rate, freq;
    } cases[] = {{0.5, 440}, {0.75, 1000}, {1.5, 440}, {2.0, 220}, {1.25, 3000}};
    for (const Case& c : cases) {
        auto k = PLAudioOverlapAddKernel::create(1, kRate);
        const std::vector<float> in = sine(400000, c.freq, kRate, 0.5);
        const std::vector<float> out = stretch(*k, in, c.rate, 96000);
        // Half a percent of 440 Hz is 2.2 Hz, whereas plain resampling at rate 0.5 would land on
        // 220 Hz. Skipping the first 4800 frames keeps the start out of the measurement.
        EXPECT_NEAR(frequency(out, 4800, 96000, kRate), c.freq, c.freq * 0.005) << c.rate << " " << c.freq;
        EXPECT_NEAR(rms(out, 4800, 96000), 0.5 / std::sqrt(2.0), 0.03) << c.rate << " " << c.freq;
        EXPECT_LT(maxAbs(out, 0, 96000), 0.56) << c.rate << " " << c.freq;
    }
}

TEST(PLAudioOverlapAddKernel, DurationScalesWithTheRate)
{
    // Bursts 24 000 input frames apart come out 24 000 / rate frames apart; each onset lands on
    // the hop grid, so single gaps wobble by up to a hop while the whole run keeps the rate.
    for (const double rate : {0.5, 2.0}) {
        auto k = PLAudioOverlapAddKernel::create(1, kRate);
        const std::vector<float> in = bursts(400000, 24000, 9600, 500, kRate);
        // The output asked for uses about 300000 of the 400000 input frames, so input does not run
        // out before the last onset.
        const std::vector<int64_t> at = onsets(stretch(*k, in, rate, int64_t(300000 / rate)), 0.25f, 1000);
        ASSERT_GE(at.size(), 10u) << rate;
        for (size_t i = 1; i < at.size(); ++i)
            EXPECT_NEAR(double(at[i] - at[i - 1]), 24000 / rate, kOnsetSlack) << rate;
        // The whole run gets the same slack as a single gap, so hop-sized errors must cancel out
        // rather than add up.
        EXPECT_NEAR(double(at.back() - at.front()), double(at.size() - 1) * 24000 / rate, kOnsetSlack)
            << rate;
    }
}

TEST(PLAudioOverlapAddKernel, OutputLengthFollowsTheRequestNotTheInput)
{
    // Whatever the ratio, each call hands out exactly the frames asked for, and at 0.5 the kernel
    // consumes half as much input as it outputs (no pile-up of pending output or history).
    auto k = PLAudioOverlapAddKernel::create(2, kRate);
    const std::vector<float> in = sine(300000, 500, kRate, 0.3);
    const std::vector<float> out = stretch(*k, in, 0.5, 480000, 480);
    // By the end about 240000 of the 300000 input frames are used. A kernel that consumed input
    // faster would have run dry, and the level here would fall below 0.3 / sqrt(2), about 0.212.
    EXPECT_NEAR(rms(out, 470000, 480000), 0.3 / std::sqrt(2.0), 0.02);
}

TEST(PLAudioOverlapAddKernel, RunningOutOfInputDecaysToSilence)
{
    // Primed with less than a grain: the first hop is the input, then the accumulator's falling
    // half, then silence; later input is picked up afresh.
    auto k = PLAudioOverlapAddKernel::create(1, kRate);
    const std::vector<float> in = noise(1500, 7);
    const float* p = in.data();
    k->outputSeekWithInput(&p, 1500);
    // Filled with ones so that the silence expected at the end has to be written by the kernel.
    std::vector<float> out(4000, 1.0f);
    float* o = out.data();
    k->processInput(nullptr, 0, &o, 4000);
    for (size_t i = 0; i < 960; ++i)
        ASSERT_EQ(out[i], in[i]) << i;
    const std::vector<float> win = [] {
        std::vector<float> w(1920);
        for (size_t i = 0; i < w.size(); ++i)
            w[i] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / 1920.0));
        return w;
    }();
    // Only the first grain sounds here, so input and window share the index i: the gain is 1 at
    // 960 and 0.5 at 1440. The 540 frames left after the first hop are too few for a second grain
    // to fade in.
    for (size_t i = 960; i < 1500; ++i)
        ASSERT_FLOAT_EQ(out[i], in[i] * win[i]) << i;
    for (size_t i = 1500; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << i;

    // Silence in gives silence out.
    auto s = PLAudioOverlapAddKernel::create(1, kRate);
    const std::vector<float> zeros(100000, 0.0f);
    const std::vector<float> quiet = stretch(*s, zeros, 0.7, 20000);
    EXPECT_EQ(maxAbs(quiet, 0, quiet.size()), 0.0);
}

TEST(PLAudioOverlapAddKernel, UnprimedProcessPrimesWithItsInput)
{
    auto k = PLAudioOverlapAddKernel::create(1, kRate);
    const std::vector<float> in = noise(3360, 7);
    const float* p = in.data();
    std::vector<float> out(512);
    float* o = out.data();
    // Treated as ordinary stretching, 3360 frames in for 512 out would be a ratio of about 6.6;
    // used as priming, the same input plays from its first frame at unity.
    k->processInput(&p, 3360, &o, 512);
    for (size_t i = 0; i < 512; ++i)
        ASSERT_EQ(out[i], in[i]) << i;

    // After a reset nothing is pending: no input gives silence.
    k->reset();
    k->processInput(nullptr, 0, &o, 512);
    EXPECT_EQ(maxAbs(out, 0, 512), 0.0);
}

TEST(PLAudioOverlapAddKernel, TransposeIsKeptButNotAppliedAndNeverLogged)
{
    // setTransposeFactor runs on the render thread: the renderer's setter says it instead.
    PLLogCapture log;
    auto k = PLAudioOverlapAddKernel::create(1, kRate);
    EXPECT_FALSE(k->transposes());
    k->setTransposeFactor(2.0);
    k->setTransposeFactor(0.5);
    EXPECT_EQ(k->transposeFactor(), 0.5);

    const std::vector<float> in = sine(100000, 440, kRate, 0.5);
    const std::vector<float> out = stretch(*k, in, 1.0, 20000);
    // A factor of 0.5, if applied, would show up as 220 Hz.
    EXPECT_NEAR(frequency(out, 0, 20000, kRate), 440, 2);
    EXPECT_EQ(log.count("pitch transpose"), 0);
}
