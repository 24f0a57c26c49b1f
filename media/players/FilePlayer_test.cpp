#include "media/players/FilePlayer.h"

#include "app/canvas/Canvas.h"
#include "media/library/PLFile.h"
#include "media/players/PLGeneratedPictureFile.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// Writes down every call, in order, as "call:file name".
class RecordingDelegate : public FilePlayerDelegate {
public:
    void filePlayerSizeChanged(FilePlayer*, const QSizeF& oldSize, const QSizeF& newSize) override
    {
        sizes.append({oldSize, newSize});
    }
    void filePlayerFpsChanged(FilePlayer*, double oldFPS, double newFPS) override { rates.append({oldFPS, newFPS}); }
    void filePlayerWillLoadFile(FilePlayer*, const std::shared_ptr<PLFile>& f) override { log("willLoad", f); }
    void filePlayerLoadedNewFile(FilePlayer*, const std::shared_ptr<PLFile>& f) override { log("loaded", f); }
    void filePlayerWillEjectFile(FilePlayer*, const std::shared_ptr<PLFile>& f) override { log("willEject", f); }
    void filePlayerDidEjectFile(FilePlayer*, const std::shared_ptr<PLFile>& f) override { log("didEject", f); }
    void filePlayerUserEjectedFile(FilePlayer*, const std::shared_ptr<PLFile>& f) override { log("userEjected", f); }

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
    void TearDown() override { player->prepareToBeDeleted(); }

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
    bool settle() { return PLWaitFor([this] { return !player->busy(); }); }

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
    };
    const Case cases[] = {
        {{640, 360}, {640, 360}},
        {{640, 360}, {640, 360}},          // the same: no call
        {{0, -5}, {1, 1}},
        {{1e9, 20}, {maxSide, 20}},
        {{inf, 20}, {maxSide, 20}},        // refused: stays
        {{std::nan(""), 20}, {maxSide, 20}},
    };
    for (const Case& c : cases) {
        player->setPlayerSize(c.given);
        EXPECT_EQ(player->playerSize(), c.stored) << c.given.width() << " x " << c.given.height();
    }
    ASSERT_EQ(delegate->sizes.size(), 3);
    EXPECT_EQ(delegate->sizes[0].first, Canvas::canvasDefaultSize());
    EXPECT_EQ(delegate->sizes[2].second, QSizeF(maxSide, 20));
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
    EXPECT_EQ(delegate->rates.size(), 3);
}

TEST_F(PlayerFixture, SnapshotRoundTripAndTolerantLoad)
{
    player->setPlayerSize({320, 200});
    player->setPlayerFPS(12.5);
    const QVariantMap snap = player->createSnapshot();
    EXPECT_EQ(snap.value("playerSize").toString(), QStringLiteral("{320, 200}"));

    auto other = FilePlayer::create();
    other->loadSnapshot(snap);
    EXPECT_EQ(other->createSnapshot(), snap);

    // Wrong kinds and unknown keys change nothing.
    other->loadSnapshot({{"playerSize", 7}, {"fps", QStringLiteral("fast")}, {"zzz", 1}});
    EXPECT_EQ(other->createSnapshot(), snap);
    other->prepareToBeDeleted();
}

TEST_F(PlayerFixture, AttributesReachSizeAndRate)
{
    QStringList keys;
    for (const auto& d : player->fileAttributes())
        keys << d->attributeKey();
    EXPECT_EQ(keys, (QStringList{"playerSize", "fps"}));
    player->loadAttributesFromDictionary({{"playerSize", QStringLiteral("{100, 50}")}, {"fps", 24}, {"other", 1}});
    EXPECT_EQ(player->valueForAttributeKey("playerSize").toString(), QStringLiteral("{100, 50}"));
    EXPECT_EQ(player->valueForAttributeKey("fps").toDouble(), 24.0);
    EXPECT_FALSE(player->valueForAttributeKey("other").isValid());
}

TEST_F(PlayerFixture, StillLoadsAtItsOwnSize)
{
    auto file = stillFile("red.png", {64, 48});
    player->loadFile(file);
    EXPECT_TRUE(player->busy());
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->calls, (QStringList{"willLoad:red.png", "loaded:red.png"}));
    EXPECT_EQ(player->settledFile(), file);
    EXPECT_EQ(player->currentMediaSourceType(), MediaSourceType::image);
    EXPECT_EQ(player->playerSize(), QSizeF(64, 48));
    // Stills have no time.
    EXPECT_EQ(player->duration(), 0.0);
    EXPECT_EQ(player->normalizedAdjustedCurrentTime(), 0.0);
}

TEST_F(PlayerFixture, LoadOverASettledFileEjectsItFirst)
{
    auto a = stillFile("a.png", {8, 8});
    auto b = PLGeneratedPictureFile::create(PLGeneratedPictureFile::bars, Qt::white, QStringLiteral("bars"));
    player->loadFile(a);
    player->loadFile(b);
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->calls, (QStringList{"willLoad:a.png", "loaded:a.png", "willEject:a.png", "didEject:a.png",
                                            "willLoad:bars", "loaded:bars"}));
    EXPECT_EQ(player->currentMediaSourceType(), MediaSourceType::coreImage);
}

TEST_F(PlayerFixture, SameFileWithoutRetriggerDoesNothing)
{
    auto a = stillFile("a.png", {8, 8});
    player->loadFile(a);
    player->loadFile(a, false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->calls, (QStringList{"willLoad:a.png", "loaded:a.png"}));
    player->loadFile(a, true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->calls.size(), 6);
}

TEST_F(PlayerFixture, UnreadableFilesLeaveThePlayerEmpty)
{
    PLLogCapture log;
    const struct {
        const char* name;
        qint64 type;
    } cases[] = {{"missing.png", PLFile::typeImage}, {"movie.mov", PLFile::typeMovie}};
    for (const auto& c : cases) {
        delegate->calls.clear();
        player->loadFile(fileAt(dir.filePath(QLatin1String(c.name)), c.type, c.name));
        ASSERT_TRUE(settle());
        EXPECT_EQ(delegate->calls, (QStringList{QStringLiteral("willLoad:%1").arg(c.name), "loaded:-"})) << c.name;
        EXPECT_EQ(player->settledFile(), nullptr);
        EXPECT_EQ(player->currentMediaSourceType(), MediaSourceType::none);
    }
    EXPECT_EQ(log.count("ERR: -[FilePlayer loadFile:]"), 2);
}

TEST_F(PlayerFixture, AStillLargerThanTheLargestTextureIsRefused)
{
    const double maxSide = Canvas::max2DTextureSize();
    auto big = stillFile("big.png", {40, 8});
    Canvas::setMax2DTextureSize(32);
    PLLogCapture log;
    player->loadFile(big);
    const bool settled = settle();
    Canvas::setMax2DTextureSize(maxSide);
    ASSERT_TRUE(settled);
    EXPECT_EQ(player->settledFile(), nullptr);
    EXPECT_TRUE(log.has("unable to read the image"));
}

TEST_F(PlayerFixture, EjectAndUserEject)
{
    auto a = stillFile("a.png", {8, 8});
    player->loadFile(a);
    player->eject();
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->calls, (QStringList{"willLoad:a.png", "loaded:a.png", "willEject:a.png", "didEject:a.png"}));
    EXPECT_EQ(player->settledFile(), nullptr);

    delegate->calls.clear();
    player->loadFile(a);
    player->userEject();
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->calls, (QStringList{"willLoad:a.png", "loaded:a.png", "willEject:a.png", "userEjected:a.png"}));

    // Nothing loaded: an eject tells nobody; a null load is an eject.
    delegate->calls.clear();
    player->loadFile(nullptr);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(delegate->calls.isEmpty());
}

TEST_F(PlayerFixture, NothingHappensAfterTeardown)
{
    auto a = stillFile("a.png", {8, 8});
    player->prepareToBeDeleted();
    player->loadFile(a);
    player->eject();
    EXPECT_FALSE(player->busy());
    PLWaitFor([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(delegate->calls.isEmpty());
    EXPECT_EQ(player->settledFile(), nullptr);
    EXPECT_EQ(player->allocAndRenderFrameInCommandBuffer(nullptr), nullptr);
}

TEST(MediaPlayerAudioController, LevelsAndVolumeAreCleaned)
{
    auto audio = MediaPlayerAudioController::create();
    EXPECT_EQ(audio->appliedVolume(), 1.0);
    audio->setVolume(std::nan(""));
    EXPECT_EQ(audio->appliedVolume(), 1.0);
    audio->setVolume(1.5);
    EXPECT_EQ(audio->appliedVolume(), 1.0);
    audio->setVolume(-1);
    EXPECT_EQ(audio->appliedVolume(), 0.0);

    const float post[3] = {0.5f, std::numeric_limits<float>::infinity(), 2.0f};
    const float pre[3] = {std::nanf(""), 0.25f, -1.0f};
    audio->storeAudioLevels(post, pre, 2);
    float outPost[3], outPre[3];
    audio->readAudioLevelsPostFader(outPost, outPre);
    EXPECT_EQ(std::vector<float>(outPost, outPost + 3), (std::vector<float>{0.5f, 0.0f, 1.0f}));
    EXPECT_EQ(std::vector<float>(outPre, outPre + 3), (std::vector<float>{0.0f, 0.25f, 0.0f}));
    EXPECT_EQ(audio->meteredChannelCount(), 2u);
    // No channels: zeros whatever was given.
    audio->storeAudioLevels(post, pre, 0);
    audio->readAudioLevelsPostFader(outPost, nullptr);
    EXPECT_EQ(std::vector<float>(outPost, outPost + 3), (std::vector<float>{0, 0, 0}));
    audio->prepareToBeDeleted();
}

TEST(FilePlayerTeardown, ReleasedWithoutTeardownSaysSo)
{
    PLLogCapture log;
    FilePlayer::create().reset();
    EXPECT_TRUE(log.has("released without prepareToBeDeleted; tearing down from here"));
}
