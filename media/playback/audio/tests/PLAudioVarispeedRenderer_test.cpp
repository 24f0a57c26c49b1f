/*
 * Checks varispeed playback by feeding a renderer synthetic audio and reading its output back as
 * gains or playhead positions. A renderer test builds segments, puts them in a sample cache,
 * creates a renderer on that cache and then renders buffers in order. The order matters, because
 * the renderer keeps its playhead between calls and judges a buffer against where the last one
 * ended. A constant segment makes the gain visible, a ramp makes the read position visible.
 * Position checks on a first buffer look past its 128-frame fade-in. The filter and the vinyl
 * response are tested directly on plain arrays.
 */
#include "media/playback/audio/PLAudioVarispeedRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {

constexpr double kRate = 48000.0;

// The value function gets the absolute frame, start + j, so two adjacent segments made with the
// same function join without a step.
std::shared_ptr<PLAudioPCMSegment> makeSegment(int64_t start, uint32_t frames, uint32_t channels,
                                               const std::function<float(int64_t frame, uint32_t channel)>& value)
{
    auto pcm = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(kRate, channels), frames);
    pcm->setFrameLength(frames);
    for (uint32_t c = 0; c < channels; ++c)
        for (uint32_t j = 0; j < frames; ++j)
            pcm->floatChannelData()[c][j] = value(start + j, c);
    return PLAudioPCMSegment::createWithStartFrame(start, pcm);
}

// Each frame holds its own position (scaled), so the output shows where the playhead read.
float position(int64_t frame, uint32_t) { return float(frame) * 1e-3f; }
float one(int64_t, uint32_t) { return 1.0f; }

std::shared_ptr<PLAudioSampleCache> cacheWith(std::initializer_list<std::shared_ptr<PLAudioPCMSegment>> segments)
{
    auto cache = std::make_shared<PLAudioSampleCache>();
    for (const auto& s : segments)
        cache->addSegment(s);
    return cache;
}

// Planar output whose ptrs point into its own planes. A copy would keep pointing at the planes of
// the original, so pass it by reference. A non-zero fill shows whether the renderer wrote or
// cleared a sample.
struct Out {
    explicit Out(uint32_t channels, uint32_t frames, float fill = 0.0f) : planes(channels, std::vector<float>(frames, fill))
    {
        for (auto& p : planes)
            ptrs.push_back(p.data());
    }
    std::vector<std::vector<float>> planes;
    std::vector<float*> ptrs;
};

// Renders one planar buffer (stride 1) at output rate kRate. The device sample time is passed as 0
// with its flag false; the tests about device gaps call renderFrames themselves with the flag
// true.
bool render(PLAudioVarispeedRenderer& r, Out& out, double assetTime, double rate, double gain = 1.0)
{
    return r.renderFrames(uint32_t(out.planes[0].size()), out.ptrs.data(), uint32_t(out.ptrs.size()), 1, assetTime,
                          rate, kRate, gain, 0, false);
}

// Expected fade-in gain, a quarter sine over 128 frames: j = 0 gives sin(pi/256), about 0.012, and
// j = 127 gives sin(pi/2) = 1. Fade-outs are checked against the matching cosine.
float fadeIn(uint32_t j) { return float(std::sin(double(j + 1) * std::numbers::pi / 256.0)); }

} // namespace

TEST(PLAudioVarispeedRenderer, CreateRejectsBadArguments)
{
    auto cache = std::make_shared<PLAudioSampleCache>();
    EXPECT_EQ(PLAudioVarispeedRenderer::create(nullptr, kRate, 2), nullptr);
    EXPECT_EQ(PLAudioVarispeedRenderer::create(cache, 0.0, 2), nullptr);
    EXPECT_EQ(PLAudioVarispeedRenderer::create(cache, kRate, 0), nullptr);
    // Nine channels are one too many; the next call shows that eight are still accepted.
    EXPECT_EQ(PLAudioVarispeedRenderer::create(cache, kRate, 9), nullptr);
    auto r = PLAudioVarispeedRenderer::create(cache, kRate, 8);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->maxRate(), 32.0);
    EXPECT_FALSE(r->vinylResponse());
    Out out(1, 16);
    EXPECT_FALSE(r->renderFrames(16, out.ptrs.data(), 1, 0, 0, 1, kRate, 1, 0, false)); // stride 0
    EXPECT_FALSE(r->renderFrames(16, out.ptrs.data(), 1, 1, 0, 1, 0.0, 1, 0, false));   // no output rate
}

TEST(PLAudioVarispeedRenderer, FirstBufferFadesIn)
{
    // The 64-frame buffer is shorter than the fade. The ramp is not squeezed to fit: its last
    // frame, j = 63, expects sin(pi/4), about 0.707, and not 1.
    for (uint32_t frames : {512u, 64u}) {
        auto r = PLAudioVarispeedRenderer::create(cacheWith({makeSegment(0, 65536, 1, one)}), kRate, 1);
        Out out(1, frames);
        EXPECT_TRUE(render(*r, out, 0.1, 1.0));
        for (uint32_t j = 0; j < frames; ++j)
            EXPECT_NEAR(out.planes[0][j], j < 128 ? fadeIn(j) : 1.0f, 1e-5) << frames << " frames, j " << j;
        // After resetPlayhead the next buffer fades in again.
        r->resetPlayhead();
        EXPECT_TRUE(render(*r, out, 0.2, 1.0));
        EXPECT_NEAR(out.planes[0][0], fadeIn(0), 1e-5);
    }
}

TEST(PLAudioVarispeedRenderer, IncrementFollowsRateAndClamps)
{
    // The expected step is rate * nativeRate / output rate, limited to maxRate in both directions.
    // A 24000 Hz renderer at rate 1 advances 24000 / 48000 = 0.5 frames per output frame, and rate
    // 8 with a limit of 4 advances 4.
    struct Case { double rate; double nativeRate; double maxRate; double expectedStep; } cases[] = {
        {1.0, kRate, 32.0, 1.0},   {2.0, kRate, 32.0, 2.0}, {-1.0, kRate, 32.0, -1.0}, {100.0, kRate, 32.0, 32.0},
        {-100.0, kRate, 32.0, -32.0}, {1.0, 24000.0, 32.0, 0.5}, {8.0, kRate, 4.0, 4.0},
    };
    for (const auto& c : cases) {
        auto r = PLAudioVarispeedRenderer::create(cacheWith({makeSegment(0, 131072, 1, position)}), c.nativeRate, 1);
        r->setMaxRate(c.maxRate);
        Out out(1, 256);
        // Dividing by the native rate makes every case start at source frame 50000. Even at 32
        // frames per step the 256 frames span only 255 * 32 = 8160, well inside the segment on
        // either side.
        render(*r, out, 50000.0 / c.nativeRate, c.rate);
        for (uint32_t j = 200; j < 256; ++j)
            EXPECT_NEAR(out.planes[0][j] - out.planes[0][j - 1], c.expectedStep * 1e-3, 2e-5) << "rate " << c.rate;
        // Checks the absolute position at the first frame after the fade, as the differences above
        // would also pass with a constant offset. At rate 32 it is 50000 + 128 * 32 = 54096, which
        // reads as 54.096.
        EXPECT_NEAR(out.planes[0][128], (50000.0 + 128 * c.expectedStep) * 1e-3, 1e-3) << "rate " << c.rate;
    }
}

TEST(PLAudioVarispeedRenderer, JumpsCrossfadeSmallOffsetsSlew)
{
    const uint32_t n = 512;
    // Offsets between the playhead and the requested time, in frames. 24 frames are 0.5 ms and get
    // absorbed, 96 frames are 2 ms and count as a jump.
    struct Case { double offsetFrames; bool crossfades; } cases[] = {{24.0, false}, {-24.0, false}, {96.0, true}};
    for (const auto& c : cases) {
        auto r = PLAudioVarispeedRenderer::create(cacheWith({makeSegment(0, 131072, 1, position)}), kRate, 1);
        Out out(1, n);
        const double start = 10000.0;
        render(*r, out, start / kRate, 1.0);
        // Where the playhead stands after the first buffer: 10000 + 512 = 10512.
        const double continued = start + n;
        const double target = continued + c.offsetFrames;
        render(*r, out, target / kRate, 1.0);
        if (c.crossfades) {
            const double old = continued * 1e-3, fresh = target * 1e-3;
            // The old position fades out by cosine while the new one fades in by sine. With 10.512
            // and 10.608 the first frame is about 10.511 + 0.130 = 10.641, a sum no single read
            // position near the playhead would give.
            EXPECT_NEAR(out.planes[0][0], old * std::cos(std::numbers::pi / 256) + fresh * fadeIn(0), 1e-3);
            EXPECT_NEAR(out.planes[0][300], (target + 300) * 1e-3, 1e-4);
        } else {
            // No jump: the buffer continues and drifts toward the target by at most 0.5 % per frame.
            EXPECT_NEAR(out.planes[0][0], continued * 1e-3, 1e-4) << c.offsetFrames;
            // Drift is the last frame's position, in frames, minus where rate 1 alone would have
            // put it (10512 + 511 = 11023). The limit is 0.005 * 511 = 2.555 plus 0.1 of slack, so
            // a 24-frame offset takes several buffers to close.
            const double drift = out.planes[0][n - 1] * 1e3 - (continued + (n - 1));
            EXPECT_LE(std::fabs(drift), 0.005 * (n - 1) + 0.1) << c.offsetFrames;
            // The product is positive only if the drift goes the same way as the offset, for the
            // late and the early target alike.
            EXPECT_GT(drift * c.offsetFrames, 0.0) << c.offsetFrames;
        }
    }
}

TEST(PLAudioVarispeedRenderer, StopFadesOut)
{
    for (bool vinyl : {false, true}) {
        auto r = PLAudioVarispeedRenderer::create(cacheWith({makeSegment(0, 131072, 1, one)}), kRate, 1);
        r->setVinylResponse(vinyl);
        Out out(1, 1024);
        render(*r, out, 1.0, 1.0);
        render(*r, out, 1.0 + 1024 / kRate, 1.0);
        const bool found = render(*r, out, 1.0 + 2048 / kRate, 0.0);
        // A reference, so after the last render below s shows the new buffer and not the stopped
        // one.
        const auto& s = out.planes[0];
        if (!vinyl) {
            // The stop buffer returns false although its first 128 frames still carry the
            // fade-out, so the return value alone does not mean that the buffer is silent.
            EXPECT_FALSE(found);
            EXPECT_NEAR(s[0], std::cos(std::numbers::pi / 256), 1e-4);
            EXPECT_GT(s[64], 0.3f);
            for (uint32_t j = 128; j < 1024; ++j)
                ASSERT_EQ(s[j], 0.0f) << j;
        } else {
            // The rate ramps down to 0 across the buffer and its last 128 frames fade out.
            EXPECT_TRUE(found);
            EXPECT_GT(s[400], 0.1f);
            EXPECT_NEAR(s[1023], 0.0f, 1e-3);
        }
        // The stop dropped the playhead: the next start fades in.
        render(*r, out, 2.0, 1.0);
        // Had the playhead survived the stop, the constant 1.0 input would come out at about full
        // level here; a fresh fade-in starts near 0.012.
        EXPECT_LT(std::fabs(s[0]), 0.1f);
    }
}

TEST(PLAudioVarispeedRenderer, ChannelMapping)
{
    // A mono segment feeds both channels of a stereo renderer; the third requested channel is cleared.
    auto r = PLAudioVarispeedRenderer::create(cacheWith({makeSegment(0, 65536, 1, position)}), kRate, 2);
    // Filled with 7 so that the third plane passes only if the renderer really writes zeros to it.
    Out out(3, 256, 7.0f);
    EXPECT_TRUE(render(*r, out, 0.5, 1.0));
    for (uint32_t j = 0; j < 256; ++j) {
        ASSERT_EQ(out.planes[0][j], out.planes[1][j]) << j;
        ASSERT_EQ(out.planes[2][j], 0.0f) << j;
    }
    EXPECT_NEAR(out.planes[0][200], (24000 + 200) * 1e-3, 1e-4);

    // Interleaved output (stride 2) of a stereo segment keeps each channel in its own slot.
    auto stereo = PLAudioVarispeedRenderer::create(
        cacheWith({makeSegment(0, 65536, 2, [](int64_t f, uint32_t c) { return c == 0 ? float(f) * 1e-3f : -1.0f; })}),
        kRate, 2);
    std::vector<float> interleaved(512, 5.0f);
    // Both pointers lead into the same array, one sample apart; with stride 2 the left channel
    // lands on even and the right on odd indices.
    float* ptrs[2] = {interleaved.data(), interleaved.data() + 1};
    EXPECT_TRUE(stereo->renderFrames(256, ptrs, 2, 2, 0.5, 1.0, kRate, 0.5, 0, false));
    // Gain 0.5 applies to both channels: frame 24200 reads 24.2 and comes out as 12.1, the
    // constant -1 as -0.5.
    EXPECT_NEAR(interleaved[2 * 200], 0.5 * (24000 + 200) * 1e-3, 1e-4);
    EXPECT_NEAR(interleaved[2 * 200 + 1], -0.5, 1e-6);
}

TEST(PLAudioVarispeedRenderer, MissingAudioIsSilent)
{
    // All 512 frames of each case stay outside sounding audio: 70000 lies between the end of the
    // first segment (65536) and the start of the silent one (131072), 140000 inside the silent
    // one.
    struct Case { const char* name; double assetFrame; } cases[] = {
        {"before the track", -5000.0},
        {"not decoded", 70000.0},
        {"silent segment", 140000.0},
    };
    auto cache = cacheWith({makeSegment(0, 65536, 1, one),
                            PLAudioPCMSegment::createSilenceWithStartFrame(131072, 65536)});
    for (const auto& c : cases) {
        auto r = PLAudioVarispeedRenderer::create(cache, kRate, 1);
        Out out(1, 512, 3.0f);
        // A cached segment of silence returns false just like audio that is absent, and in both
        // cases the old buffer content (3.0) must be overwritten with zeros.
        EXPECT_FALSE(render(*r, out, c.assetFrame / kRate, 1.0)) << c.name;
        for (float s : out.planes[0])
            ASSERT_EQ(s, 0.0f) << c.name;
    }
}

TEST(PLAudioVarispeedRenderer, DeviceGapMovesPlayhead)
{
    auto r = PLAudioVarispeedRenderer::create(cacheWith({makeSegment(0, 131072, 1, position)}), kRate, 1);
    Out out(1, 256);
    // The device times run from 1000 to 1255, so without a gap the next buffer would start at
    // 1256. It starts at 1356 and the asset time moves on by the same 100 frames.
    r->renderFrames(256, out.ptrs.data(), 1, 1, 10000 / kRate, 1.0, kRate, 1.0, 1000, true);
    // The device skipped 100 frames and the asset time says so too: no jump, no crossfade.
    r->renderFrames(256, out.ptrs.data(), 1, 1, 10356 / kRate, 1.0, kRate, 1.0, 1356, true);
    // A crossfade from 10256 would read about 10.382 here instead of 10.356. By asset time alone
    // such a distance is a jump, since 96 frames already crossfade.
    EXPECT_NEAR(out.planes[0][0], 10356 * 1e-3, 1e-4);
    EXPECT_NEAR(out.planes[0][255], (10356 + 255) * 1e-3, 1e-4);
}

TEST(PLAudioVarispeedRenderer, ASkippedOrDoubledCycleKeepsTheSineWhole)
{
    // A 440 Hz sine played in cycles of 256 frames, the device's sample times and the asset time
    // moving on together. Across every cycle's edge x[n] = 2cos(w)x[n-1] - x[n-2] holds; over a
    // gap the skipped frames are the recurrence's own (the playhead moved on by them, no
    // crossfade). A doubled cycle reaches the renderer as the next cycle with an asset time a
    // little behind (its host time pulled by at most 0.2 %): the slew takes it, no crossfade.
    constexpr uint32_t kFrames = 256;
    const double w = 2 * std::numbers::pi * 440 / kRate;
    auto r = PLAudioVarispeedRenderer::create(
        cacheWith({makeSegment(0, 131072, 1, [&](int64_t f, uint32_t) { return float(0.5 * std::sin(w * double(f))); })}), kRate,
        1);
    // The cases run in order on one renderer, each continuing from the one before, so their order
    // is part of the test.
    struct Case {
        const char* what;
        int64_t gap;            // frames the device went past before this cycle
        double assetBehind;     // frames the asset time lags
    } cases[] = {{"steady", 0, 0}, {"one cycle skipped", kFrames, 0}, {"a part of one skipped", 100, 0},
                 {"four skipped", 4 * kFrames, 0}, {"doubled", 0, 0.002 * kFrames}, {"steady after", 0, 0}};
    std::vector<float> heard;   // by device frame, the skipped ones extrapolated
    int64_t device = 5000, asset = 20000;
    Out out(1, kFrames);
    // The first cycle fades in and is not checked against the recurrence; its last two samples,
    // which seed the next check, are past the fade.
    r->renderFrames(kFrames, out.ptrs.data(), 1, 1, double(asset) / kRate, 1.0, kRate, 1.0, device, true);
    heard.assign(out.planes[0].begin(), out.planes[0].end());
    device += kFrames, asset += kFrames;
    for (const Case& c : cases) {
        for (int64_t k = 0; k < c.gap; ++k)
            heard.push_back(float(2 * std::cos(w) * heard.end()[-1] - heard.end()[-2]));
        device += c.gap, asset += c.gap;
        // Only this call sees the lag. In the doubled case it is 0.002 * 256 = 0.512 frames, while
        // asset itself moves on by full cycles, so the following case asks for the undelayed time
        // again.
        r->renderFrames(kFrames, out.ptrs.data(), 1, 1, (double(asset) - c.assetBehind) / kRate, 1.0, kRate, 1.0, device, true);
        const size_t from = heard.size();
        heard.insert(heard.end(), out.planes[0].begin(), out.planes[0].end());
        // The first two of the eight frames reach back over the edge, where a phase step or a fade
        // would break the recurrence.
        for (size_t n = from; n < from + 8; ++n)
            ASSERT_NEAR(heard[n], 2 * std::cos(w) * heard[n - 1] - heard[n - 2], 1e-3) << c.what << ", frame " << n - from;
        device += kFrames, asset += kFrames;
    }
}

TEST(PLAudioOnePoleFilter, CoefficientsAndHistory)
{
    EXPECT_EQ(PLAudioOnePoleFilter::create(0), nullptr);
    EXPECT_EQ(PLAudioOnePoleFilter::create(9), nullptr);
    EXPECT_EQ(PLAudioOnePoleFilter::gainForCutoff(1000, 0), 0.0);
    // A quarter of the sample rate gives 1, the value of tan(pi * 12000 / 48000).
    EXPECT_NEAR(PLAudioOnePoleFilter::gainForCutoff(12000, 48000), 1.0, 1e-12);

    auto f = PLAudioOnePoleFilter::create(2);
    // Two extra samples lie in front of the pointer handed to the filter, so the 64 processed
    // frames are indices 2 to 65.
    std::vector<float> in(66, 0.0f), out(66, 0.0f);
    for (size_t i = 2; i < in.size(); ++i)
        in[i] = float(i % 7) - 3.0f;
    f->processChannel(1, in.data() + 2, out.data() + 2, 64);
    for (size_t i = 2; i < in.size(); ++i)
        ASSERT_FLOAT_EQ(out[i], in[i]) << "starts as a pass-through";

    // A low-pass passes DC once settled, and processing in two halves equals one pass.
    f->setLowPassWithGain(PLAudioOnePoleFilter::gainForCutoff(100, 48000));
    std::vector<float> dc(4098, 1.0f), whole(4098), halves(4098);
    f->reset();
    f->processChannel(0, dc.data() + 2, whole.data() + 2, 4096);
    f->reset();
    f->processChannel(0, dc.data() + 2, halves.data() + 2, 2048);
    // This half has to continue from the history the first call left. Starting afresh would repeat
    // the settling at frame 2048 and differ from the single pass.
    f->processChannel(0, dc.data() + 2050, halves.data() + 2050, 2048);
    for (size_t i = 2; i < 4098; ++i)
        ASSERT_FLOAT_EQ(halves[i], whole[i]) << i;
    EXPECT_NEAR(whole[4097], 1.0f, 1e-3);
}

TEST(PLAudioVinylResponse, SettingsAndTransparency)
{
    EXPECT_EQ(PLAudioVinylResponse::create(0), nullptr);
    auto v = PLAudioVinylResponse::create(1);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->isIdle());
    // Values below 1 or not finite leave the speed at 1.4, while 1.0 itself is accepted.
    struct SpeedCase { double value; double expected; } speeds[] = {
        {0.5, 1.4}, {NAN, 1.4}, {INFINITY, 1.4}, {2.0, 2.0}, {1.0, 1.0}};
    for (const auto& c : speeds) {
        v->setMaxSpeed(c.value);
        EXPECT_EQ(v->maxSpeed(), c.expected) << c.value;
    }
    // Step lengths from 1 to 4096 are accepted; 0 and 4097, just outside, leave it at 64.
    struct StepCase { uint64_t value; uint64_t expected; } steps[] = {{0, 64}, {4097, 64}, {1, 1}, {4096, 4096}};
    for (const auto& c : steps) {
        v->setCoefficientStepFrames(c.value);
        EXPECT_EQ(v->coefficientStepFrames(), c.expected) << c.value;
    }

    std::vector<float> sine(8192), data;
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = float(std::sin(double(i) * 2.0 * std::numbers::pi * 3000.0 / kRate));
    float* ptr = nullptr;

    // Off: untouched.
    data = sine;
    // Assigning a vector can move its storage, so the pointer is taken again after each copy.
    ptr = data.data();
    v->processChannelData(&ptr, 1, 1, 8192, 3.0, kRate);
    EXPECT_EQ(data, sine);
    EXPECT_TRUE(v->isIdle());

    // On at unit speed: the shelves cancel, the audio is unchanged.
    v->setEnabled(true);
    v->reset();
    data = sine;
    ptr = data.data();
    v->processChannelData(&ptr, 1, 1, 8192, 1.0, kRate);
    // Being idle depends on the effect being on and not on whether it changes the sound: here it
    // is busy although the output equals the input.
    EXPECT_FALSE(v->isIdle());
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_NEAR(data[i], sine[i], 1e-3) << i;

    // Standing still it mutes once the amount is full.
    data = sine;
    ptr = data.data();
    v->reset();
    v->processChannelData(&ptr, 1, 1, 8192, 0.0, kRate);
    for (size_t i = 1000; i < data.size(); ++i)
        ASSERT_EQ(data[i], 0.0f) << i;

    // Turned off again it fades the effect out over 20 ms and goes idle.
    v->setEnabled(false);
    data = sine;
    ptr = data.data();
    // 20 ms are 960 frames at 48000 Hz, so this one call of 8192 frames is long enough to finish
    // the fade.
    v->processChannelData(&ptr, 1, 1, 8192, 1.0, kRate);
    EXPECT_TRUE(v->isIdle());
}

TEST(PLAudioVarispeedRenderer, ReadsAcrossSegmentsAndStopsAtTrackStart)
{
    auto cache = cacheWith({makeSegment(0, 65536, 1, position), makeSegment(65536, 65536, 1, position)});
    // The first two cases cross the segment edge at j = 300, one forwards and one backwards. The
    // third reaches frame 0 at j = 200 and has to stay silent from there on.
    struct Case { double startFrame; double rate; } cases[] = {{65536 - 300, 1.0}, {65536 + 300, -1.0}, {200, -1.0}};
    for (const auto& c : cases) {
        auto r = PLAudioVarispeedRenderer::create(cache, kRate, 1);
        Out out(1, 600);
        render(*r, out, c.startFrame / kRate, c.rate);
        for (uint32_t j = 128; j < 600; ++j) {
            const double frame = c.startFrame + c.rate * j;
            const double expected = frame < 0 ? 0.0 : frame * 1e-3;
            // Frame 0 borders on silence, so a tiny rounding of the position matters more there;
            // the tolerance is one whole frame instead of a tenth.
            ASSERT_NEAR(out.planes[0][j], expected, frame > -1 && frame < 1 ? 1e-3 : 1e-4) << c.startFrame << " j " << j;
        }
    }
}
