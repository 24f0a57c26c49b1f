/*
 * Keeps a process-wide registry of callbacks and runs them on request. The setters wrap a callback
 * in a shared pointer before locking and swap it in; the runners copy that pointer under the lock
 * and call it after unlocking. A callback may therefore change the registry itself without
 * deadlock, and one replaced during its run stays alive until the run ends.
 */
#include "app/canvas/CanvasRenderHooks.h"

#include "platform/basics/PLRunLoop.h"
#include "platform/foundation/SerialQueue.h"

#include <array>
#include <mutex>

namespace {
constexpr size_t kSteps = size_t(CanvasRenderHooks::Step::Count);
constexpr double kControlTickDelay = 100e-6;   // 100 000 ns

struct Registry {
    std::mutex lock;   // everything below; held only to copy or swap pointers
    std::array<std::shared_ptr<const CanvasRenderHooks::Hook>, kSteps> hooks;
    std::weak_ptr<SerialQueue> tickQueue;
    std::shared_ptr<const CanvasRenderHooks::Hook> tick;
    std::shared_ptr<const CanvasRenderHooks::RunLoopProvider> runLoopProvider;
};

Registry& registry()
{
    // Built on first use, so registration works even during static initialisation, and C++ makes
    // that first use thread-safe.
    static Registry r;
    return r;
}

size_t indexOf(CanvasRenderHooks::Step step)
{
    const size_t i = size_t(step);
    // kSteps marks an invalid step. Count lands on it, and a negative value turns into a huge
    // size_t and is caught too.
    return i < kSteps ? i : kSteps;
}
} // namespace

void CanvasRenderHooks::setHook(Step step, Hook hook)
{
    const size_t i = indexOf(step);
    if (i >= kSteps)
        return;
    // An empty function is stored as a null pointer, which lets hasHook() test the pointer alone.
    std::shared_ptr<const Hook> fresh = hook ? std::make_shared<const Hook>(std::move(hook)) : nullptr;
    Registry& r = registry();
    std::lock_guard g(r.lock);
    // After the swap fresh holds the old hook. Being declared before the guard, it is destroyed
    // after the unlock, so destructors of captured objects run outside the lock.
    r.hooks[i].swap(fresh);
}

bool CanvasRenderHooks::hasHook(Step step)
{
    const size_t i = indexOf(step);
    if (i >= kSteps)
        return false;
    Registry& r = registry();
    std::lock_guard g(r.lock);
    return r.hooks[i] != nullptr;
}

void CanvasRenderHooks::run(Step step)
{
    const size_t i = indexOf(step);
    if (i >= kSteps)
        return;
    std::shared_ptr<const Hook> hook;
    {
        Registry& r = registry();
        std::lock_guard g(r.lock);
        hook = r.hooks[i];
    }
    if (hook && *hook)
        (*hook)();
}

void CanvasRenderHooks::setControlTickQueue(std::weak_ptr<SerialQueue> queue, Hook tick)
{
    std::shared_ptr<const Hook> fresh = tick ? std::make_shared<const Hook>(std::move(tick)) : nullptr;
    Registry& r = registry();
    std::lock_guard g(r.lock);
    r.tickQueue = std::move(queue);
    r.tick.swap(fresh);
}

bool CanvasRenderHooks::scheduleControlTick()
{
    std::shared_ptr<SerialQueue> queue;
    std::shared_ptr<const Hook> tick;
    {
        Registry& r = registry();
        std::lock_guard g(r.lock);
        // The strong reference keeps the queue alive until the tick has been handed over, even if
        // its owner lets go meanwhile.
        queue = r.tickQueue.lock();
        tick = r.tick;
    }
    if (!queue || !tick || !*tick)
        return false;
    // One tick per pass; the serial queue runs them one after another, so a slow tick delays
    // the next one instead of overlapping it.
    queue->asyncAfter(kControlTickDelay, [tick] { (*tick)(); });
    // True means queued, not run: the queued block holds its own tick, which a later
    // setControlTickQueue() does not replace.
    return true;
}

void CanvasRenderHooks::setUIItemRunLoopProvider(RunLoopProvider provider)
{
    std::shared_ptr<const RunLoopProvider> fresh =
        provider ? std::make_shared<const RunLoopProvider>(std::move(provider)) : nullptr;
    Registry& r = registry();
    std::lock_guard g(r.lock);
    r.runLoopProvider.swap(fresh);
}

std::shared_ptr<PLRunLoop> CanvasRenderHooks::uiItemRunLoop()
{
    std::shared_ptr<const RunLoopProvider> provider;
    {
        Registry& r = registry();
        std::lock_guard g(r.lock);
        provider = r.runLoopProvider;
    }
    // The provider is called on each request and its answer is not cached; without a provider the
    // result is null.
    return provider && *provider ? (*provider)() : nullptr;
}
