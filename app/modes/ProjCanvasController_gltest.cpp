/*
 * Runs output modes against the live main outputs and a real main canvas. A mode's recalculate()
 * fills its own display array, a push hands copies to CanvasOutputs::mainOutputs(), and the tests
 * then read the live displays, the frames on the canvas's tap and the alerts asked for. The
 * fixture answers alerts through a responder that records each request, so no panel waits for a
 * user. Its setup clears the two defaults keys used here, and its teardown unloads the outputs, so
 * one test's state does not reach the next.
 */
#include "app/outputs/tests/OutputsTestSupport.h"
#include "app/modes/ProjCanvasController.h"
#include "app/modes/ProjCanvasWindowController.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasCompositor.h"
#include "app/canvas/CanvasSeams.h"
#include "app/canvas/PLFrame.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasOutputs.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "control/routing/PLTapSend.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLRunAlertPanel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/testing/PLWaitFor.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

using outputstest::unloadOutputs;

// Each pass a new, stamped texture of the canvas size, as the layers' compositor makes it.
class NewFrameCompositor : public CanvasCompositor {
public:
    // Nothing is drawn. A new PLFrame per call is what lets the window test tell one pass from the
    // next by comparing objects. Without a GPU pool the pass yields null.
    std::shared_ptr<PLFrame> allocAndRenderFrameForCompositeeProtocolArray(
        const CanvasPassLayers&, const QSizeF& frameSize, const std::shared_ptr<LayerGroupSpriteManager>&,
        const std::shared_ptr<PLMTLCommandBuffer>&) override
    {
        const auto pool = PLMTLPool::global();
        if (!pool)
            return nullptr;
        auto frame = std::make_shared<PLFrame>(pool->bgra8TexSized(frameSize));
        pool->timestampThis(frame->texture());
        return frame;
    }
};

// A mode whose one display is fullscreen on the main screen, or a plain window when `covers`
// is off.
class CoveringMode : public ProjCanvasController {
public:
    bool covers = true;
    void recalculate() override
    {
        // Tests recalculate the same mode several times; emptying the array first keeps it at one
        // display.
        displayArray().lockRemoveAllObjects();
        auto d = CanvasDisplayPtr::create();
        d->setFullscreenFlag(true);
        // The fullscreen flag is set in both cases. Screen 0 is the main screen, and 1 moves the
        // same display off it.
        d->setScreenNumber(covers ? 0 : 1);
        auto w = CanvasWindowPtr::create();
        w->setDisplayFrame(QRectF(0, 0, 320, 240));
        w->setSourceRect(QRectF(0, 0, 320, 240));
        d->addWindow(w);
        displayArray().lockAddObject(d);
    }
};

class OutputModes : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The factory is set before the canvas is initialized, so the main canvas can be made with
        // this compositor.
        CanvasSeams::makeCompositor.set([] { return std::make_shared<NewFrameCompositor>(); });
        Canvas::initialize();
    }
    void SetUp() override
    {
        // A suppression stored by an earlier test would silence the warning this fixture counts.
        defaults().removeObjectForKey("fullscreenAlertString");
        defaults().removeObjectForKey("outputWinFrame");
        // The responder captures the fixture, so TearDown must reset it. `suppress` is read at the
        // time of each alert, so a test can change the answer between two pushes.
        PLFoundationSeams::alertResponder.set([this](const PLAlertRequest& r) {
            requests.append(r);
            return PLAlertAnswer{1000, suppress};
        });
    }
    void TearDown() override
    {
        PLFoundationSeams::alertResponder.reset();
        unloadOutputs();
    }

    QList<PLAlertRequest> requests;
    bool suppress = false;
};

TEST_F(OutputModes, WindowModeShowsMainOutputAndTheCanvasRenders)
{
    Canvas* canvas = Canvas::mainCanvas();
    ASSERT_TRUE(canvas);
    ProjCanvasWindowController mode;
    mode.recalculate();
    mode.pushDisplaysToCanvas();
    EXPECT_TRUE(requests.isEmpty()) << "a window is no fullscreen output";

    const auto displays = CanvasOutputs::mainOutputs().displayArray().lockCreateArrayCopy();
    ASSERT_EQ(displays.size(), 1);
    ASSERT_NE(displays[0], mode.displayArray().lockObjectAtIndex(0)) << "the canvas gets a copy";
    EXPECT_EQ(displays[0]->drivesCanvasRender(), canvas->displayDrivenRenderer());
    const auto windows = displays[0]->windowArray().lockCreateArrayCopy();
    ASSERT_EQ(windows.size(), 1);
    const auto live = windows[0];
    // The live window is another object than the mode's; the shared uuid is what ties the two
    // together.
    EXPECT_EQ(live->uuid(), mode.window()->uuid());
    EXPECT_TRUE(live->source().isEmpty() || live->source() == QStringLiteral("Main Output")) << "null means Main Output";
    EXPECT_TRUE(live->windowIsOpen());
    EXPECT_TRUE(PLWaitFor([&] { return live->window() != nullptr; }));

    // Passes keep publishing new frames on the canvas's tap.
    ASSERT_TRUE(PLWaitFor([&] { return canvas->sTap()->allocAndSafelyGetBuffer() != nullptr; }));
    const auto first = canvas->sTap()->allocAndSafelyGetBuffer();
    EXPECT_TRUE(PLWaitFor([&] { return canvas->sTap()->allocAndSafelyGetBuffer() != first; }));

    // The live window reports a user move: the mode takes it and saves it.
    live->setDisplayFrame(QRectF(200, 200, 480, 270));
    // The notification carries the live copy, so the mode has to carry the new frame over to its
    // own window.
    NotificationCenter::defaultCenter().post("UserResizedCanvasWindowNotification", live.get());
    EXPECT_EQ(mode.window()->displayFrame(), QRectF(200, 200, 480, 270));
    EXPECT_EQ(defaults().stringForKey("outputWinFrame"), QStringLiteral("{{200, 200}, {480, 270}}"));
}

TEST_F(OutputModes, FullscreenWarningOnlyWhenTheMainScreenBecomesCovered)
{
    CoveringMode mode;
    mode.recalculate();

    // The push still happens and only the question is left out, so from here on the main screen
    // counts as covered.
    mode.pushDisplaysToCanvasShowingFullscreenWarning(false);
    EXPECT_TRUE(requests.isEmpty()) << "asked not to warn";
    EXPECT_TRUE(CanvasOutputs::willFullscreenHideAModal());
    mode.pushDisplaysToCanvas();
    EXPECT_TRUE(requests.isEmpty()) << "the main screen is covered already";

    // Emptying the live outputs uncovers the main screen, which makes the next push a change to
    // covered again.
    CanvasOutputs::mainOutputs().loadDisplayArray({});
    mode.pushDisplaysToCanvas();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].title, QStringLiteral("Fullscreen Warning!"));
    EXPECT_EQ(requests[0].message,
              QStringLiteral("You are about to go fullscreen on the main screen!  This will cover Mirx's interface!\n\n"
                             "Show the main screen: ESC\nToggle fullscreen: ctrl-Shift-F"));
    EXPECT_TRUE(requests[0].suppressionButton);
    EXPECT_EQ(CanvasOutputs::mainOutputs().displayArray().lockCount(), 1) << "pushed whatever the answer";
    // The answer came with suppress off, so nothing is remembered and a later warning can still
    // appear.
    EXPECT_FALSE(defaults().boolForKey("fullscreenAlertString"));

    // Fullscreen elsewhere does not warn.
    CanvasOutputs::mainOutputs().loadDisplayArray({});
    mode.covers = false;
    // `covers` is read only in recalculate(), so a changed value has no effect until it runs.
    mode.recalculate();
    mode.pushDisplaysToCanvas();
    EXPECT_EQ(requests.size(), 1);

    // Suppressed once, never again.
    CanvasOutputs::mainOutputs().loadDisplayArray({});
    mode.covers = true;
    mode.recalculate();
    suppress = true;
    mode.pushDisplaysToCanvas();
    // This push still warns, raising the count from 1 to 2; its answer stores the flag that keeps
    // the next push silent.
    EXPECT_EQ(requests.size(), 2);
    EXPECT_TRUE(defaults().boolForKey("fullscreenAlertString"));
    CanvasOutputs::mainOutputs().loadDisplayArray({});
    mode.pushDisplaysToCanvas();
    EXPECT_EQ(requests.size(), 2);
}

} // namespace
