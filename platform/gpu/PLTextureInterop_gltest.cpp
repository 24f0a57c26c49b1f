/*
 * Checks the crop arithmetic against a table of rectangles, then converts images and buffers in
 * both directions. The conversions are tried from an image with a shared surface, from one
 * without, and from a buffer that never had an image. The tests start with REQUIRE_GPU because the
 * images and buffers come from real pools.
 */
#include "platform/gpu/PLTextureInterop.h"

#include "platform/gpu/PLBuffer.h"
#include "platform/gpu/PLBufferPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "tests/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(PLTextureInterop, TheCropNarrowsTheVisibleRectangleHonouringFlips)
{
    REQUIRE_GPU();
    const struct Row {
        const char* name;
        QRectF crop;
        bool flipH, flipV;
        QRectF srcRect;
    } rows[] = {
        {"full crop leaves it", {0, 0, 1, 1}, false, false, {0, 0, 100, 100}},
        {"lower-left quarter, rows top-down", {0, 0, 0.5, 0.5}, false, false, {0, 50, 50, 50}},
        {"lower-left quarter, stored upside down", {0, 0, 0.5, 0.5}, false, true, {0, 0, 50, 50}},
        {"left quarter of a mirrored picture is the texture's right quarter", {0, 0, 0.25, 1}, true, true, {75, 0, 25, 100}},
        {"a crop past the edge is clipped", {0.5, 0, 1, 1}, false, true, {50, 0, 50, 100}},
        {"NaN is ignored", {NAN, 0, 0.5, 0.5}, false, false, {0, 0, 100, 100}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new image for each row, since a crop applies to the srcRect left by the one before.
        auto image = gputest::pool()->bgra8TexSized(QSizeF(100, 100));
        ASSERT_NE(image, nullptr);
        image->setFlipH(r.flipH);
        image->setFlipV(r.flipV);
        ApplyNormalizedCropToImage(image, r.crop);
        EXPECT_EQ(image->srcRect(), r.srcRect);
    }
    // Passes if the call returns without touching the null image.
    ApplyNormalizedCropToImage(nullptr, QRectF(0, 0, 0.5, 0.5));
}

TEST(PLTextureInterop, ThereAndBackAnswersTheFirstObject)
{
    REQUIRE_GPU();
    PLBufferPool buffers(gputest::device(), QSize(64, 64));
    auto image = gputest::pool()->bgra8IOSurfaceBackedTexSized(QSizeF(64, 32));
    ASSERT_NE(image, nullptr);
    // Half of the 64 x 32 texture, so a conversion that fell back to the full size would show up
    // below.
    image->setSrcRect(QRectF(0, 0, 32, 32));
    image->setFlipV(true);
    auto buffer = allocBufferForPLMTLTextureImage(buffers, image);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->srcRect(), QRectF(0, 0, 32, 32));
    EXPECT_TRUE(buffer->flipped());
    auto back = textureForPLBuffer(*gputest::pool(), buffer);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, image) << "a copy";
    // The copy is a separate object over the same texture, which proves that no second wrapper was
    // made.
    EXPECT_EQ(back->texture(), image->texture());
    EXPECT_EQ(back->srcRect(), image->srcRect());

    auto plain = gputest::pool()->bgra8TexSized(QSizeF(8, 8));
    EXPECT_EQ(allocBufferForPLMTLTextureImage(buffers, plain), nullptr) << "no shared surface";

    auto fresh = buffers.allocBufferForTexBackedIOSurfaceSized(QSize(16, 8));
    ASSERT_NE(fresh, nullptr);
    // With flipped false the new image must have flipV true; this buffer has no userInfo, so the
    // wrapping path is taken.
    fresh->setFlipped(false);
    auto wrapped = textureForPLBuffer(*gputest::pool(), fresh);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_TRUE(wrapped->flipV());
    EXPECT_FALSE(wrapped->flipH());
    EXPECT_TRUE(wrapped->preferDeletion());
    EXPECT_EQ(wrapped->supportingObject(), fresh);
    EXPECT_TRUE(wrapped->hasTimestamp());
    auto again = allocBufferForPLMTLTextureImage(buffers, wrapped);
    ASSERT_NE(again, nullptr);
    // The way back goes through supportingObject, so the surface is the one the first buffer had.
    EXPECT_EQ(again->localSurfaceRef(), fresh->localSurfaceRef());
    EXPECT_EQ(textureForPLBuffer(*gputest::pool(), nullptr), nullptr);
}
