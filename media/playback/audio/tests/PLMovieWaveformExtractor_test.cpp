/*
 * Checks how audio tracks are reduced to minimum, maximum and RMS values per time bucket. The
 * extractor can read through a sample producer or through a mix of the tracks, and a ProducerPath
 * passed at creation steers that choice. A fake producer with hand-made batches tests bucketing,
 * failures and cancelling to the exact frame, while movies generated with ffmpeg run the real
 * readers. The run helper starts an extractor and waits for its completion handler, so each test
 * reads as a plain call with a Result.
 */
#include "media/playback/audio/PLMovieWaveformExtractor.h"

#include "media/playback/audio/PLAudioSampleProducer.h"
#include "media/playback/audio/PLSampleCursorAudioProducer.h"
#include "media/playback/audio/tests/WaveformTestMovies.h"
#include "platform/testing/PLLogCapture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <mutex>

namespace {

// A finished run has only a waveform, a failed one only an error, and a cancelled one neither.
struct Result {
    std::shared_ptr<const PLAudioWaveform> waveform;
    std::optional<PLError> error;
};

// A null extractor becomes an error with code -1, so a test fails with a message instead of
// crashing. The promise is captured by reference, which works because get waits for the handler
// before this function returns.
Result run(const std::shared_ptr<PLAudioWaveformExtractor>& extractor)
{
    if (!extractor)
        return {nullptr, PLError(QStringLiteral("test"), -1, QStringLiteral("no extractor was made"))};
    std::promise<Result> done;
    extractor->generateWithCompletionHandler(
        [&](std::shared_ptr<const PLAudioWaveform> w, std::optional<PLError> e) { done.set_value({std::move(w), std::move(e)}); });
    return done.get_future().get();
}

// A track of a movie that is not there (so the asset adds no duration) lasting `seconds`.
PLAssetTrack fakeTrack(double seconds)
{
    PLAssetTrack t;
    t.mediaType = PLAssetTrack::MediaTypeAudio;
    t.assetPath = QStringLiteral("/nonexistent/movie.mov");
    t.timeRangeStart = PLTime::make(0, 600);
    t.timeRangeDuration = PLTime::fromSeconds(seconds);
    return t;
}

// Hands out the batches it was given, left and right channel, then ends (or fails).
class FakeProducer : public PLAudioSampleProducer {
public:
    // Both channels need the same length unless one is empty, because the frame count handed out
    // is that of the longer one.
    struct Batch {
        int64_t start;
        std::vector<float> left, right;   // an empty channel is delivered as null
    };
    std::vector<Batch> batches;
    // At 100 Hz a frame is a hundredth of a second, which keeps the bucket arithmetic easy to
    // follow.
    double rate = 100;
    bool refuse = false, failAtEnd = false;
    // Runs inside produceNextSampleBatch once the outputs are set, so a test can act while a batch
    // is being delivered.
    std::function<void()> onBatch;
    int64_t runFrom = -1, runTo = -1;
    bool ended = false;

    // Records the requested range for the tests and starts over at the first batch. The range does
    // not limit what is delivered, so batches can lie outside it.
    bool beginRunFromFrame(int64_t from, int64_t to) override
    {
        runFrom = from;
        runTo = to;
        next_ = 0;
        return !refuse;
    }
    // The pointers lead into batches, which must therefore stay unchanged during a run.
    bool produceNextSampleBatch(const float* out[kMaxChannels], int64_t& frameCount, int64_t& startFrame) override
    {
        if (next_ >= batches.size()) {
            // False means the end as well as a failure; the caller has to ask lastRunFailed to
            // tell them apart.
            failed_ = failAtEnd;
            return false;
        }
        const Batch& b = batches[next_++];
        out[0] = b.left.empty() ? nullptr : b.left.data();
        out[1] = b.right.empty() ? nullptr : b.right.data();
        frameCount = int64_t(std::max(b.left.size(), b.right.size()));
        startFrame = b.start;
        if (onBatch)
            onBatch();
        return true;
    }
    void endRun() override { ended = true; }
    // Does nothing, so in these tests a cancelled run ends only because the extractor stops asking
    // for batches.
    void abortCurrentRun() override {}
    double nativeSampleRate() const override { return rate; }
    PLAudioChannelLayout mixChannelLayout() const override { return PLAudioChannelLayout::withTag(0x650002); }
    int64_t trackStartFrame() const override { return 0; }
    // Far past the 100 frames of a one-second track, and distinctive enough to recognise when it
    // turns up in runTo.
    int64_t trackEndFrame() const override { return 12345; }
    bool lastRunFailed() const override { return failed_; }

private:
    size_t next_ = 0;
    bool failed_ = false;
};

// Makes every track eligible, so the extractor always goes through the given producer. With
// createError set, creation reports that error and returns null instead. The lambda holds its own
// reference to the producer, while the test keeps another to inspect it afterwards.
PLAudioWaveformExtractor::ProducerPath fakePath(std::shared_ptr<PLAudioSampleProducer> producer,
                                                std::optional<PLError> createError = std::nullopt)
{
    PLAudioWaveformExtractor::ProducerPath path;
    path.isTrackEligible = [](const PLAssetTrack&) { return true; };
    path.create = [producer, createError](const PLAssetTrack&, PLError* error) -> std::shared_ptr<PLAudioSampleProducer> {
        if (createError) {
            *error = *createError;
            return nullptr;
        }
        return producer;
    };
    return path;
}

// Averages the buckets from up to but not including to; the range must not be empty, as its length
// is the divisor.
double meanRms(const PLAudioWaveform& w, uint64_t from, uint64_t to)
{
    double sum = 0;
    for (uint64_t b = from; b < to; ++b)
        sum += w.rmsValues()[b];
    return sum / double(to - from);
}

} // namespace

TEST(PLAudioWaveformExtractor, CreationNeedsBucketsTracksAndAnAsset)
{
    EXPECT_FALSE(PLAudioWaveformExtractor::create({fakeTrack(1)}, 0));
    EXPECT_FALSE(PLAudioWaveformExtractor::create({}, 16));
    PLAssetTrack noAsset = fakeTrack(1);
    noAsset.assetPath.clear();
    EXPECT_FALSE(PLAudioWaveformExtractor::create({noAsset}, 16));
    // Creation does not open the movie: this path does not exist, yet an extractor is returned.
    // Such a failure shows up only when the run starts.
    EXPECT_TRUE(PLAudioWaveformExtractor::create({fakeTrack(1)}, 16));
}

TEST(PLAudioWaveformExtractor, ProducerPathAveragesTheChannelsIntoBuckets)
{
    // 100 Hz over 1 s in 4 buckets: 25 frames each.
    auto producer = std::make_shared<FakeProducer>();
    // Samples go into buckets by their frame number, not by order of arrival: frame 20 comes last
    // but belongs to the first bucket. Frames before 0 are dropped, while those past the end are
    // kept in the last bucket.
    producer->batches = {
        {-10, std::vector<float>(20, -1.0f), std::vector<float>(20, -1.0f)},   // frames -10..9: half before 0
        {10, std::vector<float>(15, 1.0f), std::vector<float>(15, 0.0f)},      // 10..24 -> 0.5
        {50, std::vector<float>(25, 0.25f), {}},                               // no right channel: silent
        {90, std::vector<float>(30, 0.5f), std::vector<float>(30, -0.5f)},     // 90..119: past the end -> last
        {20, std::vector<float>(1, std::nanf("")), std::vector<float>(1, 0)},  // NaN: counted nowhere
    };
    auto extractor = PLAudioWaveformExtractor::create({fakeTrack(1)}, 4, fakePath(producer));
    const Result r = run(extractor);
    ASSERT_TRUE(r.waveform) << (r.error ? r.error->localizedDescription().toStdString() : "");
    EXPECT_FALSE(r.error);
    EXPECT_EQ(producer->runFrom, 0);
    // The run extends to the producer's own end frame and not to the 100 frames that the track
    // duration would give.
    EXPECT_EQ(producer->runTo, 12345);
    EXPECT_TRUE(producer->ended);
    const PLAudioWaveform& w = *r.waveform;
    EXPECT_DOUBLE_EQ(w.durationInSeconds(), 1.0);
    // Zero is always part of the range: bucket 2 holds nothing but 0.125, yet its minimum is 0.
    EXPECT_EQ(w.minValues(), (std::vector<float>{-1, 0, 0, 0}));
    EXPECT_EQ(w.maxValues(), (std::vector<float>{0.5f, 0, 0.125f, 0}));
    // Ten frames of -1 and fifteen of 0.5 give sqrt((10 + 3.75) / 25), about 0.742. The divisor is
    // 25, so neither the ten frames before 0 nor the NaN frame were counted.
    EXPECT_FLOAT_EQ(w.rmsValues()[0], std::sqrt((10 * 1.0f + 15 * 0.25f) / 25.0f));
    EXPECT_EQ(w.rmsValues()[1], 0.0f);   // nothing fell in
    // The absent right channel still counts in the mean: (0.25 + 0) / 2 = 0.125.
    EXPECT_FLOAT_EQ(w.rmsValues()[2], 0.125f);
    EXPECT_EQ(w.rmsValues()[3], 0.0f);   // thirty zeros
    for (uint64_t b = 0; b < 4; ++b) {
        EXPECT_LE(w.minValues()[b], 0.0f);
        EXPECT_GE(w.maxValues()[b], 0.0f);
    }
}

TEST(PLAudioWaveformExtractor, ProducerPathFailures)
{
    struct Case {
        const char* name;
        bool refuse, failAtEnd;
        std::optional<PLError> createError;
        qint64 code;
        QString description;
    };
    const PLError producerError(QStringLiteral("some.domain"), 7, QStringLiteral("no cursor"));
    // Refusing to start and failing midway share code 2 and differ in the text. An error from
    // creating the producer is passed on with its own domain, code and text.
    for (const Case& c : {Case{"refused", true, false, std::nullopt, 2, QStringLiteral("waveform producer run refused")},
                          Case{"failed", false, true, std::nullopt, 2, QStringLiteral("waveform producer run failed")},
                          Case{"creation", false, false, producerError, 7, QStringLiteral("no cursor")}}) {
        auto producer = std::make_shared<FakeProducer>();
        producer->refuse = c.refuse;
        producer->failAtEnd = c.failAtEnd;
        // One good batch comes before the failure, so the failed case also shows that no partial
        // waveform is returned.
        producer->batches = {{0, std::vector<float>(10, 0.5f), std::vector<float>(10, 0.5f)}};
        const Result r = run(PLAudioWaveformExtractor::create({fakeTrack(1)}, 4, fakePath(producer, c.createError)));
        EXPECT_FALSE(r.waveform) << c.name;
        ASSERT_TRUE(r.error) << c.name;
        EXPECT_EQ(r.error->code, c.code) << c.name;
        EXPECT_EQ(r.error->localizedDescription(), c.description) << c.name;
        if (!c.createError)
            EXPECT_EQ(r.error->domain, PLAudioSourceErrorDomain) << c.name;
        else
            EXPECT_EQ(r.error->domain, QStringLiteral("some.domain"));
    }
}

TEST(PLAudioWaveformExtractor, CancelStopsAtTheNextBatchWithoutAnError)
{
    auto producer = std::make_shared<FakeProducer>();
    for (int i = 0; i < 100; ++i)
        producer->batches.push_back({int64_t(i) * 10, std::vector<float>(10, 0.5f), std::vector<float>(10, 0.5f)});
    auto extractor = PLAudioWaveformExtractor::create({fakeTrack(10)}, 4, fakePath(producer));
    int delivered = 0;
    // The hook is set after creation because it needs the extractor. It calls cancel from within
    // the run, so cancel must not wait for the run to end, or both would block.
    producer->onBatch = [&] {
        if (++delivered == 3)
            extractor->cancel();
    };
    const Result r = run(extractor);
    EXPECT_FALSE(r.waveform);
    EXPECT_FALSE(r.error);
    // The fourth batch is never requested, although 97 are left. The run is still closed with
    // endRun, as the next check shows.
    EXPECT_EQ(delivered, 3);
    EXPECT_TRUE(producer->ended);
}

TEST(PLAudioWaveformExtractor, TracksWithoutDurationFail)
{
    PLAssetTrack t = fakeTrack(1);
    t.timeRangeStart = PLTime::invalid();
    t.timeRangeDuration = PLTime::invalid();
    // An invalid duration and one of zero seconds are both treated as no duration.
    PLAssetTrack zero = fakeTrack(0);
    for (const PLAssetTrack& track : {t, zero}) {
        const Result r = run(PLAudioWaveformExtractor::create({track, track}, 16));
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->code, 3);
        EXPECT_EQ(r.error->localizedDescription(), QStringLiteral("tracks have no duration"));
    }
}

TEST(PLAudioWaveformExtractor, ScaledSegmentsPastTheCapAreRefusedWithTheRatio)
{
    // A segment plays src seconds of media in dst seconds of the track, so different lengths mean
    // a changed speed.
    auto segment = [](double src, double dst) {
        PLAssetTrackSegment s;
        s.sourceStart = PLTime::make(0, 44100);
        s.sourceDuration = PLTime::fromSeconds(src);
        s.targetStart = PLTime::make(0, 600);
        s.targetDuration = PLTime::fromSeconds(dst);
        return s;
    };
    PLAssetTrack fast = fakeTrack(10);
    fast.segments = {segment(10, 1)};   // ten times its speed
    // Has to exist before the run to catch the message logged during it.
    PLLogCapture log;
    const Result r = run(PLAudioWaveformExtractor::create({fast, fakeTrack(1)}, 16));
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, 3);
    // The ratio is 10 s / 1 s = 10.0, and the logged delta is (10 - 1) * 1000 = 9000 ms.
    EXPECT_EQ(r.error->localizedDescription(),
              QStringLiteral("scaled ratio 10.0 past the mix-path safety cap- skipping waveform"));
    EXPECT_TRUE(log.has("scaled-segment: src 10.000000s dst 1.000000s delta 9000.000ms- audio-mix output engaged in "
                             "PLTrackHasScaledSegments"));

    // Within the tolerance, or within the cap: no refusal (the missing movie then fails to open).
    PLAssetTrack near = fakeTrack(10), slower = fakeTrack(10);
    // A difference of 1.5 ms counts as unscaled. The other track is stretched from 1 s to 4 s,
    // which is scaled but not by too much.
    near.segments = {segment(1.0, 1.0015)};
    slower.segments = {segment(1, 4)};
    for (const PLAssetTrack& t : {near, slower}) {
        const Result ok = run(PLAudioWaveformExtractor::create({t, fakeTrack(1)}, 16));
        ASSERT_TRUE(ok.error);
        // An error from another domain shows that the scaling check let the track through and the
        // run went on to open the file.
        EXPECT_NE(ok.error->domain, PLAudioSourceErrorDomain);
    }
}

TEST(PLAudioWaveformExtractor, GeneratedMovieThroughEitherPathShowsWhereItSounds)
{
    const QString movie = wavetest::sineThenSilenceMovie();
    ASSERT_FALSE(movie.isEmpty()) << "ffmpeg could not make the test movie";
    const QList<PLAssetTrack> tracks = wavetest::audioTracks(movie);
    ASSERT_EQ(tracks.size(), 1);

    // The first path sets no create function, so the extractor makes its own producer. The second
    // turns every track down, which forces the mix.
    PLAudioWaveformExtractor::ProducerPath cursor, mix;
    cursor.isTrackEligible = [](const PLAssetTrack&) { return true; };   // the real cursor producer
    mix.isTrackEligible = [](const PLAssetTrack&) { return false; };
    std::vector<std::shared_ptr<const PLAudioWaveform>> made;   // one per path
    for (const auto& path : {cursor, mix}) {
        const Result r = run(PLAudioWaveformExtractor::create(tracks, 20, path));
        ASSERT_TRUE(r.waveform) << (r.error ? r.error->localizedDescription().toStdString() : "");
        const PLAudioWaveform& w = *r.waveform;
        EXPECT_NEAR(w.durationInSeconds(), 2.0, 0.05);
        // A sine of amplitude 0.5 has an RMS of 0.354; the second second is silent.
        EXPECT_NEAR(meanRms(w, 1, 9), 0.354, 0.03);
        EXPECT_NEAR(w.maxValues()[5], 0.5, 0.05);
        EXPECT_NEAR(w.minValues()[5], -0.5, 0.05);
        EXPECT_LT(meanRms(w, 11, 20), 0.01);
        made.push_back(r.waveform);
    }
    // Both paths take the mean of the channels: the same file looks the same either way.
    EXPECT_NEAR(made[0]->rmsValues()[5], made[1]->rmsValues()[5], 0.02);
}

TEST(PLAudioWaveformExtractor, SeveralTracksAreMixed)
{
    const QString movie = wavetest::twoTrackMovie();
    ASSERT_FALSE(movie.isEmpty()) << "ffmpeg could not make the test movie";
    const QList<PLAssetTrack> tracks = wavetest::audioTracks(movie);
    ASSERT_EQ(tracks.size(), 2);
    const Result r = run(PLAudioWaveformExtractor::create(tracks, 20));
    ASSERT_TRUE(r.waveform) << (r.error ? r.error->localizedDescription().toStdString() : "");
    EXPECT_NEAR(r.waveform->durationInSeconds(), 2.0, 0.05);
    // The tracks are added and not averaged: one of them is silent in each half, and an average
    // over two tracks would halve the level to 0.177.
    EXPECT_NEAR(meanRms(*r.waveform, 1, 9), 0.354, 0.03);
    EXPECT_NEAR(meanRms(*r.waveform, 11, 19), 0.354, 0.03);

    // Only the second track: its silence first.
    const Result second = run(PLAudioWaveformExtractor::create({tracks[1]}, 20));
    ASSERT_TRUE(second.waveform);
    EXPECT_LT(meanRms(*second.waveform, 1, 9), 0.01);
    EXPECT_NEAR(meanRms(*second.waveform, 11, 19), 0.354, 0.03);
}

TEST(PLAudioWaveformExtractor, AFileThatIsNotAMovieFailsWithTheReadersError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("junk.mov"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'j'));
    // Closing writes the bytes out before the extractor opens the file.
    f.close();
    // The track claims one second, so the run gets past the duration check and fails on the
    // content of the file.
    PLAssetTrack t = fakeTrack(1);
    t.assetPath = path;
    const Result r = run(PLAudioWaveformExtractor::create({t, t}, 16));
    EXPECT_FALSE(r.waveform);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->domain, PLAssetTrack::errorDomain());
}

TEST(PLAudioWaveformExtractor, ThirtyTwoChannelsAtAnOddRateAreMixedToo)
{
    QStringList channels;
    for (int i = 0; i < 32; ++i)
        channels << QStringLiteral("0.5*sin(2*PI*440*t)");
    const QString movie = wavetest::mediaDir().filePath(QStringLiteral("thirty-two.mov"));
    // Joining the expressions with | gives aevalsrc one per channel, so all 32 channels carry the
    // same sine of amplitude 0.5.
    ASSERT_TRUE(wavetest::runFFmpeg({"-f", "lavfi", "-i", QStringLiteral("aevalsrc=%1:s=11025:d=1").arg(channels.join('|')),
                                     "-c:a", "pcm_s16le", movie}));
    const QList<PLAssetTrack> tracks = wavetest::audioTracks(movie);
    ASSERT_EQ(tracks.size(), 1);
    PLAudioWaveformExtractor::ProducerPath mix;
    mix.isTrackEligible = [](const PLAssetTrack&) { return false; };
    int which = 0;
    // An empty ProducerPath leaves the choice of path to the extractor, and the second one forces
    // the mix.
    for (const auto& path : {PLAudioWaveformExtractor::ProducerPath{}, mix}) {
        // Names the current path in failure messages; which is 0 in the first round, giving
        // producer, and 1 in the second, giving mix.
        SCOPED_TRACE(which++ ? "mix" : "producer");
        const Result r = run(PLAudioWaveformExtractor::create(tracks, 10, path));
        ASSERT_TRUE(r.waveform) << (r.error ? r.error->localizedDescription().toStdString() : "");
        EXPECT_NEAR(r.waveform->durationInSeconds(), 1.0, 0.05);
        // How loud depends on the path's fold of 32 channels; that it sounds throughout does not.
        for (uint64_t b = 1; b < 9; ++b)
            EXPECT_GT(r.waveform->rmsValues()[b], 0.1f) << b;
    }
}
