// The hand-off from an effect's pass to its preview: nothing kept unwatched, the latest image of
// each side taken once, everything dropped when the watcher goes, and a pass on another thread
// handing images while the watcher takes and stops.
#include "render/fx/VidFXPreviewTap.h"

#include "platform/gpu/PLMTLTextureImage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

std::shared_ptr<PLMTLTextureImage> image()
{
    return std::make_shared<PLMTLTextureImage>(nullptr);
}

TEST(VidFXPreviewTap, KeepsOnlyTheLatestImageOfEachSideWhileWatched)
{
    VidFXPreviewTap tap;
    std::shared_ptr<PLMTLTextureImage> got;
    std::weak_ptr<PLMTLTextureImage> dropped;
    {
        auto unwatched = image();
        dropped = unwatched;
        tap.put(0, std::move(unwatched));
    }
    EXPECT_TRUE(dropped.expired()) << "unwatched: nothing is kept";
    EXPECT_FALSE(tap.take(0, got));

    tap.setWatched(true);
    const auto first = image(), second = image();
    std::weak_ptr<PLMTLTextureImage> replaced = first;
    tap.put(0, first);
    tap.put(0, second);
    tap.put(1, nullptr);   // a frame without an image is handed on too
    tap.put(2, image());   // no such side
    ASSERT_TRUE(tap.take(0, got));
    EXPECT_EQ(got, second);
    EXPECT_FALSE(tap.take(0, got)) << "taken once";
    got = image();
    ASSERT_TRUE(tap.take(1, got));
    EXPECT_EQ(got, nullptr);
    EXPECT_FALSE(tap.take(-1, got));

    std::weak_ptr<PLMTLTextureImage> held;
    {
        auto img = image();
        held = img;
        tap.put(1, std::move(img));
    }
    tap.setWatched(false);
    EXPECT_TRUE(held.expired()) << "unwatching drops what is held";
    EXPECT_FALSE(tap.take(1, got));
}

TEST(VidFXPreviewTap, APassOnAnotherThreadHandsImagesWhileTheWatcherTakesAndStops)
{
    VidFXPreviewTap tap;
    tap.setWatched(true);
    std::atomic<bool> stop{false};
    std::atomic<int> puts{0};
    std::thread pass([&] {
        while (!stop.load()) {
            tap.put(puts.load() % 2, image());
            puts.fetch_add(1);
        }
    });
    int taken = 0;
    std::shared_ptr<PLMTLTextureImage> got;
    while (taken < 50)
        taken += tap.take(taken % 2, got) ? 1 : 0;
    tap.setWatched(false);
    const int after = puts.load();
    while (puts.load() < after + 10) {
    }
    stop.store(true);
    pass.join();
    EXPECT_FALSE(tap.take(0, got));
    EXPECT_FALSE(tap.take(1, got));
}

} // namespace
