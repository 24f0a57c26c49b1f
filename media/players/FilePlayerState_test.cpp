// What a file player saves, how it shows a selection of files, what it answers the media library
// as a file delegate, and how its source menu searches.
#include "media/players/FilePlayer.h"
#include "media/players/MediaPlayerAudioController.h"

#include "media/library/PLFile.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLFileManager.h"
#include "media/players/tests/ManualFilePlayerRuntime.h"
#include "platform/testing/PLLogCapture.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>

namespace {

class SnapshotPlayer : public FakeMediaPlayer {
public:
    using FakeMediaPlayer::FakeMediaPlayer;
    QVariantMap createSnapshot() const override { return {{"kind", sourceType()}}; }
    void loadSnapshot(const QVariantMap& s) override { restored = s; }
    QVariantMap restored;
};

class LoadedCalls : public FilePlayerDelegate {
public:
    void filePlayerLoadedNewFile(FilePlayer*, const std::shared_ptr<PLFile>& f) override
    {
        loaded << (f ? f->fileName() : QStringLiteral("-"));
    }
    QStringList loaded;
};

struct State : ::testing::Test {
    void SetUp() override
    {
        FilePlayerSetup setup;
        setup.runtime = rt;
        setup.gate.admissionHeld = [] { return false; };
        setup.gate.noteDistress = [] {};
        setup.makePlayer = [this](qint64 kind) -> std::shared_ptr<MediaPlayer> {
            auto p = std::make_shared<SnapshotPlayer>(kind);
            players[kind] = p;
            return p;
        };
        fp = FilePlayer::create(setup);
        fp->setDelegate(delegate);
    }
    void TearDown() override
    {
        fp->prepareToBeDeleted();
        rt->run();
    }
    static std::shared_ptr<PLFile> file(const QString& path, qint64 type, const char* name = "f")
    {
        auto f = std::make_shared<PLFile>();
        f->setFilePath(path);
        f->setFileName(QLatin1String(name));
        f->setType(type);
        f->setStatus(PLFile::statusLoaded);
        return f;
    }
    static std::shared_ptr<PLFile> clipOf(const std::shared_ptr<PLFile>& media, const char* name)
    {
        auto c = std::make_shared<PLFileClip>();
        c->setMediaFile(media);
        c->setFilePath(QStringLiteral("/clips/%1").arg(QLatin1String(name)));
        c->setFileName(QLatin1String(name));
        c->setStatus(PLFile::statusLoaded);
        return c;
    }

    std::shared_ptr<ManualFilePlayerRuntime> rt = std::make_shared<ManualFilePlayerRuntime>();
    std::map<qint64, std::shared_ptr<SnapshotPlayer>> players;
    std::shared_ptr<FilePlayer> fp;
    std::shared_ptr<LoadedCalls> delegate = std::make_shared<LoadedCalls>();
};

} // namespace

TEST_F(State, SnapshotKeysFollowTheCurrentKind)
{
    const struct {
        qint64 type;
        bool currentSource;   // a player other than the movie player is current
    } cases[] = {{PLFile::typeMovie, false}, {34 /* ISF generator */, true}};
    for (const auto& c : cases) {
        auto f = file(QStringLiteral("/media/thing%1").arg(c.type), c.type);
        fp->loadFile(f);
        rt->run();
        const QVariantMap snap = fp->createSnapshot();
        // The movie player's dictionary also carries the audio stage's keys, for older readers.
        QVariantMap movie = snap.value("srcAVF").toMap();
        const QVariantMap stage = snap.value("audioController").toMap();
        for (auto it = stage.cbegin(); it != stage.cend(); ++it) {
            EXPECT_TRUE(MediaPlayerAudioController::snapshotKeys().contains(it.key())) << qPrintable(it.key());
            EXPECT_EQ(movie.take(it.key()), it.value()) << qPrintable(it.key());
        }
        EXPECT_EQ(movie, (QVariantMap{{"kind", MediaSourceType::movie}})) << c.type;
        EXPECT_EQ(snap.value("srcReceiver").toMap(), (QVariantMap{{"kind", MediaSourceType::receiver}})) << c.type;
        EXPECT_EQ(snap.contains("currentSource"), c.currentSource) << c.type;
        if (c.currentSource) {
            EXPECT_EQ(snap.value("currentSource").toMap(), (QVariantMap{{"kind", MediaSourceType::isf}}));
        }
        EXPECT_EQ(snap.value("path").toString(), f->filePath());
        EXPECT_EQ(snap.value("type").toLongLong(), c.type);
        EXPECT_FALSE(snap.contains("lPaths"));
        EXPECT_FALSE(snap.contains("TXTString"));
    }
}

TEST_F(State, RestoringAppliesTheMovieAndReceiverPartsAndEjectsToBlackWithoutAPath)
{
    fp->loadFile(file("/media/a.mov", PLFile::typeMovie, "a"));
    rt->run();
    auto& receiver = *players.at(MediaSourceType::receiver);
    fp->loadSnapshot({{"srcQT", QVariantMap{{"old", 1}}}, {"srcReceiver", QVariantMap{{"r", 2}}}});
    rt->run();
    EXPECT_EQ(players.at(MediaSourceType::movie)->restored, (QVariantMap{{"old", 1}})) << "older snapshots name it srcQT";
    EXPECT_EQ(receiver.restored, (QVariantMap{{"r", 2}}));
    EXPECT_FALSE(receiver.clipBeingTornDown());
    EXPECT_EQ(fp->settledFile(), nullptr);
    EXPECT_EQ(fp->currentMediaSourceType(), MediaSourceType::none);
    EXPECT_FALSE(fp->busy());
}

TEST_F(State, ASelectionIsShownOnlyWhenItNamesOneThing)
{
    auto movie = file("/media/m.mov", PLFile::typeMovie, "m");
    auto other = file("/media/n.mov", PLFile::typeMovie, "n");
    auto image = file("/media/i.png", PLFile::typeImage, "i");
    auto textA = file("/media/a.txt", PLFile::typeText, "a.txt");
    auto textB = file("/media/b.txt", PLFile::typeText, "b.txt");
    const struct {
        const char* name;
        PLFileArray files;
        QString settled;      // empty: the layer is empty
        qint64 kind;
        bool toldNil;
    } cases[] = {
        {"two clips of one movie", {clipOf(movie, "c1"), clipOf(movie, "c2")}, "c1", MediaSourceType::movie, false},
        {"a movie and an image", {movie, image}, QString(), MediaSourceType::none, true},
        {"two texts", {textA, textB}, "a.txt", MediaSourceType::quartzComposer, false},
        {"two movies", {movie, other}, QString(), MediaSourceType::movie, true},
        {"one image", {image}, "i", MediaSourceType::image, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->loaded.clear();
        fp->loadFiles(c.files);
        rt->run();
        const auto settled = fp->settledFile();
        EXPECT_EQ(settled ? settled->fileName() : QString(), c.settled);
        EXPECT_EQ(fp->currentMediaSourceType(), c.kind);
        EXPECT_EQ(delegate->loaded.contains("-"), c.toldNil);
        fp->loadFiles({});
        rt->run();
        EXPECT_EQ(fp->settledFile(), nullptr);
    }
}

TEST_F(State, TheLibraryHearsWhatIsInUseAndAReturningFileIsRetriggered)
{
    auto live = file("/live/cam", 5, "cam");
    auto a = file("/media/a.mov", PLFile::typeMovie, "a");
    auto unrelated = file("/media/b.mov", PLFile::typeMovie, "b");
    fp->loadFile(a);
    rt->run();
    EXPECT_EQ(fp->statusForFile(a.get()), PLFile::statusLoaded);
    EXPECT_EQ(fp->statusForFile(unrelated.get()), PLFile::statusIdle);
    fp->loadFile(live);
    rt->run();
    EXPECT_EQ(fp->statusForFile(live.get()), PLFile::statusCached);

    // Goes missing while it plays, then returns: triggered again on the report after it is back.
    // The reports are the test's own: the library's watcher must not add one of its own, and a
    // mark left while registering found the made-up path missing is spent first.
    PLFileManager::defaultManager()->stopWatchingFile(live.get());
    PLFileManager::defaultManager()->drainLoadingQueuesWithTimeout(10);   // the library's own load reports too
    QCoreApplication::processEvents();
    rt->run();
    live->setStatus(PLFile::statusLoaded);
    fp->fileDidChange(live.get());
    rt->run();
    auto& receiver = *players.at(MediaSourceType::receiver);
    const size_t loads = receiver.loads.size();
    live->setStatus(PLFile::statusMissing);
    fp->fileDidChange(live.get());
    rt->run();
    fp->fileDidChange(live.get());
    rt->run();
    EXPECT_EQ(receiver.loads.size(), loads) << "not while it is missing";
    live->setStatus(PLFile::statusLoaded);
    fp->fileDidChange(live.get());
    rt->run();
    EXPECT_EQ(receiver.loads.size(), loads + 1);

    // Deleting the current file ejects; the library no longer hears of it.
    fp->fileWillBeDeleted(live.get());
    rt->run();
    EXPECT_EQ(fp->settledFile(), nullptr);
    EXPECT_EQ(fp->statusForFile(live.get()), PLFile::statusIdle);
    EXPECT_EQ(fp->fileDelegateDisplayName(a.get()), QString()) << "not in layer mode";
}

TEST_F(State, AClipFoundMissingPlaysOnceItsMediaIsBackUnlessTheLayerMovedOn)
{
    enum Between { nothing, eject, otherFile };
    for (const Between between : {nothing, eject, otherFile}) {
        auto media = file(QStringLiteral("/media/gone%1.mov").arg(between), PLFile::typeMovie, "gone");
        // Missing before the clip takes it: a loaded media would be queued for unloading, and the
        // library's unloading thread would overwrite the status set here.
        media->setStatus(PLFile::statusMissing);
        auto clip = clipOf(media, "gone");
        auto other = file(QStringLiteral("/media/other%1.mov").arg(between), PLFile::typeMovie, "other");
        fp->loadFile(clip);
        // The library reports on the missing media while the clip's load is in flight: the player
        // hears of the clip, its outcome is not taken yet.
        while (clip->delegateCount() == 0 && rt->runOne()) {
        }
        ASSERT_EQ(fp->settledFile(), clip) << between;
        media->notifyDelegatesFileDidChange();
        rt->run();
        EXPECT_EQ(fp->settledFile(), nullptr) << between;
        if (between == eject)
            fp->eject();
        else if (between == otherFile)
            fp->loadFile(other);
        rt->run();
        auto& movie = *players.at(MediaSourceType::movie);
        const size_t loads = movie.loads.size();
        // Relinked: the clip gets its media where it was found, and tells its delegates.
        const auto found = file(QStringLiteral("/found/gone%1.mov").arg(between), PLFile::typeMovie, "gone");
        std::static_pointer_cast<PLFileClip>(clip)->setMediaFile(found);
        rt->run();
        // Later reports on the found media (its load or unload done) leave the clip playing.
        found->notifyDelegatesFileWasLoaded();
        found->notifyDelegatesFileDidChange();
        rt->run();
        EXPECT_EQ(fp->settledFile(), between == nothing ? clip : between == otherFile ? other : nullptr) << between;
        EXPECT_EQ(movie.loads.size(), loads + (between == nothing ? 1 : 0)) << between;
        fp->eject();
        rt->run();
    }
}

TEST_F(State, DeletingTheLoadInFlightsFileNeitherEjectsNorDrops)
{
    auto& movie = *players.at(MediaSourceType::movie);
    movie.autoOutcome = LoadOutcome::notFinished;
    auto a = file("/media/a.mov", PLFile::typeMovie, "a");
    fp->loadFile(a);
    rt->run();
    fp->fileWillBeDeleted(a.get());
    rt->run();
    EXPECT_EQ(fp->settledFile(), a);
    EXPECT_TRUE(fp->busy());
    movie.reportLoadOutcome(LoadOutcome::loaded);
    rt->run();
    EXPECT_EQ(fp->settledFile(), a);
    EXPECT_FALSE(fp->busy());
}

TEST(SourceMenu, FuzzyMatchesSortBestFirst)
{
    const struct {
        const char* title;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"Color Bars", "cb", true},
        {"Color Bars", "bars", true},
        {"Color Bars", "xyz", false},
        {"Color Bars", "srab", false},   // in order only
        {"Gradient", "GRAD", true},      // case does not matter
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilePlayer::fuzzyMatchScore(c.title, c.pattern).has_value(), c.matches) << c.title << " / " << c.pattern;
    // A prefix beats a scattered match; word starts beat letters inside words.
    EXPECT_GT(*FilePlayer::fuzzyMatchScore("Bars", "bar"), *FilePlayer::fuzzyMatchScore("Color Bars", "bar"));
    EXPECT_GT(*FilePlayer::fuzzyMatchScore("Color Bars", "cb"), *FilePlayer::fuzzyMatchScore("Cab", "cb"));
}

TEST_F(State, SearchingTheMenuKeepsOnlyMatchesBestFirstAndEmptyTextRestoresIt)
{
    // The built-in folders may be empty here; the menu always has its search item and separator.
    const auto menu = fp->mediaPlayerMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_GE(menu->numberOfItems(), 2);
    EXPECT_TRUE(menu->itemAtIndex(0)->isSearchItem());
    EXPECT_TRUE(menu->itemAtIndex(1)->isSeparatorItem());
    for (const char* title : {"Cab", "Color Bars", "Bars"})
        menu->addItem(PLMenuItemRep::createWithTitle(QLatin1String(title), QStringLiteral("/src/%1").arg(QLatin1String(title))));
    // Only the added items count: the built-in generators may match too.
    const QStringList added{"Cab", "Color Bars", "Bars"};
    QStringList found;
    for (const auto& item : fp->searchMediaPlayerMenu("ba"))
        if (added.contains(item->title()))
            found << item->title();
    EXPECT_EQ(found, (QStringList{"Bars", "Color Bars"}));   // "Cab" has no "a" after its "b"
    const auto all = fp->searchMediaPlayerMenu(QString());
    EXPECT_GE(all.size(), 3);
    for (const auto& item : all)
        EXPECT_FALSE(item->isSearchItem() || item->isSeparatorItem());
}

TEST_F(State, APickThatNamesNoFileEmptiesTheLayer)
{
    fp->loadFile(file("/media/a.mov", PLFile::typeMovie, "a"));
    rt->run();
    fp->mediaPlayerMenuUsed(QStringLiteral("/no/such/source/anywhere.mov"));
    rt->run();
    // The file manager may make a node for any path; a missing one empties the layer.
    EXPECT_EQ(fp->settledFile() ? fp->settledFile()->status() : PLFile::statusMissing, PLFile::statusMissing);
    EXPECT_EQ(fp->selectedMenuPath(), QString());
}
