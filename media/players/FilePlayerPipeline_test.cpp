// The file player's load pipeline under a manual runtime and clock, with fake players: what
// bursts, slow loads, admission holds, missing files, ejects, restore claims and deletion do.
#include "media/players/FilePlayer.h"

#include "app/canvas/Canvas.h"
#include "media/library/PLFile.h"
#include "media/library/PLFileClip.h"
#include "media/players/tests/ManualFilePlayerRuntime.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// Keeps the file callbacks as text in order of arrival, so a test can compare whole sequences.
// First frames are counted apart and don't show up in that list.
class RecordingDelegate : public FilePlayerDelegate {
public:
    void filePlayerWillLoadFile(FilePlayer*, const std::shared_ptr<PLFile>& f) override { log("willLoad", f); }
    void filePlayerLoadedNewFile(FilePlayer*, const std::shared_ptr<PLFile>& f) override { log("loaded", f); }
    void filePlayerWillEjectFile(FilePlayer*, const std::shared_ptr<PLFile>& f) override { log("willEject", f); }
    void filePlayerDidEjectFile(FilePlayer*, const std::shared_ptr<PLFile>& f) override { log("didEject", f); }
    void filePlayerUserEjectedFile(FilePlayer*, const std::shared_ptr<PLFile>& f) override { log("userEjected", f); }
    void filePlayerRenderingFirstFrameOfNewFile(FilePlayer*) override { ++firstFrames; }
    void log(const char* what, const std::shared_ptr<PLFile>& f)
    {
        // An eject of a.png is kept as "willEject:a.png"; a callback with a null file as
        // "willEject:-".
        calls << QStringLiteral("%1:%2").arg(QLatin1String(what), f ? f->fileName() : QStringLiteral("-"));
    }
    QStringList calls;
    int firstFrames = 0;
};

// Work posted to the manual runtime waits until a test calls run() or advance(), so each test
// decides what is still queued when it triggers, ejects or deletes.
struct Pipeline : ::testing::Test {
    void SetUp() override
    {
        FilePlayerSetup setup;
        setup.runtime = rt;
        // The gate reads the fixture's flag at the time it asks, so a test can start and end a
        // hold midway.
        setup.gate.admissionHeld = [this] { return admissionHeld; };
        setup.gate.noteDistress = [this] { ++distress; };
        setup.makePlayer = [this](qint64 kind) -> std::shared_ptr<MediaPlayer> {
            auto p = std::make_shared<FakeMediaPlayer>(kind);
            // Kept by kind so that tests can script a player's outcomes and read its loads; a
            // second player of the same kind would replace the first in the map.
            players[kind] = p;
            return p;
        };
        fp = FilePlayer::create(setup);
        delegate = std::make_shared<RecordingDelegate>();
        fp->setDelegate(delegate);
    }
    void TearDown() override
    {
        // Deletion may queue work; it is run here while the fixture members captured by the setup
        // lambdas still exist.
        fp->prepareToBeDeleted();
        rt->run();
    }

    // The status is set by hand, so a file counts as loaded or missing without anything on disk.
    static std::shared_ptr<PLFile> file(const char* name, qint64 type, qint64 status = PLFile::statusLoaded)
    {
        auto f = std::make_shared<PLFile>();
        f->setFilePath(QStringLiteral("/nowhere/%1").arg(QLatin1String(name)));
        f->setFileName(QLatin1String(name));
        f->setType(type);
        f->setStatus(status);
        return f;
    }
    // The clip gets no type from the test, just its media file; a clip of a movie is expected to
    // load in the movie player.
    static std::shared_ptr<PLFile> clipOf(const std::shared_ptr<PLFile>& media, const char* name)
    {
        auto c = std::make_shared<PLFileClip>();
        c->setMediaFile(media);
        c->setFilePath(QStringLiteral("/clips/%1").arg(QLatin1String(name)));
        c->setFileName(QLatin1String(name));
        c->setStatus(PLFile::statusLoaded);
        return c;
    }
    // at() throws for a kind that was never made, where operator[] would insert a null player and
    // crash on the dereference.
    FakeMediaPlayer& player(qint64 kind) { return *players.at(kind); }
    // Tells whether the file still has the player registered, which is how the tests see that a
    // file was let go. The cast is needed because the delegate base may sit at another address
    // than the FilePlayer itself.
    bool isDelegateOf(const std::shared_ptr<PLFile>& f) const
    {
        for (const auto& d : f->liveDelegates())
            if (d.get() == static_cast<PLFileDelegateProtocol*>(fp.get()))
                return true;
        return false;
    }

    // Declared before fp and therefore destroyed after it, since members go in reverse order.
    std::shared_ptr<ManualFilePlayerRuntime> rt = std::make_shared<ManualFilePlayerRuntime>();
    bool admissionHeld = false;
    int distress = 0;
    std::map<qint64, std::shared_ptr<FakeMediaPlayer>> players;
    std::shared_ptr<FilePlayer> fp;
    std::shared_ptr<RecordingDelegate> delegate;
};

} // namespace

TEST_F(Pipeline, ABurstOfTriggersCollapsesToTheNewest)
{
    auto& img = player(MediaSourceType::image);
    img.autoOutcome = LoadOutcome::notFinished;   // the first load stays in flight
    auto first = file("first.png", PLFile::typeImage);
    fp->loadFile(first);
    rt->run();
    ASSERT_EQ(img.loads.size(), 1u);
    EXPECT_TRUE(fp->busy());

    std::vector<std::shared_ptr<PLFile>> burst;
    // Ten triggers arrive while the first load is in flight; each one replaces the trigger parked
    // before it, leaving b9.png.
    for (int i = 0; i < 10; ++i) {
        burst.push_back(file(qPrintable(QStringLiteral("b%1.png").arg(i)), PLFile::typeImage));
        fp->loadFile(burst.back());
    }
    rt->run();
    EXPECT_EQ(img.loads.size(), 1u);
    EXPECT_EQ(fp->settledFile(), burst.back());   // the parked trigger is what the player heads to

    // Switched before the report: the report lets b9.png start, and it must finish at once for
    // busy() to become false below.
    img.autoOutcome = LoadOutcome::loaded;
    img.reportLoadOutcome(LoadOutcome::loaded);
    rt->run();
    // One load for first.png and one for b9.png; b0 to b8 never reached the player.
    ASSERT_EQ(img.loads.size(), 2u);
    EXPECT_EQ(img.loads[1], burst.back());
    EXPECT_FALSE(fp->busy());
    EXPECT_EQ(fp->settledFile(), burst.back());
    // The first file played and was let go; the skipped ones were never registered.
    EXPECT_FALSE(isDelegateOf(first));
    EXPECT_FALSE(isDelegateOf(burst[3]));
    EXPECT_TRUE(isDelegateOf(burst.back()));
}

TEST_F(Pipeline, TheSameFileIsDroppedUnlessRetriggered)
{
    // The load count goes 1, 1, 2: passing false for the file already playing adds nothing,
    // passing true plays it again.
    auto a = file("a.png", PLFile::typeImage);
    fp->loadFile(a);
    rt->run();
    fp->loadFile(a, false);
    rt->run();
    EXPECT_EQ(player(MediaSourceType::image).loads.size(), 1u);
    fp->loadFile(a, true);
    rt->run();
    EXPECT_EQ(player(MediaSourceType::image).loads.size(), 2u);
    EXPECT_TRUE(isDelegateOf(a));   // re-added after the retrigger's own eject announcement
}

// A newer trigger has to wait until the running load has used up its budget, which depends on the
// file's type; then the load is cancelled in its favour.
TEST_F(Pipeline, ASlowLoadIsSupersededOnlyAfterItsBudget)
{
    const struct {
        qint64 type;
        qint64 kind;
        double budget;
        // How often the gate's noteDistress is expected to be called when the load is superseded:
        // once for the movie player's rows, not at all for the others.
        int distressNoted;
    } cases[] = {
        {PLFile::typeImage, MediaSourceType::image, 30.0, 0},
        {PLFile::typeMovie, MediaSourceType::movie, 20.0, 1},
        {PLFile::typeText, MediaSourceType::quartzComposer, 60.0, 0},
        {PLFile::typeClip, MediaSourceType::movie, 20.0, 1},   // a clip of a movie
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto& p = player(c.kind);
        p.autoOutcome = LoadOutcome::notFinished;
        // Rows share players, and the last row uses the movie player again, so loads and distress
        // start from zero each time.
        p.loads.clear();
        distress = 0;
        auto slow = c.type == PLFile::typeClip ? clipOf(file("slow.mov", PLFile::typeMovie), "slow") : file("slow", c.type);
        // In the clip row the successor is a plain movie, so both loads go to the same player.
        auto next = file("next", c.type == PLFile::typeClip ? PLFile::typeMovie : c.type);
        fp->loadFile(slow);
        rt->run();
        // Held here because the player's load in progress becomes the next one, while the old
        // one's state is still checked.
        const auto slowLoad = p.loadInProgress();
        ASSERT_NE(slowLoad, nullptr);
        fp->loadFile(next);
        // The two advances bracket the deadline: for a movie the clock stands at 19.5 s, then at
        // 20.5 s.
        rt->advance(c.budget - 0.5);
        EXPECT_EQ(p.loads.size(), 1u) << "still inside its budget";
        EXPECT_FALSE(slowLoad->disposed());
        rt->advance(1.0);
        ASSERT_EQ(p.loads.size(), 2u);
        EXPECT_EQ(p.loads[1], next);
        EXPECT_TRUE(slowLoad->disposed());
        EXPECT_EQ(slowLoad->outcome(), LoadOutcome::cancelled);   // the player cancelled it for the next one
        EXPECT_EQ(distress, c.distressNoted);
        // autoOutcome is still notFinished, so the successor has to be finished by hand before the
        // eject can empty the layer for the next row.
        p.reportLoadOutcome(LoadOutcome::loaded);
        rt->run();
        EXPECT_FALSE(isDelegateOf(slow));
        EXPECT_EQ(fp->settledFile(), next);
        fp->eject();
        rt->run();
    }
}

TEST_F(Pipeline, BudgetExpiryAloneLetsTheLoadFinishAndTheNextTriggerSupersedesAtOnce)
{
    auto& movie = player(MediaSourceType::movie);
    movie.autoOutcome = LoadOutcome::notFinished;
    auto slow = file("slow.mov", PLFile::typeMovie);
    fp->loadFile(slow);
    // Running out of budget doesn't cancel a load by itself; that takes a waiting trigger.
    rt->advance(25.0);   // past the 20 s budget with nothing waiting
    const auto slowLoad = movie.loadInProgress();
    ASSERT_NE(slowLoad, nullptr);
    EXPECT_FALSE(slowLoad->disposed());

    auto next = file("next.mov", PLFile::typeMovie);
    fp->loadFile(next);
    // No time is advanced: the load is already 25 s old against a budget of 20 s, so the new
    // trigger supersedes it right away.
    rt->run();
    EXPECT_TRUE(slowLoad->disposed());
    ASSERT_EQ(movie.loads.size(), 2u);
    EXPECT_EQ(movie.loads[1], next);
}

TEST_F(Pipeline, TheLastPictureIsHeldAcrossTheGapButNotAfterTheUsersEject)
{
    auto& movie = player(MediaSourceType::movie);
    fp->loadFile(file("a.mov", PLFile::typeMovie));
    rt->run();
    // This frame leaves a texture held in the player, which the gap below depends on.
    const auto first = fp->allocAndRenderFrameInCommandBuffer(nullptr);
    ASSERT_TRUE(first && first->texture());
    EXPECT_EQ(delegate->firstFrames, 1);

    movie.autoOutcome = LoadOutcome::notFinished;
    movie.newFrames = false;   // the next movie has no frame yet
    fp->loadFile(file("b.mov", PLFile::typeMovie));
    rt->run();
    // b.mov is still loading and has no frame, so the picture has to be the texture held from
    // a.mov.
    const auto gap = fp->allocAndRenderFrameInCommandBuffer(nullptr);
    ASSERT_TRUE(gap);
    EXPECT_EQ(gap->texture(), first->texture());

    fp->ejectButtonUsed();
    // Checked before the runtime runs: the button has to blank the output at once, not when the
    // queued teardown gets its turn.
    EXPECT_EQ(fp->allocAndRenderFrameInCommandBuffer(nullptr), nullptr);
    rt->run();
    EXPECT_EQ(fp->allocAndRenderFrameInCommandBuffer(nullptr), nullptr);
    // The report names no file because b.mov never finished loading.
    EXPECT_EQ(delegate->calls.last(), QStringLiteral("userEjected:-"));
}

TEST_F(Pipeline, PacedKindsRepeatTheHeldTextureWithoutAskingThePlayer)
{
    auto& img = player(MediaSourceType::image);
    fp->loadFile(file("a.png", PLFile::typeImage));
    rt->run();
    // At 0.001 frames per second the next frame is due after 1000 s, so the passes below fall
    // inside one interval.
    fp->setPlayerFPS(0.001);   // after the first frame the next one is far away
    const auto first = fp->allocAndRenderFrameInCommandBuffer(nullptr);
    const int asked = img.renders;
    for (int i = 0; i < 3; ++i) {
        const auto again = fp->allocAndRenderFrameInCommandBuffer(nullptr);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->texture(), first ? first->texture() : nullptr);
    }
    // Three passes may cost one more request at most; the rest must be served from the held
    // texture.
    EXPECT_LE(img.renders, asked + 1);

    auto& movie = player(MediaSourceType::movie);
    fp->loadFile(file("m.mov", PLFile::typeMovie));
    rt->run();
    const int movieAsked = movie.renders;
    for (int i = 0; i < 3; ++i)
        fp->allocAndRenderFrameInCommandBuffer(nullptr);
    // The same three passes give three requests here, because the throttler isn't consulted for
    // movies.
    EXPECT_EQ(movie.renders, movieAsked + 3);   // movies are asked every pass
}

TEST_F(Pipeline, AdmissionHoldParksTheNewestTriggerAndLogsOncePerHold)
{
    auto playing = file("playing.mov", PLFile::typeMovie);
    fp->loadFile(playing);
    rt->run();
    auto& movie = player(MediaSourceType::movie);
    // A baseline, since loading the first movie may already have counted as an eject.
    const int ejects = movie.ejects;

    PLLogCapture log;
    admissionHeld = true;
    auto a = file("a.mov", PLFile::typeMovie);
    auto b = file("b.mov", PLFile::typeMovie);
    fp->loadFile(a);
    // The hold lasts 1.2 s in all with two triggers inside it, and still logs a single line.
    rt->advance(0.2);
    fp->loadFile(b);
    rt->advance(1.0);
    EXPECT_EQ(movie.loads.size(), 1u);
    EXPECT_EQ(movie.ejects, ejects) << "the playing clip keeps playing";
    EXPECT_EQ(movie.current, playing);
    EXPECT_TRUE(fp->busy());
    // b.mov has replaced a.mov as the parked trigger, so a.mov is never loaded.
    EXPECT_EQ(fp->settledFile(), b);
    EXPECT_EQ(log.count("holding trigger admission"), 1);

    admissionHeld = false;
    // Clearing the flag triggers nothing by itself; the player has to notice within 0.2 s that
    // admission is open again.
    rt->advance(0.2);
    ASSERT_EQ(movie.loads.size(), 2u);
    EXPECT_EQ(movie.loads[1], b);
    EXPECT_EQ(log.count("engine distress cleared: trigger admission resumed"), 1);
    EXPECT_FALSE(isDelegateOf(playing));
}

TEST_F(Pipeline, MissingAndUnplayableFilesEmptyTheLayer)
{
    const struct {
        const char* name;
        qint64 type;
        qint64 status;
        qint64 installedKind;   // 0: the layer ends up empty
        bool hearsOfIt;         // an empty layer stays the file's delegate: a missing file plays once found
    } cases[] = {
        {"gone.mov", PLFile::typeMovie, PLFile::statusMissing, MediaSourceType::none, true},
        {"ndi", 43, PLFile::statusMissing, MediaSourceType::receiver, true},   // live sources count as online
        {"odd", 29, PLFile::statusLoaded, MediaSourceType::none, false},       // no kind plays it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with an image playing, so an empty layer at the end proves that the
        // outgoing file was taken down even though nothing replaced it.
        fp->loadFile(file("before.png", PLFile::typeImage));
        rt->run();
        auto f = file(c.name, c.type, c.status);
        fp->loadFile(f);
        rt->run();
        EXPECT_EQ(fp->currentMediaSourceType(), c.installedKind);
        EXPECT_FALSE(fp->busy());
        if (c.installedKind == MediaSourceType::none) {
            EXPECT_EQ(fp->settledFile(), nullptr);
            EXPECT_EQ(fp->currentSource(), nullptr);
            // The missing movie keeps the player registered; the file that no kind plays does not.
            EXPECT_EQ(isDelegateOf(f), c.hearsOfIt);
        } else {
            EXPECT_EQ(player(c.installedKind).current, f);
            EXPECT_EQ(fp->settledFile(), f);
        }
        // Ends the missing file's registration and empties the layer for the next row.
        fp->eject();
        rt->run();
        if (c.installedKind == MediaSourceType::none)
            EXPECT_FALSE(isDelegateOf(f)) << "an eject ends the wait";
    }
}

TEST_F(Pipeline, EjectWhileLoadingDropsTheLoadAndIgnoresItsLateReport)
{
    auto& img = player(MediaSourceType::image);
    img.autoOutcome = LoadOutcome::notFinished;
    auto a = file("a.png", PLFile::typeImage);
    fp->loadFile(a);
    rt->run();
    // Kept so that the report below can be made for this very load after the eject has dropped it.
    const auto load = img.loadInProgress();
    ASSERT_NE(load, nullptr);
    // Drops the callbacks of the trigger itself, so the comparison below sees the eject alone.
    delegate->calls.clear();

    fp->eject();
    rt->run();
    EXPECT_TRUE(load->disposed());
    EXPECT_FALSE(fp->busy());
    EXPECT_EQ(fp->settledFile(), nullptr);
    EXPECT_EQ(fp->currentMediaSourceType(), MediaSourceType::none);
    // Both carry a null file because a.png was never installed, and eject() gives no userEjected,
    // unlike the eject button.
    EXPECT_EQ(delegate->calls, (QStringList{"willEject:-", "didEject:-"}));

    // The report comes for a load that is already disposed; it must neither settle a.png nor
    // register the player with it again.
    img.reportLoadOutcome(LoadOutcome::loaded, load);
    rt->run();
    EXPECT_EQ(fp->settledFile(), nullptr);
    EXPECT_FALSE(isDelegateOf(a));
}

TEST_F(Pipeline, RestoreClaimDefersEjectsAndRefusesASecondRestore)
{
    auto restored = file("restored.png", PLFile::typeImage);
    auto late = file("late.png", PLFile::typeImage);
    auto& img = player(MediaSourceType::image);
    PLLogCapture log;
    bool hooked = false;
    img.autoOutcome = LoadOutcome::loaded;
    // While the restore runs inline, other threads trigger, eject and restore again.
    struct During : RecordingDelegate {
        std::function<void()> atWillLoad;
        void filePlayerWillLoadFile(FilePlayer* p, const std::shared_ptr<PLFile>& f) override
        {
            RecordingDelegate::filePlayerWillLoadFile(p, f);
            // Emptied before it is called, so a willLoad arriving from inside the hook can't start
            // it a second time.
            if (atWillLoad)
                std::exchange(atWillLoad, nullptr)();
        }
    };
    auto during = std::make_shared<During>();
    // Runs from willLoad in the middle of the restore, so everything in it happens while the claim
    // is held.
    during->atWillLoad = [&] {
        hooked = true;
        EXPECT_TRUE(fp->busy());
        fp->loadFile(late);
        fp->eject();
        rt->run();   // the trigger queue does its part while the claim is held
        // Still zero: the restored file hasn't reached its player yet, and the trigger for
        // late.png is held back by the claim.
        EXPECT_EQ(img.loads.size(), 0u);
        fp->loadFiles({late});   // a second restore: refused
    };
    fp->setDelegate(during);
    // The restore runs inline: its load is complete when the call returns, which is why the hook
    // and the load are checked before the next run().
    fp->loadFiles({restored});
    ASSERT_TRUE(hooked);
    EXPECT_EQ(log.count("restore claim was already held"), 1);
    // Neither the trigger nor the refused restore of late.png has loaded anything, and the eject
    // is still pending.
    ASSERT_EQ(img.loads.size(), 1u);
    EXPECT_EQ(img.loads[0], restored);
    rt->run();
    // The deferred eject ran after the release and discarded the parked trigger.
    EXPECT_EQ(img.loads.size(), 1u);
    EXPECT_EQ(fp->settledFile(), nullptr);
    EXPECT_EQ(fp->currentMediaSourceType(), MediaSourceType::none);
    EXPECT_FALSE(fp->busy());
}

TEST_F(Pipeline, DeletingDuringALoadLetsGoOfEveryFile)
{
    auto& img = player(MediaSourceType::image);
    auto playing = file("playing.png", PLFile::typeImage);
    fp->loadFile(playing);
    rt->run();
    img.autoOutcome = LoadOutcome::notFinished;
    auto loading = file("loading.png", PLFile::typeImage);
    auto parked = file("parked.png", PLFile::typeImage);
    // By the time of the deletion one file has played, one is loading and one is parked, so each
    // way of holding on to a file is covered.
    fp->loadFile(loading);
    rt->run();
    fp->loadFile(parked);
    rt->run();
    const auto load = img.loadInProgress();
    ASSERT_NE(load, nullptr);

    fp->prepareToBeDeleted();
    rt->run();
    EXPECT_TRUE(load->disposed());
    EXPECT_EQ(load->outcome(), LoadOutcome::cancelled);
    EXPECT_FALSE(isDelegateOf(playing));
    EXPECT_FALSE(isDelegateOf(loading));
    EXPECT_FALSE(isDelegateOf(parked));
    // A trigger after deletion must be ignored; the 60 s match the longest load budget tested
    // above, so a delayed start would show.
    fp->loadFile(parked);
    rt->advance(60);
    // playing.png and loading.png; parked.png was never handed to the player, neither before nor
    // after the deletion.
    EXPECT_EQ(img.loads.size(), 2u);
    EXPECT_FALSE(fp->busy());
}

TEST_F(Pipeline, AClipAlreadyTornDownIsNotTornDownAgain)
{
    auto a = file("a.png", PLFile::typeImage);
    auto b = file("b.png", PLFile::typeImage);
    fp->loadFile(a);
    rt->run();
    // Cleared after a.png has loaded, so the count below covers its teardown alone.
    delegate->calls.clear();
    PLLogCapture log;
    // The eject's teardown of a is queued first; b's install then finds a gone.
    fp->eject();
    // Triggered before the eject has run, so both requests are queued while a.png is still the
    // current clip.
    fp->loadFile(b);
    rt->run();
    EXPECT_TRUE(log.has("*** stale clip /nowhere/a.png already torn down- load installs with no outgoing clip"));
    // The eject and the load of b.png both have a.png as their outgoing clip, yet the delegate
    // hears of its eject once.
    EXPECT_EQ(delegate->calls.count("willEject:a.png"), 1);
    EXPECT_EQ(fp->settledFile(), b);
    EXPECT_EQ(player(MediaSourceType::image).current, b);
}

TEST_F(Pipeline, SourceKindsFollowTheMediaTypeAndStyle)
{
    // Builds the nested attributes in which a file names its style: the control's key, then "PUB",
    // then the selected item's name.
    const auto style = [](const char* key, const char* name) {
        return std::optional<QVariantMap>(QVariantMap{
            {QLatin1String(key), QVariantMap{{"PUB", QVariantMap{{"selectedItemName", QLatin1String(name)}}}}}});
    };
    // The extension of the style's name can change the kind, whatever its case: "Glow.QTZ" moves
    // an image to quartzComposer. The media type matters too: a .vuo style moves text to vuo but
    // leaves an image with the image player.
    const struct {
        qint64 type;
        std::optional<QVariantMap> attributes;
        qint64 kind;
    } cases[] = {
        {PLFile::typeMovie, std::nullopt, MediaSourceType::movie},
        {PLFile::typeGIF, std::nullopt, MediaSourceType::movie},
        {PLFile::typePDF, std::nullopt, MediaSourceType::movie},
        {PLFile::typeImage, std::nullopt, MediaSourceType::image},
        {PLFile::typeImage, style("IMGStyleControl", "Glow.QTZ"), MediaSourceType::quartzComposer},
        {PLFile::typeImage, style("IMGStyleControl", "Glow.vuo"), MediaSourceType::image},
        {PLFile::typeText, std::nullopt, MediaSourceType::quartzComposer},
        {PLFile::typeText, style("TXTStyleControl", "Scroll.vuo"), MediaSourceType::vuo},
        {PLFile::typeText, style("TXTStyleControl", "Comp.tox"), MediaSourceType::touchDesigner},
        {PLFile::typeText, style("TXTStyleControl", "Plain.qtz"), MediaSourceType::quartzComposer},
        {43, std::nullopt, MediaSourceType::receiver},
        {8, std::nullopt, MediaSourceType::coreImage},
        {34, std::nullopt, MediaSourceType::isf},
        {37, std::nullopt, MediaSourceType::vuo},
        {45, std::nullopt, MediaSourceType::touchDesigner},
        {29, std::nullopt, MediaSourceType::none},
    };
    // A static function of the file and its attributes, so no load is started and the runtime
    // needn't run.
    for (const auto& c : cases)
        EXPECT_EQ(FilePlayer::sourceTypeForFile(file("f", c.type), c.attributes), c.kind) << c.type;
}

TEST_F(Pipeline, SizesAreLimitedAndEveryLimitIsReported)
{
    struct SizeDelegate : FilePlayerDelegate {
        void filePlayerSizeChanged(FilePlayer*, const QSizeF&, const QSizeF& n) override { reported.push_back(n); }
        std::vector<QSizeF> reported;
    };
    auto d = std::make_shared<SizeDelegate>();
    fp->setDelegate(d);
    const double limit = Canvas::max2DTextureSize();
    // The width is cut to the limit, so the delegate hears of limit by 20 and not of the size
    // asked for.
    fp->setPlayerSize({1e9, 20});
    fp->setPlayerSize({1e9, 20});   // stored size unchanged, but limited again: reported again
    // A NaN width counts as limited too: it is reported, and as the limit, never as NaN.
    fp->setPlayerSize({std::nan(""), 20});
    fp->setPlayerSize({limit, 20});   // nothing new
    // The first three calls were limited and reported; the fourth asks for exactly the size
    // already stored and stays silent.
    ASSERT_EQ(d->reported.size(), 3u);
    EXPECT_EQ(d->reported.back(), QSizeF(limit, 20));
    // With a limit of 16384 the string would be "{16384, 20}".
    EXPECT_EQ(fp->playerSizeString(), QStringLiteral("{%1, 20}").arg(limit));
}
