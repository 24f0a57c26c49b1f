/*
 * Checks PLAVFPlayerBackend end to end on small movies made with ffmpeg: what a load reports, how
 * audio tracks mix, which frame each refresh gets, and what happens on bad files, repeated loads
 * and concurrent pulls. Most tests go through one fixture, which loads a movie, anchors an item
 * time and rate to a host clock the test sets by hand, then asks for the frame due at a refresh.
 * As the clock moves only when told to, the expected frame numbers are exact. Loading and decoding
 * finish in their own time, so results are polled for rather than read at once.
 */
#include "media/playback/avf/PLAVFPlayerBackend.h"

#include "media/library/PLMovieAsset.h"
#include "media/playback/PLMoviePlayerTrackInfo.h"
#include "media/playback/audio/PLAudioTrackMixer.h"
#include "media/playback/audio/PLAudioTrackSource.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "media/playback/avf/PLAVFPlayerItem.h"
#include "AVFTestMovies.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <optional>
#include <thread>
#include <tuple>

namespace {
using namespace avftest;

// A backend with a clock set by hand. The backend is null until load() has run, so anchor() and
// frameAt() must come after it.
struct Fixture {
    // Host seconds, atomic because other threads read it while the test runs. The literal 100e9
    // stamps in the tests below are this starting value in nanoseconds and must change with it.
    std::atomic<double> now{100.0};
    // Declared after the clock, so it is released first and the clock its settings read is still
    // there.
    std::shared_ptr<PLAVFPlayerBackend> backend;

    // Empty means the movie loaded, so a test writes ASSERT_FALSE(f.load(...)) to demand success.
    std::optional<PLError> load(const QString& path)
    {
        PLAVFPlayerBackend::Settings s;
        // Holds this fixture's address, so the fixture must stay in place for as long as the
        // backend may ask for the time.
        s.hostSeconds = [this] { return now.load(); };
        backend = std::make_shared<PLAVFPlayerBackend>(s);
        std::atomic<bool> done{false};
        std::optional<PLError> error;
        backend->loadURL(path, [&](const std::optional<PLError>& e) {
            error = e;
            // Set after the error: once the waiting thread sees it, the error is completely
            // written.
            done = true;
        });
        EXPECT_TRUE(PLWaitFor([&] { return done.load(); }));
        return error;
    }
    static PLTime seconds(double s) { return PLTime::fromSeconds(s); }
    // From here the item time is t + rate * (host - now). With anchor(2, 0.2), a refresh 0.1 s
    // ahead falls at 0.4 s, which is frame 12 at 30 frames a second.
    void anchor(double rate, double t) { backend->setRate(rate, seconds(t), seconds(now)); }
    // The frame shown at a refresh `ahead` seconds after the clock's now, once the decoder has it.
    int frameAt(double ahead, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        // Rounded, not cut off: a stamp one nanosecond early on a frame's boundary would name the
        // frame before.
        const auto stamp = PLDisplayLinkTimeStamp::make(uint64_t(std::llround((now + ahead) * 1e9)), 0);
        std::shared_ptr<PLMTLTextureImage> frame;
        // A pull gives null until the frame is decoded, hence the polling. It also gives null for
        // a frame already handed out, so asking twice under one anchor waits out the whole limit.
        PLWaitFor([&] { return (frame = backend->videoFrameForHostTime(stamp)) != nullptr; }, limit);
        return frameIndexOf(frame);
    }
};

class PLAVFPlayerBackendGL : public testing::Test {
protected:
    // A fatal failure here keeps the test's body from running, so the tests can use the GPU and
    // the counter movie without checking again.
    void SetUp() override
    {
        ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
        ASSERT_FALSE(counterMovie().isEmpty()) << "the ffmpeg tool could not make the counter movie";
    }
};

} // namespace

TEST_F(PLAVFPlayerBackendGL, LoadDescribesTheMovie)
{
    Fixture f;
    ASSERT_FALSE(f.load(counterMovie()));
    EXPECT_TRUE(f.backend->hasVideo());
    EXPECT_FALSE(f.backend->hasAudio());
    EXPECT_NEAR(f.backend->duration().seconds(), kFrames / kFps, 0.05);
    EXPECT_NEAR(f.backend->fps(), kFps, 0.01);
    EXPECT_EQ(f.backend->naturalSize(), QSizeF(64, 48));
    ASSERT_EQ(f.backend->tracks().size(), 1);
    // Nothing is shown before an anchor asks for it, and a frame is handed out only once.
    f.anchor(0, 0.5);
    // 0.5 s at 30 frames a second is frame 15.
    EXPECT_EQ(f.frameAt(0), 15);
    // The same refresh as the pull above, whose frame has already been handed out.
    EXPECT_EQ(f.backend->videoFrameForHostTime(PLDisplayLinkTimeStamp::make(uint64_t(100e9), 0)), nullptr);
}

// The duration is the asset's: the container's, which an audio track longer than the video sets.
TEST_F(PLAVFPlayerBackendGL, DurationIsTheAssets)
{
    const QString withAudio = movieDir().filePath("longer_audio.mp4");
    // One second of video beside two of sound, so a duration taken from the video track would be
    // wrong by a full second.
    ASSERT_TRUE(runFFmpeg({"-f", "lavfi", "-i", "color=gray:size=64x48:rate=30:duration=1", "-f", "lavfi", "-i",
                           "sine=duration=2", "-c:v", "libx264", "-c:a", "aac", withAudio}));
    struct Case {
        const char* name;
        QString path;
        double seconds;
    };
    const Case cases[] = {{"video only", counterMovie(), kFrames / kFps}, {"audio longer", withAudio, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_FALSE(f.load(c.path));
        const auto asset = PLMovieAsset::assetWithPath(c.path);
        ASSERT_TRUE(asset);
        EXPECT_NEAR(f.backend->duration().seconds(), asset->durationSeconds(), 1e-3);
        // Looser than the check against the asset: AAC is stored in whole packets of 1024 samples,
        // so the encoded length need not be exactly 2 s.
        EXPECT_NEAR(f.backend->duration().seconds(), c.seconds, 0.05);
    }
}

// Each audio track gets a track source; one mixer of them all is the audio source, with the
// backend's volume, until the movie is unloaded.
TEST_F(PLAVFPlayerBackendGL, AudioTracksPlayThroughOneMixer)
{
    const QString twoTracks = movieDir().filePath("two_audio_tracks.mov");
    const QString audioOnly = movieDir().filePath("audio_only.m4a");
    // The explicit maps are needed: left to choose, ffmpeg would keep just one of the two audio
    // inputs.
    ASSERT_TRUE(runFFmpeg({"-f", "lavfi", "-i", "color=gray:size=64x48:rate=30:duration=1", "-f", "lavfi", "-i",
                           "sine=frequency=440:duration=1", "-f", "lavfi", "-i", "sine=frequency=880:duration=1",
                           "-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v", "libx264", "-c:a", "pcm_s16le",
                           "-ac", "2", twoTracks}));
    ASSERT_TRUE(runFFmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", audioOnly}));
    struct Case {
        const char* name;
        QString path;
        bool video;
        int audioTracks;
    };
    const Case cases[] = {
        {"video and two audio tracks", twoTracks, true, 2},
        {"audio only", audioOnly, false, 1},
        {"video only", counterMovie(), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_FALSE(f.load(c.path));
        EXPECT_EQ(f.backend->hasVideo(), c.video);
        EXPECT_EQ(f.backend->hasAudio(), c.audioTracks > 0);
        const auto mixer = std::dynamic_pointer_cast<PLAudioTrackMixer>(f.backend->audioSource());
        if (c.audioTracks == 0) {
            EXPECT_EQ(f.backend->audioSource(), nullptr);
            continue;
        }
        ASSERT_NE(mixer, nullptr);
        // Collected in the order of tracks(), and the comparison below is sensitive to order: the
        // mixer must list its tracks as the backend does.
        QList<int32_t> expected;
        for (const auto& info : f.backend->tracks())
            if (info->trackType() == PLMoviePlayerTrackInfo::TrackTypeAudio)
                expected.append(info->trackID());
        EXPECT_EQ(mixer->audioTrackIDs(), expected);
        EXPECT_EQ(expected.size(), c.audioTracks);
        f.backend->setVolume(0.25);
        EXPECT_DOUBLE_EQ(mixer->volume(), 0.25);
        // The test still holds the mixer here, so the null below shows that the backend let go of
        // it, not that the mixer was destroyed.
        f.backend->unload();
        EXPECT_EQ(f.backend->audioSource(), nullptr);
        EXPECT_FALSE(f.backend->hasAudio());
    }
}

// The tracks of a movie sound together: two tracks of steady levels mix to their sum on both
// channels, and a disabled track drops out at the next buffer.
TEST_F(PLAVFPlayerBackendGL, TheMixerSumsTheTracksOfARealMovie)
{
    const QString movie = movieDir().filePath("two_levels.mov");
    // Float PCM stores the levels without coding loss, so the sum can be held to 0.25 + 0.5 = 0.75
    // within a thousandth.
    ASSERT_TRUE(runFFmpeg({"-f", "lavfi", "-i", "color=gray:size=64x48:rate=30:duration=1", "-f", "lavfi", "-i",
                           "aevalsrc=0.25|0.25:s=48000:d=1", "-f", "lavfi", "-i", "aevalsrc=0.5|0.5:s=48000:d=1", "-map",
                           "0:v", "-map", "1:a", "-map", "2:a", "-c:v", "libx264", "-c:a", "pcm_f32le", movie}));
    Fixture f;
    ASSERT_FALSE(f.load(movie));
    const auto mixer = std::dynamic_pointer_cast<PLAudioTrackMixer>(f.backend->audioSource());
    ASSERT_NE(mixer, nullptr);
    ASSERT_EQ(mixer->entries().size(), 2u);
    for (const auto& entry : mixer->entries()) {
        const auto source = std::dynamic_pointer_cast<PLAudioMixerSourceFor<PLAudioTrackSource>>(entry->source);
        ASSERT_NE(source, nullptr);
        // Rendering before the samples are decoded would make the measured level depend on timing.
        ASSERT_TRUE(PLWaitFor([&] { return source->source()->fullyDecoded(); }));
    }
    const PLAudioFormat format = PLAudioPCMBuffer::standardFormat(48000, 2);
    mixer->setAudioOutputFormat(format);
    auto buffer = PLAudioPCMBuffer::create(format, 1024);
    buffer->setFrameLength(1024);
    double t = 0.25;
    // The level at the end of a buffer (its start fades in after a jump).
    const auto levelsAfterABuffer = [&] {
        EXPECT_TRUE(mixer->renderAudioToBuffer(*buffer, t, 1.0));
        // Moves on by exactly the buffer's length, about 21.3 ms, so the next call continues the
        // sound and doesn't count as a jump.
        t += 1024 / 48000.0;
        // Sample 1000 of 1024, well past any ramp at the buffer's start.
        return std::make_pair(buffer->floatChannelData()[0][1000], buffer->floatChannelData()[1][1000]);
    };
    // The first buffer begins with a jump to 0.25 s; its levels are thrown away and the next one
    // is measured.
    levelsAfterABuffer();
    auto [left, right] = levelsAfterABuffer();
    EXPECT_NEAR(left, 0.75f, 1e-3);
    EXPECT_NEAR(right, 0.75f, 1e-3);
    // The first track carries 0.25, so 0.5 is left.
    mixer->setEnabled(false, mixer->audioTrackIDs().front());
    std::tie(left, right) = levelsAfterABuffer();
    EXPECT_NEAR(left, 0.5f, 1e-3);
    EXPECT_NEAR(right, 0.5f, 1e-3);
}

// The frame must follow from the anchor alone, whatever the rate's sign or size.
TEST_F(PLAVFPlayerBackendGL, ShowsTheFrameOfTheAnchorAtEachRefresh)
{
    struct Case {
        const char* name;
        double rate, time, ahead;
        int frame;
    };
    // The frame is (time + rate * ahead) * 30: in reverse, 1.8 - 0.3 = 1.5 s gives 45. Apart from
    // the seek past the end, each time lands on a frame's very start, where an error downwards
    // would show the frame before.
    const Case cases[] = {
        {"paused at a time", 0, 1.5, 0, 45},
        {"play from the start", 1, 0, 0.1, 3},
        {"play from a seek", 1, 0.5, 0.2, 21},
        {"rate 2", 2, 0.2, 0.1, 12},
        {"reverse", -1, 1.8, 0.3, 45},
        {"seek past the end shows the last frame", 0, 5.0, 0, kFrames - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_FALSE(f.load(counterMovie()));
        f.anchor(c.rate, c.time);
        EXPECT_EQ(f.frameAt(c.ahead), c.frame);
    }
}

// H.264 decodes forwards from a key frame, so playing backwards means decoding each group ahead of
// showing it in reverse. This checks that no frame is lost where groups meet and that the cache
// keeps to its limit meanwhile.
TEST_F(PLAVFPlayerBackendGL, ReverseHandsOutEveryFrameBackwardsAcrossKeyFrames)
{
    Fixture f;
    ASSERT_FALSE(f.load(counterMovie()));
    // Half a frame into the last one. Each step back of one frame then lands at (n + 0.5) / kFps,
    // away from the boundaries where rounding could pick a neighbour.
    const double start = (kFrames - 1 + 0.5) / kFps;
    f.anchor(-1, start);
    const double anchorHost = f.now;
    std::vector<int> shown, expected;
    for (int n = kFrames - 1; n >= 0; --n) {
        // Worked out from the anchor's host time at each step, so rounding errors don't add up
        // over the movie.
        f.now = anchorHost + (kFrames - 1 - n) / kFps;
        shown.push_back(f.frameAt(0));
        expected.push_back(n);
        EXPECT_LE(f.backend->playerItem()->cachedFrameCount(), PLAVFPlayerItem::Settings().maxCacheFrames);
    }
    EXPECT_EQ(shown, expected);
}

// No loop range is set here: the loop is the caller's own new anchor at 0 after the end was
// reported.
TEST_F(PLAVFPlayerBackendGL, PlayToEndReportsAndALoopReanchorsAtTheStart)
{
    struct Delegate : PLMoviePlayerBackendDelegate {
        std::atomic<int> ends{0};
        void moviePlayerBackendDidPlayToEnd(PLMoviePlayerBackend*) override { ++ends; }
    };
    auto delegate = std::make_shared<Delegate>();
    Fixture f;
    ASSERT_FALSE(f.load(counterMovie()));
    f.backend->setDelegate(delegate);
    f.anchor(1, 1.9);
    EXPECT_EQ(f.frameAt(0), 57);
    // Item time 2.1 s, past the movie's end.
    f.now = f.now + 0.2;
    EXPECT_TRUE(PLWaitFor([&] { return delegate->ends.load() == 1; }));
    f.anchor(1, 0);
    EXPECT_EQ(f.frameAt(0), 0);
    // Anchoring anew must not report the old end a second time.
    EXPECT_EQ(delegate->ends.load(), 1);
}

TEST_F(PLAVFPlayerBackendGL, FrameForItemTimeWithHandlerSeeksThere)
{
    Fixture f;
    ASSERT_FALSE(f.load(counterMovie()));
    std::atomic<bool> done{false};
    std::shared_ptr<PLMTLTextureImage> frame;
    // No anchor was set, so the request itself must bring the decoder there. The time asked for is
    // half a frame into frame 30, yet the frame carries its own start, 1.0 s.
    f.backend->videoFrameForItemTime(Fixture::seconds(1.0 + 0.5 / kFps), [&](std::shared_ptr<PLMTLTextureImage> img) {
        frame = img;
        done = true;
    });
    ASSERT_TRUE(PLWaitFor([&] { return done.load(); }));
    EXPECT_EQ(frameIndexOf(frame), 30);
    ASSERT_TRUE(frame);
    EXPECT_NEAR(frame->time(), 1.0, 1e-6);
    EXPECT_NEAR(frame->duration(), 1 / kFps, 1e-5);

    std::atomic<bool> synced{false};
    QList<PLTime> keys;
    f.backend->loadVideoSyncSampleTimes([&](const QList<PLTime>& t) {
        keys = t;
        synced = true;
    });
    ASSERT_TRUE(PLWaitFor([&] { return synced.load(); }));
    // The counter movie has a key frame every 15 frames, so the times run 0, 0.5, 1.0 s and on.
    ASSERT_EQ(keys.size(), kFrames / 15);
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_NEAR(keys[i].seconds(), i * 15 / kFps, 1e-6);
}

TEST_F(PLAVFPlayerBackendGL, BadFilesFailTheirLoadWithOneLogLine)
{
    QFile src(counterMovie());
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    const QByteArray movie = src.readAll();
    struct Case {
        const char* name;
        QByteArray bytes;
        bool exists = true;
    };
    QByteArray flipped = movie;
    // The first third stays whole; after it every seventh byte is changed.
    for (int i = int(flipped.size() / 3); i < flipped.size(); i += 7)
        flipped[i] = char(flipped[i] ^ 0x5a);
    const Case cases[] = {
        {"missing", {}, false},
        {"empty", {}},
        {"text", QByteArray("not a movie at all\n")},
        {"truncated header", movie.left(600)},
        {"truncated half", movie.left(movie.size() / 2)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = movieDir().filePath(QStringLiteral("bad%1.mp4").arg(n++));
        if (c.exists) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.bytes);
        }
        // Made before the load, so that it catches the lines the load writes.
        PLLogCapture log;
        Fixture f;
        const auto error = f.load(path);
        if (QByteArray(c.name) == "truncated half") {
            // The header is whole: it loads; frames past the cut never come, the rest may.
            ASSERT_FALSE(error);
            f.anchor(1, 1.5);
            // A short limit, because the frame at 1.7 s may never come and the default would wait
            // ten seconds for it.
            EXPECT_LT(f.frameAt(0.2, std::chrono::milliseconds(500)), kFrames);
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(log.count("err"), 1);
        EXPECT_FALSE(f.backend->hasVideo());
        EXPECT_EQ(f.backend->videoFrameForHostTime(PLDisplayLinkTimeStamp::make(uint64_t(100e9), 0)), nullptr);
    }
    // Damaged bytes after the header: it plays what it can and never crashes.
    const QString path = movieDir().filePath("flipped.mp4");
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(flipped);
    }
    Fixture f;
    // A refused load passes too. If it loads, it is tried backwards, fast and paused.
    if (!f.load(path)) {
        for (double rate : {-1.0, 2.0, 0.0}) {
            f.anchor(rate, 1.0);
            EXPECT_LT(f.frameAt(0.1, std::chrono::milliseconds(500)), 64);
        }
    }
}

// A superseded load still calls its completion, with an error, so a caller waiting on it isn't
// left hanging.
TEST_F(PLAVFPlayerBackendGL, ANewerLoadSupersedesTheFirst)
{
    auto backend = std::make_shared<PLAVFPlayerBackend>();
    std::atomic<int> done{0};
    std::optional<PLError> first, second;
    backend->loadURL(counterMovie(), [&](const std::optional<PLError>& e) {
        first = e;
        ++done;
    });
    backend->loadURL(counterMovie(), [&](const std::optional<PLError>& e) {
        second = e;
        ++done;
    });
    // Both completions write to this test's locals, so both are awaited before anything is read.
    ASSERT_TRUE(PLWaitFor([&] { return done.load() == 2; }));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->domain, PLMoviePlayerErrorDomain);
    EXPECT_EQ(first->code, 4);
    EXPECT_FALSE(second);
    backend->prepareToBeDeleted();
    EXPECT_FALSE(backend->hasVideo());
}

#if DSP_COUNTS_REAL_TIME
// Each refresh's pull of a loaded movie, a new frame or none, neither locks nor allocates.
TEST_F(PLAVFPlayerBackendGL, ARefreshsPullTakesNoLockAndAllocatesNothing)
{
    Fixture f;
    ASSERT_FALSE(f.load(counterMovie()));
    f.anchor(0, 10.5 / kFps);
    ASSERT_EQ(f.frameAt(0), 10);
    // Frame 10 has just been handed out, so going to 11 and back makes it new again while it is
    // still decoded. The measured pull then finds a frame without waiting for the decoder.
    f.anchor(0, 11.5 / kFps);
    ASSERT_EQ(f.frameAt(0), 11);
    f.anchor(0, 10.5 / kFps);   // back by one frame, which the cache still holds
    const auto stamp = PLDisplayLinkTimeStamp::make(uint64_t(std::llround(f.now * 1e9)), 0);
    std::shared_ptr<PLMTLTextureImage> fresh, same;
    const auto counts = dsptest::realTimeCountsDuring([&] {
        // The first pull takes a new frame and the second finds none, so both outcomes are
        // counted.
        fresh = f.backend->videoFrameForHostTime(stamp);
        same = f.backend->videoFrameForHostTime(stamp);
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    EXPECT_EQ(frameIndexOf(fresh), 10);
    EXPECT_EQ(same, nullptr);
}
#endif

// A display thread pulls on while the movie is unloaded, loaded anew and sought from another
// thread: it never sees a torn item (each frame is a frame of the movie), and once unloaded it
// gets none.
TEST_F(PLAVFPlayerBackendGL, PullsDuringUnloadsAndLoadsSeeOnlyWholeFrames)
{
    Fixture f;
    ASSERT_FALSE(f.load(counterMovie()));
    std::atomic<bool> done{false};
    std::atomic<int> pulled{0};
    // Touched by the display thread alone until the join, and read after it, so it needs no lock.
    std::vector<std::shared_ptr<PLMTLTextureImage>> frames;
    std::thread display([&] {
        while (!done.load()) {
            const auto stamp = PLDisplayLinkTimeStamp::make(uint64_t(std::llround(f.now * 1e9)), 0);
            if (auto frame = f.backend->videoFrameForHostTime(stamp)) {
                ++pulled;
                // Keeps a sample to check at the end without holding on to every texture; the
                // count above still includes them all.
                if (frames.size() < 64)
                    frames.push_back(std::move(frame));
            }
        }
    });
    // The clock stands: each anchor shows one new frame.
    const auto anchorAndPull = [&](double rate, double t) {
        // Read before the anchor: the display thread may pull the new frame before the next line
        // runs.
        const int before = pulled.load();
        f.anchor(rate, t);
        EXPECT_TRUE(PLWaitFor([&] { return pulled.load() > before; }));
    };
    for (int i = 0; i < 4; ++i) {
        // The two anchors of a round always name different frames (5 and 40, 15 and 35, 25 and 30,
        // 35 and 25). With the same frame twice, the second would hand out nothing and the wait
        // would fail.
        anchorAndPull(1, (5 + 10 * i) / kFps);
        anchorAndPull(-1, (40 - 5 * i) / kFps);
        f.backend->unload();
        std::atomic<bool> loaded{false};
        f.backend->loadURL(counterMovie(), [&](const std::optional<PLError>&) { loaded = true; });
        ASSERT_TRUE(PLWaitFor([&] { return loaded.load(); }));
    }
    f.backend->unload();
    PLWaitFor([] { return false; }, std::chrono::milliseconds(10));   // a pull that began before it
    const int atUnload = pulled.load();
    // The display thread is still pulling during this wait, so a frame handed out after the unload
    // would raise the count.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(20));
    done = true;
    display.join();
    // Four rounds of two anchors, each of which waited for at least one frame.
    EXPECT_GE(atUnload, 8);
    EXPECT_EQ(pulled.load(), atUnload) << "an unloaded backend hands out no frame";
    for (const auto& frame : frames) {
        const int n = frameIndexOf(frame);
        EXPECT_TRUE(n >= 0 && n < kFrames) << n;
    }
}
