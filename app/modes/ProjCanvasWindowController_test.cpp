/*
 * Exercises the window mode against a fake screen list and the real user defaults, from
 * construction through recalculation to saving and restoring. Each fixture test starts with the
 * relevant keys removed, one 1920 x 1080 screen and a 1280 x 720 canvas. Stored values must be
 * written before a controller is built, because the frame is read in the constructor and the
 * sizing mode at the first recalculate(). The last test checks the two on-screen thresholds
 * directly, with its own screens.
 */
#include "app/modes/ProjCanvasWindowController.h"

#include "app/canvas/Canvas.h"
#include "app/modes/ProjScreens.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "app/outputs/PLRectString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"

#include <gtest/gtest.h>

namespace {

// Its centre is (960, 540), from which the expected centred frames below are worked out.
const QRectF kScreen(0, 0, 1920, 1080);

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

class WindowMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The standard defaults are shared, so a frame or mode left by an earlier test would
        // change what the next controller loads.
        for (const char* key : {"outputWinFrame", "ProjWindowSizingMode", "fullscreenAlertString"})
            defaults().removeObjectForKey(QString::fromLatin1(key));
        setScreens({kScreen});
        canvas = Canvas::create();
        canvas->setCanvasSize(QSizeF(1280, 720));
    }
    void TearDown() override
    {
        // The source is a pointer to a member of this fixture and would dangle once the fixture is
        // destroyed.
        ProjScreens::setSource(nullptr);
        canvas->prepareToBeDeleted();
    }
    // The screens the window mode sees.
    struct Screens : ProjScreens::Source {
        QList<QRectF> frames;
        QList<QRectF> screenFrames() const override { return frames; }
    } screens_;
    void setScreens(const QList<QRectF>& screens)
    {
        // The source hands out this list on request, so a test can change the screens while a
        // controller exists.
        screens_.frames = screens;
        ProjScreens::setSource(&screens_);
    }
    // Uses the same text form the controller writes, so the constructor can parse it back.
    void saveFrame(const QRectF& frame) { defaults().setObject(PLRectString::fromRect(frame), "outputWinFrame"); }

    std::shared_ptr<Canvas> canvas;
};

TEST_F(WindowMode, FirstLaunchOpensTheDefaultWindowAndKeepsItAtTheFirstRecalculation)
{
    ProjCanvasWindowController mode(canvas);
    ASSERT_EQ(mode.displayArray().lockCount(), 1);
    auto display = mode.displayArray().lockObjectAtIndex(0);
    EXPECT_EQ(display->screenNumber(), -1);
    EXPECT_EQ(display->directDisplayID(), -1);
    auto window = mode.window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->displayFrame(), QRectF(320, 240, 320, 240));
    EXPECT_EQ(window->sourceRect(), QRectF(0, 0, 1280, 720));
    EXPECT_EQ(mode.sizingMode(), 0);

    mode.recalculate();
    EXPECT_EQ(mode.window(), window) << "the window is kept, not replaced";
    EXPECT_EQ(window->displayFrame(), QRectF(320, 240, 320, 240)) << "minH is 180 for 1280 x 720";
    EXPECT_EQ(window->canvasSizingMode(), 0);
    EXPECT_TRUE(window->userResizable());
    EXPECT_TRUE(window->keepCanvasAspectRatioOnResize());
    EXPECT_FALSE(display->fullscreenFlag());
    EXPECT_EQ(display->drivesCanvasRender(), canvas->displayDrivenRenderer());
    EXPECT_TRUE(mode.needsRecalc()) << "window mode follows every display update";
    EXPECT_FALSE(mode.needsToLoadDefaults());

    // The transform carries the fitted picture back onto the whole canvas.
    const auto transform = window->displayToCanvasTransform();
    ASSERT_TRUE(transform);
    // The fit scale is the smaller of 320 / 1280 and 240 / 720, so 0.25: the picture is 320 x 180
    // in a 320 x 240 frame. Mapping the whole frame back would therefore overshoot the canvas
    // height.
    const QRectF shown = COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(QRectF(0, 0, 1280, 720),
                                                                                window->displayFrame(), 0);
    const QRectF back = transform->mapRect(shown);
    EXPECT_NEAR(back.x(), 0, 1e-6);
    EXPECT_NEAR(back.y(), 0, 1e-6);
    EXPECT_NEAR(back.width(), 1280, 1e-6);
    EXPECT_NEAR(back.height(), 720, 1e-6);
}

TEST_F(WindowMode, RecalculationPlacesTheWindow)
{
    struct Case {
        const char* name;
        QSizeF canvasSize;
        QList<QRectF> screens;
        // An empty value makes the loop store text that cannot be parsed, rather than no frame at
        // all.
        std::optional<QRectF> saved;
        QRectF expected;
    };
    // Side by side without a gap, so x = 2000 lies on the second screen.
    const QList<QRectF> two{kScreen, QRectF(1920, 0, 1920, 1080)};
    // At x = 1760, 160 of 320 units are on screen, exactly half, so the window moves; at 1750 it
    // is 170 and it stays. At 1900 just 20 remain, under a tenth, so the constructor discards the
    // frame. The 2560 x 1440 window shows 560 x 720, about 11 percent: enough to be restored, too
    // little to stay put, so it is shrunk and centred.
    const Case cases[] = {
        {"too small a saved window grows to 320 x minH, same origin", {1920, 1080}, {kScreen},
         QRectF(100, 100, 1000, 100), QRectF(100, 100, 320, 180)},
        {"exactly half on screen is moved to the centre", {1280, 720}, {kScreen}, QRectF(1760, 100, 320, 240),
         QRectF(800, 420, 320, 240)},
        {"more than half on screen stays", {1280, 720}, {kScreen}, QRectF(1750, 100, 320, 240),
         QRectF(1750, 100, 320, 240)},
        {"on the second screen stays", {1280, 720}, two, QRectF(2000, 100, 640, 360), QRectF(2000, 100, 640, 360)},
        {"mostly off every screen falls back to the default frame", {1280, 720}, {kScreen},
         QRectF(1900, 100, 320, 240), QRectF(320, 240, 320, 240)},
        {"unreadable saved frame falls back", {1280, 720}, {kScreen}, std::nullopt, QRectF(320, 240, 320, 240)},
        {"larger than the screen and mostly off shrinks to it", {1280, 720}, {QRectF(0, 0, 1280, 720)},
         QRectF(-2000, 0, 2560, 1440), QRectF(0, 0, 1280, 720)},
        {"no screens: centred on the origin, size kept", {1280, 720}, {}, QRectF(10, 10, 320, 240),
         QRectF(-160, -120, 320, 240)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setScreens(c.screens);
        canvas->setCanvasSize(c.canvasSize);
        if (c.saved)
            saveFrame(*c.saved);
        else
            defaults().setObject(QStringLiteral("{{a, b}, {c, d}}"), "outputWinFrame");
        // Built anew for each case, after the frame is stored, since the constructor is where the
        // frame is read.
        ProjCanvasWindowController mode(canvas);
        mode.recalculate();
        ASSERT_TRUE(mode.window());
        EXPECT_EQ(mode.window()->displayFrame(), c.expected);
        EXPECT_EQ(mode.window()->sourceRect(), QRectF(QPointF(0, 0), c.canvasSize));
    }
}

TEST_F(WindowMode, SavedSizingModeIsReadOnceAndWrittenAtTermination)
{
    struct Case {
        QVariant saved;
        qint64 expected;
    };
    // 7 and -1 lie outside the four modes, so the initial 0 remains.
    const Case cases[] = {{QVariant(), 0}, {qint64(2), 2}, {qint64(3), 3}, {qint64(7), 0}, {qint64(-1), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved.toString().toStdString());
        defaults().setObject(c.saved, "ProjWindowSizingMode");
        ProjCanvasWindowController mode(canvas);
        EXPECT_EQ(mode.sizingMode(), 0) << "read at the first recalculation, not at set-up";
        mode.recalculate();
        EXPECT_EQ(mode.sizingMode(), c.expected);
        EXPECT_EQ(mode.window()->canvasSizingMode(), c.expected);
        // A later change of the setting is not read again.
        defaults().setInteger(1, "ProjWindowSizingMode");
        // The stored value is now 1, which differs from each expected mode, so a second read would
        // show up here.
        mode.recalculate();
        EXPECT_EQ(mode.sizingMode(), c.expected);
    }

    ProjCanvasWindowController mode(canvas);
    // The loop left 1 in the defaults, so reading 3 back proves the termination handler wrote it.
    mode.setSizingMode(3);
    mode.applicationWillTerminateNotification();
    EXPECT_EQ(defaults().integerForKey("ProjWindowSizingMode"), 3);
}

TEST_F(WindowMode, RecalculationMakesAWindowWhenTheDisplayHasNone)
{
    ProjCanvasWindowController mode(canvas);
    // Empties the display the constructor filled, which forces recalculate() into its branch that
    // creates a window.
    mode.displayArray().lockObjectAtIndex(0)->removeAllWindows();
    // No mode is stored after SetUp, so the first recalculation's load leaves this 1 in place.
    mode.setSizingMode(1);
    mode.recalculate();
    auto window = mode.window();
    ASSERT_TRUE(window);
    // The new window takes the minimum size, 320 x 180, not the default frame's height: 960 - 160
    // = 800 and 540 - 90 = 450.
    EXPECT_EQ(window->displayFrame(), QRectF(800, 450, 320, 180));
    EXPECT_EQ(window->canvasSizingMode(), 1);
    EXPECT_TRUE(window->userResizable());
    EXPECT_TRUE(window->displayToCanvasTransform());
}

TEST_F(WindowMode, ScreenChangeBringsBackAWindowLeftOffScreen)
{
    saveFrame(QRectF(100, 100, 320, 240));
    ProjCanvasWindowController mode(canvas);
    QList<bool> warnings;
    // Recalculates inside the handler, so the centred frame can be checked as soon as the
    // notification returns.
    mode.setUpdateDisplayArraysHandler([&](ProjCanvasController* m, bool showWarning) {
        EXPECT_EQ(m, &mode);
        warnings.append(showWarning);
        m->recalculate();
    });

    mode.screensChangedNotification();
    EXPECT_TRUE(warnings.isEmpty()) << "still on screen: nothing to do";

    // The screen now sits elsewhere: the window is off it.
    setScreens({QRectF(3000, 0, 1280, 720)});
    // Cleared first, so that finding it set afterwards says something about the screen change.
    mode.setNeedsRecalc(false);
    mode.screensChangedNotification();
    EXPECT_EQ(warnings, QList<bool>{false});
    EXPECT_TRUE(mode.needsRecalc());
    // At the origin the window spans 0 to 320 while the screen starts at 3000, so it is centred at
    // (3480, 240).
    EXPECT_EQ(mode.window()->displayFrame(), QRectF(3000 + 640 - 160, 360 - 120, 320, 240))
        << "moved to the origin, then centred by the recalculation";
}

TEST_F(WindowMode, UserMoveIsSavedAndComesBackAtTheNextLaunch)
{
    {
        ProjCanvasWindowController mode(canvas);
        // A copy plays the live output window: a separate object whose frame the mode has to take
        // over.
        auto live = mode.window()->copy();
        live->setDisplayFrame(QRectF(400, 300, 640, 360));
        // Called directly, which skips the live-window lookup that the posted notifications below
        // go through. No mode query is set, so the mode counts as selected.
        mode.userResizedCanvasWindowNotification(live.get());
        EXPECT_EQ(mode.window()->displayFrame(), QRectF(400, 300, 640, 360));
        EXPECT_EQ(PLRectString::toRect(defaults().stringForKey("outputWinFrame")), QRectF(400, 300, 640, 360));

        // A notification about a window that is no live output is not trusted.
        auto stranger = CanvasWindowPtr::create();
        stranger->setDisplayFrame(QRectF(1, 2, 330, 250));
        NotificationCenter::defaultCenter().post("UserResizedCanvasWindowNotification", stranger.get());
        NotificationCenter::defaultCenter().post("UserResizedCanvasWindowNotification", nullptr);
        EXPECT_EQ(mode.window()->displayFrame(), QRectF(400, 300, 640, 360));
    }
    // The first controller is gone by now, so the frame can come from the defaults alone.
    ProjCanvasWindowController next(canvas);
    EXPECT_EQ(next.window()->displayFrame(), QRectF(400, 300, 640, 360));
}

TEST(ProjScreensTest, MostlyAndHalfOnscreen)
{
    // Two adjoining screens show that half-on-screen is judged per screen: a rectangle across the
    // seam is fully visible, yet has just half on either one.
    const QList<QRectF> screens{QRectF(0, 0, 1000, 1000), QRectF(1000, 0, 1000, 1000)};
    struct Case {
        QRectF rect;
        bool mostly;
        bool half;
    };
    const Case cases[] = {
        {QRectF(10, 10, 100, 100), true, true},
        {QRectF(950, 0, 100, 100), true, false},     // half on each screen: neither holds more than half
        {QRectF(-90, 0, 100, 100), true, false},     // exactly a tenth on
        {QRectF(-91, 0, 100, 100), false, false},    // a little less
        {QRectF(2000, 0, 100, 100), false, false},   // touching the edge only
        {QRectF(10, 10, 0, 100), false, false},
        {QRectF(10, 10, qQNaN(), 100), false, false},
    };
    for (const Case& c : cases) {
        // The rows have no names, so the rectangle's text identifies a failing one.
        SCOPED_TRACE(PLRectString::fromRect(c.rect).toStdString());
        EXPECT_EQ(ProjScreens::isRectMostlyOnscreen(c.rect, screens), c.mostly);
        EXPECT_EQ(ProjScreens::isRectHalfOnscreen(c.rect, screens), c.half);
    }
    // With no screens nothing counts as visible, which is why a stored frame is discarded in that
    // state.
    EXPECT_FALSE(ProjScreens::isRectMostlyOnscreen(QRectF(0, 0, 10, 10), {}));
}

} // namespace
