/*
 * Runs the limiter on generated signals and checks it in two ways: bit for bit against a plain
 * second implementation kept here, and by properties of the output such as delay, ceiling, ramp
 * and release. Processing is in place and late by the look-ahead, 64 frames at 48 kHz, so output
 * frame i is compared with input frame i - 64. Both implementations carry history from call to
 * call, so they must be fed the same pieces in the same order. The device-buffer tests add channel
 * maps, and the last one compares limiting while adding with limiting first and adding afterwards.
 */
#include "audio/PLAudioPeakLimiter.h"

#include "platform/audio/PLAudioPCMBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

std::vector<float> sine(size_t frames, float amplitude)
{
    std::vector<float> v(frames);
    for (size_t i = 0; i < frames; ++i)
        v[i] = amplitude * float(std::sin(2 * M_PI * 441.0 * double(i) / 48000.0));
    return v;
}

// The limiter written as plainly as possible: whole-signal arrays indexed by frame, nothing
// shifted or wrapped. Its per-buffer rules are the limiter's: buffers are taken in chunks of at
// most kMaxChunk; a chunk passes unchanged while nothing in it or in the look-ahead before it is
// over the ceiling and the gain is back at 1, and it leaves no peaks behind.
class ReferenceLimiter {
public:
    // The padding stands for silence before frame 0: L_ zero samples and peaks, and the L_ - 1
    // gains of 1 that the first average still needs. target_ lies slightly under the ceiling,
    // 0.9439056 for 0.944, which leaves room for rounding. a_ is the share of the missing gain won
    // back per frame: 48000 Hz and 0.005 s make 240 frames, so about 0.00416.
    ReferenceLimiter(uint32_t channels, uint32_t lookahead, float ceiling, double release, double rate)
        : L_(lookahead), ceiling_(ceiling), target_(0.9999f * ceiling),
          a_(float(1.0 - std::exp(-1.0 / (rate * release)))), x_(channels, std::vector<float>(lookahead, 0.0f)),
          p_(lookahead, 0.0f), e_(lookahead - 1, 1.0f)
    {
    }
    // Frame t of channel ch is x_[ch][t + L], its peak p_[t + L], its envelope e_[t + L - 1].
    void process(std::vector<std::vector<float>>& io, size_t from, size_t n)
    {
        // 5000 frames become chunks of 4096 and 904. The split affects the result, because the
        // choice between passing and limiting is made once per chunk.
        for (size_t done = 0; done < n;) {
            const size_t k = std::min<size_t>(PLAudioPeakLimiter::kMaxChunk, n - done);
            chunk(io, from + done, k);
            done += k;
        }
    }

private:
    // T must be the number of frames taken so far, since the push_back calls below append at index
    // T + L_. The whole chunk is copied into x_ before io is written, which is what allows working
    // in place.
    void chunk(std::vector<std::vector<float>>& io, size_t T, size_t n)
    {
        float M = 0;
        for (size_t ch = 0; ch < x_.size(); ++ch)
            for (size_t t = T; t < T + n; ++t) {
                float v = io[ch][t];
                // Done before M is taken, so an infinity counts as a sample exactly at the ceiling
                // and does not by itself make the chunk limit.
                if (!std::isfinite(v))
                    v = std::isnan(v) ? 0.0f : std::copysign(ceiling_, v);
                x_[ch].push_back(v);
                M = std::max(M, std::fabs(v));
            }
        // M covers the new frames and the three other conditions the history: no gain still
        // recovering, the last L_ peaks not over the ceiling, and the last L_ - 1 envelope values,
        // which the next average would reuse, all 1. A sample equal to the ceiling still passes.
        if (ePrev_ == 1.0f && sinceHot_ >= L_ && sinceDown_ >= L_ - 1 && M <= ceiling_) {
            for (size_t ch = 0; ch < x_.size(); ++ch)
                for (size_t t = T; t < T + n; ++t)
                    io[ch][t] = x_[ch][t];
            // With n below L_ the fill reaches back into earlier chunks: for n = 1 and L_ = 64 it
            // also clears 63 older peaks. They are not over the ceiling, but one between target_
            // and the ceiling would otherwise ask for gain in a later limiting chunk.
            p_.resize(T + n + L_, 0.0f);
            std::fill(p_.end() - L_, p_.end(), 0.0f);
            e_.resize(T + n + L_ - 1, 1.0f);
            sinceHot_ += n;
            sinceDown_ += n;
            return;
        }
        for (size_t t = T; t < T + n; ++t) {
            float peak = 0;
            for (const auto& x : x_)
                peak = std::max(peak, std::fabs(x[t + L_]));
            p_.push_back(peak);
            // The window has L_ + 1 peaks, from the frame leaving the delay now to the one just
            // arrived. With only L_ the leaving frame would no longer count, and the last envelope
            // value in its average could already be rising. The inner max keeps need at 1 for
            // peaks up to target_ and avoids dividing by zero in silence.
            const float need = target_ / std::max(target_, *std::max_element(p_.begin() + long(t), p_.begin() + long(t + L_ + 1)));
            float rise = ePrev_ + (1 - ePrev_) * a_;
            // An exponential approach would not reach 1 by itself, and the passing path needs
            // exactly 1. The first test catches steps lost to float rounding: with a_ near 0.00104
            // (192 kHz, 5 ms) they vanish at a shortfall of about 0.00003, before the 0.00001
            // limit applies.
            if (rise <= ePrev_ || 1 - rise < 1e-5f)
                rise = 1;
            // A drop takes effect at once while a rise is held to the release curve; the average
            // below turns the drop into a ramp.
            ePrev_ = std::min(need, rise);
            e_.push_back(ePrev_);
            // Counts the frames since the envelope was last under 1. The line after does the same
            // for peaks over the ceiling; a peak between target_ and the ceiling lowers the
            // envelope without resetting that second count.
            sinceDown_ = ePrev_ < 1 ? 0 : sinceDown_ + 1;
            sinceHot_ = peak > ceiling_ ? 0 : sinceHot_ + 1;
        }
        // Starts with the L_ - 1 envelope values before the chunk's first frame. Each step below
        // adds the newest value, averages L_ of them and drops the oldest.
        double sum = 0;
        for (size_t t = T; t + 1 < T + L_; ++t)
            sum += e_[t];
        for (size_t t = T; t < T + n; ++t) {
            sum += e_[t + L_ - 1];
            // For L_ = 64 and an envelope falling from 1 to 0.472, the first average is (63 +
            // 0.472) / 64, about 0.992. It falls by the same step each frame and reaches 0.472 on
            // the 64th, one frame before the peak leaves the delay.
            const float gain = float(sum / L_);
            sum -= e_[t];
            for (size_t ch = 0; ch < x_.size(); ++ch)
                io[ch][t] = std::clamp(x_[ch][t] * gain, -ceiling_, ceiling_);
        }
    }

    const size_t L_;
    const float ceiling_, target_, a_;
    std::vector<std::vector<float>> x_;
    std::vector<float> p_, e_;
    float ePrev_ = 1;
    // Starting high makes the silence before frame 0 count as long quiet, so the very first chunk
    // can pass unchanged. The counters are 64 bits wide, so adding to this start value does not
    // wrap.
    uint64_t sinceHot_ = std::numeric_limits<uint32_t>::max(), sinceDown_ = std::numeric_limits<uint32_t>::max();
};

} // namespace

TEST(PLAudioPeakLimiter, SameOutputAsAPlainReferenceInBuffersOfAnySize)
{
    // Stretches of a quiet tone, bursts over the ceiling, lone spikes, samples just under the
    // ceiling, infinities and NaN: the limiter's fast and limiting paths and their hand-overs.
    struct Case {
        const char* name;
        double rate;
        std::vector<uint32_t> buffers;   // taken in turn
        uint32_t stride;                 // 1: planar, 2: interleaved stereo
    };
    // The sizes are picked around the limits: 5000 and 4097 exceed one chunk and leave 904 and 1
    // frames over, while at 192 kHz the look-ahead of 256 reaches back over two whole 128-frame
    // buffers.
    const Case cases[] = {
        {"one frame at a time", 48000, {1}, 1},
        {"7 frames", 48000, {7}, 1},
        {"128 frames", 48000, {128}, 1},
        {"1024 frames", 48000, {1024}, 1},
        {"look-ahead of 256 longer than 128-frame buffers", 192000, {128}, 1},
        {"mixed sizes across chunks and blocks", 44100, {1, 1024, 7, 5000, 128, 63, 4097}, 1},
        {"interleaved, mixed sizes", 48000, {7, 128, 1024, 1}, 2},
    };
    const size_t frames = 24000;
    std::vector<std::vector<float>> in(2, std::vector<float>(frames));
    // Of the 16 stretches, 1, 4, 7, 10 and 13 are loud, 9 and 14 lie just under the ceiling and
    // the others are quiet. The second channel is inverted and softer, so the tone's gain is set
    // by the first channel and must be applied to both.
    for (size_t i = 0; i < frames; ++i) {
        const size_t stretch = i / 1500;
        const float level = stretch % 3 == 1 ? 1.6f : stretch % 5 == 4 ? 0.94f : 0.3f;
        in[0][i] = level * float(std::sin(2 * M_PI * 997.0 * double(i) / 48000.0));
        in[1][i] = -0.7f * in[0][i];
    }
    // Frame 3333 lies in a quiet stretch, so this spike arrives while the gain is still recovering
    // from the loud one before. The infinities and the NaN fall inside a loud stretch.
    in[0][3333] = 3.0f;
    in[1][3400] = 0.9439f;
    in[0][20001] = std::numeric_limits<float>::infinity();
    in[1][20002] = -std::numeric_limits<float>::infinity();
    in[0][20003] = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : cases) {
        auto limiter = PLAudioPeakLimiter::createWithChannelCount(2);
        // At 48 kHz this is a time constant of 240 frames. From a 1.6 peak the gain needs about
        // 2550 frames to return to 1, which fits the 3000 frames between loud stretches; the 0.03
        // s default would not.
        limiter->setReleaseSeconds(0.005);
        ReferenceLimiter reference(2, PLAudioPeakLimiter::lookaheadFramesForSampleRate(c.rate), limiter->ceiling(), 0.005, c.rate);
        std::vector<std::vector<float>> expected = in;
        std::vector<float> data(2 * frames);
        for (size_t i = 0; i < frames; ++i)
            for (size_t ch = 0; ch < 2; ++ch)
                data[c.stride == 1 ? ch * frames + i : i * 2 + ch] = in[ch][i];
        size_t done = 0;
        for (size_t k = 0; done < frames; ++k) {
            const size_t n = std::min<size_t>(c.buffers[k % c.buffers.size()], frames - done);
            float* planes[2];
            // Planar channels lie a whole signal apart; interleaved ones start one float apart and
            // advance by two per frame.
            for (size_t ch = 0; ch < 2; ++ch)
                planes[ch] = c.stride == 1 ? data.data() + ch * frames + done : data.data() + done * 2 + ch;
            limiter->processChannelData(planes, 2, c.stride, uint32_t(n), c.rate);
            reference.process(expected, done, n);
            done += n;
        }
        size_t differing = 0, first = frames;
        for (size_t i = 0; i < frames; ++i)
            for (size_t ch = 0; ch < 2; ++ch) {
                const float got = data[c.stride == 1 ? ch * frames + i : i * 2 + ch];
                // Comparing bytes also tells 0.0 from -0.0, which == would accept as equal.
                if (std::memcmp(&got, &expected[ch][i], sizeof got) != 0) {
                    ++differing;
                    first = std::min(first, i);
                }
            }
        EXPECT_EQ(differing, 0u) << c.name << ", first at frame " << first;
    }
}

TEST(PLAudioPeakLimiter, LookaheadFollowsTheRateWithinItsBounds)
{
    struct Case {
        double rate;
        uint32_t frames;
    };
    // 48000 / 750 is 64 and 8000 / 750 is 10.67, rounded to 11. 384000 would give 512 and is cut
    // to 256; 1000 would give 1 and is raised to 8.
    const Case cases[] = {
        {48000, 64}, {8000, 11}, {384000, 256}, {1000, 8}, {std::numeric_limits<double>::quiet_NaN(), 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PLAudioPeakLimiter::lookaheadFramesForSampleRate(c.rate), c.frames) << c.rate;
    EXPECT_EQ(PLAudioPeakLimiter::createWithChannelCount(0), nullptr);
    EXPECT_EQ(PLAudioPeakLimiter::createWithChannelCount(9), nullptr);
}

TEST(PLAudioPeakLimiter, DelaysByTheLookaheadAndKeepsPeaksUnderTheCeiling)
{
    struct Case {
        const char* name;
        float amplitude;
        bool enabled;
        bool identical;   // the delayed input comes out unchanged
        bool poisoned = false;   // +inf, -inf and NaN at frames 3000 to 3002
    };
    const Case cases[] = {
        {"quiet", 0.5f, true, true},
        {"loud", 1.0f, true, false},
        {"loud, disabled", 1.0f, false, true},
        {"quiet, with infinities and NaN", 0.5f, true, false, true},
    };
    for (const Case& c : cases) {
        auto limiter = PLAudioPeakLimiter::createWithChannelCount(2);
        limiter->setEnabled(c.enabled);
        std::vector<float> in = sine(9000, c.amplitude);
        if (c.poisoned) {
            in[3000] = std::numeric_limits<float>::infinity();
            in[3001] = -std::numeric_limits<float>::infinity();
            in[3002] = std::numeric_limits<float>::quiet_NaN();
        }
        std::vector<float> left = in, right = in;
        // Uneven pieces, across the 4096-frame chunking.
        for (size_t done = 0; done < in.size();) {
            const size_t n = std::min<size_t>(done % 2 ? 5000 : 480, in.size() - done);
            float* planes[2] = {left.data() + done, right.data() + done};
            limiter->processChannelData(planes, 2, 1, uint32_t(n), 48000);
            done += n;
        }
        // The delay line starts out silent, so the first 64 frames out are zeros in every case.
        for (size_t i = 0; i < 64; ++i)
            EXPECT_EQ(left[i], 0.0f) << c.name;
        float peak = 0;
        bool same = true;
        for (size_t i = 64; i < in.size(); ++i) {
            peak = std::max(peak, std::fabs(left[i]));
            // In the poisoned case this turns false at frame 3064, where the ceiling comes out for
            // an infinity, although the signal itself needs no gain.
            same = same && left[i] == in[i - 64] && right[i] == left[i];
        }
        EXPECT_EQ(same, c.identical) << c.name;
        if (c.poisoned) {
            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << c.name << " frame " << i;
            EXPECT_GT(left[3064], 0.9f) << "+inf comes out at the ceiling";
            EXPECT_LT(left[3065], -0.9f) << "-inf comes out at minus the ceiling";
            EXPECT_EQ(left[3066], 0.0f) << "NaN comes out as silence";
            EXPECT_EQ(left[2000], in[1936]) << "away from them the input passes unchanged";
        }
        if (c.enabled)
            EXPECT_LE(peak, 0.944f) << c.name;
        else
            EXPECT_EQ(peak, std::fabs(*std::min_element(in.begin(), in.end() - 64))) << c.name;
    }
}

TEST(PLAudioPeakLimiter, GainRampsDownBeforeTheFirstPeakAndRecoversToOne)
{
    auto limiter = PLAudioPeakLimiter::createWithChannelCount(1);
    // Silence-free quiet tone, one 2.0 spike at frame 1000, then the tone again.
    std::vector<float> in(48000, 0.25f);
    // The gain needed is 0.9439056 / 2, about 0.472. The ramp begins as soon as the spike arrives,
    // so output frame 1000 is the first one lowered and frame 999, checked below as 1064 - 65, is
    // still exact.
    in[1000] = 2.0f;
    std::vector<float> out = in;
    float* plane[1] = {out.data()};
    limiter->processChannelData(plane, 1, 1, uint32_t(out.size()), 48000);
    // The spike leaves at 1064 limited; the gain falls along the 64 frames before it.
    EXPECT_NEAR(out[1064], 0.944f * 0.9999f, 1e-4);
    // On the peak's own frame the gain alone must be down to the target: the ceiling's clamp
    // (0.944, within the tolerance above) would hide a look-ahead one frame short.
    EXPECT_FLOAT_EQ(out[1064] / in[1000], 0.944f * 0.9999f / 2.0f);
    EXPECT_LT(out[1064], 0.944f);
    EXPECT_LT(out[1063], 0.25f);
    EXPECT_EQ(out[1064 - 65], 0.25f);
    for (int i = 1064 - 63; i < 1064; ++i)
        EXPECT_LE(out[i], out[i - 1]) << i;
    // A 30 ms release: the gain's shortfall shrinks by 1/e every 1440 frames, and long after the
    // gain is back to exactly 1.
    const auto shortfall = [&](size_t i) { return 1.0 - double(out[i]) / 0.25; };
    // 200 frames after the spike the 64-frame average covers only the release, and an average of
    // an exponential decays at the same rate as the exponential. 1440 is 48000 * 0.03.
    EXPECT_NEAR(shortfall(1064 + 200 + 1440) / shortfall(1064 + 200), std::exp(-1.0), 0.005);
    EXPECT_EQ(out[47000], 0.25f);
}

TEST(PLAudioPeakLimiter, ResetAndRateChangeDropTheDelayedAudio)
{
    auto limiter = PLAudioPeakLimiter::createWithChannelCount(1);
    std::vector<float> a(100, 0.5f);
    float* plane[1] = {a.data()};
    limiter->processChannelData(plane, 1, 1, 100, 48000);
    // 64 frames of 0.5 are waiting in the delay at this point; without the reset they would be the
    // first thing to come out of the silent buffer.
    limiter->requestReset();
    std::vector<float> b(100, 0.0f);
    plane[0] = b.data();
    limiter->processChannelData(plane, 1, 1, 100, 48000);
    EXPECT_EQ(*std::max_element(b.begin(), b.end()), 0.0f);

    limiter->processChannelData(plane, 1, 1, 0, 48000);      // nothing to do
    limiter->processChannelData(nullptr, 1, 1, 100, 48000);  // nothing to do
    std::vector<float> c(100, 0.5f);
    plane[0] = c.data();
    limiter->processChannelData(plane, 1, 1, 100, 8000);
    EXPECT_EQ(limiter->lookaheadFrames(), 11u);
    EXPECT_EQ(c[10], 0.0f);
    // The new rate's look-ahead is 11 frames, so frames 0 to 10 are silent and the first new
    // sample appears at index 11.
    EXPECT_EQ(c[11], 0.5f);
}

TEST(PLAudioPeakLimiter, BurstSixDecibelsOverFullScaleStaysUnderTheCeiling)
{
    // A quiet tone, then 200 ms at +6 dBFS, then the tone again, at several rates and buffer sizes.
    struct Case {
        double rate;
        size_t buffer;
        float ceiling;
    };
    const Case cases[] = {{48000, 512, 0.944f}, {44100, 4800, 0.944f}, {96000, 333, 0.944f}, {48000, 4800, 0.5f}};
    // About 1.995, roughly twice the default ceiling. The tone around the burst, 0.3, stays below
    // even the 0.5 ceiling.
    const float burst = float(std::pow(10.0, 6.0 / 20.0));
    for (const Case& c : cases) {
        auto limiter = PLAudioPeakLimiter::createWithChannelCount(2);
        limiter->setCeiling(c.ceiling);
        const size_t frames = size_t(c.rate);
        const size_t from = frames / 4, to = from + frames / 5;
        std::vector<float> left(frames), right(frames);
        for (size_t i = 0; i < frames; ++i) {
            const float s = float(std::sin(2 * M_PI * 997.0 * double(i) / c.rate));
            left[i] = (i >= from && i < to ? burst : 0.3f) * s;
            // Opposite signs put a positive and a negative peak on the same frame, so both ends of
            // the range are checked.
            right[i] = -left[i];
        }
        for (size_t done = 0; done < frames; done += c.buffer) {
            float* planes[2] = {left.data() + done, right.data() + done};
            limiter->processChannelData(planes, 2, 1, uint32_t(std::min(c.buffer, frames - done)), c.rate);
        }
        float peak = 0;
        for (size_t i = 0; i < frames; ++i)
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        EXPECT_LE(peak, c.ceiling) << c.rate << " " << c.buffer;
        EXPECT_GT(peak, 0.9f * c.ceiling) << "the burst is limited, not muted";
    }
}

TEST(PLAudioPeakLimiter, DeviceBufferLimitsTheMappedChannelsOnce)
{
    const auto format = PLAudioPCMBuffer::standardFormat(48000, 4);
    const std::vector<float> loud = sine(2000, 1.5f);
    const auto fill = [&](PLAudioPCMBuffer& b, float scale) {
        b.setFrameLength(uint32_t(loud.size()));
        for (uint32_t c = 0; c < 4; ++c)
            for (size_t i = 0; i < loud.size(); ++i)
                b.floatChannelData()[c][i] = scale * loud[i];
    };
    // The same signal limited on its own, for comparison.
    std::vector<float> alone = loud;
    float* plane[1] = {alone.data()};
    // All device channels carry this same signal, so a gain shared by two of them equals the gain
    // of one channel alone, and exact equality can be asked for.
    PLAudioPeakLimiter::createWithChannelCount(1)->processChannelData(plane, 1, 1, uint32_t(alone.size()), 48000);

    struct Case {
        const char* name;
        PLAudioRoutingMap map;
        bool limited[4];
    };
    const Case cases[] = {
        {"channels 2 and 3", {2, {2, 3}}, {false, false, true, true}},
        {"both on channel 1", {2, {1, 1}}, {false, true, false, false}},
        {"past the device", {2, {0, 9}}, {true, false, false, false}},
    };
    // Channels outside the map must come back without even the delay. With both entries on channel
    // 1, a second pass would delay it by 128 frames instead of 64 and no longer match. Entry 9 has
    // no channel in a four-channel buffer and is skipped.
    for (const Case& c : cases) {
        auto limiter = PLAudioPeakLimiter::createWithChannelCount(2);
        auto buffer = PLAudioPCMBuffer::create(format, 2000);
        fill(*buffer, 1.0f);
        limiter->processDeviceBuffer(buffer.get(), &c.map);
        for (uint32_t ch = 0; ch < 4; ++ch) {
            const float* out = buffer->floatChannelData()[ch];
            bool asAlone = true, untouched = true;
            for (size_t i = 0; i < loud.size(); ++i) {
                asAlone = asAlone && out[i] == alone[i];
                untouched = untouched && out[i] == loud[i];
            }
            EXPECT_EQ(asAlone, c.limited[ch]) << c.name << " channel " << ch;
            EXPECT_EQ(untouched, !c.limited[ch]) << c.name << " channel " << ch;
        }
    }
}

TEST(PLAudioPeakLimiter, ChangedRoutingMapDropsTheDelayedAudio)
{
    auto limiter = PLAudioPeakLimiter::createWithChannelCount(2);
    auto buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 4), 256);
    buffer->setFrameLength(256);
    const auto fill = [&](float v) {
        for (uint32_t c = 0; c < 4; ++c)
            std::fill_n(buffer->floatChannelData()[c], 256, v);
    };
    const PLAudioRoutingMap front{2, {0, 1}}, back{2, {2, 3}};
    fill(0.5f);
    // Leaves 64 frames of 0.5 from channels 0 and 1 in the delay, which the changed map must
    // discard.
    limiter->processDeviceBuffer(buffer.get(), &front);
    fill(0.0f);
    limiter->processDeviceBuffer(buffer.get(), &back);
    for (uint32_t c = 2; c < 4; ++c)
        EXPECT_EQ(*std::max_element(buffer->floatChannelData()[c], buffer->floatChannelData()[c] + 256), 0.0f)
            << "the front pair's tail must not play on channel " << c;

    // The same map again keeps the delay line: the tail of the previous buffer comes out first.
    fill(0.5f);
    limiter->processDeviceBuffer(buffer.get(), &back);
    fill(0.0f);
    limiter->processDeviceBuffer(buffer.get(), &back);
    EXPECT_EQ(buffer->floatChannelData()[2][0], 0.5f);
    EXPECT_EQ(buffer->floatChannelData()[2][64], 0.0f);

    limiter->processDeviceBuffer(nullptr, &back);      // nothing to do
    limiter->processDeviceBuffer(buffer.get(), nullptr);
}

TEST(PLAudioPeakLimiter, AChannelLeftOutKeepsItsDelayedFramesUntilItIsBack)
{
    // While the second channel is missing, the first goes on quietly or is limited (and recovers);
    // back, the second plays its own last look-ahead first, then its new frames.
    const struct {
        const char* name;
        // 150 quiet buffers are 19200 frames, enough for the gain to return to 1 after the 1.5
        // peaks; otherwise the second channel's old frames would come out scaled. 20 buffers are
        // 2560 frames, more than two turns of the 1024-frame ring.
        int loudBuffers, quietBuffers;   // of the first channel meanwhile, in that order
    } cases[] = {{"quiet meanwhile", 0, 3}, {"limited meanwhile", 3, 150}, {"out past a ring's length", 0, 20}};
    constexpr uint32_t kFrames = 128;
    for (const auto& c : cases) {
        auto limiter = PLAudioPeakLimiter::createWithChannelCount(2);
        const uint32_t L = limiter->lookaheadFrames();
        std::vector<float> a(kFrames), b(kFrames);
        float* both[2] = {a.data(), b.data()};
        // A rising line gives each frame its own value, so a shifted or overwritten history shows
        // up. With a look-ahead of 64 the part still held is 0.065 to 0.128.
        for (uint32_t i = 0; i < kFrames; ++i)
            b[i] = 0.001f * float(i + 1);   // its tail: 0.001 * (kFrames - L + 1) ...
        std::fill(a.begin(), a.end(), 0.2f);
        limiter->processChannelData(both, 2, 1, kFrames, 48000);
        float* firstOnly[2] = {a.data(), nullptr};
        for (int k = 0; k < c.loudBuffers + c.quietBuffers; ++k) {
            std::fill(a.begin(), a.end(), k < c.loudBuffers ? 1.5f : 0.3f);
            limiter->processChannelData(firstOnly, 2, 1, kFrames, 48000);
        }
        std::fill(a.begin(), a.end(), 0.2f);
        std::fill(b.begin(), b.end(), 0.5f);
        limiter->processChannelData(both, 2, 1, kFrames, 48000);
        for (uint32_t i = 0; i < L; ++i)
            ASSERT_FLOAT_EQ(b[i], 0.001f * float(kFrames - L + 1 + i)) << c.name << ", frame " << i;
        EXPECT_FLOAT_EQ(b[L], 0.5f) << c.name;
    }
}

TEST(PLAudioPeakLimiter, AddingIntoADeviceBufferAddsWhatProcessingInPlaceLeaves)
{
    // The same device buffers through two limiters: one limits in place and the buffer is then
    // added, the other adds while it limits. The sums must match bit for bit, on the quiet path
    // and the limiting one, for mapped, unmapped and uncounted channels.
    struct Case {
        const char* name;
        PLAudioRoutingMap map;
        uint32_t intoCount;
        std::vector<uint32_t> buffers;
        bool enabled = true;
    };
    const Case cases[] = {
        {"front pair, 128 frames", {2, {0, 1}}, 4, {128}},
        {"back pair, mixed sizes", {2, {2, 3}}, 4, {1, 128, 7, 5000, 63, 1024}},
        {"both on one channel", {2, {1, 1}}, 4, {128, 300}},
        {"one past the device, fewer channels added", {2, {0, 9}}, 1, {128}},
        {"limiting off", {2, {0, 1}}, 4, {128, 64}, false},
    };
    const size_t frames = 24000;
    std::vector<std::vector<float>> in(4, std::vector<float>(frames));
    for (size_t i = 0; i < frames; ++i) {
        const size_t stretch = i / 1500;
        const float level = stretch % 3 == 1 ? 1.6f : stretch % 5 == 4 ? 0.94f : 0.3f;
        for (size_t ch = 0; ch < 4; ++ch)
            in[ch][i] = level * float(std::sin(2 * M_PI * (997.0 + 101.0 * double(ch)) * double(i) / 48000.0));
    }
    in[0][3333] = 3.0f;
    in[1][20001] = std::numeric_limits<float>::infinity();
    in[0][20003] = std::numeric_limits<float>::quiet_NaN();
    const auto format = PLAudioPCMBuffer::standardFormat(48000, 4);
    for (const Case& c : cases) {
        auto inPlace = PLAudioPeakLimiter::createWithChannelCount(2);
        auto adding = PLAudioPeakLimiter::createWithChannelCount(2);
        inPlace->setEnabled(c.enabled);
        adding->setEnabled(c.enabled);
        auto a = PLAudioPCMBuffer::create(format, 5000);
        auto b = PLAudioPCMBuffer::create(format, 5000);
        // What other stages left in the device's buffer before this one adds.
        std::vector<std::vector<float>> expected(4, std::vector<float>(frames)), got;
        for (size_t ch = 0; ch < 4; ++ch)
            for (size_t i = 0; i < frames; ++i)
                expected[ch][i] = 0.01f * float(ch + 1) * float(i % 7);
        got = expected;
        size_t done = 0;
        for (size_t k = 0; done < frames; ++k) {
            const uint32_t n = uint32_t(std::min<size_t>(c.buffers[k % c.buffers.size()], frames - done));
            // Both limiters need a fresh copy of the input, since the in-place one overwrites its
            // buffer and the other may leave its own limited.
            for (auto* buffer : {a.get(), b.get()}) {
                buffer->setFrameLength(n);
                for (uint32_t ch = 0; ch < 4; ++ch)
                    std::copy_n(in[ch].data() + done, n, buffer->floatChannelData()[ch]);
            }
            inPlace->processDeviceBuffer(a.get(), &c.map);
            for (uint32_t ch = 0; ch < c.intoCount; ++ch)
                for (uint32_t i = 0; i < n; ++i)
                    expected[ch][done + i] += a->floatChannelData()[ch][i];
            float* into[4];
            for (uint32_t ch = 0; ch < 4; ++ch)
                into[ch] = got[ch].data() + done;
            adding->processDeviceBufferAddingInto(b.get(), &c.map, into, c.intoCount);
            done += n;
        }
        // Channels from intoCount on are compared too: nothing was added to expected there, so
        // they must still hold their starting values.
        for (size_t ch = 0; ch < 4; ++ch) {
            size_t first = frames;
            for (size_t i = 0; i < frames && first == frames; ++i)
                if (std::memcmp(&got[ch][i], &expected[ch][i], sizeof(float)) != 0)
                    first = i;
            EXPECT_EQ(first, frames) << c.name << ": channel " << ch << " differs first at frame " << first;
        }
    }
}
