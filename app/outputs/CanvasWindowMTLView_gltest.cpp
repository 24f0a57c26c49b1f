/*
 * Opens real output windows on the platform's screen and checks what they show, how they are
 * placed and when they draw. A fixture puts a four-colour picture on the main canvas's tap and
 * loads a display with one window for each source. Where a window's colours matter, a sampler
 * presses the mouse on it and waits for the posted colour to match, so a check rides out frames
 * drawn before a change took effect. Two tests leave the windows aside: they encode the sprite
 * pass into pooled textures on worker threads and read the pixels back. The canvas, the outputs
 * and the seams are shared by the whole process, so the fixture sets them up and puts them back
 * around each test.
 */
#include "app/canvas/Canvas.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasOutputs.h"
#include "app/outputs/CanvasWindow.h"
#include "app/outputs/CanvasWindowCompositor.h"
#include "app/outputs/CanvasWindowMTLView.h"
#include "app/outputs/OutputSeams.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "control/routing/PLTapType.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/gpu/PLGLThreadContext.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLRenderCommandEncoder.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/testing/PLWaitFor.h"

#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <chrono>
#include <latch>
#include <mutex>
#include <thread>

namespace {

// Has the 4:3 shape of the 160 x 120 windows that show() opens, so stretching scales both
// directions by 2.5 and distorts nothing.
constexpr QSizeF kCanvas(64, 48);
const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kWhite(255, 255, 255), kBlack(0, 0, 0);
constexpr auto kShowLimit = std::chrono::seconds(15);   // windows and surfaces on a busy X server

// Four quadrants as a QImage shows them: red top-left, green top-right, blue bottom-left, white
// bottom-right.
QImage quadrants(const QSize& s)
{
    QImage img(s, QImage::Format_ARGB32);
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            // For 64 x 48 the borders lie at x = 32 and y = 24: pixel (31, 23) is red, (32, 23)
            // green, (31, 24) blue and (32, 24) white.
            const bool right = x >= s.width() / 2, bottom = y >= s.height() / 2;
            img.setPixelColor(x, y, bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed));
        }
    return img;
}

// Uploads the image through the global pool; the result is null when there is no pool.
std::shared_ptr<PLMTLTextureImage> picture(const QImage& img)
{
    auto pool = PLMTLPool::global();
    return pool ? pool->createFromNSBitmapImageRep(img) : nullptr;
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

// Samples what an output window shows through the colour pick of a click.
class ClickSampler {
public:
    // The posted object is valid only during the call, so the callback copies the colour. It may
    // run on the thread that draws while a test waits on another, hence the lock around both
    // fields.
    ClickSampler()
        : token_(NotificationCenter::defaultCenter().addObserver(
              QStringLiteral("PLPrevWinClickColorNotification"), nullptr, [this](const PLNotification& n) {
                  std::lock_guard g(lock_);
                  last_ = *static_cast<const QColor*>(n.object);
                  ++count_;
              }))
    {
    }
    // The colour at a point of the window (Qt coordinates, y down), once it matches `expected`
    // or the time is up.
    QColor sample(CanvasWindow* window, const QPointF& local, const QColor& expected)
    {
        // The event carries both positions, so the global one has to agree with the local point.
        // sendEvent delivers before it returns: the press has been handled when the wait starts.
        const QPointF global = window->mapToGlobal(local);
        QMouseEvent down(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &down);
        QColor seen;
        // Stops at the first matching colour, and keeps the last one seen for the failure message
        // when time runs out. A match shows that the colour appeared, not that it stays.
        PLWaitFor([&] {
            std::lock_guard g(lock_);
            seen = last_;
            return count_ > 0 && near(last_, expected);
        }, kShowLimit);
        // The release ends the sampling for this point. The notification names no window, so a
        // button left down here would mix this window's colours into the next sample.
        QMouseEvent up(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &up);
        std::lock_guard g(lock_);
        // last_ keeps its old colour; the zero count makes the next wait ignore it until a new
        // colour has been posted.
        count_ = 0;
        return seen;
    }

private:
    std::mutex lock_;
    QColor last_;
    int count_ = 0;
    // Declared last, so it is built after the lock and the fields its callback uses, and destroyed
    // before them.
    PLObserverToken token_;
};

// A macro, so that a failure is reported at the line of the test that used it. The sample is taken
// once and kept in seen_, but the point and the colour are evaluated more than once: pass plain
// values without side effects.
#define EXPECT_SHOWS(sampler, window, point, colour)                                                 \
    do {                                                                                             \
        const QColor seen_ = (sampler).sample((window), (point), (colour));                         \
        EXPECT_TRUE(near(seen_, (colour))) << "at (" << (point).x() << ", " << (point).y() << ") saw " \
                                           << seen_.name().toStdString() << ", wanted "             \
                                           << QColor(colour).name().toStdString();                  \
    } while (0)

// Holds what the tests share. The canvas is one object for the whole suite, so a test that changes
// more of it than its size, opacity, main tap buffer or skip flag has to undo that itself.
class OutputWindows : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, not before each one.
    static void SetUpTestSuite()
    {
        Canvas::setDisplayDrivenRendererFlag(true);
        Canvas::initialize();
    }
    // A fatal failure here keeps gtest from running the test body, which is why the bodies use the
    // canvas and the picture without checking them.
    void SetUp() override
    {
        canvas = Canvas::mainCanvas();
        ASSERT_NE(canvas, nullptr);
        ASSERT_TRUE(RenderProperties::global().isConfigured()) << "OpenGL 4.5 core is not available";
        canvas->setCanvasSize(kCanvas);
        canvas->setMasterOpacity(1);
        mainPicture = picture(quadrants(kCanvas.toSize()));
        ASSERT_NE(mainPicture, nullptr);
        canvas->sTap()->setBuffer(mainPicture);
    }
    // Unloads the displays first, so that the windows go while the flag and the factories they
    // were shown with still hold. The canvas size and the tap's buffer are left alone because
    // SetUp sets them again.
    void TearDown() override
    {
        CanvasOutputs::mainOutputs().loadDisplayArray({});
        Canvas::setSkipCanvasRenderFlag(false);
        OutputSeams::makeWindowCompositor.reset();
        OutputSeams::outputWindowKey.reset();
        canvas->setMasterOpacity(1);
    }

    // One display (not driving the canvas) with one window per source, each 160 x 120 points.
    QList<std::shared_ptr<CanvasWindowPtr>> show(const QStringList& sources)
    {
        auto d = CanvasDisplayPtr::create();
        d->setScreenNumber(0);
        QList<std::shared_ptr<CanvasWindowPtr>> windows;
        // Each window is 160 wide and the step is 200, so the first covers 100 to 260 and the
        // second 300 to 460. They never overlap, and a click or a visibility check on one is not
        // disturbed by the other.
        int x = 100;
        for (const QString& s : sources) {
            auto w = CanvasWindowPtr::create();
            w->setDisplayFrame(QRectF(x, 100, 160, 120));
            w->setSourceRect(QRectF(QPointF(0, 0), kCanvas));
            w->setCanvasSizingMode(2);   // stretch: the canvas fills the window
            // An empty name leaves the source a new window starts with, which the first test finds
            // to be "Main Output".
            if (!s.isEmpty())
                w->setSource(s);
            w->setParentDisplay(d);
            d->addWindow(w);
            windows.append(w);
            x += 200;
        }
        CanvasOutputs::mainOutputs().loadDisplayArray({d});
        for (const auto& w : windows) {
            // The window counts as open as soon as the array is loaded, but becoming visible
            // depends on the window system and has to be waited for. These are EXPECTs because
            // gtest's ASSERT macros cannot be used in a function that returns a value.
            EXPECT_TRUE(w->windowIsOpen());
            EXPECT_TRUE(PLWaitFor([&] { return w->window() && w->window()->isVisibleOnScreen(); }, kShowLimit));
        }
        return windows;
    }

    Canvas* canvas = nullptr;
    std::shared_ptr<PLMTLTextureImage> mainPicture;
    ClickSampler sampler;
    // Centres of the four quadrants in window points, y down. At 2.5 points to a canvas pixel,
    // (40, 30) is canvas pixel (16, 12), the middle of the red 32 x 24 block, far from the borders
    // where filtering mixes colours.
    const QPointF topLeft{40, 30}, topRight{120, 30}, bottomLeft{40, 90}, bottomRight{120, 90};
};

TEST_F(OutputWindows, ShowsMainOutputUprightAndMirroredAsAsked)
{
    const auto windows = show({QString()});
    ASSERT_EQ(windows.size(), 1);
    auto w = windows[0];
    CanvasWindow* win = w->window();
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->canvasView()->rTap()->desiredName(), "Main Output");
    EXPECT_SHOWS(sampler, win, topLeft, kRed);
    EXPECT_SHOWS(sampler, win, topRight, kGreen);
    EXPECT_SHOWS(sampler, win, bottomLeft, kBlue);
    EXPECT_SHOWS(sampler, win, bottomRight, kWhite);

    // One corner is enough to tell the mirrors apart, because each combination brings another
    // colour to the top left: none red, left-right green, top-bottom blue, both white.
    struct Case {
        const char* name;
        bool windowFlipH, windowFlipV, textureFlipH, textureFlipV;
        QColor atTopLeft;
    } cases[] = {
        {"window mirrored left-right", true, false, false, false, kGreen},
        {"window mirrored top-bottom", false, true, false, false, kBlue},
        {"texture sampled mirrored", false, false, true, false, kGreen},
        {"texture stored upside down", false, false, false, true, kBlue},
        {"both mirrors cancel", true, false, true, false, kRed},
    };
    // Each case sets all four flags, so nothing carries over from the one before. Neighbouring
    // cases expect different colours, so a frame left from the previous case cannot pass for the
    // new one; keep that when adding a case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w->setFlipH(c.windowFlipH);
        w->setFlipV(c.windowFlipV);
        // The flips go on a copy, which leaves mainPicture plain for the next case, and are set
        // before the copy reaches the tap, since a display link may draw it as soon as it is
        // there.
        auto tex = mainPicture->copy();
        tex->setFlipH(c.textureFlipH);
        tex->setFlipV(c.textureFlipV);
        canvas->sTap()->setBuffer(tex);
        EXPECT_SHOWS(sampler, win, topLeft, c.atTopLeft);
    }
}

TEST_F(OutputWindows, DestinationRectMasterOpacityAndProjectionCache)
{
    auto w = show({QString()})[0];
    CanvasWindow* win = w->window();
    ASSERT_NE(win, nullptr);
    EXPECT_SHOWS(sampler, win, topRight, kGreen);

    // Sizing mode -1: exactly the left half of the window (y-up points), the rest stays black.
    w->setWindowDstRect(QRectF(0, 0, 80, 120));
    // The 64 canvas pixels now span 80 points, 1.25 points each: x = 20 is canvas pixel 16 (red),
    // x = 60 is pixel 48 (green), and x = 120 lies outside the rectangle. The usual topLeft at x =
    // 40 would fall on pixel 32, the very border of red and green, so it is not used here.
    w->setCanvasSizingMode(-1);
    EXPECT_SHOWS(sampler, win, topRight, kBlack);
    EXPECT_SHOWS(sampler, win, QPointF(20, 30), kRed);
    EXPECT_SHOWS(sampler, win, QPointF(60, 30), kGreen);
    w->setCanvasSizingMode(2);

    canvas->setMasterOpacity(0);
    EXPECT_SHOWS(sampler, win, topLeft, kBlack);
    canvas->setMasterOpacity(1);
    EXPECT_SHOWS(sampler, win, topLeft, kRed);

    // The projection is rebuilt only when a flip really changes.
    CanvasWindowMTLView* view = win->canvasView();
    // A matrix of sevens is no projection the view would make, so finding it again proves that
    // nothing replaced it.
    std::array<float, 16> sentinel;
    sentinel.fill(7);
    view->setMvpBuffer(sentinel);
    w->setFlipH(w->flipH());
    EXPECT_EQ(view->mvpBuffer(), std::optional(sentinel));
    // No wait is needed: after a real change the view holds either no matrix or one that a draw
    // has already rebuilt, and both differ from the sentinel.
    w->setFlipH(!w->flipH());
    EXPECT_NE(view->mvpBuffer(), std::optional(sentinel));
}

TEST_F(OutputWindows, DrawsOnlyWhenWhatItShowsOrWherePutChanged)
{
    auto w = show({QString()})[0];
    CanvasWindow* win = w->window();
    ASSERT_NE(win, nullptr);
    CanvasWindowMTLView* view = win->canvasView();
    ASSERT_TRUE(PLWaitFor([&] { return view->tapFramesDrawn() > 0; }, kShowLimit));
    // A draw that puts nothing on the window, besides the display link's own ticks.
    const auto settles = [&] {
        // The test thread draws beside the display link. A tick that puts up a frame between the
        // two readings only makes this try fail, and the next one follows. Asking draw() for true
        // as well rules out a view that puts up nothing because it cannot draw.
        return PLWaitFor([&] {
            const qint64 before = view->tapFramesDrawn();
            return view->draw() && view->tapFramesDrawn() == before;
        }, kShowLimit);
    };
    // The changes add up, as no case undoes its own: the mirror is tested at half opacity with the
    // smaller source rectangle. The first one publishes a copy with the same pixels, so it is the
    // new frame object that must cause a draw, not a new look.
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"a new frame on the tap", [&] { canvas->sTap()->setBuffer(mainPicture->copy()); }},
        {"the master opacity", [&] { canvas->setMasterOpacity(0.5); }},
        {"the source rectangle", [&] { w->setSourceRect(QRectF(0, 0, 32, 24)); }},
        {"a mirror", [&] { w->setFlipH(true); }},
        {"an expose", [&] { view->setNeedsDisplay(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Settling comes before the count is read; otherwise a frame still owed to the previous
        // change could be taken for the effect of this one.
        ASSERT_TRUE(settles()) << "every draw put a frame on the window, though nothing changed";
        const qint64 before = view->tapFramesDrawn();
        c.change();
        EXPECT_TRUE(PLWaitFor([&] { return view->tapFramesDrawn() > before; }, kShowLimit));
    }
}

TEST_F(OutputWindows, FindsItsTapAgainWhenItReappears)
{
    auto first = PLTapSend::create(QStringLiteral("Test Tap"), PLTapType::Plugin);
    ASSERT_NE(first, nullptr);
    // Mirrored so that its top left is green where the main output's is red: the sample tells
    // which of the two taps the window shows.
    first->setBuffer(picture(quadrants(kCanvas.toSize()).mirrored(true, false)));   // green at top-left
    auto w = show({QStringLiteral("Test Tap")})[0];
    CanvasWindow* win = w->window();
    ASSERT_NE(win, nullptr);
    EXPECT_SHOWS(sampler, win, topLeft, kGreen);

    first->prepareToBeDeleted();
    first.reset();
    EXPECT_SHOWS(sampler, win, topLeft, kBlack);   // no tap: the clear colour

    QImage blue(kCanvas.toSize(), QImage::Format_ARGB32);
    blue.fill(kBlue);
    // A new sender under the old name. The window is not touched in between, so blue can only
    // appear if its receiver finds the tap by name again.
    auto second = PLTapSend::create(QStringLiteral("Test Tap"), PLTapType::Plugin);
    ASSERT_NE(second, nullptr);
    second->setBuffer(picture(blue));
    EXPECT_SHOWS(sampler, win, topLeft, kBlue);

    // The second sender still exists here, so the black comes from the missing name and not from a
    // lost tap.
    w->setSource(QString());   // no name: nothing shown until a source is set again
    EXPECT_SHOWS(sampler, win, topLeft, kBlack);
    w->setSource(QStringLiteral("Main Output"));
    EXPECT_SHOWS(sampler, win, topLeft, kRed);
    second->prepareToBeDeleted();
}

// Stands in for the layer compositor: it fills the target with magenta, a colour none of the
// tests' pictures contains, and records what it was given. Calls come from the drawing thread
// while the test reads the records, hence the atomic flag and the lock.
struct FillCompositor : CanvasWindowCompositor {
    void setTopLevelAndSkippingCanvas(bool flag) override { topLevel.store(flag); }
    void renderCompositeeProtocolArray(const std::shared_ptr<CanvasLayerArray>& array, const QRectF& inCanvasRect,
                                       const std::shared_ptr<PLMTLTextureImage>& toTexture,
                                       const std::shared_ptr<LayerGroupSpriteManager>&,
                                       const std::shared_ptr<PLMTLCommandBuffer>& cb) override
    {
        {
            std::lock_guard g(lock);
            rect = inCanvasRect;
            sawLayers = array != nullptr;
        }
        PLMTLRenderPassDescriptor d;
        d.colorAttachment.texture = toTexture->texture();
        d.colorAttachment.loadAction = PLMTLLoadAction::Clear;
        d.colorAttachment.clearColor = {1, 0, 1, 1};
        // The pass holds no draw calls, as its clear does the whole fill. The encoder is ended but
        // the command buffer is not committed: it belongs to the caller, which still adds its blit
        // to the window.
        if (auto enc = cb->renderCommandEncoder(d))
            enc->endEncoding();
    }
    std::atomic<bool> topLevel{false};
    std::mutex lock;
    QRectF rect;
    bool sawLayers = false;
};

TEST_F(OutputWindows, SkippedCanvasPassMainOutputWindowsCompositeThemselves)
{
    auto comp = std::make_shared<FillCompositor>();
    // Hands out the same object at each call, so the test can read afterwards what the view passed
    // to it. The factory and the skip flag are in place before a window opens and draws for the
    // first time.
    OutputSeams::makeWindowCompositor.set([comp] { return comp; });
    Canvas::setSkipCanvasRenderFlag(true);
    auto other = PLTapSend::create(QStringLiteral("Other Tap"), PLTapType::Plugin);
    ASSERT_NE(other, nullptr);
    QImage green(kCanvas.toSize(), QImage::Format_ARGB32);
    green.fill(kGreen);
    other->setBuffer(picture(green));

    auto windows = show({QStringLiteral("Main Output"), QStringLiteral("Other Tap")});
    // Moves the display point (100, 100) to the canvas origin, so the window's frame (100, 100,
    // 160, 120) becomes the rectangle (0, 0, 160, 120) expected below.
    windows[0]->setDisplayToCanvasTransform(QTransform::fromTranslate(-100, -100));
    EXPECT_SHOWS(sampler, windows[0]->window(), topLeft, QColor(255, 0, 255));
    EXPECT_SHOWS(sampler, windows[1]->window(), topLeft, kGreen);
    EXPECT_TRUE(windows[0]->window()->canvasView()->usesDirectPath());
    EXPECT_FALSE(windows[1]->window()->canvasView()->usesDirectPath());
    EXPECT_TRUE(comp->topLevel.load());
    {
        std::lock_guard g(comp->lock);
        EXPECT_TRUE(comp->sawLayers);
        EXPECT_EQ(comp->rect, QRectF(0, 0, 160, 120));   // the window's frame in canvas pixels
    }
    other->prepareToBeDeleted();
}

// Display links of two displays draw on two threads, each in a context of its own: every pass
// must show its own projection and opacity, whatever the other thread draws meanwhile.
TEST_F(OutputWindows, SpritePassesOnTwoThreadsAtOnceKeepTheirOwnValues)
{
    const QSize size = kCanvas.toSize();
    // The cases differ in both projection and opacity, so a value leaking from one thread to the
    // other changes the sampled colours. Both mirrors turn the picture by half a circle: white
    // comes to the top left and at opacity 0.5 shows as 255 x 0.5, about 128.
    struct Case {
        bool flipH, flipV;
        double opacity;
        QColor topLeft, topRight, bottomLeft, bottomRight;   // target rows from the top
    } cases[] = {
        {false, false, 1.0, kRed, kGreen, kBlue, kWhite},
        {true, true, 0.5, QColor(128, 128, 128), QColor(0, 0, 128), QColor(0, 128, 0), QColor(128, 0, 0)},
    };
    constexpr int kRounds = 60, kTargetsPerRound = 4;
    // Each thread writes only its own entry, and the test reads them after joining both, so they
    // need no lock.
    struct Outcome {
        int drawn = 0, wrong = 0;
        std::string firstWrong;
    } outcomes[2];
    // Holds both threads until each has a context and its draw values, so that their passes really
    // overlap.
    std::latch start(2);
    std::atomic<int> finished{0};
    auto run = [&](int t) {
        const Case& c = cases[t];
        Outcome& out = outcomes[t];
        if (PLGLThreadContext::makeCurrentForThisThread()) {
            CanvasWindowMTLView::SpriteDraw draw;
            draw.mvp = CanvasWindowQuad::projection(size, c.flipH, c.flipV);
            const QRectF src = CanvasWindowQuad::textureSourceRect(QRectF(QPointF(0, 0), kCanvas), kCanvas.height(),
                                                                  false);
            draw.picture = CanvasWindowQuad::pictureStrip(QRectF(QPointF(0, 0), kCanvas), 1, src, false, false);
            draw.veil = CanvasWindowQuad::opacityStrip(kCanvas, c.opacity);
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                // One command buffer takes the passes of four targets, so a pass that overwrote
                // the values of an earlier one still waiting in the buffer would show up too.
                auto cb = RenderProperties::global().displayCmdQueue()->commandBuffer();
                std::vector<std::shared_ptr<PLMTLTextureImage>> targets;
                for (int i = 0; i < kTargetsPerRound; ++i) {
                    targets.push_back(PLMTLPool::global()->bgra8TexSized(kCanvas));
                    // A target that could not be made or encoded is dropped, which leaves the
                    // drawn count short of the 240 (60 rounds of 4) checked at the end.
                    if (!targets.back() ||
                        !CanvasWindowMTLView::encodeSprites(cb.get(), targets.back()->texture(),
                                                            mainPicture->texture(), draw))
                        targets.pop_back();
                }
                cb->commit();
                for (const auto& target : targets) {
                    const QImage img = CreateCGImageRefFromMTLTexture(target->texture());
                    const QPoint at[4] = {{16, 12}, {48, 12}, {16, 36}, {48, 36}};
                    const QColor want[4] = {c.topLeft, c.topRight, c.bottomLeft, c.bottomRight};
                    ++out.drawn;
                    for (int k = 0; k < 4; ++k) {
                        // A failed read-back gives a default colour, whose channels are all 0.
                        // Each wanted colour has a channel of at least 128, so this counts as
                        // wrong.
                        const QColor seen = img.isNull() ? QColor() : img.pixelColor(at[k]);
                        if (near(seen, want[k]))
                            continue;
                        // Counts a target once, however many of its points are off, and describes
                        // only the first failure of the thread.
                        if (out.wrong++ == 0)
                            out.firstWrong = "round " + std::to_string(round) + " saw " +
                                             seen.name().toStdString() + " for " + want[k].name().toStdString();
                        break;
                    }
                }
            }
        } else {
            // Without a context this thread still has to count down, or the other would wait at
            // the latch for ever. Its drawn count stays 0 and fails the test.
            start.count_down();
        }
        PLGLThreadContext::releaseForThisThread();
        ++finished;
    };
    std::thread a(run, 0), b(run, 1);
    // Joining straight away would block this thread while the workers may still need it. Past the
    // time limit the joins wait all the same, since the workers use locals of this function.
    PLWaitFor([&] { return finished.load() == 2; }, kShowLimit);   // surfaces are made on this thread meanwhile
    a.join();
    b.join();
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(outcomes[t].drawn, kRounds * kTargetsPerRound);
        EXPECT_EQ(outcomes[t].wrong, 0) << outcomes[t].firstWrong;
    }
}

// The picture blends its alpha over the window's opaque black and the veil darkens it: a frame
// that lets black through shows its colour times its alpha, whatever programs draw the two.
TEST_F(OutputWindows, SeeThroughPicturesAndTheVeilBlendOverBlack)
{
    struct Case {
        QColor picture;   // non-premultiplied, as the bitmap holds it
        double opacity;
    } cases[] = {
        {QColor(255, 0, 0, 255), 1.0},
        {QColor(255, 0, 0, 128), 1.0},
        {QColor(40, 200, 120, 64), 1.0},
        {QColor(0, 255, 0, 255), 0.25},
        {QColor(255, 255, 255, 0), 1.0},
    };
    // Filled by the worker and read after the join. drawn stays false when a texture or target is
    // missing, which the check below reports.
    struct Seen {
        QColor stored, shown;
        bool drawn = false;
    } seen[std::size(cases)];
    std::atomic<bool> done{false};
    std::thread worker([&] {
        if (PLGLThreadContext::makeCurrentForThisThread()) {
            const QSize size = kCanvas.toSize();
            for (size_t i = 0; i < std::size(cases); ++i) {
                // One colour all over, so the pixel read in the middle does not depend on
                // filtering or placement.
                QImage img(size, QImage::Format_ARGB32);
                img.fill(cases[i].picture);
                const auto tex = picture(img);
                const auto target = PLMTLPool::global()->bgra8TexSized(kCanvas);
                if (!tex || !target)
                    continue;
                CanvasWindowMTLView::SpriteDraw draw;
                draw.mvp = CanvasWindowQuad::projection(size, false, false);
                const QRectF src = CanvasWindowQuad::textureSourceRect(QRectF(QPointF(0, 0), kCanvas), kCanvas.height(),
                                                                      false);
                draw.picture = CanvasWindowQuad::pictureStrip(QRectF(QPointF(0, 0), kCanvas), 1, src, false, false);
                draw.veil = CanvasWindowQuad::opacityStrip(kCanvas, cases[i].opacity);
                auto cb = RenderProperties::global().displayCmdQueue()->commandBuffer();
                seen[i].drawn = CanvasWindowMTLView::encodeSprites(cb.get(), target->texture(), tex->texture(), draw);
                cb->commit();
                // The expected value starts from what the texture really holds and not from the
                // case's colour, so a conversion during the upload does not count as a blending
                // error.
                const QImage stored = CreateCGImageRefFromMTLTexture(tex->texture());
                const QImage shown = CreateCGImageRefFromMTLTexture(target->texture());
                if (!stored.isNull())
                    seen[i].stored = stored.pixelColor(size.width() / 2, size.height() / 2);
                if (!shown.isNull())
                    seen[i].shown = shown.pixelColor(size.width() / 2, size.height() / 2);
            }
        }
        PLGLThreadContext::releaseForThisThread();
        done = true;
    });
    PLWaitFor([&] { return done.load(); }, kShowLimit);   // surfaces are made on this thread meanwhile
    // The fatal checks come after the join: returning from the test with the thread still joinable
    // would end the process.
    worker.join();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].picture.name(QColor::HexArgb).toStdString() + " at opacity " +
                     std::to_string(cases[i].opacity));
        ASSERT_TRUE(seen[i].drawn);
        // The validity check matters for the picture with alpha 0: it should show black, and a
        // default colour from a failed read-back has black's channels too.
        ASSERT_TRUE(seen[i].stored.isValid() && seen[i].shown.isValid());
        // Whatever the upload stored, the window shows it times its alpha times the opacity.
        const double a = seen[i].stored.alphaF() * cases[i].opacity;
        // If the upload keeps (40, 200, 120) with alpha 64, the factor is 64 / 255, about 0.251,
        // and the window should show (10, 50, 30). Opaque green at opacity 0.25 gives (0, 64, 0).
        const QColor want(int(std::lround(seen[i].stored.red() * a)), int(std::lround(seen[i].stored.green() * a)),
                          int(std::lround(seen[i].stored.blue() * a)));
        EXPECT_TRUE(near(seen[i].shown, want)) << "saw " << seen[i].shown.name().toStdString() << " for "
                                               << want.name().toStdString();
    }
}

TEST_F(OutputWindows, KeysReachTheHandlerAndTheWindowNeverTakesFocus)
{
    std::vector<QEvent::Type> seen;
    OutputSeams::outputWindowKey.set([&](QKeyEvent* e) { seen.push_back(e->type()); });
    auto w = show({QString()})[0];
    CanvasWindow* win = w->window();
    ASSERT_NE(win, nullptr);
    // Sent straight to the window, because one that refuses focus gets no keys from the window
    // system. Delivery is synchronous, so the list is complete and in order without a wait or a
    // lock.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(win, &down);
    QCoreApplication::sendEvent(win, &up);
    EXPECT_EQ(seen, (std::vector<QEvent::Type>{QEvent::KeyPress, QEvent::KeyRelease}));
    EXPECT_FALSE(win->canBecomeKeyWindow());
    EXPECT_TRUE(win->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(win->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_NE(QGuiApplication::focusWindow(), win);
}

TEST_F(OutputWindows, DrivingDisplayRunsTheCanvasBesideItsWindow)
{
    // Built by hand because show() makes displays that do not drive the canvas.
    auto d = CanvasDisplayPtr::create();
    d->setScreenNumber(0);
    d->setDrivesCanvasRender(true);
    auto w = CanvasWindowPtr::create();
    w->setDisplayFrame(QRectF(100, 100, 160, 120));
    w->setSourceRect(QRectF(QPointF(0, 0), kCanvas));
    w->setCanvasSizingMode(2);
    w->setParentDisplay(d);
    d->addWindow(w);
    CanvasOutputs::mainOutputs().loadDisplayArray({d});
    ASSERT_TRUE(d->displayLinkIsRunning());
    // The canvas takes over both nominal rates from the display that drives it, already when the
    // array is loaded.
    EXPECT_DOUBLE_EQ(canvas->nominalRenderingFPS(), d->nominalRenderingFPS());
    EXPECT_DOUBLE_EQ(canvas->nominalNonDropRenderingFPS(), double(d->nominalNonDropRenderingFPS()));
    ASSERT_TRUE(PLWaitFor([&] { return w->window() && w->window()->isVisibleOnScreen(); }, kShowLimit));
    // Without a compositor the canvas pass publishes nothing, so the producer's picture stays.
    EXPECT_SHOWS(sampler, w->window(), bottomRight, kWhite);
}

TEST_F(OutputWindows, FramesAndLevelsFollowTheConfiguration)
{
    auto d = CanvasDisplayPtr::create();
    d->setScreenNumber(0);
    d->setFullscreenFlag(true);
    auto w = CanvasWindowPtr::create();
    w->setDisplayFrame(QRectF(200, 300, 320, 180));
    w->setParentDisplay(d);
    d->addWindow(w);
    CanvasOutputs::mainOutputs().loadDisplayArray({d});
    CanvasWindow* win = w->window();
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->frame(), QRectF(200, 300, 320, 180));   // y-up, as stored
    EXPECT_EQ(win->level(), CanvasWindow::StatusWindowLevel);
    EXPECT_TRUE(win->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(CanvasOutputs::willFullscreenHideAModal());
    // Frames land on whole points: 210.4 becomes 210. The open window follows the change at once,
    // without reloading the display.
    w->setDisplayFrame(QRectF(210.4, 300, 300, 200));
    EXPECT_EQ(win->frame(), QRectF(210, 300, 300, 200));

    // Closing tears the view down before it returns, but the window object has to outlive the
    // call, as win is still read below. The tick is called by hand to show that one arriving late
    // answers false.
    w->closeWindow();
    EXPECT_FALSE(w->windowIsOpen());
    EXPECT_FALSE(w->displayLinkCallback());   // a tick after the close draws nothing
    EXPECT_TRUE(win->canvasView()->deleted());
}

} // namespace
