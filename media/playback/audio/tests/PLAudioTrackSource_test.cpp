/*
 * Tests PLAudioTrackSource alone, with scripted time and fake parts around it. One fake producer
 * feeds the decoder constant samples wherever a script allows, and a fake stretch renderer writes
 * a known value and records the time and rate of each call. The fixture joins them: the source,
 * its decoder and the transport clock read one scripted "now", which moves only when a block is
 * rendered or a test adds to it. Tests put segments in the cache or let the decoder run, start the
 * clock, render blocks and compare samples or recorded calls. Script fields are set before the
 * source or the call that reads them.
 */
#include "media/playback/audio/PLAudioTrackSource.h"

#include "media/playback/PLPlaybackClock.h"
#include "media/playback/audio/PLAudioSampleCache.h"
#include "media/playback/audio/PLAudioSampleProducer.h"
#include "media/playback/audio/PLAudioSegmentRenderer.h"
#include "media/playback/audio/PLAudioTrackDecoder.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <QList>
#include <QPair>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// Rate of the fake track, the test buffers and the conversion from frames to seconds alike, so a
// 512-frame block lasts 10.67 ms on the clock.
constexpr double kRate = 48000.0;
// Length in frames of the segments the tests add to the cache themselves, about 1.365 s at kRate.
constexpr int64_t kChunk = 65536;

// "Now" for the source, its decoder and the transport clock: moves only when a test moves it.
struct Script {
    // Atomic, so a reader on another thread can take the time while a test advances it.
    std::atomic<double> now{1000.0};
    // The same instant as `now`, as whole nanoseconds for the transport clock: 1000.0 s gives
    // 1,000,000,000,000. Rounding rather than truncating keeps floating-point error from costing a
    // nanosecond.
    uint64_t ticks() const { return uint64_t(std::llround(now.load() * 1e9)); }
};

// What the test lets the producer deliver, shared with every producer a source makes.
struct ProducerScript {
    // Held by the producers and by the factory in makeSource while they use the fields below. It
    // is also the mutex that `changed` waits with.
    std::mutex lock;
    std::condition_variable changed;
    bool hang = false;                          // every batch waits until the run is aborted
    // Each pair is a half-open range, first frame included and second excluded. An empty list
    // delivers nothing at all, so tests that leave it empty get their decoded audio only from
    // segments they add themselves.
    QList<QPair<int64_t, int64_t>> allowed;     // frames it delivers; anywhere else is the end of data
    int runsBegun = 0;
    // One entry for each producer asked for, refused ones included, so its size tells whether a
    // routing change rebuilt the chain. An empty optional means no particular layout was
    // requested.
    QList<std::optional<PLAudioChannelLayout>> layoutsAsked;
    // Works once: the factory clears it as it refuses, so the request after that succeeds again.
    bool refuseNextProducer = false;
};

// Delivers a constant 0.5 on every channel in 4096-frame batches where the script allows.
class FakeProducer final : public PLAudioSampleProducer {
public:
    FakeProducer(std::shared_ptr<ProducerScript> script, int64_t endFrame, PLAudioChannelLayout layout)
        : script_(std::move(script)), end_(endFrame), layout_(layout),
          channels_(uint32_t(PLAudioChannelLayoutNumberOfChannels(layout)))
    {
        // One block of samples serves all channels and all batches. It is never changed after
        // this, so the pointers handed out hold good as long as the producer lives.
        samples_.assign(4096, 0.5f);
    }

    // Clamps the run to the end of the track and clears the abort flag, so an abort of an earlier
    // run doesn't end this one. A start at or past the end is accepted; the first batch call then
    // reports the end.
    bool beginRunFromFrame(int64_t from, int64_t to) override
    {
        std::lock_guard g(script_->lock);
        ++script_->runsBegun;
        pos_ = from;
        runEnd_ = std::min(to, end_);
        aborted_ = false;
        return true;
    }
    bool produceNextSampleBatch(const float* outChData[kMaxChannels], int64_t& frameCount,
                                int64_t& startFrame) override
    {
        std::unique_lock g(script_->lock);
        // While `hang` is set, only an abort ends this wait. That models a decoder that has
        // started but never gets any data.
        script_->changed.wait(g, [&] { return aborted_ || !script_->hang; });
        // An abort and the end of the run both return false and leave the output arguments
        // untouched.
        if (aborted_ || pos_ >= runEnd_)
            return false;
        int64_t limit = -1;
        // Finds the end of the range that holds the current position. Should ranges overlap, the
        // last one in the list decides.
        for (const auto& r : script_->allowed)
            if (pos_ >= r.first && pos_ < r.second)
                limit = r.second;
        if (limit < 0)
            return false;
        // A batch stops at the run's end or the range's end, whichever comes first. From 450560 in
        // a range ending at 489600 there are 39040 frames: nine batches of 4096 and a last one of
        // 2176. The next call starts at 489600, outside the range, and returns false.
        const int64_t n = std::min<int64_t>({4096, runEnd_ - pos_, limit - pos_});
        // Fills the whole pointer array, with null for the channels the layout doesn't have, so no
        // stale pointer is left in it.
        for (uint32_t c = 0; c < uint32_t(kMaxChannels); ++c)
            outChData[c] = c < channels_ ? samples_.data() : nullptr;
        frameCount = n;
        startFrame = pos_;
        pos_ += n;
        return true;
    }
    void endRun() override {}
    // The flag is set under the lock that the waiting batch call checks it with, so the wake-up
    // can't fall between that check and the wait.
    void abortCurrentRun() override
    {
        std::lock_guard g(script_->lock);
        aborted_ = true;
        script_->changed.notify_all();
    }
    double nativeSampleRate() const override { return kRate; }
    PLAudioChannelLayout mixChannelLayout() const override { return layout_; }
    int64_t trackStartFrame() const override { return 0; }
    int64_t trackEndFrame() const override { return end_; }
    // A stop at the edge of an allowed range is thus reported as an ordinary end of data, not as a
    // failed run.
    bool lastRunFailed() const override { return false; }

private:
    std::shared_ptr<ProducerScript> script_;
    int64_t end_;
    PLAudioChannelLayout layout_;
    uint32_t channels_;
    std::vector<float> samples_;
    int64_t pos_ = 0;
    int64_t runEnd_ = 0;
    bool aborted_ = false;
};

// A stretch renderer that writes its value on the first two channels (zeros on the rest) and
// records what it was asked.
class FakeStretch final : public PLAudioSegmentRenderer {
public:
    struct Call {
        uint32_t frames;
        double time;
        double rate;
    };
    // Writes without looking at the cache, so the output shows only what the source did around the
    // call: the gain it passed, the channels it mapped and any fade it applied. The recorded times
    // show which position it chose to play.
    bool renderFrames(uint32_t frames, float* const* channelData, uint32_t channelCount, uint64_t stride,
                      double assetTimeInSeconds, double rate, double, double gain, int64_t, bool) override
    {
        calls.push_back({frames, assetTimeInSeconds, rate});
        // A null channel is skipped. Sample j goes to index j * stride, so interleaved output
        // would work as well as separate channels.
        for (uint32_t c = 0; c < channelCount; ++c)
            if (channelData[c])
                for (uint32_t j = 0; j < frames; ++j)
                    channelData[c][j * stride] = c < 2 ? value * float(gain) : 0.0f;
        return true;
    }
    void resetPlayhead() override { ++playheadResets; }
    void resetRateRamp() override { ++rampResets; }
    double maxRate() const override { return maxRate_; }
    void setMaxRate(double m) override { maxRate_ = m; }

    std::vector<Call> calls;
    int playheadResets = 0;
    int rampResets = 0;
    double maxRate_ = 32;
    // Not set through the renderer interface but by the setPitchShiftCents function in the handle
    // that SetUp builds.
    double cents = 0;
    // At 1.0 an output sample equals the gain applied to it, which lets the fade tests read the
    // gain straight from the buffer.
    float value = 1.0f;
};

// The fill is not zero by default, so a channel that the source leaves untouched can be told from
// one it has silenced.
std::shared_ptr<PLAudioPCMBuffer> makeBuffer(uint32_t channels, uint32_t frames, float fill = 0.25f)
{
    auto b = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(kRate, channels), frames);
    b->setFrameLength(frames);
    for (uint32_t c = 0; c < channels; ++c)
        for (uint32_t j = 0; j < frames; ++j)
            b->floatChannelData()[c][j] = fill;
    return b;
}

// Stereo audio with a real level, for tests that listen to the varispeed renderer. The silence
// from prefill would do for renderability, but a played block would then look the same as a silent
// one.
std::shared_ptr<PLAudioPCMSegment> constantSegment(int64_t start, uint32_t frames, float value)
{
    auto pcm = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(kRate, 2), frames);
    pcm->setFrameLength(frames);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t j = 0; j < frames; ++j)
            pcm->floatChannelData()[c][j] = value;
    return PLAudioPCMSegment::createWithStartFrame(start, pcm);
}

// Owns the scripted time, the producer script, the clock and the sources of one test. The lambdas
// given to sources and clock hold shared pointers to the scripts instead of `this`; only the
// renderer seam captures the fixture itself, so it must be reset before the fixture goes.
class PLAudioTrackSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The seam is static and so outlives the test. It has to be in place before a source is
        // asked for a stretch mode; each renderer built through it is noted in `built` and its
        // kernel rate in `kernelRates`, at the same index.
        PLAudioTrackSourceSeams::makeStretchRenderer.set([this](int64_t mode, std::shared_ptr<PLAudioSampleCache>,
                                                                 double, uint32_t, double kernelRate) {
            auto r = std::make_shared<FakeStretch>();
            built.push_back({mode, r});
            kernelRates.push_back(kernelRate);
            PLAudioStretchRendererHandle h;
            h.renderer = r;
            h.setPitchShiftCents = [r](double c) { r->cents = c; };
            return h;
        });
        clock = std::make_shared<PLPlaybackClock>([s = script] { return s->ticks(); });
        // With looping on, the clock wraps from 20 s to 0. The loop test relies on this, and
        // makeSource gives its tracks the same length by default.
        clock->setEndTime(20.0);
        clock->setLoopMode(PLPlaybackClock::LoopModeLoop);
    }
    void TearDown() override
    {
        // Tears down every source made, including those a test has already torn down itself, so a
        // second call must be harmless. This comes before the seam is reset and while the scripts
        // still exist.
        for (const auto& s : sources)
            s->prepareToBeDeleted();
        PLAudioTrackSourceSeams::makeStretchRenderer.reset();
    }

    // A source on a fake track of `seconds`; its decoder runs only when `start`.
    std::shared_ptr<PLAudioTrackSource> makeSource(double seconds = 20.0, bool start = false)
    {
        PLAudioTrackSource::Settings settings;
        settings.hostSeconds = [s = script] { return s->now.load(); };
        settings.decoder.watchdogTimer = false;
        // 20 s become 960000 frames, which the producer reports as the track's end.
        const int64_t end = std::llround(seconds * kRate);
        settings.makeProducer = [ps = producerScript, end](const PLAssetTrack&,
                                                           const std::optional<PLAudioChannelLayout>& layout,
                                                           PLError* error) -> std::shared_ptr<PLAudioSampleProducer> {
            {
                // The request is recorded before it may be refused, so failed rebuilds count too.
                // The lock covers only this bookkeeping, not the making of the producer.
                std::lock_guard g(ps->lock);
                ps->layoutsAsked.append(layout);
                if (ps->refuseNextProducer) {
                    ps->refuseNextProducer = false;
                    if (error)
                        *error = PLError(PLAudioSourceErrorDomain, 3, QStringLiteral("refused"));
                    return nullptr;
                }
            }
            // A source with no routing gets a two-channel mix, so a stereo routing keeps the
            // layout while a mono routing changes it.
            return std::make_shared<FakeProducer>(ps, end,
                                                  layout ? *layout : PLAudioChannelLayout::withTag(0x650002));
        };
        PLError error;
        auto source = PLAudioTrackSource::create(PLAssetTrack{}, !start, settings, &error);
        EXPECT_NE(source, nullptr) << error.localizedDescription().toStdString();
        if (source) {
            source->setTransportClock(clock);
            // Kept here so that TearDown reaches the source even when a test returns early from a
            // failed assertion.
            sources.push_back(source);
        }
        return source;
    }

    // Silence segments are decoded audio as far as renderability goes, and cost no memory.
    static void prefill(PLAudioTrackSource& source, int64_t firstChunk, int64_t lastChunk)
    {
        // The last chunk is included: 0 to 2 is three chunks, 196608 frames or 4.096 s. Chunks 0
        // to 15 reach 21.8 s and so cover a whole 20 s track.
        for (int64_t k = firstChunk; k <= lastChunk; ++k)
            source.cache()->addSegment(PLAudioPCMSegment::createSilenceWithStartFrame(k * kChunk, uint32_t(kChunk)));
    }

    // The clock plays at `rate` from `time` now.
    void playFrom(double time, double rate = 1.0) { clock->setRate(rate, time, false, script->ticks()); }

    // One clock-driven block at the scripted now, which then moves on by the block's length.
    bool renderBlock(PLAudioTrackSource& source, PLAudioPCMBuffer& buffer, bool routed = true)
    {
        // Host time and sample time go forward together by the block's length, so the source sees
        // a device without gaps. A test that wants a gap adds to sampleTime beforehand.
        const PLAudioTime at = PLAudioTime::timeWithHostTime(script->now.load(), sampleTime, kRate);
        const bool ok = routed ? source.renderAudioToBuffer(buffer, &at) : source.renderUnroutedToBuffer(buffer, &at);
        sampleTime += buffer.frameLength();
        // Time moves on even when the render fails, as it would on a running device.
        script->now = script->now.load() + buffer.frameLength() / kRate;
        return ok;
    }

    // Index in the order of building, across all sources of the test. at() throws if that renderer
    // was never built, rather than reading past the end.
    FakeStretch& stretch(size_t i = 0) { return *built.at(i).second; }

    // A stretch-mode source with 0 to 4 s decoded and a decoder that never delivers, which played
    // one block at 1 s before the clock jumped to 10 s (undecoded) and played one more block.
    std::shared_ptr<PLAudioTrackSource> continuingAfterJump(PLAudioPCMBuffer& buffer)
    {
        // Must be set before the source exists, so that no run can deliver audio at the jump's
        // target and end the continuation early.
        producerScript->hang = true;
        auto source = makeSource();
        if (!source)
            return nullptr;
        // Three chunks, up to 4.096 s: both 1 s and the positions the continuation reaches in
        // these tests are decoded, while 10 s is not.
        prefill(*source, 0, 2);
        source->setAudioPitchMode(1);
        playFrom(1.0);
        renderBlock(*source, buffer);
        EXPECT_NEAR(stretch().calls.back().time, 1.0, 1e-6);
        // Only the clock jumps here. Host time and sample time run on without a break, which is
        // how the source can tell a seek from a gap in the device.
        playFrom(10.0);
        renderBlock(*source, buffer);
        return source;
    }

    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::shared_ptr<ProducerScript> producerScript = std::make_shared<ProducerScript>();
    std::shared_ptr<PLPlaybackClock> clock;
    std::vector<std::shared_ptr<PLAudioTrackSource>> sources;
    // Entries stay after a source drops a renderer, so a rebuild adds a new index and the counters
    // of the old one can still be read.
    std::vector<std::pair<int64_t, std::shared_ptr<FakeStretch>>> built;
    std::vector<double> kernelRates;
    int64_t sampleTime = 0;
};

// ---- configuration ----------------------------------------------------------------------------

TEST_F(PLAudioTrackSourceTest, CachePolicyStreamsOnlyWhatWouldNotFit)
{
    // Sizes are those of decoded stereo float audio: 30 s take 30 * 48000 * 2 * 4 = 11,520,000
    // bytes, which the default threshold admits but one of 10,000,000 doesn't. A track of length
    // zero is kept even at a threshold of 1 byte.
    struct Case {
        const char* name;
        double seconds;
        int64_t cacheMode;
        int64_t threshold;   // 0: the default
        bool streams;
    } cases[] = {
        {"10 minutes of stereo stream", 600, 0, 0, true},
        {"30 seconds are kept whole", 30, 0, 0, false},
        {"keep-whole mode never streams", 600, 1, 0, false},
        {"stream mode always streams", 30, 2, 0, true},
        {"a lower threshold streams 30 seconds", 30, 0, 10'000'000, true},
        {"a track without length is kept", 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = makeSource(c.seconds);
        ASSERT_NE(source, nullptr);
        if (c.threshold)
            source->setFullDecodeThresholdBytes(c.threshold);
        source->setCacheMode(c.cacheMode);
        EXPECT_EQ(source->decoder()->streamingMode(), c.streams);
        EXPECT_NEAR(source->durationInSeconds(), c.seconds, 1e-9);
    }
}

TEST_F(PLAudioTrackSourceTest, DeferredDecodingStartsOnRequestOrOnARenderAfterTheGrace)
{
    // Decoding may start but delivers nothing, so the test looks only at whether it was started.
    producerScript->hang = true;
    auto buffer = makeBuffer(2, 256);
    playFrom(1.0);
    auto rendered = makeSource();
    auto asked = makeSource();
    ASSERT_TRUE(rendered && asked);
    renderBlock(*rendered, *buffer);
    EXPECT_FALSE(rendered->decoder()->decodingStarted());
    asked->beginAudioDecodingIfNeeded();
    EXPECT_TRUE(asked->decoder()->decodingStarted());
    // The first render comes at 1000.0 s and the second about 0.305 s later, counting the 256
    // frames of the first block. That is past the grace, so the second render starts the decoder.
    script->now = script->now.load() + 0.3;
    renderBlock(*rendered, *buffer);
    EXPECT_TRUE(rendered->decoder()->decodingStarted());
}

TEST_F(PLAudioTrackSourceTest, OutputFormatOtherThanFloatIsLoggedAndKept)
{
    auto source = makeSource();
    ASSERT_NE(source, nullptr);
    PLLogCapture log;
    source->setAudioOutputFormat(PLAudioPCMBuffer::standardFormat(44100, 2));
    EXPECT_FALSE(log.has("unsupported output format"));

    // Starts from a valid float description and changes only the sample type and size, so the
    // format itself can be created and it is the source that objects. It still stores the format,
    // as the last check shows.
    PLAudioStreamBasicDescription int16 = PLAudioPCMBuffer::standardFormat(44100, 2).streamDescription;
    int16.formatFlags = PLAudioStreamBasicDescription::kFlagIsSignedInteger;
    int16.bitsPerChannel = 16;
    const auto format = PLAudioFormat::create(int16);
    ASSERT_TRUE(format);
    source->setAudioOutputFormat(format);
    EXPECT_TRUE(log.has("only float32 is supported"));
    ASSERT_TRUE(source->audioOutputFormat());
    EXPECT_EQ(source->audioOutputFormat()->streamDescription.bitsPerChannel, 16u);
}

TEST_F(PLAudioTrackSourceTest, PitchModesBuildOnceAndResetThePlayheadOfTheRendererTakingOver)
{
    auto source = makeSource();
    ASSERT_NE(source, nullptr);
    prefill(*source, 0, 3);
    // Pitch shift and output format are set before any stretch renderer exists, to show that they
    // are remembered and applied when one is built.
    source->setAudioPitchShiftCents(-30);
    source->setAudioOutputFormat(PLAudioPCMBuffer::standardFormat(44100, 2));
    playFrom(1.0);
    auto buffer = makeBuffer(2, 256);

    source->setAudioPitchMode(1);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(kernelRates[0], 44100.0);   // the output's rate, not the track's
    EXPECT_EQ(stretch().cents, -30);
    renderBlock(*source, *buffer);
    EXPECT_EQ(stretch().calls.size(), 1u);
    EXPECT_EQ(stretch().playheadResets, 1);

    source->setAudioPitchMode(0);
    renderBlock(*source, *buffer);
    EXPECT_EQ(stretch().calls.size(), 1u);   // varispeed played this one

    // Going back to mode 1 reuses the first renderer. Its playhead is stale after the varispeed
    // block, hence a second reset with the next block it plays, not a second build.
    source->setAudioPitchMode(1);
    renderBlock(*source, *buffer);
    EXPECT_EQ(built.size(), 1u);
    EXPECT_EQ(stretch().calls.size(), 2u);
    EXPECT_EQ(stretch().playheadResets, 2);

    source->setAudioPitchShiftCents(25);
    EXPECT_EQ(stretch().cents, 25);
    source->setMaxRate(3.0);   // reaches the renderers with the next block
    renderBlock(*source, *buffer);
    EXPECT_EQ(stretch().maxRate_, 3.0);
    // An explicit time plays through the varispeed renderer whatever the mode.
    const size_t calls = stretch().calls.size();
    EXPECT_TRUE(source->renderAudioToBuffer(*buffer, 1.0, 1.0));
    EXPECT_EQ(stretch().calls.size(), calls);
}

TEST_F(PLAudioTrackSourceTest, StretchModeThatCannotBeBuiltStaysVarispeed)
{
    // With the seam empty the build fails here, and the source must report the mode it really
    // plays, 0, instead of the one requested.
    PLAudioTrackSourceSeams::makeStretchRenderer.reset();
    auto source = makeSource();
    ASSERT_NE(source, nullptr);
    PLLogCapture log;
    source->setAudioPitchMode(2);
    EXPECT_TRUE(log.has("couldn't build stretch renderer"));
    EXPECT_EQ(source->audioPitchMode(), 0);
    EXPECT_FALSE(source->hasStretchRendererForMode(2));
}

TEST_F(PLAudioTrackSourceTest, RoutingWithTheSameLayoutOnlyMovesChannels)
{
    auto source = makeSource(20.0, true);
    ASSERT_NE(source, nullptr);
    const auto decoder = source->decoder();
    const auto cache = source->cache();
    source->setAudioOutputRouting(PLAudioOutputRouting::stereoRoutingToLeftChannel(2, 3));
    EXPECT_EQ(source->decoder(), decoder);
    EXPECT_EQ(source->cache(), cache);
    EXPECT_EQ(producerScript->layoutsAsked.size(), 1);
    const PLAudioRoutingMap map = source->routingMap();
    EXPECT_EQ(map.mixChannelCount, 2u);
    EXPECT_EQ(map.destChannels[0], 2);
    EXPECT_EQ(map.destChannels[1], 3);

    // No routing means the first device channels again. The mix is still two channels wide, so
    // decoder and cache survive this change as well.
    source->setAudioOutputRouting(nullptr);
    EXPECT_EQ(source->decoder(), decoder);
    EXPECT_EQ(source->routingMap().destChannels[0], 0);
}

TEST_F(PLAudioTrackSourceTest, RoutingWithAnotherLayoutRebuildsTheChain)
{
    auto source = makeSource(20.0, true);
    ASSERT_NE(source, nullptr);
    // Visiting mode 2 before mode 1 leaves the old chain with two renderers. A rebuild that remade
    // both would bring `built` to four instead of three.
    source->setAudioPitchMode(2);
    source->setAudioPitchMode(1);
    source->setMaxRate(4.0);
    source->setCacheBudgetBytes(8 * 1024 * 1024);
    const auto oldDecoder = source->decoder();
    const auto oldCache = source->cache();
    // Gives the old cache something to lose, so that the count of 0 after the rebuild shows it was
    // emptied and not merely replaced.
    oldCache->addSegment(PLAudioPCMSegment::createSilenceWithStartFrame(0, 1024));

    source->setAudioOutputRouting(PLAudioOutputRouting::monoRoutingToChannel(1));
    ASSERT_EQ(producerScript->layoutsAsked.size(), 2);
    ASSERT_TRUE(producerScript->layoutsAsked[1]);
    EXPECT_EQ(PLAudioChannelLayoutNumberOfChannels(*producerScript->layoutsAsked[1]), 1);
    EXPECT_NE(source->decoder(), oldDecoder);
    EXPECT_NE(source->cache(), oldCache);
    EXPECT_EQ(oldCache->segmentCount(), 0);
    // The old decoder was running, so the new one starts at once without waiting for a request or
    // a render.
    EXPECT_TRUE(source->decoder()->decodingStarted());
    EXPECT_EQ(source->decoder()->channelCount(), 1u);
    EXPECT_EQ(source->decoder()->cacheBudgetBytes(), 8 * 1024 * 1024);
    EXPECT_EQ(source->maxRate(), 4.0);
    // Only the mode in use gets a renderer on the new chain.
    ASSERT_EQ(built.size(), 3u);
    EXPECT_EQ(built[2].first, 1);
    EXPECT_EQ(stretch(2).maxRate_, 4.0);
    EXPECT_TRUE(source->hasStretchRendererForMode(1));
    EXPECT_FALSE(source->hasStretchRendererForMode(2));
    EXPECT_EQ(source->routingMap().mixChannelCount, 1u);
    EXPECT_EQ(source->routingMap().destChannels[0], 1);
}

TEST_F(PLAudioTrackSourceTest, FailedRebuildKeepsTheOldChainAndRouting)
{
    auto source = makeSource();
    ASSERT_NE(source, nullptr);
    const auto decoder = source->decoder();
    // Set after the source was made, so that the refusal hits the producer for the mono layout and
    // not the first one.
    producerScript->refuseNextProducer = true;
    PLLogCapture log;
    source->setAudioOutputRouting(PLAudioOutputRouting::monoRoutingToChannel(0));
    EXPECT_TRUE(log.has("couldn't rebuild producer for routing"));
    EXPECT_EQ(source->decoder(), decoder);
    EXPECT_EQ(source->audioOutputRouting(), nullptr);
    EXPECT_EQ(source->routingMap().mixChannelCount, 2u);
}

TEST_F(PLAudioTrackSourceTest, TornDownSourceRendersNothing)
{
    auto source = makeSource();
    ASSERT_NE(source, nullptr);
    prefill(*source, 0, 1);
    playFrom(0.5);
    auto buffer = makeBuffer(2, 256);
    source->prepareToBeDeleted();
    EXPECT_EQ(source->cache()->segmentCount(), 0);
    // A torn-down source returns false, unlike one without a clock, which returns true and
    // delivers zeros.
    EXPECT_FALSE(renderBlock(*source, *buffer));
    EXPECT_FALSE(source->renderAudioToBuffer(*buffer, 0.5, 1.0));
    source->setAudioOutputRouting(PLAudioOutputRouting::monoRoutingToChannel(0));
    // Still only the request from creating the source: a routing set after teardown builds
    // nothing.
    EXPECT_EQ(producerScript->layoutsAsked.size(), 1);
}

// ---- rendering ----------------------------------------------------------------------------------

TEST_F(PLAudioTrackSourceTest, ExplicitRendersOfBadTimesAndRatesAreSilentOrClamped)
{
    auto source = makeSource();
    ASSERT_NE(source, nullptr);
    // Constant 0.5 up to 4.096 s. These renders go through varispeed, which plays what is in the
    // cache, so silence segments wouldn't do.
    for (int64_t k = 0; k < 3; ++k)
        source->cache()->addSegment(constantSegment(k * kChunk, uint32_t(kChunk), 0.5f));
    const double nan = std::nan("");
    const double inf = INFINITY;
    struct Case {
        const char* name;
        double time;
        double rate;
        bool sound;
    } cases[] = {
        {"a decoded time", 1.0, 1.0, true},
        {"no number for a time", nan, 1.0, false},
        {"no number for a rate", 1.0, nan, false},
        {"an infinite rate", 1.0, inf, false},
        {"past the end", 500.0, 1.0, false},
        {"before the start", -3.0, -1.0, false},
        {"a fast rate over decoded audio", 0.5, 30.0, true},
    };
    for (const bool continuation : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (continuation ? "" : ", continuation off"));
            source->setColdSeekContinuationEnabled(continuation);
            // Filled with 0.7, above the 0.1 limit below, so a silent case passes only if the
            // source really writes zeros.
            auto buffer = makeBuffer(2, 512, 0.7f);
            source->flushAudio();
            EXPECT_TRUE(source->renderAudioToBuffer(*buffer, c.time, c.rate));
            // The samples checked are those of this second block, which overwrites the first. A
            // time that is not a number stays so after the addition.
            EXPECT_TRUE(source->renderAudioToBuffer(*buffer, c.time + 512 / kRate, c.rate));
            float peak = 0;
            for (uint32_t j = 0; j < 512; ++j) {
                ASSERT_TRUE(std::isfinite(buffer->floatChannelData()[0][j]));
                peak = std::max(peak, std::fabs(buffer->floatChannelData()[0][j]));
            }
            EXPECT_EQ(peak > 0.1f, c.sound) << peak;
        }
    }
}

TEST_F(PLAudioTrackSourceTest, NoClockFillsZeros)
{
    auto source = makeSource();
    ASSERT_NE(source, nullptr);
    source->setTransportClock(nullptr);
    auto buffer = makeBuffer(2, 128, 0.7f);
    buffer->setFrameLength(0);   // the whole capacity then
    EXPECT_TRUE(source->renderAudioToBuffer(*buffer, nullptr));
    EXPECT_EQ(buffer->frameLength(), 128u);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t j = 0; j < 128; ++j)
            ASSERT_EQ(buffer->floatChannelData()[c][j], 0.0f);
}

TEST_F(PLAudioTrackSourceTest, LoopWrapSplitsTheBlock)
{
    // The half frames keep the wrap clear of a frame boundary. With 412.5 frames left the block
    // splits into 412 and 512 - 412 = 100; with 10.5 left it stays whole, since so short a first
    // piece isn't split off.
    struct Case {
        const char* name;
        double framesToWrap;   // from the block's start
        std::vector<uint32_t> pieces;
        std::vector<double> times;
    } cases[] = {
        {"wrap 100 frames before the block ends", 412.5, {412, 100}, {20.0 - 412.5 / kRate, 0.0}},
        {"wrap too close to the start", 10.5, {512}, {20.0 - 10.5 / kRate}},
        {"no wrap within the block", 900, {512}, {20.0 - 900 / kRate}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case makes its own source and renderer, and stretch() without an index must find
        // this case's.
        built.clear();
        auto source = makeSource();
        ASSERT_NE(source, nullptr);
        prefill(*source, 0, 15);
        source->setAudioPitchMode(1);
        playFrom(20.0 - c.framesToWrap / kRate);
        auto buffer = makeBuffer(2, 512);
        EXPECT_TRUE(renderBlock(*source, *buffer));
        ASSERT_EQ(stretch().calls.size(), c.pieces.size());
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(stretch().calls[i].frames, c.pieces[i]);
            // One frame of tolerance, because the split falls on a whole frame while the wrap lies
            // half a frame later.
            EXPECT_NEAR(stretch().calls[i].time, c.times[i], 1.0 / kRate);
            EXPECT_EQ(stretch().calls[i].rate, 1.0);
        }
        // One reset of the rate ramp for each wrap, so none when the block is a single piece.
        EXPECT_EQ(stretch().rampResets, int(c.pieces.size()) - 1);
    }
}

TEST_F(PLAudioTrackSourceTest, RoutedOutputLandsOnItsDeviceChannelsAndUnroutedOnTheFirst)
{
    auto source = makeSource();
    ASSERT_NE(source, nullptr);
    prefill(*source, 0, 3);
    source->setAudioPitchMode(1);
    source->setAudioOutputRouting(PLAudioOutputRouting::stereoRoutingToLeftChannel(2, 3));
    playFrom(1.0);
    struct Case {
        const char* name;
        bool routed;
        float expected[4];
    } cases[] = {
        {"routed to 2 and 3", true, {0, 0, 1, 1}},
        {"unrouted", false, {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fill of 0.25 is neither 0 nor 1, so the channels without a destination must have
        // been cleared, not just left alone.
        auto buffer = makeBuffer(4, 256, 0.25f);
        EXPECT_TRUE(renderBlock(*source, *buffer, c.routed));
        for (uint32_t ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(buffer->floatChannelData()[ch][0], c.expected[ch]) << "channel " << ch;
            EXPECT_EQ(buffer->floatChannelData()[ch][255], c.expected[ch]) << "channel " << ch;
        }
    }
    // A destination beyond the buffer is dropped.
    source->setAudioOutputRouting(PLAudioOutputRouting::stereoRoutingToLeftChannel(1, 7));
    // Left goes to channel 1 and right to channel 7, which a two-channel buffer doesn't have.
    // Channel 0 has no source and reads 0.
    auto buffer = makeBuffer(2, 64);
    EXPECT_TRUE(renderBlock(*source, *buffer));
    EXPECT_EQ(buffer->floatChannelData()[0][10], 0.0f);
    EXPECT_EQ(buffer->floatChannelData()[1][10], 1.0f);
}

TEST_F(PLAudioTrackSourceTest, ColdJumpContinuesFromTheOldPositionThenFadesWithin15ms)
{
    auto buffer = makeBuffer(2, 512);
    auto source = continuingAfterJump(*buffer);
    ASSERT_NE(source, nullptr);
    // The clock says 10 s, but the block plays on at 1.0107 s, right after the 512 frames already
    // heard.
    EXPECT_NEAR(stretch().calls.back().time, 1.0 + 512 / kRate, 1e-6);
    for (int i = 2; i <= 3; ++i) {
        EXPECT_TRUE(renderBlock(*source, *buffer));
        EXPECT_NEAR(stretch().calls.back().time, 1.0 + i * 512 / kRate, 1e-6);
        EXPECT_EQ(buffer->floatChannelData()[0][511], 1.0f);
    }

    // 1.5 s on, still undecoded: the next 15 ms fade to silence, then nothing is rendered.
    script->now = script->now.load() + 1.5;
    playFrom(11.5);
    renderBlock(*source, *buffer);
    // Points into the buffer that each later block overwrites, so the same pointer shows the
    // newest block. The fade of 15 ms is 720 frames: 512 in this block and 208 in the next, where
    // a straight ramp would begin at 208 / 720 = 0.29, under the limit of 0.3.
    const float* fading = buffer->floatChannelData()[0];
    EXPECT_NEAR(fading[0], 1.0f, 1e-6);
    EXPECT_LT(fading[511], fading[0]);
    EXPECT_GT(fading[511], 0.0f);
    renderBlock(*source, *buffer);
    EXPECT_LT(fading[0], 0.3f);
    EXPECT_NEAR(fading[511], 0.0f, 2e-3f);
    // Once the fade has ended the renderer must not be called at all; zeros in the buffer alone
    // wouldn't prove that.
    const size_t calls = stretch().calls.size();
    renderBlock(*source, *buffer);
    EXPECT_EQ(stretch().calls.size(), calls);
    for (uint32_t j = 0; j < 512; ++j)
        ASSERT_EQ(buffer->floatChannelData()[0][j], 0.0f);
}

TEST_F(PLAudioTrackSourceTest, ReturnToDecodedAudioFadesBackIn)
{
    auto buffer = makeBuffer(2, 512);
    auto source = continuingAfterJump(*buffer);
    ASSERT_NE(source, nullptr);
    script->now = script->now.load() + 1.6;
    playFrom(11.6);
    renderBlock(*source, *buffer);   // fading
    // The gain at which the fade is interrupted, about 0.29 on a straight ramp. The two assertions
    // make sure the block ended in the middle of the fade, as the rest of the test needs.
    const float gain = buffer->floatChannelData()[0][511];
    ASSERT_GT(gain, 0.0f);
    ASSERT_LT(gain, 1.0f);

    playFrom(2.0);   // decoded again
    renderBlock(*source, *buffer);
    EXPECT_NEAR(stretch().calls.back().time, 2.0, 1e-6);
    // The way back starts from the gain reached, not from 0 or 1, because either would be an
    // audible step. The 512 frames of this block make up the 512 that were faded.
    EXPECT_NEAR(buffer->floatChannelData()[0][0], gain, 2e-3f);
    EXPECT_NEAR(buffer->floatChannelData()[0][511], 1.0f, 2e-3f);
    renderBlock(*source, *buffer);
    EXPECT_EQ(buffer->floatChannelData()[0][0], 1.0f);
}

TEST_F(PLAudioTrackSourceTest, ColdJumpWithContinuationOffIsSilentUntilDecoded)
{
    struct Case {
        const char* name;
        bool continuation;
        bool soundAfterJump;
    } cases[] = {
        {"continuation on keeps playing", true, true},
        {"continuation off falls silent", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        producerScript->hang = true;
        auto source = makeSource();
        ASSERT_NE(source, nullptr);
        // Varispeed mode with a real level, so the test covers continuation without the fake
        // renderer, on the samples themselves.
        for (int64_t k = 0; k < 3; ++k)
            source->cache()->addSegment(constantSegment(k * kChunk, uint32_t(kChunk), 0.5f));
        source->setColdSeekContinuationEnabled(c.continuation);
        playFrom(1.0);
        auto buffer = makeBuffer(2, 512);
        for (int i = 0; i < 3; ++i)
            renderBlock(*source, *buffer);
        EXPECT_NEAR(buffer->floatChannelData()[0][511], 0.5f, 1e-3f);

        playFrom(10.0);
        renderBlock(*source, *buffer);
        // The peak is taken from this second block after the jump; the first one isn't checked.
        renderBlock(*source, *buffer);
        float peak = 0;
        for (uint32_t j = 0; j < 512; ++j)
            peak = std::max(peak, std::fabs(buffer->floatChannelData()[0][j]));
        if (c.soundAfterJump)
            EXPECT_NEAR(peak, 0.5f, 1e-3f);
        else
            EXPECT_EQ(peak, 0.0f);
    }
}

TEST_F(PLAudioTrackSourceTest, DeviceGapMovesTheContinuationOn)
{
    auto buffer = makeBuffer(2, 512);
    auto source = continuingAfterJump(*buffer);
    ASSERT_NE(source, nullptr);
    // Only the sample time moves; the host time stays in step with the blocks. The expected
    // position is 2 * 512 + 1000 = 2024 frames past 1 s, so the continuation has to follow the
    // device's sample count.
    sampleTime += 1000;   // the device skipped 1000 frames
    renderBlock(*source, *buffer);
    EXPECT_NEAR(stretch().calls.back().time, 1.0 + (2 * 512 + 1000) / kRate, 1e-6);
}

TEST_F(PLAudioTrackSourceTest, ContinuationJumpsToWhereTheColdSeekLanded)
{
    // The producer has the first 3 s and 9.5 s to 10.2 s; the rest is the end of its data.
    {
        std::lock_guard g(producerScript->lock);
        // The jump to 10 s is frame 480000, inside the second range. 18 s is in neither range, so
        // it stays undecoded however long the decoder runs.
        producerScript->allowed = {{0, 144000}, {7 * kChunk - 8192, 489600}};
    }
    auto source = makeSource(20.0, true);
    ASSERT_NE(source, nullptr);
    source->setAudioPitchMode(1);
    const auto decoder = source->decoder();
    // Waits for the decoder's start to finish its first stage and for audio past 2 s. Otherwise
    // the generation read next could still rise because of the start and be taken for the jump's
    // run.
    ASSERT_TRUE(PLWaitFor([&] { return decoder->stage1Generation() >= 1 && source->cache()->segmentContainingFrame(100000); }));
    const uint64_t startGeneration = decoder->stage1Generation();

    playFrom(1.0);
    auto buffer = makeBuffer(2, 512);
    renderBlock(*source, *buffer);
    ASSERT_NEAR(stretch().calls.back().time, 1.0, 1e-6);

    // The jump's cold run waits for the decoder's spacing between cold runs (scripted time), so
    // this block still continues from the old position.
    playFrom(10.0);
    renderBlock(*source, *buffer);
    EXPECT_NEAR(stretch().calls.back().time, 1.0 + 512 / kRate, 1e-6);

    // The decoder's spacing is measured in scripted time, so without this step the wait below
    // would run out.
    script->now = script->now.load() + 0.1;   // the cold run may go now
    ASSERT_TRUE(PLWaitFor([&] { return decoder->stage1Generation() > startGeneration; }));
    // The landing is only near the target, within 0.05 s or 2400 frames, so the exact position is
    // read from the decoder for the checks that follow.
    const double landing = double(decoder->stage1LandingFrame()) / kRate;
    EXPECT_NEAR(landing, 10.0, 0.05);

    // The clock has moved on to undecoded audio again: play on from the landing.
    playFrom(18.0);
    renderBlock(*source, *buffer);
    EXPECT_NEAR(stretch().calls.back().time, landing, 1e-6);
    renderBlock(*source, *buffer);
    EXPECT_NEAR(stretch().calls.back().time, landing + 512 / kRate, 1e-6);
}

} // namespace
