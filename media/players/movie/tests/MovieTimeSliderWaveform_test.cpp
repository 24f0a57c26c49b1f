/*
 * Drives the time slider's waveform directly, without a player: each test hands
 * _updateTimeSliderWaveform a file and a holder that merely answers whether it has audio, then
 * checks the image, the cache entry and the number of extractions. Work runs from a cache look-up
 * to an extraction on a miss, then to the image and the store, across the global thread pool and
 * the cache's own queue. Tests therefore wait for an image first and call Rig::settle before they
 * read the cache or assert that something did not happen.
 */
#include "media/players/movie/MovieTimeSliderWaveform.h"
#include "media/players/movie/tests/MovieTimeSliderWaveformTestKit.h"

#include "media/library/PLFile.h"
#include "media/playback/audio/PLAudioSampleProducer.h"
#include "media/playback/audio/PLMovieWaveformCache.h"
#include "media/playback/audio/tests/WaveformTestMovies.h"
#include "platform/files/PLObjectCache.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>

namespace {

std::shared_ptr<PLFile> movieFile(const QString& path, qint64 type = PLFile::typeMovie)
{
    auto file = std::make_shared<PLFile>();
    file->setFilePath(path);
    file->setType(type);
    return file;
}

// A waveform with its own cache in a temporary folder, counting how often tracks were asked for
// (once per extraction) and recording every waveform the observers saw.
struct Rig {
    // Declared before the cache that lives in it, so the folder is removed only after the cache is
    // gone.
    QTemporaryDir cacheRoot;
    MovieWaveformCache cache{cacheRoot.path()};
    std::shared_ptr<SliderUIObject> slider = SliderUIObject::create();
    std::atomic<int> extractions{0};
    // Guards `seen`, which the image observer may append to while the test is running.
    std::mutex lock;
    std::vector<MovieTimeSliderWaveform::Image> seen;
    std::shared_ptr<MovieTimeSliderWaveform> waveform;

    explicit Rig(PLAudioWaveformExtractor::ProducerPath producerPath = {})
    {
        MovieTimeSliderWaveform::Settings s;
        s.cache = &cache;
        // The waveform asks for tracks once it has decided to extract, so this count stays at 0
        // when the cache answers.
        s.audioTracks = [this](const std::shared_ptr<PLFile>& file) {
            ++extractions;
            return wavetest::audioTracks(file->filePath());
        };
        s.producerPath = std::move(producerPath);
        waveform = MovieTimeSliderWaveform::create(slider, s);
        waveform->addImageObserver([this] {
            std::lock_guard g(lock);
            seen.push_back(waveform->waveformImage());
        });
    }
    ~Rig()
    {
        // Stops the waveform first, then waits out work under way, because the callbacks and the
        // cache pointer given to it refer to members of this rig.
        waveform->prepareToBeDeleted();
        settle();
    }

    bool shows() const { return !waveform->waveformImage().image.isNull(); }
    bool waitForImage() { return PLWaitFor([this] { return shows(); }); }
    // Every look-up, extraction and store started so far has ended.
    void settle()
    {
        // Look-up on the pool, its answer on the cache's queue, the tracks read on the pool again.
        for (int step = 0; step < 2; ++step) {
            // One pass is not enough: the pool's look-up queues an answer on the cache, and that
            // answer can put new work on the pool. The second pass picks that up.
            QThreadPool::globalInstance()->waitForDone();
            cache.cache().waitUntilIdle();
        }
        QThreadPool::globalInstance()->waitForDone();
        // An extraction may go on after the pool has drained. Its result is stored when it ends,
        // so the cache is waited for once more after this.
        PLWaitFor([this] { return !waveform->isExtracting(); });
        cache.cache().waitUntilIdle();
    }
    std::optional<QByteArray> stored(const QString& path)
    {
        // Blocks until the cache's callback has answered, which also keeps the promise it refers
        // to alive.
        std::promise<std::optional<QByteArray>> answer;
        cache.waveformDataForKey(MovieWaveformCache::cacheKeyForFilePath(path, MovieTimeSliderWaveform::kBucketCount),
                                 [&](std::optional<QByteArray> d) { answer.set_value(std::move(d)); });
        return answer.get_future().get();
    }
};

QString movie()
{
    const QString path = wavetest::sineThenSilenceMovie();
    // EXPECT and not ASSERT, because the function returns a value. On failure the caller gets the
    // empty path.
    EXPECT_FALSE(path.isEmpty()) << "ffmpeg could not make the test movie";
    return path;
}

} // namespace

TEST(MovieTimeSliderWaveform, AMissIsExtractedStoredAndShown)
{
    Rig rig;
    const QString path = movie();
    // The cache folder is new, so the look-up has to miss.
    rig.waveform->_updateTimeSliderWaveform(movieFile(path), wavetest::AudioHolder::make(true));
    ASSERT_TRUE(rig.waitForImage());
    const auto shown = rig.waveform->waveformImage();
    EXPECT_EQ(shown.image.size(), QSize(2048, 44));
    EXPECT_FALSE(shown.tint.isValid());   // no theme colour: the renderer's own
    EXPECT_EQ(rig.extractions.load(), 1);
    ASSERT_TRUE(rig.waveform->currentWaveform());
    EXPECT_EQ(rig.waveform->currentWaveform()->bucketCount(), 2048u);
    // The image can be up before the store is done, so reading the entry without this would race
    // with it.
    rig.settle();
    const auto data = rig.stored(path);
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, rig.waveform->currentWaveform()->dataRepresentation());
}

TEST(MovieTimeSliderWaveform, ACachedWaveformIsShownWithoutExtraction)
{
    Rig rig;
    const QString path = movie();
    // A flat waveform that the movie, with its silent half, could not produce. Equal bytes below
    // therefore prove that the shown one came from the cache.
    const auto cached = PLAudioWaveform::create(2048, 2.0, std::vector<float>(2048, -0.25f), std::vector<float>(2048, 0.25f),
                                                std::vector<float>(2048, 0.1f));
    rig.cache.setWaveformData(cached->dataRepresentation(),
                              MovieWaveformCache::cacheKeyForFilePath(path, MovieTimeSliderWaveform::kBucketCount));
    rig.waveform->_updateTimeSliderWaveform(movieFile(path), wavetest::AudioHolder::make(true));
    ASSERT_TRUE(rig.waitForImage());
    EXPECT_EQ(rig.extractions.load(), 0);
    EXPECT_EQ(rig.waveform->currentWaveform()->dataRepresentation(), cached->dataRepresentation());
}

TEST(MovieTimeSliderWaveform, AnEntryThatDoesNotDecodeIsReplacedByAFreshExtraction)
{
    Rig rig;
    const QString path = movie();
    // Stored under the key the waveform will ask for, so the look-up finds an entry and fails only
    // at decoding it.
    rig.cache.setWaveformData(QByteArray("FWLP but not really"),
                              MovieWaveformCache::cacheKeyForFilePath(path, MovieTimeSliderWaveform::kBucketCount));
    rig.waveform->_updateTimeSliderWaveform(movieFile(path), wavetest::AudioHolder::make(true));
    ASSERT_TRUE(rig.waitForImage());
    EXPECT_EQ(rig.extractions.load(), 1);
    rig.settle();
    const auto data = rig.stored(path);
    ASSERT_TRUE(data);
    // The fresh extraction must also overwrite the bad entry, or each later load would extract
    // again.
    EXPECT_TRUE(PLAudioWaveform::waveformWithDataRepresentation(*data));
}

TEST(MovieTimeSliderWaveform, TouchingTheFileExtractsAgainAtTheNextLoad)
{
    Rig rig;
    // Has a file name of its own, since the test changes the file's times and other tests share
    // the default movie.
    const QString path = wavetest::sineThenSilenceMovie(QStringLiteral("touched.mp4"));
    ASSERT_FALSE(path.isEmpty());
    auto load = [&] {
        // Clears the last image first; otherwise waitForImage would return at once on the picture
        // from the load before.
        rig.waveform->resetWaveform();
        EXPECT_FALSE(rig.shows());
        rig.waveform->_updateTimeSliderWaveform(movieFile(path), wavetest::AudioHolder::make(true));
        EXPECT_TRUE(rig.waitForImage());
        rig.settle();
    };
    load();
    load();
    // The first load extracts and stores, the second is answered from the cache.
    EXPECT_EQ(rig.extractions.load(), 1);
    struct timespec touched[2] = {{1700000000, 0}, {1700000000, 0}};
    // Changes the access and modification times but not a byte of content, so a new extraction
    // shows that the cache entry is tied to the file's times.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), touched, 0), 0);
    load();
    EXPECT_EQ(rig.extractions.load(), 2);
}

TEST(MovieTimeSliderWaveform, WhatShowsNoWaveform)
{
    const QString path = movie();
    QTemporaryDir dir;
    const QString noAudioTrack = dir.filePath(QStringLiteral("silent-film.mp4"));
    // A playable movie with a video stream and no audio stream at all.
    ASSERT_TRUE(wavetest::runFFmpeg({"-f", "lavfi", "-i", "color=black:size=32x32:rate=10:duration=1", "-c:v", "libx264",
                                     "-pix_fmt", "yuv420p", noAudioTrack}));
    // `byItself`: the update clears the slider; otherwise the load's start did and it stays clear.
    struct Case {
        const char* name;
        std::shared_ptr<PLFile> file;
        std::shared_ptr<PLMoviePlayerHolder> holder;
        bool byItself;
    };
    const Case cases[] = {
        {"a GIF", movieFile(path, PLFile::typeGIF), wavetest::AudioHolder::make(true), true},
        {"a movie without audio", movieFile(path), wavetest::AudioHolder::make(false), true},
        {"no holder", movieFile(path), nullptr, true},
        {"no file", nullptr, wavetest::AudioHolder::make(true), true},
        {"a holder that claims audio the file lacks", movieFile(noAudioTrack), wavetest::AudioHolder::make(true), true},
        {"a missing file", movieFile(dir.filePath(QStringLiteral("gone.mp4"))), wavetest::AudioHolder::make(true), false},
    };
    for (const Case& c : cases) {
        Rig rig;
        // Begins from a visible waveform, so an empty slider at the end means it was cleared and
        // not that it was never filled.
        rig.waveform->_updateTimeSliderWaveform(movieFile(path), wavetest::AudioHolder::make(true));   // something shown first
        ASSERT_TRUE(rig.waitForImage()) << c.name;
        // For a missing file the update alone is not expected to clear the slider, so the reset
        // that starts a load is played here.
        if (!c.byItself)
            rig.waveform->resetWaveform();
        rig.waveform->_updateTimeSliderWaveform(c.file, c.holder);
        rig.settle();
        EXPECT_FALSE(rig.shows()) << c.name;
        EXPECT_FALSE(rig.waveform->currentWaveform()) << c.name;
        // The first movie accounts for one. Only the file without an audio track gets as far as
        // being asked for its tracks, which makes two; the other cases stop before that.
        EXPECT_EQ(rig.extractions.load(), c.file && c.file->filePath() == noAudioTrack ? 2 : 1) << c.name;
    }
}

TEST(MovieTimeSliderWaveform, LoadingASecondMovieCancelsTheFirstOnesExtraction)
{
    // The first movie's producer holds its second batch until the second movie is on its way.
    std::promise<void> secondLoaded;
    // Shared, so that every producer made for the first movie can hold its own copy and wait on
    // the same signal.
    std::shared_future<void> second = secondLoaded.get_future().share();
    std::atomic<bool> firstStarted{false};
    class SlowProducer : public PLAudioSampleProducer {
    public:
        SlowProducer(std::shared_future<void> gate, std::atomic<bool>& started) : gate_(std::move(gate)), started_(started) {}
        bool beginRunFromFrame(int64_t, int64_t) override { return true; }
        bool produceNextSampleBatch(const float* out[kMaxChannels], int64_t& count, int64_t& start) override
        {
            // The first batch goes through and the second call blocks, so the extraction is caught
            // midway with some samples already taken in.
            if (batches_ == 1) {
                started_ = true;
                gate_.wait();
            }
            // Both channels point at the same samples, at 0.9, well above the second movie's 0.2,
            // so a mix-up would show in the peaks.
            out[0] = out[1] = samples_.data();
            count = int64_t(samples_.size());
            // Batches of 96 frames start at 0, 96, 192 and so on. The thousandth ends at frame
            // 96000, which is trackEndFrame, and returns false.
            start = int64_t(samples_.size()) * batches_++;
            return batches_ < 1000;
        }
        void endRun() override {}
        void abortCurrentRun() override {}
        double nativeSampleRate() const override { return 48000; }
        PLAudioChannelLayout mixChannelLayout() const override { return PLAudioChannelLayout::withTag(0x650002); }
        int64_t trackStartFrame() const override { return 0; }
        int64_t trackEndFrame() const override { return 96000; }
        bool lastRunFailed() const override { return false; }

    private:
        std::shared_future<void> gate_;
        // Refers to a local of the test, which is declared before the rig and so outlives the work
        // that the rig's destructor waits for.
        std::atomic<bool>& started_;
        std::vector<float> samples_ = std::vector<float>(96, 0.9f);
        int64_t batches_ = 0;
    };
    const QString first = wavetest::sineThenSilenceMovie(QStringLiteral("first.mp4"));
    const QString secondPath = wavetest::sineThenSilenceMovie(QStringLiteral("second.mp4"), 2, 0.2);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(secondPath.isEmpty());
    PLAudioWaveformExtractor::ProducerPath path;
    // Accepts every track, so the choice between the slow and the real producer is made in
    // `create` by path alone.
    path.isTrackEligible = [](const PLAssetTrack&) { return true; };
    path.create = [&](const PLAssetTrack& track, PLError* error) -> std::shared_ptr<PLAudioSampleProducer> {
        if (track.assetPath == first)
            return std::make_shared<SlowProducer>(second, firstStarted);
        return PLAudioSampleProducerForTrack(track, std::nullopt, error);
    };
    Rig rig(path);
    rig.waveform->resetWaveform();
    rig.waveform->_updateTimeSliderWaveform(movieFile(first), wavetest::AudioHolder::make(true));
    // Without this wait the second load could come before the first extraction had begun, and
    // nothing would be cancelled midway.
    ASSERT_TRUE(PLWaitFor([&] { return firstStarted.load(); }));
    ASSERT_TRUE(rig.waveform->isExtracting());
    rig.waveform->resetWaveform();
    rig.waveform->_updateTimeSliderWaveform(movieFile(secondPath), wavetest::AudioHolder::make(true));
    // Released only after the second load is under way, so the first extraction wakes up when it
    // has already been replaced.
    secondLoaded.set_value();
    ASSERT_TRUE(rig.waitForImage());
    rig.settle();
    // Bucket 100 of 2048 over 2 s is about 0.1 s in, within the sine.
    EXPECT_NEAR(rig.waveform->currentWaveform()->maxValues()[100], 0.2, 0.05);   // the second movie's
    {
        std::lock_guard g(rig.lock);
        // Each image seen was either empty or the final one, so the first movie's waveform never
        // flashed up in between.
        for (const auto& image : rig.seen)
            EXPECT_TRUE(image.image.isNull() || image.image == rig.waveform->waveformImage().image);
    }
    EXPECT_FALSE(rig.stored(first));   // cancelled: nothing kept
    EXPECT_TRUE(rig.stored(secondPath));
}

TEST(MovieTimeSliderWaveform, AThemeColourChangeRedrawsWithoutExtraction)
{
    Rig rig;
    const QColor red(220, 0, 0), blue(0, 0, 220);
    // The colours are static and shared by all sliders, so they are set before the first drawing
    // and emptied again at the end of the test.
    SliderUIObject::setSliderColorDict(wavetest::sliderThemeWith(red));
    rig.waveform->_updateTimeSliderWaveform(movieFile(movie()), wavetest::AudioHolder::make(true));
    ASSERT_TRUE(rig.waitForImage());
    auto expectDrawnIn = [&](const QColor& theme) {
        const auto shown = rig.waveform->waveformImage();
        EXPECT_EQ(shown.tint, theme);
        // Column 500 lies in the sine's half: the RMS band at the middle, the wave beyond it.
        const QColor lighter = QColor::fromRgbF(theme.redF() * 0.65f + 0.35f, theme.greenF() * 0.65f + 0.35f,
                                                theme.blueF() * 0.65f + 0.35f);
        // Row 22 is the middle of the 44 rows. For the theme 220, 0, 0 the lighter colour comes to
        // about 232, 89, 89, as 0.863 * 0.65 + 0.35 is 0.911 and 0 becomes 0.35.
        const QColor atMiddle = shown.image.pixelColor(500, 22);
        // Ten rows up is past the RMS band but still inside the peaks, where the plain theme
        // colour is drawn.
        const QColor nearPeak = shown.image.pixelColor(500, 22 - 10);
        EXPECT_NEAR(atMiddle.red(), lighter.red(), 2);
        EXPECT_NEAR(atMiddle.blue(), lighter.blue(), 2);
        EXPECT_NEAR(nearPeak.red(), theme.red(), 2);
        EXPECT_NEAR(nearPeak.blue(), theme.blue(), 2);
    };
    expectDrawnIn(red);
    SliderUIObject::setSliderColorDict(wavetest::sliderThemeWith(blue));
    // Posted after the new colours are in place, since the redraw it sets off reads them.
    NotificationCenter::defaultCenter().post(QStringLiteral("PLRedrawSlidersNotification"));
    // Waits for the tint, because an image is already showing and waitForImage would return
    // straight away.
    ASSERT_TRUE(PLWaitFor([&] { return rig.waveform->waveformImage().tint == blue; }));
    expectDrawnIn(blue);
    EXPECT_EQ(rig.extractions.load(), 1);
    // Left in place, the colour would reach later tests, and a check that the tint is invalid
    // without a theme would fail.
    SliderUIObject::setSliderColorDict({});
}

TEST(MovieTimeSliderWaveform, AFailedExtractionIsLoggedAndShowsNothing)
{
    PLAudioWaveformExtractor::ProducerPath refusing;
    // Lets the track through, so the failure comes from `create` and its error and not from a
    // track that was passed over.
    refusing.isTrackEligible = [](const PLAssetTrack&) { return true; };
    refusing.create = [](const PLAssetTrack&, PLError* error) -> std::shared_ptr<PLAudioSampleProducer> {
        *error = PLError(QStringLiteral("test"), 9, QStringLiteral("no producer today"));
        return nullptr;
    };
    Rig rig(refusing);
    // Capturing begins before the update, so the line cannot be logged unnoticed.
    PLLogCapture log;
    const QString path = movie();
    rig.waveform->_updateTimeSliderWaveform(movieFile(path), wavetest::AudioHolder::make(true));
    // No image will ever come, so the log line is the sign that the extraction has ended.
    ASSERT_TRUE(PLWaitFor([&] { return log.has("waveform extraction failed"); }));
    rig.settle();
    // The whole line is checked: its level, the file's path and the producer's own error text.
    EXPECT_TRUE(log.has(QStringLiteral("err: waveform extraction failed for %1: no producer today").arg(path).toUtf8().constData()));
    EXPECT_FALSE(rig.shows());
    // A failure leaves no entry behind, so it cannot be mistaken for a finished waveform at the
    // next load.
    EXPECT_FALSE(rig.stored(path));
}
