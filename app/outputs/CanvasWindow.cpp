/*
 * A frameless output window that takes Qt's events and hands them to its canvas view, while the
 * drawing itself is left to the display link. Size and scale are copied under metricsLock_
 * whenever the window is created, exposed, resized or moved to another screen, and the getters
 * answer from those copies. visibleOnScreen_ is raised only by an expose event and falls on
 * hiding, unexposure and destruction. Mouse positions are flipped to y-up before they reach the
 * view, in pixels for sprite actions and in points for hover.
 */
#include "app/outputs/CanvasWindow.h"

#include "app/outputs/CanvasScreens.h"
#include "app/outputs/CanvasWindowMTLView.h"
#include "app/outputs/OutputSeams.h"
#include "platform/gpu/GLScene.h"

#include <QExposeEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>

#include <cmath>

namespace {

// Actions of the background sprite, as the view's mouse handling numbers them.
constexpr int kMouseDown = 1;
constexpr int kMouseDragged = 2;
constexpr int kMouseUp = 3;
constexpr int kRightMouseDown = 5;
constexpr int kRightMouseUp = 6;

} // namespace

std::unique_ptr<CanvasWindow> CanvasWindow::createWithContentRect(const QRectF& frame, int swapInterval)
{
    std::unique_ptr<CanvasWindow> w(new CanvasWindow(swapInterval));
    w->setGeometry(CanvasScreens::qtGeometryForFrame(frame));
    w->QWindow::create();
    // No platform window means creation failed; the unique_ptr then destroys the half-made object
    // and the caller gets null.
    if (!w->handle())
        return nullptr;
    w->updateSurfaceMetrics();
    return w;
}

CanvasWindow::CanvasWindow(int swapInterval)
{
    QSurfaceFormat format = GLScene::defaultPixelFormat();
    // The format and flags are set in the constructor because the platform window is made from
    // them in createWithContentRect; a format changed after that would not take effect.
    format.setSwapInterval(swapInterval);
    // The window only shows pictures: with no depth or stencil buffer, the software renderer
    // draws one kept in the window's byte order on its fast path (a fifth of the draw or more).
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(format);
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    canvasView_ = std::make_unique<CanvasWindowMTLView>(this);
    canvasView_->updateTrackingAreas();
    connect(this, &QWindow::screenChanged, this, [this] { screenChangedNotification(); });
}

// The view was given a raw pointer to this window, so it is prepared and destroyed here, while the
// window is still whole.
CanvasWindow::~CanvasWindow()
{
    if (canvasView_)
        canvasView_->prepareToBeDeleted();
    visibleOnScreen_.store(false);
    canvasView_.reset();
}

bool CanvasWindow::isFullScreen() const
{
    return windowStates().testFlag(Qt::WindowFullScreen);
}

void CanvasWindow::setFrame(const QRectF& frame, bool display)
{
    (void)display;   // the display link draws the new size on its next tick
    setGeometry(CanvasScreens::qtGeometryForFrame(frame));
}

QRectF CanvasWindow::frame() const
{
    return CanvasScreens::frameForQtGeometry(geometry());
}

// Only the threshold matters to Qt: StatusWindowLevel and above stay on top, lower levels do not.
// The exact level is still recorded when the hint needs no change, and the early return spares a
// visible window a needless change of flags.
void CanvasWindow::setLevel(int level)
{
    const bool onTop = level >= StatusWindowLevel;
    level_ = level;
    if (flags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    // Taken before the flag changes, so that only a window that was showing is shown again and a
    // hidden one stays hidden.
    const bool wasVisible = isVisible();
    setFlag(Qt::WindowStaysOnTopHint, onTop);
    if (wasVisible && !isVisible())
        showNormal();   // some platforms hide a window whose hints change
}

// Does not touch visibleOnScreen_: the window counts as visible only once exposeEvent reports it
// exposed.
void CanvasWindow::orderFront()
{
    show();
    raise();
}

void CanvasWindow::orderOut()
{
    // Lowered before hide(), so a reader of the flag sees the window as gone before it really
    // goes.
    visibleOnScreen_.store(false, std::memory_order_release);
    hide();
}

// Size and scale are read under one lock, so they belong to the same update. 1280 x 720 points at
// scale 1.5 give 1920 x 1080 pixels.
QSize CanvasWindow::pixelSize() const
{
    std::lock_guard g(metricsLock_);
    return QSize(int(std::lround(pointSize_.width() * backingScale_)), int(std::lround(pointSize_.height() * backingScale_)));
}

QSizeF CanvasWindow::pointSize() const
{
    std::lock_guard g(metricsLock_);
    return pointSize_;
}

double CanvasWindow::backingScale() const
{
    std::lock_guard g(metricsLock_);
    return backingScale_;
}

void CanvasWindow::updateSurfaceMetrics()
{
    const double dpr = devicePixelRatio();
    std::lock_guard g(metricsLock_);
    pointSize_ = QSizeF(size());
    // An unusable ratio counts as 1, so the scale can never turn the pixel size into zero or NaN.
    backingScale_ = (std::isfinite(dpr) && dpr > 0) ? dpr : 1.0;
}

void CanvasWindow::keyDown(QKeyEvent* event)
{
    if (canvasView_)
        canvasView_->keyDown(event);
    else
        OutputSeams::outputWindowKey(event);
}

void CanvasWindow::keyUp(QKeyEvent* event)
{
    if (canvasView_)
        canvasView_->keyUp(event);
    else
        OutputSeams::outputWindowKey(event);   // the handler reads the event's type
}

// The new screen may have another scale, so the metrics are renewed before the view is told to
// rebuild its sprites and draw.
void CanvasWindow::screenChangedNotification()
{
    updateSurfaceMetrics();
    if (canvasView_) {
        canvasView_->setSpritesNeedUpdate(true);
        canvasView_->setNeedsDisplay();
    }
}

void CanvasWindow::exposeEvent(QExposeEvent* event)
{
    updateSurfaceMetrics();
    // Qt sends an expose event when the window stops being exposed too, so the flag takes
    // isExposed() and not simply true.
    visibleOnScreen_.store(isExposed(), std::memory_order_release);
    if (canvasView_) {
        canvasView_->setSpritesNeedUpdate(true);
        canvasView_->setNeedsDisplay();
    }
    event->accept();
}

void CanvasWindow::resizeEvent(QResizeEvent* event)
{
    // Must come before setFrameSize, which is given pointSize() and would otherwise pass on the
    // old size.
    updateSurfaceMetrics();
    if (canvasView_)
        canvasView_->setFrameSize(pointSize());
    QWindow::resizeEvent(event);
}

void CanvasWindow::keyPressEvent(QKeyEvent* event)
{
    keyDown(event);
}

void CanvasWindow::keyReleaseEvent(QKeyEvent* event)
{
    keyUp(event);
}

void CanvasWindow::spriteAction(int actionType, const QMouseEvent* event)
{
    if (!canvasView_)
        return;
    // View coordinates are y-up backing pixels, as the sprites measure them; the screen location
    // y-up global points, as window frames are kept.
    const double scale = backingScale();
    const QSizeF points = pointSize();
    const QPointF local = event->position();
    // In a window 720 points high at scale 2, a click at local (100, 20) becomes (200, 1400): (720
    // - 20) * 2 from the bottom.
    canvasView_->canvasGLBGSpriteAction(actionType, QPointF(local.x() * scale, (points.height() - local.y()) * scale),
                                        CanvasScreens::pointForQtGlobalPosition(event->globalPosition()),
                                        event->modifiers());
}

// Flips y but stays in points, unlike spriteAction: local (100, 20) in a window 720 points high
// gives (100, 700).
QPointF CanvasWindow::viewPoint(const QPointF& local) const
{
    return QPointF(local.x(), pointSize().height() - local.y());
}

void CanvasWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        spriteAction(kMouseDown, event);
    else if (event->button() == Qt::RightButton)
        spriteAction(kRightMouseDown, event);
    event->accept();
}

void CanvasWindow::mouseMoveEvent(QMouseEvent* event)
{
    // A move event has no button of its own, so the held buttons are tested. Left held with others
    // still drags; a move with only other buttons held is accepted and does nothing.
    if (event->buttons().testFlag(Qt::LeftButton))
        spriteAction(kMouseDragged, event);
    else if (event->buttons() == Qt::NoButton && canvasView_)
        canvasView_->mouseMoved(viewPoint(event->position()));
    event->accept();
}

void CanvasWindow::mouseReleaseEvent(QMouseEvent* event)
{
    // button() names the button that has just gone up; buttons() no longer contains it at this
    // point.
    if (event->button() == Qt::LeftButton)
        spriteAction(kMouseUp, event);
    else if (event->button() == Qt::RightButton)
        spriteAction(kRightMouseUp, event);
    event->accept();
}

// Apart from UpdateRequest, events go on to QWindow::event after the work here, since that is what
// calls the expose, resize, key and mouse handlers above.
bool CanvasWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Hide:
        // Also covers hides that do not come through orderOut.
        visibleOnScreen_.store(false, std::memory_order_release);
        break;
    case QEvent::UpdateRequest:
        return true;   // drawn by the display link, not by Qt's update cycle
    case QEvent::Enter:
        if (canvasView_)
            canvasView_->mouseEntered(viewPoint(static_cast<QEnterEvent*>(event)->position()));
        break;
    case QEvent::Leave:
        if (canvasView_)
            canvasView_->mouseExited();
        break;
    default:
        break;
    }
    return QWindow::event(event);
}
