// The canvas pass with a real GPU context: the disabled picture, the thumbnail round trip from
// a finished atlas to each item's images, render-thread mode keeping its rate, and a pass with
// nothing new showing the last composite again.
#include "platform/testing/PLLogCapture.h"
#include "app/canvas/Canvas.h"

#include "app/canvas/CanvasCompositor.h"
#include "app/canvas/CanvasRenderContext.h"
#include "app/canvas/CanvasSeams.h"
#include "app/canvas/CanvasThumbGenerator.h"
#include "app/canvas/LayerThumbGenObj.h"
#include "app/canvas/LayerThumbGenResults.h"
#include "app/canvas/PLFrame.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "control/routing/TapReceiveDelegateProtocol.h"
#include "platform/basics/PLThreadLoop.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderThread.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

void onRenderThread(const std::function<void()>& fn)
{
    std::thread t(fn);
    t.join();
}

class CountingLayer : public CanvasLayerNode {
public:
    explicit CountingLayer(QString n) : name(std::move(n)) {}
    QString layerName() const override { return name; }
    bool groupFlag() const override { return false; }
    std::shared_ptr<CanvasLayerArray> layerArray() const override { return nullptr; }
    void prepareToBeDeleted() override {}
    QVariantMap createSnapshot() override { return {}; }
    void renderCallback() override
    {
        std::lock_guard g(lock);
        sequence += 'P';
        at.push_back(Clock::now());
    }
    void renderUpkeep() override
    {
        std::lock_guard g(lock);
        sequence += 'U';
    }
    QString name;
    std::mutex lock;
    std::string sequence;
    std::vector<Clock::time_point> at;
};

// A layer that asks for the thumbnail of the picture it is given, as a real one does.
struct ShowingLayer : CountingLayer {
    using CountingLayer::CountingLayer;
    Canvas* canvas = nullptr;
    std::shared_ptr<PLMTLTextureImage> picture;
    void renderCallback() override { canvas->addLayerThumbRequest(name, picture); }
};

class CountingCompositor : public CanvasCompositor {
public:
    std::shared_ptr<PLFrame> allocAndRenderFrameForCompositeeProtocolArray(
        const CanvasPassLayers&, const QSizeF&, const std::shared_ptr<LayerGroupSpriteManager>&,
        const std::shared_ptr<PLMTLCommandBuffer>&) override
    {
        ++calls;
        return std::make_shared<PLFrame>();
    }
    std::atomic<int> calls{0};
};

// Answers an atlas made from a bitmap whose four 160 x 90 cells have their own colours, and
// places the entries one per cell, bottom row first (atlas rectangles count y up).
class CellAtlasGenerator : public CanvasThumbGenerator {
public:
    std::shared_ptr<LayerThumbGenResults> processObjects(const QList<std::shared_ptr<LayerThumbGenObj>>& objects,
                                                         const std::shared_ptr<PLMTLCommandBuffer>& cb) override
    {
        ++calls;
        if (!cb || objects.isEmpty())
            return nullptr;
        {
            std::lock_guard g(lock);
            names.clear();
            for (const auto& o : objects)
                names << o->name();
        }
        QImage bitmap(320, 180, QImage::Format_ARGB32);
        bitmap.fill(Qt::black);
        const QColor cells[] = {Qt::red, Qt::green, Qt::blue, Qt::white};   // as seen: TL, TR, BL, BR
        for (int i = 0; i < 4; ++i)
            for (int y = 0; y < 90; ++y)
                for (int x = 0; x < 160; ++x)
                    bitmap.setPixelColor((i % 2) * 160 + x, (i / 2) * 90 + y, cells[i]);
        QList<std::shared_ptr<LayerThumbGenObj>> placed;
        const QRectF rects[] = {{0, 0, 160, 90}, {160, 90, 160, 90}, {0, 90, 10, 10}};
        for (qsizetype i = 0; i < objects.size() && i < 3; ++i) {
            auto e = objects[i]->copy();
            e->setAtlasRect(rects[i]);
            e->setAlphaFlag(i == 1);
            placed << e;
        }
        // One entry outside the atlas: logged and given to nobody.
        auto outside = LayerThumbGenObj::createWithName("Layer 1", nullptr);
        outside->setAtlasRect(QRectF(400, 0, 160, 90));
        placed << outside;
        return LayerThumbGenResults::createWithObjects(placed, CreateTextureFromCGImage(bitmap));
    }
    std::atomic<int> calls{0};
    std::mutex lock;
    QStringList names;
};

class CanvasRenderPassGLTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (canvas)
            canvas->prepareToBeDeleted();
        PLSeams::resetAll();
        Canvas::setSkipCanvasRenderFlag(false);
        Canvas::setDisplayDrivenRendererFlag(true);
        Canvas::setCanvasDisabledImagePath(QString());
    }
    void make()
    {
        compositor = std::make_shared<CountingCompositor>();
        CanvasSeams::makeCompositor.set([c = compositor] { return c; });
        canvas = Canvas::create();
        ASSERT_NE(CanvasRenderContext::sharedDevice(), nullptr) << "needs a GL 4.5 core context";
        ASSERT_NE(canvas->sTap(), nullptr) << "another canvas holds \"Main Output\"";
        layer = std::make_shared<CountingLayer>("Layer 1");
        canvas->insertLayers({layer}, 0, nullptr);
    }
    std::shared_ptr<Canvas> canvas;
    std::shared_ptr<CountingCompositor> compositor;
    std::shared_ptr<CountingLayer> layer;
};
} // namespace

TEST_F(CanvasRenderPassGLTest, SkippedRenderingShowsTheDisabledPicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(1280, 640, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    ASSERT_TRUE(picture.save(dir.filePath("disabled.jpg"), "JPG"));
    Canvas::setCanvasDisabledImagePath(dir.filePath("disabled.jpg"));
    Canvas::setSkipCanvasRenderFlag(true);
    ASSERT_NO_FATAL_FAILURE(make());

    const auto disabled = canvas->canvasDisabledImage();
    ASSERT_NE(disabled, nullptr);
    EXPECT_EQ(disabled->size(), QSizeF(640, 320)) << "read at most 640 pixels on its longer side";
    EXPECT_EQ(canvas->sTap()->allocAndSafelyGetBuffer(), disabled) << "published from the start";

    onRenderThread([&] { canvas->renderCallback(); });
    EXPECT_EQ(compositor->calls.load(), 0);
    EXPECT_EQ(layer->sequence.substr(0, 1), "P") << "layers still render";
    const auto shown = canvas->sTap()->allocAndSafelyGetBuffer();
    ASSERT_EQ(shown, disabled);
    const QImage back = CreateCGImageRefFromPLMTLTextureImage(shown);
    ASSERT_FALSE(back.isNull());
    const QColor c = back.pixelColor(320, 160);
    EXPECT_NEAR(c.red(), 200, 12);
    EXPECT_NEAR(c.green(), 30, 12);
    const LayerTimingDescriptor& t = canvas->timingDescriptor();
    EXPECT_EQ(t.sourceTime() + t.fxTime() + t.totalTime() + t.targetTime(), 0.0);
}

TEST_F(CanvasRenderPassGLTest, AThumbnailPassHandsItsAtlasToTheItemsOnTheUIItemThread)
{
    auto generator = std::make_shared<CellAtlasGenerator>();
    CanvasSeams::makeLayerThumbGenerator.set([generator] { return generator; });
    Canvas::setDisplayDrivenRendererFlag(true);
    ASSERT_NO_FATAL_FAILURE(make());
    PLThreadLoop uiItemLoop(0);
    uiItemLoop.start();
    CanvasSeams::uiItemRunLoop.set([&uiItemLoop] { return uiItemLoop.runLoop(); });
    std::atomic<int> refreshes{0};
    std::atomic<bool> refreshedOnUIItemThread{false};
    CanvasSeams::updateLayerThumbs.set([&] {
        refreshedOnUIItemThread = uiItemLoop.runLoop() && uiItemLoop.runLoop()->isCurrent();
        ++refreshes;
    });

    // A layer that asks for its thumbnail like a real one does, and a request for a layer that
    // is gone by the time the atlas is cut.
    struct Asking : CountingLayer {
        using CountingLayer::CountingLayer;
        Canvas* canvas = nullptr;
        void renderCallback() override
        {
            canvas->addLayerThumbGenObj(LayerThumbGenObj::createWithName(name, nullptr));
            canvas->addLayerThumbGenObj(LayerThumbGenObj::createWithName("Gone", nullptr));
        }
    };
    auto asking = std::make_shared<Asking>("Layer 2");
    asking->canvas = canvas.get();
    canvas->insertLayers({asking}, 0, nullptr);

    PLLogCapture log;
    onRenderThread([&] { canvas->renderCallback(); });
    EXPECT_EQ(generator->calls.load(), 0) << "no thumbnails asked for";
    canvas->setRenderLayerThumbsNextPass(true);
    onRenderThread([&] { canvas->renderCallback(); });
    ASSERT_EQ(generator->calls.load(), 1);
    {
        std::lock_guard g(generator->lock);
        EXPECT_EQ(generator->names, QStringList({"Layer 2", "Gone", "Canvas/Main Output"}));
    }
    ASSERT_TRUE(PLWaitFor([&] { return refreshes.load() > 0; }, std::chrono::seconds(20)));
    EXPECT_TRUE(refreshedOnUIItemThread.load());

    // Entry 0 at the atlas's bottom-left: the bitmap's bottom-left cell (blue).
    const QImage rgb = asking->rgbLayerThumb();
    ASSERT_EQ(rgb.size(), QSize(160, 90));
    EXPECT_EQ(rgb.pixelColor(80, 45), QColor(Qt::blue));
    // Entry 2 ("Canvas/Main Output") 10 x 10 at y 90 from the bottom: the top-left cell (red).
    const QImage canvasThumb = canvas->rgbLayerThumb();
    ASSERT_EQ(canvasThumb.size(), QSize(10, 10));
    EXPECT_EQ(canvasThumb.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_TRUE(canvas->alphaLayerThumb().isNull()) << "entry 1 belonged to a layer that is gone";
    EXPECT_TRUE(layer->rgbLayerThumb().isNull());
    EXPECT_TRUE(log.has("ERR: unable to create img ({{400, 0}, {160, 90}}) from atlas (320 x 180) in "
                        "-[Canvas processLayerThumbResults:]"));
    EXPECT_EQ(generator->calls.load(), 1);
    CanvasSeams::uiItemRunLoop.reset();
    uiItemLoop.stopAndWaitUntilDone();
}

TEST_F(CanvasRenderPassGLTest, AThumbnailPassDrawsItsAtlasOnlyWhileALayerListCellCanShowIt)
{
    auto generator = std::make_shared<CellAtlasGenerator>();
    CanvasSeams::makeLayerThumbGenerator.set([generator] { return generator; });
    Canvas::setDisplayDrivenRendererFlag(true);
    ASSERT_NO_FATAL_FAILURE(make());
    struct Case {
        const char* what;
        int made, shown;
        bool draws;
    };
    const Case cases[] = {
        {"no layer list: nothing says no", 0, 0, true},
        {"the list's cells all hidden", 4, 0, false},
        {"one cell of four on screen", 4, 1, true},
    };
    // A layer whose picture is a new frame every pass.
    auto showing = std::make_shared<ShowingLayer>("Layer 2");
    showing->canvas = canvas.get();
    showing->picture = PLMTLPool::global()->bgra8TexSized(QSizeF(16, 9));
    ASSERT_NE(showing->picture, nullptr);
    canvas->insertLayers({showing}, 0, nullptr);
    int calls = 0;
    for (const Case& c : cases) {
        PLMTLPool::global()->timestampThis(showing->picture);
        Canvas::noteLayerThumbCell(c.made, c.shown);
        canvas->setRenderLayerThumbsNextPass(true);
        onRenderThread([&] { canvas->renderCallback(); });
        Canvas::noteLayerThumbCell(-c.made, -c.shown);
        calls += c.draws ? 1 : 0;
        EXPECT_EQ(generator->calls.load(), calls) << c.what;
        EXPECT_FALSE(canvas->renderLayerThumbsNextPass()) << c.what << ": the flags drop either way";
        EXPECT_FALSE(canvas->renderLayerThumbsThisPass()) << c.what;
    }
}

TEST_F(CanvasRenderPassGLTest, AThumbnailPassThatWouldDrawTheLastAtlasAgainDrawsNothing)
{
    auto generator = std::make_shared<CellAtlasGenerator>();
    CanvasSeams::makeLayerThumbGenerator.set([generator] { return generator; });
    ASSERT_NO_FATAL_FAILURE(make());
    const auto pool = PLMTLPool::global();
    ASSERT_NE(pool, nullptr);
    auto showing = std::make_shared<ShowingLayer>("Layer 2");
    showing->canvas = canvas.get();
    canvas->insertLayers({showing}, 0, nullptr);
    const auto still = pool->bgra8TexSized(QSizeF(16, 9));
    ASSERT_NE(still, nullptr);
    pool->timestampThis(still);
    const auto unstamped = pool->bgra8TexSized(QSizeF(16, 9));
    ASSERT_NE(unstamped, nullptr);
    ASSERT_FALSE(unstamped->hasTimestamp());

    struct Step {
        const char* what;
        std::function<void()> take;
        bool draws;
    };
    const Step steps[] = {
        {"the first thumbnails", [&] { showing->picture = still; }, true},
        {"nothing changed", [] {}, false},
        {"a copy of the same frame, as a layer hands out", [&] { showing->picture = still->copy(); }, false},
        {"a new frame in the same texture", [&] { pool->timestampThis(still); showing->picture = still; }, true},
        {"the layer renamed", [&] { showing->name = QStringLiteral("Layer 3"); }, true},
        {"a layer added to the tree", [&] { canvas->insertLayers({std::make_shared<CountingLayer>("Layer 4")}, 0, nullptr); }, true},
        {"nothing changed after the edit", [] {}, false},
        {"a picture without a timestamp", [&] { showing->picture = unstamped; }, true},
        {"that picture again: it may hold anything by now", [] {}, true},
    };
    int calls = 0;
    for (const Step& step : steps) {
        step.take();
        canvas->setRenderLayerThumbsNextPass(true);
        onRenderThread([&] { canvas->renderCallback(); });
        calls += step.draws ? 1 : 0;
        EXPECT_EQ(generator->calls.load(), calls) << step.what;
        EXPECT_FALSE(canvas->renderLayerThumbsNextPass()) << step.what;
    }
}

TEST_F(CanvasRenderPassGLTest, RenderThreadModeRunsAPassAndItsUpkeepEvery40ms)
{
    Canvas::setDisplayDrivenRendererFlag(false);
    ASSERT_TRUE(Canvas::setCanvasDefaultFPS(25));
    ASSERT_NO_FATAL_FAILURE(make());
    EXPECT_FALSE(canvas->displayDrivenRenderer());
    EXPECT_DOUBLE_EQ(canvas->canvasRenderThread()->interval(), 0.04);

    const auto start = Clock::now();
    canvas->canvasRenderThread()->start();
    PLWaitFor([] { return false; }, std::chrono::seconds(2));
    canvas->canvasRenderThread()->stopAndWaitUntilDone();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::lock_guard g(layer->lock);
    const int passes = int(layer->at.size());
    const double expected = seconds / 0.04;
    // Deadlines are absolute and late ticks are dropped, never burst: never more than the clock
    // allows, and on a loaded machine only a few missed.
    EXPECT_LE(passes, expected + 2);
    EXPECT_GE(passes, expected * 0.6) << passes << " passes in " << seconds << " s";
    std::string alternating;
    for (int i = 0; i < passes; ++i)
        alternating += "PU";
    EXPECT_EQ(layer->sequence, alternating) << "each pass ends with its upkeep";
    if (passes > 10) {
        const double mean = std::chrono::duration<double>(layer->at.back() - layer->at[5]).count() / (passes - 6);
        EXPECT_GT(mean, 0.036);
        EXPECT_LT(mean, 0.07);
    }
    EXPECT_DOUBLE_EQ(canvas->timingDescriptor().targetTime(), 0.04);
}

namespace {

// Answers a new pool texture per composite, and whether the last one is still current as told.
class ReusingCompositor : public CanvasCompositor {
public:
    std::shared_ptr<PLFrame> allocAndRenderFrameForCompositeeProtocolArray(
        const CanvasPassLayers&, const QSizeF& size, const std::shared_ptr<LayerGroupSpriteManager>&,
        const std::shared_ptr<PLMTLCommandBuffer>&) override
    {
        ++calls;
        return PLFrame::createWithTexture(PLMTLPool::global()->bgra8TexSized(size));
    }
    bool lastFrameStillCurrent(const CanvasPassLayers&, const QSizeF&,
                               const std::shared_ptr<LayerGroupSpriteManager>&) override
    {
        return current.load();
    }
    std::atomic<int> calls{0};
    std::atomic<bool> current{false};
};

// The canvas's effect tab: records what it got and may replace it, as a chain with an effect does.
class RecordingFXTab : public CanvasController {
public:
    QVariantMap createSnapshot() override { return {}; }
    void loadSnapshot(const QVariantMap&) override {}
    void processFrame(const std::shared_ptr<PLFrame>& frame, const std::shared_ptr<PLMTLCommandBuffer>&) override
    {
        ++calls;
        seen = frame ? frame->texture() : nullptr;
        if (replacement)
            frame->setTexture(replacement);
    }
    bool wouldRedrawSameInput() const override { return moves; }
    int calls = 0;
    std::shared_ptr<PLMTLTextureImage> seen, replacement;
    bool moves = true;   // whether a run on the same composite could give another picture
};

// A 64x36 canvas whose compositor keeps its last blend while told to, with effects that record.
void makeReusing(std::shared_ptr<Canvas>& canvas, std::shared_ptr<ReusingCompositor>& reusing,
                 std::shared_ptr<RecordingFXTab>& fx)
{
    reusing = std::make_shared<ReusingCompositor>();
    CanvasSeams::makeCompositor.set([r = reusing] { return r; });
    canvas = Canvas::create();
    ASSERT_NE(CanvasRenderContext::sharedDevice(), nullptr) << "needs a GL 4.5 core context";
    ASSERT_NE(canvas->sTap(), nullptr) << "another canvas holds \"Main Output\"";
    canvas->setCanvasSize(QSizeF(64, 36));
    fx = std::make_shared<RecordingFXTab>();
}

} // namespace

TEST_F(CanvasRenderPassGLTest, APassWithNothingNewShowsTheLastCompositeAndStillRunsTheEffects)
{
    std::shared_ptr<ReusingCompositor> reusing;
    std::shared_ptr<RecordingFXTab> fx;
    ASSERT_NO_FATAL_FAILURE(makeReusing(canvas, reusing, fx));
    canvas->setFXController(fx);
    const auto pass = [&] {
        onRenderThread([&] { canvas->renderCallback(); });
        return canvas->sTap()->allocAndSafelyGetBuffer();
    };

    reusing->current = true;
    const auto first = pass();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reusing->calls.load(), 1) << "nothing to show again yet: the first pass blends";

    EXPECT_EQ(pass(), first) << "the same frame, not a copy: outputs see nothing new";
    EXPECT_EQ(reusing->calls.load(), 1);
    EXPECT_EQ(fx->calls, 2);
    EXPECT_EQ(fx->seen, first);

    // An effect's output changes with the effect, not with the composite: it still reaches the tap.
    fx->replacement = PLMTLPool::global()->bgra8TexSized(QSizeF(64, 36));
    EXPECT_EQ(pass(), fx->replacement);
    EXPECT_EQ(fx->seen, first) << "the effects get the composite, never their own last output";
    EXPECT_EQ(reusing->calls.load(), 1);
    fx->replacement.reset();

    reusing->current = false;
    const auto second = pass();
    EXPECT_EQ(reusing->calls.load(), 2);
    EXPECT_NE(second, first);

    // A pass without compositing forgets the composite: the next one blends again.
    reusing->current = true;
    Canvas::setSkipCanvasRenderFlag(true);
    pass();
    Canvas::setSkipCanvasRenderFlag(false);
    pass();
    EXPECT_EQ(reusing->calls.load(), 3);
}

// Effects that would draw the same picture of the same composite are not run again: the canvas
// shows their last output as it was, and runs them once the composite or they would change.
TEST_F(CanvasRenderPassGLTest, EffectsThatWouldDrawTheSameAgainAreNotRunOnAnUnchangedComposite)
{
    std::shared_ptr<ReusingCompositor> reusing;
    std::shared_ptr<RecordingFXTab> fx;
    ASSERT_NO_FATAL_FAILURE(makeReusing(canvas, reusing, fx));
    fx->moves = false;
    canvas->setFXController(fx);
    const auto pass = [&] {
        onRenderThread([&] { canvas->renderCallback(); });
        return canvas->sTap()->allocAndSafelyGetBuffer();
    };
    fx->replacement = PLMTLPool::global()->bgra8TexSized(QSizeF(64, 36));
    const auto output = fx->replacement;

    reusing->current = true;
    EXPECT_EQ(pass(), output) << "the first pass blends and runs them";
    EXPECT_EQ(fx->calls, 1);
    fx->replacement.reset();   // a run now would show the composite itself
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pass(), output) << "pass " << i << ": their last output again";
    EXPECT_EQ(fx->calls, 1);
    EXPECT_EQ(reusing->calls.load(), 1);

    fx->moves = true;   // a value of theirs moved: run again on the same composite
    const auto again = pass();
    EXPECT_EQ(fx->calls, 2);
    EXPECT_EQ(again, fx->seen) << "this run left the composite as it came";
    EXPECT_EQ(reusing->calls.load(), 1);
    fx->moves = false;

    reusing->current = false;   // a new composite goes through them whatever they say
    const auto blended = pass();
    EXPECT_EQ(reusing->calls.load(), 2);
    EXPECT_EQ(fx->calls, 3);
    EXPECT_EQ(blended, fx->seen);
    reusing->current = true;
    EXPECT_EQ(pass(), blended);
    EXPECT_EQ(fx->calls, 3);

    // A reader of every frame (a recorder) gets one a pass: the same picture under a new stamp,
    // still neither blended nor run through the effects again.
    struct Counting : MirxObject, TapReceiveEveryFrameDelegateProtocol {
        void tapReceiveChanged(PLTapReceive*) override {}
        void tapReceivedNewFrame(PLTapReceive*) override { ++frames; }
        std::atomic<int> frames{0};
    };
    const auto counting = std::make_shared<Counting>();
    const auto reader = PLTapReceive::create(QStringLiteral("Main Output"));
    reader->setDelegate(counting);
    reader->setWantsEveryFrame(true);
    std::shared_ptr<PLMTLTextureImage> previous = blended;
    for (int i = 0; i < 3; ++i) {
        const auto shown = pass();
        ASSERT_TRUE(shown);
        EXPECT_NE(shown, previous) << "pass " << i << ": a frame of its own";
        EXPECT_EQ(shown->texture(), blended->texture()) << "pass " << i << ": on the same picture";
        EXPECT_FALSE(shown->matchesTimestamp(previous)) << "pass " << i;
        previous = shown;
    }
    EXPECT_EQ(counting->frames.load(), 3);
    EXPECT_EQ(fx->calls, 3);
    EXPECT_EQ(reusing->calls.load(), 2);
    reader->setWantsEveryFrame(false);
    EXPECT_EQ(pass(), previous) << "no such reader: nothing new for the windows to draw";
    reader->prepareToBeDeleted();

    // Other effects in their place run on the kept blend: the last ones' picture is not theirs.
    auto other = std::make_shared<RecordingFXTab>();
    other->moves = false;
    canvas->setFXController(other);
    pass();
    EXPECT_EQ(other->calls, 1);
}

// Requests made outside a canvas pass (a layer rendered for a preview) wait for the next pass,
// bounded: the newest are kept.
TEST_F(CanvasRenderPassGLTest, ThumbnailRequestsOutsideAPassStayBounded)
{
    make();
    const qsizetype over = Canvas::kMaxLayerThumbObjects + 100;
    for (qsizetype i = 0; i < over; ++i)
        canvas->addLayerThumbGenObj(LayerThumbGenObj::createWithName(QString::number(i), nullptr));
    const auto waiting = canvas->layerThumbObjects();
    ASSERT_EQ(waiting.size(), Canvas::kMaxLayerThumbObjects);
    EXPECT_EQ(waiting.last()->name(), QString::number(over - 1));
    EXPECT_EQ(waiting.first()->name(), QString::number(over - Canvas::kMaxLayerThumbObjects));
}
