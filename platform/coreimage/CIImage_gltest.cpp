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

#include <QSet>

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
    // Committing only hands the commands to the GPU; without the wait the texture could be read
    // back before the drawing is done.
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
    // Red and green are the top half, blue and white the bottom. Drawn unscaled, the picture sits
    // on the canvas's bottom edge, so in a 16-high target it fills rows 8 to 15: probe (1, 9) is
    // canvas y 6, in the upper half, hence red.
    const auto q = quadrantsImage(8, 8);
    const auto clear = CIImage::imageWithColor(CIColor::clearColor());
    auto cropped = gputest::pool()->createFromNSBitmapImageRep(gputest::quadrants(8, 8));
    // The source rectangle counts from the top row, while imageByCroppingToRect counts from the
    // bottom and takes blue for (0, 0, 4, 4). setSrcRect changes the object, so this case has a
    // texture image apart from the one the other rows draw.
    cropped->setSrcRect(QRectF(4, 0, 4, 4));   // the green quadrant only
    const struct Row {
        const char* name;
        std::shared_ptr<CIImage> image;
        // QTransform products apply the left factor first. The mirror maps x to 8 - x, so column 1
        // shows source column 6, green. The rotated crop maps (x, y) to (8 - y, x), which puts the
        // blue square on x 4 to 8, y 0 to 4: (5, 14) hits it and (1, 14) does not.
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
        // Ends the whole test on a null graph, before render is handed it.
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
    // Adding works on premultiplied colour. Red at 0.5 gives 127.5, about 128, and green at 0.25
    // gives 63.75, about 64; alpha sums to 1.75 and is held at 1, so 255. The inner sum is the
    // background of the outer one, which makes this a blend of a blend.
    const QRgb got = render(add(green, add(red, black)), 8, 8).pixel(4, 4);
    EXPECT_NEAR(qRed(got), 128, 2);
    EXPECT_NEAR(qGreen(got), 64, 2);
    EXPECT_EQ(qBlue(got), 0);
    EXPECT_EQ(qAlpha(got), 255);

    auto screen = CIFilter::filterWithName("CIScreenBlendMode");
    screen->setImage(solid(8, 8, QColor(128, 0, 0)));
    screen->setImage(solid(8, 8, QColor(128, 0, 255)), kCIInputBackgroundImageKey);
    // Screen is 1 - (1 - a)(1 - b). For red both sides are 128/255 = 0.502, so 1 - 0.498 x 0.498 =
    // 0.752, about 192; for blue one side is full, and so is the result whatever the other holds.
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
    // The points are canvas coordinates with y up. White, the picture's bottom right, goes to (8,
    // 16) and shows at (9, 1), canvas y 14; red, its top left, goes to (16, 8) and shows at (14,
    // 6), canvas y 9. (2, 12) lies outside the square.
    EXPECT_EQ(out.pixel(9, 1), kWhite);
    EXPECT_EQ(out.pixel(14, 6), kRed);
    EXPECT_EQ(out.pixel(2, 12), kClear);
}

TEST(CIImage, TheGeneratorsDrawTheirPatternsWithoutAnInputImage)
{
    REQUIRE_GPU();
    auto make = [](const char* name, const QVariantMap& values) {
        auto f = CIFilter::filterWithName(name);
        // EXPECT and not ASSERT, because ASSERT returns void and this lambda has a result. A
        // missing filter gives a null image, which the loop below stops on.
        EXPECT_NE(f, nullptr) << name;
        if (!f)
            return std::shared_ptr<CIImage>();
        EXPECT_FALSE(f->inputKeys().contains(kCIInputImageKey)) << name;
        for (auto it = values.begin(); it != values.end(); ++it)
            f->setValue(it.value(), it.key());
        return f->outputImage();
    };
    const QVariant red = QVariant::fromValue(CIColor(1, 0, 0, 1)), blue = QVariant::fromValue(CIColor(0, 0, 1, 1));
    // Tiles are 4 wide from the origin. On the checkerboard (5, 14) is canvas (5, 1), tile (1, 0),
    // blue, and (5, 10) is tile (1, 1), red again. Stripes count x alone, so (5, 2) stays blue and
    // (9, 2), in the third stripe, is red.
    const QVariantMap tiles = {{"inputCenter", QPointF(0, 0)}, {"inputWidth", 4.0}, {"inputColor0", red}, {"inputColor1", blue}};
    const struct Row {
        const char* name;
        QVariantMap values;
        std::vector<Probe> probes;   // read-back pixels: row 15 is image y 0
    } rows[] = {
        {"CIConstantColorGenerator", {{"inputColor", blue}}, {{0, 0, kBlue}, {15, 15, kBlue}}},
        {"CICheckerboardGenerator", tiles, {{1, 14, kRed}, {5, 14, kBlue}, {5, 10, kRed}, {1, 10, kBlue}}},
        {"CIStripesGenerator", tiles, {{1, 14, kRed}, {5, 14, kBlue}, {5, 2, kBlue}, {9, 2, kRed}}},
        {"CILinearGradient", {{"inputPoint0", QPointF(0, 0)}, {"inputPoint1", QPointF(0, 0)}, {"inputColor0", red}},
         {{8, 8, kRed}}},   // both points the same: the first colour, no division by zero
        {"CIRadialGradient",
         {{"inputCenter", QPointF(8, 8)}, {"inputRadius0", 2.0}, {"inputRadius1", 4.0}, {"inputColor0", red}, {"inputColor1", blue}},
         {{8, 7, kRed}, {0, 0, kBlue}, {15, 15, kBlue}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto image = make(r.name, r.values);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->isInfinite());
        const QImage out = render(image, 16, 16);
        for (const Probe& p : r.probes)
            EXPECT_EQ(out.pixel(p.x, p.y), p.color) << "at " << p.x << "," << p.y;
    }

    // A linear gradient runs from its first colour at the first point to its second at the second.
    const QImage ramp = render(make("CILinearGradient", {{"inputPoint0", QPointF(0, 0)}, {"inputPoint1", QPointF(16, 0)}}), 16, 16);
    // Pixels are sampled at their centres: column 0 is 0.5/16 along, red about 247, and column 15
    // is 15.5/16 along, about 8. No colours are set here, so the bounds also pin the defaults to
    // full red first and none last.
    EXPECT_GT(qRed(ramp.pixel(0, 8)), 240);
    EXPECT_LT(qRed(ramp.pixel(15, 8)), 15);
    EXPECT_GT(qRed(ramp.pixel(4, 8)), qRed(ramp.pixel(12, 8)));

    // Noise differs from pixel to pixel and is the same at every render, also moved by a whole pixel.
    const auto noise = make("CIRandomGenerator", {});
    const QImage a = render(noise, 16, 16), b = render(noise, 16, 16);
    EXPECT_EQ(a, b);
    QSet<QRgb> seen;
    for (int x = 0; x < 16; ++x)
        seen.insert(a.pixel(x, 8));
    // A flat or two-coloured result fails, while a few chance repeats among the 16 pixels pass.
    EXPECT_GT(seen.size(), 8);
    const QImage moved = render(noise->imageByApplyingTransform(QTransform::fromTranslate(1, 0)), 16, 16);
    // Moving right by one brings old column 4 to column 5, unblended because the shift is a whole
    // pixel.
    EXPECT_EQ(moved.pixel(5, 8), a.pixel(4, 8));
}
