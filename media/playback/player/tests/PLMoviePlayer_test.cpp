/*
 * Drives a player over fake backends and a clock that the test moves by hand, then compares what
 * reached the backend, the delegate and the player's getters. Rig joins the parts: its factory
 * makes a FakeBackend for a load, and the test decides when that load completes. Work handed to
 * other threads is awaited with PLWaitFor(), and a wait on a condition that stays false gives
 * surplus calls time to show. Retires and load distress belong to the class and not to one player,
 * so the test about them clears that state before and after.
 */
#include "media/playback/player/PLMoviePlayer.h"
#include "media/playback/player/tests/MoviePlayerTestFakes.h"

#include "libs/dsp/tests/DSPRealTimeCounter.h"

#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/foundation/PLLogSink.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// A backend whose load completes when the test says, recording what the player asks of it.
struct FakeBackend : PLMoviePlayerBackend {
    // The host value is the raw tick count the player passed, so it compares directly with
    // ManualClock's ticks.
    struct SetRate { double rate; double time; uint64_t host; };

    ~FakeBackend() override
    {
        // Notes which thread dropped the last reference. The result is stored outside the backend
        // because the backend is gone by the time a test reads it.
        if (endedOn)
            endedOn->store(std::this_thread::get_id());
    }

    void loadURL(const QString& u, LoadHandler h) override
    {
        {
            std::lock_guard l(lock);
            url = u;
            handler = std::move(h);
        }
        // Answers inside loadURL() itself, which a blocking load needs here as no other thread
        // would complete it. It runs after the block above because complete() takes the same lock.
        if (completeAtOnce)
            complete(loadError);
    }
    void complete(std::optional<PLError> error = std::nullopt)
    {
        LoadHandler h;
        {
            std::lock_guard l(lock);
            // Taken out under the lock but run without it: the handler enters the player, which
            // may call back into setRate() or cueToTime(), and both lock this mutex.
            h = std::move(handler);
        }
        if (h)
            h(error);
    }
    void unload() override {}
    void prepareToBeDeleted() override
    {
        // The thread is stored before the atomic count goes up, so a test that has seen the count
        // may read it. The count marks a teardown that began; with a gate set it may still be held
        // below.
        teardownThread = std::this_thread::get_id();
        ++teardowns;
        if (gate) {
            std::unique_lock l(*gateLock);
            gateCv->wait(l, [this] { return *gate; });
        }
    }
    void setRate(double r, PLTime t, PLTime h) override
    {
        std::lock_guard l(lock);
        rates.append({r, t.seconds(), uint64_t(h.value)});
    }
    // Deep copies: a shared QList's count is read relaxed, so a copy dropped on the test thread
    // while the realign thread appends is a race.
    QList<SetRate> setRates() const
    {
        std::lock_guard l(lock);
        return QList<SetRate>(rates.cbegin(), rates.cend());
    }
    void cueToTime(PLTime t, CueHandler) override
    {
        std::lock_guard l(lock);
        cueTimes.append(t.seconds());
    }
    QList<double> cues() const
    {
        std::lock_guard l(lock);
        return QList<double>(cueTimes.cbegin(), cueTimes.cend());
    }
    std::shared_ptr<PLMTLTextureImage> videoFrameForHostTime(const PLDisplayLinkTimeStamp&) override
    {
        ++framePulls;
        // Runs in the middle of the pull, before the frame is read, so a test can change the
        // player while the pull still uses this backend.
        if (onPull)
            onPull();
        return frame;
    }
    std::shared_ptr<PLMTLTextureImage> videoFrameForItemTime(PLTime) override { return frame; }
    void videoFrameForItemTime(PLTime, FrameHandler h) override { h(frame); }
    std::weak_ptr<PLMoviePlayerBackendDelegate> delegate() const override { return del; }
    void setDelegate(std::weak_ptr<PLMoviePlayerBackendDelegate> d) override { del = std::move(d); }
    PLTime duration() const override { return dur; }
    double fps() const override { return 30; }
    QSizeF naturalSize() const override { return {64, 32}; }
    QSizeF presentationSize() const override { return {64, 32}; }
    QList<std::shared_ptr<PLMoviePlayerTrackInfo>> tracks() const override { return {}; }
    bool hasVideo() const override { return true; }
    bool hasAudio() const override { return bool(audio); }
    std::shared_ptr<PLMoviePlayerAudioSource> audioSource() const override { return audio; }
    double volume() const override { return vol; }
    void setVolume(double v) override { vol = v; }
    bool defersAudioDecoding() const override { return defers; }
    void setDefersAudioDecoding(bool d) override { defers = d; }
    // Answers on the calling thread before returning, so the player must not hold its property
    // lock when it asks.
    void loadVideoSyncSampleTimes(SyncTimesHandler h) override { h(keyframes); }

    mutable std::mutex lock;
    QString url;
    QString madeBy;
    LoadHandler handler;
    QList<SetRate> rates;
    QList<double> cueTimes;
    std::weak_ptr<PLMoviePlayerBackendDelegate> del;
    // Ten seconds, the length that the times in the tests below count on unless a test sets
    // another.
    PLTime dur = PLTime::make(10 * 600, 600);
    std::shared_ptr<PLMoviePlayerAudioSource> audio = std::make_shared<FakeAudioSource>();
    // Without a texture: the player reads only its time stamp.
    std::shared_ptr<PLMTLTextureImage> frame = std::make_shared<PLMTLTextureImage>(nullptr);
    QList<PLTime> keyframes;
    bool completeAtOnce = false;
    std::optional<PLError> loadError;
    // No test sets a volume of -1, so another value here shows that the player pushed one.
    double vol = -1;
    bool defers = false;
    std::atomic<int> teardowns{0};
    std::atomic<int> framePulls{0};
    std::thread::id teardownThread;
    std::function<void()> onPull;   // inside each pull, on the pulling thread
    std::atomic<std::thread::id>* endedOn = nullptr;
    // Set to hold teardowns until the test opens it.
    bool* gate = nullptr;
    std::mutex* gateLock = nullptr;
    std::condition_variable* gateCv = nullptr;
};

struct RecordingDelegate : PLMoviePlayerDelegate {
    void moviePlayerFinishedLoadingURL(PLMoviePlayer*, const QString& url) override { finished.append(url); }
    void moviePlayerFailedToLoadURL(PLMoviePlayer*, const QString& url, const PLError&) override { failed.append(url); }
    void moviePlayerDidPlayToEnd(PLMoviePlayer*) override { ++playedToEnd; }
    void moviePlayerDidLoopWithReverseFlag(PLMoviePlayer*, bool reverse) override { loops.append(reverse); }
    void moviePlayerDurationDidChange(PLMoviePlayer*) override { ++durationChanges; }
    QStringList finished, failed;
    int playedToEnd = 0;
    int durationChanges = 0;
    QList<bool> loops;
};

// A player over fake backends; every backend it makes is kept in `made`.
struct Rig {
    // The player's tick source points into this member, and the factories below capture the rig's
    // address, so both must stay in place for as long as the player lives.
    ManualClock clock;
    std::mutex madeLock;
    QList<std::shared_ptr<FakeBackend>> made;
    std::function<void(FakeBackend&)> configure;
    std::shared_ptr<PLMoviePlayer> player;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

    explicit Rig(QList<PLMoviePlayerBackendClass> candidates = {})
    {
        PLMoviePlayerBackendClasses classes;
        classes.candidates = std::move(candidates);
        // With no test of its own, the fallback takes whatever the candidates decline.
        classes.fallback = backendClass(QStringLiteral("movie"), {});
        player = PLMoviePlayer::create({clock.source(), classes});
        player->setDelegate(delegate);
    }
    // A realign job still running holds the player and reads this rig's clock: let it end first.
    ~Rig()
    {
        const std::weak_ptr<PLMoviePlayer> weak = player;
        player.reset();
        PLWaitFor([&] { return weak.expired(); });
    }
    // A copy would leave the player's tick source and backend factories pointing at the first rig.
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;
    PLMoviePlayerBackendClass backendClass(const QString& name, std::function<bool(const QString&)> canPlay)
    {
        return {name, std::move(canPlay), [this, name] {
                    auto b = std::make_shared<FakeBackend>();
                    b->madeBy = name;
                    // Runs before the backend joins `made`, so inside configure the size of `made`
                    // is the index of the backend being set up: 0 for the first, 1 for the second.
                    if (configure)
                        configure(*b);
                    std::lock_guard l(madeLock);
                    made.append(b);
                    return std::static_pointer_cast<PLMoviePlayerBackend>(b);
                }};
    }
    std::shared_ptr<FakeBackend> last()
    {
        std::lock_guard l(madeLock);
        return made.last();
    }
    // Loads and completes at once; answers the error the handler got.
    std::optional<PLError> loadNow(const QString& url)
    {
        std::optional<PLError> got;
        // The handler writes to a local by reference, which holds because complete() on the next
        // line runs it before this function returns.
        player->loadURL(url, [&](const std::optional<PLError>& e) { got = e; });
        last()->complete();
        return got;
    }
};

// Cut to whole steps of 1/600 s: 2.5 becomes 1500/600.
PLTime secs(double s) { return PLTime::make(qint64(s * 600), 600); }

// Answers -1 for no error, so one comparison covers both a missing error and a wrong code.
qint64 codeOf(const std::optional<PLError>& e) { return e ? e->code : -1; }

TEST(PLMoviePlayer, newestLoadWinsWhateverOrderTheBackendsAnswerIn)
{
    for (bool firstAnswersFirst : {true, false}) {
        SCOPED_TRACE(firstAnswersFirst);
        Rig rig;
        rig.configure = [&](FakeBackend& b) {
            // Only the second backend gets 4 s; the first keeps its 10 s. The end point checked
            // below thus tells whose load took effect.
            if (rig.made.size() == 1)
                b.dur = secs(4);
        };
        // Both start out holding an error, since an empty optional means success: a handler that
        // never ran cannot pass for a load that succeeded.
        std::optional<PLError> a = PLError(), b = PLError();
        rig.player->loadURL(QStringLiteral("/a.mov"), [&](const std::optional<PLError>& e) { a = e; });
        rig.player->loadURL(QStringLiteral("/b.mov"), [&](const std::optional<PLError>& e) { b = e; });
        ASSERT_EQ(rig.made.size(), 2);
        if (firstAnswersFirst) {
            rig.made[0]->complete();
            rig.made[1]->complete();
        } else {
            rig.made[1]->complete();
            rig.made[0]->complete();
        }
        // The superseded load's handler is still answered, with code 4, whether its backend
        // completes before or after the newer one.
        EXPECT_EQ(codeOf(a), 4);
        EXPECT_EQ(a->domain, PLMoviePlayerErrorDomain);
        EXPECT_FALSE(b.has_value());
        EXPECT_TRUE(rig.player->loaded());
        EXPECT_DOUBLE_EQ(rig.player->endTimeInSeconds(), 4.0);
        PLWaitFor([&] { return !rig.delegate->finished.isEmpty(); });
        // The first wait ends with the first delegate call; this one leaves time for a wrong
        // second call to arrive before the list is compared.
        PLWaitFor([] { return false; }, std::chrono::milliseconds(20));
        EXPECT_EQ(rig.delegate->finished, QStringList{QStringLiteral("/b.mov")});
        EXPECT_TRUE(rig.delegate->failed.isEmpty());
        EXPECT_TRUE(PLWaitFor([&] { return rig.made[0]->teardowns == 1; }));   // retired whole
    }
}

TEST(PLMoviePlayer, unloadOrTeardownSupersedesALoadInFlight)
{
    // Step 0 unloads and step 1 tears the player down, each while the backend has yet to answer.
    for (int step : {0, 1}) {
        Rig rig;
        std::optional<PLError> got;
        rig.player->loadURL(QStringLiteral("/a.mov"), [&](const std::optional<PLError>& e) { got = e; });
        auto backend = rig.last();
        if (step == 0)
            rig.player->unload();
        else
            rig.player->prepareToBeDeleted();
        // The late success has to change nothing: the load's handler gets code 4 and the player
        // stays unloaded.
        backend->complete();
        EXPECT_EQ(codeOf(got), 4) << step;
        EXPECT_FALSE(rig.player->loaded());
        // An unload also forgets the URL, whereas a teardown leaves it readable.
        EXPECT_EQ(rig.player->url().isNull(), step == 0);
    }
}

TEST(PLMoviePlayer, outPointFollowsAUsableDuration)
{
    // Invalid, zero and negative lengths leave the out point at the 1 s the transport is
    // constructed with. The 7/2 case gives 3.5 s and checks that a length in another timescale
    // converts correctly.
    struct Case { PLTime duration; double end; };
    const Case cases[] = {
        {secs(10), 10}, {PLTime::invalid(), 1}, {secs(0), 1}, {PLTime::make(-5, 600), 1}, {PLTime::make(7, 2), 3.5},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.configure = [&](FakeBackend& b) { b.dur = c.duration; };
        EXPECT_FALSE(rig.loadNow(QStringLiteral("/m.mov")).has_value());
        EXPECT_DOUBLE_EQ(rig.player->endTimeInSeconds(), c.end);
        // Asked both ways because endTimeInSeconds() reads the clock and endTime() the stored
        // point; a load has to set both.
        EXPECT_DOUBLE_EQ(rig.player->endTime().seconds(), c.end);
        EXPECT_DOUBLE_EQ(rig.player->startTimeInSeconds(), 0);
    }
}

TEST(PLMoviePlayer, backendIsChosenByAskingTheCandidatesInOrder)
{
    struct Case { const char* url; const char* backend; };
    const Case cases[] = {
        {"/x/clip.gif", "gif"}, {"/x/doc.pdf", "pdf"}, {"/x/movie.mov", "movie"}, {"/x/odd.xyz", "movie"},
        {"/x/declined.gif", "movie"},
    };
    for (const Case& c : cases) {
        Rig rig;
        // Claims a URL by its ending unless it contains "declined", so declined.gif is turned down
        // by the gif class and goes on to the fallback.
        auto claims = [](const char* ext) {
            return [ext](const QString& u) { return u.endsWith(QLatin1String(ext)) && !u.contains(QLatin1String("declined")); };
        };
        PLMoviePlayerBackendClasses classes;
        classes.candidates = {rig.backendClass(QStringLiteral("gif"), claims(".gif")),
                              rig.backendClass(QStringLiteral("pdf"), claims(".pdf"))};
        classes.fallback = rig.backendClass(QStringLiteral("movie"), {});
        // A player of its own with these classes; the rig's player loads nothing here, so every
        // backend in `made` comes from this one. It is declared after the rig and so ends before
        // the clock it reads.
        auto player = PLMoviePlayer::create({rig.clock.source(), classes});
        player->loadURL(QString::fromLatin1(c.url), PLMoviePlayer::LoadHandler{});
        // A single backend shows that candidates are asked before one is built, and that a class
        // that declines builds none.
        ASSERT_EQ(rig.made.size(), 1);
        EXPECT_EQ(rig.made[0]->madeBy, QString::fromLatin1(c.backend)) << c.url;
        EXPECT_EQ(rig.made[0]->url, QString::fromLatin1(c.url));
    }
}

TEST(PLMoviePlayer, synchronousLoadAnswersTheBackendsResult)
{
    struct Case { std::optional<PLError> error; bool ok; };
    const Case cases[] = {{std::nullopt, true}, {PLError(PLMoviePlayerErrorDomain, 3), false}};
    for (const Case& c : cases) {
        Rig rig;
        // The load has to be answered from within, because the test thread is blocked in
        // loadURLError() and could not complete it.
        rig.configure = [&](FakeBackend& b) { b.completeAtOnce = true; b.loadError = c.error; };
        PLError error;
        EXPECT_EQ(rig.player->loadURLError(QStringLiteral("/m.mov"), &error), c.ok);
        // On success the caller's error keeps the code 0 it started with.
        EXPECT_EQ(error.code, c.ok ? 0 : 3);
        EXPECT_EQ(rig.player->loaded(), c.ok);
    }
}

TEST(PLMoviePlayer, noBackendClassFailsTheLoadWithCannotPlay)
{
    // Neither a candidate nor a fallback is given, so no backend can be made; the handler still
    // runs, with code 2, before loadURL() returns.
    auto player = PLMoviePlayer::create({{}, PLMoviePlayerBackendClasses{}});
    std::optional<PLError> got;
    player->loadURL(QStringLiteral("/m.mov"), [&](const std::optional<PLError>& e) { got = e; });
    EXPECT_EQ(codeOf(got), 2);
    EXPECT_FALSE(player->loaded());
}

TEST(PLMoviePlayer, newBackendsGetTheSettingsOfTheirTime)
{
    Rig rig;
    rig.player->setVolume(0.5);
    rig.loadNow(QStringLiteral("/a.mov"));
    auto first = rig.last();
    EXPECT_DOUBLE_EQ(first->vol, 0.5);
    EXPECT_FALSE(first->defers);
    rig.player->setDefersAudioDecoding(true);
    rig.player->setVolume(0.25);
    EXPECT_FALSE(first->defers);   // not pushed to the current backend
    EXPECT_DOUBLE_EQ(first->vol, 0.25);
    rig.loadNow(QStringLiteral("/b.mov"));
    EXPECT_TRUE(rig.last()->defers);
    EXPECT_DOUBLE_EQ(rig.last()->vol, 0.25);
    // The source got the player's clock and the non-default pitch mode.
    auto source = std::static_pointer_cast<FakeAudioSource>(rig.last()->audio);
    EXPECT_EQ(source->clock, rig.player->transportClock());
    // The fake source starts at mode 0, so a 1 can only have come from the player.
    EXPECT_EQ(source->pitchMode, 1);
}

TEST(PLMoviePlayer, audioRendersOnlyAfterTheLoadSucceeded)
{
    Rig rig;
    // The fake source answers true to every render, so a false below is the player's own refusal.
    auto buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), 64);
    rig.player->loadURL(QStringLiteral("/a.mov"), PLMoviePlayer::LoadHandler{});
    EXPECT_FALSE(rig.player->renderAudioToBuffer(*buffer, 0.0, 1.0));   // the backend already has a source
    rig.last()->complete();
    EXPECT_TRUE(rig.player->renderAudioToBuffer(*buffer, 0.0, 1.0));
    rig.player->loadURL(QStringLiteral("/b.mov"), PLMoviePlayer::LoadHandler{});
    // A load that fails after one that succeeded has to close rendering again, although the new
    // backend has an audio source too.
    rig.last()->complete(PLError(PLMoviePlayerErrorDomain, 2));
    EXPECT_FALSE(rig.player->renderAudioToBuffer(*buffer, 0.0, 1.0));
    PLWaitFor([&] { return !rig.delegate->failed.isEmpty(); });
    EXPECT_EQ(rig.delegate->failed, QStringList{QStringLiteral("/b.mov")});
    EXPECT_NE(rig.player->backend(), nullptr);   // the failed backend stays
}

TEST(PLMoviePlayer, teardownRunsTheBackendsTeardownOnce)
{
    Rig rig;
    rig.loadNow(QStringLiteral("/a.mov"));
    rig.player->prepareToBeDeleted();
    // The second call must find nothing left to tear down, which the count of 1 below confirms.
    rig.player->prepareToBeDeleted();
    EXPECT_EQ(rig.last()->teardowns, 1);
    // Read without a wait: the teardown has run on the calling thread by the time
    // prepareToBeDeleted() returns.
    EXPECT_EQ(rig.last()->teardownThread, std::this_thread::get_id());
    EXPECT_EQ(rig.player->videoFrameForHostTime({}), nullptr);
}

TEST(PLMoviePlayer, distressHoldsAdmissionAndOverCapRetiresRunOnTheCaller)
{
    QList<QByteArray> lines;
    std::mutex linesLock;
    // The sink writes to locals by reference, so it has to be taken out again before the test
    // returns.
    PLLogSetSink([&](const QByteArray& l) {
        std::lock_guard g(linesLock);
        lines.append(l);
    });
    auto count = [&](const char* text) {
        std::lock_guard g(linesLock);
        return std::count_if(lines.begin(), lines.end(), [&](const QByteArray& l) { return l.contains(text); });
    };

    PLMoviePlayer::_clearLoadDistressLatchForTesting();
    ASSERT_TRUE(PLWaitFor([] { return !PLMoviePlayer::loadAdmissionHeld(); }));   // earlier retires drained
    bool open = false;
    std::mutex gateLock;
    std::condition_variable gateCv;
    Rig rig;
    rig.configure = [&](FakeBackend& b) {
        // Only the first backend gets the gate. Its teardown blocks the queue, so the retires
        // after it pile up instead of draining.
        if (!rig.made.isEmpty())
            return;   // the first teardown holds the serial reaper queue for all
        b.gate = &open;
        b.gateLock = &gateLock;
        b.gateCv = &gateCv;
    };
    bool heldAtFour = false;
    std::thread loader([&] {
        // Each load after the first retires the backend before it: load 4 brings the stuck retires
        // to four, and load 9 makes the ninth, of made[8], which exceeds the cap.
        for (int i = 0; i < 10; ++i) {
            rig.player->loadURL(QStringLiteral("/m%1.mov").arg(i), PLMoviePlayer::LoadHandler{});
            if (i == 4)
                heldAtFour = PLMoviePlayer::loadAdmissionHeld();   // four retires stuck, no distress yet
        }
    });
    loader.join();
    EXPECT_TRUE(heldAtFour);
    EXPECT_EQ(count("over-cap synchronous backend retire"), 1);
    EXPECT_EQ(count("fig distress: latched"), 1);
    // The gate is still closed, so the blocked queue cannot have run this teardown; it must have
    // run on the loader thread within loadURL().
    EXPECT_EQ(rig.made[8]->teardowns, 1);   // the ninth retire, paid by the loading thread
    EXPECT_NE(rig.made[8]->teardownThread, std::this_thread::get_id());
    EXPECT_TRUE(PLMoviePlayer::loadAdmissionHeld());
    PLMoviePlayer::noteLoadDistress();   // during the hold: extends it silently
    EXPECT_EQ(count("fig distress: latched"), 1);

    {
        std::lock_guard g(gateLock);
        // Changed under the lock the teardown waits with, so the change cannot fall between its
        // check and its sleep and be missed.
        open = true;
    }
    gateCv.notify_all();
    // The gate, its lock and its condition are locals of this test, so the held teardown has to be
    // through before they go.
    EXPECT_TRUE(PLWaitFor([] { return PLMoviePlayer::backendRetiresInFlight() == 0; }));
    rig.player->prepareToBeDeleted();
    // The count function and the sink share these locals; from here on no log line may reach them.
    PLLogSetSink(nullptr);
    PLMoviePlayer::_clearLoadDistressLatchForTesting();
}

// ---------------------------------------------------------------- transport

TEST(PLMoviePlayer, loopWrapsRealignOnceAndAnnounceTheDirection)
{
    // On a 10 s movie, 10.5 s in a loop lands at 0.5. A palindrome is then on its way back at 9.5,
    // and at 20.5 s it has turned twice and runs forward at 0.5.
    struct Case { int64_t mode; double advance; bool reverse; };
    const Case cases[] = {{PLPlaybackClock::LoopModeLoop, 10.5, false}, {PLPlaybackClock::LoopModePalindrome, 10.5, true},
                          {PLPlaybackClock::LoopModePalindrome, 20.5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Rig rig;
        rig.loadNow(QStringLiteral("/m.mov"));
        rig.player->setLoopMode(c.mode);
        rig.player->play();
        auto b = rig.last();
        // setLoopMode() and play() each realign the backend, so later realigns are counted from
        // here.
        const int before = b->setRates().size();
        EXPECT_NE(rig.player->videoFrameForHostTime({}), nullptr);   // no wrap yet
        rig.clock.advance(c.advance);
        // The first pull sees the wrap and queues its realign; the later pulls (the same count
        // again: nothing due) may wait for it.
        rig.player->videoFrameForHostTime({});
        EXPECT_TRUE(PLWaitFor([&] { return rig.player->videoFrameForHostTime({}) != nullptr; }));
        EXPECT_TRUE(PLWaitFor([&] { return rig.player->videoFrameForHostTime({}) != nullptr; }));
        ASSERT_TRUE(PLWaitFor([&] { return b->setRates().size() == before + 1; }));
        PLWaitFor([&] { return !rig.delegate->loops.isEmpty(); });
        PLWaitFor([] { return false; }, std::chrono::milliseconds(20));
        // Even at 20.5 s, where the movie has turned twice, the count is seen to move once, so
        // there is one realign and one announcement.
        EXPECT_EQ(b->setRates().size(), before + 1);
        EXPECT_NEAR(b->setRates().last().time, c.reverse ? 9.5 : 0.5, 1e-6);
        // The rig's clock stands still after the advance, so the tick passed with the realign
        // equals the current one exactly.
        EXPECT_EQ(b->setRates().last().host, rig.clock.ticks.load());
        EXPECT_EQ(rig.delegate->loops, QList<bool>{c.reverse});
    }
}

TEST(PLMoviePlayer, playOnceMovieParksThenShowsBlackOrHoldsTheLastFrame)
{
    for (int64_t mode : {int64_t(PLPlaybackClock::LoopModeStopBlack), int64_t(PLPlaybackClock::LoopModeStop)}) {
        Rig rig;
        rig.loadNow(QStringLiteral("/m.mov"));
        rig.player->setLoopMode(mode);
        rig.player->play();
        auto b = rig.last();
        const int before = b->setRates().size();
        // Two seconds past the end of a 10 s movie, so the clock is clamped at 10 with a rate of
        // 0.
        rig.clock.advance(12);
        const bool black = mode == PLPlaybackClock::LoopModeStopBlack;
        (void)rig.player->videoFrameForHostTime({});   // the pull that sees the clamp
        ASSERT_TRUE(PLWaitFor([&] { return b->setRates().size() == before + 1; }));
        PLWaitFor([] { return false; }, std::chrono::milliseconds(20));
        EXPECT_EQ(b->setRates().size(), before + 1);   // the clamp is realigned once
        EXPECT_EQ(b->setRates().last().rate, 0);
        EXPECT_DOUBLE_EQ(b->setRates().last().time, 10);
        // With the realign done nothing holds the player, so a pull is not skipped for a busy
        // lock: it answers black or the last frame, every time.
        EXPECT_EQ(rig.player->videoFrameForHostTime({}) == nullptr, black);
        EXPECT_EQ(rig.player->videoFrameForHostTime({}) == nullptr, black);
        EXPECT_EQ(rig.player->wantsBlackFrame(), black);
        // A clamp is no wrap: the count moves while the rate is 0, which realigns the backend
        // without an announcement.
        EXPECT_TRUE(rig.delegate->loops.isEmpty());
    }
}

#if DSP_COUNTS_REAL_TIME
// The display thread pulls a frame of every playing movie each refresh: a pull (and the black
// frame question after it) with no loop to announce neither locks nor allocates, and still answers.
TEST(PLMoviePlayer, aFramePullBetweenLoopsTakesNoLockAndAllocatesNothing)
{
    Rig rig;
    rig.loadNow(QStringLiteral("/m.mov"));
    rig.player->play();
    // One pull before the counting starts, so any work done only on a first pull stays out of the
    // measurement.
    ASSERT_NE(rig.player->videoFrameForHostTime({}), nullptr);
    rig.clock.advance(0.5);
    std::shared_ptr<PLMTLTextureImage> got;
    // Starts at the opposite of what is expected, as `got` starts empty, so the checks below fail
    // if the counted calls never answered.
    bool black = true;
    const auto counts = dsptest::realTimeCountsDuring([&] {
        got = rig.player->videoFrameForHostTime({});
        black = rig.player->wantsBlackFrame();
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    EXPECT_EQ(got, rig.last()->frame);
    EXPECT_FALSE(black);
    rig.player->unload();
    EXPECT_EQ(rig.player->videoFrameForHostTime({}), nullptr) << "an unloaded player has no frame";
    EXPECT_TRUE(rig.player->wantsBlackFrame());
}
// A pull that sees the loop wrap hands its observation off: it neither locks nor allocates, and
// the realign and the announcement still come, once each.
TEST(PLMoviePlayer, aPullThatSeesALoopWrapTakesNoLockAndAllocatesNothing)
{
    Rig rig;
    rig.loadNow(QStringLiteral("/m.mov"));
    rig.player->setLoopMode(PLPlaybackClock::LoopModeLoop);
    rig.player->play();
    auto b = rig.last();
    // As above, realigns made by the setup are left out of the count.
    const int before = b->setRates().size();
    ASSERT_NE(rig.player->videoFrameForHostTime({}), nullptr);
    rig.clock.advance(10.5);
    // Both pulls come after the wrap, so the count covers the one that hands the observation off
    // and one that follows it. Their results are ignored because a realign may be holding the
    // player.
    const auto counts = dsptest::realTimeCountsDuring([&] {
        (void)rig.player->videoFrameForHostTime({});
        (void)rig.player->videoFrameForHostTime({});
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    ASSERT_TRUE(PLWaitFor([&] { return b->setRates().size() == before + 1; }));
    EXPECT_TRUE(PLWaitFor([&] { return !rig.delegate->loops.isEmpty(); }));
    PLWaitFor([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(b->setRates().size(), before + 1);
    EXPECT_NEAR(b->setRates().last().time, 0.5, 1e-6);
    EXPECT_EQ(rig.delegate->loops, QList<bool>{false});
}
#endif

// An unload while the display thread's pull holds the backend: when the pull ends, the backend is
// still kept (its teardown done), so the display thread never runs its destructor; the next
// change ends it on the changing thread.
TEST(PLMoviePlayer, aPullNeverEndsTheBackendAnUnloadReplacedMeanwhile)
{
    Rig rig;
    rig.loadNow(QStringLiteral("/m.mov"));
    rig.player->play();
    std::atomic<std::thread::id> endedOn{};
    std::weak_ptr<FakeBackend> weak;
    {
        std::lock_guard l(rig.madeLock);
        // Taken out of `made` so the rig no longer keeps the backend alive; once `b` leaves this
        // block, the references left are the player's side only, which `weak` observes.
        auto b = rig.made.takeLast();
        weak = b;
        b->endedOn = &endedOn;
        // Captures a plain pointer: a shared one stored inside the backend's own callback would
        // keep the backend alive for good.
        b->onPull = [&rig, b = b.get()] {
            // Joined inside the pull, so the unload is complete while the pull still holds the
            // backend. The unload must therefore not wait for the pull, or both would hang.
            std::thread([&rig] { rig.player->unload(); }).join();
            ASSERT_TRUE(PLWaitFor([b] { return b->teardowns.load() == 1; }));
            // With the retires finished, their references are gone too, so what happens when the
            // pull ends depends on the player alone.
            ASSERT_TRUE(PLMoviePlayer::waitForBackendRetiresForExit(5));
        };
    }
    std::thread::id passThread;
    std::thread pass([&] {
        passThread = std::this_thread::get_id();
        (void)rig.player->videoFrameForHostTime({});
    });
    pass.join();
    // The pull has returned and given up its own reference; the player must still hold one, or the
    // display thread would have run the destructor.
    EXPECT_FALSE(weak.expired()) << "the pull ended the backend";
    EXPECT_NE(endedOn.load(), passThread);
    rig.player->unload();
    EXPECT_TRUE(weak.expired()) << "the next change keeps it still";
    // Ended on the thread that made the change, here the test thread, before unload() returned.
    EXPECT_EQ(endedOn.load(), std::this_thread::get_id());
}

TEST(PLMoviePlayer, framesFromOutsideTheInAndOutPointsAreHeldBack)
{
    using P = PLMoviePlayer;
    using C = PLPlaybackClock;
    struct Case {
        const char* name;
        std::function<void(P&, ManualClock&)> transport;
        double pts;
        bool handedOut;
    };
    // Plays in a loop from the given time inside the 1 to 2 s range set below, while the rig's
    // clock stands still, so the playhead stays where the case put it.
    const auto looping = [](double at) {
        return [at](P& p, ManualClock&) { p.setLoopMode(C::LoopModeLoop); p.seekToTimeInSeconds(at); p.play(); };
    };
    // Frames last 1/30 s. One at 29/30 ends just at the in point 1.0 and is outside, while one at
    // 0.99 runs to about 1.023 and covers it. One at 61/30 starts about 0.033 s past the out
    // point.
    const Case cases[] = {
        {"inside", looping(1.5), 1.5, true},
        {"the frame before the in point", looping(1.1), 29 / 30.0, false},
        {"a frame that covers the in point", looping(1.1), 0.99, true},
        {"past the out point", looping(1.9), 61 / 30.0, false},
        {"the out point's own frame while the clock is short of it", looping(1.9), 2.0, false},
        {"the out point's own frame at a play-once clamp",
         [](P& p, ManualClock& clock) {
             p.setLoopMode(C::LoopModeStop);
             p.seekToTimeInSeconds(1.9);
             p.play();
             clock.advance(1);
         },
         2.0, true},
        {"a paused seek outside the range shows where it points", [](P& p, ManualClock&) { p.seekToTimeInSeconds(5); },
         5.0, true},
        {"no time stamp", looping(1.5), NAN, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.loadNow(QStringLiteral("/m.mov"));
        // The end is set first: from 0..10 this gives 0..2 and then 1..2, each a range the setters
        // accept.
        rig.player->setEndTimeInSeconds(2);
        rig.player->setStartTimeInSeconds(1);
        c.transport(*rig.player, rig.clock);
        auto frame = std::make_shared<PLMTLTextureImage>(nullptr);
        // NAN marks the case without a time stamp: the frame is left as made and must be handed
        // out, as there is nothing to judge it by.
        if (!std::isnan(c.pts)) {
            frame->setTime(c.pts);
            frame->setDuration(1 / 30.0);
        }
        rig.last()->frame = frame;
        // A pull while a realign job holds the player answers nothing by design, so a frame that
        // is handed out is waited for, and one held back must stay back over several pulls.
        const auto pull = [&] { return rig.player->videoFrameForHostTime({}); };
        if (c.handedOut) {
            EXPECT_TRUE(PLWaitFor([&] { return pull() == frame; }));
        } else {
            PLWaitFor([] { return false; }, std::chrono::milliseconds(20));
            for (int i = 0; i < 5; ++i)
                EXPECT_NE(pull(), frame);
        }
    }
}

// The delegate hears of the end once when the backend reports it twice within 0.1 s, and twice
// when the reports are 0.3 s apart, so the debounce window lies between the two.
TEST(PLMoviePlayer, playToEndReportsAreDebounced)
{
    struct Case { double gap; int calls; };
    for (const Case& c : {Case{0.1, 1}, Case{0.3, 2}}) {
        Rig rig;
        rig.loadNow(QStringLiteral("/m.mov"));
        auto b = rig.last();
        rig.player->moviePlayerBackendDidPlayToEnd(b.get());
        rig.clock.advance(c.gap);
        rig.player->moviePlayerBackendDidPlayToEnd(b.get());
        // The first wait ends when the expected count is reached, and the next line leaves time
        // for one call too many.
        PLWaitFor([&] { return rig.delegate->playedToEnd == c.calls; });
        PLWaitFor([] { return false; }, std::chrono::milliseconds(20));
        EXPECT_EQ(rig.delegate->playedToEnd, c.calls) << c.gap;
    }
}

TEST(PLMoviePlayer, inPointSnapsToTheNearestKeyframe)
{
    struct Case { double asked; double inPoint; };
    // The answer is the nearer neighbour: 2.6 lies 0.6 from 2 and 1.4 from 4, and 0.9 is nearer to
    // 0 than to 2. 3.0 is a tie and goes up, and 7.5 lies past the last keyframe and gets 6.
    const Case cases[] = {{3.4, 4}, {3.0, 4}, {7.5, 6}, {0.9, 0}, {2.6, 2}};
    for (const Case& c : cases) {
        Rig rig;
        rig.configure = [](FakeBackend& b) { b.keyframes = {secs(0), secs(2), secs(4), secs(6)}; };
        rig.loadNow(QStringLiteral("/m.mov"));
        rig.player->setSnapsInOutPointsToVideoKeyframes(true);
        // Readable without a wait because the fake backend answers the request before the setter
        // returns.
        ASSERT_EQ(rig.player->videoKeyframeTimes().size(), 4);
        rig.player->setStartTimeInSeconds(c.asked);
        EXPECT_DOUBLE_EQ(rig.player->startTimeInSeconds(), c.inPoint) << c.asked;
        rig.player->setEndTimeInSeconds(9.3);
        EXPECT_DOUBLE_EQ(rig.player->endTimeInSeconds(), 9.3);   // out points never snap
    }
}

TEST(PLMoviePlayer, invalidPointsAndRangesAreRefused)
{
    Rig rig;
    rig.loadNow(QStringLiteral("/m.mov"));
    rig.player->setStartTimeInSeconds(4);
    struct Case { std::function<void()> change; };
    // The points stand at 4 and 10 throughout: an end of 3 lies before the start, a start of 11
    // past the end, and -600/600 is a duration of -1 s.
    const Case cases[] = {
        {[&] { rig.player->setEndTimeInSeconds(3); }},
        {[&] { rig.player->setStartTimeInSeconds(-1); }},
        {[&] { rig.player->setStartTimeInSeconds(11); }},
        {[&] { rig.player->seekToTime(PLTime::invalid()); }},
        {[&] { rig.player->setPlaybackRange({secs(6), PLTime::make(-600, 600)}); }},
        {[&] { rig.player->setPlaybackRange({PLTime::invalid(), secs(1)}); }},
        {[&] { rig.player->setEndTimeInSeconds(std::nan("")); }},
    };
    // All the changes run on one player, so a change that got through would also show in the
    // checks after the later ones.
    for (const Case& c : cases) {
        c.change();
        EXPECT_DOUBLE_EQ(rig.player->startTimeInSeconds(), 4);
        EXPECT_DOUBLE_EQ(rig.player->endTimeInSeconds(), 10);
        EXPECT_DOUBLE_EQ(rig.player->startTime().seconds(), 4);
        EXPECT_DOUBLE_EQ(rig.player->endTime().seconds(), 10);
    }
}

TEST(PLMoviePlayer, playbackRangeMovesTheClockWithoutInvertingIt)
{
    struct Case { double fromStart, fromEnd, toStart, toEnd; };
    // The first two rows need opposite orders in the clock: 0..5 to 8..9 has to move the end
    // first, 4..5 to 0..1 the start. In the third the old and new ranges overlap.
    const Case cases[] = {{0, 5, 8, 9}, {4, 5, 0, 1}, {2, 3, 2.5, 7}};
    for (const Case& c : cases) {
        Rig rig;
        rig.loadNow(QStringLiteral("/m.mov"));
        rig.player->setPlaybackRange({secs(c.fromStart), secs(c.fromEnd - c.fromStart)});
        rig.player->setPlaybackRange({secs(c.toStart), secs(c.toEnd - c.toStart)});
        EXPECT_DOUBLE_EQ(rig.player->startTimeInSeconds(), c.toStart);
        EXPECT_DOUBLE_EQ(rig.player->endTimeInSeconds(), c.toEnd);
        EXPECT_DOUBLE_EQ(rig.player->playbackRange().duration.seconds(), c.toEnd - c.toStart);
    }
}

TEST(PLMoviePlayer, aFileOpenedAnewAtAnotherLengthClampsTheInAndOutPointsIntoIt)
{
    // A 10 s movie with the points the performer left, then opened anew at another length.
    struct Case { double in, out, length, wantIn, wantOut; };
    const Case cases[] = {
        {0, 10, 2.5, 0, 2.5},   // the whole movie stays the whole movie, shorter
        {0, 10, 15, 0, 15},     // or longer
        {1, 4, 2.5, 1, 2.5},    // an out point past the new end comes in
        {1, 4, 15, 1, 4},       // points inside stay
        {6, 8, 2.5, 0, 2.5},    // an in point past the new end: the movie plays from its start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Rig rig;
        rig.loadNow(QStringLiteral("/m.mov"));
        rig.player->setPlaybackRange({secs(c.in), secs(c.out - c.in)});
        auto b = rig.last();
        const PLTime before = b->dur;
        // Changed before the player is told, because the notice carries only the old length and
        // the player has to ask the backend for the new one.
        b->dur = secs(c.length);
        rig.player->moviePlayerBackendDurationDidChange(b.get(), before);
        EXPECT_TRUE(PLWaitFor([&] { return rig.delegate->durationChanges == 1; }));
        EXPECT_DOUBLE_EQ(rig.player->startTimeInSeconds(), c.wantIn);
        EXPECT_DOUBLE_EQ(rig.player->endTimeInSeconds(), c.wantOut);
        // Checked next to the clock's value above, since both copies of the out point have to
        // follow.
        EXPECT_DOUBLE_EQ(rig.player->endTime().seconds(), c.wantOut);
        EXPECT_DOUBLE_EQ(rig.player->durationInSeconds(), c.length);
    }
}

TEST(PLMoviePlayer, transportChangesRealignTheBackendAtOnce)
{
    Rig rig;
    rig.loadNow(QStringLiteral("/m.mov"));
    auto b = rig.last();
    struct Case { std::function<void()> change; double rate; double time; };
    // The steps build on each other: 2 s at rate 1 reach 2, then 1 s at rate 2 reaches 4, where
    // the pause holds. The seek moves the stopped movie to 7, and the reverse rate starts from
    // there.
    const Case cases[] = {
        {[&] { rig.player->play(); }, 1, 0},
        {[&] { rig.clock.advance(2); rig.player->setRate(2); }, 2, 2},
        {[&] { rig.clock.advance(1); rig.player->pause(); }, 0, 4},
        {[&] { rig.player->seekToTimeInSeconds(7); }, 0, 7},
        {[&] { rig.player->setRate(-1); }, -1, 7},
    };
    for (const Case& c : cases) {
        c.change();
        // No wait is needed, because these changes realign the backend on the calling thread.
        ASSERT_FALSE(b->setRates().isEmpty());
        EXPECT_DOUBLE_EQ(b->setRates().last().rate, c.rate);
        EXPECT_NEAR(b->setRates().last().time, c.time, 1e-6);
    }
}

// ---------------------------------------------------------------- external time and scratching

TEST(PLMoviePlayer, externalTimeModeStopsAndResumesTheTransport)
{
    Rig rig;
    rig.loadNow(QStringLiteral("/m.mov"));
    rig.player->setRate(1.5);
    rig.clock.advance(2);
    rig.player->setTimeMode(1);
    EXPECT_TRUE(rig.player->scratchActive());
    EXPECT_EQ(rig.player->effectiveRate(), 0);
    // Two seconds at 1.5 put the playhead at 3, where external mode stops it.
    EXPECT_DOUBLE_EQ(rig.player->currentTimeInSeconds(), 3);
    rig.player->setExternalTime(6);   // the first event has nothing to chase from: parked there
    EXPECT_EQ(rig.player->effectiveRate(), 0);
    EXPECT_DOUBLE_EQ(rig.player->currentTimeInSeconds(), 6);
    EXPECT_EQ(rig.last()->cues(), QList<double>{6});
    rig.player->setTimeMode(0);
    EXPECT_FALSE(rig.player->scratchActive());
    // Leaving the mode brings back the rate from before it, but from the last external time, 6,
    // and not from the 3 where the transport was stopped.
    EXPECT_DOUBLE_EQ(rig.player->effectiveRate(), 1.5);
    EXPECT_DOUBLE_EQ(rig.player->currentTimeInSeconds(), 6);
}

TEST(PLMoviePlayer, externalEventsAreChasedAtAVelocityThatFitsTheirPace)
{
    struct Event { double gap; double time; double rate; double from; };
    struct Case { const char* name; QList<Event> events; };
    const Case cases[] = {
        // Every 20 ms, 0.1 s on: the window settles at 0.04 s, each event re-aims from the playhead.
        {"steady", {{0, 1.0, 0, 1.0}, {0.02, 1.1, 2.5, 1.0}, {0.02, 1.2, 3.75, 1.05}}},
        // Far ahead after a pause: jump to 3.2 s before the target and run at the top speed.
        {"far", {{0, 1.0, 0, 1.0}, {0.5, 11.0, 32, 7.8}}},
        {"far back", {{0, 11.0, 0, 11.0}, {0.5, 1.0, -32, 4.2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.loadNow(QStringLiteral("/m.mov"));
        rig.player->setExternalHoldMaxSeconds(100);   // keep the hold tick out of it
        rig.player->setTimeMode(1);
        auto b = rig.last();
        for (const Event& e : c.events) {
            rig.clock.advance(e.gap);
            rig.player->setExternalTime(e.time);
            EXPECT_NEAR(rig.player->effectiveRate(), e.rate, 1e-9);
            EXPECT_NEAR(rig.player->currentTimeInSeconds(), e.from, 1e-9);
            if (e.rate != 0) {
                EXPECT_NEAR(b->setRates().last().rate, e.rate, 1e-9);
                EXPECT_NEAR(b->setRates().last().time, e.from, 1e-6);
            }
        }
        // The arrival timer of the last chase parks the transport on its target.
        const double target = c.events.last().time;
        // Real time passes while the rig's clock stands still, so an arrival measured in host
        // ticks must not come due.
        PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_NEAR(rig.player->effectiveRate(), c.events.last().rate, 1e-9);   // not before it is due
        // Enough for both paces: the steady chase needs 0.04 s, and the far one covers its 3.2 s
        // in 0.1 s at 32.
        rig.clock.advance(0.1);
        ASSERT_TRUE(PLWaitFor([&] { return !b->cues().isEmpty() && b->cues().last() == target; }));
        EXPECT_EQ(rig.player->effectiveRate(), 0);
        EXPECT_NEAR(rig.player->currentTimeInSeconds(), target, 1e-6);
    }
}

TEST(PLMoviePlayer, aCuedChaseIsParkedWhenTheEventsStop)
{
    Rig rig;
    rig.loadNow(QStringLiteral("/m.mov"));
    rig.player->setTimeMode(1);
    auto b = rig.last();
    rig.player->cueExternalTime(5, rig.clock.ticks.load(), 1.0);
    rig.player->cueExternalTime(5, rig.clock.ticks.load(), 99);   // clamped
    EXPECT_DOUBLE_EQ(rig.player->effectiveRate(), 32);
    rig.player->cueExternalTime(5, rig.clock.ticks.load(), 1.0);
    rig.clock.advance(0.05);   // within the hold time: still moving
    PLWaitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_DOUBLE_EQ(rig.player->effectiveRate(), 1.0);
    // Together with the 0.05 s above, 0.1 s have gone by since the last cue, which is past the
    // hold time.
    rig.clock.advance(0.05);
    ASSERT_TRUE(PLWaitFor([&] { return !b->cues().isEmpty(); }));
    EXPECT_EQ(b->cues().last(), 5);
    EXPECT_EQ(rig.player->effectiveRate(), 0);
    // Parked on the last cued time, not at the point the playhead had run on to.
    EXPECT_DOUBLE_EQ(rig.player->currentTimeInSeconds(), 5);
    rig.player->setTimeMode(0);
    rig.player->cueExternalTime(7, rig.clock.ticks.load(), 1.0);   // outside external mode: dropped
    EXPECT_DOUBLE_EQ(rig.player->currentTimeInSeconds(), 5);
}

TEST(PLMoviePlayer, rapidSeeksOpenAnEpisodeThatRestoresThePlayback)
{
    Rig rig;
    rig.loadNow(QStringLiteral("/m.mov"));
    auto source = std::static_pointer_cast<FakeAudioSource>(rig.last()->audio);
    rig.player->play();
    struct Seek { double gap; double to; bool active; };
    // The third seek in quick succession opens the episode and the fourth is chased inside it.
    // rate() keeps answering 1 throughout, whatever speed the chase runs at.
    const Seek seeks[] = {{0.5, 2.0, false}, {0.05, 2.5, false}, {0.05, 3.0, true}, {0.05, 3.4, true}};
    for (const Seek& s : seeks) {
        rig.clock.advance(s.gap);
        rig.player->seekToTimeInSeconds(s.to);
        EXPECT_EQ(rig.player->scratchActive(), s.active) << s.to;
        EXPECT_DOUBLE_EQ(rig.player->rate(), 1.0);
    }
    EXPECT_EQ(source->pitchMode, 0);   // varispeed while scratching
    EXPECT_GT(rig.player->effectiveRate(), 1.0);   // chasing 3.4 from about 3.0
    rig.player->setRate(2);   // kept for the episode's end
    EXPECT_TRUE(rig.player->scratchActive());
    rig.clock.advance(0.2);
    // The hold tick ends the episode: pitch mode, then the rate set meanwhile, come back.
    EXPECT_TRUE(PLWaitFor([&] { return !rig.player->scratchActive() && source->pitchMode == 1 && rig.player->effectiveRate() == 2; }));
}

TEST(PLMoviePlayer, slowOrFastSeeksOutsideAnEpisodeStayOrdinary)
{
    struct Case { const char* name; QList<std::pair<double, double>> seeks; bool active; double time; double rate; };
    // In the broken streak, the 0.5 s gap starts the count anew, so the last seek is only the
    // second of its streak. The overdrive speed is (9 - 1.1) / 0.05 = 158.
    const Case cases[] = {
        {"a second apart", {{0, 1}, {1, 2}, {1, 3}}, false, 3, 0},
        {"streak broken", {{0, 1}, {0.05, 2}, {0.5, 3}, {0.05, 4}}, false, 4, 0},
        // The opening seek at 158 s/s is an overdrive jump: it lands and runs on at speed 1.
        {"overdrive", {{0, 1}, {0.05, 1.1}, {0.05, 9}}, true, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.loadNow(QStringLiteral("/m.mov"));
        for (auto [gap, to] : c.seeks) {
            rig.clock.advance(gap);
            rig.player->seekToTimeInSeconds(to);
        }
        EXPECT_EQ(rig.player->scratchActive(), c.active);
        EXPECT_DOUBLE_EQ(rig.player->currentTimeInSeconds(), c.time);
        // The ordinary seeks leave the rate at 0, since nothing started the movie.
        EXPECT_DOUBLE_EQ(rig.player->effectiveRate(), c.rate);
    }
}

TEST(PLMoviePlayer, rapidSeeksBackToOneTimeEachLandThere)
{
    // One cue point hit again and again, quicker than a scratch's seeks come: the movie plays on
    // (or is moved) between the hits, and every hit takes it back to the point.
    struct Case { const char* name; bool paused; };
    for (const Case c : {Case{"playing", false}, Case{"paused between the hits", true}}) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.loadNow(QStringLiteral("/m.mov"));
        rig.player->play();
        rig.clock.advance(0.5);
        for (int hit = 0; hit < 4; ++hit) {
            if (c.paused)
                rig.player->setRate(0);
            rig.player->seekToTimeInSeconds(1.0);
            EXPECT_FALSE(rig.player->scratchActive()) << hit;
            EXPECT_DOUBLE_EQ(rig.player->currentTimeInSeconds(), 1.0) << hit;
            if (c.paused)
                rig.player->setRate(1);
            // The hits come 0.08 s apart, and the playing movie has moved on to 1.08 by the next
            // one, so landing on 1.0 takes a real seek each time.
            rig.clock.advance(0.08);
        }
    }
}

TEST(PLMoviePlayer, aNewLoadStartsFromTheDefaultsWhateverTheLastFileLeft)
{
    struct Case { const char* name; std::function<void(Rig&)> leave; };
    const Case cases[] = {
        {"external time mode", [](Rig& rig) { rig.player->setTimeMode(1); }},
        {"an open auto-scratch episode",
         [](Rig& rig) {
             rig.player->play();
             for (auto [gap, to] : {std::pair{0.5, 2.0}, {0.05, 2.5}, {0.05, 3.0}}) {
                 rig.clock.advance(gap);
                 rig.player->seekToTimeInSeconds(to);
             }
             ASSERT_TRUE(rig.player->scratchActive());
         }},
        {"in and out points", [](Rig& rig) { rig.player->setPlaybackRange(PLTimeRange{secs(2), secs(3)}); }},
        {"snapped points", [](Rig& rig) {
             rig.player->setSnapsInOutPointsToVideoKeyframes(true);
             rig.player->setStartTimeInSeconds(3.4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.configure = [](FakeBackend& b) { b.keyframes = {secs(0), secs(2), secs(4), secs(6)}; };
        rig.loadNow(QStringLiteral("/a.mov"));
        c.leave(rig);
        // Replaced between the loads: configure is read when a backend is made, so only the second
        // file gets 20 s and three keyframes.
        rig.configure = [](FakeBackend& b) {
            b.dur = secs(20);
            b.keyframes = {secs(0), secs(5), secs(10)};
        };
        rig.loadNow(QStringLiteral("/b.mov"));
        EXPECT_EQ(rig.player->timeMode(), 0);
        EXPECT_FALSE(rig.player->scratchActive());
        // The episode case left the movie playing at 1, so a 0 here shows that the load cleared
        // both the clock's rate and the held one.
        EXPECT_EQ(rig.player->rate(), 0);   // not the rate an episode held
        EXPECT_DOUBLE_EQ(rig.player->startTime().seconds(), 0);
        EXPECT_DOUBLE_EQ(rig.player->endTime().seconds(), 20);
        EXPECT_DOUBLE_EQ(rig.player->endTimeInSeconds(), 20);
        // The old file's keyframes go; with snapping on, the new file's are asked for.
        const QList<PLTime> keyframes = rig.player->videoKeyframeTimes();
        // The snapping setting outlives a load, though the points and keyframes do not. Three
        // times instead of four shows that they are the second file's.
        if (rig.player->snapsInOutPointsToVideoKeyframes())
            EXPECT_EQ(keyframes.size(), 3);
        else
            EXPECT_TRUE(keyframes.isEmpty());
    }
}

TEST(PLMoviePlayer, aPitchModeSetDuringAnEpisodeWaitsForItsEnd)
{
    Rig rig;
    rig.loadNow(QStringLiteral("/m.mov"));
    auto source = std::static_pointer_cast<FakeAudioSource>(rig.last()->audio);
    rig.player->play();
    // Three quick seeks, as many as it takes to open an episode.
    for (auto [gap, to] : {std::pair{0.5, 2.0}, {0.05, 2.5}, {0.05, 3.0}}) {
        rig.clock.advance(gap);
        rig.player->seekToTimeInSeconds(to);
    }
    ASSERT_TRUE(rig.player->scratchActive());
    rig.player->setAudioPitchMode(2);
    // The getter already answers the new mode while the source is still at 0, so the two differ
    // until the episode ends.
    EXPECT_EQ(rig.player->audioPitchMode(), 2);
    EXPECT_EQ(source->pitchMode, 0);   // still varispeed while scratching
    rig.clock.advance(0.2);
    EXPECT_TRUE(PLWaitFor([&] { return !rig.player->scratchActive() && source->pitchMode == 2; }));
}

TEST(PLMoviePlayer, aSeekInExternalModeParksTheChaseAtItsTarget)
{
    Rig rig;
    rig.loadNow(QStringLiteral("/m.mov"));
    rig.player->setExternalHoldMaxSeconds(100);   // keep the hold tick out of it
    rig.player->setTimeMode(1);
    auto b = rig.last();
    rig.player->setExternalTime(1.0);
    rig.clock.advance(0.02);
    rig.player->setExternalTime(1.1);
    // The chase runs at 0.1 / 0.04 = 2.5 and would arrive 0.04 s later.
    ASSERT_GT(rig.player->effectiveRate(), 0);   // chasing 1.1
    rig.player->seekToTimeInSeconds(4);
    EXPECT_EQ(rig.player->effectiveRate(), 0);
    EXPECT_DOUBLE_EQ(rig.player->currentTimeInSeconds(), 4);
    // The superseded chase's arrival changes nothing.
    rig.clock.advance(0.1);
    // The clock is past the old arrival by now, and the wait gives its timer the chance to fire,
    // so a chase still pending would have cued 1.1.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_FALSE(b->cues().contains(1.1));
    EXPECT_DOUBLE_EQ(rig.player->currentTimeInSeconds(), 4);
    // The next event chases from the seek target.
    rig.clock.advance(0.02);
    rig.player->setExternalTime(4.1);
    // Had the chase kept its old state, the playhead would start near 1.1 instead of 4.
    EXPECT_NEAR(rig.player->currentTimeInSeconds(), 4, 1e-9);
    EXPECT_GT(rig.player->effectiveRate(), 0);
}

TEST(PLMoviePlayer, scratchSettingsAreClamped)
{
    struct Case { std::function<void(PLMoviePlayer&)> set; std::function<double(PLMoviePlayer&)> get; double expected; };
    // The limits differ in kind: the overdrive rate is held within 0 to 32, the two times have
    // lower bounds of 0.09 and 0.12, and a negative maximum rate becomes 48, not 0.
    const Case cases[] = {
        {[](PLMoviePlayer& p) { p.setAutoScratchOverdriveRate(50); }, [](PLMoviePlayer& p) { return p.autoScratchOverdriveRate(); }, 32},
        {[](PLMoviePlayer& p) { p.setAutoScratchOverdriveRate(-1); }, [](PLMoviePlayer& p) { return p.autoScratchOverdriveRate(); }, 0},
        {[](PLMoviePlayer& p) { p.setExternalHoldMaxSeconds(0.01); }, [](PLMoviePlayer& p) { return p.externalHoldMaxSeconds(); }, 0.09},
        {[](PLMoviePlayer& p) { p.setAutoScratchExitSeconds(0.05); }, [](PLMoviePlayer& p) { return p.autoScratchExitSeconds(); }, 0.12},
        {[](PLMoviePlayer& p) { p.setAutoScratchMaxRate(-1); }, [](PLMoviePlayer& p) { return p.autoScratchMaxRate(); }, 48},
        {[](PLMoviePlayer& p) { p.setAutoScratchMaxRate(10); }, [](PLMoviePlayer& p) { return p.autoScratchMaxRate(); }, 10},
    };
    for (const Case& c : cases) {
        // Made with no arguments, since these settings are stored and read back without a load or
        // a moving clock.
        auto player = PLMoviePlayer::create();
        c.set(*player);
        EXPECT_DOUBLE_EQ(c.get(*player), c.expected);
    }
}

} // namespace
