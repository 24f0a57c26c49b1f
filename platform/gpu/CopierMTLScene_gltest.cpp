/*
 * Checks copyImg by drawing small pictures of four coloured quadrants and comparing single pixels
 * of the result. copyInto does the round trip: it records a copy, commits it, waits for the GPU
 * and reads the destination back as a QImage. The tests cover placement by sizing mode, then
 * regions and flips, then the inputs that must be refused.
 */
#include "platform/gpu/CopierMTLScene.h"

#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "tests/GpuTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The expectations below take the quadrants picture as red top left, green top right, blue bottom
// left and white bottom right.
const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255), kWhite = qRgb(255, 255, 255);
const QRgb kClear = qRgba(0, 0, 0, 0), kGray = qRgb(128, 128, 128);

// Commits even when copyImg refuses. A caller that passes no ok sees a refusal only through wrong
// pixels.
QImage copyInto(const std::shared_ptr<PLMTLTextureImage>& src, const std::shared_ptr<PLMTLTextureImage>& dst,
                bool scaling, int mode, bool* ok = nullptr)
{
    CopierMTLScene copier(gputest::device());
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    const bool done = copier.copyImg(src, dst, scaling, mode, cb.get());
    if (ok)
        *ok = done;
    cb->commit();
    // The wait must come before the read-back, or the image could be taken before the copy has
    // finished.
    cb->waitUntilCompleted();
    return CreateCGImageRefFromMTLTexture(dst->texture()).convertToFormat(QImage::Format_ARGB32);
}

struct Probe {
    int x, y;
    QRgb color;
};

}

TEST(CopierMTLScene, PlacesThePictureBySizingMode)
{
    REQUIRE_GPU();
    auto pool = gputest::pool();
    // An 8 x 4 picture into a 16 x 16 destination.
    auto src = pool->createFromNSBitmapImageRep(gputest::quadrants(8, 4));
    struct Row {
        const char* name;
        bool scaling;
        int mode;
        std::vector<Probe> probes;
    };
    // Fit doubles the picture to 16 x 8 at (0, 4), so rows 0 to 3 and 12 to 15 stay clear. Fill
    // scales by 4 to 32 x 16 at x = -8, so the columns seen are the picture's 2 to 5. Copy puts 8
    // x 4 at ((16 - 8) / 2, (16 - 4) / 2) = (4, 6), and its clear probes lie just left of and just
    // below that.
    const Row rows[] = {
        {"fit: 16 x 8, bars above and below", true, 0,
         {{4, 6, kRed}, {12, 6, kGreen}, {4, 10, kBlue}, {12, 10, kWhite}, {8, 1, kClear}, {8, 14, kClear}}},
        {"fill: 32 x 16, sides cut", true, 1, {{1, 1, kRed}, {14, 1, kGreen}, {1, 14, kBlue}, {14, 14, kWhite}}},
        {"stretch", true, 2, {{0, 0, kRed}, {15, 0, kGreen}, {0, 15, kBlue}, {15, 15, kWhite}}},
        {"copy: 8 x 4 centred", true, 3,
         {{4, 6, kRed}, {11, 6, kGreen}, {4, 9, kBlue}, {11, 9, kWhite}, {3, 6, kClear}, {4, 10, kClear}}},
        {"no scaling: as copy", false, 0, {{4, 6, kRed}, {11, 9, kWhite}, {2, 8, kClear}}},
        {"region at the origin", false, 4, {{0, 0, kRed}, {7, 0, kGreen}, {0, 3, kBlue}, {7, 3, kWhite}, {8, 0, kClear}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new destination for each row, so pixels left by an earlier mode cannot satisfy a later
        // one.
        auto dst = pool->bgra8TexSized(QSizeF(16, 16));
        const QImage out = copyInto(src, dst, r.scaling, r.mode);
        // Stops the test here on a wrong size, before the probes could read outside the image.
        ASSERT_EQ(out.size(), QSize(16, 16));
        for (const Probe& p : r.probes)
            EXPECT_EQ(out.pixel(p.x, p.y), p.color) << "at " << p.x << ", " << p.y;
    }
}

TEST(CopierMTLScene, HonoursRegionsAndFlipsOfBothImages)
{
    REQUIRE_GPU();
    auto pool = gputest::pool();
    auto src = pool->createFromNSBitmapImageRep(gputest::quadrants(8, 8));

    // Only the destination's region is written; its outside keeps its pixels.
    auto dst = pool->createFromNSBitmapImageRep(gputest::solid(16, 16, QColor(kGray)));
    // The region spans texels 4 to 11 both ways, so (5, 5) and (10, 10) fall in the picture while
    // (2, 2) and (13, 8) fall outside it.
    dst->setSrcRect(QRectF(4, 4, 8, 8));
    QImage out = copyInto(src, dst, true, 2);
    EXPECT_EQ(out.pixel(5, 5), kRed);
    EXPECT_EQ(out.pixel(10, 10), kWhite);
    EXPECT_EQ(out.pixel(2, 2), kGray);
    EXPECT_EQ(out.pixel(13, 8), kGray);

    // The source's region: only its bottom-right quadrant.
    auto part = src->copy();
    // Set on a copy, so src keeps its full region for the flip rows below.
    part->setSrcRect(QRectF(4, 4, 4, 4));
    out = copyInto(part, pool->bgra8TexSized(QSizeF(4, 4)), false, 4);
    EXPECT_EQ(out.pixel(0, 0), kWhite);
    EXPECT_EQ(out.pixel(3, 3), kWhite);

    struct Row {
        bool srcH, srcV, dstV;
        QRgb topLeft;
    };
    // What lands in storage row 0, column 0 of the destination.
    const Row rows[] = {{false, false, false, kRed}, {true, false, false, kGreen}, {false, true, false, kBlue},
                        {true, true, false, kWhite}, {false, false, true, kBlue}, {false, true, true, kRed}};
    // A vertical flip of either image alone brings the picture's bottom row, blue at the left, to
    // row 0. Flipping both cancels out and gives red again.
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.srcH << r.srcV << r.dstV);
        auto s = src->copy();
        s->setFlipH(r.srcH);
        s->setFlipV(r.srcV);
        auto d = pool->bgra8TexSized(QSizeF(8, 8));
        d->setFlipV(r.dstV);
        EXPECT_EQ(copyInto(s, d, true, 2).pixel(0, 0), r.topLeft);
    }
}

TEST(CopierMTLScene, RefusesMissingPrerequisites)
{
    REQUIRE_GPU();
    auto pool = gputest::pool();
    auto a = pool->bgra8TexSized(QSizeF(4, 4));
    CopierMTLScene copier(gputest::device());
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    EXPECT_FALSE(copier.copyImg(nullptr, a, true, 0, cb.get()));
    EXPECT_FALSE(copier.copyImg(a, nullptr, true, 0, cb.get()));
    // Both images are valid and have textures of their own, so only the null command buffer can
    // cause the refusal.
    EXPECT_FALSE(copier.copyImg(a, pool->bgra8TexSized(QSizeF(4, 4)), true, 0, nullptr));
    EXPECT_FALSE(copier.copyImg(a, a->copy(), true, 0, cb.get()));   // same texture
    auto empty = a->copy();
    // The height is fine; the zero width alone makes the region empty.
    empty->setSrcRect(QRectF(0, 0, 0, 4));
    EXPECT_FALSE(copier.copyImg(empty, pool->bgra8TexSized(QSizeF(4, 4)), true, 0, cb.get()));
    cb->commit();
}
