// The recycler hands a picture out again only once nobody else holds it, and keeps within its bounds.
#include "platform/gpu/PLCPUPicture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>

TEST(PLCPUPictureRecycler, APictureComesBackOnlyOnceNoHolderIsLeft)
{
    PLCPUPictureRecycler pictures(3);
    auto first = pictures.take(100, 10);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytesPerRow % 64, 0);
    EXPECT_GE(first->bytesPerRow, 400);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first->row(0)) % 64, 0u);
    const std::uint8_t* memory = first->row(0);
    auto second = pictures.take(100, 10);
    ASSERT_TRUE(second);
    EXPECT_NE(second->row(0), memory) << "a held picture is never handed out again";
    // Let go on another thread, as a render pass lets go of a frame.
    std::thread([held = std::move(first)]() mutable { held.reset(); }).join();
    auto again = pictures.take(100, 10);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->row(0), memory) << "its memory is reused";
    EXPECT_EQ(pictures.made(), 2);
}

TEST(PLCPUPictureRecycler, KeepsWithinItsCountAndTakesNewSizesInFreeSlots)
{
    PLCPUPictureRecycler pictures(2);
    auto a = pictures.take(16, 16), b = pictures.take(16, 16);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(pictures.take(16, 16)) << "every kept picture held: none";
    b.reset();
    auto wider = pictures.take(40, 8);
    ASSERT_TRUE(wider) << "a free slot takes another size";
    EXPECT_EQ(wider->width, 40);
    EXPECT_EQ(wider->height, 8);
    EXPECT_EQ(pictures.made(), 2);
    for (const auto [w, h] : {std::pair{0, 8}, std::pair{8, 0}, std::pair{-1, 8}})
        EXPECT_FALSE(pictures.take(w, h)) << w << " x " << h;
}

TEST(PLCPUPictureRecycler, AllRecyclersTogetherStayWithinTheSharedBytes)
{
    // Pictures of 100 MB (never touched, so never faulted in): a fourth is past the shared 384 MB.
    auto one = std::make_unique<PLCPUPictureRecycler>(4);
    PLCPUPictureRecycler other(4);
    auto a = one->take(5120, 5120), b = one->take(5120, 5120), c = other.take(5120, 5120);
    ASSERT_TRUE(a && b && c);
    EXPECT_FALSE(other.take(5120, 5120));
    c.reset();
    c = other.take(5120, 5120);
    EXPECT_TRUE(c) << "a free picture of the size comes back, adding nothing";
    EXPECT_FALSE(other.take(5120, 5120));
    one.reset();   // its pictures are still held, but no longer count
    EXPECT_TRUE(other.take(5120, 5120));
}
