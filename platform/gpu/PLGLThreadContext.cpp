#include "platform/gpu/PLGLThreadContext.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/RenderProperties.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QThreadStorage>

#include <memory>
#include <mutex>

namespace {

std::mutex& lifetimeLock()
{
    static std::mutex m;
    return m;
}

bool closingForExit = false;   // under lifetimeLock

// Trivially destructible, so still readable once the thread's ThreadContext is gone.
thread_local bool threadContextGone = false;

struct ThreadContext {
    std::weak_ptr<PLMTLDevice> device;
    QOffscreenSurface* surface = nullptr;   // owned by the device's spare list when returned
    QOpenGLContext* context = nullptr;       // owned; lives on this thread
    bool failureLogged = false;

    void release()
    {
        // The whole teardown under the lifetime lock, so the application's exit waits for it
        // (see closeForProcessExit) instead of closing the display under it.
        std::unique_lock<std::mutex> g(lifetimeLock());
        if (closingForExit) {
            context = nullptr;   // deliberately left to the process's exit
            surface = nullptr;
            return;
        }
        if (context) {
            auto dev = device.lock();
            // Current for Qt too, or the GL calls below would go through null function pointers.
            if (dev && context->makeCurrent(surface) && QOpenGLContext::currentContext() == context) {
                dev->deletionQueue().drain();
                if (QOpenGLFunctions* f = context->functions())
                    f->glFinish();   // nothing of ours still in flight when it goes
            }
            delete context;   // current here, so its per-context objects go with it
            context = nullptr;
        }
        g.unlock();
        if (surface) {
            if (auto dev = device.lock()) {
                dev->returnSurface(surface);
            } else {
                surface->deleteLater();   // a surface may only be destroyed on the main thread
            }
            surface = nullptr;
        }
    }
    ~ThreadContext()
    {
        release();
        threadContextGone = true;
    }
};

thread_local ThreadContext tc;

// A QThread (a pool's worker too) tears its Qt state down, and lets wait() return, before the
// thread's C++ thread-locals go: there the context goes with the thread's Qt storage instead,
// while Qt still knows the current context and before the waiter moves on to the exit. On other
// threads the thread-local goes first and this finds nothing left to do.
struct ReleaseAtQtThreadEnd {
    ~ReleaseAtQtThreadEnd()
    {
        if (!threadContextGone)
            tc.release();
    }
};

QThreadStorage<ReleaseAtQtThreadEnd*>& qtThreadEnds()
{
    // Qt ends a thread's storages newest first: made after Qt's own current-context storage,
    // this one goes while that one is still there. Never destroyed: threads may end after statics.
    static auto* storage = [] {
        QOpenGLContext::currentContext();
        return new QThreadStorage<ReleaseAtQtThreadEnd*>;
    }();
    return *storage;
}

}

bool PLGLThreadContext::makeCurrentForThisThread()
{
    if (isMainThread()) {
        auto device = RenderProperties::global().device();
        return device && device->makeShareContextCurrent();
    }
    auto device = RenderProperties::global().device();
    if (!device || !device->shareContext()) {
        if (tc.context)
            tc.release();
        return false;
    }
    if (tc.context && tc.device.lock() != device)
        tc.release();   // a new device since this thread's context was made
    if (!tc.context) {
        QOffscreenSurface* surface = device->takeSurface();
        if (!surface) {
            if (!tc.failureLogged)
                PLLog("ERR: no offscreen GL surface left for this thread");
            tc.failureLogged = true;
            return false;
        }
        auto* ctx = new QOpenGLContext;
        ctx->setFormat(device->format());
        ctx->setShareContext(device->shareContext());
        if (!createContext(ctx) || !ctx->shareContext()) {
            if (!tc.failureLogged)
                PLLog("ERR: unable to create a GL context for this thread");
            tc.failureLogged = true;
            destroyContext(ctx);
            device->returnSurface(surface);
            return false;
        }
        tc.device = device;
        tc.surface = surface;
        tc.context = ctx;
        if (!qtThreadEnds().hasLocalData())
            qtThreadEnds().setLocalData(new ReleaseAtQtThreadEnd);
    }
    return tc.context->makeCurrent(tc.surface);
}

bool PLGLThreadContext::createContext(QOpenGLContext* context)
{
    if (!context)
        return false;
    std::lock_guard<std::mutex> g(lifetimeLock());
    return !closingForExit && context->create();
}

void PLGLThreadContext::destroyContext(QOpenGLContext* context)
{
    std::lock_guard<std::mutex> g(lifetimeLock());
    if (closingForExit && !isMainThread())
        return;   // deliberately left: the display it belongs to is closing
    delete context;
}

void PLGLThreadContext::closeForProcessExit()
{
    std::lock_guard<std::mutex> g(lifetimeLock());
    closingForExit = true;
}

QOpenGLContext* PLGLThreadContext::contextForThisThread()
{
    return tc.context;
}

void PLGLThreadContext::releaseForThisThread()
{
    if (!isMainThread())
        tc.release();
}
