/*
 * Drives MediaPlayerAVF through its loading, holder pooling, rendering and audio hand-over, with
 * fake holders in place of real movie engines. A test asks the rig for a file and loads it, then
 * delivers the engine's answer itself, so the state between request and result can be inspected.
 * The rig also owns the clock and the admission flag that the pool consults, which lets ageing and
 * eviction be stepped exactly. What the player tells its owner is read back from the rig's
 * recorder. The later tests add a second thread or a real-time counter to pin down the locking
 * between passes, loads and seeks.
 */
#include "media/players/movie/MediaPlayerAVF.h"

#include "MoviePlayerTestKit.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "media/library/PLAVFFile.h"
#include "media/playback/player/PLMoviePlayer.h"
#include "media/players/MediaPlayerAudioController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <thread>

using namespace movietest;

namespace {

// Moves the file's modification time relative to its present one, so a stamp changes without
// waiting for real time to pass. The assertions inside return from this helper only; the calling
// test goes on.
void touch(const QString& path, int secondsLater)
{
    QFile f(path);
    // Qt sets a file time only on an open file. ReadWrite does not truncate, so the contents stay
    // as they were and the date alone differs.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QFileInfo(path).lastModified().addSecs(secondsLater), QFileDevice::FileModificationTime));
}

} // namespace

// Checks the state twice: after the request, when a holder exists but nothing has been reported,
// and again after the holder's success.
TEST(MediaPlayerAVF, NewHolderLoadsTheFileAndReportsWhenItFinishes)
{
    Rig rig;
    const auto f = rig.file("a.mov");
    const auto l = rig.load(f);
    ASSERT_EQ(rig.made.size(), 1u);
    const auto& h = rig.made[0];
    EXPECT_TRUE(rig.player->isLoading());
    EXPECT_EQ(h->loadsIssued, 1);
    EXPECT_EQ(h->loadedPath, f->filePath());
    EXPECT_EQ(h->token, l);   // the load rides along as the holder's token
    EXPECT_TRUE(h->defersAudioDecoding());
    // The aperture is set at the request, before any result. A movie gets half the width, while
    // the GIF further down gets the full rectangle.
    EXPECT_EQ(rig.recorder->aperture, QRectF(0, 0, 0.5, 1));
    EXPECT_FALSE(rig.recorder->renderedNewFirstFrame);
    EXPECT_EQ(rig.recorder->outcomeOf(l), LoadOutcome::notFinished);

    h->finish(*rig.player, f->filePath());
    EXPECT_EQ(rig.recorder->outcomeOf(l), LoadOutcome::loaded);
    EXPECT_FALSE(rig.player->isLoading());
    EXPECT_EQ(rig.player->durationInSeconds(), 10.0);
    EXPECT_EQ(rig.player->duration(), 10.0);
    EXPECT_EQ(rig.player->nativeFPS(), 30.0);
    // A movie has no length in measures, and -1 says so; 0 would read as a real length.
    EXPECT_EQ(rig.player->durationInMeasures(), -1.0);
    EXPECT_EQ(h->lastLoopMode, 2);   // the controls at their defaults: loop at rate 1
    EXPECT_EQ(h->lastRate, 1.0);
    // back() on an empty list is undefined, so this has to stop the test before the last seek is
    // read.
    ASSERT_FALSE(h->seeks.empty());
    EXPECT_EQ(h->seeks.back(), 0.0);
}

TEST(MediaPlayerAVF, HolderResultsTable)
{
    // A result counts only if holder, path and load token all match the load in progress. Each
    // rejected row spoils just one of the three, so a failing row points at the check that broke.
    enum Result { finishCurrent, finishOvertaken, finishOtherPath, finishFromOtherHolder, failCurrent, failOvertaken };
    struct Case {
        const char* name;
        Result result;
        qint64 currentOutcome;   // of the load in progress afterwards
        bool stillLoading;
        // A null here means the log is not examined, not that it must be empty.
        const char* logged;
    };
    const Case cases[] = {
        {"a success for the current load reports it loaded", finishCurrent, LoadOutcome::loaded, false, nullptr},
        {"a late success of an overtaken load changes nothing", finishOvertaken, LoadOutcome::notFinished, true, nullptr},
        {"a success for another path is logged and not reported", finishOtherPath, LoadOutcome::notFinished, true,
         "that i'm not playing back"},
        {"a result from a holder not installed is ignored", finishFromOtherHolder, LoadOutcome::notFinished, true, nullptr},
        {"a failure of the current load reports it failed", failCurrent, LoadOutcome::failed, false, "load failed for"},
        {"a late failure of an overtaken load changes nothing", failOvertaken, LoadOutcome::notFinished, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        PLLogCapture log;
        const auto f = rig.file("a.mov");
        const auto first = rig.load(f);
        // Copied rather than referenced: the overtaking load below may append to the vector, which
        // could move its elements.
        auto holder = rig.made.back();
        std::shared_ptr<MediaLoad> current = first;
        if (c.result == finishOvertaken || c.result == failOvertaken) {
            // A newer load overtakes the first; its holder then reports the first load's token.
            current = MediaLoad::createWithFile(f, f);
            // Both loads name the same file, so neither the path nor the file can tell them apart;
            // only the token can.
            rig.player->performLoad(current);
            holder = rig.made.back();
            // The first load is closed when the second starts, before its late result arrives.
            // That result must not change the answer again.
            EXPECT_EQ(rig.recorder->outcomeOf(first), LoadOutcome::cancelled);
        }
        PLError error(QStringLiteral("test"), 7, QStringLiteral("broken"));
        switch (c.result) {
        case finishCurrent:
            holder->finish(*rig.player, f->filePath());
            break;
        case finishOvertaken:
            rig.player->moviePlayerHolderFinishedLoadingFileAtPathLoadToken(holder.get(), f->filePath(), first);
            break;
        case finishOtherPath:
            rig.player->moviePlayerHolderFinishedLoadingFileAtPathLoadToken(holder.get(), "/elsewhere.mov", current);
            break;
        case finishFromOtherHolder: {
            // This holder never went through the rig, so the player has not installed it, although
            // the path and token passed with it are the right ones.
            const auto stray = FakeHolder::make();
            rig.player->moviePlayerHolderFinishedLoadingFileAtPathLoadToken(stray.get(), f->filePath(), current);
            break;
        }
        case failCurrent:
            rig.player->moviePlayerHolderFailedToLoadFileAtPathLoadToken(holder.get(), f->filePath(), current, error);
            break;
        case failOvertaken:
            rig.player->moviePlayerHolderFailedToLoadFileAtPathLoadToken(holder.get(), f->filePath(), first, error);
            break;
        }
        EXPECT_EQ(rig.recorder->outcomeOf(current), c.currentOutcome);
        EXPECT_EQ(rig.player->isLoading(), c.stillLoading);
        if (c.logged) {
            EXPECT_TRUE(log.has(c.logged));
        }
        // An ignored result must leave the very same load in progress, so that its own result can
        // still be matched later.
        if (c.currentOutcome == LoadOutcome::notFinished) {
            EXPECT_EQ(rig.player->loadInProgress(), current);
        }
    }
}

// The second request is answered without a finish call: the installed holder is kept, no further
// load is issued, and the new start time becomes a seek to 3.5.
TEST(MediaPlayerAVF, RetriggeringThePlayingMovieRestartsItWithoutALoad)
{
    Rig rig;
    const auto f = rig.file("a.mov");
    const auto h = rig.play(f);
    const auto again = rig.load(f, QVariantMap{{"start", 3.5}});
    EXPECT_EQ(rig.made.size(), 1u);
    EXPECT_EQ(h->loadsIssued, 1);
    EXPECT_EQ(rig.recorder->outcomeOf(again), LoadOutcome::loaded);
    EXPECT_EQ(h->seeks.back(), 3.5);
}

TEST(MediaPlayerAVF, StartTimeAndFrameRateOfALoadedMovie)
{
    const auto range = [](double start, double length) {
        // Times are stored as a count of 1/600 s. range(2, 5) becomes 1200/600 and 3000/600, which
        // is the span from 2 s to 7 s.
        const auto t = [](double s) { return QVariantMap{{"timeValue", qint64(s * 600)}, {"timeScale", 600}, {"flags", 1}, {"epoch", 0}}; };
        return QVariantMap{{"timeDict", t(start)}, {"durationDict", t(length)}};
    };
    struct Case {
        const char* name;
        QVariantMap attributes;
        double fps;
        double start;
        int smpteFPS;
    };
    // The start defaults to 0 and is then clamped into the range: with 2 to 7 s, a start of 1
    // becomes 2 and 9 becomes 7; with 3 to 5 s, the default 0 becomes 3. The SMPTE rate is the
    // nearest whole rate, 23.976 giving 24, but 0.4 would round to 0 and gives 30 instead.
    const Case cases[] = {
        {"no attributes start at 0", {}, 30, 0, 30},
        {"a start attribute wins", {{"start", 4.0}}, 29.97, 4, 30},
        {"a range clamps the start up", {{"start", 1.0}, {"movRange", range(2, 5)}}, 23.976, 2, 24},
        {"a range clamps the start down", {{"start", 9.0}, {"movRange", range(2, 5)}}, 25, 7, 25},
        {"a range without a start keeps 0 inside it", {{"movRange", range(3, 2)}}, 0.4, 3, 30},
        {"an invalid range is ignored", {{"start", 9.0}, {"movRange", QVariantMap{{"timeDict", 5}}}}, 60, 9, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const auto f = rig.file("a.mov");
        rig.load(f, c.attributes);
        auto h = rig.made.back();
        // Set between the request and the result, so the movie already has this rate when the
        // player learns that it is loaded.
        h->fpsValue = c.fps;
        h->finish(*rig.player, f->filePath());
        ASSERT_FALSE(h->seeks.empty());
        EXPECT_DOUBLE_EQ(h->seeks.back(), c.start);
        EXPECT_EQ(rig.player->timeSliderSMPTEFPS(), c.smpteFPS);
        EXPECT_EQ(std::dynamic_pointer_cast<SliderUIObject>(rig.player->timeSlider())->SMPTEFPS(), c.smpteFPS);
    }
}

TEST(MediaPlayerAVF, EjectThenReloadReusesTheParkedHolderUnlessTheFileChanged)
{
    enum Change { none, touched, missingAtLoad };
    struct Case {
        const char* name;
        Change change;
        bool loadedAtEject;
        bool reused;
    };
    const Case cases[] = {
        {"the same file is played through the parked holder", none, true, true},
        {"a touched file gets a new holder and the parked one is unloaded", touched, true, false},
        {"a holder not loaded at eject is unloaded, not parked", none, false, false},
        {"a file unreadable when its holder was made is never parked", missingAtLoad, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const auto f = rig.file("a.mov", PLFile::typeMovie, c.change != missingAtLoad);
        const auto h = rig.play(f);
        // play() leaves the holder loaded; overriding the flag here makes the eject meet a holder
        // that is no longer usable.
        h->isLoaded = c.loadedAtEject;
        rig.player->eject();
        EXPECT_EQ(rig.player->playerHolder(), nullptr);
        EXPECT_EQ(rig.player->currentFile(), nullptr);
        EXPECT_EQ(rig.player->durationInSeconds(), 0.0);
        // The preroll happens whether the holder is then parked or unloaded.
        EXPECT_EQ(h->prerolls, 1);
        // Parking needs a holder that is loaded and a file stamp taken when the holder was made. A
        // later touch plays no part here; it is noticed at the next load.
        const bool parked = c.loadedAtEject && c.change != missingAtLoad;
        EXPECT_EQ(rig.player->pooledPaths().size(), parked ? 1 : 0);
        EXPECT_EQ(h->unloads, parked ? 0 : 1);
        if (parked) {
            // The cache budget follows the holder's state: eject sets the parked budget, and
            // taking the holder back out sets the reuse budget checked below.
            EXPECT_EQ(h->player()->audioCacheBudgetBytes(), MediaPlayerAVF::kParkedAudioCacheBytes);
        }
        // Must come after the eject, so that the parked holder carries the old stamp and the
        // reload sees a newer one.
        if (c.change == touched)
            touch(f->filePath(), 60);
        if (c.change == missingAtLoad)
            rig.file("a.mov");   // there now, but the holder's stamp was empty

        const auto again = rig.load(f);
        EXPECT_EQ(rig.made.size(), c.reused ? 1u : 2u);
        // The pool is empty either way: a matching holder has been taken out to play, and a stale
        // one has been thrown out.
        EXPECT_EQ(rig.player->pooledPaths().size(), 0);
        if (c.reused) {
            EXPECT_EQ(rig.recorder->outcomeOf(again), LoadOutcome::loaded);   // no engine load
            EXPECT_EQ(h->loadsIssued, 1);
            EXPECT_EQ(rig.player->playerHolder(), h);
            EXPECT_EQ(h->player()->audioCacheBudgetBytes(), MediaPlayerAVF::kReusedAudioCacheBytes);
            EXPECT_FALSE(rig.recorder->renderedNewFirstFrame);
        } else {
            EXPECT_EQ(rig.recorder->outcomeOf(again), LoadOutcome::notFinished);
            // The unload happened at eject for a holder that was not parked, or at the reload for
            // a stale one, so only a minimum is checked.
            EXPECT_GE(h->unloads, 1);
        }
    }
}

// With admission free, parking the fourth holder evicts the first at once. With admission held,
// parking evicts nothing, so the pool grows to four and is trimmed later by the ticks.
TEST(MediaPlayerAVF, PoolKeepsThreeAndEvictsTheLeastRecentlyParked)
{
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "admission held while parking" : "admission free");
        Rig rig;
        std::vector<std::shared_ptr<FakeHolder>> holders;
        for (const char* name : {"1.mov", "2.mov", "3.mov", "4.mov"}) {
            holders.push_back(rig.play(rig.file(name)));
            *rig.admissionHeld = held;
            // Only the eject runs under the flag; it is cleared before the next movie is loaded.
            // The clock then moves on by 1, so each holder has a distinct parking time and 1.mov
            // is the oldest.
            rig.player->eject();
            *rig.admissionHeld = false;
            *rig.now = *rig.now + 1;
        }
        if (!held) {
            EXPECT_EQ(rig.player->pooledPaths().size(), 3);
            EXPECT_EQ(holders[0]->unloads, 1);
            EXPECT_EQ(rig.player->pooledHolderForPath(rig.dir.filePath("1.mov")), nullptr);
            continue;
        }
        EXPECT_EQ(rig.player->pooledPaths().size(), 4);
        // A tick while admission is held does nothing; free ticks evict one holder each, the first
        // in pool order, until fewer than four remain.
        *rig.admissionHeld = true;
        rig.player->_poolHousekeepingTick();
        EXPECT_EQ(rig.player->pooledPaths().size(), 4);
        *rig.admissionHeld = false;
        rig.player->_poolHousekeepingTick();
        EXPECT_EQ(rig.player->pooledPaths().size(), 3);
        EXPECT_EQ(holders[0]->unloads, 1);
        // Three is within the limit and the holders are only a few seconds old, so this tick finds
        // nothing to evict.
        rig.player->_poolHousekeepingTick();
        EXPECT_EQ(rig.player->pooledPaths().size(), 3);
    }
}

// The clock stands still while the three are parked, so they share one parking time and reach the
// age limit together. The limit itself is still allowed; only an age beyond it counts as idle.
TEST(MediaPlayerAVF, HousekeepingEvictsIdleAndUnloadedHoldersOnePerTick)
{
    Rig rig;
    std::vector<std::shared_ptr<FakeHolder>> holders;
    for (const char* name : {"1.mov", "2.mov", "3.mov"}) {
        holders.push_back(rig.play(rig.file(name)));
        rig.player->eject();
    }
    *rig.now = *rig.now + MediaPlayerAVF::kPoolIdleSeconds;   // exactly 45 s: all stay
    rig.player->_poolHousekeepingTick();
    EXPECT_EQ(rig.player->pooledPaths().size(), 3);

    holders[2]->isLoaded = false;   // no longer loaded: goes at the next tick whatever its age
    rig.player->_poolHousekeepingTick();
    // The paths come in parking order, and the middle of the list is untouched: the unloaded
    // holder went although it was parked last.
    EXPECT_EQ(rig.player->pooledPaths(), QStringList({rig.dir.filePath("1.mov"), rig.dir.filePath("2.mov")}));

    *rig.now = *rig.now + 1;   // past 45 s
    rig.player->_poolHousekeepingTick();
    EXPECT_EQ(rig.player->pooledPaths().size(), 1);
    // Both remaining holders were overdue at the previous tick, yet one tick removes only one, so
    // the pool goes from 2 to 1 to 0.
    rig.player->_poolHousekeepingTick();
    EXPECT_EQ(rig.player->pooledPaths().size(), 0);
    // Eviction unloads a holder exactly once, including the one that already said it was not
    // loaded.
    for (const auto& h : holders)
        EXPECT_EQ(h->unloads, 1);

    // A torn-down player's tick does nothing.
    Rig other;
    other.play(other.file("x.mov"));
    other.player->eject();
    *other.now = *other.now + 100;
    const auto parked = other.player->pooledHolderForPath(other.dir.filePath("x.mov"));
    ASSERT_NE(parked, nullptr);
    // The qualified name bypasses virtual dispatch and runs the base class teardown alone. The
    // pool therefore still holds a movie 100 s old, which a live player's tick would evict.
    other.player->MediaPlayer::prepareToBeDeleted();   // torn down without the pool flush
    other.player->_poolHousekeepingTick();
    EXPECT_EQ(other.player->pooledPaths().size(), 1);
}

// The static flush reaches the pools of both living players, while teardown empties only the
// player's own.
TEST(MediaPlayerAVF, MemoryPressureAndTeardownFlushThePools)
{
    Rig a, b;
    const auto ha = a.play(a.file("a.mov"));
    a.player->eject();
    const auto hb = b.play(b.file("b.mov"));
    b.player->eject();
    MediaPlayerAVF::flushAllHolderPools();
    EXPECT_TRUE(a.player->pooledPaths().isEmpty());
    EXPECT_TRUE(b.player->pooledPaths().isEmpty());
    EXPECT_EQ(ha->unloads, 1);
    EXPECT_EQ(hb->unloads, 1);

    const auto hc = a.play(a.file("c.mov"));
    a.player->eject();
    a.player->prepareToBeDeleted();
    EXPECT_TRUE(a.player->pooledPaths().isEmpty());
    EXPECT_EQ(hc->unloads, 1);
    // Once torn down a load is cancelled at once and nothing is parked.
    const auto late = a.load(a.file("d.mov"));
    // The outcome is cancelled rather than failed, and it is there without any holder having
    // answered.
    EXPECT_EQ(a.recorder->outcomeOf(late), LoadOutcome::cancelled);
}

TEST(MediaPlayerAVF, GIFAndPDFPlayThroughOneHolderThatIsNeverParked)
{
    Rig rig;
    const auto gif = rig.file("a.gif", PLFile::typeGIF);
    const auto l = rig.load(gif);
    ASSERT_EQ(rig.made.size(), 1u);
    const auto mov = rig.player->movHolder();
    EXPECT_EQ(rig.player->playerHolder(), mov);
    EXPECT_EQ(rig.made[0]->token, l);
    EXPECT_EQ(rig.recorder->aperture, QRectF(0, 0, 1, 1));
    rig.made[0]->finish(*rig.player, gif->filePath());
    EXPECT_EQ(rig.recorder->outcomeOf(l), LoadOutcome::loaded);

    // Eject unloads this holder but the player keeps it, which is why the PDF below needs no
    // second one.
    rig.player->eject();
    EXPECT_TRUE(rig.player->pooledPaths().isEmpty());
    EXPECT_EQ(rig.made[0]->unloads, 1);

    const auto pdf = rig.file("b.pdf", PLFile::typePDF);
    rig.load(pdf);
    EXPECT_EQ(rig.made.size(), 1u);
    EXPECT_EQ(rig.player->playerHolder(), mov);
}

#if DSP_COUNTS_REAL_TIME
// Every pass over a movie asks for its holder first: without a lock, before and after a load
// swaps one in.
TEST(MediaPlayerAVF, TheHolderIsReadWithoutALock)
{
    Rig rig;
    const auto read = [&rig](const char* when) {
        // Declared outside the counted call, so only the read and the pointer assignment are
        // measured.
        std::shared_ptr<PLMoviePlayerHolder> holder;
        const auto counts = dsptest::realTimeCountsDuring([&] { holder = rig.player->playerHolder(); });
        EXPECT_TRUE(counts.clean()) << when << ": " << counts.allocations << " allocations, " << counts.locks << " locks";
        return holder;
    };
    EXPECT_EQ(read("before a load"), nullptr);
    // The load is left unfinished: the holder is installed when the load starts, not when it
    // succeeds.
    rig.load(rig.file("a.gif", PLFile::typeGIF));
    ASSERT_NE(rig.player->movHolder(), nullptr);
    EXPECT_EQ(read("after a load"), rig.player->movHolder());
}
#endif

// The file brings its own loaded holder. The player uses it only for as long as the file is
// installed, and eject returns it neither parked nor unloaded.
TEST(MediaPlayerAVF, APreloadedHolderIsBorrowedAndHandedBack)
{
    Rig rig;
    const QString path = rig.file("a.mov")->filePath();
    auto file = std::make_shared<PLAVFFile>();
    file->setFilePath(path);
    file->setType(PLFile::typeMovie);
    // Made directly, not by the rig's factory, so an empty rig.made proves that the player created
    // no holder of its own.
    const auto preloaded = FakeHolder::make();
    preloaded->isLoaded = true;
    file->setPlayerHolder(preloaded);

    const auto l = rig.load(file);
    EXPECT_TRUE(rig.made.empty());
    EXPECT_EQ(rig.player->playerHolder(), preloaded);
    EXPECT_EQ(rig.recorder->outcomeOf(l), LoadOutcome::loaded);
    EXPECT_EQ(rig.recorder->aperture, QRectF(0, 0, 0.5, 1));
    // Claimed: another claimant is refused until the eject hands it back.
    auto other = std::make_shared<int>(0);
    EXPECT_FALSE(file->trySetPreloadDelegate(other));

    rig.player->eject();
    EXPECT_TRUE(rig.player->pooledPaths().isEmpty());
    EXPECT_EQ(preloaded->unloads, 0);
    EXPECT_EQ(preloaded->prerolls, 1);
    // The same claim that was refused during playback now succeeds, so eject has released it.
    EXPECT_TRUE(file->trySetPreloadDelegate(other));
}

// Neither load gets as far as waiting for a holder: one has no path, the other a type this player
// does not play. Both must leave isLoading false, or the player would look busy forever.
TEST(MediaPlayerAVF, LoadsThatCannotStartFailAtOnce)
{
    Rig rig;
    PLLogCapture log;
    const auto noPath = rig.file("a.mov");
    noPath->setFilePath(QString());
    const auto l1 = rig.load(noPath);
    EXPECT_EQ(rig.recorder->outcomeOf(l1), LoadOutcome::failed);
    EXPECT_FALSE(rig.player->isLoading());
    const auto l2 = rig.load(rig.file("a.png", PLFile::typeImage));
    EXPECT_EQ(rig.recorder->outcomeOf(l2), LoadOutcome::failed);
    EXPECT_FALSE(rig.player->isLoading());
}

// The holder has not loaded yet, so it does not qualify for the pool and is unloaded.
TEST(MediaPlayerAVF, EjectWhileLoadingUnloadsTheHolderAndStopsLoading)
{
    Rig rig;
    rig.load(rig.file("a.mov"));
    rig.player->eject();
    EXPECT_FALSE(rig.player->isLoading());
    EXPECT_EQ(rig.made[0]->unloads, 1);
    EXPECT_TRUE(rig.player->pooledPaths().isEmpty());
}

// The distress latch is static and shared by the tests of this process, so it is cleared at the
// start and again at the end.
TEST(MediaPlayerAVF, EngineAdmissionFollowsTheMovieEngine)
{
    PLMoviePlayer::_clearLoadDistressLatchForTesting();
    // Compared with the engine's own answer rather than with false, so the test does not depend on
    // what else may be holding admission.
    EXPECT_EQ(MediaPlayerAVF::engineLoadAdmissionHeld(), PLMoviePlayer::loadAdmissionHeld());
    MediaPlayerAVF::noteEngineLoadDistress();
    EXPECT_TRUE(MediaPlayerAVF::engineLoadAdmissionHeld());
    PLMoviePlayer::_clearLoadDistressLatchForTesting();
    EXPECT_EQ(MediaPlayerAVF::engineLoadAdmissionHeld(), PLMoviePlayer::loadAdmissionHeld());
}

TEST(MediaPlayerAVF, EndOfPlaybackNoticeNamesTheLayerWhenThereIsOne)
{
    for (const QString& layer : {QString(), QStringLiteral("Layer 2")}) {
        Rig rig;
        rig.recorder->layer = layer;
        QList<QVariantMap> infos;
        // The observer writes into the local list by reference, so it has to be removed before the
        // list goes out of scope at the end of this round.
        const auto token = NotificationCenter::defaultCenter().addObserver(
            PLMovieEndedNotification, nullptr, [&](const PLNotification& n) { infos << n.userInfo; });
        rig.player->playerDidReachEnd(nullptr);
        NotificationCenter::defaultCenter().removeObserver(token);
        ASSERT_EQ(infos.size(), 1);
        // Without a layer the notice carries an empty map, not a layerName key with a blank value.
        const QVariantMap expected = layer.isEmpty() ? QVariantMap() : QVariantMap({{"layerName", layer}});
        EXPECT_EQ(infos[0], expected);
    }
}

TEST(MediaPlayerAVF, RenderWithoutAFrameAsksForBlackOnlyWhenTheHolderWantsIt)
{
    Rig rig;
    EXPECT_EQ(rig.player->allocAndRenderFrameInCommandBuffer(nullptr), nullptr);   // no holder
    const auto h = rig.play(rig.file("a.mov"));
    EXPECT_EQ(rig.player->allocAndRenderFrameInCommandBuffer(nullptr), nullptr);
    EXPECT_EQ(rig.recorder->blackFrames, 0);
    h->blackWanted = true;
    EXPECT_EQ(rig.player->allocAndRenderFrameInCommandBuffer(nullptr), nullptr);
    // A black frame goes through the recorder, not the return value, which stays null. It does not
    // count as the movie's first frame either.
    EXPECT_EQ(rig.recorder->blackFrames, 1);
    EXPECT_FALSE(rig.player->renderedFirstFrame());
    rig.player->renderUpkeep();   // no playhead to follow yet, nothing breaks
}

// The seek hook runs inside finish(), while the load still holds the render lock, and starts a
// pass on another thread. Because the hook joins that thread, a pass that waited for the lock
// would deadlock here; it has to give up at once.
TEST(MediaPlayerAVF, RenderingSkipsThePassWhileALoadHoldsTheRenderLock)
{
    Rig rig;
    const auto f = rig.file("a.mov");
    rig.load(f);
    const auto h = rig.made.back();
    h->blackWanted = true;
    bool renderedNothing = false;
    // Starts at -1 so that a hook that never ran cannot be mistaken for a pass that asked for no
    // black.
    int blackWhileBusy = -1;
    h->onSeek = [&] {
        std::thread render([&] { renderedNothing = rig.player->allocAndRenderFrameInCommandBuffer(nullptr) == nullptr; });
        render.join();
        blackWhileBusy = rig.recorder->blackFrames;
    };
    h->finish(*rig.player, f->filePath());
    EXPECT_TRUE(renderedNothing);
    EXPECT_EQ(blackWhileBusy, 0);   // skipped before the holder was asked anything
    h->onSeek = nullptr;
    // With the lock free again, the same call does ask for black, so the 0 above came from the
    // skipped pass and not from a holder that did not want it.
    rig.player->allocAndRenderFrameInCommandBuffer(nullptr);
    EXPECT_EQ(rig.recorder->blackFrames, 1);
}

#if DSP_COUNTS_REAL_TIME
// A pass over a loaded movie with no new frame asks the holder for one and then whether it wants
// black: no lock, no allocation. A warm-up pass first, as the canvas runs: the process's first
// look at the texture pool sets up its holder, which another thread of the rig may or may not
// have done already.
TEST(MediaPlayerAVF, APassAsksTheHolderWithoutALock)
{
    Rig rig;
    const auto h = rig.play(rig.file("a.mov"));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(rig.player->allocAndRenderFrameInCommandBuffer(nullptr), nullptr);
    int pulls = 0;
    // Installed after the warm-up pass, so the count covers the measured pass alone.
    h->onPull = [&pulls] { ++pulls; };
    std::shared_ptr<PLFrame> frame;
    const auto counts = dsptest::realTimeCountsDuring([&] { frame = rig.player->allocAndRenderFrameInCommandBuffer(nullptr); });
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    EXPECT_EQ(frame, nullptr);
    // A pass that was skipped would also show no locks and no allocations; the pull proves that
    // this one really reached the holder.
    EXPECT_GE(pulls, 1);
    EXPECT_EQ(rig.recorder->blackFrames, 0);
}
#endif

// Passes run on their own thread while the panel seeks: a seek never overlaps a pass's questions
// to the holder (it waits for a pass in flight), and passes go on between the seeks.
TEST(MediaPlayerAVF, ASeekNeverOverlapsAPassesPull)
{
    Rig rig;
    const auto h = rig.play(rig.file("a.mov"));
    ASSERT_NE(h, nullptr);
    // Atomic because the pull hook runs on the pass thread while the seek hook and the final
    // checks run on the test's thread.
    std::atomic<bool> pulling{false}, done{false};
    std::atomic<int> pulls{0}, overlaps{0};
    h->onPull = [&] {
        pulling = true;
        // The fence emits no instruction but keeps the compiler from dropping the loop, which
        // widens the window in which an overlapping seek would be caught.
        for (int i = 0; i < 200; ++i)
            std::atomic_signal_fence(std::memory_order_seq_cst);
        ++pulls;
        pulling = false;
    };
    h->onSeek = [&] {
        if (pulling.load())
            ++overlaps;
    };
    std::thread pass([&] {
        while (!done.load())
            (void)rig.player->allocAndRenderFrameInCommandBuffer(nullptr);
    });
    // The modulus keeps the positions between 0 and 9 s, inside the 10 s movie.
    for (int i = 0; i < 300; ++i) {
        rig.player->timeSlider()->setValueWithRangedValue(i % 10, false);
        rig.player->timeSliderUsed();
        // Ten times in the run the seeks pause until another pull has happened, so they cannot
        // starve the pass thread. The count to beat is captured once, when the condition is
        // created.
        if (i % 30 == 0)
            PLWaitFor([&, before = pulls.load()] { return pulls.load() > before; });
    }
    // The order matters: the pass thread calls the hooks, so it must have ended before they are
    // cleared below.
    done = true;
    pass.join();
    h->onSeek = nullptr;
    h->onPull = nullptr;
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_GT(pulls.load(), 0);
    // A minimum, because loading the movie already seeks before the loop adds its 300.
    EXPECT_GE(h->seeks.size(), 300u);
}

TEST(MediaPlayerAVF, TheInstalledHolderIsTheLayerAudioStagesProvider)
{
    // Created before the rig, so it is destroyed after it and outlives the player that points to
    // it.
    auto stage = MediaPlayerAudioController::create();
    Rig rig;
    rig.player->setAudioController(stage);
    const auto first = rig.play(rig.file("a.mov"));
    EXPECT_EQ(stage->audioProvider(), first);
    // No eject in between: loading over a playing movie must itself move the stage from the old
    // holder to the new one.
    const auto second = rig.play(rig.file("b.mov"));
    EXPECT_EQ(stage->audioProvider(), second) << "the new movie's holder replaces the old one";
    rig.player->eject();
    EXPECT_EQ(stage->audioProvider(), nullptr) << "ejected: the stage lets go";
    const auto third = rig.play(rig.file("c.mov"));
    EXPECT_EQ(stage->audioProvider(), third);
    // Torn down with a movie still installed, so teardown has to detach the stage by itself.
    rig.player->prepareToBeDeleted();
    EXPECT_EQ(stage->audioProvider(), nullptr) << "and at teardown";
    stage->prepareToBeDeleted();
}
