#include "media/playback/stretch/PLAudioTimeStretchRenderer.h"
#include "media/playback/stretch/PLAudioOverlapAddKernel.h"
#include "media/playback/stretch/PLAudioPhaseVocoderKernel.h"
#include "media/playback/stretch/tests/PLAudioCountingKernel.h"
#include "media/playback/stretch/tests/PLAudioStretchTestSignals.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

using namespace stretchtest;

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 512;

using Signal = std::function<float(int64_t frame, uint32_t channel)>;

// A track of `frames` native frames in decoder-sized segments.
std::shared_ptr<PLAudioSampleCache> trackCache(int64_t frames, uint32_t channels, double rate, const Signal& value)
{
    auto cache = std::make_shared<PLAudioSampleCache>();
    for (int64_t start = 0; start < frames; start += 65536) {
        const uint32_t n = uint32_t(std::min<int64_t>(65536, frames - start));
        auto pcm = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(rate, channels), n);
        pcm->setFrameLength(n);
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t j = 0; j < n; ++j)
                pcm->floatChannelData()[c][j] = value(start + j, c);
        cache->addSegment(PLAudioPCMSegment::createWithStartFrame(start, pcm));
    }
    cache->setTotalFrames(frames);
    return cache;
}

// Noise that differs per channel, so any frame or channel mix-up shows.
struct Noise {
    explicit Noise(int64_t frames) : v{noise(frames, 21), noise(frames, 22)} {}
    float operator()(int64_t frame, uint32_t channel) const { return v[channel % 2][size_t(frame)]; }
    std::vector<float> v[2];
};

enum class Kind { OverlapAdd, Spectral, SpectralHQ };

std::shared_ptr<PLAudioStretchKernel> makeKernel(Kind kind, uint32_t channels, double rate = kRate)
{
    if (kind == Kind::OverlapAdd)
        return PLAudioOverlapAddKernel::create(channels, rate);
    return PLAudioSpectralKernel::create(channels, rate, kind == Kind::SpectralHQ);
}

// Keeps every feed frame of channel 0 it is given (priming included) and outputs silence.
class RecordingKernel final : public PLAudioStretchKernel {
public:
    static constexpr int32_t kSeekFrames = 100, kPreroll = 20;
    std::vector<float> fed;

    void processInput(const float* const* input, int32_t inputFrames, float* const* output,
                      int32_t outputFrames) override
    {
        if (inputFrames > 0)
            fed.insert(fed.end(), input[0], input[0] + inputFrames);
        std::fill(output[0], output[0] + outputFrames, 0.0f);
    }
    void setTransposeFactor(double) override {}
    int32_t outputSeekLengthForRate(double) const override { return kSeekFrames; }
    void outputSeekWithInput(const float* const* input, int32_t inputFrames) override
    {
        fed.assign(input[0], input[0] + inputFrames);
    }
    void reset() override { fed.clear(); }
    uint32_t channelCount() const override { return 1; }
    int32_t inputLatencyFrames() const override { return 0; }
    int32_t outputLatencyFrames() const override { return 0; }
    bool primeIsExpensive() const override { return false; }
    int32_t outputSeekPrerollFrames() const override { return kPreroll; }
};


struct Out {
    Out(uint32_t channels, uint32_t frames, float fill = 0.0f) : planes(channels, std::vector<float>(frames, fill))
    {
        for (auto& p : planes)
            ptrs.push_back(p.data());
    }
    std::vector<std::vector<float>> planes;
    std::vector<float*> ptrs;
};

// Drives a renderer as a device would: each buffer asks for the asset time and device sample
// time that follow the previous one, unless told otherwise.
struct Device {
    PLAudioTimeStretchRenderer& r;
    double time = 0;
    int64_t sampleTime = 1000;
    bool timeValid = true;

    bool render(Out& out, double rate, double gain = 1.0, uint32_t offset = 0, uint32_t frames = 0)
    {
        const uint32_t n = frames ? frames : uint32_t(out.planes[0].size()) - offset;
        std::vector<float*> ptrs;
        for (float* p : out.ptrs)
            ptrs.push_back(p + offset);
        const bool ok = r.renderFrames(n, ptrs.data(), uint32_t(ptrs.size()), 1, time, rate, kRate, gain, sampleTime,
                                       timeValid);
        time += double(n) / kRate * rate;
        sampleTime += n;
        return ok;
    }
    // Plays `buffers` buffers and returns channel 0 of them all.
    std::vector<float> play(int buffers, double rate, uint32_t channels = 1)
    {
        std::vector<float> all;
        Out out(channels, kBlock);
        for (int i = 0; i < buffers; ++i) {
            render(out, rate);
            all.insert(all.end(), out.planes[0].begin(), out.planes[0].end());
        }
        return all;
    }
};

double fadeIn(uint32_t j, uint32_t n) { return std::sin(double(j + 1) * (std::numbers::pi / 2.0) / double(n)); }
double fadeOut(uint32_t j, uint32_t n) { return std::cos(double(j + 1) * (std::numbers::pi / 2.0) / double(n)); }

} // namespace

TEST(PLAudioTimeStretchRenderer, CreateRejectsBadArguments)
{
    auto cache = std::make_shared<PLAudioSampleCache>();
    EXPECT_EQ(PLAudioTimeStretchRenderer::create(nullptr, kRate, 2, makeKernel(Kind::Spectral, 2)), nullptr);
    EXPECT_EQ(PLAudioTimeStretchRenderer::create(cache, kRate, 2, nullptr), nullptr);
    EXPECT_EQ(PLAudioTimeStretchRenderer::create(cache, 0.0, 2, makeKernel(Kind::Spectral, 2)), nullptr);
    EXPECT_EQ(PLAudioTimeStretchRenderer::create(cache, std::nan(""), 2, makeKernel(Kind::Spectral, 2)), nullptr);
    EXPECT_EQ(PLAudioTimeStretchRenderer::create(cache, std::numeric_limits<double>::infinity(), 2,
                                                 makeKernel(Kind::Spectral, 2)),
              nullptr);
    EXPECT_EQ(PLAudioTimeStretchRenderer::create(cache, kRate, 9, makeKernel(Kind::Spectral, 9)), nullptr);
    EXPECT_EQ(PLAudioTimeStretchRenderer::create(cache, kRate, 2, makeKernel(Kind::Spectral, 1)), nullptr);
    auto r = PLAudioTimeStretchRenderer::create(cache, kRate, 2, makeKernel(Kind::OverlapAdd, 2));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->maxRate(), 32.0);
    EXPECT_EQ(r->pitchShiftCents(), 0.0);
    Out out(2, 16);
    EXPECT_FALSE(r->renderFrames(16, out.ptrs.data(), 2, 0, 0, 1, kRate, 1, 0, false));   // stride 0
    EXPECT_FALSE(r->renderFrames(16, out.ptrs.data(), 2, 1, 0, 1, 0.0, 1, 0, false));     // no output rate
    EXPECT_FALSE(r->renderFrames(16, out.ptrs.data(), 0, 1, 0, 1, kRate, 1, 0, false));   // no channels
    EXPECT_FALSE(r->renderFrames(16, nullptr, 2, 1, 0, 1, kRate, 1, 0, false));
}

TEST(PLAudioTimeStretchRenderer, UnityRatePlaysTheFramesAskedFor)
{
    // At rate ±1 both kernels reproduce their feed, so the output is the cache read from the asset
    // time on (forwards or backwards, across segments), after a 128-frame fade-in.
    struct Case {
        const char* name;
        Kind kind;
        double rate, start;
    } cases[] = {{"spectral forwards", Kind::Spectral, 1.0, 0.5},
                 {"spectral backwards", Kind::Spectral, -1.0, 4.0},
                 {"high quality backwards", Kind::SpectralHQ, -1.0, 4.0},
                 {"overlap-add forwards", Kind::OverlapAdd, 1.0, 1.0 / 3.0},
                 {"overlap-add backwards", Kind::OverlapAdd, -1.0, 3.9}};
    const Noise content(5 * 48000);
    auto cache = trackCache(5 * 48000, 2, kRate, std::cref(content));
    for (const Case& c : cases) {
        auto r = PLAudioTimeStretchRenderer::create(cache, kRate, 2, makeKernel(c.kind, 2));
        Device dev{*r, c.start};
        Out out(2, kBlock);
        const int64_t first = std::llround(c.start * kRate);
        for (int b = 0; b < 300; ++b) {
            ASSERT_TRUE(dev.render(out, c.rate)) << c.name;
            for (uint32_t ch = 0; ch < 2; ++ch)
                for (uint32_t j = 0; j < kBlock; ++j) {
                    const int64_t frame = first + int64_t(c.rate) * (int64_t(b) * kBlock + j);
                    const double fade = b == 0 && j < 128 ? fadeIn(j, 128) : 1.0;
                    ASSERT_NEAR(out.planes[ch][j], content(frame, ch) * fade, 2e-5)
                        << c.name << " buffer " << b << " frame " << j << " channel " << ch;
                }
        }
    }
}

TEST(PLAudioTimeStretchRenderer, AtUnityTheTrackIsReadStraightAsTheKernelWouldPlayIt)
{
    // At rate +-1 without transposition the spectral kernels only pass their feed through, so the
    // renderer reads the feed itself and never runs them. Its output is the track (its own samples
    // where its frames fall on the device's, else read between them); the kernel's differs from
    // that by its overlap-add's rounding, and in the first 9 hops after a start off the frames by
    // the coarser positions of the long read that primes it.
    struct Case {
        const char* name;
        Kind kind;
        double nativeRate, rate, start;
        bool onTheFrames;
    } cases[] = {{"forwards", Kind::Spectral, kRate, 1.0, 0.5, true},
                 {"high quality backwards", Kind::SpectralHQ, kRate, -1.0, 4.0, true},
                 {"between the frames", Kind::SpectralHQ, kRate, 1.0, 1.0 / 3.0, false},
                 {"a 44.1 kHz track", Kind::Spectral, 44100, 1.0, 0.5, false},
                 {"a 96 kHz track backwards", Kind::SpectralHQ, 96000, -1.0, 4.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Noise content(int64_t(5 * c.nativeRate));
        auto cache = trackCache(int64_t(5 * c.nativeRate), 2, c.nativeRate, std::cref(content));
        auto straight = std::make_shared<PLAudioCountingKernel>(makeKernel(c.kind, 2), true);
        auto always = std::make_shared<PLAudioCountingKernel>(makeKernel(c.kind, 2), false);
        auto reads = PLAudioTimeStretchRenderer::create(cache, c.nativeRate, 2, straight);
        auto runs = PLAudioTimeStretchRenderer::create(cache, c.nativeRate, 2, always);
        Device a{*reads, c.start}, b{*runs, c.start};
        Out x(2, 128), y(2, 128);
        const double step = c.rate * c.nativeRate / kRate;
        double fromTrack = 0, fromKernel = 0, fromKernelAtFirst = 0;
        for (int n = 0; n < 1000; ++n) {
            ASSERT_TRUE(a.render(x, c.rate));
            ASSERT_TRUE(b.render(y, c.rate));
            for (uint32_t ch = 0; ch < 2; ++ch)
                for (uint32_t j = 0; j < 128; ++j) {
                    const double at = c.start * c.nativeRate + double(n * 128 + j) * step;
                    const int64_t i = int64_t(std::floor(at));
                    const double want = (content(i, ch) + (at - double(i)) * (content(i + 1, ch) - content(i, ch))) *
                                        (n == 0 ? fadeIn(j, 128) : 1.0);
                    if (c.onTheFrames && n > 0) {
                        ASSERT_EQ(x.planes[ch][j], content(i, ch)) << "buffer " << n << " frame " << j;
                    }
                    fromTrack = std::max(fromTrack, std::abs(x.planes[ch][j] - want));
                    double& worst = n < 200 ? fromKernelAtFirst : fromKernel;
                    worst = std::max(worst, double(std::abs(x.planes[ch][j] - y.planes[ch][j])));
                }
        }
        EXPECT_LT(fromTrack, 1e-5);
        EXPECT_LT(fromKernel, 1e-5);
        EXPECT_LT(fromKernelAtFirst, c.onTheFrames ? 2e-6 : 2e-3);
        EXPECT_EQ(straight->buffers + straight->primings, 0);
        EXPECT_GT(always->buffers, 0);
    }
}

TEST(PLAudioTimeStretchRenderer, OffUnityTheKernelGlidesOnFromTheTrackAndHandsBack)
{
    // A rate fader moved away from 1 and back: the kernel is primed where the reading is and plays
    // on from it without a step, stretches, and once it passes its feed straight through again the
    // reading takes over, without a step either. A transposition is crossfaded in and out the same
    // way as a jump, from the reading's continuation. Measured against the same renderer running
    // its kernel throughout: the largest sample-to-sample step of a sine, which a click would raise.
    const auto tone = [](int64_t f, uint32_t) {
        return float(0.4 * std::sin(2 * std::numbers::pi * 441 * double(f) / kRate) +
                     0.2 * std::sin(2 * std::numbers::pi * 1234 * double(f) / kRate));
    };
    auto cache = trackCache(40 * 48000, 1, kRate, tone);
    struct Case {
        const char* name;
        double away;   // the rate at the far end of the fader
        double cents;  // the transposition in the middle part
    } cases[] = {{"faster", 1.25, 0}, {"slower", 0.8, 0}, {"a nudge", 1.002, 0}, {"transposed", 1.0, 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto straight = std::make_shared<PLAudioCountingKernel>(makeKernel(Kind::SpectralHQ, 1), true);
        auto always = std::make_shared<PLAudioCountingKernel>(makeKernel(Kind::SpectralHQ, 1), false);
        auto reads = PLAudioTimeStretchRenderer::create(cache, kRate, 1, straight);
        auto runs = PLAudioTimeStretchRenderer::create(cache, kRate, 1, always);
        Device a{*reads, 0.5}, b{*runs, 0.5};
        Out x(1, 128), y(1, 128);
        std::vector<float> ours, theirs;
        int64_t buffersAtFirst = -1, buffersAtTheEnd = -1;
        // 1 s at 1, 1 s gliding away, 1 s there, 1 s gliding back, then at 1 (12 s).
        const int second = int(kRate / 128);
        for (int n = 0; n < 16 * second; ++n) {
            const double t = double(n) / second;
            const double toward = t < 1 ? 0 : t < 2 ? t - 1 : t < 3 ? 1 : t < 4 ? 4 - t : 0;
            const double rate = 1.0 + (c.away - 1.0) * toward;
            const double cents = toward > 0.5 ? c.cents : 0.0;
            reads->setPitchShiftCents(cents);
            runs->setPitchShiftCents(cents);
            a.render(x, rate);
            b.render(y, rate);
            ours.insert(ours.end(), x.planes[0].begin(), x.planes[0].end());
            theirs.insert(theirs.end(), y.planes[0].begin(), y.planes[0].end());
            if (n == second - 1)
                buffersAtFirst = straight->buffers + straight->primings;
            if (n == 15 * second)
                buffersAtTheEnd = straight->buffers;
        }
        // The largest second difference: a step of d in the sound adds d to it.
        const auto largestStep = [](const std::vector<float>& v, size_t from, size_t to) {
            double m = 0;
            for (size_t i = from + 2; i < to; ++i)
                m = std::max(m, double(std::abs(v[i] - 2 * v[i - 1] + v[i - 2])));
            return m;
        };
        const size_t second128 = size_t(second) * 128;
        for (size_t part = 0; part < 16; ++part) {
            const size_t from = part ? part * second128 - 2 : 256;   // after the fade-in
            EXPECT_LT(largestStep(ours, from, (part + 1) * second128),
                      largestStep(theirs, from, (part + 1) * second128) + 1e-3)
                << "second " << part;
        }
        EXPECT_EQ(buffersAtFirst, 0);
        EXPECT_EQ(straight->primings, 1);
        EXPECT_GT(straight->buffers, 0);
        EXPECT_EQ(straight->buffers, buffersAtTheEnd) << "the reading took over again";
    }
}

TEST(PLAudioTimeStretchRenderer, FeedFollowsTheRateWithoutDrift)
{
    // The kernel is primed from its preroll before the asset time and then fed |rate| frames per
    // output frame, resampled from the native rate and carrying the fraction, so the feed stays
    // on the native frames of the asset time however long it plays.
    struct Case {
        double nativeRate, rate, start;
    } cases[] = {{kRate, 0.7, 0.5}, {44100, 1.3, 0.5}, {44100, -0.45, 5.0}, {kRate, 2.5, 0.2}, {96000, -1.0, 5.0}};
    for (const Case& c : cases) {
        auto cache = trackCache(int64_t(6 * c.nativeRate), 1, c.nativeRate,
                                [](int64_t f, uint32_t) { return float(double(f) * 1e-3); });
        auto kernel = std::make_shared<RecordingKernel>();
        auto r = PLAudioTimeStretchRenderer::create(cache, c.nativeRate, 1, kernel);
        Device dev{*r, c.start};
        const int buffers = 150;
        dev.play(buffers, c.rate);
        const double step = (c.rate > 0 ? 1.0 : -1.0) * c.nativeRate / kRate;
        const double first = c.start * c.nativeRate - RecordingKernel::kPreroll * step;
        // The carried fraction may round to one frame either way, never more.
        const double feedFrames = RecordingKernel::kSeekFrames + buffers * kBlock * std::fabs(c.rate);
        ASSERT_NEAR(double(kernel->fed.size()), feedFrames, 1.0) << c.rate;
        for (size_t i = 0; i < kernel->fed.size(); ++i)
            ASSERT_NEAR(kernel->fed[i], (first + double(i) * step) * 1e-3, 1e-4) << c.rate << " feed frame " << i;
    }
}

TEST(PLAudioTimeStretchRenderer, RepeatedDeviceFramesComeBackUnchanged)
{
    // A device asking again for frames it had gets exactly those, then the audio that follows
    // them. Without a valid device time an asset time going back more than 2 ms says the same.
    struct Case {
        bool deviceTimeValid;
        uint32_t back;
    } cases[] = {{true, 64}, {true, 300}, {false, 128}};
    const Noise content(5 * 48000);
    auto cache = trackCache(5 * 48000, 1, kRate, std::cref(content));
    for (const Case& c : cases) {
        auto r = PLAudioTimeStretchRenderer::create(cache, kRate, 1, makeKernel(Kind::Spectral, 1));
        Device dev{*r, 0.5, 1000, c.deviceTimeValid};
        dev.play(4, 1.0);
        Out last(1, kBlock);
        dev.render(last, 1.0);
        dev.time -= c.back / kRate;
        dev.sampleTime -= c.back;
        Out again(1, kBlock);
        EXPECT_TRUE(dev.render(again, 1.0)) << c.back;
        for (uint32_t j = 0; j < c.back; ++j)
            ASSERT_EQ(again.planes[0][j], last.planes[0][kBlock - c.back + j]) << c.back << " frame " << j;
        const std::vector<float> after = dev.play(2, 1.0);
        const int64_t from = std::llround(0.5 * kRate) + 5 * kBlock - c.back;
        for (uint32_t j = 0; j < kBlock; ++j)
            ASSERT_NEAR(again.planes[0][j], content(from + j, 0), 2e-5) << c.back << " frame " << j;
        for (size_t j = 0; j < after.size(); ++j)
            ASSERT_NEAR(after[j], content(from + kBlock + int64_t(j), 0), 2e-5) << c.back << " frame " << j;
    }
}

TEST(PLAudioTimeStretchRenderer, ASkippedCycleIsRunThroughAndADoubledOneGoesStraightOn)
{
    // A cycle the device skipped: its sample time and the asset time move on together. The
    // kernel is not primed again (no fade): at rate 1 what follows is the track at its new place,
    // and the feed goes on over the skipped frames without a break. A doubled cycle reaches the
    // renderer as the next one with an asset time a little behind (its host time pulled by at
    // most 0.2 %): the sound goes straight on.
    struct Case {
        const char* name;
        Kind kind;
        int64_t gap;
        double behind = 0;   // frames the asset time lags
    } cases[] = {{"spectral, one buffer", Kind::Spectral, kBlock},
                 {"high quality, a part of one", Kind::SpectralHQ, 300},
                 {"overlap-add, four buffers", Kind::OverlapAdd, 4 * kBlock},
                 {"spectral, doubled", Kind::Spectral, 0, 0.002 * kBlock},
                 {"overlap-add, doubled", Kind::OverlapAdd, 0, 0.002 * kBlock}};
    const Noise content(5 * 48000);
    auto cache = trackCache(5 * 48000, 1, kRate, std::cref(content));
    for (const Case& c : cases) {
        auto r = PLAudioTimeStretchRenderer::create(cache, kRate, 1, makeKernel(c.kind, 1));
        Device dev{*r, 0.5};
        dev.play(4, 1.0);
        dev.time += (double(c.gap) - c.behind) / kRate;
        dev.sampleTime += c.gap;
        const std::vector<float> after = dev.play(3, 1.0);
        const int64_t from = std::llround(0.5 * kRate) + 4 * kBlock + c.gap;
        for (size_t j = 0; j < after.size(); ++j)
            ASSERT_NEAR(after[j], content(from + int64_t(j), 0), 2e-5) << c.name << " frame " << j;
    }
    for (double rate : {0.7, -1.3}) {
        auto cache = trackCache(int64_t(6 * kRate), 1, kRate, [](int64_t f, uint32_t) { return float(double(f) * 1e-3); });
        auto kernel = std::make_shared<RecordingKernel>();
        auto r = PLAudioTimeStretchRenderer::create(cache, kRate, 1, kernel);
        Device dev{*r, 3.0};
        dev.play(5, rate);
        dev.time += 2.0 * kBlock / kRate * rate;
        dev.sampleTime += 2 * kBlock;
        dev.play(5, rate);
        const double step = rate > 0 ? 1.0 : -1.0;
        const double first = 3.0 * kRate - RecordingKernel::kPreroll * step;
        ASSERT_NEAR(double(kernel->fed.size()), RecordingKernel::kSeekFrames + 12 * kBlock * std::fabs(rate), 1.0) << rate;
        for (size_t i = 0; i < kernel->fed.size(); ++i)
            ASSERT_NEAR(kernel->fed[i], (first + double(i) * step) * 1e-3, 1e-4) << rate << " feed frame " << i;
    }
    // A longer gap is a stall: the kernel starts afresh there, faded in.
    auto r = PLAudioTimeStretchRenderer::create(cache, kRate, 1, makeKernel(Kind::Spectral, 1));
    Device dev{*r, 0.5};
    dev.play(4, 1.0);
    dev.time += 5.0 * kBlock / kRate;
    dev.sampleTime += 5 * kBlock;
    Out out(1, kBlock);
    dev.render(out, 1.0);
    EXPECT_GT(std::fabs(out.planes[0][0] - content(std::llround(0.5 * kRate) + 9 * kBlock, 0)), 1e-3);
}

TEST(PLAudioTimeStretchRenderer, JumpsCrossfadeFromTheOldPosition)
{
    // Beyond 2 ms off the expected asset time the kernel is primed afresh there, and the old
    // position's continuation fades out under it (over the piece when shorter than 128 frames, as
    // after a loop wrap inside a buffer); within 2 ms playback just goes on.
    struct Case {
        const char* name;
        double jumpTo;   // seconds from the expected time
        uint32_t splitAt;   // the wrap's frame in the buffer, 0 for none
        bool crossfades;
    } cases[] = {{"seek forwards", 1.0, 0, true},
                 {"seek backwards", -0.4, 0, true},
                 {"loop wrap inside a buffer", -0.7, 420, true},
                 {"2.5 ms late", 0.0025, 0, true},
                 {"1 ms late", 0.001, 0, false},
                 {"1.5 ms early", -0.0015, 0, false}};
    const Noise content(5 * 48000);
    auto cache = trackCache(5 * 48000, 1, kRate, std::cref(content));
    for (const Case& c : cases) {
        auto r = PLAudioTimeStretchRenderer::create(cache, kRate, 1, makeKernel(Kind::Spectral, 1));
        Device dev{*r, 1.0};
        dev.play(6, 1.0);
        Out out(1, kBlock);
        if (c.splitAt)
            dev.render(out, 1.0, 1.0, 0, c.splitAt);
        const int64_t expected = std::llround(dev.time * kRate);
        dev.time += c.jumpTo;
        const int64_t target = std::llround(dev.time * kRate);
        r->resetRateRamp();
        EXPECT_TRUE(dev.render(out, 1.0, 1.0, c.splitAt)) << c.name;
        const uint32_t piece = kBlock - c.splitAt;
        const uint32_t fade = std::min(piece, 128u);
        for (uint32_t j = 0; j < piece; ++j) {
            const float got = out.planes[0][c.splitAt + j];
            const double want = !c.crossfades ? content(expected + j, 0)
                                : j < fade    ? fadeIn(j, fade) * content(target + j, 0) +
                                                 fadeOut(j, fade) * content(expected + j, 0)
                                              : content(target + j, 0);
            ASSERT_NEAR(got, want, 2e-5) << c.name << " frame " << j;
        }
    }
}

TEST(PLAudioTimeStretchRenderer, StopsFadeOutAndDirectionChangesCrossfade)
{
    // A stop plays 128 faded frames of the kernel on, then silence; the next start fades in from
    // silence. A reversal crossfades the old kernel (fed on from its read position) into one
    // primed to play backwards from the asset time asked for.
    const Noise content(5 * 48000);
    auto cache = trackCache(5 * 48000, 1, kRate, std::cref(content));
    for (const double stop : {0.0, 5e-5, -5e-5, std::nan("")}) {
        auto r = PLAudioTimeStretchRenderer::create(cache, kRate, 1, makeKernel(Kind::Spectral, 1));
        Device dev{*r, 1.0};
        dev.play(5, 1.0);
        const int64_t expected = std::llround(dev.time * kRate);
        Out out(1, kBlock, 9.0f);
        EXPECT_FALSE(dev.render(out, stop)) << stop;
        for (uint32_t j = 0; j < kBlock; ++j)
            ASSERT_NEAR(out.planes[0][j], j < 128 ? fadeOut(j, 128) * content(expected + j, 0) : 0.0, 2e-5)
                << stop << " frame " << j;
        EXPECT_FALSE(dev.render(out, stop)) << stop;
        EXPECT_EQ(maxAbs(out.planes[0], 0, kBlock), 0.0) << stop;
        dev.time = 2.0;
        EXPECT_TRUE(dev.render(out, 1.0)) << stop;
        for (uint32_t j = 0; j < kBlock; ++j)
            ASSERT_NEAR(out.planes[0][j], (j < 128 ? fadeIn(j, 128) : 1.0) * content(96000 + j, 0), 2e-5)
                << stop << " frame " << j;
    }

    auto r = PLAudioTimeStretchRenderer::create(cache, kRate, 1, makeKernel(Kind::Spectral, 1));
    Device dev{*r, 1.0};
    dev.play(5, 1.0);
    const int64_t turn = std::llround(dev.time * kRate);
    const std::vector<float> back = dev.play(3, -1.0);
    for (uint32_t j = 0; j < back.size(); ++j) {
        const double reversed = content(turn - j, 0);
        const double want = j < 128 ? fadeIn(j, 128) * reversed + fadeOut(j, 128) * content(turn + j, 0) : reversed;
        ASSERT_NEAR(back[j], want, 2e-5) << "frame " << j;
    }
}

TEST(PLAudioTimeStretchRenderer, KeepsPitchAndMapsTimeAtAnyRate)
{
    // A track that is silent until 1.5 s and a 441 Hz tone after (or the other way round when
    // played backwards), native at 48 or 44.1 kHz, on a 48 kHz device: the tone keeps its pitch and
    // level, and starts where the rate puts the asset time of its onset.
    struct Case {
        Kind kind;
        double nativeRate, rate, start;
    } cases[] = {{Kind::Spectral, kRate, 0.5, 1.0},      {Kind::Spectral, kRate, 2.0, 0.5},
                 {Kind::SpectralHQ, 44100, 0.5, 1.0},    {Kind::SpectralHQ, 44100, -2.0, 3.0},
                 {Kind::OverlapAdd, 44100, 2.0, 0.5},    {Kind::OverlapAdd, kRate, 0.5, 1.0},
                 {Kind::OverlapAdd, kRate, -0.5, 2.0},   {Kind::Spectral, 44100, 1.0, 1.0}};
    for (const Case& c : cases) {
        const int64_t onset = std::llround(1.5 * c.nativeRate);
        const bool forwards = c.rate > 0;
        auto cache = trackCache(int64_t(6 * c.nativeRate), 1, c.nativeRate, [&](int64_t f, uint32_t) {
            const bool tone = forwards ? f >= onset : f < onset;
            return tone ? float(0.5 * std::sin(2 * std::numbers::pi * 441 * double(f) / c.nativeRate)) : 0.0f;
        });
        auto r = PLAudioTimeStretchRenderer::create(cache, c.nativeRate, 1, makeKernel(c.kind, 1));
        Device dev{*r, c.start};
        const std::vector<float> out = dev.play(int(96000 / kBlock) + 40, c.rate);
        const double at = std::fabs(1.5 - c.start) / std::fabs(c.rate) * kRate;
        const std::vector<int64_t> starts = onsets(out, 0.25f, 1000);
        ASSERT_FALSE(starts.empty()) << c.rate;
        const double early = kOnsetSlack;
        EXPECT_LE(double(starts.front()), at + kOnsetSlack) << int(c.kind) << " " << c.rate;
        EXPECT_GE(double(starts.front()), at - early) << int(c.kind) << " " << c.rate;
        const double end = (forwards ? 6.0 - c.start : c.start) / std::fabs(c.rate) * kRate;
        const size_t from = size_t(at) + 4800, to = std::min(out.size(), size_t(end) - 4800);
        EXPECT_NEAR(frequency(out, from, to, kRate), 441, 441 * 0.01) << int(c.kind) << " " << c.rate;
        EXPECT_NEAR(rms(out, from, to), 0.5 / std::sqrt(2.0), 0.04) << int(c.kind) << " " << c.rate;
        EXPECT_LT(maxAbs(out, 0, to), 0.6) << int(c.kind) << " " << c.rate;
    }
}

TEST(PLAudioTimeStretchRenderer, PitchShiftReachesTheKernel)
{
    auto cache = trackCache(4 * 48000, 1, kRate, [](int64_t f, uint32_t) {
        return float(0.5 * std::sin(2 * std::numbers::pi * 300 * double(f) / kRate));
    });
    auto kernel = PLAudioSpectralKernel::create(1, kRate, true);
    auto* spectral = kernel.get();
    auto r = PLAudioTimeStretchRenderer::create(cache, kRate, 1, std::move(kernel));
    r->setPitchShiftCents(1200);
    Device dev{*r, 0.5};
    std::vector<float> out = dev.play(100, 0.8);
    EXPECT_DOUBLE_EQ(spectral->transposeFactor(), 2.0);
    EXPECT_NEAR(frequency(out, 9600, out.size(), kRate), 600, 6);
    // A change mid-play reaches the kernel at the next buffer.
    r->setPitchShiftCents(-1200);
    out = dev.play(100, 0.8);
    EXPECT_DOUBLE_EQ(spectral->transposeFactor(), 0.5);
    EXPECT_NEAR(frequency(out, 9600, out.size(), kRate), 150, 1.5);
    r->setPitchShiftCents(std::nan(""));
    dev.play(1, 0.8);
    EXPECT_DOUBLE_EQ(spectral->transposeFactor(), 1.0);

    // The overlap-add kernel cannot transpose: it is told but plays on untransposed, and the
    // setter says so once for that kernel (never the render thread, which only applies it).
    PLLogCapture log;
    auto ola = PLAudioTimeStretchRenderer::create(cache, kRate, 1, makeKernel(Kind::OverlapAdd, 1));
    ola->setPitchShiftCents(1e-9);
    ola->setPitchShiftCents(1200);
    Device olaDev{*ola, 0.5};
    out = olaDev.play(100, 0.8);
    ola->setPitchShiftCents(-1200);
    olaDev.play(10, 0.8);
    EXPECT_DOUBLE_EQ(static_cast<PLAudioOverlapAddKernel&>(*ola->kernel()).transposeFactor(), 0.5);
    EXPECT_NEAR(frequency(out, 9600, out.size(), kRate), 300, 3);
    EXPECT_TRUE(PLWaitFor([&] {
        return log.has("warn: pitch transpose (2.000) isn't supported by the time-domain kernel- rendering "
                       "un-transposed (setTransposeFactor)");
    }));
    EXPECT_EQ(log.count("pitch transpose"), 1);
}

TEST(PLAudioTimeStretchRenderer, ChannelsGainStrideAndMissingAudio)
{
    const Noise content(3 * 48000);
    auto stereo = trackCache(3 * 48000, 2, kRate, std::cref(content));

    // Channels beyond the renderer's are left alone, null ones skipped, the gain applies.
    {
        auto r = PLAudioTimeStretchRenderer::create(stereo, kRate, 2, makeKernel(Kind::Spectral, 2));
        Out out(4, kBlock, 7.0f);
        out.ptrs[1] = nullptr;
        Device dev{*r, 1.0};
        dev.render(out, 1.0);
        EXPECT_TRUE(dev.render(out, 1.0, 0.5));
        for (uint32_t j = 0; j < kBlock; ++j) {
            ASSERT_NEAR(out.planes[0][j], 0.5 * content(48000 + kBlock + j, 0), 2e-5) << j;
            ASSERT_EQ(out.planes[1][j], 7.0f) << j;
            ASSERT_EQ(out.planes[2][j], 7.0f) << j;
            ASSERT_EQ(out.planes[3][j], 7.0f) << j;
        }
    }
    // Interleaved output: every channel at its stride, the frames between untouched.
    {
        auto r = PLAudioTimeStretchRenderer::create(stereo, kRate, 2, makeKernel(Kind::Spectral, 2));
        std::vector<float> interleaved(3 * kBlock, 7.0f);
        float* ptrs[] = {interleaved.data(), interleaved.data() + 1};
        for (int b = 0; b < 2; ++b)
            r->renderFrames(kBlock, ptrs, 2, 3, 1.0 + b * kBlock / kRate, 1.0, kRate, 1.0, 0, false);
        for (uint32_t j = 0; j < kBlock; ++j) {
            ASSERT_NEAR(interleaved[3 * j], content(48000 + kBlock + j, 0), 2e-5) << j;
            ASSERT_NEAR(interleaved[3 * j + 1], content(48000 + kBlock + j, 1), 2e-5) << j;
            ASSERT_EQ(interleaved[3 * j + 2], 7.0f) << j;
        }
    }
    // Nothing decoded, silent segments and a track's start give silence and say so; a mono
    // segment read by a stereo renderer leaves the second channel silent.
    {
        auto silent = std::make_shared<PLAudioSampleCache>();
        silent->addSegment(PLAudioPCMSegment::createSilenceWithStartFrame(0, 65536));
        auto mono = trackCache(3 * 48000, 1, kRate, [](int64_t, uint32_t) { return 0.5f; });
        struct Case {
            const char* name;
            std::shared_ptr<PLAudioSampleCache> cache;
            double time;
            bool audio;
        } cases[] = {{"empty cache", std::make_shared<PLAudioSampleCache>(), 1.0, false},
                     {"silent segment", silent, 0.5, false},
                     {"before the track", stereo, -2.0, false},
                     {"mono segment", mono, 1.0, true}};
        for (const Case& c : cases) {
            auto r = PLAudioTimeStretchRenderer::create(c.cache, kRate, 2, makeKernel(Kind::OverlapAdd, 2));
            Device dev{*r, c.time};
            Out out(2, kBlock, 7.0f);
            dev.render(out, 1.0);
            EXPECT_EQ(dev.render(out, 1.0), c.audio) << c.name;
            EXPECT_NEAR(maxAbs(out.planes[0], 0, kBlock), c.audio ? 0.5 : 0.0, 1e-5) << c.name;
            EXPECT_EQ(maxAbs(out.planes[1], 0, kBlock), 0.0) << c.name;
        }
    }
}

TEST(PLAudioTimeStretchRenderer, OutlandishRatesAndTimesStayBounded)
{
    // Rates beyond the limit play at the limit (32 when the limit is not finite); asset times
    // that are not positions, and output rates no device has, give silence.
    const Noise content(3 * 48000);
    auto cache = trackCache(3 * 48000, 1, kRate, std::cref(content));
    struct Case {
        const char* name;
        double maxRate, rate, time;
        bool audio;
        double outputRate = kRate;
    } cases[] = {{"rate 1000", 32.0, 1000.0, 0.1, true},
                 {"rate -1000", 32.0, -1000.0, 2.9, true},
                 {"rate infinite", 32.0, std::numeric_limits<double>::infinity(), 0.1, true},
                 {"limit 2", 2.0, 4.0, 0.5, true},
                 {"NaN limit", std::nan(""), 1000.0, 0.5, true},
                 {"infinite limit", std::numeric_limits<double>::infinity(), 1000.0, 0.5, true},
                 {"time NaN", 32.0, 1.0, std::nan(""), false},
                 {"time 1e300", 32.0, 1.0, 1e300, false},
                 {"time -inf", 32.0, -1.0, -std::numeric_limits<double>::infinity(), false},
                 {"output at 1e-300 Hz", 32.0, 1.0, 0.5, false, 1e-300},
                 {"output at 1e12 Hz", 32.0, 1.0, 0.5, false, 1e12},
                 {"output at infinite Hz", 32.0, 1.0, 0.5, false, std::numeric_limits<double>::infinity()},
                 {"output at 8 kHz", 32.0, 1.0, 0.5, true, 8000}};
    for (const Case& c : cases) {
        for (Kind kind : {Kind::OverlapAdd, Kind::Spectral}) {
            auto r = PLAudioTimeStretchRenderer::create(cache, kRate, 1, makeKernel(kind, 1));
            r->setMaxRate(c.maxRate);
            Out out(1, kBlock, 7.0f);
            bool audio = false;
            for (int b = 0; b < 4; ++b) {
                audio = r->renderFrames(kBlock, out.ptrs.data(), 1, 1, c.time, c.rate, c.outputRate, 1.0, 0, false);
                for (uint32_t j = 0; j < kBlock; ++j)
                    ASSERT_TRUE(std::isfinite(out.planes[0][j]) && std::abs(out.planes[0][j]) < 4.0f)
                        << c.name << " frame " << j;
            }
            EXPECT_EQ(audio, c.audio) << c.name;
            if (!c.audio) {
                EXPECT_EQ(maxAbs(out.planes[0], 0, kBlock), 0.0) << c.name;
            }
        }
    }
}

TEST(PLAudioTimeStretchRenderer, OnsetsSoundWhenTheClockReachesThem)
{
    // Sounds from 1.5 s on, played from 0.5 s: each onset must sound when the asset time the
    // renderer is asked for reaches it (within 5 ms), whatever the kernel's window and hop: a click
    // or a burst after silence, and bursts every 250 ms over a steady tone (nothing but the kernel's
    // placement of its grains or frames decides where they sound).
    constexpr int64_t kFirst = 72000, kPeriod = 12000;
    struct Sound {
        const char* name;
        int64_t frames;
        double freq;   // 0: a flat click
        int count;
        float bed;   // amplitude of a 220 Hz tone under everything
    } sounds[] = {{"2 ms click", 96, 0, 1, 0}, {"30 ms 1 kHz burst", 1440, 1000, 1, 0},
                  {"30 ms bursts over a tone", 1440, 1000, 6, 0.1f}};
    for (const Sound& sound : sounds) {
        auto cache = trackCache(6 * 48000, 1, kRate, [&](int64_t f, uint32_t) {
            float v = sound.bed * float(std::sin(2 * std::numbers::pi * 220 * double(f) / kRate));
            const int64_t i = (f - kFirst) % kPeriod;
            if (f >= kFirst && f < kFirst + sound.count * kPeriod && i < sound.frames)
                v += sound.freq > 0 ? float(0.8 * std::sin(2 * std::numbers::pi * sound.freq * double(i) / kRate))
                                    : 0.8f;
            return v;
        });
        for (const Kind kind : {Kind::OverlapAdd, Kind::Spectral, Kind::SpectralHQ}) {
            for (const double rate : {0.5, 1.0, 2.0}) {
                SCOPED_TRACE(testing::Message() << sound.name << ", kernel " << int(kind) << ", rate " << rate);
                auto r = PLAudioTimeStretchRenderer::create(cache, kRate, 1, makeKernel(kind, 1));
                Device dev{*r, 0.5};
                const double last = double(kFirst + (sound.count - 1) * kPeriod) / kRate;
                const std::vector<float> out = dev.play(int((last + 0.1 - 0.5) / rate * kRate / kBlock), rate);
                const std::vector<int64_t> at = onsets(out, 0.45f, int64_t(0.05 / rate * kRate));
                ASSERT_EQ(at.size(), size_t(sound.count));
                for (int i = 0; i < sound.count; ++i) {
                    const double want = (double(kFirst + i * kPeriod) / kRate - 0.5) / rate * kRate;
                    EXPECT_NEAR(double(at[size_t(i)]), want, 0.005 * kRate)
                        << "onset " << i << ": " << (double(at[size_t(i)]) - want) / kRate * 1000 << " ms off";
                }
            }
        }
    }
}
