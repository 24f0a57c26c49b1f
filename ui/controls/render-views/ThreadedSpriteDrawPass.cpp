/*
 * Keeps one process-wide State with the view registries and the draw thread's loop, made on first
 * use. The canvas hook queues a pass on that loop, and the pass calls drawNow on the views of each
 * registry in turn. Views join and leave from outside while passes run, so a pass works on copies
 * that keep its views alive.
 */
#include "ui/controls/render-views/ThreadedSpriteDrawPass.h"

#include "app/canvas/CanvasSeams.h"
#include "platform/basics/PLRunLoop.h"
#include "platform/basics/PLThreadLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <array>
#include <cmath>
#include <mutex>

namespace {

struct State {
    std::array<ThreadedSpriteDrawPass::Registry, ThreadedSpriteDrawTarget::RegistryCount> registries;
    PLThreadLoop loop{0};
    State()
    {
        for (auto& r : registries)
            r.setZwrFlag(true);
        loop.start();
        // Hooked up after the loop has been started, so that a canvas pass doesn't queue work for
        // a thread nobody has started.
        CanvasSeams::spriteViewDraw.set([] { ThreadedSpriteDrawPass::performDrawOnDedicatedThread(); });
    }
};

// Lives for the process: views leave their registries from destructors that may run at exit.
State& state()
{
    static State* s = new State;
    return *s;
}

} // namespace

void ThreadedSpriteDrawPass::setUp() { (void)state(); }

ThreadedSpriteDrawPass::Registry& ThreadedSpriteDrawPass::registry(ThreadedSpriteDrawTarget::Registry which)
{
    // An index outside the array, such as RegistryCount itself, throws std::out_of_range.
    return state().registries.at(size_t(which));
}

void ThreadedSpriteDrawPass::join(ThreadedSpriteDrawTarget::Registry which, const std::shared_ptr<ThreadedSpriteDrawTarget>& target)
{
    if (target)
        registry(which).lockAddObject(target);
}

void ThreadedSpriteDrawPass::leave(ThreadedSpriteDrawTarget::Registry which, const ThreadedSpriteDrawTarget* target)
{
    Registry& r = registry(which);
    auto g = r.writeGuard();
    // Repeats until nothing matches, so a target that joined twice is removed completely. A pass
    // that has already copied the registry can still call drawNow on it once.
    while (r.removeIdenticalPtr(target)) {}
    r.purgeEmptyHolders();
}

void ThreadedSpriteDrawPass::performDrawOnDedicatedThread()
{
    // Without a run loop the request is dropped, not kept for later.
    if (const auto loop = state().loop.runLoop())
        loop->performBlock([] { _performDrawing(); });
}

void ThreadedSpriteDrawPass::_performDrawing()
{
    // Each registry is copied only when its turn comes, so a view that leaves a later registry
    // during the pass is not visited there.
    for (auto& r : state().registries)
        for (const auto& view : r.lockCreateArrayCopyFromObjects())
            view->drawNow();
}

void ThreadedSpriteDrawPass::setMaxDrawFPS(double fps)
{
    using T = ThreadedSpriteDrawTarget;
    for (T::Registry which : {T::ISFPreviewViews, T::MTLSpriteViews, T::GLSpriteViews, T::MainThreadSpriteViews})
        for (const auto& view : registry(which).lockCreateArrayCopyFromObjects())
            view->setMaxDrawFPS(fps);
}

std::shared_ptr<PLRunLoop> ThreadedSpriteDrawPass::drawThreadRunLoop() { return state().loop.runLoop(); }

void ThreadedSpriteDrawPass::stopDrawThread() { state().loop.stopAndWaitUntilDone(); }

double ThreadedSpriteDrawPass::itemRenderingFPS()
{
    const QVariant v = UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("itemRenderingFPS"));
    bool ok = false;
    const double d = v.isValid() ? v.toDouble(&ok) : 0;
    // Text such as "nan" can convert successfully, hence the separate finite test. 29.97 gives 29,
    // and "abc" gives 20.
    if (!ok || !std::isfinite(d))
        return 20;
    return std::trunc(d);
}
