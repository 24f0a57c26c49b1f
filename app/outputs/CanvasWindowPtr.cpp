/*
 * Holds the settings of one output window and opens, draws and closes the real window behind them.
 * Setters store their value under a small lock or in an atomic, and those that affect an open
 * window then pass the change to the main thread, where window_ may be touched. openWindow builds
 * the window and publishes it through windowForDraw_ and windowIsOpen_, which displayLinkCallback
 * reads on the link thread. Snapshots turn part of the settings into a map of plain values, and
 * loading checks the type of each value before using it.
 */
#include "app/outputs/CanvasWindowPtr.h"

#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasWindow.h"
#include "app/outputs/CanvasWindowMTLView.h"
#include "app/outputs/PLRectString.h"
#include "control/routing/PLTapReceive.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kMainOutput = QStringLiteral("Main Output");

// Text is refused because QVariant would convert it too freely: "no" becomes true. A missing key
// gives an invalid variant, which lands in the default case.
bool isNumberOrBool(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        return std::isfinite(v.toDouble());
    default:
        return false;
    }
}

bool boolOr(const QVariantMap& m, const QString& key, bool fallback)
{
    const QVariant v = m.value(key);
    return isNumberOrBool(v) ? v.toBool() : fallback;
}

std::optional<QRectF> rectFrom(const QVariantMap& m, const QString& key)
{
    const QVariant v = m.value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return PLRectString::toRect(v.toString());
}

// A whole number in the 32-bit range, or nothing.
std::optional<qint32> int32From(const QVariant& v)
{
    // A bool passes isNumberOrBool but would turn into 0 or 1 here, so it is ruled out separately.
    // NaN and infinity are already gone by this point.
    if (!isNumberOrBool(v) || v.typeId() == QMetaType::Bool)
        return std::nullopt;
    const double d = v.toDouble();
    // A double holds each 32-bit integer exactly, so the comparison loses nothing: 3.0 passes, 2.5
    // fails against its floor of 2, and 1e12 is above the maximum.
    if (d != std::floor(d) || d < std::numeric_limits<qint32>::min() || d > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(d);
}

bool isFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

bool haveGuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

void CanvasWindowPtr::WindowDeleter::operator()(CanvasWindow* window) const
{
    if (!window)
        return;
    // A window is destroyed on the main thread, so from another thread the deletion is queued
    // there. With no application object left it is deleted on the spot.
    if (isMainThread() || !QCoreApplication::instance())
        delete window;
    else
        runOnMain([window] { delete window; });
}

std::shared_ptr<CanvasWindowPtr> CanvasWindowPtr::create()
{
    return std::make_shared<CanvasWindowPtr>();
}

CanvasWindowPtr::CanvasWindowPtr() : uuid_(QUuid::createUuid()) {}

CanvasWindowPtr::~CanvasWindowPtr()
{
    if (!deleted_.load())
        prepareToBeDeleted();
    // The draw pointer does not own the window, so it is cleared before window_ is released.
    windowForDraw_.store(nullptr);
    // The view loses its link back first, because WindowDeleter may queue the deletion and so let
    // the window outlive this object.
    if (window_) {
        if (CanvasWindowMTLView* view = window_->canvasView())
            view->setWindowPtr({});
    }
}

void CanvasWindowPtr::prepareToBeDeleted()
{
    // Only the flag changes here, and nothing sets it back: a deleted configuration refuses to
    // open again, while a window already open stays until closeWindow or the destructor.
    deleted_.store(true);
}

std::shared_ptr<CanvasWindowPtr> CanvasWindowPtr::copy() const
{
    // Going through the setters is harmless, as the copy has no window for them to update. The
    // swap interval is not carried over and starts at 1 again.
    auto c = create();
    c->setUuid(uuid());
    c->setDisplayFrame(displayFrame());
    c->setUserResizable(userResizable());
    c->setSource(source());
    c->setSourceRect(sourceRect());
    c->setWindowDstRect(windowDstRect());
    c->setCanvasSizingMode(canvasSizingMode());
    c->setDisplayToCanvasTransform(displayToCanvasTransform());
    c->setFlipH(flipH());
    c->setFlipV(flipV());
    c->setKeepCanvasAspectRatioOnResize(keepCanvasAspectRatioOnResize());
    c->setEnabled(enabled());
    return c;
}

QVariantMap CanvasWindowPtr::createSnapshot() const
{
    QVariantMap m;
    m.insert(QStringLiteral("dispFrame"), PLRectString::fromRect(displayFrame()));
    m.insert(QStringLiteral("resizable"), userResizable());
    const QString src = source();
    // A null source leaves its key out, and loadSnapshot turns the missing key back into a null
    // source.
    if (!src.isNull())
        m.insert(QStringLiteral("source"), src);
    m.insert(QStringLiteral("canvSrc"), PLRectString::fromRect(sourceRect()));
    // The mode is limited to the range that int32From accepts, so a stored mode can be loaded
    // again. A mode of 2^40 is written as 2147483647.
    m.insert(QStringLiteral("canvSizeMode"), qint64(qint32(std::clamp<qint64>(
        canvasSizingMode(), std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()))));
    m.insert(QStringLiteral("flipH"), flipH());
    m.insert(QStringLiteral("flipV"), flipV());
    m.insert(QStringLiteral("keepCanvasAspectRatioOnResize"), keepCanvasAspectRatioOnResize());
    m.insert(QStringLiteral("enabled"), enabled());
    return m;
}

void CanvasWindowPtr::loadSnapshot(const QVariantMap& m)
{
    // Missing or unusable values are treated in two ways. The frame, the resizable flag, the
    // source rectangle and the sizing mode keep what they have; the source, the flips, the aspect
    // flag and the enabled flag go back to their defaults.
    if (auto r = rectFrom(m, QStringLiteral("dispFrame")))
        setDisplayFrame(*r);
    const QVariant resizable = m.value(QStringLiteral("resizable"));
    if (isNumberOrBool(resizable))
        setUserResizable(resizable.toBool());
    const QVariant src = m.value(QStringLiteral("source"));
    setSource(src.typeId() == QMetaType::QString ? src.toString() : QString());
    if (auto r = rectFrom(m, QStringLiteral("canvSrc")))
        setSourceRect(*r);
    if (auto mode = int32From(m.value(QStringLiteral("canvSizeMode"))))
        setCanvasSizingMode(*mode);
    setFlipH(boolOr(m, QStringLiteral("flipH"), false));
    setFlipV(boolOr(m, QStringLiteral("flipV"), false));
    setKeepCanvasAspectRatioOnResize(boolOr(m, QStringLiteral("keepCanvasAspectRatioOnResize"), false));
    setEnabled(boolOr(m, QStringLiteral("enabled"), true));
}

QString CanvasWindowPtr::description() const
{
    const QRectF f = displayFrame();
    return QString::asprintf("<Wind (%f, %f) %f x %f, %d-%d>", f.x(), f.y(), f.width(), f.height(), int(flipH()),
                             int(flipV()));
}

// ---- Window

CanvasWindow* CanvasWindowPtr::window() const
{
    return window_.get();
}

void CanvasWindowPtr::openWindow()
{
    if (!isMainThread()) {
        // The queued task holds a weak pointer, so it neither keeps the configuration alive nor
        // runs on one that is gone.
        auto self = weak_from_this();
        runOnMain([self] {
            if (auto w = self.lock())
                w->openWindow();
        });
        return;
    }
    if (windowIsOpen_.load() || deleted_.load())
        return;
    // The window is made anew for every opening (the old one, if any, was torn down on close).
    windowForDraw_.store(nullptr);
    window_.reset();
    const QRectF frame = displayFrame();
    std::unique_ptr<CanvasWindow> made;
    // Without a QGuiApplication no window is attempted; made stays null and takes the same exit as
    // a failed creation. The configuration is then still closed, and a later call can try again.
    if (haveGuiApplication())
        made = CanvasWindow::createWithContentRect(frame, swapInterval_.load());
    if (!made) {
        PLLog("\t\terr: %s - BAIL", "-[CanvasWindow initWithContentRect:styleMask:backing:defer:]");
        return;
    }
    // Ownership moves to the pointer with WindowDeleter, so from here on the window is destroyed
    // on the main thread.
    window_.reset(made.release());
    CanvasWindowMTLView* view = window_->canvasView();
    if (view)
        view->setWindowPtr(weak_from_this());
    window_->setFrame(frame, true);
    const auto display = parentDisplay();
    if (display && display->fullscreenFlag())
        window_->setLevel(CanvasWindow::StatusWindowLevel);
    window_->orderFront();
    // The frame is read back after showing, since the window system may place the window
    // differently. A mismatch is logged and the window stays open.
    const QRectF actual = window_->frame();
    if (actual != frame)
        PLLog("\t\tERR: %s, frame should be %s but is %s", "-[CanvasWindowPtr openWindow]",
              qPrintable(PLRectString::fromRect(frame)), qPrintable(PLRectString::fromRect(actual)));
    if (view) {
        // source_ is read directly because source() would take the same non-recursive mutex and
        // deadlock.
        std::lock_guard g(sourceLock_);
        view->rTap()->setName(source_.isNull() ? kMainOutput : source_);
    }
    // The pointer is stored before the flag. The release store pairs with the acquire load in
    // displayLinkCallback, so a thread that sees the window as open also sees its pointer and
    // finished set-up.
    windowForDraw_.store(window_.get(), std::memory_order_release);
    windowIsOpen_.store(true, std::memory_order_release);
}

void CanvasWindowPtr::closeWindow()
{
    if (!isMainThread()) {
        auto self = weak_from_this();
        runOnMain([self] {
            if (auto w = self.lock())
                w->closeWindow();
        });
        return;
    }
    // The flag goes first because windowForDraw_ keeps its value after a close; it is this flag
    // that makes later draws return early.
    windowIsOpen_.store(false, std::memory_order_release);
    if (!window_)
        return;
    if (CanvasWindowMTLView* view = window_->canvasView()) {
        view->setWindowPtr({});
        view->prepareToBeDeleted();
    }
    // The window is hidden but not destroyed; the next openWindow or the destructor releases it.
    window_->orderOut();
}

bool CanvasWindowPtr::displayLinkCallback()
{
    if (deleted_.load() || !windowIsOpen_.load(std::memory_order_acquire))
        return false;
    // Uses the atomic copy, as window_ itself belongs to the main thread.
    CanvasWindow* w = windowForDraw_.load(std::memory_order_acquire);
    if (!w)
        return false;
    CanvasWindowMTLView* view = w->canvasView();
    if (!view || !w->isVisibleOnScreen())
        return false;
    return view->draw();
}

// ---- Properties

QString CanvasWindowPtr::source() const
{
    std::lock_guard g(sourceLock_);
    return source_;
}

void CanvasWindowPtr::setSource(const QString& source)
{
    {
        std::lock_guard g(sourceLock_);
        source_ = source;
    }
    // Called after the lock is released: on the main thread the renaming runs at once and calls
    // source(), which locks again.
    nameViewTap();
}

void CanvasWindowPtr::withViewOnMain(void (*change)(CanvasWindowPtr&, CanvasWindowMTLView&))
{
    // The window is replaced only on the main thread, so its view is reached there.
    if (!isMainThread()) {
        auto self = weak_from_this();
        // windowForDraw_ serves as a thread-safe hint that a window exists, which saves queuing a
        // task with nothing to do. window_ is checked again once on the main thread.
        if (self.expired() || !windowForDraw_.load())
            return;
        // change is a plain function pointer without captures, so it reads the settings when it
        // runs. After several quick setSource calls, each queued task applies the source current
        // at that moment.
        runOnMain([self, change] {
            if (auto w = self.lock())
                w->withViewOnMain(change);
        });
        return;
    }
    if (!window_)
        return;
    if (CanvasWindowMTLView* view = window_->canvasView())
        change(*this, *view);
}

void CanvasWindowPtr::nameViewTap()
{
    // The source is passed on as it is; the "Main Output" name for a null source is put in only by
    // openWindow.
    withViewOnMain([](CanvasWindowPtr& w, CanvasWindowMTLView& view) { view.rTap()->setName(w.source()); });
}

QRectF CanvasWindowPtr::displayFrame() const
{
    std::lock_guard g(rectLock_);
    return displayFrame_;
}

void CanvasWindowPtr::setDisplayFrame(const QRectF& frame)
{
    if (!isFinite(frame))
        return;
    // Edges are rounded, not the size, so windows that share an edge still meet. With x 10.4 and
    // width 100.2 the edges 10.4 and 110.6 become 10 and 111, giving a width of 101 where rounding
    // the width would give 100.
    const double left = std::round(frame.left());
    const double right = std::round(frame.x() + frame.width());
    const double bottom = std::round(frame.y());
    const double top = std::round(frame.y() + frame.height());
    {
        std::lock_guard g(rectLock_);
        displayFrame_ = QRectF(left, bottom, right - left, top - bottom);
    }
    // Outside the lock, because applyFrameToWindow reads the frame back through displayFrame(),
    // which takes rectLock_.
    applyFrameToWindow();
}

void CanvasWindowPtr::applyFrameToWindow()
{
    if (!isMainThread()) {
        auto self = weak_from_this();
        if (self.expired() || !windowForDraw_.load())
            return;
        runOnMain([self] {
            if (auto w = self.lock())
                w->applyFrameToWindow();
        });
        return;
    }
    if (window_)
        window_->setFrame(displayFrame(), true);
}

QRectF CanvasWindowPtr::sourceRect() const
{
    std::lock_guard g(rectLock_);
    return sourceRect_;
}

void CanvasWindowPtr::setSourceRect(const QRectF& rect)
{
    if (!isFinite(rect))
        return;
    std::lock_guard g(rectLock_);
    sourceRect_ = rect;
}

QRectF CanvasWindowPtr::windowDstRect() const
{
    std::lock_guard g(rectLock_);
    return windowDstRect_;
}

void CanvasWindowPtr::setWindowDstRect(const QRectF& rect)
{
    if (!isFinite(rect))
        return;
    std::lock_guard g(rectLock_);
    windowDstRect_ = rect;
}

void CanvasWindowPtr::setFlipH(bool flag)
{
    // exchange returns the previous value in one atomic step, so setting the same flag again does
    // not disturb the view.
    if (flipH_.exchange(flag) != flag)
        dropViewProjection();
}

void CanvasWindowPtr::setFlipV(bool flag)
{
    if (flipV_.exchange(flag) != flag)
        dropViewProjection();
}

void CanvasWindowPtr::dropViewProjection()
{
    withViewOnMain([](CanvasWindowPtr&, CanvasWindowMTLView& view) { view.setMvpBuffer(std::nullopt); });
}

std::optional<QTransform> CanvasWindowPtr::displayToCanvasTransform() const
{
    std::lock_guard g(transLock_);
    return displayToCanvasTransform_;
}

void CanvasWindowPtr::setDisplayToCanvasTransform(const std::optional<QTransform>& transform)
{
    std::lock_guard g(transLock_);
    displayToCanvasTransform_ = transform;
}

std::shared_ptr<CanvasDisplayPtr> CanvasWindowPtr::parentDisplay() const
{
    std::lock_guard g(parentLock_);
    // The display is held weakly, so this window does not keep it alive; the result is null when
    // no display is set or it is gone.
    return parentDisplay_.lock();
}

void CanvasWindowPtr::setParentDisplay(const std::shared_ptr<CanvasDisplayPtr>& display)
{
    std::lock_guard g(parentLock_);
    parentDisplay_ = display;
}

QUuid CanvasWindowPtr::uuid() const
{
    std::lock_guard g(rectLock_);
    return uuid_;
}

void CanvasWindowPtr::setUuid(const QUuid& uuid)
{
    std::lock_guard g(rectLock_);
    uuid_ = uuid;
}
