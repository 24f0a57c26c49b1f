/*
 * Drives PLAudioSpectralKernel with synthetic sines, noise and tone bursts, then measures pitch,
 * level, onset spacing or sample-exact agreement with the input. Mostly the shared stretch()
 * helper runs the kernel; tests that change the ratio midway, starve the kernel or prime it twice
 * feed it by hand. Either way the order is the same: outputSeekLengthForRate gives a length,
 * outputSeekWithInput primes with that much input, and processInput goes on from the first frame
 * after it. The ratio is never passed in: it is the input frames over the output frames of a
 * processInput call.
 */
#include "media/playback/stretch/PLAudioPhaseVocoderKernel.h"
#include "media/playback/stretch/tests/PLAudioStretchTestSignals.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace stretchtest;

namespace {

constexpr double kRate = 48000;

}   // namespace

TEST(PLAudioSpectralKernel, SizesAndArguments)
{
    // The window doubles with high quality and grows with the sample rate, while 44.1 and 48 kHz
    // share a size.
    struct Case {
        double rate;
        bool hq;
        int32_t n;
    } cases[] = {{48000, false, 2048}, {48000, true, 4096},  {44100, false, 2048}, {96000, false, 4096},
                 {96000, true, 8192},  {192000, false, 8192}, {192000, true, 16384}};
    for (const Case& c : cases) {
        auto k = PLAudioSpectralKernel::create(2, c.rate, c.hq);
        ASSERT_TRUE(k) << c.rate;
        EXPECT_EQ(k->fftSize(), c.n) << c.rate << " " << c.hq;
        EXPECT_EQ(k->hopSize(), c.n / 4);
        EXPECT_EQ(k->inputLatencyFrames(), c.n - c.n / 4);
        EXPECT_EQ(k->outputSeekPrerollFrames(), c.n - c.n / 4);
        EXPECT_EQ(k->outputLatencyFrames(), c.n / 4);
        // The sign of the rate doesn't matter, and a slower rate needs no more than unity does.
        // Rate 2 needs more: at N = 2048 that is 4096 + 7 * 512 = 7680 frames against 6144.
        EXPECT_EQ(k->outputSeekLengthForRate(1.0), 3 * c.n);
        EXPECT_EQ(k->outputSeekLengthForRate(-0.5), 3 * c.n);
        EXPECT_EQ(k->outputSeekLengthForRate(2.0), 2 * c.n + 7 * (c.n / 4));
    }
    auto k = PLAudioSpectralKernel::create(1, kRate, false);
    EXPECT_FALSE(k->primeIsExpensive());
    EXPECT_TRUE(k->phaseLocking());
    EXPECT_TRUE(k->transientPreservation());

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Bad {
        uint32_t ch;
        double rate;
        // Each row breaks one rule: the channel count must be 1 to 64, the sample rate a positive
        // number, and the window a power of two from 256 to 32768. 3000 lies in the range but is
        // no power of two.
        int32_t n;
    } bad[] = {{0, kRate, 2048}, {65, kRate, 2048}, {1, 0, 2048},   {1, nan, 2048},
               {1, kRate, 128},  {1, kRate, 65536}, {1, kRate, 3000}, {1, kRate, 0}};
    for (const Bad& b : bad)
        EXPECT_FALSE(PLAudioSpectralKernel::createWithFFTSize(b.ch, b.rate, b.n)) << b.ch << " " << b.rate << " " << b.n;
    // The limits themselves are accepted: the most channels with the smallest window, then the
    // largest window.
    EXPECT_TRUE(PLAudioSpectralKernel::createWithFFTSize(64, kRate, 256));
    EXPECT_TRUE(PLAudioSpectralKernel::createWithFFTSize(1, kRate, 32768));
}

TEST(PLAudioSpectralKernel, TransposeFactorsOutOfRangeCountAsOne)
{
    auto k = PLAudioSpectralKernel::create(1, kRate, false);
    struct Case {
        double in, stored;
    } cases[] = {{2.0, 2.0},
                 {0.5, 0.5},
                 {0.0, 1.0},
                 {-1.0, 1.0},
                 {std::numeric_limits<double>::infinity(), 1.0},
                 {std::numeric_limits<double>::quiet_NaN(), 1.0}};
    // One kernel takes the factors in turn, so a rejected factor must overwrite the one before it:
    // 0.0 after 0.5 has to read back as 1.0, not 0.5.
    for (const Case& c : cases) {
        k->setTransposeFactor(c.in);
        EXPECT_EQ(k->transposeFactor(), c.stored) << c.in;
    }
}

TEST(PLAudioSpectralKernel, UnityRatioIsAnExactOverlapAddOfTheInput)
{
    // The first output frame is input frame N - H; at ratio 1 Hann² at 75 % overlap over 1.5 is 1.
    struct Case {
        const char* name;
        int32_t fft;
        int32_t block;
        uint32_t channels;
        // Blocks of 333 and 100 frames don't divide the hops of 512 and 64, so hops also fall
        // inside a block.
        bool noise;
    } cases[] = {{"noise 2048", 2048, 512, 1, true},
                 {"noise odd blocks", 2048, 333, 2, true},
                 {"sine 4096", 4096, 480, 1, false},
                 {"small fft", 256, 100, 1, true}};
    for (const Case& c : cases) {
        auto k = PLAudioSpectralKernel::createWithFFTSize(c.channels, kRate, c.fft);
        const std::vector<float> in = c.noise ? noise(200000, 11) : sine(200000, 440, kRate, 0.5);
        // Reads the last channel, so the stereo case checks channel 1 rather than the first.
        const std::vector<float> out = stretch(*k, in, 1.0, 96000, c.block, c.channels - 1);
        // For a window of 2048 output frame 0 is input frame 1536, for 256 it is 192. Noise would
        // show a lag wrong by even one frame.
        const size_t lag = size_t(c.fft - c.fft / 4);
        double worst = 0;
        for (size_t i = 0; i < out.size(); ++i)
            worst = std::max(worst, double(std::abs(out[i] - in[i + lag])));
        EXPECT_LT(worst, 1e-5) << c.name;
    }
}

TEST(PLAudioSpectralKernel, PassThroughBacklogSaysWhichInputFramePlaysNext)
{
    // Primed and fed at ratio 1 the kernel passes its input through from the start: the backlog
    // names the input frame its next output frame is. Stretched it is -1; back at ratio 1 it comes
    // back once the kernel has pulled its phases back to the input (a few seconds of noise), and
    // names the right frame again.
    struct Case {
        int32_t fft, block;
        double away;   // the ratio in between
    } cases[] = {{2048, 128, 0.8}, {4096, 512, 1.3}, {2048, 333, 0.5}};
    const std::vector<float> in = noise(800000, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fft " << c.fft << ", block " << c.block << ", ratio " << c.away);
        auto k = PLAudioSpectralKernel::createWithFFTSize(1, kRate, c.fft);
        ASSERT_TRUE(k->passesThroughAtUnity());
        // Before priming there is no input to name a frame of, hence -1.
        EXPECT_EQ(k->passThroughBacklog(), -1);
        const int32_t L = k->outputSeekLengthForRate(1.0);
        const float* feed = in.data();
        k->outputSeekWithInput(&feed, L);
        // The backlog counts back from the end of the input fed so far. With N = 2048, 6144 frames
        // are primed and 4608 are left, so frame 6144 - 4608 = 1536 plays next.
        EXPECT_EQ(k->passThroughBacklog(), L - (c.fft - c.fft / 4));
        int64_t fed = L;
        double carry = 0;
        std::vector<float> out(size_t(c.block));
        float* outPtr = out.data();
        // A second at 1, a second away, then at 1 until 16 s of input are used.
        const int second = int(kRate / c.block), blocks = int(16 * kRate / c.block) - 2 * second;
        int checked = 0, cameBack = -1;
        for (int b = 0; b < blocks; ++b) {
            const double q = b >= second && b < 2 * second ? c.away : 1.0;
            // Must be read before processInput, because it speaks of the next output frame and the
            // call moves on both the input and the output.
            const int64_t backlog = k->passThroughBacklog();
            // The first block back at ratio 1: the phases are still those of the stretch, so the
            // kernel can't name a frame yet.
            if (b == 2 * second) {
                EXPECT_EQ(backlog, -1);
            }
            if (b > 2 * second && backlog >= 0 && cameBack < 0)
                cameBack = b - 2 * second;
            // Carrying the fraction keeps the long-run ratio exact. Blocks of 128 at 0.8 need
            // 102.4 frames each, so they get 102, 102, then 103.
            const double span = c.block * q + carry;
            const int32_t n = int32_t(std::floor(span));
            carry = span - n;
            feed = in.data() + fed;
            const int64_t before = fed;
            fed += n;
            k->processInput(&feed, n, &outPtr, c.block);
            // The first block away from 1 may still find a backlog from the block before, but it
            // is played at another ratio, so its frames aren't compared.
            if (backlog < 0 || q != 1.0)   // it says what plays at ratio 1
                continue;
            ++checked;
            for (int32_t j = 0; j < c.block; ++j)
                ASSERT_NEAR(out[size_t(j)], in[size_t(before - backlog + j)], 1e-5) << "block " << b << " frame " << j;
        }
        EXPECT_GE(cameBack, 0) << "the kernel came back to passing through";
        // Counted in output frames from the return to ratio 1: the phases have eight seconds to
        // settle.
        EXPECT_LT(cameBack * c.block, 8 * kRate);
        // The first second can give at most `second` checked blocks, so more than 50 must come
        // from after the return.
        EXPECT_GT(checked, second + 50);
    }
}

TEST(PLAudioSpectralKernel, StretchedSineKeepsPitchAndLevel)
{
    struct Case {
        double rate, freq;
        bool hq;
    } cases[] = {{0.5, 440, false}, {0.75, 1000, false}, {1.5, 440, false},
                 {2.0, 220, false}, {0.5, 440, true},    {1.25, 3000, true}};
    for (const Case& c : cases) {
        auto k = PLAudioSpectralKernel::create(1, kRate, c.hq);
        const std::vector<float> in = sine(400000, c.freq, kRate, 0.5);
        const std::vector<float> out = stretch(*k, in, c.rate, 96000);
        // The first 9600 frames (0.2 s) are left out, so the start doesn't weigh on the pitch or
        // the level. The tolerance is 0.5 %, or 2.2 Hz at 440 Hz.
        EXPECT_NEAR(frequency(out, 9600, 96000, kRate), c.freq, c.freq * 0.005) << c.rate << " " << c.freq;
        EXPECT_NEAR(rms(out, 9600, 96000), 0.5 / std::sqrt(2.0), 0.04) << c.rate << " " << c.freq;
        // Taken from frame 0 on, so an overshoot at the start counts too. The input peaks at 0.5.
        EXPECT_LT(maxAbs(out, 0, 96000), 0.6) << c.rate << " " << c.freq;
    }
}

TEST(PLAudioSpectralKernel, DurationScalesWithTheRate)
{
    // Bursts 24 000 input frames apart come out 24 000 / rate frames apart; each onset lands on
    // the hop grid, so single gaps wobble by up to a hop while the whole run keeps the rate. Both
    // qualities.
    for (const bool hq : {false, true})
        for (const double rate : {0.5, 2.0}) {
            auto k = PLAudioSpectralKernel::create(1, kRate, hq);
            const std::vector<float> in = bursts(400000, 24000, 9600, 500, kRate);
            // The output length covers 300 000 input frames at either rate. The 1000 quiet frames
            // keep the zero crossings of the 500 Hz tone from counting as onsets, yet are far
            // fewer than the silence between bursts, 7200 frames at rate 2.
            const std::vector<int64_t> at = onsets(stretch(*k, in, rate, int64_t(300000 / rate)), 0.25f, 1000);
            ASSERT_GE(at.size(), 10u) << hq << " " << rate;
            for (size_t i = 1; i < at.size(); ++i)
                EXPECT_NEAR(double(at[i] - at[i - 1]), 24000 / rate, kOnsetSlack) << hq << " " << rate;
            // The slack is that of a single gap although at least nine gaps are summed, so a small
            // error in the rate can't hide by adding up.
            EXPECT_NEAR(double(at.back() - at.front()), double(at.size() - 1) * 24000 / rate, kOnsetSlack)
                << hq << " " << rate;
        }
}

TEST(PLAudioSpectralKernel, TransposesPitchAtAnyRate)
{
    struct Case {
        double factor, rate, freq;
    } cases[] = {{2.0, 1.0, 440}, {0.5, 1.0, 880}, {2.0, 0.5, 300}, {std::pow(2.0, 7.0 / 12.0), 1.5, 440}};
    for (const Case& c : cases) {
        auto k = PLAudioSpectralKernel::create(1, kRate, true);
        k->setTransposeFactor(c.factor);
        const std::vector<float> in = sine(400000, c.freq, kRate, 0.5);
        const std::vector<float> out = stretch(*k, in, c.rate, 96000);
        // The rate must not enter the pitch: 300 Hz with factor 2 at rate 0.5 is still 600 Hz. The
        // last case is seven semitones up, 440 to about 659 Hz.
        EXPECT_NEAR(frequency(out, 9600, 96000, kRate), c.freq * c.factor, c.freq * c.factor * 0.01)
            << c.factor << " " << c.rate;
        EXPECT_NEAR(rms(out, 9600, 96000), 0.5 / std::sqrt(2.0), 0.08) << c.factor << " " << c.rate;
    }
}

TEST(PLAudioSpectralKernel, SilenceStaysSilent)
{
    for (double rate : {1.0, 0.6, 1.7}) {
        auto k = PLAudioSpectralKernel::create(2, kRate, false);
        // Rate 1 goes without transposition, so passing through is covered as well as stretching
        // with a transposition. Both must give exact zeros.
        k->setTransposeFactor(rate == 1.0 ? 1.0 : 1.3);
        const std::vector<float> zeros(100000, 0.0f);
        const std::vector<float> out = stretch(*k, zeros, rate, 20000);
        EXPECT_EQ(maxAbs(out, 0, out.size()), 0.0) << rate;
    }
}

TEST(PLAudioSpectralKernel, RunningOutOfInputDecaysAndStartsAfresh)
{
    // Primed with too little input for the later frames: the accumulator decays to silence and
    // stays silent (the input never gets a frame ahead of the clock); priming again plays afresh.
    auto k = PLAudioSpectralKernel::create(1, kRate, false);
    const std::vector<float> in = sine(300000, 440, kRate, 0.5);
    const float* p = in.data();
    // One window plus one hop, well short of the 6144 frames the kernel asks for.
    k->outputSeekWithInput(&p, 2048 + 512);
    // Filled with ones, so a frame the kernel fails to write shows up below as not silent.
    std::vector<float> out(4096, 1.0f);
    float* o = out.data();
    k->processInput(nullptr, 0, &o, 4096);
    // Checked by itself because maxAbs passes over NaN: its std::max keeps the old value when
    // compared with one.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE(std::isfinite(out[i])) << i;
    EXPECT_EQ(maxAbs(out, 2048, 4096), 0.0);

    std::vector<float> later;
    std::vector<float> block(512);
    float* b = block.data();
    // Goes on where the short priming ended. As many frames come in as go out, so the missing
    // input is never made up.
    for (int64_t pos = 2560; pos < 20000; pos += 512) {
        const float* q = in.data() + pos;
        k->processInput(&q, 512, &b, 512);
        ASSERT_EQ(maxAbs(block, 0, 512), 0.0) << pos;
    }
    const float* again = in.data() + 20000;
    k->outputSeekWithInput(&again, k->outputSeekLengthForRate(1.0));
    // The second priming took 6144 frames from 20 000 on, so the feed resumes right behind them.
    for (int64_t pos = 20000 + 6144; pos + 512 < 150000; pos += 512) {
        const float* q = in.data() + pos;
        k->processInput(&q, 512, &b, 512);
        later.insert(later.end(), block.begin(), block.end());
    }
    EXPECT_NEAR(rms(later, later.size() - 48000, later.size()), 0.5 / std::sqrt(2.0), 0.03);
    EXPECT_NEAR(frequency(later, later.size() - 48000, later.size(), kRate), 440, 3);
}

TEST(PLAudioSpectralKernel, DetectsEachOnsetWithinTheMinimumGap)
{
    // An onset rises over the four frames that overlap it; the 30 ms gap (three hops) lets at most
    // the first and the last of them count, and steady tone or fade-outs never do.
    struct Case {
        const char* name;
        double rate;
        bool preserve;
        int64_t minCount, maxCount;
    } cases[] = {{"stretched", 0.5, true, 6, 12}, {"at unity", 1.0, true, 6, 12}, {"off", 0.5, false, 0, 0}};
    for (const Case& c : cases) {
        auto k = PLAudioSpectralKernel::create(1, kRate, false);
        k->setTransientPreservation(c.preserve);
        const std::vector<float> in = bursts(400000, 24000, 9600, 500, kRate);   // six onsets in 3 s
        // The output is dropped, as just the counter matters. The length stops short of the
        // seventh burst at frame 156 000: at rate 1, 6144 primed frames and 286 blocks of 512 make
        // 152 576.
        stretch(*k, in, c.rate, int64_t(144000 / c.rate) + 2048);
        EXPECT_GE(k->transientCount(), c.minCount) << c.name;
        EXPECT_LE(k->transientCount(), c.maxCount) << c.name;
    }
}

TEST(PLAudioSpectralKernel, WithoutPhaseLockingStillKeepsPitch)
{
    auto k = PLAudioSpectralKernel::create(1, kRate, false);
    // Locking is on by default, so this covers the other way of advancing the phases, with a
    // slightly wider level tolerance.
    k->setPhaseLocking(false);
    const std::vector<float> in = sine(400000, 660, kRate, 0.5);
    const std::vector<float> out = stretch(*k, in, 0.7, 96000);
    EXPECT_NEAR(frequency(out, 9600, 96000, kRate), 660, 660 * 0.005);
    EXPECT_NEAR(rms(out, 9600, 96000), 0.5 / std::sqrt(2.0), 0.05);
}

TEST(PLAudioSpectralKernel, ReturnsToExactPassThroughAfterStretching)
{
    // After a stretch the phases are pulled back to the input until the drift is negligible; from
    // then on the output is the input again, at a whole-frame lag.
    for (const bool hq : {false, true}) {
        auto k = PLAudioSpectralKernel::create(1, kRate, hq);
        const std::vector<float> in = noise(600000, 5);
        std::vector<float> out;
        std::vector<float> block(512);
        float* b = block.data();
        const float* p = in.data();
        const int32_t L = k->outputSeekLengthForRate(1.0);
        k->outputSeekWithInput(&p, L);
        int64_t readPos = L;
        for (int i = 0; i < 700; ++i) {
            // The 100 slow blocks are followed by 600 at unity, 6.4 s in which the phases can
            // settle.
            const int32_t n = i < 100 ? 384 : 512;   // 0.75, then 1
            const float* q = in.data() + readPos;
            readPos += n;
            k->processInput(&q, n, &b, 512);
            out.insert(out.end(), block.begin(), block.end());
        }
        // Just the last 0.1 s is compared, when the pull back to the input should be over.
        const size_t from = out.size() - 4800;
        int64_t bestLag = 0;
        double bestErr = 1e9;
        // The lag is searched for, since the slow part shifts it: 100 blocks took 128 frames fewer
        // each, so by the clock 1536 becomes about -11 264 for N = 2048. The range keeps every
        // index inside the 600 000 input frames.
        for (int64_t lag = -20000; lag <= 20000; ++lag) {
            double err = 0;
            // Stops as soon as a lag is no better than the best so far, which with noise is after
            // a few samples for a wrong one.
            for (size_t i = from; i < out.size() && err < bestErr; ++i)
                err = std::max(err, double(std::abs(out[i] - in[size_t(int64_t(i) + lag)])));
            if (err < bestErr) {
                bestErr = err;
                bestLag = lag;
            }
        }
        EXPECT_LT(bestErr, 1e-4) << hq << " lag " << bestLag;
    }
}
