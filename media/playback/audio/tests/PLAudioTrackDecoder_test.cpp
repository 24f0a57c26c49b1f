/*
 * Drives the decoder's loop against an in-memory producer whose samples encode their own position
 * and a clock that moves only when a test moves it. A test configures the producer through Rig,
 * makes the decoder, gives it hints and starts it; the producer logs each run asked of it and can
 * stall at a gate while the test changes the playhead, the clock or the abort state. The results
 * are read back as the list of runs and the segments in the cache. The producer's state is shared
 * with the loop under a mutex, and the load-distress latch is static, so the tests that set it off
 * clear it again.
 */
#include "media/playback/audio/PLAudioTrackDecoder.h"

#include "media/playback/audio/PLAudioSampleProducer.h"
#include "media/playback/player/PLMoviePlayer.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <vector>

namespace {

constexpr int64_t kChunk = PLAudioTrackDecoder::kChunkFrames;
constexpr double kRate = 48000.0;

// Each frame holds a value of its own, so misplaced samples show.
float sampleAt(int64_t frame, uint32_t channel) { return float(frame % 10007) + 20000.0f * float(channel + 1); }

// A half-open range of frames as asked of the producer: to is the first frame no longer wanted.
// The defaulted comparison lets whole lists of runs be compared at once.
struct DecodeRun {
    int64_t from;
    int64_t to;
    bool operator==(const DecodeRun&) const = default;
};

// A producer in memory: batches on a fixed grid from the run's start (so they begin before it,
// pre-roll, and run past its end), with begin refusals, failures, an early end of data and a gate
// that holds one begin or one batch (a hung read) until the test opens it or, unless told to
// ignore it, until the run is aborted. An abort sticks until resetForRetry, as the real ones do.
class FakeProducer : public PLAudioSampleProducer {
public:
    // The tests write these settings without the lock, so they have to be set before decoding
    // starts.
    double rate = kRate;
    PLAudioChannelLayout layout = PLAudioChannelLayout::withTag(PLChannelLayoutTag::Stereo);
    int64_t trackStart = 0;
    // 0 stands for an unknown length; the batches then go on until dataEnd.
    int64_t trackEnd = 0;
    // May lie before trackEnd. Batches then just stop there, and the run does not count as failed.
    int64_t dataEnd = std::numeric_limits<int64_t>::max();   // end of data
    int64_t batchFrames = 5000;
    // -1 turns this off. A batch that ends exactly at this frame still passes, because the frame
    // itself is not in it.
    int64_t failAtFrame = -1;                                  // a batch reaching it fails the run
    bool refuseEveryBegin = false;
    // The channel whose plane pointer is handed out as null, or -1 for none.
    int nullChannel = -1;
    bool gateIgnoresAbort = false;

    // A gate at a run (counted from 0) and a batch of it (-1: at its begin); answers its number.
    int addGate(int run, int batch)
    {
        // The number is the gate's index in gates_, so gates have to stay in the list once added.
        std::lock_guard g(lock_);
        gates_.push_back({run, batch});
        return int(gates_.size()) - 1;
    }
    // The reached mark is never taken back, so waiting after the loop has already passed the gate
    // succeeds as well.
    bool waitForGate(int gate = 0)
    {
        return PLWaitFor([this, gate] {
            std::lock_guard g(lock_);
            return gates_[size_t(gate)].reached;
        });
    }
    // Opening a gate before it is reached is fine: the wait in holdAtGate then finds it open and
    // goes straight on.
    void openGate(int gate = 0)
    {
        std::lock_guard g(lock_);
        gates_[size_t(gate)].open = true;
        cv_.notify_all();
    }
    // Answers a copy taken under the lock, since the decoder's loop may append a run at any
    // moment.
    std::vector<DecodeRun> runs() const
    {
        std::lock_guard g(lock_);
        return runs_;
    }
    int aborts() const
    {
        std::lock_guard g(lock_);
        return aborts_;
    }
    int resets() const
    {
        std::lock_guard g(lock_);
        return resets_;
    }

    // Logs the run before it can stall or be refused, so runs() shows each attempt and a test
    // waiting at a begin gate already finds its run in the list. A refused begin leaves failed_
    // false: lastRunFailed() reports only runs that broke off while producing.
    bool beginRunFromFrame(int64_t from, int64_t to) override
    {
        std::unique_lock l(lock_);
        active_ = false;
        const int run = int(runs_.size());
        runs_.push_back({from, to});
        failed_ = false;
        holdAtGate(l, run, -1);
        // Checked after the gate, because an abort may have come while the begin was held there.
        if (refuseEveryBegin || abortSticky_)
            return false;
        active_ = true;
        runIndex_ = run;
        batchIndex_ = 0;
        // A run whose pre-roll reaches back before the track starts at the track's first frame
        // instead: from 57344 with trackStart 70000, the first batch begins at 70000.
        position_ = std::max(from, trackStart);
        runEnd_ = to;
        return true;
    }

    // Hands out the next batch of the current run, or false at its end, at the end of data, on
    // failure or after an abort. The first two leave lastRunFailed() false, which is how a caller
    // tells them from a failure.
    bool produceNextSampleBatch(const float* outChData[kMaxChannels], int64_t& frameCount,
                                int64_t& startFrame) override
    {
        std::unique_lock l(lock_);
        if (!active_ || abortSticky_)
            return false;
        // An abort that ends a held read makes the run a failed one. A gate that ignores aborts
        // ends up here too if the abort came before it was opened.
        if (holdAtGate(l, runIndex_, batchIndex_) && abortSticky_) {
            failed_ = true;
            return false;
        }
        ++batchIndex_;
        const int64_t end = std::min(dataEnd, trackEnd > 0 ? trackEnd : dataEnd);
        // The run's end only stops further batches and does not shorten one: a run from 0 to 12000
        // with batches of 5000 delivers frames up to 15000. The end of data does cut the batch,
        // through the minimum below.
        if (position_ >= runEnd_ || position_ >= end)
            return false;
        const int64_t n = std::min(batchFrames, end - position_);
        if (failAtFrame >= 0 && position_ + n > failAtFrame) {
            failed_ = true;
            return false;
        }
        const int channels = PLAudioChannelLayoutNumberOfChannels(layout);
        // The planes are a member because the caller reads them through outChData after this
        // method returns; the next batch overwrites them.
        planes_.assign(size_t(channels), std::vector<float>(size_t(n)));
        for (int c = 0; c < channels; ++c) {
            for (int64_t i = 0; i < n; ++i)
                planes_[size_t(c)][size_t(i)] = sampleAt(position_ + i, uint32_t(c));
            outChData[c] = c == nullChannel ? nullptr : planes_[size_t(c)].data();
        }
        frameCount = n;
        startFrame = position_;
        position_ += n;
        return true;
    }

    // Leaves failed_ alone, so that lastRunFailed() can still be asked after the run has ended.
    // The next begin clears it.
    void endRun() override
    {
        std::lock_guard g(lock_);
        active_ = false;
    }
    // Counts each call, whether a run is active or not, and wakes a held gate so that its wait
    // looks at the abort again.
    void abortCurrentRun() override
    {
        std::lock_guard g(lock_);
        abortSticky_ = true;
        ++aborts_;
        cv_.notify_all();
    }
    void resetForRetry() override
    {
        std::lock_guard g(lock_);
        abortSticky_ = false;
        ++resets_;
    }
    double nativeSampleRate() const override { return rate; }
    PLAudioChannelLayout mixChannelLayout() const override { return layout; }
    int64_t trackStartFrame() const override { return trackStart; }
    int64_t trackEndFrame() const override { return trackEnd; }
    bool lastRunFailed() const override
    {
        std::lock_guard g(lock_);
        return failed_;
    }

private:
    struct Gate {
        int run;
        int batch;
        bool reached = false;
        bool open = false;
    };
    // Whether a gate held this place.
    bool holdAtGate(std::unique_lock<std::mutex>& l, int run, int batch)
    {
        // Runs with the lock held; the wait gives it up, which lets the test open the gate or
        // abort meanwhile. A gate holds just once, since one already reached is skipped.
        for (size_t i = 0; i < gates_.size(); ++i) {
            if (gates_[i].run != run || gates_[i].batch != batch || gates_[i].reached)
                continue;
            gates_[i].reached = true;
            // Looks the gate up by index rather than by reference, because addGate could grow the
            // vector during the wait and move its elements.
            cv_.wait(l, [this, i] { return gates_[i].open || (abortSticky_ && !gateIgnoresAbort); });
            return true;
        }
        return false;
    }

    // Guards the members below; mutable because the const getters lock it too. The samples in
    // planes_ are the exception, as the caller reads them after the lock is released.
    mutable std::mutex lock_;
    std::condition_variable cv_;
    std::vector<DecodeRun> runs_;
    std::vector<std::vector<float>> planes_;
    bool active_ = false;
    bool failed_ = false;
    bool abortSticky_ = false;
    int aborts_ = 0;
    int resets_ = 0;
    // Index in runs_ of the run that last began successfully, which is what a batch gate's run
    // number is compared with.
    int runIndex_ = 0;
    int batchIndex_ = 0;
    int64_t position_ = 0;
    int64_t runEnd_ = 0;
    std::vector<Gate> gates_;
};

// Host ticks the test moves by hand.
struct FakeClock {
    // A tick counts as a nanosecond, so advance(0.1) adds 100,000,000. Atomic because the test
    // moves it while the decoder reads it from other threads.
    std::atomic<uint64_t> ticks{1'000'000'000};
    void advance(double seconds) { ticks.fetch_add(uint64_t(seconds * 1e9)); }
};

// One decoder with its producer, cache and clock. The decoder is made in a separate step so that a
// test can set up the producer first. The destructor cancels it, which also covers a test that
// returns early at a failed ASSERT while a read is still held at a gate.
struct Rig {
    std::shared_ptr<FakeProducer> producer = std::make_shared<FakeProducer>();
    std::shared_ptr<PLAudioSampleCache> cache = std::make_shared<PLAudioSampleCache>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Null until make(). A test may also reset it itself, and the destructor then has nothing to
    // cancel.
    std::shared_ptr<PLAudioTrackDecoder> decoder;

    explicit Rig(int64_t trackEnd) { producer->trackEnd = trackEnd; }
    ~Rig()
    {
        if (decoder)
            decoder->cancelAndWait();
    }
    PLAudioTrackDecoder& make(bool watchdogTimer = false)
    {
        PLAudioTrackDecoder::Settings settings;
        // Captures the shared pointer by value, so the clock stays alive for as long as the
        // decoder may ask it, even past the end of the Rig.
        settings.hostTicks = [clock = clock] { return clock->ticks.load(); };
        // Off unless asked for, so that _watchdogTick() called by the test is what checks for a
        // hung read.
        settings.watchdogTimer = watchdogTimer;
        decoder = PLAudioTrackDecoder::create(producer, cache, nullptr, settings);
        return *decoder;
    }
    // Starts with the first run held at its begin, so the clock can leave the start-up phase first.
    void startPastStartUp()
    {
        // Counts on this being the decoder's first run: the gate stands at run 0. With the loop
        // held there, the 10 s pass before it can choose what to decode after the cold run.
        const int gate = producer->addGate(0, -1);
        decoder->startDecoding();
        ASSERT_TRUE(producer->waitForGate(gate));
        clock->advance(10.0);
        producer->openGate(gate);
    }
    // Moves the playhead into cold audio; cold runs start at least 75 ms apart, so time moves too.
    void jumpTo(int64_t frame, int32_t direction = 1)
    {
        // The time moves first, so that the 0.1 s have already passed when the loop sees the new
        // playhead.
        clock->advance(0.1);
        decoder->setPlayheadHintFrame(frame, direction);
    }
    std::shared_ptr<PLAudioPCMSegment> segmentOfChunk(int64_t chunk) const
    {
        // A segment that covers the chunk's first frame but starts earlier is not taken for the
        // chunk; the answer is then null.
        auto s = cache->segmentContainingFrame(chunk * kChunk);
        return s && s->startFrame() == chunk * kChunk ? s : nullptr;
    }
    // This is a cache lookup and so counts as a use of the segment. The eviction test relies on
    // that order of lookups.
    bool hasChunk(int64_t chunk) const { return segmentOfChunk(chunk) != nullptr; }
};

// The run expected for chunks first to last: it starts kPrerollFrames early, but not before frame
// 0, and ends with the last chunk or the track. runOf(0, 0, total) on a long track is therefore
// {0, kChunk}, without pre-roll.
DecodeRun runOf(int64_t first, int64_t last, int64_t total)
{
    return {std::max<int64_t>(first * kChunk - PLAudioTrackDecoder::kPrerollFrames, 0),
            std::min((last + 1) * kChunk, total)};
}

// The samples of a sample segment are the producer's, frame by frame (every frame is checked).
void expectSamples(const PLAudioPCMSegment& segment, int64_t firstValidFrame = 0, int zeroChannel = -1)
{
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_FALSE(segment.isSilence());
    const float* const* planes = segment.pcm()->floatChannelData();
    for (uint32_t c = 0; c < segment.pcm()->channelCount(); ++c) {
        for (uint32_t i = 0; i < segment.frameCount(); ++i) {
            const int64_t frame = segment.startFrame() + i;
            // sampleAt is never 0: the first channel spans 20000 to 30006, the second 40000 to
            // 50006. Zeros therefore cannot pass for decoded audio, nor one channel for another.
            // These whole numbers are exact in a float, so the comparison needs no tolerance.
            const float expected = (int(c) == zeroChannel || frame < firstValidFrame) ? 0.0f : sampleAt(frame, c);
            if (planes[c][i] != expected) {
                ADD_FAILURE() << "channel " << c << " frame " << frame << ": " << planes[c][i] << " != " << expected;
                // Stops at the first mismatch, as a misplaced segment would otherwise report each
                // of its frames.
                return;
            }
        }
    }
}

} // namespace

TEST(PLAudioTrackDecoder, CreationChecksProducerAndFormat)
{
    struct Case {
        const char* name;
        bool producer;
        bool cache;
        int channels;
        double rate;
        // A missing producer or cache gives 0, an unusable channel count or rate 3, both in
        // PLAudioSourceErrorDomain.
        int64_t code;   // -1: made
    } cases[] = {
        {"no producer", false, true, 2, kRate, 0},
        {"no cache", true, false, 2, kRate, 0},
        {"no channels", true, true, 0, kRate, 3},
        {"nine channels", true, true, 9, kRate, 3},
        {"rate 0", true, true, 2, 0.0, 3},
        {"NaN rate", true, true, 2, std::nan(""), 3},
        {"infinite rate", true, true, 2, INFINITY, 3},
        {"mono", true, true, 1, 44100.0, -1},
        {"eight channels", true, true, 8, kRate, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto producer = std::make_shared<FakeProducer>();
        // The discrete tag carries its channel count in the low bits, so any count can be tried,
        // even 0 and 9.
        producer->layout = PLAudioChannelLayout::withTag(PLChannelLayoutTag::DiscreteInOrder | uint32_t(c.channels));
        producer->rate = c.rate;
        producer->trackStart = -500;
        producer->trackEnd = 1000000;
        auto cache = std::make_shared<PLAudioSampleCache>();
        PLError error;
        auto decoder = PLAudioTrackDecoder::create(c.producer ? producer : nullptr, c.cache ? cache : nullptr, &error);
        if (c.code >= 0) {
            EXPECT_EQ(decoder, nullptr);
            EXPECT_EQ(error.domain, PLAudioSourceErrorDomain);
            EXPECT_EQ(error.code, c.code);
            EXPECT_FALSE(error.localizedDescription().isEmpty());
            continue;
        }
        ASSERT_NE(decoder, nullptr);
        // The length reaches the cache at creation already, before anything is decoded.
        EXPECT_EQ(cache->totalFrames(), 1000000);
        EXPECT_EQ(decoder->trackStartFrame(), 0);   // clamped
        EXPECT_EQ(decoder->channelCount(), uint32_t(c.channels));
        EXPECT_EQ(decoder->nativeSampleRate(), c.rate);
        EXPECT_TRUE(PLAudioPCMBuffer::isPlanarFloat(decoder->decodeFormat()));
        EXPECT_EQ(decoder->decodeFormat().streamDescription.sampleRate, c.rate);
        EXPECT_EQ(decoder->decodeFormat().streamDescription.channelsPerFrame, uint32_t(c.channels));
        EXPECT_EQ(decoder->cacheBudgetBytes(), PLAudioTrackDecoder::kDefaultCacheBudgetBytes);
        EXPECT_FALSE(decoder->streamingMode());
        EXPECT_FALSE(decoder->decodingStarted());
    }
}

TEST(PLAudioTrackDecoder, AbsurdTrackLengthIsBounded)
{
    // Has to exist before make(), since the length is checked and logged during creation.
    PLLogCapture log;
    Rig rig(int64_t(1) << 60);
    rig.make();
    ASSERT_NE(rig.decoder, nullptr);
    EXPECT_EQ(rig.cache->totalFrames(), PLAudioTrackDecoder::kMaxTrackFrames);
    EXPECT_EQ(log.count("err: track claims"), 1);
}

TEST(PLAudioTrackDecoder, HintsWakeTheLoopOnlyInNewChunks)
{
    // The hints come from the audio thread: they only ring (no semaphore post, which is a syscall
    // while the loop waits); the other setters post.
    Rig rig(10 * kChunk);
    PLAudioTrackDecoder& d = rig.make();
    struct Step {
        const char* what;
        std::function<void()> act;
        // Running totals since creation, not counts per step, so the order of the steps matters.
        // The decoder is not started, which leaves the calls below as the only source of wakes.
        uint64_t wakes, posts;
    } steps[] = {
        {"first hint", [&] { d.setPlayheadHintFrame(10, 1); }, 1, 0},
        {"same chunk", [&] { d.setPlayheadHintFrame(20, 1); }, 1, 0},
        {"same chunk again", [&] { d.setPlayheadHintFrame(kChunk - 1, -1); }, 1, 0},
        {"next chunk", [&] { d.setPlayheadHintFrame(kChunk, 1); }, 2, 0},
        {"back in it", [&] { d.setPlayheadHintFrame(kChunk + 5, 0); }, 2, 0},
        {"preload", [&] { d.setPreloadHintFrame(5 * kChunk); }, 3, 0},
        {"preload same chunk", [&] { d.setPreloadHintFrame(5 * kChunk + 9); }, 3, 0},
        {"preload cleared", [&] { d.setPreloadHintFrame(-7); }, 3, 0},
        {"streaming", [&] { d.setStreamingMode(true); }, 4, 1},
        {"budget", [&] { d.setCacheBudgetBytes(1); }, 5, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(d._wakeCount(), s.wakes);
        EXPECT_EQ(d._postCount(), s.posts);
    }
    // The budget of 1 byte was raised to the minimum, which is counted per channel, here for two.
    EXPECT_EQ(d.cacheBudgetBytes(), 2 * PLAudioTrackDecoder::kMinCacheBudgetBytesPerChannel);
    EXPECT_TRUE(d.streamingMode());
}

TEST(PLAudioTrackDecoder, ColdSeekDecodesTheChunkUnderThePlayheadFirst)
{
    // The chunk under the hint always comes first. Its neighbour in the direction of play joins
    // the run when the hint is near the edge that play is heading for: late in the chunk going
    // forward, early in it going backward.
    struct Case {
        int64_t hint;
        int32_t direction;
        int64_t trackStart;
        int64_t first, last;
        int64_t landing;
    } cases[] = {
        {100000, 1, 0, 1, 1, 100000},     // position 0.53: one chunk
        {120000, 1, 0, 1, 2, 120000},     // position 0.83 forward: and the next
        {120000, -1, 0, 1, 1, 120000},    // backward, late in the chunk: one
        {140000, -1, 0, 1, 2, 140000},    // backward, position 0.14: and the one before
        {9 * kChunk + 60000, 1, 0, 9, 9, 9 * kChunk + 60000},   // the last chunk has no next
        {66000, 1, 70000, 1, 1, 70000},   // landing no earlier than the track's start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        Rig rig(10 * kChunk);
        rig.producer->trackStart = c.trackStart;
        PLAudioTrackDecoder& d = rig.make();
        d.setPlayheadHintFrame(c.hint, c.direction);
        // Holding the first run at its begin gives a moment when the run is logged but nothing is
        // decoded, so the generation must still be 0.
        rig.producer->addGate(0, -1);
        d.startDecoding();
        EXPECT_TRUE(d.decodingStarted());
        ASSERT_TRUE(rig.producer->waitForGate());
        EXPECT_EQ(rig.producer->runs().front(), runOf(c.first, c.last, 10 * kChunk));
        EXPECT_EQ(d.stage1Generation(), 0u);
        rig.producer->openGate();
        ASSERT_TRUE(PLWaitFor([&] { return d.stage1Generation() == 1; }));
        // The landing frame is the hint itself, moved up to the track's start if it lies before
        // it: 66000 becomes 70000.
        EXPECT_EQ(d.stage1LandingFrame(), c.landing);
        for (int64_t k = c.first; k <= c.last; ++k)
            EXPECT_TRUE(rig.hasChunk(k)) << k;
    }
}

TEST(PLAudioTrackDecoder, PlayWindowFirstThenTheWholeTrack)
{
    // 1000 frames short of ten chunks, so the last segment must come out shorter than the others.
    const int64_t total = 10 * kChunk - 1000;
    struct Case {
        const char* name;
        int64_t hint;
        int32_t direction;
        std::vector<DecodeRun> startUp;   // the cold run and the play window
        std::vector<DecodeRun> rest;      // after the start-up phase: onwards, then from the start
    } cases[] = {
        {"forward", 5 * kChunk + 1000, 1,
         {runOf(5, 5, total), runOf(4, 4, total), runOf(6, 7, total)},
         {runOf(8, 9, total), runOf(0, 3, total)}},
        {"backward", 360000, -1,
         {runOf(5, 5, total), runOf(2, 4, total), runOf(6, 6, total)},
         {runOf(7, 9, total), runOf(0, 1, total)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(total);
        PLAudioTrackDecoder& d = rig.make();
        d.setPlayheadHintFrame(c.hint, c.direction);
        d.startDecoding();
        // The last run of the window ends on a chunk edge in both cases: forward it ends at 8 *
        // kChunk, which gives chunk 7.
        const int64_t lastOfWindow = c.startUp.back().to / kChunk - 1;
        ASSERT_TRUE(PLWaitFor([&] { return rig.hasChunk(lastOfWindow); }));
        // The clock has not moved, so the decoder is still in its start-up phase and must stop
        // after the play window. That makes the exact list of runs safe to compare here.
        EXPECT_EQ(rig.producer->runs(), c.startUp);
        EXPECT_FALSE(rig.cache->fullyDecoded());

        // Ends the start-up phase. Only now may the loop fill the rest of the track.
        rig.clock->advance(3.5);
        ASSERT_TRUE(PLWaitFor([&] { return rig.cache->fullyDecoded(); }));
        std::vector<DecodeRun> expected = c.startUp;
        expected.insert(expected.end(), c.rest.begin(), c.rest.end());
        EXPECT_EQ(rig.producer->runs(), expected);
        for (int64_t k = 0; k < 10; ++k) {
            auto seg = rig.segmentOfChunk(k);
            ASSERT_NE(seg, nullptr) << k;
            EXPECT_EQ(seg->frameCount(), uint32_t(std::min(kChunk, total - k * kChunk)));
            expectSamples(*seg);
        }
    }
}

TEST(PLAudioTrackDecoder, TrackStartAndSilentChannels)
{
    const int64_t total = 3 * kChunk;
    Rig rig(total);
    rig.producer->trackStart = 70000;
    rig.producer->nullChannel = 1;
    // Does not line up with the chunk edges, so a batch has to be split between two segments.
    rig.producer->batchFrames = 3333;
    PLAudioTrackDecoder& d = rig.make();
    d.setPlayheadHintFrame(70000, 1);
    rig.startPastStartUp();
    // The track counts as fully decoded although chunk 0 has no segment, because that chunk lies
    // wholly before the track's start.
    ASSERT_TRUE(PLWaitFor([&] { return rig.cache->fullyDecoded(); }));
    EXPECT_FALSE(rig.hasChunk(0));   // before the track's start: never decoded
    for (const DecodeRun& r : rig.producer->runs())
        EXPECT_GE(r.from, kChunk - PLAudioTrackDecoder::kPrerollFrames);
    for (int64_t k = 1; k < 3; ++k) {
        auto seg = rig.segmentOfChunk(k);
        ASSERT_NE(seg, nullptr);
        EXPECT_EQ(seg->frameCount(), uint32_t(kChunk));
        // Chunk 1 holds the track's start: its frames before 70000 must be zeros, as must the
        // whole channel that came as null.
        expectSamples(*seg, 70000, 1);
    }
}

TEST(PLAudioTrackDecoder, PreloadWindowAfterThePlayWindowWhenStreaming)
{
    const int64_t total = 20 * kChunk;
    Rig rig(total);
    PLAudioTrackDecoder& d = rig.make();
    d.setStreamingMode(true);
    d.setPlayheadHintFrame(0, 1);
    d.setPreloadHintFrame(10 * kChunk);
    rig.startPastStartUp();
    ASSERT_TRUE(PLWaitFor([&] { return rig.hasChunk(10); }));
    // The preload run takes in chunk 9, the one before the hint, and comes last although its hint
    // was set before the start.
    EXPECT_EQ(rig.producer->runs(), (std::vector<DecodeRun>{runOf(0, 0, total), runOf(1, 2, total), runOf(9, 10, total)}));
    EXPECT_FALSE(rig.cache->fullyDecoded());   // streaming: no whole-track fill
}

TEST(PLAudioTrackDecoder, StreamingEvictsFarChunksAndDecodesThemAgain)
{
    const int64_t total = 30 * kChunk;
    const int64_t budget = 2 * PLAudioTrackDecoder::kMinCacheBudgetBytesPerChannel;   // 8 stereo chunks
    Rig rig(total);
    PLAudioTrackDecoder& d = rig.make();
    d.setStreamingMode(true);
    // 0 is raised to the minimum, which keeps the cache small enough for this test to overflow it.
    d.setCacheBudgetBytes(0);
    ASSERT_EQ(d.cacheBudgetBytes(), budget);
    d.setPlayheadHintFrame(100, 1);
    rig.startPastStartUp();
    ASSERT_TRUE(PLWaitFor([&] { return rig.hasChunk(2); }));

    rig.jumpTo(10 * kChunk + 100);
    // The window around the new playhead is 9-12; its chunks need not land in order,
    // so wait for each of them before counting.
    ASSERT_TRUE(PLWaitFor([&] {
        return rig.hasChunk(9) && rig.hasChunk(10) && rig.hasChunk(11) && rig.hasChunk(12);
    }));
    // Three chunks from the first window and four from this one fit the budget of eight, so
    // nothing is evicted yet.
    EXPECT_EQ(rig.cache->segmentCount(), 7);

    rig.jumpTo(20 * kChunk + 100);
    // Four more chunks make eleven, so three have to go. The wait includes the byte count because
    // a new segment may be in the cache before the eviction that makes up for it.
    ASSERT_TRUE(PLWaitFor([&] {
        return rig.hasChunk(19) && rig.hasChunk(20) && rig.hasChunk(21) && rig.hasChunk(22)
            && rig.cache->residentBytes() <= budget;
    }));
    for (int64_t k : {0, 1, 2})   // least recently used, far from the playhead
        EXPECT_FALSE(rig.hasChunk(k)) << k;
    // These checks also set the order of use for the next eviction: 9 becomes the oldest, 22 the
    // newest.
    for (int64_t k : {9, 10, 11, 12, 19, 20, 21, 22})
        EXPECT_TRUE(rig.hasChunk(k)) << k;

    // The number of runs so far is the index of the first run after the jump.
    const size_t runsBefore = rig.producer->runs().size();
    rig.jumpTo(100);
    ASSERT_TRUE(PLWaitFor([&] {
        return rig.hasChunk(0) && rig.hasChunk(1) && rig.hasChunk(2) && rig.cache->residentBytes() <= budget;
    }));
    EXPECT_EQ(rig.producer->runs()[runsBefore], runOf(0, 0, total));   // a cold run again
    for (int64_t k : {20, 21, 22})   // looked up last above, so used most recently
        EXPECT_TRUE(rig.hasChunk(k)) << k;
    EXPECT_FALSE(rig.hasChunk(9));   // looked up first
    EXPECT_FALSE(rig.hasChunk(10));
    expectSamples(*rig.segmentOfChunk(0));
    EXPECT_FALSE(rig.cache->fullyDecoded());
}

TEST(PLAudioTrackDecoder, PlayheadMovingElsewhereEndsTheRun)
{
    const int64_t total = 10 * kChunk;
    Rig rig(total);
    PLAudioTrackDecoder& d = rig.make();
    d.setPlayheadHintFrame(5 * kChunk + 100, 1);
    // The third batch of the second run: two batches, or 10000 frames, have been delivered since
    // the start of its pre-roll.
    const int gate = rig.producer->addGate(1, 2);   // inside the run after the cold one
    rig.startPastStartUp();
    ASSERT_TRUE(rig.producer->waitForGate(gate));
    // The hint has to be in place before the gate opens, so that the loop finds it as soon as the
    // held read returns.
    rig.jumpTo(kChunk + 100);
    rig.producer->openGate(gate);
    ASSERT_TRUE(PLWaitFor([&] { return rig.cache->fullyDecoded(); }));
    // The run over 6-9 is broken off and later asked for again in full. After the jump the decoder
    // reads chunk 1, goes on to 4, skips chunk 5, which it already has, and turns to chunk 0 last.
    EXPECT_EQ(rig.producer->runs(), (std::vector<DecodeRun>{runOf(5, 5, total), runOf(6, 9, total), runOf(1, 1, total),
                                                      runOf(2, 4, total), runOf(6, 9, total), runOf(0, 0, total)}));
    for (int64_t k = 0; k < 10; ++k)
        expectSamples(*rig.segmentOfChunk(k));
}

TEST(PLAudioTrackDecoder, FailedRunsLeaveSilence)
{
    const int64_t total = 3 * kChunk - 500;
    struct Case {
        const char* name;
        bool refuse;
        int64_t failAt;
        int64_t dataEnd;
        // Per chunk: -1 silence, else the frame count of its sample segment.
        int64_t chunkFrames[3];
        // A refused begin and an early end of data are not mid-run failures, so just the middle
        // case logs one. A single entry also shows that the failed run is not tried again.
        int midRunLogs;
    } cases[] = {
        {"every begin refused", true, -1, std::numeric_limits<int64_t>::max(), {-1, -1, -1}, 0},
        // Batches of 5000 from 57344: the last good one ends at 97344.
        {"failure mid-run", false, 100000, std::numeric_limits<int64_t>::max(), {kChunk, 97344 - kChunk, -1}, 1},
        {"data ends early", false, -1, 150000, {kChunk, kChunk, 150000 - 2 * kChunk}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PLLogCapture log;
        Rig rig(total);
        rig.producer->refuseEveryBegin = c.refuse;
        rig.producer->failAtFrame = c.failAt;
        rig.producer->dataEnd = c.dataEnd;
        PLAudioTrackDecoder& d = rig.make();
        d.setPlayheadHintFrame(0, 1);
        rig.startPastStartUp();
        // Silence counts as decoded, so a broken producer still brings the track to an end instead
        // of being asked forever.
        ASSERT_TRUE(PLWaitFor([&] { return rig.cache->fullyDecoded(); }));
        for (int64_t k = 0; k < 3; ++k) {
            auto seg = rig.segmentOfChunk(k);
            ASSERT_NE(seg, nullptr) << k;
            if (c.chunkFrames[k] < 0) {
                EXPECT_TRUE(seg->isSilence()) << k;
                // Silence covers the chunk up to the track's end, whereas a sample segment stops
                // with the last frame that was delivered.
                EXPECT_EQ(seg->frameCount(), uint32_t(std::min(kChunk, total - k * kChunk)));
            } else {
                EXPECT_EQ(seg->frameCount(), uint32_t(c.chunkFrames[k])) << k;
                expectSamples(*seg);
            }
        }
        EXPECT_EQ(log.count("err: sample producer failed mid-run in"), c.midRunLogs);
    }
}

TEST(PLAudioTrackDecoder, TrackWithoutLengthIsDecodedInOneRun)
{
    Rig rig(0);
    // With trackEnd at 0 the length shows only when the data ends: 200000 frames make three full
    // chunks and a short fourth.
    rig.producer->dataEnd = 200000;
    PLAudioTrackDecoder& d = rig.make();
    d.startDecoding();
    ASSERT_TRUE(PLWaitFor([&] { return rig.cache->fullyDecoded(); }));
    EXPECT_EQ(rig.producer->runs(), (std::vector<DecodeRun>{{0, PLAudioSampleProducer::kEndOfTrackFrame}}));
    ASSERT_EQ(rig.cache->segmentCount(), 4);
    for (int64_t k = 0; k < 4; ++k)
        expectSamples(*rig.segmentOfChunk(k));
    EXPECT_EQ(rig.segmentOfChunk(3)->frameCount(), uint32_t(200000 - 3 * kChunk));
}

TEST(PLAudioTrackDecoder, WatchdogAbortsAHungRead)
{
    // The latch is static and outlives a test, so it is cleared here and again at the end;
    // otherwise it would carry over into other tests.
    PLMoviePlayer::_clearLoadDistressLatchForTesting();
    PLLogCapture log;
    const int64_t total = 4 * kChunk;
    Rig rig(total);
    rig.producer->addGate(0, 0);   // the cold run's first read hangs
    PLAudioTrackDecoder& d = rig.make();
    d.setPlayheadHintFrame(0, 1);
    d.startDecoding();
    ASSERT_TRUE(rig.producer->waitForGate());

    struct Tick {
        double advance;
        int aborts;
    } ticks[] = {{0.0, 0}, {1.5, 0}, {1.0, 1}};   // blocked 0 s, 1.5 s, 2.5 s
    // The advances add up, and the read is aborted on the tick that finds it blocked for 2.5 s,
    // not yet at 1.5 s.
    for (const Tick& t : ticks) {
        rig.clock->advance(t.advance);
        d._watchdogTick();
        EXPECT_EQ(rig.producer->aborts(), t.aborts);
    }
    EXPECT_TRUE(log.has("*** wedge watchdog: audio read blocked 2.5s, aborting reader (decoder 0x"));
    EXPECT_TRUE(log.has("*** fig distress: latched- load admission holds for the next 5.0s"));
    EXPECT_TRUE(PLMoviePlayer::loadAdmissionHeld());

    // The cold run and the play-window run after it ([1, 2], refused while the abort sticks) are
    // silence; then the producer is reset for a fresh pipeline.
    ASSERT_TRUE(PLWaitFor([&] { return rig.producer->resets() == 1; }));
    for (int64_t k = 0; k < 3; ++k) {
        auto seg = rig.segmentOfChunk(k);
        ASSERT_NE(seg, nullptr) << k;
        EXPECT_TRUE(seg->isSilence()) << k;
    }
    EXPECT_TRUE(log.has("*** wedge watchdog: read returned after abort, retrying with a fresh pipeline (decoder 0x"));
    EXPECT_TRUE(log.has(", consecutive 1)"));
    d._watchdogTick();   // nothing in flight
    EXPECT_EQ(rig.producer->aborts(), 1);

    // 2.5 s had passed on the clock, still within the start-up phase, which is why chunk 3 has not
    // been tried and can now prove that the reset producer works.
    rig.clock->advance(1.0);   // past the start-up phase: the rest decodes again
    ASSERT_TRUE(PLWaitFor([&] { return rig.cache->fullyDecoded(); }));
    expectSamples(*rig.segmentOfChunk(3));
    PLMoviePlayer::_clearLoadDistressLatchForTesting();
}

TEST(PLAudioTrackDecoder, WatchdogTimerChecksOnItsOwn)
{
    PLLogCapture log;
    Rig rig(4 * kChunk);
    rig.producer->addGate(0, 0);
    // The timer itself runs in real time but measures the block on the test's clock, so 3 s of
    // hanging need no 3 s of waiting.
    PLAudioTrackDecoder& d = rig.make(true);
    d.startDecoding();
    ASSERT_TRUE(rig.producer->waitForGate());
    rig.clock->advance(3.0);
    // At least one abort, since the timer may tick again before the count is read.
    EXPECT_TRUE(PLWaitFor([&] { return rig.producer->aborts() >= 1; }));
    EXPECT_TRUE(log.has("*** wedge watchdog: audio read blocked"));
    PLMoviePlayer::_clearLoadDistressLatchForTesting();
}

TEST(PLAudioTrackDecoder, CancelAndWait)
{
    struct Case {
        const char* name;
        bool start;
        bool settle;   // wait for the loop to decode or hang before cancelling
        bool readHangs;
        bool ignoresAbort;
        // Whether cancelAndWait gives up on the loop, which happens only when a read does not
        // react to the abort.
        bool abandoned;
    } cases[] = {
        {"never started", false, false, false, false, false},
        {"cancelled right after the start", true, false, false, false, false},
        {"idle loop", true, true, false, false, false},
        {"hung read that an abort ends", true, true, true, false, false},
        {"hung read that ignores the abort", true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PLMoviePlayer::_clearLoadDistressLatchForTesting();
        PLLogCapture log;
        Rig rig(2 * kChunk);
        if (c.readHangs)
            rig.producer->addGate(0, 0);
        rig.producer->gateIgnoresAbort = c.ignoresAbort;
        rig.make();
        std::weak_ptr<PLAudioTrackDecoder> weak = rig.decoder;
        if (c.start) {
            rig.decoder->startDecoding();
            if (c.settle && c.readHangs) {
                ASSERT_TRUE(rig.producer->waitForGate());
            } else if (c.settle) {
                ASSERT_TRUE(PLWaitFor([&] { return rig.hasChunk(1); }));
            }
        }
        rig.decoder->cancelAndWait();
        // The abort is sent in each case, even when the decoder was never started.
        EXPECT_EQ(rig.producer->aborts(), 1);
        EXPECT_EQ(log.has("*** wedge watchdog: ABANDONING audio decoder 0x"), c.abandoned);
        // Giving up on a decoder also holds back new loads, as a hung read caught by the watchdog
        // does.
        EXPECT_EQ(PLMoviePlayer::loadAdmissionHeld(), c.abandoned);
        rig.decoder->cancelAndWait();   // a second wait passes too
        // The loop is still stuck at the second call, so that call gives up and logs as well.
        EXPECT_EQ(log.count("ABANDONING"), c.abandoned ? 2 : 0);
        rig.decoder->startDecoding();   // nothing after a cancel
        EXPECT_EQ(rig.decoder->decodingStarted(), c.start);

        // Frees a read that ignored the abort, so that its loop can end and drop its reference.
        // Where the abort already ended the read this changes nothing.
        if (c.readHangs)
            rig.producer->openGate();
        rig.decoder.reset();
        EXPECT_TRUE(PLWaitFor([&] { return weak.expired(); }));   // the loop let go of it
        if (c.readHangs) {
            EXPECT_FALSE(rig.hasChunk(0));   // nothing published after the cancel
        }
    }
    PLMoviePlayer::_clearLoadDistressLatchForTesting();
}

TEST(PLAudioTrackDecoder, UnstartedDecoderEndsWhenLetGo)
{
    Rig rig(2 * kChunk);
    rig.make();
    std::weak_ptr<PLAudioTrackDecoder> weak = rig.decoder;
    rig.decoder.reset();   // its queue's waiting block returns and the queue joins
    // Checked at once, without PLWaitFor: no loop was started that could hold a reference, so the
    // decoder must be gone when reset() returns.
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(rig.producer->runs().empty());
}
