#include "analysis/ThreadedCallbackSpriteISFMTLView.h"

#include "app/pacing/PLFPSAdapt.h"
#include "platform/foundation/MainThread.h"
#include "platform/sprites/PLViewLocalCopies.h"
#include "ui/controls/render-views/ThreadedSpriteDrawPass.h"
#include "ui/controls/render-views/ThreadedSpriteDrawTarget.h"

#include <QPointer>

#include <mutex>

class ThreadedCallbackSpriteISFMTLView::Target : public ThreadedSpriteDrawTarget {
public:
    explicit Target(PLSecondsClock clock) : pacer(PLFPSAdapt::create(std::move(clock))) {}

    void drawNow() override
    {
        std::lock_guard g(drawLock);
        if (view && !deleted.load())
            view->drawNow();
    }

    void setMaxDrawFPS(double fps) override
    {
        // Main thread, where the view lives: a subclass may pick its own rate.
        std::lock_guard g(drawLock);
        if (view && !deleted.load())
            view->setMaxDrawFPS(fps);
    }

    const std::shared_ptr<PLFPSAdapt> pacer;
    std::atomic<bool> deleted{false};
    std::atomic<bool> updateQueued{false};
    std::mutex drawLock;                                  // view; a frame in progress
    ThreadedCallbackSpriteISFMTLView* view = nullptr;    // set and cleared on main under drawLock
    QPointer<ThreadedCallbackSpriteISFMTLView> shown;    // main thread only
};

ThreadedCallbackSpriteISFMTLView::ThreadedCallbackSpriteISFMTLView(QWidget* parent, PLSecondsClock clock)
    : ISFImageSpriteMTLView(parent)
{
    ThreadedSpriteDrawPass::setUp();
    target_ = std::make_shared<Target>(std::move(clock));
    target_->pacer->setFPS(ThreadedSpriteDrawPass::itemRenderingFPS());
    target_->shown = this;
    ThreadedSpriteDrawPass::join(ThreadedSpriteDrawTarget::ISFPreviewViews, target_);
}

ThreadedCallbackSpriteISFMTLView::~ThreadedCallbackSpriteISFMTLView()
{
    ThreadedCallbackSpriteISFMTLView::prepareToBeDeleted();
}

void ThreadedCallbackSpriteISFMTLView::prepareToBeDeleted()
{
    if (target_->deleted.exchange(true))
        return;
    ThreadedSpriteDrawPass::leave(ThreadedSpriteDrawTarget::ISFPreviewViews, target_.get());
    {
        // Waits for a frame in progress; none starts afterwards.
        std::lock_guard g(target_->drawLock);
        target_->view = nullptr;
    }
    ISFImageSpriteMTLView::prepareToBeDeleted();
}

PLFPSAdapt& ThreadedCallbackSpriteISFMTLView::pacer() const { return *target_->pacer; }

void ThreadedCallbackSpriteISFMTLView::setMaxDrawFPS(double fps)
{
    if (!target_->deleted.load())
        target_->pacer->setFPS(fps);
}

double ThreadedCallbackSpriteISFMTLView::maxDrawFPS() const { return target_->pacer->fps(); }

void ThreadedCallbackSpriteISFMTLView::drawNow()
{
    if (target_->deleted.load())
        return;
    const PLViewLocalCopies::Values v = localCopies()->values();
    if (!v.hasWindow || v.hidden || !v.windowExposed)
        return;
    if (!target_->pacer->timeForAnotherFrame())
        return;
    if (v.visibleRect.width() == 0 || v.visibleRect.height() == 0 || v.frame.width() == 0 || v.frame.height() == 0)
        return;
    if (!performDrawPass())
        return;
    drawnFrames_.fetch_add(1);
    // One queued repaint at a time; the GUI thread shows whatever frame is latest then.
    if (target_->updateQueued.exchange(true))
        return;
    runOnMain([weak = std::weak_ptr<Target>(target_)] {
        const auto t = weak.lock();
        if (!t)
            return;
        t->updateQueued.store(false);
        if (t->shown && !t->deleted.load())
            t->shown->update();
    });
}

void ThreadedCallbackSpriteISFMTLView::drawRect(QPainter& painter, const QRectF& dirty)
{
    // Shows the frame the draw thread prepared; the GUI thread never renders.
    PLSpriteView::drawRect(painter, dirty);
}

void ThreadedCallbackSpriteISFMTLView::showEvent(QShowEvent* event)
{
    ISFImageSpriteMTLView::showEvent(event);
    refreshLocalCopies();
    reconfigureDrawable();
    // Fully made by now, so the draw thread may call into it.
    if (!target_->deleted.load() && !target_->view) {
        std::lock_guard g(target_->drawLock);
        target_->view = this;
    }
}
