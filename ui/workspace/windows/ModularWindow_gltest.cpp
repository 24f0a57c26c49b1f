/*
 * Drives modular windows, their content views and the special panels through real widgets, reading
 * the results back from frames, sprites and snapshots. Mouse and key input is built by hand and
 * sent synchronously, so each handler has finished before the next check. The screen geometry, the
 * keep-on-screen flag and the lock seam are process-wide state, so the fixture sets the first two
 * before each test and clears the seam after it. Frames are compared in top-left coordinates,
 * which keeps the expected numbers independent of the screen's own origin.
 */
#include "ui/workspace/windows/BlackTranslucentPanel.h"
#include "ui/workspace/windows/ClearWindow.h"
#include "ui/workspace/windows/LayerBackedViews.h"
#include "ui/workspace/windows/MirxPanel.h"
#include "ui/workspace/windows/ModularWindow.h"
#include "ui/workspace/windows/ModularWindowContentView.h"
#include "ui/workspace/windows/WindowsSeams.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/additions/PLSafeString.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/models/ThemeColorStore.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Frames are given relative to the viable main-screen frame's top-left corner.
std::unique_ptr<ModularWindow> makeWindow(const QRectF& tl)
{
    auto w = std::make_unique<ModularWindow>(ModularWindow::frameForTLFrame(tl));
    w->show();
    w->setTLFrame(tl);   // no window manager under Xvfb: the geometry is what we set
    QApplication::processEvents();
    return w;
}

// A release reports no button held, as in Qt, where buttons() leaves out the one that has just
// gone up; a press and a move report the left button.
void send(QWidget* view, QEvent::Type type, const QPointF& local, Qt::KeyboardModifiers mods)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // The global point is worked out from the view's place at the moment of sending. If the move
    // shifts the window by 103, the release that follows, at the same local point, lies 103
    // further right on the screen.
    QMouseEvent e(type, local, view->mapToGlobal(local), Qt::LeftButton, buttons, mods);
    QApplication::sendEvent(view, &e);
}

// A press on the title bar at `at`, one drag by `by`, the release.
void dragTitleBar(ModularWindow& w, const QPointF& at, const QPointF& by, Qt::KeyboardModifiers mods = {})
{
    ModularWindowContentView* v = w.contentView();
    send(v, QEvent::MouseButtonPress, at, mods);
    send(v, QEvent::MouseMove, at + by, mods);
    send(v, QEvent::MouseButtonRelease, at + by, mods);
}

class ModularWindowTest : public ::testing::Test {
protected:
    // The geometry has to be current before a test calls makeWindow, which converts its top-left
    // frame to a screen frame.
    void SetUp() override
    {
        ModularWindowContentView::screenChangeNotification();
        ModularWindowContentView::setLockWindowsToMainScreen(true);
    }
    void TearDown() override
    {
        // Without the reset, the seam that the drag test sets to true would keep the windows of
        // later tests locked.
        WindowsSeams::windowLockFlag.reset();
    }
};

} // namespace

TEST_F(ModularWindowTest, CollapseKeepsTopEdgeAndExpandRestores)
{
    auto w = makeWindow({100, 50, 300, 200});
    ModularWindowContentView* v = w->contentView();
    EXPECT_EQ(v->createSnapshot(), (QVariantMap{{"tlFrm", "{{100, 50}, {300, 200}}"}}));

    v->setCollapsedFlag(true);
    // Left, top and width stay; the height falls from 200 to the 15 points of the title bar, and
    // the full size moves to expandedSize.
    EXPECT_EQ(w->TLFrame(), QRectF(100, 50, 300, 15));
    EXPECT_EQ(v->expandedSize(), QSizeF(300, 200));
    EXPECT_TRUE(v->resizeHandleSprite()->hidden());
    EXPECT_TRUE(v->resizeHandleSprite()->locked());
    EXPECT_EQ(v->createSnapshot(),
              (QVariantMap{{"tlFrm", "{{100, 50}, {300, 15}}"}, {"clps", true}, {"exSz", "{300, 200}"}}));
    // Collapsing twice must change nothing: storing the size again would leave 300 x 15 as the
    // expanded size, and the expansion below could not return to 200.
    v->setCollapsedFlag(true);
    EXPECT_EQ(w->TLFrame(), QRectF(100, 50, 300, 15));

    v->setCollapsedFlag(false);
    EXPECT_EQ(w->TLFrame(), QRectF(100, 50, 300, 200));
    EXPECT_FALSE(v->resizeHandleSprite()->hidden());

    // A collapsed snapshot loaded into an expanded window.
    v->loadSnapshot({{"tlFrm", "{{10, 20}, {300, 15}}"}, {"clps", true}, {"exSz", "{400, 250}"}});
    EXPECT_TRUE(v->collapsedFlag());
    // The width comes from "exSz" (400), not from the 300 in "tlFrm"; position comes from "tlFrm",
    // and the height is that of the title bar.
    EXPECT_EQ(w->TLFrame(), QRectF(10, 20, 400, 15));
    EXPECT_EQ(v->expandedSize(), QSizeF(400, 250));
    // A snapshot without "clps" expands a collapsed window, and its "tlFrm" is then the full
    // frame.
    v->loadSnapshot({{"tlFrm", "{{10, 20}, {400, 250}}"}});
    EXPECT_FALSE(v->collapsedFlag());
    EXPECT_EQ(w->TLFrame(), QRectF(10, 20, 400, 250));
}

TEST_F(ModularWindowTest, SpritesSizeTextAndTheme)
{
    auto w = makeWindow({100, 100, 640, 480});
    ModularWindowContentView* v = w->contentView();
    EXPECT_EQ(v->sizeString()->string(), "640 x 480");
    const auto m = v->spriteManager();
    // Sprites overlap, so these points also check which one wins: y = 1 lies within the 15-point
    // title bar but belongs to the 3-point border, and the corner point belongs to the resize
    // handle, not to the bottom strip.
    EXPECT_EQ(m->spriteAtPoint({50, 1}), v->topBorderSprite());
    EXPECT_EQ(m->spriteAtPoint({50, 7}), v->titleBarSprite());
    EXPECT_EQ(m->spriteAtPoint({50, 480 - 7}), v->bottomTitleBarSprite());
    EXPECT_EQ(m->spriteAtPoint({640 - 8, 480 - 8}), v->resizeHandleSprite());
    EXPECT_EQ(m->spriteAtPoint({1, 200}), v->leftBorderSprite());

    const QVariantMap dict = ModularWindowContentView::_windowColorDict().value("unlocked").toMap();
    EXPECT_EQ(v->titleBarColor(), dict.value("ModWindowColorTitleBar").value<QColor>());
    // Declared after the window, so it is destroyed first and leaves its parent before the window
    // deletes its children.
    QWidget child(v);
    EXPECT_EQ(nearestFormatSupplier(&child), static_cast<FormatSupplier*>(v));
    // A view beside the content view (a drag-tab window's shown tab) gets the same theme.
    QWidget beside(w.get());
    FormatSupplier* window = nearestFormatSupplier(&beside);
    ASSERT_EQ(window, static_cast<FormatSupplier*>(w.get()));
    EXPECT_TRUE(window->isWindowLevelFormatSupplier());
    EXPECT_EQ(window->textLabelAttribs(), v->textLabelAttribs());
    EXPECT_EQ(window->tableAttribs(), v->tableAttribs());
    EXPECT_EQ(window->bgColor(), v->bgColor());
    EXPECT_TRUE(window->bgColor().isValid());
    EXPECT_TRUE(ModularWindowContentView::registeredViews().contains(v));
    v->prepareToBeDeleted();
    EXPECT_FALSE(ModularWindowContentView::registeredViews().contains(v));
}

TEST_F(ModularWindowTest, TitleBarDragSnapsAndCarriesAttachedWindows)
{
    auto a = makeWindow({100, 100, 200, 200});
    auto b = makeWindow({400, 100, 200, 200});
    auto below = makeWindow({100, 297, 200, 100});   // hangs under a, borders over each other

    // Right edge 7 points short of b's left border: snaps onto it; Ctrl takes the window below.
    dragTitleBar(*a, {50, 7}, {96, 0}, Qt::ControlModifier);
    // The drag takes a's right edge from 300 to 396. It snaps to 403, 3 points past b's left edge
    // at 400, so that the borders overlap; the left edge is 403 - 200 = 203. The window below
    // moves by the same 103, not by the 96 of the mouse.
    EXPECT_EQ(a->TLFrame(), QRectF(203, 100, 200, 200));
    EXPECT_EQ(below->TLFrame(), QRectF(203, 297, 200, 100));

    // Without a modifier the window below stays; far beyond the screen the window is kept on it.
    dragTitleBar(*a, {50, 7}, {-1000, -1000});
    // Unchecked, the frame would go to (203 - 1000, 100 - 1000) = (-797, -900); both coordinates
    // are held at the viable frame's corner.
    EXPECT_EQ(a->TLFrame(), QRectF(0, 0, 200, 200));
    EXPECT_EQ(below->TLFrame(), QRectF(203, 297, 200, 100));

    // While the windows are locked nothing moves.
    WindowsSeams::windowLockFlag.set([] { return true; });
    dragTitleBar(*a, {50, 7}, {300, 300});
    EXPECT_EQ(a->TLFrame(), QRectF(0, 0, 200, 200));
}

TEST_F(ModularWindowTest, KeysGoToTheRouterExceptInBlackPanels)
{
    // The UI-item key router reports every key it routes.
    int routed = 0;
    const PLObserverToken detected(NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("PLKeyDetectNotification"), nullptr, [&](const PLNotification&) { ++routed; }));
    auto w = makeWindow({100, 100, 200, 200});
    BlackTranslucentPanel black;
    MirxPanel panel;
    struct Case {
        QWidget* target;
        int routed;
    } cases[] = {{w->contentView(), 2}, {w.get(), 2}, {&black, 0}, {&panel, 2}};
    // A routed target counts 2, one for the press and one for the release. Both events are made
    // anew for each target, because an event carries its accepted flag with it.
    for (const Case& c : cases) {
        routed = 0;
        QKeyEvent down(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(c.target, &down);
        QApplication::sendEvent(c.target, &up);
        EXPECT_EQ(routed, c.routed) << c.target->metaObject()->className();
        // Holds for the black panel too, which accepts the keys without routing them. QApplication
        // offers an ignored key event to the parent widget.
        EXPECT_TRUE(down.isAccepted());
    }
}

TEST_F(ModularWindowTest, PanelsAndSpecialWindows)
{
    MirxPanel panel(QRectF(10, 10, 100, 100));
    panel.prepareToBeDeleted();
    // After prepareToBeDeleted the panel refuses a new frame and keeps its old geometry.
    panel.setFrame(QRectF(50, 50, 300, 300));
    EXPECT_EQ(panel.geometry(), QRect(10, 10, 100, 100));

    EXPECT_EQ(BlackTranslucentPanel::backgroundColor(), QColor::fromRgbF(0, 0, 0, 0.9));
    std::unique_ptr<ClearWindow> clear(ClearWindow::createWithFrame(QRectF(0, 0, 20, 20)));
    // The attribute lets mouse events through to widgets within the application, the window flag
    // lets input through to whatever lies under the window.
    EXPECT_TRUE(clear->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(clear->windowFlags() & Qt::WindowTransparentForInput);
    // The frame is 2 x 2. Its x is (1000 - 2) / 2 = 499, but its centre lies at y = 340, above the
    // middle of the screen.
    EXPECT_EQ(ClearWindow::centeredFrameForScreen(QRectF(0, 0, 1000, 1000)), QRectF(499, 339, 2, 2));

    LayerBackedAlwaysView always;
    // Both views ignore the setter: each is asked for the opposite of its fixed answer.
    always.setWantsLayer(false);
    EXPECT_TRUE(always.wantsLayer());
    LayerBackedNeverView never;
    never.setWantsLayer(true);
    EXPECT_FALSE(never.wantsLayer());
    EXPECT_FALSE(never.testAttribute(Qt::WA_NativeWindow));
}
