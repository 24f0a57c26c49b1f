// The Core Image and crop effects on the GPU, read back as pixels: a filter run on the frame,
// the filter at half wet/dry in Addition, and the crop's source rectangle as later effects see it.
#include "render/fx/tests/FXGLTestSupport.h"

#include "hosts/CIFilterHolder.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/CIFilterDescriptor.h"
#include "render/fx/CIFXObject.h"
#include "render/fx/VidFXChain.h"
#include "render/fx/VidFXChainManager.h"
#include "render/fx/VidFXObjectCrop.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QPainter>

namespace {

using namespace fxtest;

class HostFXGLTest : public FXGLTest {};

// Left half red, right half blue.
std::shared_ptr<PLFrame> halvesFrame(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(QColor(0, 0, 255));
    QPainter(&img).fillRect(0, 0, w / 2, h, QColor(255, 0, 0));
    return frameOf(img);
}

// The picture the next effect sees: the image's source rectangle, one to one.
QImage readBack(const std::shared_ptr<PLFrame>& frame)
{
    const auto image = frame->texture();
    return CreateCGImageRefFromResizedPLMTLTextureImage(image, image->srcRect().size().toSize())
        .convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST_F(HostFXGLTest, CoreImageEffectRunsItsFilterAndMixesByWetDry)
{
    // Alpha at 0.5 halves the alpha of a red 100 input. At half wet/dry in Addition the input and
    // the output are added at full strength, premultiplied: red 100 + 50 over alpha 1 (clamped).
    const struct Row {
        const char* name;
        double wetDry;
        int red, alpha;
        bool replaced;
    } rows[] = {
        {"wet: the filter alone", 1.0, 100, 128, true},
        {"half in Addition: input plus output", 0.5, 150, 255, true},
        {"dry: untouched", 0.0, 100, 255, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto fx = CIFXObject::createWithCIFilter(CIFilter::filterWithName(QStringLiteral("PLFilterAlpha")), QSizeF(80, 60));
        ASSERT_TRUE(fx->filterHolder()->setUIItemValue(QStringLiteral("alphaNumber"), 0.5));
        fx->wetDrySlider()->setDoubleValue(r.wetDry, true);
        QImage img(24, 16, QImage::Format_ARGB32);
        img.fill(QColor(100, 0, 0));
        const auto frame = frameOf(img);
        const auto input = frame->texture();
        runPass(*fx, frame);
        EXPECT_EQ(frame->texture() != input, r.replaced);
        const QImage back = readBack(frame);
        ASSERT_EQ(back.size(), QSize(24, 16));
        const QRgb px = back.pixel(12, 8);
        EXPECT_NEAR(qRed(px), r.red, 2);
        EXPECT_NEAR(qAlpha(px), r.alpha, 2);
        EXPECT_EQ(qBlue(px), 0);
        EXPECT_EQ(fx->filterHolder()->size(), r.replaced ? QSizeF(24, 16) : QSizeF(80, 60));
    }
}

TEST_F(HostFXGLTest, AGeneratorFilterRendersAtTheHolderSizeWithoutAnInput)
{
    static const CIFilterDescriptor green = [] {
        CIFilterDescriptor d;
        d.name = QStringLiteral("TestGreen");
        d.apply = [](const QVariantMap&) { return CIImage::imageWithColor(CIColor(0, 1, 0, 1)); };
        return d;
    }();
    const auto holder = CIFilterHolder::createWithCIFilter(std::make_shared<CIFilter>(&green), QSizeF(20, 10));
    std::shared_ptr<PLMTLTextureImage> out;
    std::thread([&] { out = holder->applyFilterToTexture(nullptr, nullptr); }).join();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->size(), QSizeF(20, 10));
    const QImage back = CreateCGImageRefFromPLMTLTextureImage(out).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(back.pixel(10, 5), qRgb(0, 255, 0));
}

TEST_F(HostFXGLTest, CropNarrowsTheImageLaterEffectsSee)
{
    const auto device = CanvasRenderContext::sharedDevice();
    const auto crop = VidFXObjectCrop::createWithSharedContext(device, QSizeF(64, 48));
    ASSERT_NE(crop, nullptr);
    EXPECT_FALSE(crop->wetDrySlider()->enabled());

    // The full rectangle passes the same image.
    auto frame = halvesFrame(64, 48);
    const auto input = frame->texture();
    runPass(*crop, frame);
    EXPECT_EQ(frame->texture(), input);

    // The right half: all blue, on the same texture.
    crop->setRectInPixels(QRectF(32, 0, 32, 48));
    runPass(*crop, frame);
    ASSERT_NE(frame->texture(), input);
    EXPECT_EQ(frame->texture()->texture(), input->texture());
    EXPECT_EQ(frame->texture()->srcRect(), QRectF(32, 0, 32, 48));
    EXPECT_EQ(input->srcRect(), QRectF(0, 0, 64, 48)) << "the incoming image is not changed";
    const QImage back = readBack(frame);
    ASSERT_EQ(back.size(), QSize(32, 48));
    EXPECT_EQ(back.pixel(0, 10) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(back.pixel(31, 40) & 0xFFFFFF, 0x0000FFu);

    // A second crop works from the texture's origin, in the size it is handed.
    const auto second = VidFXObjectCrop::createWithSharedContext(device, QSizeF(64, 48));
    runPass(*second, frame);   // first frame: takes the 32 x 48 size, full rectangle, passes
    EXPECT_EQ(second->size(), QSizeF(32, 48));
    second->setRectInPixels(QRectF(0, 0, 16, 48));
    runPass(*second, frame);
    EXPECT_EQ(frame->texture()->srcRect(), QRectF(0, 0, 16, 48));
    EXPECT_EQ(readBack(frame).pixel(8, 24) & 0xFFFFFF, 0xFF0000u);

    // A frame of a new size keeps the crop's fractions; a flipped image counts from the bottom.
    auto big = halvesFrame(128, 96);
    runPass(*crop, big);
    EXPECT_EQ(big->texture()->srcRect(), QRectF(64, 0, 64, 96));
    crop->setRectInPixels(QRectF(0, 0, 128, 24));
    auto flipped = halvesFrame(128, 96);
    auto flippedImage = flipped->texture()->copy();
    flippedImage->setFlipV(true);
    flipped->setTexture(flippedImage);
    runPass(*crop, flipped);
    EXPECT_EQ(flipped->texture()->srcRect(), QRectF(0, 72, 128, 24));

    // The snapshot brings the rectangle back, also through the manager.
    VidFXObjectCrop::registerClass();
    const auto made = std::dynamic_pointer_cast<VidFXObjectCrop>(
        VidFXChainManager::mainManager()->allocObjectFromSnap(crop->createSnapshot()));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->rect()->rect(), crop->rect()->rect());
    const auto copy = std::dynamic_pointer_cast<VidFXObjectCrop>(crop->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->rectInPixels(), QRectF(0, 0, 128, 24));
}
