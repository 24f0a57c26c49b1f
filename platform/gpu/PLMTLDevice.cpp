/*
 * Sets up the share context on the main thread, then serves other threads with offscreen surfaces
 * and cached programs until shutdown(). The surfaces move in a circle: the main thread makes them
 * in reserveSurfaces(), threads take and return them, and a thread that finds few left queues a
 * refill on the main thread and may wait for it. surfaceLock_ guards the pool, the refill flag and
 * the waiter count, and programLock_ guards the program cache. alive_ opens the device at the end
 * of setup and closes it in shutdown(), after the GL clean-up that still needs the context.
 */
#include "platform/gpu/PLMTLDevice.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/GLScene.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextObjects.h"
#include "platform/gpu/PLGLThreadContext.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>

#include <chrono>

namespace {
// With a single spare left a refill is already requested, so the main thread can start before the
// pool runs dry.
constexpr int kRefillBelow = 2;
}

PLMTLDevice::PLMTLDevice() : deletions_(std::make_shared<PLGLDeletionQueue>()) {}

std::shared_ptr<PLMTLDevice> PLMTLDevice::createSystemDefaultDevice()
{
    if (!isMainThread()) {
        PLLog("ERR: the render device must be made on the main thread");
        return nullptr;
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        PLLog("ERR: no GL without a QGuiApplication");
        return nullptr;
    }
    std::shared_ptr<PLMTLDevice> device(new PLMTLDevice);
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    QSurface* previousSurface = previous ? previous->surface() : nullptr;

    auto* ctx = new QOpenGLContext;
    // Format and sharing take effect only when a context is created, so both are set before
    // createContext().
    ctx->setFormat(GLScene::defaultPixelFormat());
    if (QOpenGLContext* qtShare = QOpenGLContext::globalShareContext())
        ctx->setShareContext(qtShare);
    auto* surface = new QOffscreenSurface;
    // Stored before anything can fail: on an early return the device's destructor runs shutdown(),
    // which frees the context and the surface.
    device->shareContext_ = ctx;
    device->mainSurface_ = surface;
    if (!PLGLThreadContext::createContext(ctx)) {
        PLLog("ERR: unable to create the GL share context");
        return nullptr;
    }
    // Uses the format the context really got, which may differ from the one asked for; the two
    // must be compatible for makeCurrent().
    surface->setFormat(ctx->format());
    surface->create();
    if (!surface->isValid() || !ctx->makeCurrent(surface)) {
        PLLog("ERR: unable to make the GL share context current");
        return nullptr;
    }
    const QSurfaceFormat got = ctx->format();
    QOpenGLFunctions_4_5_Core* gl = PLGL::functions();
    if (!gl || got.profile() != QSurfaceFormat::CoreProfile) {
        PLLog("ERR: OpenGL 4.5 core is not available (got %d.%d)", got.majorVersion(), got.minorVersion());
        ctx->doneCurrent();
        return nullptr;
    }
    device->format_ = got;
    device->renderer_ = QString::fromLatin1(reinterpret_cast<const char*>(gl->glGetString(GL_RENDERER)));
    device->vendor_ = QString::fromLatin1(reinterpret_cast<const char*>(gl->glGetString(GL_VENDOR)));
    device->version_ = QString::fromLatin1(reinterpret_cast<const char*>(gl->glGetString(GL_VERSION)));
    gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &device->max2D_);
    gl->glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &device->max3D_);
    gl->glGetIntegerv(GL_MAX_IMAGE_UNITS, &device->maxImageUnits_);
    gl->glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &device->maxTextureUnits_);

    GLuint samplers[2] = {};
    gl->glCreateSamplers(2, samplers);
    device->linearSampler_ = samplers[0];
    device->nearestSampler_ = samplers[1];
    for (int i = 0; i < 2; ++i) {
        // Sampler 0 is linear, sampler 1 nearest. The filters must be set because GL's default
        // minifying filter expects mipmaps, and a texture without them would count as incomplete.
        // Clamping replaces the default repeat, which would blend in texels from the opposite
        // edge.
        const GLint filter = i == 0 ? GL_LINEAR : GL_NEAREST;
        gl->glSamplerParameteri(samplers[i], GL_TEXTURE_MIN_FILTER, filter);
        gl->glSamplerParameteri(samplers[i], GL_TEXTURE_MAG_FILTER, filter);
        gl->glSamplerParameteri(samplers[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glSamplerParameteri(samplers[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl->glSamplerParameteri(samplers[i], GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    }
    if (!PLGL::checkErrors(gl, "PLMTLDevice::createSystemDefaultDevice")) {
        ctx->doneCurrent();
        return nullptr;
    }
    if (!QOpenGLContext::supportsThreadedOpenGL())
        PLLog("ERR: this GL platform does not support contexts on other threads");
    // Must come before reserveSurfaces(), which returns at once while the device is not alive.
    device->alive_ = true;
    device->reserveSurfaces(defaultSpareSurfaces);
    // Setup made its own context current on this thread, so the caller's is put back.
    if (previous && previous != ctx)
        previous->makeCurrent(previousSurface);
    return device;
}

PLMTLDevice::~PLMTLDevice()
{
    if (shareContext_ && isMainThread() && QGuiApplication::instance()) {
        shutdown();
        return;
    }
    // Without the application (static teardown) Qt's windowing objects can no longer be
    // destroyed safely; the process is ending and takes them along.
    deletions_->close();
}

bool PLMTLDevice::isSoftwareRenderer() const
{
    // Matches part of the lower-cased name, since drivers add details such as versions around it.
    const QString r = renderer_.toLower();
    return r.contains(QLatin1String("llvmpipe")) || r.contains(QLatin1String("softpipe")) ||
           r.contains(QLatin1String("swrast")) || r.contains(QLatin1String("software"));
}

bool PLMTLDevice::makeShareContextCurrent()
{
    if (!alive_ || !isMainThread())
        return false;
    return shareContext_->makeCurrent(mainSurface_);
}

QOffscreenSurface* PLMTLDevice::takeSurface()
{
    // The main thread never waits here: it is the one that makes surfaces, so it would be waiting
    // for itself. It makes one on the spot instead.
    if (isMainThread()) {
        if (!alive_)
            return nullptr;
        {
            std::lock_guard<std::mutex> g(surfaceLock_);
            if (!spareSurfaces_.empty()) {
                QOffscreenSurface* s = spareSurfaces_.back();
                spareSurfaces_.pop_back();
                return s;
            }
        }
        // Called without surfaceLock_, which reserveSurfaces() takes itself and which is not
        // recursive.
        reserveSurfaces(1);
        std::lock_guard<std::mutex> g(surfaceLock_);
        // Checked again because another thread may have taken the new surface between the two
        // locks.
        if (spareSurfaces_.empty())
            return nullptr;
        QOffscreenSurface* s = spareSurfaces_.back();
        spareSurfaces_.pop_back();
        return s;
    }
    // Fixed once before the loop, so that repeated wake-ups cannot stretch the wait beyond the
    // limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSurfaceWaitSeconds);
    std::unique_lock<std::mutex> g(surfaceLock_);
    bool waited = false;
    QOffscreenSurface* s = nullptr;
    for (;;) {
        if (!alive_)
            break;
        if (!spareSurfaces_.empty()) {
            s = spareSurfaces_.back();
            spareSurfaces_.pop_back();
        }
        const bool low = int(spareSurfaces_.size()) < kRefillBelow || (!s && !waited);
        if (low && !refillQueued_) {
            // Set before the lock is dropped, so that other threads arriving now do not queue a
            // second refill. reserveSurfaces() clears it.
            refillQueued_ = true;
            g.unlock();
            // The queued call must not keep the device alive; if the device has gone by the time
            // it runs, it does nothing.
            std::weak_ptr<PLMTLDevice> weak = weak_from_this();
            runOnMain([weak] {
                if (auto self = weak.lock())
                    self->refillSurfaces();
            });
            g.lock();
            continue;   // another thread may have returned one meanwhile
        }
        if (s)
            break;
        // None left: the main thread makes more; wait for them, a bounded time (the main thread
        // may itself be waiting for this one).
        if (!waited)
            ++surfaceWaiters_;
        // Makes the count go up once per thread however often it wakes, to match the single
        // decrement after the loop.
        waited = true;
        // A timeout alone does not end the wait: a surface that arrived right at the deadline is
        // still picked up in the next round.
        if (surfaceCame_.wait_until(g, deadline) == std::cv_status::timeout && spareSurfaces_.empty())
            break;
    }
    if (waited)
        --surfaceWaiters_;
    return s;
}

void PLMTLDevice::refillSurfaces()
{
    int waiting = 0;
    {
        std::lock_guard<std::mutex> g(surfaceLock_);
        waiting = surfaceWaiters_;
    }
    // With 3 threads waiting the goal is 8 + 3 = 11, so the usual reserve is still there once they
    // are served. The lock is released by now because reserveSurfaces() takes it.
    reserveSurfaces(defaultSpareSurfaces + waiting);
}

void PLMTLDevice::returnSurface(QOffscreenSurface* surface)
{
    if (!surface)
        return;
    {
        std::lock_guard<std::mutex> g(surfaceLock_);
        // Tested under the lock: shutdown() clears alive_ before it locks to empty the pool, so a
        // surface added here is still found and deleted there.
        if (alive_) {
            spareSurfaces_.push_back(surface);
            surfaceCame_.notify_one();
            return;
        }
    }
    // The surface belongs to the main thread, so another thread leaves the deletion to that
    // thread's event loop.
    if (isMainThread())
        delete surface;
    else
        surface->deleteLater();
}

void PLMTLDevice::reserveSurfaces(int spareCount)
{
    if (!isMainThread() || !alive_)
        return;
    for (;;) {
        {
            std::lock_guard<std::mutex> g(surfaceLock_);
            // Cleared in each round, even when the pool is full, so that a thread running short
            // during the refill can ask again.
            refillQueued_ = false;
            if (int(spareSurfaces_.size()) >= spareCount)
                return;
        }
        // Made outside the lock, so threads can take and return surfaces meanwhile. The size is
        // checked again each round: from 5 spares to a goal of 8 it makes 3, or more if some are
        // taken.
        auto* s = new QOffscreenSurface;
        s->setFormat(format_);
        s->create();
        if (!s->isValid()) {
            PLLog("ERR: unable to create an offscreen GL surface");
            delete s;
            return;
        }
        std::lock_guard<std::mutex> g(surfaceLock_);
        spareSurfaces_.push_back(s);
        // Announced one by one, so a waiting thread need not sit through the whole batch.
        surfaceCame_.notify_all();
    }
}

int PLMTLDevice::spareSurfaceCount() const
{
    std::lock_guard<std::mutex> g(surfaceLock_);
    return int(spareSurfaces_.size());
}

GLuint PLMTLDevice::cachedProgram(const QByteArray& key) const
{
    std::lock_guard<std::mutex> g(programLock_);
    // 0 means not cached; GL never gives that name to a program.
    return programs_.value(key, 0);
}

void PLMTLDevice::cacheProgram(const QByteArray& key, GLuint program)
{
    std::lock_guard<std::mutex> g(programLock_);
    // The first program stays because other threads may already use it. After this call a caller
    // should use what cachedProgram() returns, not the name it passed in.
    if (programs_.contains(key))
        deletions_->deleteProgram(program);   // another thread linked the same sources first
    else
        programs_.insert(key, program);
}

void PLMTLDevice::shutdown()
{
    // The null context makes a second call harmless, such as the destructor's after an explicit
    // shutdown.
    if (!isMainThread() || !shareContext_)
        return;
    // Deleting GL names needs a current context, so programs, samplers and the waiting deletions
    // go first, while the device still counts as alive.
    if (makeShareContextCurrent()) {
        if (QOpenGLFunctions_4_5_Core* gl = PLGL::functions()) {
            {
                std::lock_guard<std::mutex> g(programLock_);
                for (GLuint p : std::as_const(programs_))
                    gl->glDeleteProgram(p);
                programs_.clear();
            }
            GLuint samplers[2] = {linearSampler_, nearestSampler_};
            gl->glDeleteSamplers(2, samplers);
        }
        deletions_->drain();
    }
    // Not earlier, because makeShareContextCurrent() refuses once this is false; not later,
    // because returnSurface() relies on it being cleared before the pool is emptied.
    alive_ = false;
    deletions_->close();
    std::vector<QOffscreenSurface*> spares;
    {
        std::lock_guard<std::mutex> g(surfaceLock_);
        spares.swap(spareSurfaces_);
        surfaceCame_.notify_all();   // a thread waiting for one gets none
    }
    // Deleted while still current, so that its per-context objects go with it
    // (PLGLContextObjects listens to aboutToBeDestroyed).
    if (QOpenGLFunctions_4_5_Core* gl = PLGL::functions())
        gl->glFinish();
    PLGLThreadContext::destroyContext(shareContext_);
    shareContext_ = nullptr;
    // The surfaces go after the context, which may have been current on mainSurface_ until now.
    for (QOffscreenSurface* s : spares)
        delete s;
    delete mainSurface_;
    mainSurface_ = nullptr;
}
