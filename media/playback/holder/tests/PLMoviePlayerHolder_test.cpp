/*
 * Drives a real holder and player over fake backends and a clock that moves only by hand, so that
 * loads, loop wraps and scratching happen exactly when a test asks. A test builds a Rig, issues a
 * load, completes it on the newest fake backend and drains the main-thread queue. Only then has
 * the result reached the holder and its delegate. Playback is then simulated by advancing the
 * clock and calling renderUpkeep, and reports are read from recording delegates after another
 * drain. Checking a delegate before draining would miss reports that are still queued.
 */
#include "media/playback/holder/PLMoviePlayerHolder.h"
#include "media/playback/player/tests/MoviePlayerTestFakes.h"

#include "app/outputs/PLDisplayLinkTimeStamp.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "media/library/PLMovieAsset.h"
#include "media/library/tests/PLMediaFixtures.h"
#include "media/playback/PLMoviePlayerTrackInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/testing/PLWaitFor.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A backend whose load completes when the test says.
struct FakeBackend : PLMoviePlayerBackend {
    // Only stores the request, so the load stays in flight until complete() is called. That gap is
    // what the tests of superseded loads, black frames and teardown work in.
    void loadURL(const QString& u, LoadHandler h) override
    {
        url = u;
        handler = std::move(h);
    }
    // This form and the asset form note their extra object and then go through the plain form, so
    // url and handler are filled alike for each kind of load.
    void loadURL(const QString& u, std::shared_ptr<PLMoviePlayerStaticMediaSource> source, LoadHandler h) override
    {
        staticSource = std::move(source);
        loadURL(u, std::move(h));
    }
    void loadURL(const QString& u, std::shared_ptr<PLMovieAsset> asset, LoadHandler h) override
    {
        preloadedAsset = std::move(asset);
        loadURL(u, std::move(h));
    }
    // Ends the pending load, with success when no error is given. The handler is moved out before
    // it is called, so a second complete() does nothing, and a load issued from inside the handler
    // keeps its own new handler.
    void complete(std::optional<PLError> error = std::nullopt)
    {
        if (auto h = std::exchange(handler, {}))
            h(error);
    }
    void unload() override {}
    void prepareToBeDeleted() override {}
    // Rate changes and cues are swallowed, and the cue handler is dropped uncalled. Playback
    // position in these tests therefore comes from the manual clock, not from the backend.
    void setRate(double, PLTime, PLTime) override {}
    void cueToTime(PLTime, CueHandler) override {}
    std::shared_ptr<PLMTLTextureImage> videoFrameForHostTime(const PLDisplayLinkTimeStamp& t) override
    {
        // Written by the host-time pull only; the two item-time forms leave it alone, so a
        // matching value proves which path the player took.
        pulledAt = t.hostTime;
        return frame;
    }
    std::shared_ptr<PLMTLTextureImage> videoFrameForItemTime(PLTime) override { return frame; }
    void videoFrameForItemTime(PLTime, FrameHandler h) override { h(frame); }
    std::weak_ptr<PLMoviePlayerBackendDelegate> delegate() const override { return del; }
    void setDelegate(std::weak_ptr<PLMoviePlayerBackendDelegate> d) override { del = std::move(d); }
    // 6000 units at 600 per second make ten seconds. The expected wrap counts, seek targets and in
    // and out points in the tests below all rest on this length.
    PLTime duration() const override { return PLTime::make(10 * 600, 600); }
    double fps() const override { return 30; }
    QSizeF naturalSize() const override { return natural; }
    QSizeF presentationSize() const override { return presentation; }
    QList<std::shared_ptr<PLMoviePlayerTrackInfo>> tracks() const override { return trackList; }
    // Both answers are fixed and do not follow trackList, so a test can change the tracks without
    // changing what the movie claims to contain.
    bool hasVideo() const override { return true; }
    bool hasAudio() const override { return true; }
    std::shared_ptr<PLMoviePlayerAudioSource> audioSource() const override { return audio; }
    double volume() const override { return 1; }
    void setVolume(double) override {}
    bool defersAudioDecoding() const override { return false; }
    void setDefersAudioDecoding(bool) override {}

    QString url;
    LoadHandler handler;
    std::shared_ptr<PLMoviePlayerStaticMediaSource> staticSource;
    std::shared_ptr<PLMovieAsset> preloadedAsset;
    std::weak_ptr<PLMoviePlayerBackendDelegate> del;
    QSizeF natural{64, 32}, presentation{64, 32};
    QList<std::shared_ptr<PLMoviePlayerTrackInfo>> trackList;
    std::shared_ptr<FakeAudioSource> audio = [] {
        auto a = std::make_shared<FakeAudioSource>(-1);   // -1: the holder never set a mode
        a->answersPreload = true;
        return a;
    }();
    // Without a texture: the player reads only its time stamp.
    std::shared_ptr<PLMTLTextureImage> frame = std::make_shared<PLMTLTextureImage>(nullptr);
    uint64_t pulledAt = 0;
};

// Serves as an identity to pass through a load. The fake backend keeps the pointer and does not
// read the bytes, so they need not form a valid picture.
struct StaticSource : PLMoviePlayerStaticMediaSource {
    QByteArray mediaData() override { return "gif"; }
};

// Which delegate operation heard a result, with the path and the token it was given.
struct Report {
    QString kind;   // "finished", "finishedToken", "failedToken"
    QString path;
    // Null for the plain finished form, which is handed no token, and also for a token form that
    // reports an untokenised load. The kind tells the two apart.
    PLMoviePlayerHolderLoadToken token;
};

// A holder delegate that implements the token forms the test chooses.
struct RecordingDelegate : PLMoviePlayerHolderDelegate {
    // The two flags feed the answers… queries, so one class can play a delegate with both token
    // forms, either one, or neither.
    RecordingDelegate(bool tokenForm, bool failureForm) : tokenForm(tokenForm), failureForm(failureForm) {}
    void moviePlayerHolderFinishedLoadingFileAtPath(PLMoviePlayerHolder*, const QString& path) override
    {
        reports.append({QStringLiteral("finished"), path, nullptr});
    }
    bool answersFinishedLoadingFileAtPathLoadToken() const override { return tokenForm; }
    void moviePlayerHolderFinishedLoadingFileAtPathLoadToken(PLMoviePlayerHolder*, const QString& path,
                                                             const PLMoviePlayerHolderLoadToken& token) override
    {
        reports.append({QStringLiteral("finishedToken"), path, token});
    }
    bool answersFailedToLoadFileAtPathLoadToken() const override { return failureForm; }
    void moviePlayerHolderFailedToLoadFileAtPathLoadToken(PLMoviePlayerHolder*, const QString& path,
                                                          const PLMoviePlayerHolderLoadToken& token, const PLError&) override
    {
        reports.append({QStringLiteral("failedToken"), path, token});
    }
    bool tokenForm, failureForm;
    QList<Report> reports;
};

// Also hears the reach-end reports.
struct TimeBasedDelegate : RecordingDelegate, TimeBasedMediaPlayerDelegateProtocol {
    // The holder is handed this object as a PLMoviePlayerHolderDelegate, so it has to discover the
    // second base by itself before it can send reach-end reports. Both token forms are on, which
    // keeps load reports out of the way of reachedEnd.
    TimeBasedDelegate() : RecordingDelegate(true, true) {}
    void playerDidReachEnd(TimeBasedMediaPlayerProtocol* player) override
    {
        ++reachedEnd;
        lastPlayer = player;
    }
    int reachedEnd = 0;
    // Kept for comparing addresses only; it does not keep the holder alive.
    TimeBasedMediaPlayerProtocol* lastPlayer = nullptr;
};

// Runs the work queued to the main thread (player reports, reach-end reports).
void drain()
{
    // Several rounds give work that was queued by an earlier handler a chance to run too. Nothing
    // here waits, so a result must already be queued when this is called.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A holder over fake backends on a manual clock, with its own user defaults.
struct Rig {
    QTemporaryDir dir;
    // The preferences live in a temporary file, so tests neither read nor change the standard
    // defaults. The directory is declared first because this path is built from it.
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("Defaults.plist")));
    ManualClock clock;
    QList<std::shared_ptr<FakeBackend>> made;
    std::function<void(FakeBackend&)> configure;
    // Declared last so that it is destroyed first: the holder keeps a plain pointer to defaults,
    // and its player reads the clock and makes backends through this rig.
    std::shared_ptr<PLMoviePlayerHolder> holder;

    Rig() { holder = makeHolder(); }
    std::shared_ptr<PLMoviePlayerHolder> makeHolder()
    {
        PLMoviePlayerBackendClasses classes;
        // The factory captures the rig, so a rig must stay where it was built. It runs when a load
        // needs a backend, not when the holder is made, so configure can be set after construction
        // as long as that is before the load.
        classes.fallback = {QStringLiteral("movie"), {}, [this] {
                                auto b = std::make_shared<FakeBackend>();
                                if (configure)
                                    configure(*b);
                                made.append(b);
                                return std::static_pointer_cast<PLMoviePlayerBackend>(b);
                            }};
        return PLMoviePlayerHolder::create({{clock.source(), classes}, defaults.get()});
    }
    // The newest backend of any holder made by this rig, or null when nothing has been loaded.
    // Tests with two holders rely on only one of them loading.
    std::shared_ptr<FakeBackend> last() { return made.isEmpty() ? nullptr : made.last(); }
    // Loads a ten-second movie and lets the result reach the holder.
    void loadMovie(const QString& path = QStringLiteral("/m/a.mov"))
    {
        // A failed ASSERT leaves only this helper; the calling test carries on, so later failures
        // in the same test may just be consequences of this one.
        ASSERT_TRUE(holder->loadFileAtPath(path));
        last()->complete();
        drain();
        ASSERT_TRUE(holder->loaded());
    }
    // One rendered frame after `seconds` of host time.
    void frameAfter(double seconds)
    {
        // The clock moves first, so upkeep sees the new time. However long the step, it is a
        // single upkeep call: frameAfter(20) is one late frame, not twenty seconds of frames.
        clock.advance(seconds);
        holder->renderUpkeep();
    }
};

// Tokens are compared by pointer, so the number is only a label: two calls of token(1) give two
// tokens that are not equal. Keep the returned pointer when a test has to recognise it later.
PLMoviePlayerHolderLoadToken token(int n) { return std::make_shared<int>(n); }

TEST(PLMoviePlayerHolder, loadResultsReachTheFirstFormTheDelegateHasWithTheLatestToken)
{
    // A failure goes to the failure form when there is one and otherwise falls back to a finished
    // form. With {true, false, true} the delegate hears finishedToken although the load failed,
    // and loaded() being false is what tells it so.
    struct Case {
        bool tokenForm, failureForm, fails;
        const char* expectedKind;
    } cases[] = {
        {true, true, false, "finishedToken"}, {true, true, true, "failedToken"},
        {true, false, false, "finishedToken"}, {true, false, true, "finishedToken"},
        {false, false, false, "finished"},     {false, false, true, "finished"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tokenForm << c.failureForm << c.fails);
        Rig rig;
        auto delegate = std::make_shared<RecordingDelegate>(c.tokenForm, c.failureForm);
        rig.holder->setDelegate(delegate);
        const auto first = token(1), second = token(2);
        ASSERT_TRUE(rig.holder->loadFileAtPath(QStringLiteral("/m/old.mov"), first));
        auto superseded = rig.last();
        ASSERT_TRUE(rig.holder->loadFileAtPath(QStringLiteral("/m/new.mov"), second));
        // The older load completes first, while the newer one is still pending. If its result were
        // passed on, the single report expected below would become two, or would carry the path
        // /m/old.mov.
        superseded->complete();
        rig.last()->complete(c.fails ? std::optional<PLError>(PLError(PLMoviePlayerErrorDomain, 2)) : std::nullopt);
        drain();

        ASSERT_EQ(delegate->reports.size(), 1);
        const Report& r = delegate->reports.first();
        EXPECT_EQ(r.kind, QString::fromLatin1(c.expectedKind));
        EXPECT_EQ(r.path, QStringLiteral("/m/new.mov"));
        // The plain form receives no token, so there is nothing to compare in that case.
        if (r.kind != QLatin1String("finished")) {
            EXPECT_EQ(r.token, second);
        }
        EXPECT_EQ(rig.holder->loaded(), !c.fails);
    }
}

TEST(PLMoviePlayerHolder, theTokenIsTakenByTheResultAndEveryLoadKindCarriesIt)
{
    Rig rig;
    auto delegate = std::make_shared<RecordingDelegate>(true, true);
    rig.holder->setDelegate(delegate);
    auto pathless = std::make_shared<PLMovieAsset>();   // an asset without a path is not URL-based
    // The refused load must leave no trace: the report count below starts from the next load, and
    // it has to come back with token 4, not 9.
    EXPECT_FALSE(rig.holder->loadAsset(pathless, token(9)));

    PLMediaFixtures fixtures;
    const QString file = fixtures.audioOnlyWav();
    ASSERT_FALSE(file.isEmpty()) << fixtures.lastError().toStdString();
    const auto asset = PLMovieAsset::assetWithPath(file);
    ASSERT_TRUE(asset);
    const auto opened = token(4);
    ASSERT_TRUE(rig.holder->loadAsset(asset, opened));
    // The very asset that was handed in has to reach the backend, so an already opened file is not
    // opened a second time on the way.
    EXPECT_EQ(rig.last()->preloadedAsset, asset);
    rig.last()->complete();
    drain();
    ASSERT_EQ(delegate->reports.size(), 1);
    EXPECT_EQ(delegate->reports[0].path, file);
    EXPECT_EQ(delegate->reports[0].token, opened);

    const auto gif = token(3);
    ASSERT_TRUE(rig.holder->loadFileAtPath(QStringLiteral("/m/a.gif"), std::make_shared<StaticSource>(), gif));
    EXPECT_TRUE(rig.last()->staticSource);
    // The holder takes a path and the backend receives a file URL. Results travel the other way,
    // which is why the reports of this test hold plain paths again.
    EXPECT_EQ(rig.last()->url, QStringLiteral("file:///m/a.gif"));
    rig.last()->complete();
    drain();
    ASSERT_EQ(delegate->reports.size(), 2);
    EXPECT_EQ(delegate->reports[1].token, gif);

    // A plain load after that hears no token: the last one was taken.
    ASSERT_TRUE(rig.holder->loadFileAtURL(QStringLiteral("file:///m/b.mov")));
    // A URL load has no token parameter, so a token left over from the gif load would show up here
    // as a stale, non-null one.
    rig.last()->complete();
    drain();
    ASSERT_EQ(delegate->reports.size(), 3);
    EXPECT_EQ(delegate->reports[2].path, QStringLiteral("/m/b.mov"));
    EXPECT_EQ(delegate->reports[2].token, nullptr);
}

TEST(PLMoviePlayerHolder, loadsThatCannotStartAnswerFalseAndIssueNothing)
{
    // Lives outside the table because two of the lambdas capture it by reference and run later,
    // inside the loop.
    auto source = std::make_shared<StaticSource>();
    struct Case {
        const char* name;
        bool tornDown;
        std::function<bool(PLMoviePlayerHolder&)> load;
    } cases[] = {
        {"null path", false, [](PLMoviePlayerHolder& h) { return h.loadFileAtPath(QString()); }},
        {"null url", false, [](PLMoviePlayerHolder& h) { return h.loadFileAtURL(QString()); }},
        {"null asset", false, [](PLMoviePlayerHolder& h) { return h.loadAsset(nullptr, token(1)); }},
        {"null static path", false, [&](PLMoviePlayerHolder& h) { return h.loadFileAtPath(QString(), source, token(1)); }},
        {"path", true, [](PLMoviePlayerHolder& h) { return h.loadFileAtPath(QStringLiteral("/m/a.mov")); }},
        {"url", true, [](PLMoviePlayerHolder& h) { return h.loadFileAtURL(QStringLiteral("file:///m/a.mov")); }},
        {"tokenised path", true, [](PLMoviePlayerHolder& h) { return h.loadFileAtPath(QStringLiteral("/m/a.mov"), token(1)); }},
        {"static", true, [&](PLMoviePlayerHolder& h) { return h.loadFileAtPath(QStringLiteral("/m/a.gif"), source, token(1)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        if (c.tornDown)
            rig.holder->prepareToBeDeleted();
        EXPECT_FALSE(c.load(*rig.holder));
        // Answering false is not enough: a backend made before the refusal would mean that part of
        // the load had already started.
        EXPECT_TRUE(rig.made.isEmpty());
        // Nothing in flight: black is the player's own answer.
        EXPECT_EQ(rig.holder->wantsBlackFrame(), rig.holder->player()->wantsBlackFrame());
    }
}

TEST(PLMoviePlayerHolder, prerollPausesAtTheStartTimeAndPreloadsThere)
{
    Rig rig;
    EXPECT_FALSE(rig.holder->prerollWithRate(1.0, 3.5));   // remembered for when it has loaded
    rig.loadMovie();
    // Playing to 2 s first means that preroll has two things to do, stop the transport and move to
    // 3.5 s. From a paused movie at zero, a missing pause would go unnoticed.
    rig.holder->setRate(1);
    rig.frameAfter(2);

    EXPECT_TRUE(rig.holder->preroll());
    EXPECT_EQ(rig.holder->rate(), 0);
    EXPECT_DOUBLE_EQ(rig.holder->currentTime(), 3.5);
    EXPECT_DOUBLE_EQ(rig.last()->audio->preloadedAround, 3.5);

    EXPECT_TRUE(rig.holder->prerollWithRate(2.0, 1.25));   // the rate never starts the transport
    EXPECT_EQ(rig.holder->rate(), 0);
    // Twenty seconds at either the requested rate of 2 or the earlier rate of 1 would move the
    // playhead, so an unchanged 1.25 shows that the clock is really stopped.
    rig.frameAfter(20);
    EXPECT_DOUBLE_EQ(rig.holder->currentTime(), 1.25);
}

// Frames every quarter second from the start of a ten-second movie for `seconds`, counting the
// reach-end reports.
int reportsWhilePlaying(Rig& rig, const std::shared_ptr<TimeBasedDelegate>& delegate, double seconds)
{
    // Returns the difference, so a test can play several stretches with one delegate. A step of
    // 0.25 is exact in binary, so 34 s is exactly 136 frames, and even at rate 3 a frame covers
    // 0.75 s of the movie, far too little to hide a whole pass between two upkeeps.
    const int before = delegate->reachedEnd;
    for (double t = 0; t < seconds; t += 0.25)
        rig.frameAfter(0.25);
    // Reach-end reports are delivered on the main thread, so they must be let through before
    // counting.
    drain();
    return delegate->reachedEnd - before;
}

TEST(PLMoviePlayerHolder, upkeepReportsEveryWrapOfALoopAndTheEndOfAPlayOnceMovieOnce)
{
    struct Case {
        int64_t loopMode;
        double rate;
        // A looping movie reports once per full ten seconds played: 34 s at rate 1 gives 3, and at
        // rate 2 it plays 68 s and gives 6. The stop modes end the pass once, so rate 3 still
        // gives 1 although 102 s would have gone by.
        int expected;   // over 34 s of a 10 s movie
    } cases[] = {
        {PLPlaybackClock::LoopModeLoop, 1, 3}, {PLPlaybackClock::LoopModePalindrome, 1, 3},
        {PLPlaybackClock::LoopModeLoop, 2, 6}, {PLPlaybackClock::LoopModeStop, 1, 1},
        {PLPlaybackClock::LoopModeStopBlack, 1, 1}, {PLPlaybackClock::LoopModeStop, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.loopMode << " rate " << c.rate);
        Rig rig;
        auto delegate = std::make_shared<TimeBasedDelegate>();
        rig.holder->setDelegate(delegate);
        rig.loadMovie();
        rig.holder->setLoopMode(c.loopMode);
        rig.holder->setRate(c.rate);
        EXPECT_EQ(reportsWhilePlaying(rig, delegate, 34), c.expected);
        // The holder has several bases, so its address as a TimeBasedMediaPlayerProtocol can
        // differ from its own. The cast makes both sides the same kind of pointer.
        EXPECT_EQ(delegate->lastPlayer, static_cast<TimeBasedMediaPlayerProtocol*>(rig.holder.get()));
    }
}

TEST(PLMoviePlayerHolder, upkeepStaysQuietWhileScratchingAndForADelegateThatIsNotTimeBased)
{
    Rig rig;
    auto delegate = std::make_shared<TimeBasedDelegate>();
    rig.holder->setDelegate(delegate);
    rig.loadMovie();
    rig.holder->setLoopMode(PLPlaybackClock::LoopModeLoop);
    rig.holder->setRate(1);
    rig.holder->beginScratching();
    EXPECT_TRUE(rig.holder->isScratching());
    // The jumps from 9.5 to 0.2 and from 9.9 to 0.1 look just like wraps of a ten-second loop.
    // Here they come from the user's hand and must not be reported.
    for (double t : {9.5, 0.2, 9.9, 0.1}) {
        rig.holder->scratchToTimeInSeconds(t);
        rig.frameAfter(0.1);
    }
    rig.frameAfter(0.5);
    drain();
    EXPECT_EQ(delegate->reachedEnd, 0);
    rig.holder->endScratching();

    Rig plain;
    auto holderOnly = std::make_shared<RecordingDelegate>(true, true);
    plain.holder->setDelegate(holderOnly);
    plain.loadMovie();
    plain.holder->setLoopMode(PLPlaybackClock::LoopModeLoop);
    plain.holder->setRate(1);
    // 25 s of a ten-second loop passes the end twice, so there really are wraps that this delegate
    // cannot hear.
    for (int i = 0; i < 100; ++i)
        plain.frameAfter(0.25);
    drain();   // nothing to hear it, and nothing breaks
    EXPECT_EQ(holderOnly->reports.size(), 1);   // the load only
}

TEST(PLMoviePlayerHolder, aTransportChangeNeverReportsByItselfAndAnEndReachedAnewReportsAgain)
{
    struct Case {
        const char* name;
        int64_t loopMode;
        // Applied with the playhead at 5 s, halfway through the movie. Several entries move the
        // playhead or a loop point across the other, which could be mistaken for a wrap or an end.
        std::function<void(PLMoviePlayerHolder&)> change;
    } cases[] = {
        {"seek to the end", PLPlaybackClock::LoopModeStop, [](PLMoviePlayerHolder& h) { h.seekToTime(10); }},
        {"seek while looping", PLPlaybackClock::LoopModeLoop, [](PLMoviePlayerHolder& h) { h.seekToTime(9.99); }},
        {"out point behind the playhead", PLPlaybackClock::LoopModeStopBlack, [](PLMoviePlayerHolder& h) { h.setEndTime(1); }},
        {"in point after the playhead", PLPlaybackClock::LoopModeLoop, [](PLMoviePlayerHolder& h) { h.setStartTime(9); }},
        {"rate change", PLPlaybackClock::LoopModePalindrome, [](PLMoviePlayerHolder& h) { h.setRate(-4); }},
        {"loop mode change", PLPlaybackClock::LoopModeLoop, [](PLMoviePlayerHolder& h) { h.setLoopMode(PLPlaybackClock::LoopModeStop); }},
        {"reverse flag", PLPlaybackClock::LoopModePalindrome, [](PLMoviePlayerHolder& h) { h.setLoopReverseFlag(true); }},
        {"reverse flag reset", PLPlaybackClock::LoopModePalindrome, [](PLMoviePlayerHolder& h) { h.resetReverseFlag(); }},
        {"preroll", PLPlaybackClock::LoopModeStop, [](PLMoviePlayerHolder& h) { h.prerollWithRate(1, 10); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        auto delegate = std::make_shared<TimeBasedDelegate>();
        rig.holder->setDelegate(delegate);
        rig.loadMovie();
        rig.holder->setLoopMode(c.loopMode);
        rig.holder->setRate(1);
        rig.frameAfter(5);
        c.change(*rig.holder);
        // Upkeep runs once with the clock unmoved, to catch a report caused by the change alone,
        // and again after one millisecond. That step is short enough to cause no genuine wrap:
        // after the seek to 9.99 the playhead is only at 9.991.
        rig.holder->renderUpkeep();
        rig.frameAfter(0.001);
        drain();
        EXPECT_EQ(delegate->reachedEnd, 0);
    }

    // Played to the end once, back to the start, to the end again: one report each time.
    Rig rig;
    auto delegate = std::make_shared<TimeBasedDelegate>();
    rig.holder->setDelegate(delegate);
    rig.loadMovie();
    rig.holder->setLoopMode(PLPlaybackClock::LoopModeStop);
    rig.holder->setRate(1);
    // The helper returns only the reports of its own stretch, so 1 and then 1 means two in all. A
    // stop that was remembered past the seek would make the second stretch return 0.
    EXPECT_EQ(reportsWhilePlaying(rig, delegate, 15), 1);
    rig.holder->seekToTime(0);
    rig.holder->setRate(1);
    EXPECT_EQ(reportsWhilePlaying(rig, delegate, 15), 1);
}

TEST(PLMoviePlayerHolder, noBlackFrameWhileALoadIsInFlight)
{
    Rig rig;
    rig.loadMovie();
    rig.holder->setLoopMode(PLPlaybackClock::LoopModeStopBlack);
    rig.holder->setRate(1);
    // Two seconds past the end of the movie, where this loop mode asks for black.
    rig.frameAfter(12);
    // The frame is asked for before the black question, the same order a render pass uses.
    rig.holder->allocBufferWithTexCache(nullptr);
    EXPECT_TRUE(rig.holder->wantsBlackFrame());

    // Deliberately not completed. The old movie stood at its black end, so this shows that a
    // pending load overrides that answer.
    ASSERT_TRUE(rig.holder->loadFileAtPath(QStringLiteral("/m/b.mov"), token(1)));
    EXPECT_FALSE(rig.holder->loaded());
    EXPECT_FALSE(rig.holder->wantsBlackFrame());   // the layer keeps the last picture meanwhile
}

#if DSP_COUNTS_REAL_TIME
// The pass asks for a frame and, without one, whether to show black: neither locks nor
// allocates, with a load in flight or not.
TEST(PLMoviePlayerHolder, theRenderPassesQuestionsTakeNoLock)
{
    Rig rig;
    rig.loadMovie();
    rig.holder->setRate(1);
    rig.frameAfter(1);
    (void)rig.holder->allocBufferWithTexCache(nullptr);
    // Both start as true so that the checks for false also prove that the counted blocks ran. One
    // frame has been pulled before counting, so the first count covers a repeated pull and not the
    // first one.
    bool black = true, blackWhileLoading = true;
    auto counts = dsptest::realTimeCountsDuring([&] {
        (void)rig.holder->allocBufferWithTexCache(nullptr);
        black = rig.holder->wantsBlackFrame();
    });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    EXPECT_FALSE(black);
    ASSERT_TRUE(rig.holder->loadFileAtPath(QStringLiteral("/m/b.mov"), token(1)));
    counts = dsptest::realTimeCountsDuring([&] { blackWhileLoading = rig.holder->wantsBlackFrame(); });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    EXPECT_FALSE(blackWhileLoading);
}
#endif

TEST(PLMoviePlayerHolder, framesArePulledForTheDisplaysLatestOutputTime)
{
    Rig rig;
    rig.loadMovie();
    // The output time is set apart from the clock, 16000000 ticks ahead of it. Pulling for the
    // current time instead would leave a different value in pulledAt.
    setLastDisplayLinkOutputTime(PLDisplayLinkTimeStamp::make(rig.clock.ticks + 16000000, 16666667));
    EXPECT_EQ(rig.holder->allocBufferWithTexCache(nullptr), rig.last()->frame);
    EXPECT_EQ(rig.last()->pulledAt, rig.clock.ticks + 16000000);
}

TEST(PLMoviePlayerHolder, pitchModeFollowsTheStoredPreference)
{
    struct Case {
        // The type counts as well as the value: the text 3 and the floating-point 0.0 both give 1,
        // and only the integers 0 and 3 keep their meaning. An empty variant stands for a
        // preference that was never set.
        QVariant stored;
        int64_t mode;
    } cases[] = {
        {QVariant(), 3}, {QVariant(qint64(0)), 0}, {QVariant(qint64(1)), 1}, {QVariant(qint64(2)), 1},
        {QVariant(qint64(3)), 3}, {QVariant(qint64(4)), 1}, {QVariant(qint64(-1)), 1}, {QVariant(qint64(-3)), 1},
        {QVariant(QStringLiteral("3")), 1}, {QVariant(0.0), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        Rig rig;
        rig.defaults->setObject(c.stored, MirxMovieAudioPitchModeDefaultsKey);
        EXPECT_EQ(MovieAudioPitchModeFromDefaults(*rig.defaults), c.mode);
        // The rig's own holder was made before the preference was stored, so a fresh one is needed
        // to see what a holder picks up at creation.
        auto holder = rig.makeHolder();
        EXPECT_EQ(holder->audioPitchMode(), c.mode);
        EXPECT_EQ(holder->player()->audioPitchMode(), c.mode);
    }
}

TEST(PLMoviePlayerHolder, aChangedPreferenceReachesEveryHolderAndScratchingUsesVarispeed)
{
    Rig rig;
    // This holder loads nothing, so last() stays the backend of rig.holder throughout.
    auto other = rig.makeHolder();
    rig.loadMovie();
    EXPECT_EQ(rig.holder->audioPitchMode(), 3);
    EXPECT_EQ(rig.last()->audio->pitchMode, 3);

    rig.defaults->setInteger(2, MirxMovieAudioPitchModeDefaultsKey);
    // The holders react to the notification, so storing the preference has to come first: they
    // read the new value when it is posted.
    NotificationCenter::defaultCenter().post(MirxMovieAudioPitchModePrefChangedNotification);
    EXPECT_EQ(rig.holder->audioPitchMode(), 1);
    EXPECT_EQ(other->audioPitchMode(), 1);
    EXPECT_EQ(rig.last()->audio->pitchMode, 1);

    rig.holder->beginScratching();
    EXPECT_EQ(rig.holder->player()->timeMode(), 1);
    // Scratching changes the mode of the audio source only for its duration. The user's mode, 1
    // here, is put back when scratching ends.
    EXPECT_EQ(rig.last()->audio->pitchMode, 0);
    rig.holder->endScratching();
    EXPECT_FALSE(rig.holder->isScratching());
    EXPECT_EQ(rig.last()->audio->pitchMode, 1);

    // A torn-down holder no longer listens.
    other->prepareToBeDeleted();
    rig.defaults->setInteger(0, MirxMovieAudioPitchModeDefaultsKey);
    NotificationCenter::defaultCenter().post(MirxMovieAudioPitchModePrefChangedNotification);
    // Its mode stays at the earlier 1, while the holder that still listens moves to 0 on the same
    // notification.
    EXPECT_EQ(other->audioPitchMode(), 1);
    EXPECT_EQ(rig.holder->audioPitchMode(), 0);
}

TEST(PLMoviePlayerHolder, scratchCuesOutsideExternalModeAreDroppedAndLogged)
{
    Rig rig;
    rig.loadMovie();
    // Started after the load, so the counts below cover the scratch calls alone.
    PLLogCapture log;
    rig.holder->cueScratchToTimeInSeconds(4, rig.clock.ticks, 1);
    EXPECT_EQ(log.count("called outside External mode, dropped"), 1);
    rig.holder->scratchToTimeInSeconds(4);   // outside external mode a scratch is a seek
    EXPECT_DOUBLE_EQ(rig.holder->currentTime(), 4);

    rig.holder->beginScratching();
    rig.holder->cueScratchToTimeInSeconds(6, rig.clock.ticks, 0);
    // Still one, the entry from before: inside a scratch the cue was accepted and logged no
    // further drop.
    EXPECT_EQ(log.count("called outside External mode, dropped"), 1);
}

TEST(PLMoviePlayerHolder, cleanApertureIsTheShownFractionOfThePicture)
{
    struct Case {
        QSizeF natural, presentation;
        // Each side is natural divided by presentation, so it can exceed 1: 720 over 640 gives a
        // width of 1.125. A presentation size with a zero or negative side gives the whole
        // picture, which also avoids dividing by zero.
        QRectF aperture;
    } cases[] = {
        {{64, 32}, {64, 32}, {0, 0, 1, 1}},
        {{1920, 1088}, {1920, 1080}, {0, 0, 1, 1088.0 / 1080}},
        {{720, 480}, {640, 480}, {0, 0, 720.0 / 640, 1}},
        {{64, 32}, {0, 0}, {0, 0, 1, 1}},
        {{64, 32}, {64, -1}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.configure = [&](FakeBackend& b) {
            b.natural = c.natural;
            b.presentation = c.presentation;
        };
        rig.loadMovie();
        EXPECT_EQ(rig.holder->cleanApertureSettings(), c.aperture);
        // The holder answers with the backend's natural size here, not with the backend's
        // presentation size: for 720x480 shown at 640x480 it is 720x480.
        EXPECT_EQ(rig.holder->presentationSize(), c.natural);
    }
}

// Builds track information from a hand-made asset track. With zero channels no format description
// is added, which gives an audio track whose layout cannot be read.
std::shared_ptr<PLMoviePlayerTrackInfo> track(PLAssetTrack::MediaType type, int channels)
{
    PLAssetTrack t;
    t.mediaType = type;
    if (channels > 0) {
        auto audio = std::make_shared<PLAudioFormatDescription>();
        PLAudioStreamBasicDescription asbd;
        asbd.sampleRate = 48000;
        asbd.formatID = PLAudioStreamBasicDescription::kFormatLinearPCM;
        asbd.channelsPerFrame = uint32_t(channels);
        audio->streamDescription = asbd;
        t.formatDescriptions.append({PLAudioStreamBasicDescription::kFormatLinearPCM, audio});
    }
    return PLMoviePlayerTrackInfo::createWithAssetTrack(t);
}

TEST(PLMoviePlayerHolder, nativeAudioLayoutTagComesFromTheFirstAudioTrack)
{
    const auto video = track(PLAssetTrack::MediaTypeVideo, 0);
    const auto mono = track(PLAssetTrack::MediaTypeAudio, 1);
    const auto stereo = track(PLAssetTrack::MediaTypeAudio, 2);
    const auto six = track(PLAssetTrack::MediaTypeAudio, 6);
    const auto bare = track(PLAssetTrack::MediaTypeAudio, 0);   // no format to read a layout from
    // Guards for the table: if the six-channel track had no tag of its own, or the bare one had
    // one, their rows would no longer test what they are meant to.
    ASSERT_NE(six->routingLayoutTag(), 0u);
    ASSERT_EQ(bare->routingLayoutTag(), 0u);
    struct Case {
        QList<std::shared_ptr<PLMoviePlayerTrackInfo>> tracks;
        // Only the first audio track counts. A video track before it is skipped, but a bare audio
        // track is not passed over, so {bare, mono} gives stereo and not mono. Stereo is also the
        // answer without any audio track.
        uint32_t tag;
    } cases[] = {
        {{}, PLMoviePlayerHolder::kStereoLayoutTag},
        {{video}, PLMoviePlayerHolder::kStereoLayoutTag},
        {{video, mono}, PLMoviePlayerHolder::kMonoLayoutTag},
        {{stereo, mono}, PLMoviePlayerHolder::kStereoLayoutTag},
        {{video, six}, six->routingLayoutTag()},
        {{bare, mono}, PLMoviePlayerHolder::kStereoLayoutTag},
    };
    EXPECT_EQ(PLMoviePlayerHolder::kMonoLayoutTag, 6553601u);
    EXPECT_EQ(PLMoviePlayerHolder::kStereoLayoutTag, 6619138u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tracks.size());
        Rig rig;
        rig.configure = [&](FakeBackend& b) { b.trackList = c.tracks; };
        rig.loadMovie();
        EXPECT_EQ(rig.holder->nativeAudioLayoutTag(), c.tag);
    }
}

TEST(PLMoviePlayerHolder, teardownClearsTheDelegateAndHappensOnce)
{
    Rig rig;
    auto delegate = std::make_shared<RecordingDelegate>(true, true);
    rig.holder->setDelegate(delegate);
    ASSERT_TRUE(rig.holder->loadFileAtPath(QStringLiteral("/m/a.mov"), token(1)));
    auto backend = rig.last();
    // Torn down with the load still pending, and twice, since an owner may call it before the
    // destructor does so again.
    rig.holder->prepareToBeDeleted();
    rig.holder->prepareToBeDeleted();
    // The test still owns the delegate, so an expired pointer means that the holder let go of it,
    // not that the delegate has died.
    EXPECT_TRUE(rig.holder->delegate().expired());
    // A backend can finish after teardown. Its late result must reach nobody, although the
    // delegate is still there to hear it.
    backend->complete();
    drain();
    EXPECT_TRUE(delegate->reports.isEmpty());
    EXPECT_FALSE(rig.holder->loadFileAtPath(QStringLiteral("/m/a.mov")));
}

} // namespace
