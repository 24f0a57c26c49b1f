/*
 * Drives a file player through its public calls and checks what settles, what its delegates hear
 * and what a snapshot carries. Triggers return before the work is done, so a test triggers, waits
 * in settle until the player is idle on the expected file, then waits in callsReach before
 * comparing the recorded calls. The fixture gives each of its tests a new player, recording
 * delegate and temporary folder, and tears the player down afterwards. The last two tests do
 * without it: one works on an audio stage alone, the other releases a player without teardown.
 */
#include "media/players/FilePlayer.h"

#include "app/canvas/Canvas.h"
#include "media/library/PLFile.h"
#include "media/players/PLGeneratedPictureFile.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// Writes down every call, in order, as "call:file name".
class RecordingDelegate : public FilePlayerDelegate {
public:
    // Size and rate changes go into lists of their own, so the exact comparisons of calls are not
    // disturbed by them.
    void filePlayerSizeChanged(FilePlayer*, const QSizeF& oldSize, const QSizeF& newSize) override
    {
        sizes.append({oldSize, newSize});
    }
    void filePlayerFpsChanged(FilePlayer*, double oldFPS, double newFPS) override { rates.append({oldFPS, newFPS}); }
    void filePlayerWillLoadFile(FilePlayer*, const std::shared_ptr<PLFile>& f) override { log("willLoad", f); }
    // Only the pipeline's own report right after willLoad: the library may also report changes of
    // the settled file (loaded again) at times of its own choosing.
    void filePlayerLoadedNewFile(FilePlayer*, const std::shared_ptr<PLFile>& f) override
    {
        // A repeated report for "bars" finds "loaded:bars" as the last entry, not "willLoad:bars",
        // and is dropped, which keeps the exact lists and counts stable. A report with no file is
        // logged whatever came before.
        if (!f || (!calls.isEmpty() && calls.last() == QStringLiteral("willLoad:%1").arg(f->fileName())))
            log("loaded", f);
    }
    void filePlayerWillEjectFile(FilePlayer*, const std::shared_ptr<PLFile>& f) override { log("willEject", f); }
    void filePlayerDidEjectFile(FilePlayer*, const std::shared_ptr<PLFile>& f) override { log("didEject", f); }
    void filePlayerUserEjectedFile(FilePlayer*, const std::shared_ptr<PLFile>& f) override { log("userEjected", f); }

    // A null file is written as "-", so an eject of nothing reads "willEject:-".
    void log(const char* what, const std::shared_ptr<PLFile>& f)
    {
        calls << QStringLiteral("%1:%2").arg(QLatin1String(what), f ? f->fileName() : QStringLiteral("-"));
    }
    QStringList calls;
    QList<std::pair<QSizeF, QSizeF>> sizes;
    QList<std::pair<double, double>> rates;
};

struct PlayerFixture : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        player = FilePlayer::create();
        delegate = std::make_shared<RecordingDelegate>();
        player->setDelegate(delegate);
    }
    // Also runs after a test that has torn the player down itself, so prepareToBeDeleted has to
    // bear a second call.
    void TearDown() override { player->prepareToBeDeleted(); }

    // Writes a real PNG into the test's folder, so the load has something on disk to read. EXPECT
    // is used because the ASSERT macros return without a value, which a function with a result
    // cannot do.
    std::shared_ptr<PLFile> stillFile(const char* name, const QSize& size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(image.save(path, "PNG"));
        return fileAt(path, PLFile::typeImage, name);
    }
    static std::shared_ptr<PLFile> fileAt(const QString& path, qint64 type, const char* name)
    {
        auto file = std::make_shared<PLFile>();
        file->setFilePath(path);
        file->setFileName(QLatin1String(name));
        file->setType(type);
        return file;
    }
    // Triggers reach the pipeline asynchronously: wait until `file` is settled (or the player is
    // empty for null) and nothing is under way.
    bool settle(const std::shared_ptr<PLFile>& file = nullptr)
    {
        // The file alone is not enough: for null, a player that still has a source would pass as
        // empty. A state that already matches passes at once if no work has begun yet, which is
        // why a reload of the same file is awaited through callsReach instead.
        return PLWaitFor([&] {
            return player->settledFile() == file && !player->busy() && player->sourceLoadingCount() == 0
                && (file || !player->currentSource());
        });
    }
    // The delegate's calls arrive on the main thread after the pipeline settled.
    bool callsReach(int n) { return PLWaitFor([&] { return delegate->calls.size() >= n; }); }
    static std::shared_ptr<PLFile> generated(const char* name)
    {
        // Marked loaded, so that the library has nothing to load and report while a test runs.
        auto f = PLGeneratedPictureFile::create(PLGeneratedPictureFile::bars, Qt::white, QLatin1String(name));
        f->setStatus(PLFile::statusLoaded);
        return f;
    }

    // Declared before the player, so the folder is removed only after the fixture has let go of
    // its player.
    QTemporaryDir dir;
    std::shared_ptr<FilePlayer> player;
    std::shared_ptr<RecordingDelegate> delegate;
};

} // namespace

TEST_F(PlayerFixture, SizesAreClampedAndReportedOncePerChange)
{
    const double maxSide = Canvas::max2DTextureSize();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QSizeF given;
        QSizeF stored;
        bool reported;
    };
    // The cases build on each other: each starts from the size the one before it stored. After 1e9
    // has left maxSide x 20, infinity and NaN store that same size again and are still reported,
    // because what was given differs from what was kept. The last case gives exactly the stored
    // size and stays silent.
    const Case cases[] = {
        {{640, 360}, {640, 360}, true},
        {{640, 360}, {640, 360}, false},          // the same: no call
        {{0, -5}, {1, 1}, true},
        {{1e9, 20}, {maxSide, 20}, true},
        {{inf, 20}, {maxSide, 20}, true},         // limited again: the owner hears of it
        {{std::nan(""), 20}, {maxSide, 20}, true},
        {{maxSide, 20}, {maxSide, 20}, false},
    };
    // A running total, since the delegate's list is not cleared between cases: 1, 1, 2, 3, 4, 5,
    // 5.
    int reported = 0;
    for (const Case& c : cases) {
        player->setPlayerSize(c.given);
        EXPECT_EQ(player->playerSize(), c.stored) << c.given.width() << " x " << c.given.height();
        reported += c.reported;
        EXPECT_EQ(delegate->sizes.size(), reported) << c.given.width() << " x " << c.given.height();
    }
    ASSERT_FALSE(delegate->sizes.isEmpty());
    // The first report has 0 x 0 as its old size, which is what a new player starts with.
    EXPECT_EQ(delegate->sizes[0].first, QSizeF(0, 0));
    EXPECT_EQ(delegate->sizes.last().second, QSizeF(maxSide, 20));
}

TEST_F(PlayerFixture, RatesAreClampedAndNaNRefused)
{
    const struct {
        double given;
        double stored;
    } cases[] = {{60, 60}, {-1, 0}, {5000, 1000}, {std::nan(""), 1000}, {1000, 1000}};
    for (const auto& c : cases) {
        player->setPlayerFPS(c.given);
        EXPECT_EQ(player->playerFPS(), c.stored) << c.given;
    }
    // Five calls, three reports: 60, 0 and 1000 change the rate, NaN leaves 1000 standing and the
    // second 1000 is no change. Unlike a size, a rate of NaN is not turned into the upper limit
    // and reported.
    EXPECT_EQ(delegate->rates.size(), 3);
}

TEST_F(PlayerFixture, SnapshotRoundTripAndTolerantLoad)
{
    // Nothing settled: no file keys.
    QVariantMap snap = player->createSnapshot();
    EXPECT_FALSE(snap.contains("path"));
    EXPECT_FALSE(snap.contains("srcAVF")) << "no movie player until the movie kind joins";

    auto bars = generated("bars");
    player->loadFile(bars);
    ASSERT_TRUE(settle(bars));
    snap = player->createSnapshot();
    EXPECT_EQ(snap.value("path").toString(), bars->filePath());
    EXPECT_EQ(snap.value("type").toLongLong(), bars->type());
    EXPECT_TRUE(snap.contains("currentSource")) << "a player other than the movie player is current";
    EXPECT_TRUE(snap.contains("sourcesPopUpButton"));
    EXPECT_FALSE(snap.contains("lPaths"));
    EXPECT_FALSE(snap.contains("ejectButton"));

    // A snapshot without a path ejects to black; unknown keys change nothing.
    player->loadSnapshot({{"zzz", 1}});
    ASSERT_TRUE(settle());
    EXPECT_EQ(player->settledFile(), nullptr);
    // A missing key yields an invalid QVariant, so this checks that the path is absent and not
    // merely empty.
    EXPECT_EQ(player->createSnapshot().value("path"), QVariant());
}

TEST_F(PlayerFixture, TheAudioStageTravelsInTheSnapshot)
{
    auto stage = player->audioController();
    ASSERT_NE(stage, nullptr);
    stage->setVolume(0.25);
    const QVariantMap snap = player->createSnapshot();
    ASSERT_TRUE(snap.contains("audioController"));
    EXPECT_TRUE(snap.value("audioController").toMap().contains("volumeSlider"));

    // Back to full volume first, so that the 0.25 below can only have come from the snapshot.
    stage->setVolume(1.0);
    player->loadSnapshot(snap);
    ASSERT_TRUE(settle());
    EXPECT_DOUBLE_EQ(stage->appliedVolume(), 0.25);

    // Older snapshots kept the stage's keys in the movie player's dictionary ("srcQT" in turn
    // under "qtSourceController").
    const QVariantMap slider = snap.value("audioController").toMap().value("volumeSlider").toMap();
    // Both layouts carry the slider entry taken from the new snapshot, only nested differently.
    // Volume is reset in each round so the second cannot pass on the first one's result, and the
    // message names the layout by its single key.
    for (const QVariantMap& older : {QVariantMap{{"srcAVF", QVariantMap{{"volumeSlider", slider}}}},
                                     QVariantMap{{"srcQT", QVariantMap{{"qtSourceController", QVariantMap{{"volumeSlider", slider}}}}}}}) {
        stage->setVolume(1.0);
        player->loadSnapshot(older);
        ASSERT_TRUE(settle());
        EXPECT_DOUBLE_EQ(stage->appliedVolume(), 0.25) << older.firstKey().toStdString();
    }
}

TEST_F(PlayerFixture, AttributesReachSizeAndRate)
{
    EXPECT_TRUE(player->fileAttributes().isEmpty()) << "no player, no attributes";
    auto bars = generated("bars");
    player->loadFile(bars);
    ASSERT_TRUE(settle(bars));
    // Collected as a list and not a set, because the order of the descriptors is checked too.
    QStringList keys;
    for (const auto& d : player->fileAttributes())
        keys << d->attributeKey();
    // The generator player's own settings come first, as the player's sub-object.
    EXPECT_EQ(keys, (QStringList{"mediaPlayerKey", "playerSize", "fps"}));
    // A size travels as the text "{width, height}" and reads back in the same form. The key
    // "other" belongs to no descriptor, so setting it leaves nothing to read.
    player->loadAttributesFromDictionary({{"playerSize", QStringLiteral("{100, 50}")}, {"fps", 24}, {"other", 1}});
    EXPECT_EQ(player->valueForAttributeKey("playerSize").toString(), QStringLiteral("{100, 50}"));
    EXPECT_EQ(player->valueForAttributeKey("fps").toDouble(), 24.0);
    EXPECT_FALSE(player->valueForAttributeKey("other").isValid());
}

TEST_F(PlayerFixture, GeneratedPicturesLoadOnTheGeneratorKind)
{
    auto bars = generated("bars");
    player->loadFile(bars);
    ASSERT_TRUE(settle(bars));
    ASSERT_TRUE(callsReach(2));
    EXPECT_EQ(delegate->calls, (QStringList{"willLoad:bars", "loaded:bars"}));
    // Generated pictures report the coreImage kind, while a PNG from disk reports image, as the
    // view delegate test shows.
    EXPECT_EQ(player->currentMediaSourceType(), MediaSourceType::coreImage);
    // Pictures have no time.
    EXPECT_EQ(player->duration(), -1.0);
    EXPECT_EQ(player->normalizedAdjustedCurrentTime(), 0.0);
}

TEST_F(PlayerFixture, LoadOverASettledFileEjectsItFirst)
{
    auto a = generated("a");
    auto b = generated("b");
    player->loadFile(a);
    ASSERT_TRUE(settle(a));
    ASSERT_TRUE(callsReach(2));
    player->loadFile(b);
    ASSERT_TRUE(settle(b));
    // Two calls for the first load and four for the change. The old file has to be reported as
    // ejected before the new one is announced.
    ASSERT_TRUE(callsReach(6));
    EXPECT_EQ(delegate->calls, (QStringList{"willLoad:a", "loaded:a", "willEject:a", "didEject:a", "willLoad:b", "loaded:b"}));
    EXPECT_EQ(player->currentMediaSourceType(), MediaSourceType::coreImage);
}

TEST_F(PlayerFixture, SameFileWithoutRetriggerDoesNothing)
{
    auto a = generated("a");
    player->loadFile(a);
    // The second trigger names the file already asked for, with no retrigger, so it must add no
    // calls even if the first load is still under way.
    player->loadFile(a, false);
    ASSERT_TRUE(settle(a));
    ASSERT_TRUE(callsReach(2));
    // The condition is never true, so this waits its full 50 ms and gives an unwanted extra call
    // time to show up.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(delegate->calls, (QStringList{"willLoad:a", "loaded:a"}));
    // With the retrigger the same file goes through again and brings four more calls, 2 + 4 = 6.
    // Here settle would not do as a wait, since this file is the settled one already.
    player->loadFile(a, true);
    ASSERT_TRUE(callsReach(6));
    EXPECT_EQ(delegate->calls.size(), 6);
}

TEST_F(PlayerFixture, UnreadableFilesLeaveThePlayerEmpty)
{
    PLLogCapture log;
    // errLines is a running count, as the log is kept across the cases: the two missing files add
    // one line each, the unknown type adds none and leaves it at 2.
    const struct {
        const char* name;
        qint64 type;
        qint64 status;
        int errLines;   // logged so far, after this case
    } cases[] = {{"gone.png", PLFile::typeImage, PLFile::statusMissing, 1},
                 {"gone.mov", PLFile::typeMovie, PLFile::statusMissing, 2},
                 {"odd.thing", 29, PLFile::statusLoaded, 2}};   // installs as an empty layer
    for (const auto& c : cases) {
        // Cleared for each case, so a willLoad found below belongs to this file.
        delegate->calls.clear();
        auto f = fileAt(dir.filePath(QLatin1String(c.name)), c.type, c.name);
        f->setStatus(c.status);
        player->loadFile(f);
        // The player is empty before the load as well, so settle alone could pass too early. First
        // wait for a sign that this load was handled: the error line for a missing file, or
        // willLoad for the unknown type, which logs no error.
        ASSERT_TRUE(PLWaitFor([&] {
            return log.count("-[FilePlayer _finishedLoad:withOutcome:]") == c.errLines
                && (c.status == PLFile::statusMissing || delegate->calls.contains(QStringLiteral("willLoad:%1").arg(c.name)));
        })) << c.name;
        ASSERT_TRUE(settle());
        EXPECT_EQ(player->settledFile(), nullptr) << c.name;
        EXPECT_EQ(player->currentMediaSourceType(), MediaSourceType::none) << c.name;
        EXPECT_FALSE(delegate->calls.contains(QStringLiteral("loaded:%1").arg(c.name))) << c.name;
    }
    EXPECT_EQ(log.count("-[FilePlayer _finishedLoad:withOutcome:]"), 2) << "one line per missing file";
}

TEST_F(PlayerFixture, EjectAndUserEject)
{
    auto a = generated("a");
    player->loadFile(a);
    ASSERT_TRUE(settle(a));
    player->eject();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(callsReach(4));
    EXPECT_EQ(delegate->calls, (QStringList{"willLoad:a", "loaded:a", "willEject:a", "didEject:a"}));
    EXPECT_EQ(player->settledFile(), nullptr);

    // Cleared only after all four calls have arrived, because a late one would otherwise land in
    // the next list.
    delegate->calls.clear();
    player->loadFile(a);
    ASSERT_TRUE(settle(a));
    // An eject by the user ends in userEjected, which takes the place of didEject.
    player->ejectButtonUsed();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(callsReach(4));
    EXPECT_EQ(delegate->calls, (QStringList{"willLoad:a", "loaded:a", "willEject:a", "userEjected:a"}));

    // Nothing loaded: an eject to nothing still tells the owner, with no file; a null load is an eject.
    delegate->calls.clear();
    player->loadFile(nullptr);
    ASSERT_TRUE(callsReach(2));
    EXPECT_EQ(delegate->calls, (QStringList{"willEject:-", "didEject:-"}));
}

// The quit ejects every live player at once, on the calling thread; one already let go is
// skipped.
TEST_F(PlayerFixture, TheQuitEjectsEveryLivePlayerInline)
{
    // The fixture knows only its own player, so this one has to be awaited and torn down by hand.
    auto second = FilePlayer::create();
    auto gone = FilePlayer::create();
    const auto a = generated("a"), b = generated("b");
    player->loadFile(a);
    second->loadFile(b);
    ASSERT_TRUE(settle(a));
    ASSERT_TRUE(PLWaitFor([&] { return second->settledFile() == b && !second->busy(); }));
    gone->prepareToBeDeleted();
    gone.reset();
    // No wait follows: the ejects must be complete when this call returns, and the checks read the
    // result directly.
    FilePlayer::ejectAllForQuit();
    EXPECT_EQ(player->settledFile(), nullptr);
    EXPECT_EQ(second->settledFile(), nullptr);
    second->prepareToBeDeleted();
}

TEST_F(PlayerFixture, NothingHappensAfterTeardown)
{
    auto a = generated("a");
    player->prepareToBeDeleted();
    // Cleared after the teardown, so that only calls caused by the triggers below would count.
    delegate->calls.clear();
    player->loadFile(a);
    player->eject();
    EXPECT_FALSE(player->busy());
    PLWaitFor([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(delegate->calls.isEmpty());
    EXPECT_EQ(player->settledFile(), nullptr);
    EXPECT_EQ(player->allocAndRenderFrameInCommandBuffer(nullptr), nullptr);
    // Wholly empty, whereas a live player with nothing loaded still writes its audioController
    // entry.
    EXPECT_TRUE(player->createSnapshot().isEmpty());
}

// What a panel hears through the view delegate: kind changes, on the main thread, and nothing
// once the delegate is gone.
TEST_F(PlayerFixture, TheViewDelegateHearsKindChangesWhileItLives)
{
    // Notes the kind the player has when the call arrives, not the one that caused it, so the test
    // looks only at the last entry.
    struct Recorder : FilePlayerViewDelegate {
        void filePlayerSourceChanged(FilePlayer* p) override { kinds << p->currentMediaSourceType(); }
        QList<qint64> kinds;
    };
    auto view = std::make_shared<Recorder>();
    player->setViewDelegate(view);
    EXPECT_EQ(player->viewDelegate(), view);

    const auto still = stillFile("a.png", QSize(8, 8));
    player->loadFile(still);
    ASSERT_TRUE(settle(still));
    // The list must have an entry before last() may be read.
    ASSERT_TRUE(PLWaitFor([&] { return !view->kinds.isEmpty(); }));
    EXPECT_EQ(view->kinds.last(), MediaSourceType::image);
    player->eject();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(PLWaitFor([&] { return view->kinds.last() == MediaSourceType::none; }));

    // Watches the recorder without keeping it alive, so a strong reference held by the player
    // would show up after the reset.
    std::weak_ptr<Recorder> gone = view;
    view.reset();
    EXPECT_TRUE(gone.expired()) << "the player holds its view delegate weakly";
    EXPECT_EQ(player->viewDelegate(), nullptr);
    player->loadFile(still);
    ASSERT_TRUE(settle(still));
    QCoreApplication::processEvents();   // the kind change finds nobody to tell
}

TEST(MediaPlayerAudioController, LevelsAndVolumeAreCleaned)
{
    auto audio = MediaPlayerAudioController::create();
    EXPECT_EQ(audio->appliedVolume(), 1.0);
    // NaN must not get through: the applied volume is still 1.0. Values beyond the ends are
    // limited, 1.5 to 1.0 and -1 to 0.0.
    audio->setVolume(std::nan(""));
    EXPECT_EQ(audio->appliedVolume(), 1.0);
    audio->setVolume(1.5);
    EXPECT_EQ(audio->appliedVolume(), 1.0);
    audio->setVolume(-1);
    EXPECT_EQ(audio->appliedVolume(), 0.0);

    // Nothing played: zero levels and no channels.
    float outPost[3] = {9, 9, 9}, outPre[3] = {9, 9, 9};
    // The arrays start out filled with 9, so the zeros show that the call overwrites them even
    // when nothing has played.
    audio->readAudioLevelsPostFader(outPost, outPre);
    EXPECT_EQ(std::vector<float>(outPost, outPost + 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(std::vector<float>(outPre, outPre + 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(audio->meteredChannelCount(), 0u);
    // The second array is optional; null asks for the first one alone.
    audio->readAudioLevelsPostFader(outPost, nullptr);
    audio->prepareToBeDeleted();
}

TEST(FilePlayerTeardown, ReleasedWithoutTeardownSaysSo)
{
    PLLogCapture log;
    // Drops the test's reference without prepareToBeDeleted, so the teardown is left to the
    // release itself, which must log that.
    FilePlayer::create().reset();
    // Work queued at creation may hold the player a moment longer, so its last release can
    // come from another thread.
    EXPECT_TRUE(PLWaitFor([&] { return log.has("released without prepareToBeDeleted; tearing down from here"); }));
}
