// What the player renders: the first frame of a file, repeats while nothing is new, generated
// pictures at the player's size and rate, and what an eject leaves.
#include "media/players/FilePlayer.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasRenderContext.h"
#include "app/canvas/PLFrame.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "media/library/PLFile.h"
#include "media/players/PLGeneratedPictureFile.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "media/players/MediaPlayerCI.h"
#include "media/players/MediaPlayerIMG.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>
#include <thread>

namespace {

// Where a picture's end tells which thread let it go. Shared with the picture, as the picture may
// end after the case that made it has returned.
using EndedOn = std::shared_ptr<std::atomic<std::thread::id>>;
EndedOn endedOnSlot() { return std::make_shared<std::atomic<std::thread::id>>(); }

class FirstFrameCounter : public FilePlayerDelegate {
public:
    void filePlayerRenderingFirstFrameOfNewFile(FilePlayer*) override { ++firstFrames; }
    void filePlayerSizeChanged(FilePlayer*, const QSizeF&, const QSizeF& newSize) override
    {
        std::lock_guard g(lock);
        sizes.push_back(newSize);
    }
    std::atomic<int> firstFrames{0};
    std::mutex lock;
    std::vector<QSizeF> sizes;
};

struct PlayerRenderFixture : ::testing::Test {
    void SetUp() override
    {
        Canvas::initialize();
        ASSERT_NE(CanvasRenderContext::sharedDevice(), nullptr) << "needs a GL 4.5 core context";
        ASSERT_TRUE(dir.isValid());
        player = FilePlayer::create();
        delegate = std::make_shared<FirstFrameCounter>();
        player->setDelegate(delegate);
    }
    void TearDown() override { player->prepareToBeDeleted(); }

    // One render step on a thread of its own, as the render thread does it.
    std::shared_ptr<PLMTLTextureImage> render()
    {
        std::shared_ptr<PLFrame> frame;
        std::thread([&] { frame = player->allocAndRenderFrameInCommandBuffer(nullptr); }).join();
        return frame ? frame->texture() : nullptr;
    }
    // Triggers reach the pipeline asynchronously: wait until the file is installed and loaded.
    void loadAndSettle(const std::shared_ptr<PLFile>& file)
    {
        player->loadFile(file);
        ASSERT_TRUE(PLWaitFor([&] { return player->settledFile() == file && settled(); }));
    }
    void ejectAndSettle(bool byUser)
    {
        byUser ? player->ejectButtonUsed() : player->eject();
        ASSERT_TRUE(PLWaitFor([&] { return !player->settledFile() && !player->currentSource() && settled(); }));
    }
    bool settled() const { return !player->busy() && player->sourceLoadingCount() == 0; }
    std::shared_ptr<PLFile> redStill(QSize size = {32, 16}, const char* name = "red.png")
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(image.save(path, "PNG"));
        auto file = std::make_shared<PLFile>();
        file->setFilePath(path);
        file->setFileName(QLatin1String(name));
        file->setType(PLFile::typeImage);
        return file;
    }

    QTemporaryDir dir;
    std::shared_ptr<FilePlayer> player;
    std::shared_ptr<FirstFrameCounter> delegate;
};

} // namespace

TEST_F(PlayerRenderFixture, NothingLoadedRendersNothing)
{
    EXPECT_EQ(render(), nullptr);
    EXPECT_EQ(delegate->firstFrames.load(), 0);
}

TEST_F(PlayerRenderFixture, AStillRendersOnceThenRepeatsUntilThePacerAllows)
{
    loadAndSettle(redStill());
    player->setPlayerFPS(0.001);   // the next paced frame is far away
    const auto first = render();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), QSizeF(32, 16));
    EXPECT_EQ(delegate->firstFrames.load(), 1);
    const QImage back = CreateCGImageRefFromPLMTLTextureImage(first);
    EXPECT_EQ(back.pixel(5, 5), qRgba(255, 0, 0, 255));

    const auto again = render();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->matchesTimestamp(first)) << "nothing new: the same frame repeats";
    EXPECT_EQ(delegate->firstFrames.load(), 1);

    // Pacing off: every pass hands a frame, and a still is still the one source frame, so that
    // the passes over it blend nothing anew.
    player->setPlayerFPS(0);
    const auto paced = render();
    ASSERT_NE(paced, nullptr);
    EXPECT_TRUE(paced->matchesTimestamp(first));
    EXPECT_EQ(paced->texture(), first->texture());

    // Another picture loaded is another source frame.
    loadAndSettle(redStill({32, 16}, "again.png"));
    const auto next = render();
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->matchesTimestamp(first));
}

TEST_F(PlayerRenderFixture, GeneratedPicturesFollowThePlayerSize)
{
    player->setPlayerSize({40, 30});
    loadAndSettle(PLGeneratedPictureFile::create(PLGeneratedPictureFile::solid, QColor(0, 0, 255)));
    const auto first = render();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), QSizeF(40, 30));
    EXPECT_EQ(CreateCGImageRefFromPLMTLTextureImage(first).pixel(3, 3), qRgba(0, 0, 255, 255));

    player->setPlayerSize({20, 10});
    const auto resized = render();
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(resized->size(), QSizeF(20, 10));
    EXPECT_FALSE(resized->matchesTimestamp(first));
    EXPECT_EQ(delegate->firstFrames.load(), 1) << "a new size is not a new file";
}

TEST_F(PlayerRenderFixture, APlainEjectKeepsTheLastPictureAndTheUsersEjectClearsIt)
{
    loadAndSettle(redStill());
    ASSERT_NE(render(), nullptr);
    ejectAndSettle(false);
    EXPECT_NE(render(), nullptr);

    loadAndSettle(redStill());
    ASSERT_NE(render(), nullptr);
    EXPECT_EQ(delegate->firstFrames.load(), 2);
    ejectAndSettle(true);
    EXPECT_EQ(render(), nullptr);
}

TEST_F(PlayerRenderFixture, StillLoadsAtItsOwnSizeOnItsFirstFrame)
{
    auto file = redStill({64, 48}, "wide.png");
    loadAndSettle(file);
    EXPECT_EQ(player->currentMediaSourceType(), MediaSourceType::image);
    EXPECT_EQ(player->cleanApertureSettings(), QRectF(0, 0, 1, 1));
    ASSERT_NE(render(), nullptr);
    ASSERT_NE(render(), nullptr);
    EXPECT_EQ(player->playerSize(), QSizeF(64, 48));
    std::lock_guard g(delegate->lock);
    EXPECT_EQ(std::count(delegate->sizes.begin(), delegate->sizes.end(), QSizeF(64, 48)), 1)
        << "later frames of the same image do not push the size again";
    // Stills have no time.
    EXPECT_EQ(player->duration(), -1.0);
}

TEST_F(PlayerRenderFixture, AStillLoadsPlainAndEjectingLeavesTheStillPlayerEmpty)
{
    auto file = redStill();
    loadAndSettle(file);
    auto img = std::dynamic_pointer_cast<MediaPlayerIMG>(player->srcIMG());
    ASSERT_TRUE(img);
    EXPECT_EQ(img->imgSrcElement()->selectedIndex(), 0) << "no style attribute: plain playback";
    EXPECT_NE(img->frameSource(), nullptr);
    img->eject();
    EXPECT_EQ(img->allocAndRenderFrameInCommandBuffer(nullptr), nullptr);
}

TEST_F(PlayerRenderFixture, AStillLargerThanTheLargestTextureIsRefused)
{
    const double maxSide = Canvas::max2DTextureSize();
    auto big = redStill({40, 8}, "big.png");
    Canvas::setMax2DTextureSize(32);
    PLLogCapture log;
    player->loadFile(big);
    const bool settled = PLWaitFor([&] { return log.has("-[FilePlayer _finishedLoad:withOutcome:]"); });
    Canvas::setMax2DTextureSize(maxSide);
    ASSERT_TRUE(settled);
    EXPECT_TRUE(log.has("rep was nil"));
    EXPECT_EQ(render(), nullptr);
}

#if DSP_COUNTS_REAL_TIME
// A still's pass between paced frames repeats the held picture: no lock on the pacer's or the
// hold's side (the frame it returns is the caller's own allocation).
TEST_F(PlayerRenderFixture, APassBetweenPacedFramesTakesNoLock)
{
    loadAndSettle(redStill());
    player->setPlayerFPS(0.001);
    const auto first = render();
    ASSERT_NE(first, nullptr);
    dsptest::RealTimeCounts counts;
    std::shared_ptr<PLFrame> frame;
    std::thread([&] {
        counts = dsptest::realTimeCountsDuring([&] { frame = player->allocAndRenderFrameInCommandBuffer(nullptr); });
    }).join();
    EXPECT_EQ(counts.locks, 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->texture()->matchesTimestamp(first)) << "the held picture repeats";
    EXPECT_TRUE(player->holdsLastTexture());
    player->setQuicktimeWantsBlackFrame();
    EXPECT_FALSE(player->holdsLastTexture());
}

// What a pass over a still or a generated picture reads each time: the still's texture once
// made, the picture being drawn and the player's size, each without a lock or an allocation.
TEST_F(PlayerRenderFixture, WhatAStillsOrAGeneratorsPassReadsTakesNoLock)
{
    QImage image(QSize(8, 4), QImage::Format_ARGB32);
    image.fill(Qt::green);
    const MediaPlayerIMGFrameSource still(image);
    std::shared_ptr<PLMTLTextureImage> made, again;
    std::thread([&] { made = still.texture(); }).join();
    ASSERT_NE(made, nullptr);

    player->setPlayerSize({40, 30});
    const auto picture = PLGeneratedPictureFile::create(PLGeneratedPictureFile::solid, QColor(0, 0, 255));
    loadAndSettle(picture);
    ASSERT_NE(render(), nullptr);
    const auto ci = std::dynamic_pointer_cast<MediaPlayerCI>(player->srcCI());
    ASSERT_NE(ci, nullptr);
    std::shared_ptr<PLGeneratedPictureFile> shown;
    QSizeF size;
    dsptest::RealTimeCounts counts;
    std::thread([&] {
        counts = dsptest::realTimeCountsDuring([&] {
            again = still.texture();
            shown = ci->picture();
            size = player->playerSize();
        });
    }).join();
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    EXPECT_EQ(again, made);
    EXPECT_EQ(still.pixelSize(), QSize(8, 4));
    EXPECT_EQ(shown, picture);
    EXPECT_EQ(size, QSizeF(40, 30));
}
#endif

// A picture replaced while a pass still holds it is not let go on the pass when it lets its copy
// go: a sweep on the main thread does that.
TEST_F(PlayerRenderFixture, APictureReplacedWhileAPassHoldsItIsNotLetGoOnThePass)
{
    struct Picture : PLGeneratedPictureFile {
        using PLGeneratedPictureFile::PLGeneratedPictureFile;
        ~Picture() override { endedOn->store(std::this_thread::get_id()); }
        EndedOn endedOn = endedOnSlot();
    };
    player->setPlayerSize({40, 30});
    loadAndSettle(PLGeneratedPictureFile::create(PLGeneratedPictureFile::solid, QColor(0, 255, 0)));
    ASSERT_NE(render(), nullptr);
    const auto ci = std::dynamic_pointer_cast<MediaPlayerCI>(player->srcCI());
    ASSERT_NE(ci, nullptr);
    // Straight to the generator, so that it alone holds the picture.
    auto first = std::make_shared<Picture>(PLGeneratedPictureFile::solid, QColor(0, 0, 255));
    const EndedOn endedOn = first->endedOn;
    ci->loadFile(first, std::nullopt);
    ASSERT_EQ(ci->picture(), first);
    const std::weak_ptr<PLFile> weak = first;
    first.reset();

    std::atomic<int> step{0};   // 1: the pass holds the picture; 2: it has been replaced
    std::thread::id passThread;
    std::thread pass([&] {
        passThread = std::this_thread::get_id();
        auto shown = ci->picture();
        step = 1;
        PLWaitFor([&] { return step.load() == 2; });
        shown.reset();
    });
    ASSERT_TRUE(PLWaitFor([&] { return step.load() == 1; }));
    const auto second = PLGeneratedPictureFile::create(PLGeneratedPictureFile::solid, QColor(255, 0, 0));
    ci->loadFile(second, std::nullopt);
    EXPECT_EQ(ci->picture(), second);
    step = 2;
    pass.join();
    EXPECT_FALSE(weak.expired()) << "the pass's copy was the last";
    EXPECT_NE(endedOn->load(), passThread);
    ASSERT_TRUE(PLWaitFor([&] { return weak.expired(); }));
    EXPECT_EQ(endedOn->load(), std::this_thread::get_id());
}

namespace {
// Rides on a texture image: tells which thread let the image go.
struct EndsWithItsImage : MirxObject {
    EndedOn endedOn = endedOnSlot();
    ~EndsWithItsImage() override { endedOn->store(std::this_thread::get_id()); }
};
} // namespace

// The user's eject drops the held picture while a pass still draws it: when the pass lets its
// frame go, the picture is not let go there, but by a sweep off the pass.
TEST_F(PlayerRenderFixture, APictureAnEjectDropsWhileAPassDrawsItIsNotLetGoOnThePass)
{
    player->setPlayerSize({40, 30});
    player->setPlayerFPS(0);   // a new picture every pass
    loadAndSettle(PLGeneratedPictureFile::create(PLGeneratedPictureFile::solid, QColor(0, 255, 0)));
    const EndedOn endedOn = endedOnSlot();
    std::weak_ptr<PLMTLTextureImage> weak;
    std::atomic<int> step{0};   // 1: the pass holds its frame; 2: the eject has dropped the hold
    std::thread::id passThread;
    std::thread pass([&] {
        passThread = std::this_thread::get_id();
        auto frame = player->allocAndRenderFrameInCommandBuffer(nullptr);
        if (frame && frame->texture()) {
            auto marker = std::make_shared<EndsWithItsImage>();
            marker->endedOn = endedOn;
            frame->texture()->setSupportingObject(std::move(marker));
            weak = frame->texture();
        }
        step = 1;
        PLWaitFor([&] { return step.load() == 2; });
        frame.reset();
    });
    ASSERT_TRUE(PLWaitFor([&] { return step.load() == 1; }));
    ASSERT_FALSE(weak.expired());
    ASSERT_TRUE(player->holdsLastTexture());
    player->ejectButtonUsed();
    EXPECT_FALSE(player->holdsLastTexture());
    step = 2;
    pass.join();
    ASSERT_TRUE(PLWaitFor([&] { return weak.expired(); }));
    EXPECT_NE(endedOn->load(), std::thread::id{});
    EXPECT_NE(endedOn->load(), passThread) << "the pass's frame held the last reference";
}

#if DSP_COUNTS_REAL_TIME
// Passes that each hold a new picture in place of the last, the frames let go at once: the hold
// takes no lock, allocates nothing and lets none of the pictures it replaced go on the pass.
TEST_F(PlayerRenderFixture, PassesReplacingTheHeldPictureNeitherLockNorLetItGo)
{
    player->setPlayerSize({40, 30});
    player->setPlayerFPS(0);   // a new picture every pass
    loadAndSettle(PLGeneratedPictureFile::create(PLGeneratedPictureFile::solid, QColor(0, 0, 255)));
    constexpr int kPasses = 64;
    std::vector<EndedOn> endedOn;
    std::vector<std::shared_ptr<EndsWithItsImage>> markers;
    for (int i = 0; i < kPasses; ++i) {
        markers.push_back(std::make_shared<EndsWithItsImage>());
        endedOn.push_back(markers.back()->endedOn);
    }
    std::thread::id passThread;
    dsptest::RealTimeCounts counts;
    int fresh = 0, onThePass = 0;
    std::thread([&] {
        passThread = std::this_thread::get_id();
        for (int i = 0; i < 8; ++i)   // warm-up: the pools fill
            player->allocAndRenderFrameInCommandBuffer(nullptr);
        const PLMTLTextureImage* last = nullptr;
        for (int i = 0; i < kPasses; ++i) {
            const auto once = dsptest::realTimeCountsDuring([&] {
                const auto frame = player->allocAndRenderFrameInCommandBuffer(nullptr);
                if (!frame || !frame->texture() || frame->texture().get() == last)
                    return;
                last = frame->texture().get();
                frame->texture()->setSupportingObject(std::move(markers[std::size_t(fresh++)]));
            });
            counts.allocations += once.allocations;
            counts.locks += once.locks;
            // Between passes, as between frames: the picture this pass replaced goes meanwhile.
            if (fresh >= 2) {
                const auto& replaced = *endedOn[std::size_t(fresh - 2)];
                PLWaitFor([&] { return replaced.load() != std::thread::id{}; });
                onThePass += replaced.load() == passThread;
            }
        }
    }).join();
    EXPECT_TRUE(counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    ASSERT_GT(fresh, kPasses / 2);
    for (int i = 0; i < fresh - 1; ++i)   // the last stays held
        EXPECT_NE(endedOn[std::size_t(i)]->load(), std::thread::id{}) << "picture " << i << " was never let go";
    EXPECT_EQ(onThePass, 0);
}
#endif
