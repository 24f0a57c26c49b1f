#include "audio/LayerAudioMixer.h"

#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr double kStep = 0.0078125;   // 375 frames, exact in binary
constexpr uint32_t kStepFrames = 375;
constexpr int kLimiterDelay = 64;

// Stream position p carries (p + 1) / 2^17 in every channel, so the mix tells which position
// played at each output frame; 0 is silence.
float valueAt(uint64_t pos)
{
    return float(pos + 1) / 131072.0f;
}
double positionOf(float v)
{
    return double(v) * 131072.0 - 1.0;
}

class Recorder : public LayerAudioMixerDelegate {
public:
    void layerAudioMixer(LayerAudioMixer*, PLAudioPCMBuffer* buffer) override
    {
        for (uint32_t i = 0; i < buffer->frameLength(); ++i) {
            left.push_back(buffer->floatChannelData()[0][i]);
            right.push_back(buffer->floatChannelData()[1][i]);
        }
    }
    std::vector<float> left, right;
};

// One producer: buffers of `frames` stamped `period` apart (period > duration: its clock runs
// slow), carrying positions or a constant.
struct Stream {
    LayerAudioMixer::Key key = std::make_shared<MirxObject>();
    uint64_t pos = 0;
    double nextStamp = 0;
    uint32_t frames = kStepFrames;
    double period = kStep;
    float constant = 0;   // 0: positions
    bool silent = false;
};

struct MixerFixture : ::testing::Test {
    void SetUp() override
    {
        mixer = LayerAudioMixer::createWithFormat(PLAudioPCMBuffer::standardFormat(kRate, 2), [this] { return now; });
        ASSERT_NE(mixer, nullptr);
        recorder = std::make_shared<Recorder>();
        mixer->setDelegate(recorder);
        mixer->setLimiterEnabled(false);   // still delays by its look-ahead
    }
    void TearDown() override
    {
        if (mixer)
            mixer->prepareToBeDeleted();
    }

    bool write(Stream& s, uint32_t frames, double stamp)
    {
        auto buffer = PLAudioPCMBuffer::create(mixer->format(), std::max(frames, 1u));
        buffer->setFrameLength(frames);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                buffer->floatChannelData()[c][i] = s.silent ? 0.0f : s.constant != 0 ? s.constant : valueAt(s.pos + i);
        const bool ok = mixer->writeBuffer(buffer.get(), s.key, stamp);
        if (ok)
            s.pos += frames;
        return ok;
    }
    // Clock starts at `at`; every stream's first buffer is stamped there.
    void startAt(double at, std::vector<Stream*> streams)
    {
        std::vector<LayerAudioMixer::Key> keys;
        for (Stream* s : streams) {
            keys.push_back(s->key);
            s->nextStamp = at;
        }
        mixer->setMemberKeys(keys);
        mixer->start();
        now = at;
        mixer->tick();
        clockStart = at;
    }
    // Advances in 375-frame ticks; each buffer is written once its last frame has arrived.
    void run(double seconds, std::vector<Stream*> streams)
    {
        const double until = now + seconds;
        while (now < until) {
            now += kStep;
            for (Stream* s : streams)
                while (s->nextStamp + s->frames / kRate <= now + 1e-12) {
                    write(*s, s->frames, s->nextStamp);
                    s->nextStamp += s->period;
                }
            mixer->tick();
        }
    }
    // Output frame of mixer time t (after the limiter's delay).
    size_t frameAt(double t) const { return size_t(std::llround((t - clockStart) * kRate)) + kLimiterDelay; }
    size_t firstSound(size_t from = 0) const
    {
        for (size_t i = from; i < recorder->left.size(); ++i)
            if (recorder->left[i] != 0)
                return i;
        return SIZE_MAX;
    }
    LayerAudioMixerMemberStats member(const Stream& s)
    {
        LayerAudioMixerMemberStats st;
        EXPECT_TRUE(mixer->getStats(&st, s.key));
        return st;
    }

    double now = 0;
    double clockStart = 0;
    std::shared_ptr<LayerAudioMixer> mixer;
    std::shared_ptr<Recorder> recorder;
};

} // namespace

TEST(LayerAudioMixerFormat, FadeAndSpliceLengthsFollowTheRate)
{
    struct Case {
        double rate;
        uint32_t fade;
        int64_t maxSplice;
    };
    const Case cases[] = {
        {48000, 240, 7200}, {44100, 221, 6615}, {96000, 480, 7696}, {192000, 960, 7216},
    };
    for (const Case& c : cases) {
        auto mixer = LayerAudioMixer::createWithFormat(PLAudioPCMBuffer::standardFormat(c.rate, 2), [] { return 0.0; });
        ASSERT_NE(mixer, nullptr) << c.rate;
        EXPECT_EQ(mixer->fadeFrames(), c.fade) << c.rate;
        EXPECT_EQ(mixer->maxSpliceFrames(), c.maxSplice) << c.rate;
        EXPECT_TRUE(mixer->limiterEnabled());
        mixer->prepareToBeDeleted();
    }
}

TEST(LayerAudioMixerFormat, RefusesFormatsItCannotMix)
{
    PLAudioFormat interleaved = PLAudioPCMBuffer::standardFormat(48000, 2);
    interleaved.streamDescription.formatFlags = PLAudioStreamBasicDescription::kFlagIsFloat;
    PLAudioFormat integer = PLAudioPCMBuffer::standardFormat(48000, 2);
    integer.streamDescription.formatFlags = PLAudioStreamBasicDescription::kFlagIsSignedInteger
        | PLAudioStreamBasicDescription::kFlagIsNonInterleaved;
    const PLAudioFormat refused[] = {
        interleaved, integer, PLAudioPCMBuffer::standardFormat(0, 2), PLAudioPCMBuffer::standardFormat(48000, 0),
        PLAudioPCMBuffer::standardFormat(48000, 9), PLAudioPCMBuffer::standardFormat(2e6, 2),   // no room to splice
    };
    for (const PLAudioFormat& f : refused)
        EXPECT_EQ(LayerAudioMixer::createWithFormat(f), nullptr) << f.streamDescription.sampleRate;
    for (uint32_t channels : {1u, 8u}) {
        auto mixer = LayerAudioMixer::createWithFormat(PLAudioPCMBuffer::standardFormat(48000, channels));
        EXPECT_NE(mixer, nullptr) << channels;
        mixer->prepareToBeDeleted();
    }
}

TEST_F(MixerFixture, WritesAreRefusedWithoutAMemberInAnotherFormatOrWhenFull)
{
    Stream a;
    Stream stranger;
    mixer->setMemberKeys({a.key});
    EXPECT_FALSE(write(stranger, 10, 0));
    EXPECT_FALSE(mixer->writeBuffer(nullptr, a.key, 0));
    auto mono = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 1), 10);
    mono->setFrameLength(10);
    EXPECT_FALSE(mixer->writeBuffer(mono.get(), a.key, 0));
    EXPECT_TRUE(write(a, 0, 0));
    EXPECT_FALSE(write(a, 10, std::nan("")));
    EXPECT_FALSE(write(a, 10, HUGE_VAL));

    // 57,344 frames fit (in two buffers); one more frame does not.
    EXPECT_TRUE(write(a, 57000, 0));
    EXPECT_TRUE(write(a, 344, 0));
    EXPECT_FALSE(write(a, 1, 0));
    // 1024 unread headers at most.
    Stream b;
    mixer->setMemberKeys({a.key, b.key});
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(write(b, 1, 0)) << i;
    EXPECT_FALSE(write(b, 1, 0));
    mixer->start();
    mixer->tick();
    EXPECT_EQ(mixer->stats().refusedWrites, 2u);
}

TEST_F(MixerFixture, EachBufferPlaysTheTargetDelayAfterItsTimeStamp)
{
    // The first tick starts the clock and makes nothing; a stream then plays 30 ms after its
    // stamps, with every position in order.
    Stream a;
    startAt(10.0, {&a});
    EXPECT_TRUE(recorder->left.empty());
    run(0.5, {&a});
    const size_t first = firstSound();
    EXPECT_EQ(first, frameAt(10.0 + 0.03));
    bool inOrder = true;
    for (size_t i = first; i < first + 20000; ++i)
        inOrder = inOrder && positionOf(recorder->left[i]) == double(i - first) && recorder->right[i] == recorder->left[i];
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(mixer->stats().targetDelay, 0.03);
    EXPECT_EQ(member(a).state, 2);
    EXPECT_TRUE(member(a).isReference);
    EXPECT_EQ(mixer->stats().splices, 0u);
    EXPECT_NEAR(double(mixer->stats().framesDelivered), 0.5 * kRate, 2);
}

TEST_F(MixerFixture, TargetDelayCoversTheLongestBurst)
{
    struct Case {
        const char* name;
        uint32_t frames;
        double period;   // between stamps; 0: bursts of four buffers sharing one stamp
        double delay;
    };
    const Case cases[] = {
        {"10 ms buffers", 480, 0.01, 0.03},
        {"2048-frame buffers", 2048, 2048 / kRate, 1.5 * 2048 / kRate},
        {"four 480-frame buffers per stamp", 480, 0, 0.06},
        {"0.2 s buffers", 9600, 0.2, 0.15},
    };
    for (const Case& c : cases) {
        SetUp();
        Stream a;
        a.frames = c.frames;
        a.period = c.period > 0 ? c.period : 4 * 480 / kRate;
        startAt(5.0, {&a});
        if (c.period > 0) {
            run(1.0, {&a});
        } else {
            for (int burst = 0; burst < 20; ++burst) {
                for (int i = 0; i < 4; ++i)
                    write(a, 480, a.nextStamp);
                a.nextStamp += a.period;
                now += a.period;
                mixer->tick();
            }
        }
        EXPECT_NEAR(mixer->stats().targetDelay, c.delay, 1e-9) << c.name;
        TearDown();
    }
}

TEST_F(MixerFixture, ARaisedTargetDelayRepeatsOrPausesThePlayingMember)
{
    // A second member's 2048-frame buffer raises the delay from 30 to 64 ms: the playing member is
    // 34 ms (1632 frames) early. With that much played since it started it repeats 1632 frames
    // under a crossfade; with less it fades out, falls silent for 1632 frames and fades back in.
    struct Case {
        const char* name;
        double playedBeforeRaise;
        bool pauses;
    };
    const Case cases[] = {
        {"long played: repeat", 0.25, false},
        {"just started: pause", 0.0234375, true},
    };
    for (const Case& c : cases) {
        SetUp();
        Stream a, b;
        b.silent = true;
        startAt(1.0, {&a, &b});
        run(0.03 + c.playedBeforeRaise, {&a});
        ASSERT_EQ(member(a).state, 2) << c.name;
        const size_t raisedAt = recorder->left.size() + kLimiterDelay;   // first frame of the next tick
        write(b, 2048, now - 2048 / kRate);
        run(0.3, {&a});
        EXPECT_NEAR(mixer->stats().targetDelay, 0.064, 1e-9) << c.name;
        EXPECT_EQ(mixer->stats().splices, 1u) << c.name;

        const auto& out = recorder->left;
        const double before = positionOf(out[raisedAt - 1]);
        if (c.pauses) {
            // The fade-out: 240 frames of falling level, then exactly 1632 silent frames.
            EXPECT_GT(out[raisedAt + 239], 0.0f) << c.name;
            EXPECT_LT(out[raisedAt + 239], out[raisedAt]) << c.name;
            size_t silent = 0;
            for (size_t i = raisedAt + 240; out[i] == 0; ++i)
                ++silent;
            EXPECT_EQ(silent, 1632u) << c.name;
            // It resumes where the fade-out ended, fading in.
            const size_t back = raisedAt + 240 + 1632;
            EXPECT_LT(out[back], valueAt(uint64_t(before) + 241) * 0.01f) << c.name;
            EXPECT_EQ(positionOf(out[back + 240]), before + 1 + 240 + 240) << c.name;
        } else {
            // After the 240-frame crossfade it plays 1632 frames back on its time line.
            EXPECT_EQ(positionOf(out[raisedAt + 240]), before + 1 + 240 - 1632) << c.name;
            EXPECT_EQ(positionOf(out[raisedAt + 1000]), before + 1 + 1000 - 1632) << c.name;
            // The crossfade is a smooth walk from one position to the other (its half-frame ends
            // aside).
            for (size_t i = raisedAt + 1; i < raisedAt + 240; ++i)
                EXPECT_NEAR(positionOf(out[i]) - positionOf(out[i - 1]), 1.0 - 1632.0 / 240, 0.05) << c.name << i;
        }
        TearDown();
    }
}

TEST_F(MixerFixture, DriftBeyondTenMillisecondsIsSplicedForward)
{
    // Stamps that step back by 12 ms (the audio now plays late) are caught up by one forward
    // splice under a crossfade; a step of 8 ms is left to the trim.
    struct Case {
        const char* name;
        double step;
        uint64_t splices;
    };
    const Case cases[] = {
        {"12 ms late", 0.012, 1},
        {"8 ms late", 0.008, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        Stream a;
        startAt(1.0, {&a});
        run(0.5, {&a});
        a.nextStamp -= c.step;
        const size_t from = recorder->left.size();
        run(3.0, {&a});
        EXPECT_EQ(mixer->stats().splices, c.splices) << c.name;
        EXPECT_EQ(mixer->stats().dryRuns, 0u) << c.name;
        // Jumps of the played position, other than a step of one frame.
        double skipped = 0;
        for (size_t i = from; i < recorder->left.size(); ++i)
            skipped += positionOf(recorder->left[i]) - positionOf(recorder->left[i - 1]) - 1;
        if (c.splices)
            EXPECT_GE(skipped, 0.010 * kRate) << c.name;
        else
            EXPECT_NEAR(skipped, 0, 1e-3) << c.name;
        EXPECT_LT(std::fabs(member(a).error), 0.010) << c.name;
    }
}

TEST_F(MixerFixture, TrimFollowsTheReferenceWithinItsBounds)
{
    struct Case {
        const char* name;
        double clock;   // the stream's rate against the mixer's clock
        double trimSign;
    };
    const Case cases[] = {
        {"stream fast by 0.1 %", 1 / 1.001, 1},
        {"stream slow by 0.1 %", 1.001, -1},
        {"stream slow by 0.02 %", 1.0002, -1},
    };
    for (const Case& c : cases) {
        SetUp();
        Stream a;
        a.period = kStep * c.clock;
        startAt(1.0, {&a});
        double largest = 0;
        for (int i = 0; i < 800; ++i) {
            run(kStep, {&a});
            largest = std::max(largest, std::fabs(mixer->stats().trim));
        }
        EXPECT_LE(largest, 0.0005) << c.name;
        EXPECT_GT(mixer->stats().trim * c.trimSign, 0) << c.name;
        // The reference leaves: the trim decays with a 5 s time constant.
        const double left = mixer->stats().trim;
        mixer->setMemberKeys({});
        run(0.5, {});
        run(5.0, {});
        EXPECT_NEAR(mixer->stats().trim, left * std::exp(-5.0), std::fabs(left) * 0.15) << c.name;
        TearDown();
    }
}

TEST_F(MixerFixture, MembersAreSummedAtUnityGain)
{
    Stream a, b, c;
    a.constant = 0.125f;
    b.constant = 0.25f;
    c.constant = 0.0625f;
    startAt(1.0, {&a, &b, &c});
    run(0.5, {&a, &b, &c});
    const size_t at = frameAt(1.0 + 0.03) + 2000;
    EXPECT_EQ(recorder->left[at], 0.4375f);
    EXPECT_EQ(recorder->right[at], 0.4375f);
    EXPECT_EQ(mixer->stats().memberCount, 3u);
    EXPECT_EQ(mixer->stats().playingCount, 3u);
}

TEST_F(MixerFixture, AMemberThatLeavesPlaysOutAndRetires)
{
    Stream a, b;
    a.constant = 0.125f;
    b.constant = 0.25f;
    startAt(1.0, {&a, &b});
    run(0.5, {&a, &b});
    // b leaves with 30 ms buffered, and its writes stop at once.
    mixer->setMemberKeys({a.key});
    const size_t leftAt = recorder->left.size() + kLimiterDelay;
    EXPECT_FALSE(write(b, 10, now));
    LayerAudioMixerMemberStats st;
    EXPECT_FALSE(mixer->getStats(&st, b.key));
    run(0.2, {&a});
    const auto& out = recorder->left;
    EXPECT_EQ(out[leftAt], 0.375f);
    EXPECT_EQ(out[leftAt + 1300], 0.375f);    // still playing out
    EXPECT_EQ(out[leftAt + 2000], 0.125f);    // drained
    EXPECT_EQ(mixer->stats().memberCount, 1u);
    EXPECT_EQ(mixer->stats().dryRuns, 0u);     // running dry while leaving is not a dry run
    EXPECT_EQ(mixer->stats().playingCount, 1u);
}

TEST_F(MixerFixture, AKeyGivenBackBeforeItsMemberDrainedPlaysOnWithoutAGap)
{
    Stream a;
    startAt(1.0, {&a});
    run(0.5, {&a});
    mixer->setMemberKeys({});
    run(kStep, {});
    mixer->setMemberKeys({a.key});
    run(0.5, {&a});
    const size_t first = firstSound();
    bool inOrder = true;
    for (size_t i = first; i < recorder->left.size(); ++i)
        inOrder = inOrder && positionOf(recorder->left[i]) == double(i - first);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(member(a).state, 2);
    EXPECT_EQ(mixer->stats().dryRuns, 0u);
}

TEST_F(MixerFixture, RunningDryCountsAndReanchors)
{
    Stream a;
    startAt(1.0, {&a});
    run(0.3, {&a});
    run(0.1, {});   // nothing arrives
    EXPECT_EQ(mixer->stats().dryRuns, 1u);
    EXPECT_EQ(member(a).state, 0);
    // New audio anchors afresh: it plays 30 ms after its own stamp.
    const size_t silentFrom = recorder->left.size();
    a.nextStamp = now;
    const double stamp = now;
    run(0.2, {&a});
    EXPECT_EQ(firstSound(silentFrom), frameAt(stamp + 0.03));
    EXPECT_EQ(member(a).state, 2);
}

TEST_F(MixerFixture, ALateTickResyncsAndStopStartBeginsAfresh)
{
    Stream a, b;
    a.frames = 2048;
    a.period = 2048 / kRate;
    b.silent = true;
    startAt(1.0, {&a, &b});
    run(0.5, {&a});
    ASSERT_GT(mixer->stats().targetDelay, 0.06);

    // More than a second between ticks: every member is reset and no audio is made.
    const uint64_t delivered = mixer->stats().framesDelivered;
    now += 1.5;
    mixer->tick();
    EXPECT_EQ(mixer->stats().resyncs, 1u);
    EXPECT_EQ(mixer->stats().framesDelivered, delivered);
    EXPECT_EQ(member(a).state, 0);

    // Stopped, nothing renders; started again, the target delay and the trim begin anew.
    mixer->stop();
    EXPECT_FALSE(mixer->running());
    now += kStep;
    mixer->tick();
    EXPECT_EQ(mixer->stats().framesDelivered, delivered);
    mixer->start();
    mixer->tick();
    EXPECT_EQ(mixer->stats().targetDelay, 0.03);
    EXPECT_EQ(mixer->stats().trim, 0.0);
    EXPECT_EQ(member(a).state, 0);
}

TEST_F(MixerFixture, NothingIsMixedOrAcceptedAfterTeardown)
{
    Stream a;
    startAt(1.0, {&a});
    run(0.2, {&a});
    mixer->prepareToBeDeleted();
    mixer->tick();
    const size_t made = recorder->left.size();
    EXPECT_FALSE(write(a, 100, now));
    mixer->setMemberKeys({a.key});
    mixer->start();
    EXPECT_FALSE(mixer->running());
    now += kStep;
    mixer->tick();
    EXPECT_EQ(recorder->left.size(), made);
    EXPECT_EQ(mixer->delegate(), nullptr);
}

TEST(LayerAudioMixerTimer, RealClockMixerStartsAndStopsItsTimer)
{
    // The timer's own pace is not checked here (no timed tests); only that it starts, stops and
    // tears down cleanly with writes going on.
    auto mixer = LayerAudioMixer::createWithFormat(PLAudioPCMBuffer::standardFormat(48000, 2));
    ASSERT_NE(mixer, nullptr);
    auto key = std::make_shared<MirxObject>();
    mixer->setMemberKeys({key});
    mixer->start();
    EXPECT_TRUE(mixer->running());
    auto buffer = PLAudioPCMBuffer::create(mixer->format(), 480);
    buffer->setFrameLength(480);
    EXPECT_TRUE(mixer->writeBuffer(buffer.get(), key, PLAudioTime::hostTimeNow()));
    mixer->stop();
    EXPECT_FALSE(mixer->running());
    mixer->prepareToBeDeleted();
}
