/*
 * Lets the draw thread decide when a view painted on the main thread should repaint.
 * setNeedsRender raises an atomic flag in the shared Target; a later pass calls drawNow, which
 * checks the flag, the pacer and the geometry copies and queues update() on the main thread.
 * paintEvent then lowers the flag. Teardown detaches the Target from both the registry and the
 * widget.
 */
#include "ui/controls/render-views/ThreadedCallbackSpriteView.h"

#include "app/pacing/PLFPSAdapt.h"
#include "platform/foundation/MainThread.h"
#include "ui/controls/render-views/ThreadedSpriteDrawPass.h"

#include <atomic>
#include <mutex>

// The part of the view that the draw thread may touch. A running pass can hold it longer than the
// widget lives, so it shares ownership of the pacer and the copies and reaches the widget only
// from main-thread blocks.
class ThreadedCallbackSpriteView::Target : public ThreadedSpriteDrawTarget {
public:
    Target(std::shared_ptr<PLViewLocalCopies> copies, PLSecondsClock clock)
        : pacer(PLFPSAdapt::create(std::move(clock))), copies(std::move(copies))
    {
    }

    void drawNow() override
    {
        if (deleted.load())
            return;
        // The local shared pointer keeps the callback alive while it runs, even if
        // setDrawPassCallback replaces it meanwhile, and callbackLock is not held during the call.
        if (const auto cb = drawPassCallback(); cb && pacer->immutableTimeForAnotherFrame())
            (*cb)(needsRender.load());
        if (!needsRender.load())
            return;
        // A frame slot is used only when a redraw was asked for.
        if (!pacer->timeForAnotherFrame())
            return;
        // Returning for an unseen view leaves needsRender set, so a later pass tries again.
        const PLViewLocalCopies::Values v = copies->values();
        if (!v.hasWindow || v.hidden || v.visibleRect.width() == 0 || v.visibleRect.height() == 0
            || v.frame.width() == 0 || v.frame.height() == 0)
            return;
        // The view may be torn down before this block runs: the Target is then gone or its view is
        // null. Both are checked on the main thread, where teardown clears the pointer.
        runOnMain([weak = self] {
            if (const auto t = weak.lock(); t && t->view)
                t->view->update();
        }, true);
    }

    void setMaxDrawFPS(double fps) override { pacer->setFPS(fps); }

    std::shared_ptr<const DrawPassCallback> drawPassCallback() const
    {
        std::lock_guard g(callbackLock);
        return callback;
    }

    const std::shared_ptr<PLFPSAdapt> pacer;
    const std::shared_ptr<PLViewLocalCopies> copies;
    // Weak, because a strong pointer to itself would keep the Target from ever being freed.
    std::weak_ptr<Target> self;
    std::atomic<bool> deleted{false};
    std::atomic<bool> needsRender{false};
    ThreadedCallbackSpriteView* view = nullptr;   // non-owning; main thread only
    mutable std::mutex callbackLock;              // a leaf: callback
    std::shared_ptr<const DrawPassCallback> callback;
};

ThreadedCallbackSpriteView::ThreadedCallbackSpriteView(QWidget* parent, PLSecondsClock clock) : PLSpriteView(parent)
{
    ThreadedSpriteDrawPass::setUp();
    target_ = std::make_shared<Target>(localCopies(), std::move(clock));
    target_->self = target_;
    target_->view = this;
    target_->pacer->setFPS(20);
    // Joined last: a pass may call drawNow as soon as the registry holds the Target, so self and
    // the rate must already be set.
    ThreadedSpriteDrawPass::join(ThreadedSpriteDrawTarget::MainThreadSpriteViews, target_);
}

ThreadedCallbackSpriteView::~ThreadedCallbackSpriteView()
{
    ThreadedCallbackSpriteView::prepareToBeDeleted();
}

void ThreadedCallbackSpriteView::prepareToBeDeleted()
{
    // Lets an explicit call be followed by the destructor's. Set before leaving, it also stops a
    // pass that copied the registry earlier and has yet to call drawNow.
    if (target_->deleted.exchange(true))
        return;
    ThreadedSpriteDrawPass::leave(ThreadedSpriteDrawTarget::MainThreadSpriteViews, target_.get());
    target_->view = nullptr;
    setDrawPassCallback(nullptr);
    PLSpriteView::prepareToBeDeleted();
}

void ThreadedCallbackSpriteView::setDrawPassCallback(DrawPassCallback callback)
{
    std::lock_guard g(target_->callbackLock);
    // An empty function is stored as null, so the null test in drawNow is enough; calling an empty
    // std::function would throw.
    target_->callback = callback ? std::make_shared<const DrawPassCallback>(std::move(callback)) : nullptr;
}

void ThreadedCallbackSpriteView::setNeedsRender() { target_->needsRender.store(true); }
// The argument is ignored, so passing false requests a render too.
void ThreadedCallbackSpriteView::setNeedsRender(bool) { target_->needsRender.store(true); }
bool ThreadedCallbackSpriteView::needsRender() const { return target_->needsRender.load(); }

void ThreadedCallbackSpriteView::setMaxDrawFPS(double fps)
{
    std::lock_guard g(propertyLock_);
    target_->setMaxDrawFPS(fps);
}

double ThreadedCallbackSpriteView::maxDrawFPS() const { return target_->pacer->fps(); }

void ThreadedCallbackSpriteView::paintEvent(QPaintEvent* event)
{
    // Cleared before the paint reads the state: a request made while it paints asks for the next one.
    target_->needsRender.store(false);
    PLSpriteView::paintEvent(event);
}
