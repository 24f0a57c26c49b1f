// Image graphs rendered through CIMTLScene and read back: one to one, placement, crop, alpha,
// blends of blends (through intermediates), the perspective filter and the compositing filters.
#include "platform/coreimage/CIImage.h"

#include "platform/coreimage/CIFilter.h"
#include "platform/gpu/CIMTLScene.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"

#include <gtest/gtest.h>

namespace {

const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255), kWhite = qRgb(255, 255, 255);
const QRgb kClear = qRgba(0, 0, 0, 0);

// Renders into a w x h texture; the read-back has row 0 at the top (canvas y = h - 1 - row).
QImage render(const std::shared_ptr<CIImage>& image, int w, int h)
{
    CIMTLScene scene(gputest::device());
    auto target = gputest::pool()->bgra8TexSized(QSizeF(w, h));
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    EXPECT_TRUE(scene.renderCIImage(image, target, cb.get()));
    cb->commit();
    cb->waitUntilCompleted();
    return CreateCGImageRefFromMTLTexture(target->texture()).convertToFormat(QImage::Format_ARGB32);
}

std::shared_ptr<CIImage> quadrantsImage(int w, int h)
{
    return CIImage::imageWithPLMTLTextureImage(gputest::pool()->createFromNSBitmapImageRep(gputest::quadrants(w, h)));
}

std::shared_ptr<CIImage> solid(int w, int h, const QColor& c)
{
    return CIImage::imageWithPLMTLTextureImage(gputest::pool()->createFromNSBitmapImageRep(gputest::solid(w, h, c)));
}

struct Probe {
    int x, y;   // read-back pixel
    QRgb color;
};

} // namespace

TEST(CIImage, GraphsRenderWhereTheirMapsPutThem)
{
    REQUIRE_GPU();
    const auto q = quadrantsImage(8, 8);
    const auto clear = CIImage::imageWithColor(CIColor::clearColor());
    auto cropped = gputest::pool()->createFromNSBitmapImageRep(gputest::quadrants(8, 8));
    cropped->setSrcRect(QRectF(4, 0, 4, 4));   // the green quadrant only
    const struct Row {
        const char* name;
        std::shared_ptr<CIImage> image;
        std::vector<Probe> probes;
    } rows[] = {
        {"one to one, from the bottom-left", q,
         {{1, 9, kRed}, {6, 9, kGreen}, {1, 14, kBlue}, {6, 14, kWhite}, {12, 4, kClear}}},
        {"scaled and moved", q->imageByApplyingTransform(QTransform::fromScale(2, 2) * QTransform::fromTranslate(0, 0)),
         {{1, 1, kRed}, {14, 1, kGreen}, {1, 14, kBlue}, {14, 14, kWhite}}},
        {"mirrored by a negative scale", q->imageByApplyingTransform(QTransform::fromScale(-1, 1) * QTransform::fromTranslate(8, 0)),
         {{1, 9, kGreen}, {6, 9, kRed}}},
        {"cropped to the lower-left quadrant", q->imageByCroppingToRect(QRectF(0, 0, 4, 4)),
         {{1, 14, kBlue}, {6, 14, kClear}, {1, 9, kClear}}},
        {"a crop moved by a translation", q->imageByCroppingToRect(QRectF(0, 0, 4, 4))->imageByApplyingTransform(QTransform::fromTranslate(8, 8)),
         {{9, 6, kBlue}, {1, 14, kClear}}},
        {"a crop rotated renders through an intermediate",
         q->imageByCroppingToRect(QRectF(0, 0, 4, 4))->imageByApplyingTransform(QTransform().rotate(90) * QTransform::fromTranslate(8, 0)),
         {{5, 14, kBlue}, {1, 14, kClear}}},
        {"a texture's srcRect is its extent", CIImage::imageWithPLMTLTextureImage(cropped), {{1, 14, kGreen}, {6, 14, kClear}}},
        {"over a clear background, cropped", CIBlendKernel::sourceOver()->applyWithForeground(q, clear)->imageByCroppingToRect(QRectF(0, 0, 16, 16)),
         {{1, 9, kRed}, {12, 4, kClear}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NE(r.image, nullptr);
        const QImage out = render(r.image, 16, 16);
        for (const Probe& p : r.probes)
            EXPECT_EQ(out.pixel(p.x, p.y), p.color) << "at " << p.x << "," << p.y;
    }
}

TEST(CIImage, BlendsOfBlendsAlphaAndTheCompositingFiltersAddUp)
{
    REQUIRE_GPU();
    const auto black = CIImage::imageWithColor(CIColor::blackColor())->imageByCroppingToRect(QRectF(0, 0, 8, 8));
    auto add = [](const std::shared_ptr<CIImage>& fg, const std::shared_ptr<CIImage>& bg) {
        auto f = CIFilter::filterWithName("CIAdditionCompositing");
        f->setImage(fg);
        f->setImage(bg, kCIInputBackgroundImageKey);
        return f->outputImage();
    };
    auto alpha = [](const std::shared_ptr<CIImage>& img, double a) {
        auto f = CIFilter::filterWithName("PLFilterAlpha");
        f->setImage(img);
        f->setValue(a, "alphaNumber");
        return f->outputImage();
    };
    const auto red = alpha(solid(8, 8, Qt::red), 0.5), green = alpha(solid(8, 8, Qt::green), 0.25);
    const QRgb got = render(add(green, add(red, black)), 8, 8).pixel(4, 4);
    EXPECT_NEAR(qRed(got), 128, 2);
    EXPECT_NEAR(qGreen(got), 64, 2);
    EXPECT_EQ(qBlue(got), 0);
    EXPECT_EQ(qAlpha(got), 255);

    auto screen = CIFilter::filterWithName("CIScreenBlendMode");
    screen->setImage(solid(8, 8, QColor(128, 0, 0)));
    screen->setImage(solid(8, 8, QColor(128, 0, 255)), kCIInputBackgroundImageKey);
    const QRgb s = render(screen->outputImage(), 8, 8).pixel(4, 4);
    EXPECT_NEAR(qRed(s), 192, 2);
    EXPECT_EQ(qBlue(s), 255);
}

TEST(CIImage, ThePerspectiveFilterPutsTheCornersOnItsPoints)
{
    REQUIRE_GPU();
    auto f = CIFilter::filterWithName("CIPerspectiveTransform");
    f->setImage(quadrantsImage(8, 8));
    // The picture turned upside down into the upper-right 8 x 8 of a 16 x 16 target.
    f->setValue(QPointF(16, 16), "inputBottomLeft");
    f->setValue(QPointF(8, 16), "inputBottomRight");
    f->setValue(QPointF(8, 8), "inputTopRight");
    f->setValue(QPointF(16, 8), "inputTopLeft");
    const QImage out = render(f->outputImage(), 16, 16);
    EXPECT_EQ(out.pixel(9, 1), kWhite);
    EXPECT_EQ(out.pixel(14, 6), kRed);
    EXPECT_EQ(out.pixel(2, 12), kClear);
}
