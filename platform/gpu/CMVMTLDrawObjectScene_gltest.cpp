/*
 * Renders draw objects on a real GPU and checks the pixels read back. The tests fill an object,
 * hand it to a scene that clears to opaque black, and pass both through render(), which commits
 * the work and returns an image. Geometry is given with y up while image rows count down from the
 * top, so canvas height y lands in row height - 1 - y. The last test covers scenes whose shaders
 * are absent or do not compile.
 */
#include "platform/gpu/CMVMTLDrawObjectScene.h"

#include "platform/gpu/CMVMTLDrawObject.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "tests/GpuTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The object is set before renderToTexture because the scene's callback draws whatever object it
// holds at that moment.
QImage render(CMVMTLDrawObjectScene& scene, const std::shared_ptr<CMVMTLDrawObject>& obj, QSize size)
{
    auto target = gputest::pool()->bgra8TexSized(QSizeF(size));
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    scene.setDrawObject(obj);
    EXPECT_TRUE(scene.renderToTexture(target, cb.get()));
    // The read-back has to follow the commit; until then the pass is merely recorded in the
    // command buffer.
    cb->commit();
    // QImage's == compares formats as well as pixels, so the result is brought to ARGB32 for the
    // tests that compare whole pictures.
    return CreateCGImageRefFromPLMTLTextureImage(target).convertToFormat(QImage::Format_ARGB32);
}

std::unique_ptr<CMVMTLDrawObjectScene> clearingScene()
{
    auto scene = std::make_unique<CMVMTLDrawObjectScene>(gputest::device());
    scene->renderPassDescriptor().colorAttachment.loadAction = PLMTLLoadAction::Clear;
    // Opaque black lets untouched pixels equal qRgb(0, 0, 0), which has alpha 255, and gives
    // blended colours a known background.
    scene->renderPassDescriptor().colorAttachment.clearColor = {0, 0, 0, 1};
    return scene;
}

}

// The expected rows follow from the 16-pixel height. The red quad spans y 0 to 8, so rows 8 to 15;
// the line at y 12, 2 wide, spans y 11 to 13, so rows 3 and 4.
TEST(CMVMTLDrawObjectScene, DrawsColouredShapesInYUpCanvasSpace)
{
    REQUIRE_GPU();
    auto scene = clearingScene();
    auto obj = CMVMTLDrawObject::createWithGeometryBufferCount(64, 64);
    obj->encodeQuad(QRectF(0, 0, 8, 8), Qt::red);                        // bottom-left quarter
    obj->encodeQuad(QRectF(8, 8, 8, 8), QColor::fromRgbF(0, 0, 1, 0.5));  // top-right, half blue over black
    const QPointF line[2] = {{0, 12}, {8, 12}};
    obj->encodePointsAsLine(line, 2, 2.0, Qt::green);                    // rows 3 and 4 from the top
    const QImage out = render(*scene, obj, QSize(16, 16));
    EXPECT_EQ(out.pixel(2, 13), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(2, 2), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(2, 0), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(2, 3), qRgb(0, 255, 0));
    EXPECT_EQ(out.pixel(2, 4), qRgb(0, 255, 0));
    EXPECT_EQ(out.pixel(2, 6), qRgb(0, 0, 0));
    // Half of blue 255 over black is about 128; the tolerance of 2 absorbs rounding of the alpha
    // and of the blend.
    const QRgb blended = out.pixel(12, 4);
    EXPECT_NEAR(qBlue(blended), 128, 2);
    EXPECT_EQ(qRed(blended), 0);
    EXPECT_EQ(out.pixel(12, 12), qRgb(0, 0, 0));
}

TEST(CMVMTLDrawObjectScene, DrawsTexturedQuadsUprightAndMirroredByTheirFlips)
{
    REQUIRE_GPU();
    auto pool = gputest::pool();
    const QImage pic = gputest::quadrants(8, 8);
    auto img = pool->createFromNSBitmapImageRep(pic);
    // The flip is set on a copy, so the first quad still draws the upright picture from the
    // original.
    auto mirrored = img->copy();
    mirrored->setFlipH(true);
    auto scene = clearingScene();
    auto obj = CMVMTLDrawObject::createWithGeometryBufferCount(16, 16);
    // The quads are 8 by 8 for an 8 by 8 picture, one texel per pixel, which is why the output can
    // be compared for exact equality.
    obj->encodeQuad(QRectF(0, 0, 8, 8), img, 0);
    obj->encodeQuad(QRectF(8, 0, 8, 8), mirrored, 1, QColor::fromRgbF(1, 1, 1, 1));
    EXPECT_EQ(obj->images().size(), 2);
    const QImage out = render(*scene, obj, QSize(16, 8));
    EXPECT_EQ(out.copy(0, 0, 8, 8), pic);
    EXPECT_EQ(out.copy(8, 0, 8, 8), pic.mirrored(true, false));
}

// The quads form a grid of 10 columns and 4 rows, 4 units a cell, filling the 40 by 16 target. A
// quad drawn with another quad's image shows a wrong colour.
TEST(CMVMTLDrawObjectScene, ManyImagesInOneObjectEachKeepTheirOwn)
{
    REQUIRE_GPU();
    auto pool = gputest::pool();
    auto scene = clearingScene();
    const int n = 40;   // more than a GPU has texture units
    // Exactly the room of n quads: 160 vertices and 200 indices.
    auto obj = CMVMTLDrawObject::createWithGeometryBufferCount(4 * n, 5 * n);
    std::vector<QColor> colours;
    std::vector<std::shared_ptr<PLMTLTextureImage>> imgs;
    for (int i = 0; i < n; ++i) {
        // Hues step by 9 degrees from 0 to 351 for the 40 quads, so no two images share a colour.
        colours.push_back(QColor::fromHsv((i * 9) % 360, 255, 255));
        imgs.push_back(pool->createFromNSBitmapImageRep(gputest::solid(2, 2, colours.back())));
        ASSERT_TRUE(obj->encodeQuad(QRectF(4 * (i % 10), 4 * (i / 10), 4, 4), imgs.back(), i));
    }
    const QImage out = render(*scene, obj, QSize(40, 16));
    for (int i = 0; i < n; ++i) {
        // Samples near the middle of the cell, away from its edges: quad 0 is read at (2, 14),
        // quad 39 at (38, 2).
        const int x = 4 * (i % 10) + 2, y = 16 - (4 * (i / 10) + 2);
        EXPECT_EQ(out.pixel(x, y), colours[size_t(i)].rgb()) << "quad " << i;
    }
}

TEST(CMVMTLDrawObjectScene, ProjectionAndMissingShaders)
{
    REQUIRE_GPU();
    auto scene = clearingScene();
    // A scene whose target covers the canvas rectangle (100, 100, 16, 16).
    scene->setMvpBuffer(CreateOrthogonalMVPBufferForCanvas(QRectF(100, 100, 16, 16), false, false, gputest::device()));
    auto obj = CMVMTLDrawObject::createWithGeometryBufferCount(8, 8);
    obj->encodeQuad(QRectF(100, 100, 4, 4), Qt::white);
    const QImage out = render(*scene, obj, QSize(16, 16));
    // Pixel (1, 14) is the second row from the bottom, canvas point about (101.5, 101.5), inside
    // the quad. Pixel (6, 14) lies near x 106.5, past the quad's edge at 104.
    EXPECT_EQ(out.pixel(1, 14), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(6, 14), qRgb(0, 0, 0));

    CMVMTLDrawObjectScene missing(gputest::device(), "NoSuchVertShader", "NoSuchFragShader", "missing");
    EXPECT_FALSE(missing.valid());
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    EXPECT_FALSE(missing.renderToTexture(gputest::pool()->bgra8TexSized(QSizeF(4, 4)), cb.get()));
    cb->commit();

    // Functions that do not compile fail once, with the compiler's message, and render nothing.
    PLMTLLibrary::defaultLibrary()->addFunction("BrokenVert", PLMTLFunctionType::Vertex, "#version 450 core\nvoid main() { oops }");
    PLMTLLibrary::defaultLibrary()->addFunction("BrokenFrag", PLMTLFunctionType::Fragment, "#version 450 core\nvoid main() {}");
    CMVMTLDrawObjectScene broken(gputest::device(), "BrokenVert", "BrokenFrag", "broken");
    // Validity tells that both functions were found, not that they compile; the compile failure
    // shows up as a false answer from renderToTexture.
    EXPECT_TRUE(broken.valid());
    auto cb2 = RenderProperties::global().renderQueue()->commandBuffer();
    EXPECT_FALSE(broken.renderToTexture(gputest::pool()->bgra8TexSized(QSizeF(4, 4)), cb2.get()));
    cb2->commit();
}
