// The mouse and keys of an output window: hit areas, the frame a drag gives, the cursors the
// pointer shows over the window, the layout editor taking the mouse while it shows its handles,
// and Escape.
#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasController.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasOutputs.h"
#include "app/outputs/CanvasScreens.h"
#include "app/outputs/CanvasWindow.h"
#include "app/outputs/CanvasWindowMTLView.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "app/outputs/OutputSeams.h"
#include "platform/basics/PLCursor.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/testing/PLWaitFor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

using View = CanvasWindowMTLView;
// Upper limit for the wait in show(): a window counts as visible once an expose event has said so,
// and that arrives some time after the window was asked for.
constexpr auto kShowLimit = std::chrono::seconds(15);

::testing::AssertionResult sameRect(const QRectF& seen, const QRectF& want)
{
    // The wanted values are written to three decimals at best, such as 711.111 for 400 * 1280 /
    // 720, so an exact comparison would fail on correct results.
    const auto close = [](double a, double b) { return std::abs(a - b) < 0.01; };
    if (close(seen.x(), want.x()) && close(seen.y(), want.y()) && close(seen.width(), want.width()) &&
        close(seen.height(), want.height()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << seen.x() << ", " << seen.y() << ", " << seen.width() << " x "
                                         << seen.height() << "), wanted (" << want.x() << ", " << want.y() << ", "
                                         << want.width() << " x " << want.height() << ")";
}

// Uses the static geometry functions alone, so it needs neither a window nor an OpenGL context.
TEST(CanvasWindowHandles, HitAreasOfAViewInBackingPixels)
{
    // View coordinates run y up, so (5, 355) lies in the top-left corner: 355 is past 360 - 20 =
    // 340, and 5 is below 20.
    const QRectF bounds(0, 0, 640, 360);
    const struct {
        QPointF point;
        int anchor;
    } cases[] = {
        {{5, 355}, 1},    {{635, 355}, 2}, {{5, 5}, 3},     {{635, 5}, 4},   {{320, 350}, 5}, {{630, 180}, 6},
        {{320, 5}, 7},    {{5, 180}, 8},   {{320, 180}, 0}, {{20, 180}, 0},  {{19.9, 180}, 8},
        {{0, 0}, 3},      {{640, 180}, -1}, {{320, 360}, -1}, {{-1, 10}, -1}, {{700, 700}, -1},
    };
    // The areas are half-open. On the left edge x = 19.9 still hits anchor 8 while x = 20 belongs
    // to the centre, and the far borders x = 640 and y = 360 hit nothing (-1), although (0, 0)
    // hits anchor 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.point.x()) + ", " + std::to_string(c.point.y()));
        EXPECT_EQ(View::rectAnchorForLocalPoint(bounds, 1, c.point), c.anchor);
    }
    // Two backing pixels a point: the areas are twice as large and measured in pixels.
    EXPECT_EQ(View::mouseoverRectForAnchor(bounds, 2, 4, 20), QRectF(1240, 0, 40, 40));
    // At scale 2 the bottom-right area spans x 1240 to 1280 and y 0 to 40, so this point is
    // inside. Passing a scale of 1 with pixel coordinates would put it outside the view.
    EXPECT_EQ(View::rectAnchorForLocalPoint(bounds, 2, QPointF(1245, 35)), 4);
    // The same numbers are the far corner at scale 1, which is a miss; at scale 2 they are the
    // middle of 1280 x 720.
    EXPECT_EQ(View::rectAnchorForLocalPoint(bounds, 2, QPointF(640, 360)), 0);
    // Anchors run from 0 to 8; a number beyond them gives a null rectangle, which can hold no
    // point.
    EXPECT_EQ(View::mouseoverRectForAnchor(bounds, 1, 9, 20), QRectF());

    // Opposite handles share a cursor because they move along the same line: 1 and 4 on one
    // diagonal, 2 and 3 on the other.
    const std::pair<int, Qt::CursorShape> cursors[] = {
        {1, Qt::SizeFDiagCursor}, {4, Qt::SizeFDiagCursor}, {2, Qt::SizeBDiagCursor}, {3, Qt::SizeBDiagCursor},
        {5, Qt::SizeVerCursor},   {7, Qt::SizeVerCursor},   {6, Qt::SizeHorCursor},   {8, Qt::SizeHorCursor},
        {0, Qt::OpenHandCursor},
    };
    for (const auto& [anchor, shape] : cursors)
        EXPECT_EQ(View::cursorForAnchor(anchor, false)->shape(), shape) << anchor;
    // The pressed state matters for the centre alone; the edge and corner shapes ignore it.
    EXPECT_EQ(View::cursorForAnchor(0, true)->shape(), Qt::ClosedHandCursor);
    // A miss has no cursor at all, rather than an arrow, so the caller can tell that there is
    // nothing to set.
    EXPECT_FALSE(View::cursorForAnchor(-1, false));
}

TEST(CanvasWindowHandles, ResizeGeometryByHandle)
{
    // The canvas gives the aspect and also the minimum height that goes with the minimum width of
    // 320: 320 * 720 / 1280 = 180 for the wide one, 320 * 1280 / 720 = 568.889 for the tall one.
    const QSizeF wide(1280, 720), tall(720, 1280);
    const QRectF s(100, 100, 640, 360);   // y up: top edge at 460, middle at (420, 280)
    const QPointF rightDown(40, -30);
    const struct {
        const char* name;
        int pressed;   // the anchor under the mouse; the opposite one stays
        QRectF start;
        // In y-up points, so a negative y is a drag downwards: it makes the window taller from a
        // bottom handle and shorter from a top one.
        QPointF delta;
        QSizeF canvas;
        bool keepAspect;
        QRectF want;
    } cases[] = {
        {"bottom-right, top-left fixed", 4, s, rightDown, wide, false, {100, 70, 680, 390}},
        {"top-left, bottom-right fixed", 1, s, rightDown, wide, false, {140, 100, 600, 330}},
        {"top-right, bottom-left fixed", 2, s, rightDown, wide, false, {100, 100, 680, 330}},
        {"bottom-left, top-right fixed", 3, s, rightDown, wide, false, {140, 70, 600, 390}},
        {"top edge", 5, s, rightDown, wide, false, {100, 100, 640, 330}},
        {"right edge", 6, s, rightDown, wide, false, {100, 100, 680, 360}},
        {"bottom edge", 7, s, rightDown, wide, false, {100, 70, 640, 390}},
        {"left edge", 8, s, rightDown, wide, false, {140, 100, 600, 360}},
        {"centre moves", 0, s, rightDown, wide, false, {140, 70, 640, 360}},
        {"centre moves, aspect kept", 0, s, rightDown, wide, true, {140, 70, 640, 360}},
        {"right edge +100, aspect kept", 6, s, {100, 0}, wide, true, {100, 71.875, 740, 416.25}},
        {"top edge up, aspect kept", 5, s, {0, 90}, wide, true, {20, 100, 800, 450}},
        {"corner fits the canvas in the dragged rectangle", 4, s, {160, -40}, wide, true, {100, 60, 711.111, 400}},
        {"bottom-right to 100 x 50", 4, {100, 100, 1280, 720}, {-1180, 670}, wide, false, {100, 640, 320, 180}},
        {"bottom-right to 100 x 50, aspect kept", 4, {100, 100, 1280, 720}, {-1180, 670}, wide, true,
         {100, 640, 320, 180}},
        {"portrait canvas, no narrower than 320 x 568.89", 4, {100, 100, 360, 640}, {-300, 600}, tall, true,
         {100, 171.111, 320, 568.889}},
        {"dragged through the opposite corner, aspect kept", 4, s, {-2000, 2000}, wide, true, {100, 280, 320, 180}},
        {"left edge past the minimum width keeps the height", 8, s, {1000, 0}, wide, false, {420, 100, 320, 360}},
        {"bottom edge past the minimum height keeps the width", 7, s, {0, 300}, wide, false, {100, 280, 640, 180}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // resizedFrame takes the anchor that stays, hence the conversion from the pressed one.
        // First row: pressed 4 fixes 1, the size becomes 640 + 40 by 360 + 30, and the top edge
        // stays at 460, so y is 460 - 390 = 70. With the aspect kept, the right edge gives 740 x
        // 416.25 around the fixed middle at 280, so y is 280 - 208.125 = 71.875.
        EXPECT_TRUE(sameRect(View::resizedFrame(c.start, View::oppositeAnchor(c.pressed), c.delta, c.canvas, c.keepAspect),
                             c.want));
    }
}

// A canvas group tab that shows the layout editor's handles on the outputs.
class HandlesController : public CanvasController {
public:
    explicit HandlesController(std::shared_ptr<LayerGroupSpriteManager> editor) : editor_(std::move(editor)) {}
    // The test has no state to store, so the snapshot is empty and loading one does nothing.
    QVariantMap createSnapshot() override { return {}; }
    void loadSnapshot(const QVariantMap&) override {}
    // This answer is what makes the view send the mouse to the editor instead of resizing the
    // window or setting cursors.
    bool showHandles() const override { return true; }
    std::shared_ptr<LayerGroupSpriteManager> canvasSpriteManager() const override { return editor_; }

private:
    // Passed through to the editor mouse handler and compared there, never dereferenced by this
    // class.
    std::shared_ptr<LayerGroupSpriteManager> editor_;
};

// Runs against a real canvas and a real window. Events go in with sendEvent, which returns after
// they are handled, so a test can check the outcome on the next line. The seams and the canvas
// controller outlive a single test, which is why TearDown puts them back.
class CanvasWindowHandlesLive : public ::testing::Test {
protected:
    // Runs once before the first live test, not before each, so the tests share what is set up
    // here.
    static void SetUpTestSuite()
    {
        Canvas::setDisplayDrivenRendererFlag(true);
        Canvas::initialize();
    }
    void SetUp() override
    {
        canvas = Canvas::mainCanvas();
        ASSERT_NE(canvas, nullptr);
        // A fatal failure here keeps the test body from running, so a machine without the needed
        // OpenGL reports a failure instead of passing unnoticed.
        ASSERT_TRUE(RenderProperties::global().isConfigured()) << "OpenGL 4.5 core is not available";
        // Twice the 640 x 360 window in both directions: one window point covers two canvas
        // pixels, which the editor test counts on.
        canvas->setCanvasSize(QSizeF(1280, 720));
        // Kept because the layout editor test replaces the group controller; otherwise its handles
        // would stay up for the tests after it and block resizing there.
        savedController = canvas->groupController();
        // The real pointer stays clear of the windows, so that only the events sent here arrive.
        QCursor::setPos(0, 0);
    }
    void TearDown() override
    {
        CanvasOutputs::mainOutputs().loadDisplayArray({});
        canvas->setGroupController(savedController);
        // The key, fullscreen and editor mouse handlers capture locals of a test by reference, so
        // they must not stay installed for the next test.
        OutputSeams::outputWindowKey.reset();
        OutputSeams::fullscreenToggle.reset();
        OutputSeams::canvasSettingsVisible.reset();
        OutputSeams::layoutEditorMouse.reset();
        // Brings the pointer back if a test ended between entering and leaving a fullscreen
        // output.
        PLCursor::safeUnhide();
    }

    // One user-resizable 640 x 360 window at (100, 100) on a display of screen 0, stretching the canvas.
    std::shared_ptr<CanvasWindowPtr> show(bool keepAspect = false)
    {
        // Held by the fixture, because the tests change its screen number and fullscreen flag
        // while the window is open.
        display = CanvasDisplayPtr::create();
        display->setScreenNumber(0);
        auto w = CanvasWindowPtr::create();
        w->setDisplayFrame(QRectF(100, 100, 640, 360));
        w->setSourceRect(QRectF(0, 0, 1280, 720));
        w->setCanvasSizingMode(2);
        w->setUserResizable(true);
        w->setKeepCanvasAspectRatioOnResize(keepAspect);
        // Maps display points to canvas pixels, here (x - 100) * 2 and (y - 100) * 2. Without a
        // transform the view drops presses and drags meant for the layout editor.
        w->setDisplayToCanvasTransform(
            COM_PALUND_PLOPENSOURCE_PLSizingTool::inverseTransformThatFitsRect(w->sourceRect(), w->displayFrame(), 2));
        // The view finds out whether it is fullscreen through the parent display, so without this
        // link setFullscreenFlag on the display would not reach it.
        w->setParentDisplay(display);
        display->addWindow(w);
        CanvasOutputs::mainOutputs().loadDisplayArray({display});
        // A failed wait does not stop the test here, since a function returning a value cannot use
        // ASSERT; callers check the window pointer themselves.
        EXPECT_TRUE(PLWaitFor([&] { return w->window() && w->window()->isVisibleOnScreen(); }, kShowLimit));
        return w;
    }

    // Mouse events as the window gets them: Qt's local position, global position from it.
    static void mouse(CanvasWindow* win, QEvent::Type type, const QPointF& local, const QPointF& globalShift = {},
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // mapToGlobal follows the window's present position. The shift therefore equals the total
        // offset from the press as long as the window's top-left corner has not moved since.
        const QPointF global = win->mapToGlobal(local) + globalShift;
        // Qt reports the buttons still down after the event, so a release of the sole button
        // carries none.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, modifiers);
        QCoreApplication::sendEvent(win, &e);
    }
    static void hover(CanvasWindow* win, QEvent::Type type, const QPointF& local)
    {
        // A leave event has no position, so `local` is ignored for it.
        if (type == QEvent::Leave) {
            QEvent e(QEvent::Leave);
            QCoreApplication::sendEvent(win, &e);
        } else if (type == QEvent::Enter) {
            QEnterEvent e(local, local, win->mapToGlobal(local));
            QCoreApplication::sendEvent(win, &e);
        } else {
            // No button is held, which sets this move apart from the drag that mouse() sends.
            QMouseEvent e(QEvent::MouseMove, local, win->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(win, &e);
        }
    }
    // Qt shows just the top of the override stack, so reading it all means popping every cursor
    // and pushing them back. The result runs from bottom to top and the stack ends as it was.
    static QList<Qt::CursorShape> overrideStack()
    {
        QList<QCursor> cursors;
        while (const QCursor* c = QGuiApplication::overrideCursor()) {
            // Copied before the pop, which would leave the pointer dangling; prepending turns the
            // top-first order of popping into bottom-first.
            cursors.prepend(*c);
            QGuiApplication::restoreOverrideCursor();
        }
        QList<Qt::CursorShape> shapes;
        for (const QCursor& c : cursors) {
            shapes.append(c.shape());
            QGuiApplication::setOverrideCursor(c);
        }
        return shapes;
    }

    Canvas* canvas = nullptr;
    std::shared_ptr<CanvasController> savedController;
    std::shared_ptr<CanvasDisplayPtr> display;
};

TEST_F(CanvasWindowHandlesLive, DraggingAHandleResizesTheWindowAndItsOutputFollows)
{
    auto w = show();
    CanvasWindow* win = w->window();
    ASSERT_NE(win, nullptr);
    // Addresses for comparison: the notification must name the window that was resized.
    std::vector<const void*> posted;
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("UserResizedCanvasWindowNotification"), nullptr,
        [&](const PLNotification& n) { posted.push_back(n.object); }));

    // Bottom-right handle (Qt: y down), dragged 100 right and 40 down in two steps: the top-left stays.
    const QPointF corner(635, 355);
    mouse(win, QEvent::MouseButtonPress, corner);
    // resizeAnchor holds the corner that stays, not the one pressed: Qt's y of 355 is 5 in the
    // view, handle 4, whose opposite is 1.
    EXPECT_EQ(win->canvasView()->resizeAnchor(), 1);
    EXPECT_TRUE(posted.empty());
    mouse(win, QEvent::MouseMove, corner, QPointF(50, 20));
    mouse(win, QEvent::MouseMove, corner, QPointF(100, 40));   // the total offset, not the sum of steps
    mouse(win, QEvent::MouseButtonRelease, corner, QPointF(100, 40));
    // 640 + 100 by 360 + 40; the top edge stays at y 460, so the bottom lands at 460 - 400 = 60.
    const QRectF want(100, 60, 740, 400);
    EXPECT_TRUE(sameRect(w->displayFrame(), want));
    EXPECT_TRUE(sameRect(win->frame(), want));
    // One notification for each of the two moves; neither the press nor the release posts any.
    EXPECT_EQ(posted, (std::vector<const void*>{w.get(), w.get()}));
    // The transform maps the new frame onto the whole canvas.
    ASSERT_TRUE(w->displayToCanvasTransform());
    EXPECT_TRUE(sameRect(w->displayToCanvasTransform()->mapRect(want), QRectF(0, 0, 1280, 720)));

    // A drag from the centre moves it without resizing; a later drag without a press does nothing.
    mouse(win, QEvent::MouseButtonPress, QPointF(300, 200));
    // The centre is its own opposite, and 0 as the fixed anchor means move without resizing.
    EXPECT_EQ(win->canvasView()->resizeAnchor(), 0);
    // Qt's y runs down, so +25 lowers the window: x goes from 100 to 40 and y from 60 to 35.
    mouse(win, QEvent::MouseMove, QPointF(300, 200), QPointF(-60, 25));
    mouse(win, QEvent::MouseButtonRelease, QPointF(300, 200), QPointF(-60, 25));
    EXPECT_TRUE(sameRect(w->displayFrame(), QRectF(40, 35, 740, 400)));
    // The release ended the resize, so this move finds none in progress and the count stays at two
    // moves plus one.
    mouse(win, QEvent::MouseMove, QPointF(300, 200), QPointF(-200, 0));
    EXPECT_TRUE(sameRect(w->displayFrame(), QRectF(40, 35, 740, 400)));
    EXPECT_EQ(posted.size(), 3u);

    // A window the user may not resize, or one on a fullscreen display, stays put.
    for (const bool fullscreenDisplay : {false, true}) {
        SCOPED_TRACE(fullscreenDisplay ? "fullscreen" : "not resizable");
        // Each pass breaks one condition alone: first a fixed window on a normal display, then a
        // resizable window on a fullscreen one. Either must be enough to stop the drag at its
        // press.
        w->setUserResizable(fullscreenDisplay);   // resizable only where fullscreen forbids it
        display->setFullscreenFlag(fullscreenDisplay);
        mouse(win, QEvent::MouseButtonPress, QPointF(300, 200));
        mouse(win, QEvent::MouseMove, QPointF(300, 200), QPointF(50, 50));
        mouse(win, QEvent::MouseButtonRelease, QPointF(300, 200), QPointF(50, 50));
        EXPECT_TRUE(sameRect(w->displayFrame(), QRectF(40, 35, 740, 400)));
    }
    EXPECT_EQ(posted.size(), 3u);
}

TEST_F(CanvasWindowHandlesLive, TheAspectLockKeepsTheCanvasShapeAndTheMinimumSize)
{
    auto w = show(true);
    CanvasWindow* win = w->window();
    ASSERT_NE(win, nullptr);
    const QPointF rightEdge(635, 180);
    mouse(win, QEvent::MouseButtonPress, rightEdge);
    mouse(win, QEvent::MouseMove, rightEdge, QPointF(100, 0));
    // 740 x 416.25 with the left edge's middle fixed, on whole points.
    EXPECT_EQ(win->frame().width(), 740);
    // The window system takes whole points, so the height may be off by up to half a point from
    // 416.25, and the centre with it.
    EXPECT_NEAR(win->frame().height(), 416.25, 0.5);
    EXPECT_NEAR(win->frame().center().y(), 280, 0.5);
    // The view stores the frame read back from the window, not the one it computed; otherwise the
    // two would drift apart by the rounding.
    EXPECT_EQ(w->displayFrame(), win->frame());
    mouse(win, QEvent::MouseMove, rightEdge, QPointF(-900, 0));
    // 640 - 900 is below zero, so the minimum of 320 x 180 applies, centred on the fixed height
    // 280: y is 280 - 90 = 190. The first move shifted the window's top, and with it this event's
    // global y, but an edge 6 drag reads x alone.
    EXPECT_TRUE(sameRect(win->frame(), QRectF(100, 190, 320, 180)));
    mouse(win, QEvent::MouseButtonRelease, rightEdge, QPointF(-900, 0));
}

TEST_F(CanvasWindowHandlesLive, CursorsFollowTheHitAreasAndAlwaysComeOff)
{
    auto w = show();
    CanvasWindow* win = w->window();
    ASSERT_NE(win, nullptr);
    View* view = win->canvasView();
    // The view ignores the pointer until tracking is on, so without this check the steps below
    // would fail for an unclear reason.
    ASSERT_TRUE(view->tracksMouse());
    // Compared against later instead of an empty list, since the application may already have
    // overrides of its own.
    const QList<Qt::CursorShape> before = overrideStack();

    const struct {
        QEvent::Type type;
        QPointF at;   // Qt local
        Qt::CursorShape shape;
        qint64 anchor;
    } steps[] = {
        {QEvent::Enter, {635, 355}, Qt::SizeFDiagCursor, 4},
        {QEvent::MouseMove, {630, 350}, Qt::SizeFDiagCursor, 4},
        {QEvent::MouseMove, {320, 180}, Qt::OpenHandCursor, 0},
        {QEvent::MouseMove, {635, 180}, Qt::SizeHorCursor, 6},
        {QEvent::MouseMove, {320, 5}, Qt::SizeVerCursor, 5},
        {QEvent::MouseMove, {5, 5}, Qt::SizeFDiagCursor, 1},
        {QEvent::MouseMove, {635, 5}, Qt::SizeBDiagCursor, 2},
        {QEvent::Enter, {320, 180}, Qt::OpenHandCursor, 0},   // entered twice: still one cursor
        {QEvent::Leave, {}, Qt::ArrowCursor, -1},
        {QEvent::Leave, {}, Qt::ArrowCursor, -1},
    };
    // Positions are in Qt's y-down points while anchors are y up: (320, 5) is the top edge, anchor
    // 5. The second leave finds no cursor set and must change nothing.
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.at.x()) + ", " + std::to_string(s.at.y()));
        hover(win, s.type, s.at);
        EXPECT_EQ(win->cursor().shape(), s.shape);
        EXPECT_EQ(view->lastPushedResizeCursorAnchor(), s.anchor);
        EXPECT_EQ(overrideStack(), before);   // the window's own cursor, never an override
    }

    // A window the user may not resize shows no cursor of its own.
    w->setUserResizable(false);
    // A corner that showed a diagonal cursor above, so an arrow here comes from the resizable flag
    // and not from the position.
    hover(win, QEvent::Enter, QPointF(635, 355));
    EXPECT_EQ(win->cursor().shape(), Qt::ArrowCursor);
    hover(win, QEvent::Leave, QPointF());
    w->setUserResizable(true);

    // Over a fullscreen output the pointer is hidden by one blank override, however often it
    // enters and moves, and shown again on exit; with the canvas settings on screen it is not.
    display->setFullscreenFlag(true);
    hover(win, QEvent::Enter, QPointF(320, 180));
    hover(win, QEvent::MouseMove, QPointF(300, 170));
    hover(win, QEvent::Enter, QPointF(320, 180));
    // Exactly one blank cursor on top of the earlier stack: two would need two leaves to bring the
    // pointer back.
    QList<Qt::CursorShape> hidden = before;
    hidden.append(Qt::BlankCursor);
    EXPECT_EQ(overrideStack(), hidden);
    EXPECT_EQ(win->cursor().shape(), Qt::ArrowCursor);
    hover(win, QEvent::Leave, QPointF());
    EXPECT_EQ(overrideStack(), before);
    OutputSeams::canvasSettingsVisible.set([] { return true; });
    hover(win, QEvent::Enter, QPointF(635, 355));
    EXPECT_EQ(overrideStack(), before);
    // With the settings visible the view takes the usual cursor path even on a fullscreen display,
    // though a press there would still not start a resize.
    EXPECT_EQ(win->cursor().shape(), Qt::SizeFDiagCursor);
    hover(win, QEvent::Leave, QPointF());
    EXPECT_EQ(win->cursor().shape(), Qt::ArrowCursor);

    // Torn down, the view follows the pointer no more.
    view->prepareToBeDeleted();
    EXPECT_FALSE(view->tracksMouse());
    // A size change normally turns tracking on again; after teardown it must not, or the view
    // would react to the pointer with its state already gone.
    view->setFrameSize(QSizeF(10, 10));
    EXPECT_FALSE(view->tracksMouse());
    hover(win, QEvent::Enter, QPointF(635, 355));
    EXPECT_EQ(win->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(CanvasWindowHandlesLive, WhileTheLayoutEditorShowsItsHandlesItTakesTheMouseInCanvasPixels)
{
    int token = 0;   // the editor is only handed on, never called here
    // The aliasing constructor with an empty owner gives a non-null pointer that owns nothing, so
    // the local int is never deleted. Non-null matters, because the view skips the editor calls
    // for a null editor.
    const std::shared_ptr<LayerGroupSpriteManager> editor(std::shared_ptr<void>(),
                                                          reinterpret_cast<LayerGroupSpriteManager*>(&token));
    using M = OutputSeams::LayoutEditorMouse;
    struct Call {
        M what;
        QPointF point;
        quint64 modifiers;
        bool operator==(const Call& o) const { return what == o.what && point == o.point && modifiers == o.modifiers; }
    };
    std::vector<Call> calls;
    // The handler's answer to a press: false means the editor hit nothing, and the view then
    // follows with BgSpriteAction at the same point.
    bool takesClicks = false;
    OutputSeams::layoutEditorMouse.set([&](const std::shared_ptr<LayerGroupSpriteManager>& e, M what,
                                           const QPointF& p, quint64 modifiers) {
        EXPECT_EQ(e, editor);
        calls.push_back({what, p, modifiers});
        return what == M::Down || what == M::RightDown ? takesClicks : true;
    });
    auto w = show();
    CanvasWindow* win = w->window();
    ASSERT_NE(win, nullptr);
    // Starts with a resize cursor in place, so that the handles coming up have something to
    // remove.
    hover(win, QEvent::Enter, QPointF(635, 355));
    EXPECT_EQ(win->cursor().shape(), Qt::SizeFDiagCursor);
    canvas->setGroupController(std::make_shared<HandlesController>(editor));
    hover(win, QEvent::MouseMove, QPointF(630, 350));   // the resize cursor comes off with the handles up
    EXPECT_EQ(win->cursor().shape(), Qt::ArrowCursor);
    // Drops the Over call of the move just made; the list below starts with the next event.
    calls.clear();

    // Qt (40, 30) of the 640 x 360 window at (100, 100) is display (140, 430), canvas (80, 660).
    hover(win, QEvent::Enter, QPointF(40, 30));
    // Qt (635, 355) is (635, 5) in the view, (735, 105) on the display and (1270, 10) on the
    // canvas.
    hover(win, QEvent::MouseMove, QPointF(635, 355));
    // The modifiers travel with the press alone; drags, releases and the background action carry
    // 0.
    mouse(win, QEvent::MouseButtonPress, QPointF(40, 30), QPointF(), Qt::ShiftModifier);
    // The local position counts here, not the global shift: 140 + 100 = 240 on the display gives
    // canvas x (240 - 100) * 2 = 280.
    mouse(win, QEvent::MouseMove, QPointF(140, 30), QPointF(100, 0));
    mouse(win, QEvent::MouseButtonRelease, QPointF(140, 30), QPointF(100, 0));
    takesClicks = true;
    // Taken by the editor this time, so no BgSpriteAction may follow.
    mouse(win, QEvent::MouseButtonPress, QPointF(40, 30));
    hover(win, QEvent::Leave, QPointF());
    const std::vector<Call> want = {
        {M::Over, {80, 660}, 0},
        {M::Over, {1270, 10}, 0},
        {M::Down, {80, 660}, quint64(Qt::ShiftModifier)},
        {M::BgSpriteAction, {80, 660}, 0},   // nothing hit: the editor's background
        {M::Dragged, {280, 660}, 0},
        {M::Up, {280, 660}, 0},
        {M::Down, {80, 660}, 0},
        {M::Exit, {}, 0},
    };
    EXPECT_EQ(calls.size(), want.size());
    // Bounded by the shorter list, so that a missing or extra call still prints the ones that
    // differ without reading past the end.
    for (size_t i = 0; i < std::min(calls.size(), want.size()); ++i)
        EXPECT_TRUE(calls[i] == want[i]) << i << ": " << int(calls[i].what) << " at " << calls[i].point.x() << ", "
                                         << calls[i].point.y();
    // The window neither moved nor took a cursor of its own.
    EXPECT_EQ(w->displayFrame(), QRectF(100, 100, 640, 360));
    EXPECT_EQ(win->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(CanvasWindowHandlesLive, EscapeLeavesFullscreenOnlyFromTheMainScreenAndEveryKeyGoesOn)
{
    int toggles = 0;
    std::vector<std::pair<QEvent::Type, int>> keys;
    OutputSeams::fullscreenToggle.set([&] { ++toggles; });
    OutputSeams::outputWindowKey.set([&](QKeyEvent* e) { keys.emplace_back(e->type(), e->key()); });
    auto w = show();
    CanvasWindow* win = w->window();
    ASSERT_NE(win, nullptr);
    // Sends press and release, so a toggle on both would count 2 and fail the Escape case, which
    // wants 1.
    const auto press = [&](int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(win, &down);
        QCoreApplication::sendEvent(win, &up);
    };
    const struct {
        const char* name;
        qint32 screenNumber;
        bool fullscreen;
        int key;
        int toggles;
    } cases[] = {
        {"Escape, main screen not fullscreen", 0, false, Qt::Key_Escape, 0},
        {"Escape, another screen fullscreen", 1, true, Qt::Key_Escape, 0},
        {"another key, main screen fullscreen", 0, true, Qt::Key_A, 0},
        {"Escape, main screen fullscreen", 0, true, Qt::Key_Escape, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toggles = 0;
        keys.clear();
        // Changed on the display already listed: the view looks up the first display with screen
        // number 0 at the key press itself, so no reload is needed.
        display->setScreenNumber(c.screenNumber);
        display->setFullscreenFlag(c.fullscreen);
        press(c.key);
        EXPECT_EQ(toggles, c.toggles);
        // The key handler sees press and release in every case, including the Escape that toggles
        // fullscreen: the toggle does not use the key up.
        EXPECT_EQ(keys, (std::vector<std::pair<QEvent::Type, int>>{{QEvent::KeyPress, c.key}, {QEvent::KeyRelease, c.key}}));
    }
}

} // namespace
