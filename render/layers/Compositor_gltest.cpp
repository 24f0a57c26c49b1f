// The blend pass read back as pixels: frames and command-buffer rules, blends by mode and
// opacity, placement by rectangle and quad, crops, batching of mixed kinds, what is skipped,
// the overlay and top-level darkening, "Main Output" of a canvas pass, and when the last frame
// may be shown again.
#include "platform/testing/PLLogCapture.h"
#include "render/layers/Compositor.h"

#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/gpu/CIMTLScene.h"

#include "hosts/CIFilterHolder.h"
#include "hosts/QCCompHolder.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/PLMTLDevice.h"
#include "render/layers/CompositeeProtocol.h"
#include "render/layers/LayersSetUp.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasRenderContext.h"
#include "app/canvas/CanvasSeams.h"
#include "app/canvas/PLFrame.h"
#include "control/routing/PLTapSend.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"

#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QImage>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>

namespace {
// Every pixel opaque black?
int nonBlackPixels(const QImage& image)
{
    // The result is a count, with 0 meaning that the image is black throughout. Alpha takes part
    // in the comparison, so a transparent pixel, qRgba(0, 0, 0, 0), is counted as bad. An image
    // with no pixels also gives 0, so check the size first wherever a failed read-back must not
    // pass for a black one.
    int bad = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgba(0, 0, 0, 255))
                ++bad;
    return bad;
}


// The main canvas, made as the program makes it (the layers first, so that it blends with this
// compositor); it outlives the test, which gives back what it changed.
class CompositorGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LayersSetUp::initialize();
        Canvas::initialize();   // sets the shared GPU context up
        canvas = Canvas::mainCanvas();
        ASSERT_NE(canvas, nullptr);
        ASSERT_NE(CanvasRenderContext::sharedDevice(), nullptr) << "needs a GL 4.5 core context";
        ASSERT_NE(canvas->sTap(), nullptr) << "another canvas holds \"Main Output\"";
        // The canvas is shared by the tests of this fixture, so the two settings they change are
        // noted here and put back in TearDown.
        size = canvas->canvasSize();
        masterOpacity = canvas->masterOpacity();
    }
    void TearDown() override
    {
        // googletest runs TearDown even after a fatal assertion in SetUp, so the canvas may still
        // be null here.
        if (!canvas)
            return;
        canvas->setCanvasSize(size);
        canvas->setMasterOpacity(masterOpacity);
    }
    // Not owned: the fixture borrows the main canvas and must not delete it.
    Canvas* canvas = nullptr;
    QSizeF size;
    double masterOpacity = 1.0;
};
} // namespace

TEST_F(CompositorGLTest, AFrameIsANewBlackTextureOfTheAskedSize)
{
    // A pooled texture with old contents comes back for the same size: the pass must clear it.
    const QSizeF size(320, 180);
    {
        // The inner scope matters: when it ends, `used` lets go of the red texture, which can then
        // come back from the pool for the pass below. Held any longer, it would force the pool to
        // hand out another texture and the clearing would go untested.
        QImage red(320, 180, QImage::Format_ARGB32);
        red.fill(Qt::red);
        auto used = PLMTLPool::global()->bgra8TexSized(size);
        ASSERT_NE(used, nullptr);
        ASSERT_TRUE(used->texture()->replaceRegion(QRect(0, 0, 320, 180), 0, red.constBits(), red.bytesPerLine()));
    }
    Compositor compositor;
    auto layers = std::make_shared<CanvasLayerArray>();
    std::shared_ptr<PLFrame> frame;
    // The pass runs on a thread of its own, and join() comes before the first look at `frame`, so
    // the variable needs no lock.
    std::thread([&] { frame = compositor.allocAndRenderFrameForCompositeeProtocolArray(layers, size, nullptr, nullptr); })
        .join();
    ASSERT_NE(frame, nullptr);
    const auto tex = frame->texture();
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->size(), size);
    EXPECT_EQ(tex->texture()->pixelFormat(), PLMTLPixelFormat::BGRA8Unorm);
    // The size asked for becomes the canvas rectangle with its origin at (0, 0), so one canvas
    // unit is one pixel in a frame the compositor allocates itself.
    EXPECT_EQ(compositor.frameSize(), size);
    EXPECT_EQ(compositor.canvasRect(), QRectF(0, 0, 320, 180));
    const QImage back = CreateCGImageRefFromPLMTLTextureImage(tex);
    ASSERT_EQ(back.size(), QSize(320, 180));
    EXPECT_EQ(nonBlackPixels(back), 0);
}

// With a command buffer passed in, the pass only encodes into it. The status shows that it was not
// committed on the way, and the target can be read only after the caller has committed the buffer
// and waited for it.
TEST_F(CompositorGLTest, AGivenCommandBufferIsLeftToTheCaller)
{
    Compositor compositor;
    auto layers = std::make_shared<CanvasLayerArray>();
    auto target = PLMTLPool::global()->bgra8TexSized(QSizeF(64, 64));
    ASSERT_NE(target, nullptr);
    std::thread([&] {
        auto cb = RenderProperties::global().renderQueue()->commandBuffer();
        EXPECT_TRUE(compositor.renderCompositeeProtocolArray(layers, QRectF(0, 0, 64, 64), target, nullptr, cb));
        EXPECT_EQ(cb->status(), PLMTLCommandBuffer::Status::NotEnqueued);
        cb->commit();
        cb->waitUntilCompleted();
    }).join();
    EXPECT_EQ(nonBlackPixels(CreateCGImageRefFromPLMTLTextureImage(target)), 0);
}

TEST_F(CompositorGLTest, MissingPrerequisitesGiveNoFrame)
{
    PLLogCapture log;
    auto layers = std::make_shared<CanvasLayerArray>();
    Compositor compositor;
    std::thread([&] {
        // The null is given a type because the array parameter also takes other kinds of array in
        // these tests.
        EXPECT_FALSE(compositor.renderCompositeeProtocolArray(std::shared_ptr<CanvasLayerArray>(), QRectF(0, 0, 8, 8),
                                                              PLMTLPool::global()->bgra8TexSized(QSizeF(8, 8)),
                                                              nullptr, nullptr));
        EXPECT_EQ(compositor.allocAndRenderFrameForCompositeeProtocolArray(layers, QSizeF(0, 0), nullptr, nullptr),
                  nullptr) << "no texture of that size";
        // This has to come last. From here on the compositor gives no frame even for a good size
        // such as 8 by 8, so the checks above would pass for the wrong reason if they followed it.
        compositor.prepareToBeDeleted();
        EXPECT_EQ(compositor.allocAndRenderFrameForCompositeeProtocolArray(layers, QSizeF(8, 8), nullptr, nullptr),
                  nullptr);
    }).join();
    EXPECT_TRUE(log.has("ERR: prereqs not met, -[Compositor renderCompositeeProtocolArray:"));
    EXPECT_TRUE(log.has("ERR: unable to composite, -[Compositor allocAndRenderFrameForCompositeeProtocolArray:"));
}

TEST_F(CompositorGLTest, TheCanvasPassPublishesABlackCanvasSizeFrameOnMainOutput)
{
    canvas->setCanvasSize(QSizeF(640, 360));
    const auto tap = PLTapSend::findTapNamed(QStringLiteral("Main Output"));
    ASSERT_EQ(tap, canvas->sTap());
    std::shared_ptr<PLMTLTextureImage> first, second;
    // Two callbacks with nothing changed in between: the second must find the last frame still
    // current and leave it on the tap.
    std::thread([&] {
        canvas->renderCallback();
        first = tap->allocAndSafelyGetBuffer();
        canvas->renderCallback();
        second = tap->allocAndSafelyGetBuffer();
    }).join();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The comparison is between pointers, so it asks for the very same image object and not merely
    // for equal pixels.
    EXPECT_EQ(second, first) << "nothing changed: the last composite is shown again, as the same frame";
    std::shared_ptr<PLMTLTextureImage> third;
    std::thread([&] {
        // A static call, not tied to one layer or compositor: it says that some layer has a new
        // frame, which is enough to make the next callback blend again although the layers
        // themselves are as they were.
        Compositor::noteNewLayerFrame();
        canvas->renderCallback();
        third = tap->allocAndSafelyGetBuffer();
    }).join();
    ASSERT_NE(third, nullptr);
    // `first` is still held at this point, so its texture cannot have gone back to the pool and
    // been handed out for the third frame. Dropping `first` earlier would take the ground from
    // this check.
    EXPECT_NE(first->texture(), third->texture()) << "each new composite takes a new texture while the last is held";
    EXPECT_FALSE(third->matchesTimestamp(first)) << "each new composite is a new frame for the tap's receivers";
    EXPECT_EQ(third->size(), QSizeF(640, 360));
    EXPECT_EQ(tap->safelyGetSize(), QSizeF(640, 360));
    const QImage back = CreateCGImageRefFromPLMTLTextureImage(third);
    ASSERT_EQ(back.size(), QSize(640, 360));
    EXPECT_EQ(nonBlackPixels(back), 0);
    EXPECT_GE(canvas->timingDescriptor().totalTime(), canvas->timingDescriptor().sourceTime());
}

namespace {

// A compositee whose every answer is a field, counting the filter reads the pass makes.
class TestCompositee : public CompositeeProtocol {
public:
    // Null stands for a layer that has no frame yet; the buffer getter then answers null and the
    // size getter an invalid QSizeF.
    std::shared_ptr<PLMTLTextureImage> picture;
    bool quad = false, shown = true;
    double alpha = 1.0;
    // `rect` is in canvas units with y pointing up, while `crop` is a fraction of the picture,
    // also measured from its lower left: {0, 0, 0.5, 0.5} is the lower-left quadrant, and {0, 0,
    // 1, 1} the whole picture.
    QRectF rect{0, 0, 16, 16}, crop{0, 0, 1, 1};
    // Four x, y pairs, so corner k sits at indices 2k and 2k + 1: the top right, k = 2, is
    // corners[4] and corners[5].
    float corners[8] = {0, 0, 16, 0, 16, 16, 0, 16};   // BL, BR, TR, TL
    qint64 mode = CompModeKind::blendRecipe;
    QString recipe = QStringLiteral("Addition");
    QString name;
    std::shared_ptr<CIFilter> opacityFilter = CIFilter::filterWithName(QStringLiteral("PLFilterAlpha"));
    std::shared_ptr<CIFilter> quadFilter = CIFilter::filterWithName(QStringLiteral("CIPerspectiveTransform"));
    std::shared_ptr<CIFilterHolder> holder =
        CIFilterHolder::createWithCIFilter(CIFilter::filterWithName(QStringLiteral("CIAdditionCompositing")), QSizeF(8, 6));
    std::shared_ptr<QCCompHolder> qcHolder = QCCompHolder::createWithFile(QString(), 2, QSizeF(8, 6));
    // Mutable because the getter that counts is const. The tests use it to tell whether the pass
    // went through the opacity filter: 0 reads at opacity 1, one read below it.
    mutable int opacityFilterReads = 0;

    // A copy each pass, as a layer answers, so the pass may crop it.
    std::shared_ptr<PLMTLTextureImage> allocAndSafelyGetBuffer() const override { return picture ? picture->copy() : nullptr; }
    bool glQuadFlag() const override { return quad; }
    bool visible() const override { return shown; }
    double opacity() const override { return alpha; }
    QSizeF layerSize() const override { return picture ? picture->size() : QSizeF(); }
    QRectF cleanApertureSettings() const override { return QRectF(0, 0, 1, 1); }
    QRectF layerRect() const override { return rect; }
    QRectF cropRect() const override { return crop; }
    QRectF calculateBoundingRect() const override { return rect; }
    void setQuadVerticesFromArray(const float* v) override { std::copy(v, v + 8, corners); }
    void copyQuadVerticesToArray(float* v) const override { std::copy(corners, corners + 8, v); }
    // Gives the same corners as the quad getter and does not work them out from `rect`, so a test
    // that changes one has not changed the other.
    void copyRectVerticesToArray(float* v) const override { std::copy(corners, corners + 8, v); }
    qint64 sizeMode() const override { return 2; }
    qint64 compMode() const override { return mode; }
    QString glslCompName() const override { return recipe; }
    std::shared_ptr<QCCompHolder> qcCompHolder() const override { return qcHolder; }
    std::shared_ptr<CIFilterHolder> ciCompHolder() const override { return holder; }
    std::shared_ptr<CIFilter> allocSafelyGetCIOpacityFilter() const override
    {
        ++opacityFilterReads;
        // The filter itself is handed out, not a copy, so a test can read back the value the pass
        // put into it.
        return opacityFilter;
    }
    std::shared_ptr<CIFilter> allocSafelyGetCIQuadFilter() const override
    {
        // Works on a copy, so the corners of one call are not written into the filter that the
        // next call starts from.
        auto f = quadFilter->copy();
        // `i` is the index of the corner's x, with its y right behind it. With the default
        // corners, index 4 gives inputTopRight the point (16, 16).
        auto put = [&](const char* key, int i) { f->setValue(QPointF(corners[i], corners[i + 1]), key); };
        put("inputBottomLeft", 0), put("inputBottomRight", 2), put("inputTopRight", 4), put("inputTopLeft", 6);
        return f;
    }
    std::shared_ptr<CIFilter> allocSafelyGetCICompositionFilterAndPopUIItems() const override
    {
        if (!holder)
            return nullptr;
        // The holder's settings have to be moved into the filter before it is handed out, or the
        // pass would blend with the filter's earlier values.
        holder->popUIItemsToFilter();
        return holder->filter();
    }
    QString layerName() const override { return name; }
};

// A picture made this way carries no timestamp. That matters for the tests about reusing frames,
// which stamp theirs with timestampThis or through stampedPicture.
std::shared_ptr<PLMTLTextureImage> picture(const QImage& image)
{
    return PLMTLPool::global()->createFromNSBitmapImageRep(image);
}

QImage solidImage(const QColor& c, int w = 16, int h = 16)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// Quadrants as the QImage shows them: top-left red, top-right green, bottom-left blue, bottom-right white.
QImage quadrantImage(int w, int h)
{
    // Four colours let a flip, a mirror and a half turn be told apart from the corners alone. At 8
    // by 8 the borders lie at 4: (1, 1) is red, (6, 1) green, (1, 6) blue and (6, 6) white.
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, y < h / 2 ? (x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                         : (x < w / 2 ? qRgb(0, 0, 255) : qRgb(255, 255, 255)));
    return img;
}

// The rectangle keeps its default of 16 by 16 whatever the image measures, so a smaller image is
// stretched over that area unless the test sets `rect` as well.
std::shared_ptr<TestCompositee> compositee(const QImage& image, qint64 mode, double opacity)
{
    auto c = std::make_shared<TestCompositee>();
    c->picture = picture(image);
    c->mode = mode;
    c->alpha = opacity;
    return c;
}

// Runs one pass (first = top) into a new texture of `size` on a render thread and reads it back.
QImage pass(Compositor& compositor, const QList<std::shared_ptr<TestCompositee>>& topFirst, const QRectF& canvasRect,
            const QSize& size = QSize(16, 16), bool* ok = nullptr)
{
    // The array keeps the order of the list, so the first entry is the topmost layer and the last
    // one is blended first.
    auto array = std::make_shared<CompositeeProtocolArray>();
    for (const auto& c : topFirst)
        array->lockAddObject(c);
    auto target = PLMTLPool::global()->bgra8TexSized(QSizeF(size));
    bool done = false;
    // No command buffer is passed, so the pass makes and submits its own. The join orders the
    // write to `done` before the read below.
    std::thread([&] { done = compositor.renderCompositeeProtocolArray(array, canvasRect, target, nullptr, nullptr); })
        .join();
    // A caller that leaves `ok` out sees a failed pass only through its pixels.
    if (ok)
        *ok = done;
    // Converted to ARGB32 so that pixel comparisons work on straight alpha in one format, whatever
    // format the read-back comes in.
    return CreateCGImageRefFromPLMTLTextureImage(target).convertToFormat(QImage::Format_ARGB32);
}

struct Probe {
    int x, y;   // read-back pixel, row 0 at the top
    QRgb rgb;   // compared without alpha
};

// Alpha is masked off because a pass made up of Core Image layers blends over a clear image and
// may end with an alpha below 255, while the colours expected are the same for both kinds.
void expectProbes(const QImage& out, const std::vector<Probe>& probes)
{
    for (const Probe& p : probes)
        EXPECT_EQ(out.pixel(p.x, p.y) & 0xFFFFFF, p.rgb & 0xFFFFFF) << "at " << p.x << "," << p.y;
}

const qint64 kMetal = CompModeKind::blendRecipe, kCI = CompModeKind::coreImage, kQC = CompModeKind::quartzComposer;

} // namespace

TEST_F(CompositorGLTest, TwoLayersInAdditionAtKnownOpacitiesGiveTheirSumInEveryMixOfKinds)
{
    // The layers are red at 0.5 and green at 0.25. Added over opaque black they give 127.5 and
    // 63.75, read back as about 128 and 64. Over a clear image the alpha is only 0.75, or 191, and
    // straight alpha divides by it: 0.5 / 0.75 * 255 = 170 and 0.25 / 0.75 * 255 = 85.
    const struct Row {
        const char* name;
        qint64 bottom, top;
        QRgb rgba;                      // straight alpha as read back
        // One inner list for each recipe rendered, naming its steps from the bottom up. A leading
        // "SourceAtop" is the step that brings in the Core Image result lying beneath, so it
        // appears where a recipe follows a Core Image batch.
        QList<QStringList> recipes;     // rendered recipes, in order
        // How many times a batch of Core Image layers was rendered. Two neighbouring ones share a
        // batch, which is why the last row also has 1.
        int imageFlushes;
    } rows[] = {
        {"both blend recipes", kMetal, kMetal, qRgba(128, 64, 0, 255), {{"Addition", "Addition"}}, 0},
        {"recipe below, Core Image on top", kMetal, kCI, qRgba(128, 64, 0, 255), {{"Addition"}}, 1},
        {"Core Image below, recipe on top", kCI, kMetal, qRgba(128, 64, 0, 255), {{"SourceAtop", "Addition"}}, 1},
        // Core Image composites over a clear image, not over opaque black: 0.75 alpha.
        {"both Core Image", kCI, kCI, qRgba(170, 85, 0, 191), {}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Compositor compositor;
        auto red = compositee(solidImage(Qt::red), r.bottom, 0.5);
        auto green = compositee(solidImage(Qt::green), r.top, 0.25);
        bool ok = false;
        // Green comes first in the list and is therefore on top.
        const QImage out = pass(compositor, {green, red}, QRectF(0, 0, 16, 16), QSize(16, 16), &ok);
        ASSERT_TRUE(ok);
        const QRgb got = out.pixel(8, 8);
        // A tolerance of 2 takes up the rounding of 8-bit channels, since values such as 127.5
        // cannot be stored exactly and may be rounded more than once on the way. Blue is in
        // neither layer and must be exactly 0.
        EXPECT_NEAR(qRed(got), qRed(r.rgba), 2);
        EXPECT_NEAR(qGreen(got), qGreen(r.rgba), 2);
        EXPECT_EQ(qBlue(got), 0);
        EXPECT_NEAR(qAlpha(got), qAlpha(r.rgba), 2);
        const auto summary = compositor.lastPassSummary();
        EXPECT_EQ(summary.recipes, r.recipes);
        EXPECT_EQ(summary.imageFlushes, r.imageFlushes);
        EXPECT_FALSE(summary.blackFrame);
    }
}

// The kinds alternate, so nothing can be batched across a border: the first recipe is rendered,
// the Core Image layer is blended over its result, and the last recipe begins with that image. The
// colours show that nothing is lost on the way, with 0.5 red, 0.25 green and full blue each in its
// own channel.
TEST_F(CompositorGLTest, RecipeCoreImageRecipeFlushesOncePerChangeOfKind)
{
    Compositor compositor;
    auto bottom = compositee(solidImage(Qt::red), kMetal, 0.5);
    auto middle = compositee(solidImage(Qt::green), kCI, 0.25);
    auto top = compositee(solidImage(Qt::blue), kMetal, 1.0);
    const QImage out = pass(compositor, {top, middle, bottom}, QRectF(0, 0, 16, 16));
    const QRgb got = out.pixel(8, 8);
    EXPECT_NEAR(qRed(got), 128, 2);
    EXPECT_NEAR(qGreen(got), 64, 2);
    EXPECT_EQ(qBlue(got), 255);
    const auto summary = compositor.lastPassSummary();
    const QList<QStringList> recipes{{"Addition"}, {"SourceAtop", "Addition"}};
    EXPECT_EQ(summary.recipes, recipes) << "the second recipe starts from the Core Image batch";
    EXPECT_EQ(summary.imageFlushes, 1);
    EXPECT_EQ(summary.ownCommandBuffers, 3) << "two mid-pass flushes and the pass's own";
    // Opacity 0.25 sends the layer through its opacity filter, and the filter must be fetched once
    // for the pass, not again at the flush.
    EXPECT_EQ(middle->opacityFilterReads, 1);
}

TEST_F(CompositorGLTest, RectanglesQuadsAndCropsPlaceThePictureInBothKinds)
{
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255),
               black = qRgb(0, 0, 0);
    // Rectangles, quads and canvases are in canvas units with y up; probes are read-back pixels
    // with y down. On a 16 by 16 canvas the rectangle {0, 0, 8, 8} therefore covers columns 0 to 7
    // and rows 8 to 15. The 8 by 8 picture falls there texel for texel, so its red top-left
    // quadrant holds the probe (1, 9).
    const struct Row {
        const char* name;
        // A negative width runs from the origin leftwards: {16, 0, -16, 16} covers x from 16 down
        // to 0, so the picture's left edge lands on the right and red is found at (14, 1).
        QRectF rect;
        QRectF crop;
        bool quad;
        // In the last row the picture's bottom left goes to (16, 16), the canvas's top right, so
        // its blue quadrant is read at (14, 1). All four corners move to the opposite one, which
        // makes it a half turn and not a mirror image.
        std::array<float, 8> corners;   // BL, BR, TR, TL when `quad`
        // The part of the canvas that fills the target, whatever the target's size. With {100,
        // 100, 16, 16}, a rectangle at 108 lands 8 pixels from the left and bottom edges; with a
        // canvas of 32 units, each of the 16 pixels covers two units.
        QRectF canvas;
        std::vector<Probe> probes;
    } rows[] = {
        {"lower-left quarter", {0, 0, 8, 8}, {0, 0, 1, 1}, false, {}, {0, 0, 16, 16},
         {{1, 9, red}, {6, 9, green}, {1, 14, blue}, {6, 14, white}, {12, 4, black}}},
        {"offset canvas rectangle", {108, 108, 8, 8}, {0, 0, 1, 1}, false, {}, {100, 100, 16, 16},
         {{9, 1, red}, {14, 6, white}, {4, 12, black}}},
        {"a canvas twice the texture", {0, 0, 32, 32}, {0, 0, 1, 1}, false, {}, {0, 0, 32, 32},
         {{4, 4, red}, {12, 4, green}, {4, 12, blue}, {12, 12, white}}},
        {"crop to the lower-left quadrant, stretched", {0, 0, 16, 16}, {0, 0, 0.5, 0.5}, false, {}, {0, 0, 16, 16},
         {{1, 1, blue}, {14, 14, blue}}},
        {"crop to the right half", {0, 0, 16, 16}, {0.5, 0, 0.5, 1}, false, {}, {0, 0, 16, 16},
         {{1, 1, green}, {14, 14, white}}},
        {"negative width mirrors", {16, 0, -16, 16}, {0, 0, 1, 1}, false, {}, {0, 0, 16, 16},
         {{1, 1, green}, {14, 1, red}, {1, 14, white}}},
        {"a quad turned upside down", {0, 0, 1, 1}, {0, 0, 1, 1}, true, {16, 16, 0, 16, 0, 0, 16, 0}, {0, 0, 16, 16},
         {{1, 1, white}, {14, 1, blue}, {1, 14, green}, {14, 14, red}}},
    };
    for (qint64 mode : {kMetal, kCI}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (mode == kMetal ? " (recipe)" : " (Core Image)"));
            Compositor compositor;
            auto c = compositee(quadrantImage(8, 8), mode, 1.0);
            // Read by the blend recipe kind; the Core Image runs blend with the holder's addition
            // filter. A single layer at full opacity over black looks the same with either, so
            // both kinds share one set of probes.
            c->recipe = QStringLiteral("SourceOver");
            c->rect = r.rect;
            c->crop = r.crop;
            c->quad = r.quad;
            std::copy(r.corners.begin(), r.corners.end(), c->corners);
            expectProbes(pass(compositor, {c}, r.canvas), r.probes);
            EXPECT_EQ(c->opacityFilterReads, 0) << "opacity exactly 1 needs no filter";
        }
    }
}

TEST_F(CompositorGLTest, AnOpaqueFirstLayerShownTexelForTexelOverTheWholeTargetIsCopiedWithTheBlendsPixels)
{
    // Every texel its own colour, so that a copy from the wrong place or the wrong way up shows.
    QImage grid(16, 16, QImage::Format_ARGB32);
    // Red tells the column and green the row: (0, 0) is (7, 3, 0), (1, 0) is (23, 3, 5) and (15,
    // 15) is (247, 243, 240). A shift by one texel or a flip changes at least one channel by 16 or
    // more.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            grid.setPixel(x, y, qRgb(x * 16 + 7, y * 16 + 3, (x * 5 + y * 11) & 255));
    // Same size and placement as the grid, but every second column has alpha 128. It stands for a
    // picture that fits the target exactly and still must be blended.
    QImage translucent = grid;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; x += 2)
            translucent.setPixel(x, y, qRgba(qRed(grid.pixel(x, y)), qGreen(grid.pixel(x, y)), 90, 128));
    using Edit = std::function<void(TestCompositee&)>;
    // A copy is expected where the blend would return the source itself: over black, Addition
    // gives s + 0 and Screen s + 0 - s * 0, both s. Multiply gives 0, so it must be drawn, and the
    // table has Difference drawn too. A fractional offset, a flip, a scale, an opacity below 1 or
    // an uncovered column also rule the copy out.
    const struct Row {
        const char* name;
        Edit edit;
        QRectF canvas;
        QSize target;
        // Expected in the run where the picture is called opaque. The other run of the same row
        // must make no copy at all.
        int copies;
        // The small layer is blended first and is opaque too, but covers just 4 by 4 units, so it
        // cannot be copied either. It stops the copy of the grid unless the grid is in SourceOver
        // at full opacity and covers the whole canvas.
        bool below = false;   // a small opaque layer beneath it
        const QImage* image = nullptr;   // the grid when null
        bool above = false;   // a small layer over it that reads what is below
    } rows[] = {
        {"Addition", [](TestCompositee&) {}, {0, 0, 16, 16}, {16, 16}, 1},
        {"SourceOver", [](TestCompositee& c) { c.recipe = "SourceOver"; }, {0, 0, 16, 16}, {16, 16}, 1},
        {"Screen", [](TestCompositee& c) { c.recipe = "Screen"; }, {0, 0, 16, 16}, {16, 16}, 1},
        {"under a layer that reads it", [](TestCompositee&) {}, {0, 0, 16, 16}, {16, 16}, 1, false, nullptr, true},
        {"on an offset canvas", [](TestCompositee& c) { c.rect = {100, 50, 16, 16}; }, {100, 50, 16, 16}, {16, 16}, 1},
        {"cropped to whole texels",
         [](TestCompositee& c) { c.crop = {0.5, 0.25, 0.5, 0.5}, c.rect = {0, 0, 8, 8}; }, {0, 0, 8, 8}, {8, 8}, 1},
        {"at opacity 0.99", [](TestCompositee& c) { c.alpha = 0.99; }, {0, 0, 16, 16}, {16, 16}, 0},
        {"in Multiply", [](TestCompositee& c) { c.recipe = "Multiply"; }, {0, 0, 16, 16}, {16, 16}, 0},
        {"in Difference", [](TestCompositee& c) { c.recipe = "Difference"; }, {0, 0, 16, 16}, {16, 16}, 0},
        {"offset by half a pixel", [](TestCompositee& c) { c.rect = {0.5, 0, 16, 16}; }, {0, 0, 16, 16}, {16, 16}, 0},
        {"over a second layer", [](TestCompositee&) {}, {0, 0, 16, 16}, {16, 16}, 0, true},
        // Plain alpha at full opacity hides the layer below: it is left out, and the top one copied.
        {"in SourceOver over a second layer", [](TestCompositee& c) { c.recipe = "SourceOver"; }, {0, 0, 16, 16},
         {16, 16}, 1, true},
        {"in SourceOver at opacity 0.99 over a second layer",
         [](TestCompositee& c) { c.recipe = "SourceOver", c.alpha = 0.99; }, {0, 0, 16, 16}, {16, 16}, 0, true},
        {"in SourceOver over a second layer, short of the canvas",
         [](TestCompositee& c) { c.recipe = "SourceOver", c.rect = {1, 0, 15, 16}; }, {0, 0, 16, 16}, {16, 16}, 0,
         true},
        {"flipped upside down", [](TestCompositee& c) { c.picture->setFlipV(true); }, {0, 0, 16, 16}, {16, 16}, 0},
        {"flipped sideways", [](TestCompositee& c) { c.picture->setFlipH(true); }, {0, 0, 16, 16}, {16, 16}, 0},
        {"mirrored by a negative width", [](TestCompositee& c) { c.rect = {16, 0, -16, 16}; }, {0, 0, 16, 16}, {16, 16}, 0},
        {"short of the target", [](TestCompositee&) {}, {0, 0, 17, 16}, {17, 16}, 0},
        {"twice its size", [](TestCompositee& c) { c.rect = {0, 0, 32, 32}; }, {0, 0, 32, 32}, {32, 32}, 0},
        {"translucent, never called opaque", [](TestCompositee&) {}, {0, 0, 16, 16}, {16, 16}, 0, false, &translucent},
    };
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Kept so that the user default can be put back at the end. It may be an empty QVariant when
    // nothing was set.
    const QVariant saved = defaults.objectForKey("forceCompModeWorkaround");
    for (const bool fallback : {false, true}) {
        // Has to be set before the compositors below are made, so that the scene they choose
        // follows it. Both scenes go through the whole table.
        defaults.setObject(fallback, "forceCompModeWorkaround");
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (fallback ? " (fallback)" : " (primary)"));
            // The draw's pixels from the same picture not called opaque, then the copy's.
            QImage drawn, shown;
            for (const bool opaque : {false, true}) {
                Compositor compositor;
                auto c = compositee(r.image ? *r.image : grid, kMetal, 1.0);
                // Calling a picture opaque is the caller's promise about its pixels, so the
                // translucent image does not get the flag in either run.
                c->picture->setOpaque(opaque && !r.image);
                r.edit(*c);
                QList<std::shared_ptr<TestCompositee>> layers{c};
                if (r.above) {
                    auto over = compositee(solidImage(QColor(200, 40, 90), 6, 6), kMetal, 0.75);
                    over->recipe = QStringLiteral("Difference");
                    over->rect = {5, 5, 6, 6};
                    // Prepending puts this layer on top. Difference depends on the colour beneath,
                    // so the copied pixels must already be in the target when it is drawn.
                    layers.prepend(over);
                }
                if (r.below) {
                    auto small = compositee(solidImage(Qt::yellow, 4, 4), kMetal, 1.0);
                    small->picture->setOpaque(true);
                    small->rect = {0, 0, 4, 4};
                    // Appending puts the small layer at the bottom, where it is blended first.
                    layers << small;
                }
                bool ok = false;
                (opaque ? shown : drawn) = pass(compositor, layers, r.canvas, r.target, &ok);
                ASSERT_TRUE(ok);
                EXPECT_EQ(compositor.lastPassSummary().copies, opaque ? r.copies : 0);
            }
            // Must stop the test on a mismatch, as the loop below reads both images with the
            // bounds of one.
            ASSERT_EQ(shown.size(), drawn.size());
            // Every differing pixel is counted, because the increment is evaluated whenever the
            // colours differ, but just the first four are printed. A wrong copy would otherwise
            // flood the log with up to 1024 lines.
            int differ = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (shown.pixel(x, y) != drawn.pixel(x, y) && differ++ < 4)
                        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << shown.pixel(x, y)
                                      << " against " << drawn.pixel(x, y);
            EXPECT_EQ(differ, 0);
            if (r.copies) {
                // The two runs could agree and both be wrong, so one texel is also checked against
                // the source. In the cropped row the crop starts at 0.5 * 16 = 8 from the left and
                // ends at 0.75 * 16 = 12 from the bottom, which is row 16 - 12 = 4 from the top:
                // texel (8, 4).
                EXPECT_EQ(shown.pixel(0, 0), grid.pixel(r.target.width() == 8 ? 8 : 0, r.target.width() == 8 ? 4 : 0))
                    << "the picture's own top-left texel";
            }
        }
    }
    defaults.setObject(saved, "forceCompModeWorkaround");
}

// A new frame that would only be a copy of one opaque, stamped (or drawn once) picture is that
// picture's own texture, as a new frame; whatever else is drawn, or a picture that may be redrawn
// in place, still gets a texture of its own (a shown picture takes none). Either way the pixels are those a pass
// into a given target draws.
TEST_F(CompositorGLTest, AFrameThatWouldOnlyCopyOneStampedOpaquePictureIsThatPicture)
{
    QImage grid(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            grid.setPixel(x, y, qRgb(x * 16 + 7, y * 16 + 3, (x * 5 + y * 11) & 255));
    using Edit = std::function<void(TestCompositee&, QList<std::shared_ptr<TestCompositee>>&, Compositor&)>;
    // An edit receives the list as well as the layer, so it can prepend a layer above it or append
    // one below, and the compositor, so it can switch modes.
    const struct Row {
        const char* name;
        Edit edit;
        bool shown;   // the frame is the picture's texture
    } rows[] = {
        {"alone at its size", [](auto&, auto&, auto&) {}, true},
        {"in SourceOver", [](TestCompositee& c, auto&, auto&) { c.recipe = "SourceOver"; }, true},
        {"in SourceOver over another layer",
         [](TestCompositee& c, QList<std::shared_ptr<TestCompositee>>& layers, auto&) {
             c.recipe = "SourceOver";
             // Appended, so it lies beneath. The opaque SourceOver layer hides it completely, and
             // the picture can still stand for the whole frame.
             layers << compositee(solidImage(Qt::yellow), kMetal, 1.0);
         },
         true},
        {"not called opaque", [](TestCompositee& c, auto&, auto&) { c.picture->setOpaque(false); }, false},
        {"without a timestamp",
         [&grid](TestCompositee& c, auto&, auto&) { c.picture = picture(grid), c.picture->setOpaque(true); }, false},
        {"without a timestamp, drawn once",
         [&grid](TestCompositee& c, auto&, auto&) {
             // The promise that a picture is drawn once does the work of a timestamp here: either
             // one says that its texture will not be redrawn while a frame shows it.
             c.picture = picture(grid), c.picture->setOpaque(true), c.picture->setDrawnOnce(true);
         },
         true},
        {"at opacity 0.99", [](TestCompositee& c, auto&, auto&) { c.alpha = 0.99; }, false},
        {"in Multiply", [](TestCompositee& c, auto&, auto&) { c.recipe = "Multiply"; }, false},
        {"cropped to whole texels", [](TestCompositee& c, auto&, auto&) { c.crop = {0, 0, 1, 0.5}, c.rect = {0, 0, 16, 8}; },
         false},
        {"under a layer that reads it",
         [](auto&, QList<std::shared_ptr<TestCompositee>>& layers, auto&) {
             auto over = compositee(solidImage(QColor(200, 40, 90), 6, 6), kMetal, 0.75);
             over->recipe = QStringLiteral("Difference");
             over->rect = {5, 5, 6, 6};
             layers.prepend(over);
         },
         false},
        {"in top-level mode", [](auto&, auto&, Compositor& c) { c.setTopLevelAndSkippingCanvas(true); }, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Compositor compositor;
        auto c = compositee(grid, kMetal, 1.0);
        c->picture->setOpaque(true);
        // The stamp and the opaque flag come before the edit, because some rows undo one of them
        // or put in a picture that lacks the stamp.
        PLMTLPool::global()->timestampThis(c->picture);
        QList<std::shared_ptr<TestCompositee>> layers{c};
        r.edit(*c, layers, compositor);
        // Taken after the edit: the cropped row asks for a frame of 16 by 8. Its 16 by 16 texture
        // is larger than that, so the picture cannot be the frame although its texels could be
        // copied.
        const QSizeF size = c->rect.size();
        const auto picture = c->picture;
        const double time = picture->time();
        auto array = std::make_shared<CompositeeProtocolArray>();
        for (const auto& l : layers)
            array->lockAddObject(l);
        // A pool of its own, empty: a texture the pass took shows in it.
        const auto kept = PLMTLPool::global();
        const auto fresh = std::make_shared<PLMTLPool>(kept->device());
        // Swapped in for the pass alone. The pictures were made before, so their textures do not
        // count, and the usual pool is back before the first fatal assertion, so a failed row
        // cannot leave the wrong pool behind for other tests.
        PLMTLPool::setGlobal(fresh);
        std::shared_ptr<PLFrame> frame;
        std::thread([&] { frame = compositor.allocAndRenderFrameForCompositeeProtocolArray(array, size, nullptr, nullptr); })
            .join();
        PLMTLPool::setGlobal(kept);
        // Checked in one direction only: for the other rows it is the texture comparison below
        // that tells whether the frame has a texture of its own.
        if (r.shown) {
            EXPECT_EQ(fresh->pooledTextureCount(), 0) << "a pass that shows the picture takes no texture for the frame";
        }
        ASSERT_NE(frame, nullptr);
        const auto tex = frame->texture();
        ASSERT_NE(tex, nullptr);
        EXPECT_EQ(tex->texture() == picture->texture(), r.shown);
        EXPECT_EQ(compositor.lastPassSummary().shownPictures, r.shown ? 1 : 0);
        // The frame needs its own image object even when the texture is shared, since it gets a
        // new timestamp and the layer's picture must keep its old one.
        EXPECT_NE(tex, picture) << "a new image, whatever its texture";
        EXPECT_TRUE(tex->hasTimestamp());
        EXPECT_FALSE(tex->matchesTimestamp(picture)) << "each composite is a new source frame";
        // A picture without a timestamp may have NaN as its time, and NaN does not equal itself,
        // so that case is tested separately.
        EXPECT_TRUE(picture->time() == time || (std::isnan(time) && std::isnan(picture->time())))
            << "the layer's picture is left as it was";
        EXPECT_EQ(tex->size(), size);
        EXPECT_EQ(tex->srcRect(), QRectF(QPointF(0, 0), size));
        EXPECT_FALSE(tex->flipH() || tex->flipV());
        const QImage made = CreateCGImageRefFromPLMTLTextureImage(tex).convertToFormat(QImage::Format_ARGB32);
        // The reference result: the same layers drawn by a second compositor into a target that is
        // handed to it, where the picture cannot simply be passed on as the frame.
        Compositor other;
        // Top-level mode changes the pixels, as it darkens by the master opacity, so the reference
        // pass has to run in the same mode.
        other.setTopLevelAndSkippingCanvas(compositor.topLevelAndSkippingCanvas());
        const QImage drawn = pass(other, layers, QRectF(QPointF(0, 0), size), size.toSize());
        ASSERT_EQ(made.size(), drawn.size());
        int differ = 0;
        for (int y = 0; y < made.height(); ++y)
            for (int x = 0; x < made.width(); ++x)
                if (made.pixel(x, y) != drawn.pixel(x, y) && differ++ < 4)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << made.pixel(x, y) << " against "
                                  << drawn.pixel(x, y);
        EXPECT_EQ(differ, 0);
    }
}

TEST_F(CompositorGLTest, WhatCannotBeDrawnIsSkippedAndLeavesABlackFrame)
{
    const auto set = [](auto f) { return std::function<void(TestCompositee&)>(f); };
    const struct Row {
        const char* name;
        // Spoils one property and leaves the rest drawable, so a row fails exactly when that
        // property is not checked. The layer is white, which would show on black at once.
        std::function<void(TestCompositee&)> spoil;
    } rows[] = {
        {"hidden", set([](TestCompositee& c) { c.shown = false; })},
        {"opacity 0", set([](TestCompositee& c) { c.alpha = 0; })},
        {"opacity NaN", set([](TestCompositee& c) { c.alpha = NAN; })},
        {"crop of zero size", set([](TestCompositee& c) { c.crop = QRectF(0, 0, 0, 0); })},
        {"crop of zero width", set([](TestCompositee& c) { c.crop = QRectF(0, 0, 0, 1); })},
        {"crop with NaN", set([](TestCompositee& c) { c.crop = QRectF(0, 0, NAN, 1); })},
        {"no buffer", set([](TestCompositee& c) { c.picture.reset(); })},
        {"infinite rectangle", set([](TestCompositee& c) { c.rect = QRectF(0, 0, INFINITY, 16); })},
        {"rectangle of zero width", set([](TestCompositee& c) { c.rect = QRectF(0, 0, 0, 16); })},
        {"NaN quad corner", set([](TestCompositee& c) { c.quad = true, c.corners[3] = NAN; })},
        {"unknown kind", set([](TestCompositee& c) { c.mode = 7; })},
    };
    // Both kinds must turn the same input away. The "unknown kind" row overwrites the mode and so
    // runs the same case twice.
    for (qint64 mode : {kMetal, kCI}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (mode == kMetal ? " (recipe)" : " (Core Image)"));
            Compositor compositor;
            auto c = compositee(solidImage(Qt::white), mode, 1.0);
            r.spoil(*c);
            bool ok = false;
            const QImage out = pass(compositor, {c}, QRectF(0, 0, 16, 16), QSize(16, 16), &ok);
            // Skipping a layer is not an error: the pass still reports success and delivers a
            // frame.
            EXPECT_TRUE(ok);
            // This count includes alpha, so the frame has to be opaque black in the Core Image
            // runs as well, although blended Core Image layers start from a clear image.
            EXPECT_EQ(nonBlackPixels(out), 0);
            EXPECT_TRUE(compositor.lastPassSummary().blackFrame);
        }
    }
    // An unknown recipe name draws nothing, but the recipe still renders what is below.
    Compositor compositor;
    auto below = compositee(solidImage(Qt::red), kMetal, 1.0);
    auto unknown = compositee(solidImage(Qt::white), kMetal, 1.0);
    // Were the name to fall back to Addition, white would be added to red and the probe would read
    // white.
    unknown->recipe = QStringLiteral("NoSuchMode");
    expectProbes(pass(compositor, {unknown, below}, QRectF(0, 0, 16, 16)), {{8, 8, qRgb(255, 0, 0)}});
}

// The value lies just under 1 on purpose: the filter is left out at exactly 1 and not for values
// that merely round to it, even though 0.999 * 255 is still 255 in 8 bits. The pass writes the
// opacity into the filter it was given, and there it is read back.
TEST_F(CompositorGLTest, CoreImageOpacityBelowOneGoesThroughTheOpacityFilter)
{
    Compositor compositor;
    auto c = compositee(solidImage(Qt::white), kCI, 0.999);
    pass(compositor, {c}, QRectF(0, 0, 16, 16));
    EXPECT_EQ(c->opacityFilterReads, 1);
    EXPECT_NEAR(c->opacityFilter->valueForKey("alphaNumber").toDouble(), 0.999, 1e-9);
}

TEST_F(CompositorGLTest, AQuartzComposerCompositeeFlushesBelowIntoASharedTextureAndIsSkipped)
{
    Compositor compositor;
    auto below = compositee(solidImage(Qt::red), kMetal, 1.0);
    auto qc = compositee(solidImage(Qt::white), kQC, 1.0);
    auto above = compositee(solidImage(Qt::green), kCI, 0.5);
    const QImage out = pass(compositor, {above, qc, below}, QRectF(0, 0, 16, 16));
    const auto summary = compositor.lastPassSummary();
    // Guards the call to first() below, which must not be made on an empty list.
    ASSERT_FALSE(summary.ioSurfaceFlushes.isEmpty());
    EXPECT_TRUE(summary.ioSurfaceFlushes.first()) << "the recipe below is read by the composition";
    // One entry per flush, true where the result went into a shared texture. The Quartz Composer
    // layer needs that for what lies beneath it, and later flushes must go back to the ordinary
    // kind.
    for (qsizetype i = 1; i < summary.ioSurfaceFlushes.size(); ++i)
        EXPECT_FALSE(summary.ioSurfaceFlushes.at(i)) << "the flag clears after its flush";
    // Red comes from the layer below and 0.5 * 255, about 128, from the green one above. Had the
    // white Quartz Composer layer been drawn, green would already be at 255.
    const QRgb got = out.pixel(8, 8);
    EXPECT_EQ(qRed(got), 255) << "what was below stays";
    EXPECT_NEAR(qGreen(got), 128, 2);
}

// Two white layers in Addition clamp at white. Master opacity 0.25 then lays black over them at
// alpha 1 - 0.25 = 0.75, which leaves 255 * 0.25 = 63.75, read back as about 64.
TEST_F(CompositorGLTest, TopLevelModeDarkensByTheMasterOpacityAndSizesTheOverlay)
{
    Compositor compositor;
    compositor.setTopLevelAndSkippingCanvas(true);
    canvas->setMasterOpacity(0.25);   // a top-level pass takes the main canvas's level
    auto named = compositee(solidImage(Qt::white), kMetal, 1.0);
    named->name = QStringLiteral("ab");
    auto unnamed = compositee(solidImage(Qt::white), kMetal, 1.0);
    const QImage out = pass(compositor, {named, unnamed}, QRectF(0, 0, 16, 16));
    EXPECT_NEAR(qRed(out.pixel(8, 8)), 64, 2) << "a black quad at alpha 0.75 over white";
    const auto summary = compositor.lastPassSummary();
    // The overlay's buffers are sized from the layer names: 4 vertices and 5 indices per
    // character, on top of 66 and 81 for each layer, plus 4 and 5 once. For "ab" and an unnamed
    // layer that is 74 + 66 + 4 = 144 vertices and 91 + 81 + 5 = 177 indices. A change to the
    // overlay's geometry must keep these sums in step.
    EXPECT_EQ(summary.overlayVertexCapacity, (4 * 2 + 66) + 66 + 4);
    EXPECT_EQ(summary.overlayIndexCapacity, (5 * 2 + 81) + 81 + 5);

    EXPECT_EQ(compositor.masterOpacityLevel(), 0.25);
    // The level is read from the main canvas again at the next pass, so going back to 1 ends the
    // darkening without a new compositor.
    canvas->setMasterOpacity(1.0);
    EXPECT_EQ(qRed(pass(compositor, {named}, QRectF(0, 0, 16, 16)).pixel(8, 8)), 255);
    // NaN is replaced by 1, full brightness; taken as it is, it would spread through the blend
    // arithmetic.
    compositor.setMasterOpacityLevel(NAN);
    EXPECT_EQ(compositor.masterOpacityLevel(), 1.0);
}

TEST_F(CompositorGLTest, TheFallbackSceneIsChosenByTheUserDefaultOrTheDeviceName)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QVariant saved = defaults.objectForKey("forceCompModeWorkaround");
    const QString device = RenderProperties::global().device()->name();
    // Without a user default the device's name decides: one that contains "intel" or "apple", in
    // any case, gets the primary scene and other devices the fallback. The test works out the
    // expected answer from the device it runs on, so it holds on either sort.
    const bool known = device.contains("intel", Qt::CaseInsensitive) || device.contains("apple", Qt::CaseInsensitive);
    struct Row {
        // An empty QVariant means that no choice has been made, which differs from false: false
        // forces the primary scene whatever the device.
        QVariant value;
        bool fallback;
        const char* log;
    } rows[] = {
        {true, true, "forcing fallback comp scene"},
        {false, false, nullptr},
        {QVariant(), !known, known ? nullptr : "making fallback comp scene"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(qPrintable(r.value.toString()));
        defaults.setObject(r.value, "forceCompModeWorkaround");
        // The capture has to start before the compositor is made, so that the message about its
        // scene is caught.
        PLLogCapture log;
        Compositor compositor;
        EXPECT_EQ(compositor.usesFallbackCompScene(), r.fallback);
        if (r.log) {
            EXPECT_EQ(log.count(r.log), 1);
        }
        // Both scenes give the same pixels.
        auto red = compositee(solidImage(Qt::red), kMetal, 0.5);
        auto green = compositee(solidImage(Qt::green), kMetal, 0.25);
        const QRgb got = pass(compositor, {green, red}, QRectF(0, 0, 16, 16)).pixel(8, 8);
        EXPECT_NEAR(qRed(got), 128, 2);
        EXPECT_NEAR(qGreen(got), 64, 2);
    }
    defaults.setObject(saved, "forceCompModeWorkaround");
}

namespace {

// A compositee that sits in a layer array, as a layer does.
class TestLayer : public CanvasLayerNode, public TestCompositee {
public:
    QString layerName() const override { return name; }
    // A plain layer: it is no group and has no layers of its own for the pass to go into.
    bool groupFlag() const override { return false; }
    std::shared_ptr<CanvasLayerArray> layerArray() const override { return nullptr; }
    void prepareToBeDeleted() override {}
    QVariantMap createSnapshot() override { return {}; }
};

std::shared_ptr<PLMTLTextureImage> stampedPicture(const QColor& c)
{
    // The timestamp tells one frame from the next. With it, the compositor can see that a layer
    // still shows the same picture and keep its own last frame.
    auto p = picture(solidImage(c));
    PLMTLPool::global()->timestampThis(p);
    return p;
}

} // namespace

TEST_F(CompositorGLTest, TheLastFrameStaysCurrentOnlyWhileNothingThePassReadsChanged)
{
    const QSizeF size(16, 16);
    struct Row {
        const char* name;
        std::function<void(TestLayer& layer, CanvasLayerArray& array, Compositor& compositor)> change;
        QSizeF askedSize;
    };
    // One change per row, and each must make the last frame stale. The quad corner is moved while
    // the layer is still placed by its rectangle, and that counts as a change as well. The row in
    // which a layer published a frame alters nothing in the array, so there the note alone has to
    // be enough.
    const Row rows[] = {
        {"nothing", nullptr, size},
        {"opacity", [](TestLayer& l, CanvasLayerArray&, Compositor&) { l.alpha = 0.5; }, size},
        {"hidden", [](TestLayer& l, CanvasLayerArray&, Compositor&) { l.shown = false; }, size},
        {"rectangle", [](TestLayer& l, CanvasLayerArray&, Compositor&) { l.rect = QRectF(2, 0, 16, 16); }, size},
        {"crop", [](TestLayer& l, CanvasLayerArray&, Compositor&) { l.crop = QRectF(0, 0, 0.5, 1); }, size},
        {"quad corner", [](TestLayer& l, CanvasLayerArray&, Compositor&) { l.corners[4] = 12; }, size},
        {"placed by quad", [](TestLayer& l, CanvasLayerArray&, Compositor&) { l.quad = true; }, size},
        {"blend recipe", [](TestLayer& l, CanvasLayerArray&, Compositor&) { l.recipe = QStringLiteral("Multiply"); }, size},
        {"Core Image mode", [](TestLayer& l, CanvasLayerArray&, Compositor&) { l.mode = kCI; }, size},
        {"new frame", [](TestLayer& l, CanvasLayerArray&, Compositor&) { l.picture = stampedPicture(Qt::green); }, size},
        {"same texture, new time", [](TestLayer& l, CanvasLayerArray&, Compositor&) {
             // A copy shares the texture, so here it is only the time that differs from what the
             // last pass saw. Comparing textures alone would miss this.
             l.picture = l.picture->copy();
             l.picture->setTime(l.picture->time() + 1);
         }, size},
        {"same texture, mirrored", [](TestLayer& l, CanvasLayerArray&, Compositor&) {
             l.picture = l.picture->copy();
             l.picture->setFlipH(true);
         }, size},
        {"no frame", [](TestLayer& l, CanvasLayerArray&, Compositor&) { l.picture.reset(); }, size},
        {"a layer published a frame", [](TestLayer&, CanvasLayerArray&, Compositor&) { Compositor::noteNewLayerFrame(); }, size},
        {"layer added", [](TestLayer&, CanvasLayerArray& a, Compositor&) {
             // The added layer has no picture and would draw nothing, yet the list is no longer
             // the one that was blended, and that is enough to make the frame stale.
             auto other = std::make_shared<TestLayer>();
             a.lockAddObject(other);
         }, size},
        {"layer removed", [](TestLayer&, CanvasLayerArray& a, Compositor&) { a.lockRemoveAllObjects(); }, size},
        {"top-level mode", [](TestLayer&, CanvasLayerArray&, Compositor& c) { c.setTopLevelAndSkippingCanvas(true); }, size},
        {"canvas size", nullptr, QSizeF(32, 16)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Compositor compositor;
        auto layer = std::make_shared<TestLayer>();
        layer->picture = stampedPicture(Qt::red);
        auto array = std::make_shared<CanvasLayerArray>();
        array->lockAddObject(layer);
        // The starting values are wrong on purpose. A fatal assertion inside the lambda ends just
        // the lambda, not the test, and `current` would then still be false and fail below.
        bool before = true, current = false, after = true;
        std::thread([&] {
            // Asked before the first pass, when there is no last frame to show; the answer must be
            // false and not depend on comparing empty records.
            before = compositor.lastFrameStillCurrent(array, size, nullptr);
            ASSERT_NE(compositor.allocAndRenderFrameForCompositeeProtocolArray(array, size, nullptr, nullptr), nullptr);
            current = compositor.lastFrameStillCurrent(array, size, nullptr);
            if (r.change)
                r.change(*layer, *array, compositor);
            after = compositor.lastFrameStillCurrent(array, r.askedSize, nullptr);
        }).join();
        EXPECT_FALSE(before) << "no pass yet";
        EXPECT_TRUE(current) << "right after its pass";
        // True in the first row alone. The last one has no change either but asks for 32 by 16,
        // and a frame of another size cannot be shown again.
        EXPECT_EQ(after, !r.change && r.askedSize == size);
    }

    // A frame without a timestamp may be redrawn in place: never reused.
    Compositor compositor;
    auto layer = std::make_shared<TestLayer>();
    layer->picture = picture(solidImage(Qt::red));
    // Secures the precondition of this part: if pictures came with a stamp, the check below would
    // test something else.
    ASSERT_FALSE(layer->picture->hasTimestamp());
    auto array = std::make_shared<CanvasLayerArray>();
    array->lockAddObject(layer);
    bool current = true;
    std::thread([&] {
        compositor.allocAndRenderFrameForCompositeeProtocolArray(array, size, nullptr, nullptr);
        current = compositor.lastFrameStillCurrent(array, size, nullptr);
    }).join();
    EXPECT_FALSE(current);
}

namespace {
// A layer that hands the pass its picture itself, as a tap does once it keeps its copies: what
// a read of it costs is the compositor's alone.
class SharedPictureLayer : public TestLayer {
public:
    // The inherited getter makes a copy, whose allocation would be counted as if the compositor
    // had made it.
    std::shared_ptr<PLMTLTextureImage> allocAndSafelyGetBuffer() const override { return picture; }
};
} // namespace

// The check the canvas makes before each pass, while the last frame is still current: from the
// canvas's published list no lock and no allocation, however often (from a live array, its read
// lock only); a change made since still shows.
TEST_F(CompositorGLTest, AStillCurrentCheckTakesNoLockButTheArraysAndAllocatesNothing)
{
    const QSizeF size(16, 16);
    for (const bool fromList : {false, true}) {
        SCOPED_TRACE(fromList ? "the canvas's pass list" : "a layer array");
        Compositor compositor;
        auto array = std::make_shared<CanvasLayerArray>();
        std::vector<std::shared_ptr<SharedPictureLayer>> layers;
        for (const QColor& c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
            auto layer = std::make_shared<SharedPictureLayer>();
            layer->picture = stampedPicture(c);
            array->lockAddObject(layer);
            layers.push_back(layer);
        }
        // Taken once, ahead of the measurement, since making the copy locks and allocates. It
        // holds pointers to the layers themselves and not to their state, so a later edit of a
        // layer can be seen through it.
        const CanvasPassLayers list = array->lockCreateArrayCopy();
        // Picks the overload: the published list or the live array. The rest of the test is the
        // same for both.
        const auto check = [&] {
            return fromList ? compositor.lastFrameStillCurrent(list, size, nullptr)
                            : compositor.lastFrameStillCurrent(array, size, nullptr);
        };
        std::thread([&] {
            for (int i = 0; i < 3; ++i)
                ASSERT_NE(compositor.allocAndRenderFrameForCompositeeProtocolArray(array, size, nullptr, nullptr), nullptr);
            // Measures what one read guard of the array costs, so that the check on a live array
            // can be held to exactly that number and no figure has to be written down here.
            const auto arrays = dsptest::realTimeCountsDuring([&] { auto g = array->readGuard(); });
            EXPECT_TRUE(check()) << "the first check may make its buffers";
            // Repeated, so that a cost which comes up only now and then, such as a buffer growing,
            // is caught too.
            for (int i = 0; i < 4; ++i) {
                bool current = false;
                const auto counts = dsptest::realTimeCountsDuring([&] { current = check(); });
                EXPECT_TRUE(current) << i;
                EXPECT_EQ(counts.locks, fromList ? 0 : arrays.locks) << i;
                EXPECT_EQ(counts.allocations, 0) << i;
            }
            // Shows that the cheap check still looks at the layers. The edit is made to the layer
            // directly, without touching the array or the list.
            layers[1]->alpha = 0.5;
            EXPECT_FALSE(check());
        }).join();
    }
}

namespace {
// The canvas's blend pass as the program makes it, counting on the pass's thread what each of
// the canvas's calls into it does (our own code's; the GL driver's inside GL calls left out).
class CountingCanvasCompositor : public CanvasCompositor {
public:
    // One record for each call the canvas makes, in call order, so a test can match them to the
    // callbacks it ran.
    struct Call {
        dsptest::RealTimeCounts counts;
        bool answer = false;   // still current; for a blend, a frame came out
    };
    std::shared_ptr<PLFrame> allocAndRenderFrameForCompositeeProtocolArray(
        const CanvasPassLayers& layers, const QSizeF& frameSize, const std::shared_ptr<LayerGroupSpriteManager>& sm,
        const std::shared_ptr<PLMTLCommandBuffer>& cb) override
    {
        std::shared_ptr<PLFrame> frame;
        // The real work is passed on to `inner`; only the call is wrapped. The record and the kept
        // frame are written after the counting has ended, so their own allocations do not show up
        // in it.
        const auto counts = dsptest::realTimeCountsOfOwnCodeDuring(
            [&] { frame = inner.allocAndRenderFrameForCompositeeProtocolArray(layers, frameSize, sm, cb); });
        renders.push_back({counts, frame != nullptr});
        lastFrame = frame ? frame->texture() : nullptr;
        return frame;
    }
    bool lastFrameStillCurrent(const CanvasPassLayers& layers, const QSizeF& frameSize,
                               const std::shared_ptr<LayerGroupSpriteManager>& sm) override
    {
        bool current = false;
        const auto counts =
            dsptest::realTimeCountsOfOwnCodeDuring([&] { current = inner.lastFrameStillCurrent(layers, frameSize, sm); });
        checks.push_back({counts, current});
        return current;
    }
    void prepareToBeDeleted() override { inner.prepareToBeDeleted(); }
    Compositor inner;
    // No lock guards these. The pass's thread fills them, and another thread may touch them only
    // while that one is waiting or has ended.
    std::vector<Call> renders, checks;   // the pass's thread, read after it ended
    // Holding the image keeps its texture from going back to the pool, so its pixels can still be
    // read after the pass.
    std::shared_ptr<PLMTLTextureImage> lastFrame;
};
} // namespace

// While a writer holds the canvas's layer array (an edit in progress), the canvas pass neither
// waits for it nor locks: it asks whether its last frame is still current (allocating nothing)
// and blends from the list the last edit published, and what it blends is those layers.
TEST_F(CompositorGLTest, TheCanvasPassBlendsItsPublishedLayersWhileAWriterHoldsTheArray)
{
    std::shared_ptr<CountingCanvasCompositor> counting;
    // The seam is set before the canvas is created, so that this canvas takes the counting
    // compositor; the lambda also leaves a pointer to it in `counting`.
    CanvasSeams::makeCompositor.set([&counting] { return counting = std::make_shared<CountingCanvasCompositor>(); });
    const auto other = Canvas::create();
    // Puts the ordinary compositor back for canvases made later. The lambda refers to a local of
    // this test and must not stay installed once the test has returned.
    Compositor::installAsCanvasCompositor();
    ASSERT_NE(counting, nullptr);
    other->setCanvasSize(QSizeF(16, 16));
    auto red = std::make_shared<SharedPictureLayer>();
    red->picture = stampedPicture(Qt::red);
    red->alpha = 0.5;
    auto green = std::make_shared<SharedPictureLayer>();
    green->picture = stampedPicture(Qt::green);
    // Red comes first and is on top. The insertion also publishes the list of layers that the
    // canvas pass reads later, while the array is held by a writer.
    other->insertLayers({red, green}, 0, nullptr);

    // Each round makes two checks and one blend: after the note the first callback finds its frame
    // stale and blends, and the second shows that frame again. Two rounds therefore give the 4
    // checks and 2 renders asserted below.
    const auto passes = [&](int n) {
        for (int i = 0; i < n; ++i) {
            Compositor::noteNewLayerFrame();   // blends anew
            other->renderCallback();
            other->renderCallback();           // the same picture again
        }
    };
    // One pass thread throughout: a thread's first pass may make its GL context.
    std::promise<void> warmed, locked, ended;
    std::thread passThread([&] {
        passes(3);
        warmed.set_value();
        locked.get_future().wait();
        passes(2);
        ended.set_value();
    });
    warmed.get_future().wait();
    // The pass thread is waiting for `locked` at this point, so the records can be cleared from
    // here. What the warm-up allocated or locked does not count.
    counting->renders.clear();
    counting->checks.clear();
    bool waited = false;
    {
        // The guard lives to the end of this block, so the measured passes run entirely while the
        // array is held for writing.
        auto writer = other->layerArray()->writeGuard();
        locked.set_value();
        // The time limit turns a pass stuck on the lock into a failed check instead of a hang:
        // after 30 seconds the block ends, the guard is released and the thread can finish and be
        // joined.
        waited = ended.get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready;
    }
    passThread.join();
    // Only after the join, so the canvas is not taken down while a pass is still using it.
    other->prepareToBeDeleted();
    EXPECT_FALSE(waited) << "the pass waited for the writer";
    ASSERT_EQ(counting->renders.size(), 2u);
    ASSERT_EQ(counting->checks.size(), 4u);
    for (size_t i = 0; i < counting->checks.size(); ++i) {
        SCOPED_TRACE(i);
        // The checks alternate, beginning with the one right after the note: 0 and 2 must answer
        // no, 1 and 3 yes.
        EXPECT_EQ(counting->checks[i].answer, i % 2 == 1) << "after a new layer frame only the second pass may reuse";
        EXPECT_EQ(counting->checks[i].counts.locks, 0);
        EXPECT_EQ(counting->checks[i].counts.allocations, 0);
    }
    // Its allocations are the texture pool's (a texture not back from the GPU yet), not counted here.
    for (const auto& r : counting->renders) {
        EXPECT_TRUE(r.answer);
        EXPECT_EQ(r.counts.locks, 0);
    }
    // Half red over green, added.
    ASSERT_NE(counting->lastFrame, nullptr);
    // Read on the main thread after the join, from the image the wrapper kept. Red at 0.5 gives
    // about 128 and green at full opacity 255, so both layers were blended although the array was
    // locked.
    const QRgb got = CreateCGImageRefFromPLMTLTextureImage(counting->lastFrame).pixel(8, 8);
    EXPECT_NEAR(qRed(got), 128, 2);
    EXPECT_NEAR(qGreen(got), 255, 2);
    EXPECT_NEAR(qBlue(got), 0, 2);
}

// The Core Image scene's working space, which a pass with a Core Image compositee reads: no
// lock, no allocation, and the space last set.
TEST_F(CompositorGLTest, TheCoreImageScenesWorkingSpaceIsReadWithoutALock)
{
    CIMTLScene scene(RenderProperties::global().device());
    // Two different spaces in turn, so that an answer stuck on a default or on the first value set
    // would be noticed.
    for (const auto space : {QColorSpace::SRgb, QColorSpace::DisplayP3}) {
        scene.setColorSpace(QColorSpace(space));
        QColorSpace read;
        // `read` is declared outside the measured call, so only the getter and the assignment are
        // counted. QColorSpace shares its data implicitly, so handing one over copies a reference
        // and need not allocate.
        const auto counts = dsptest::realTimeCountsDuring([&] { read = scene.colorSpace(); });
        EXPECT_EQ(read, QColorSpace(space));
        EXPECT_EQ(counts.locks, 0);
        EXPECT_EQ(counts.allocations, 0);
    }
}
