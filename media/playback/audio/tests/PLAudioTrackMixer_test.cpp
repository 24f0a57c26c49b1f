/*
 * GoogleTest cases that drive PLAudioTrackMixer through fake sources and check both the samples it
 * writes and the calls it passes on. A Rig builds a mixer over FakeTracks, gives it an output
 * format and hands out prefilled output buffers. The test then renders through the mixer and reads
 * the result back, or inspects what each fake recorded. Each track has its own constant level, so
 * a wrong sum, channel or skipped track shows up as a wrong number. The Rig keeps its own
 * references to the tracks, so their records can still be read after the mixer is gone.
 */
#include "media/playback/audio/PLAudioTrackMixer.h"

#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Writes its level into every channel it is asked for (routed: the whole output, as a real
// source does through its routing; unrouted: the scratch's mix channels, channel c gets level + c).
struct FakeTrack : PLAudioMixerSource {
    explicit FakeTrack(float level, bool renders = true) : level(level), renders(renders) {}

    bool fill(PLAudioPCMBuffer& b, bool unrouted)
    {
        // A failing track leaves the buffer as it found it, so whatever the test then reads there
        // was put there by the mixer or by the prefill.
        if (!renders)
            return false;
        for (uint32_t c = 0; c < b.channelCount(); ++c)
            for (uint32_t j = 0; j < b.frameLength(); ++j)
                b.floatChannelData()[c][j] = level + (unrouted ? float(c) : 0.0f);
        return true;
    }
    bool renderAudioToBuffer(PLAudioPCMBuffer& b, const PLAudioTime* t) override
    {
        // A null time is stored as a default PLAudioTime, so the list still grows by one entry per
        // call.
        routedTimes.push_back(t ? *t : PLAudioTime());
        return fill(b, false);
    }
    bool renderAudioToBuffer(PLAudioPCMBuffer& b, double s, double) override
    {
        assetTimes.push_back(s);
        return fill(b, false);
    }
    bool renderUnroutedToBuffer(PLAudioPCMBuffer& b, const PLAudioTime* t) override
    {
        unroutedBuffers.push_back(&b);
        unroutedTimes.push_back(t ? *t : PLAudioTime());
        return fill(b, true);
    }
    bool renderUnroutedToBuffer(PLAudioPCMBuffer& b, double s, double) override
    {
        // The address is kept to identify the scratch buffer, which lets a test tell reuse from
        // replacement.
        unroutedBuffers.push_back(&b);
        assetTimes.push_back(s);
        return fill(b, true);
    }
    void transportDidSetRate(double r, PLTime, PLTime) override { rate = r; }
    void flushAudio() override { ++flushes; }
    // Differs from the 48000 that Rig sets by default, so a test can tell a source's native rate
    // from the mixer's output rate.
    std::optional<PLAudioFormat> nativeAudioFormat() const override { return PLAudioPCMBuffer::standardFormat(44100, 2); }
    std::optional<PLAudioFormat> audioOutputFormat() const override { return outputFormat; }
    void setAudioOutputFormat(const std::optional<PLAudioFormat>& f) override { outputFormat = f; }
    std::shared_ptr<const PLAudioOutputRouting> audioOutputRouting() const override { return routing; }
    void setAudioOutputRouting(std::shared_ptr<const PLAudioOutputRouting> r) override { routing = std::move(r); }
    int64_t audioPitchMode() const override { return pitchMode; }
    void setAudioPitchMode(int64_t m) override { pitchMode = m; }
    double audioPitchShiftCents() const override { return cents; }
    void setAudioPitchShiftCents(double c) override { cents = c; }
    std::shared_ptr<PLPlaybackClock> transportClock() const override { return nullptr; }
    // Counts the call and drops the clock, so passing null still registers.
    void setTransportClock(std::shared_ptr<PLPlaybackClock>) override { ++clocks; }
    void preloadAroundTimeInSeconds(double s) override { preloaded = s; }
    void beginAudioDecodingIfNeeded() override { ++begins; }
    void setAudioCacheBudgetBytes(int64_t b, int64_t) override { budget = b; }
    void setColdSeekContinuationEnabled(bool e) override { continuation = e; }
    void setScratchVinylResponse(bool on) override { vinyl = on; }
    void setVolume(double v) override { volume = v; }
    double durationInSeconds() const override { return duration; }
    void prepareToBeDeleted() override { ++teardowns; }

    float level;
    bool renders;
    double duration = 0;
    // Starts at a value the tests never set through the mixer, so a pushed volume is
    // distinguishable from none.
    double volume = -1;
    double rate = 0;
    double preloaded = -1;
    double cents = 0;
    int64_t pitchMode = 0;
    int64_t budget = 0;
    // Starts true because the forwarding test sends false; a default of false would pass without
    // any call.
    bool continuation = true;
    bool vinyl = false;
    int flushes = 0, begins = 0, clocks = 0, teardowns = 0;
    std::optional<PLAudioFormat> outputFormat;
    std::shared_ptr<const PLAudioOutputRouting> routing;
    // Non-owning pointers: reading through one is valid only while the mixer still holds that
    // buffer.
    std::vector<PLAudioPCMBuffer*> unroutedBuffers;
    std::vector<PLAudioTime> routedTimes, unroutedTimes;
    // Filled by both explicit-time overloads, routed and unrouted, in call order.
    std::vector<double> assetTimes;
};

struct Rig {
    explicit Rig(std::vector<std::shared_ptr<FakeTrack>> ts, double rate = 48000) : tracks(std::move(ts))
    {
        QList<std::shared_ptr<PLAudioMixerSource>> sources;
        QList<int32_t> ids;
        for (size_t i = 0; i < tracks.size(); ++i) {
            sources.append(tracks[i]);
            // Track IDs start at 1, so tracks[i] answers to ID i + 1 in every test.
            ids.append(int32_t(i + 1));
        }
        mixer = PLAudioTrackMixer::create(sources, ids);
        mixer->setAudioOutputFormat(PLAudioPCMBuffer::standardFormat(rate, 2));
    }
    // Prefills with 9.0, a value that no expected mix produces, so samples left untouched can be
    // told from samples cleared to zero.
    std::shared_ptr<PLAudioPCMBuffer> output(uint32_t frames, uint32_t channels = 2, double rate = 48000, float fill = 9.0f)
    {
        auto b = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(rate, channels), frames);
        // The fakes and expectChannel loop over frameLength, so it has to be set for samples to be
        // written and compared.
        b->setFrameLength(frames);
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t j = 0; j < frames; ++j)
                b->floatChannelData()[c][j] = fill;
        return b;
    }
    std::vector<std::shared_ptr<FakeTrack>> tracks;
    std::shared_ptr<PLAudioTrackMixer> mixer;
};

// A failed ASSERT leaves only this helper, so one channel reports its first bad frame and the
// calling test goes on to its next check.
void expectChannel(const PLAudioPCMBuffer& b, uint32_t channel, float value)
{
    for (uint32_t j = 0; j < b.frameLength(); ++j)
        ASSERT_FLOAT_EQ(b.floatChannelData()[channel][j], value) << "channel " << channel << " frame " << j;
}

}   // namespace

TEST(PLAudioTrackMixer, refusesEmptyOrMismatchedLists)
{
    auto t = std::make_shared<FakeTrack>(1.0f);
    // Creation answers null for empty lists, for too few or too many IDs, and for a null source
    // among the sources.
    EXPECT_EQ(PLAudioTrackMixer::create({}, {}), nullptr);
    EXPECT_EQ(PLAudioTrackMixer::create({t}, {}), nullptr);
    EXPECT_EQ(PLAudioTrackMixer::create({t}, {1, 2}), nullptr);
    EXPECT_EQ(PLAudioTrackMixer::create({nullptr}, {1}), nullptr);
    EXPECT_NE(PLAudioTrackMixer::create({t}, {1}), nullptr);
}

TEST(PLAudioTrackMixer, mixesTheEnabledTracksOntoTheirDeviceChannels)
{
    struct Case {
        const char* name;
        std::vector<float> levels;        // one per track
        std::vector<bool> renders;
        std::vector<bool> enabled;
        // For levels 0.25 and 0.5, left is 0.25 + 0.5 = 0.75 and right is 0.25 + (0.5 + 1) = 1.75.
        // With three tracks, right is 0.25 + 1.5 + 2.0 = 3.75. An expected 9.0 means the output
        // was not touched, as when a lone track fails; when two tracks both fail, zeros are
        // expected instead.
        float left, right;                // the output after one block
        // Silence alone does not decide this: no enabled tracks counts as success, while enabled
        // tracks that all fail give false.
        bool result;
    };
    // Unrouted channel c of a track carries level + c; the first track fills both channels with its level.
    const Case cases[] = {
        {"one track is its routed render", {0.25f}, {true}, {true}, 0.25f, 0.25f, true},
        {"one failing track answers false", {0.25f}, {false}, {true}, 9.0f, 9.0f, false},
        {"two tracks add", {0.25f, 0.5f}, {true, true}, {true, true}, 0.75f, 1.75f, true},
        {"first failing: the second into zeros", {0.25f, 0.5f}, {false, true}, {true, true}, 0.5f, 1.5f, true},
        {"all failing: zeros and false", {0.25f, 0.5f}, {false, false}, {true, true}, 0.0f, 0.0f, false},
        {"a disabled first track: the second renders routed", {0.25f, 0.5f}, {true, true}, {false, true}, 0.5f, 0.5f, true},
        {"none enabled: zeros and true", {0.25f, 0.5f}, {true, true}, {false, false}, 0.0f, 0.0f, true},
        {"three tracks", {0.25f, 0.5f, 1.0f}, {true, true, true}, {true, true, true}, 1.75f, 3.75f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<FakeTrack>> tracks;
        for (size_t i = 0; i < c.levels.size(); ++i)
            tracks.push_back(std::make_shared<FakeTrack>(c.levels[i], c.renders[i]));
        Rig rig(tracks);
        for (size_t i = 0; i < c.enabled.size(); ++i)
            rig.mixer->setEnabled(c.enabled[i], int32_t(i + 1));
        auto out = rig.output(256);
        EXPECT_EQ(rig.mixer->renderAudioToBuffer(*out, nullptr), c.result);
        expectChannel(*out, 0, c.left);
        expectChannel(*out, 1, c.right);
    }
}

TEST(PLAudioTrackMixer, routingPlacesLaterTracksAndDropsChannelsBeyondTheOutput)
{
    // The first track fails on purpose, so everything heard in the output comes from the second
    // track through the routing.
    Rig rig({std::make_shared<FakeTrack>(0.0f, false), std::make_shared<FakeTrack>(0.5f)});
    // Mix channel 0 onto device channel 3, mix channel 1 onto 7 (the output has 4).
    rig.mixer->setAudioOutputRouting(PLAudioOutputRouting::stereoRoutingToLeftChannel(3, 7));
    EXPECT_EQ(rig.tracks[1]->routing, rig.mixer->audioOutputRouting());
    auto out = rig.output(64, 4);
    EXPECT_TRUE(rig.mixer->renderAudioToBuffer(*out, nullptr));
    // Zeros rather than the prefilled 9.0 show that channels no track reaches are cleared too. Mix
    // channel 1, which would carry 1.5, must not appear anywhere.
    for (uint32_t c : {0u, 1u, 2u})
        expectChannel(*out, c, 0.0f);
    expectChannel(*out, 3, 0.5f);
}

TEST(PLAudioTrackMixer, volumesMultiplyAndUnknownIDsChangeNothing)
{
    Rig rig({std::make_shared<FakeTrack>(1.0f), std::make_shared<FakeTrack>(1.0f)});
    EXPECT_DOUBLE_EQ(rig.tracks[0]->volume, 1.0);   // pushed at creation
    rig.mixer->setVolume(0.5);
    rig.mixer->setVolume(0.5, 1);
    // The source gets the product of mixer and track volume, 0.5 * 0.5 = 0.25, while
    // volumeForTrackID answers with the track's own 0.5.
    EXPECT_DOUBLE_EQ(rig.tracks[0]->volume, 0.25);
    EXPECT_DOUBLE_EQ(rig.tracks[1]->volume, 0.5);
    EXPECT_DOUBLE_EQ(rig.mixer->volumeForTrackID(1), 0.5);

    // Overwrites the recorded volume so that the next push can be seen even though its value is
    // the same as before.
    rig.tracks[1]->volume = -1;
    rig.mixer->setVolume(0.75, 42);   // still pushes
    EXPECT_DOUBLE_EQ(rig.tracks[1]->volume, 0.5);
    EXPECT_DOUBLE_EQ(rig.mixer->volumeForTrackID(42), 0.0);
    EXPECT_FALSE(rig.mixer->enabledForTrackID(42));
    rig.mixer->setEnabled(false, 42);
    EXPECT_TRUE(rig.mixer->enabledForTrackID(1));
    EXPECT_TRUE(rig.mixer->enabledForTrackID(2));
    EXPECT_EQ(rig.mixer->audioTrackIDs(), (QList<int32_t>{1, 2}));
}

TEST(PLAudioTrackMixer, forwardsConfigurationToEverySource)
{
    Rig rig({std::make_shared<FakeTrack>(1.0f), std::make_shared<FakeTrack>(1.0f)});
    rig.tracks[0]->duration = 2.0;
    rig.tracks[1]->duration = 3.5;
    rig.mixer->setEnabled(false, 2);   // disabled tracks are configured all the same
    rig.mixer->transportDidSetRate(2.0, PLTime::make(0, 600), PLTime::make(0, 600));
    rig.mixer->flushAudio();
    rig.mixer->preloadAroundTimeInSeconds(1.5);
    rig.mixer->beginAudioDecodingIfNeeded();
    rig.mixer->setAudioCacheBudgetBytes(1, 2);
    rig.mixer->setColdSeekContinuationEnabled(false);
    // Null is enough here, since the fake counts calls and ignores the clock.
    rig.mixer->setTransportClock(nullptr);
    rig.mixer->setAudioPitchMode(2);
    rig.mixer->setScratchVinylResponse(true);
    rig.mixer->setAudioPitchShiftCents(-30);
    for (const auto& t : rig.tracks) {
        EXPECT_DOUBLE_EQ(t->rate, 2.0);
        EXPECT_EQ(t->flushes, 1);
        EXPECT_DOUBLE_EQ(t->preloaded, 1.5);
        EXPECT_EQ(t->begins, 1);
        EXPECT_EQ(t->budget, 1);
        EXPECT_FALSE(t->continuation);
        EXPECT_EQ(t->clocks, 1);
        EXPECT_EQ(t->pitchMode, 2);
        EXPECT_TRUE(t->vinyl);
        EXPECT_DOUBLE_EQ(t->cents, -30);
        ASSERT_TRUE(t->outputFormat);
    }
    EXPECT_EQ(rig.mixer->audioPitchMode(), 2);
    EXPECT_TRUE(rig.mixer->scratchVinylResponse());
    EXPECT_DOUBLE_EQ(rig.mixer->audioPitchShiftCents(), -30);
    // The longest source sets the duration, and the 3.5 belongs to the disabled track, so
    // disabling a track does not shorten it.
    EXPECT_DOUBLE_EQ(rig.mixer->durationInSeconds(), 3.5);
    EXPECT_EQ(rig.mixer->nativeAudioFormat()->streamDescription.sampleRate, 44100);
}

TEST(PLAudioTrackMixer, scratchIsReusedForShorterBlocksAndReplacedForANewRate)
{
    Rig rig({std::make_shared<FakeTrack>(0.25f), std::make_shared<FakeTrack>(0.5f)});
    // The long block must be rendered first: the short one then fits in the scratch that already
    // exists.
    auto big = rig.output(8192), small = rig.output(256);
    ASSERT_TRUE(rig.mixer->renderAudioToBuffer(*big, nullptr));
    ASSERT_TRUE(rig.mixer->renderAudioToBuffer(*small, nullptr));
    // A reference, not a copy, so the third render below shows up in it. Only the second track is
    // looked at, since the first renders straight into the output.
    auto& used = rig.tracks[1]->unroutedBuffers;
    ASSERT_EQ(used.size(), 2u);
    EXPECT_EQ(used[0], used[1]);
    expectChannel(*small, 1, 1.75f);

    rig.mixer->setAudioOutputFormat(PLAudioPCMBuffer::standardFormat(44100, 2));
    auto other = rig.output(256, 2, 44100);
    ASSERT_TRUE(rig.mixer->renderAudioToBuffer(*other, nullptr));
    ASSERT_EQ(used.size(), 3u);
    // Reads through the recorded pointer, which relies on the mixer keeping its scratch after the
    // render.
    EXPECT_EQ(used[2]->format().streamDescription.sampleRate, 44100);
    expectChannel(*other, 1, 1.75f);
}

TEST(PLAudioTrackMixer, blocksLongerThanTheScratchMixInPiecesAtTheirOwnTimes)
{
    Rig rig({std::make_shared<FakeTrack>(0.25f), std::make_shared<FakeTrack>(0.5f)});
    // Just over one scratch length, so the block splits into exactly two pieces, the second being
    // 1000 frames long.
    const uint32_t frames = PLAudioTrackMixer::kScratchFrames + 1000;
    auto out = rig.output(frames);
    const PLAudioTime at = PLAudioTime::timeWithHostTime(10.0, 480, 48000);
    ASSERT_TRUE(rig.mixer->renderAudioToBuffer(*out, &at));
    // Checks every frame of the block, so a gap or a doubled stretch where the pieces meet would
    // fail.
    expectChannel(*out, 0, 0.75f);
    expectChannel(*out, 1, 1.75f);
    const auto& times = rig.tracks[1]->unroutedTimes;
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[0], at);
    // Host time moves on by frames over sample rate and sample time by frames. If the scratch held
    // 48000 frames, the second piece would start at host time 11.0 and sample 48480.
    EXPECT_DOUBLE_EQ(times[1].hostTime(), 10.0 + PLAudioTrackMixer::kScratchFrames / 48000.0);
    EXPECT_EQ(times[1].sampleTime(), 480 + int64_t(PLAudioTrackMixer::kScratchFrames));

    // At an explicit time the pieces advance by the rate.
    auto again = rig.output(frames);
    ASSERT_TRUE(rig.mixer->renderAudioToBuffer(*again, 1.0, 2.0));
    const auto& asset = rig.tracks[1]->assetTimes;
    ASSERT_EQ(asset.size(), 2u);
    // Asset time also scales with the rate: with that same 48000-frame scratch, the second piece
    // would start at 1.0 + 2.0 * 1 = 3.0 seconds.
    EXPECT_DOUBLE_EQ(asset[1], 1.0 + 2.0 * PLAudioTrackMixer::kScratchFrames / 48000.0);
}

TEST(PLAudioTrackMixer, teardownReachesEverySourceOnceAndSilencesRenders)
{
    Rig rig({std::make_shared<FakeTrack>(0.25f), std::make_shared<FakeTrack>(0.5f)});
    rig.mixer->prepareToBeDeleted();
    // The repeated call must not reach the sources again.
    rig.mixer->prepareToBeDeleted();
    auto out = rig.output(64);
    EXPECT_FALSE(rig.mixer->renderAudioToBuffer(*out, nullptr));
    EXPECT_FALSE(rig.mixer->renderAudioToBuffer(*out, 0.0, 1.0));
    // Destroys the mixer before counting, so a teardown sent from its destructor would be caught
    // as a second one.
    rig.mixer.reset();
    for (const auto& t : rig.tracks)
        EXPECT_EQ(t->teardowns, 1);
}
