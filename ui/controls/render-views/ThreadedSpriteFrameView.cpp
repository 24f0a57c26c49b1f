/*
 * Draws a view's sprites into an image on the shared draw thread and lets the GUI thread paint the
 * latest finished image. The view joins its registry through a Target on construction, gives it
 * the view pointer at first show, and leaves and clears that pointer in prepareToBeDeleted. Each
 * drawNow goes from the geometry copies through the pacer to performDrawing under drawLock, then
 * publishes the image under frameLock and queues a repaint on the main thread.
 */
#include "ui/controls/render-views/ThreadedSpriteFrameView.h"

#include "app/pacing/PLFPSAdapt.h"
#include "platform/foundation/MainThread.h"
#include "ui/controls/render-views/ThreadedSpriteDrawPass.h"

#include <QPainter>

#include <atomic>
#include <cmath>
#include <mutex>

class ThreadedSpriteFrameView::Target : public ThreadedSpriteDrawTarget {
public:
    Target(std::shared_ptr<PLViewLocalCopies> copies, bool needsExposed, PLSecondsClock clock)
        : pacer(PLFPSAdapt::create(std::move(clock))), copies(std::move(copies)), needsExposed(needsExposed)
    {
    }

    void drawNow() override
    {
        if (deleted.load())
            return;
        // One snapshot serves the whole frame, so a resize on the main thread cannot change the
        // sizes halfway through.
        const PLViewLocalCopies::Values v = copies->values();
        if (!v.hasWindow || v.hidden || (needsExposed && !v.windowExposed))
            return;
        // Asked after the visibility checks, so a hidden or windowless view does not use up a
        // frame slot.
        if (!pacer->timeForAnotherFrame())
            return;
        if (v.visibleRect.width() == 0 || v.visibleRect.height() == 0 || v.frame.width() == 0 || v.frame.height() == 0)
            return;
        // Rounded up so that a fractional backing size is still covered: 40.5 gives 41 pixels.
        const QSize pixels(int(std::ceil(v.backingBounds.width())), int(std::ceil(v.backingBounds.height())));
        if (pixels.isEmpty() || v.bounds.width() <= 0)
            return;
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        // Lets the painter work in view coordinates: 80 backing pixels over 40 units of bounds
        // give a ratio of 2.
        image.setDevicePixelRatio(v.backingBounds.width() / v.bounds.width());
        image.fill(Qt::transparent);
        {
            std::lock_guard g(drawLock);
            // Null before the first show, and again if teardown took the lock after the check of
            // deleted above.
            if (!view)
                return;
            QPainter p(&image);
            view->performDrawing(p, v.bounds);
        }
        {
            std::lock_guard g(frameLock);
            frame = std::move(image);
            ++frameCount;
        }
        // One queued repaint at a time; the GUI thread shows whatever frame is latest then.
        if (updateQueued.exchange(true))
            return;
        // Captures a weak reference, since the block may run after the widget and its target are
        // gone.
        runOnMain([weak = self] {
            const auto t = weak.lock();
            if (!t)
                return;
            // Cleared before the update, so a frame finished from here on can queue its own
            // repaint.
            t->updateQueued.store(false);
            if (t->view)
                t->view->update();
        });
    }

    void setMaxDrawFPS(double fps) override
    {
        if (!deleted.load())
            pacer->setFPS(fps);
    }

    const std::shared_ptr<PLFPSAdapt> pacer;
    const std::shared_ptr<PLViewLocalCopies> copies;
    const bool needsExposed;
    std::weak_ptr<Target> self;
    std::atomic<bool> deleted{false};
    std::atomic<bool> updateQueued{false};
    std::mutex drawLock;                        // view; a frame in progress
    ThreadedSpriteFrameView* view = nullptr;    // non-owning; set and cleared on main under drawLock
    mutable std::mutex frameLock;               // frame, frameCount
    QImage frame;
    quint64 frameCount = 0;
};

ThreadedSpriteFrameView::ThreadedSpriteFrameView(ThreadedSpriteDrawTarget::Registry registry, bool needsExposedWindow,
                                                 QWidget* parent, PLSecondsClock clock)
    : PLSpriteView(parent), registry_(registry)
{
    ThreadedSpriteDrawPass::setUp();
    target_ = std::make_shared<Target>(localCopies(), needsExposedWindow, std::move(clock));
    // Needs the finished shared_ptr, so the Target's constructor cannot set it.
    target_->self = target_;
    target_->pacer->setFPS(ThreadedSpriteDrawPass::itemRenderingFPS());
    ThreadedSpriteDrawPass::join(registry_, target_);
}

ThreadedSpriteFrameView::~ThreadedSpriteFrameView()
{
    ThreadedSpriteFrameView::prepareToBeDeleted();
}

void ThreadedSpriteFrameView::prepareToBeDeleted()
{
    // The first call does the teardown; a later one, such as the destructor's, returns here.
    if (target_->deleted.exchange(true))
        return;
    ThreadedSpriteDrawPass::leave(registry_, target_.get());
    {
        // Waits for a frame in progress; none starts afterwards.
        std::lock_guard g(target_->drawLock);
        target_->view = nullptr;
    }
    PLSpriteView::prepareToBeDeleted();
}

void ThreadedSpriteFrameView::setMaxDrawFPS(double fps) { target_->setMaxDrawFPS(fps); }
double ThreadedSpriteFrameView::maxDrawFPS() const { return target_->pacer->fps(); }

QImage ThreadedSpriteFrameView::preparedFrame() const
{
    std::lock_guard g(target_->frameLock);
    return target_->frame;
}

quint64 ThreadedSpriteFrameView::preparedFrameCount() const
{
    std::lock_guard g(target_->frameLock);
    return target_->frameCount;
}

void ThreadedSpriteFrameView::drawRect(QPainter& painter, const QRectF&)
{
    const QImage frame = preparedFrame();
    if (!frame.isNull())
        painter.drawImage(QRectF(rect()), frame);
}

void ThreadedSpriteFrameView::showEvent(QShowEvent* event)
{
    PLSpriteView::showEvent(event);
    // Fully made by now, so the draw thread may call into it.
    if (!target_->deleted.load() && !target_->view) {
        // Hiding leaves the pointer set, so later shows skip this.
        std::lock_guard g(target_->drawLock);
        target_->view = this;
    }
}
