#pragma once
// The render device: the share context that every GL context of the process shares objects
// with, what the GL implementation reports of itself, shared sampler objects, the cache of
// linked programs and the queue of names waiting for deletion.
// Made and shut down on the main thread; the accessors are safe from any thread.
#include "platform/foundation/MirxObject.h"
#include "platform/gpu/PLGLDeletionQueue.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QSurfaceFormat>
#include <QtGui/qopengl.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class QOffscreenSurface;
class QOpenGLContext;

class PLMTLDevice : public MirxObject, public std::enable_shared_from_this<PLMTLDevice> {
public:
    // Surfaces kept ready for threads that need a context. Only the main thread makes them
    // (pbuffers made on other threads while others bind theirs crashed Mesa's GLX under load),
    // so enough are made ahead that a thread rarely waits for the main thread's refill.
    static constexpr int defaultSpareSurfaces = 8;

    // Main thread only, with a QGuiApplication. Creates the share context with
    // GLScene::defaultPixelFormat (sharing with Qt's global share context when there is one)
    // and checks that it is OpenGL 4.5 core. nullptr, with a log line, when it is not.
    static std::shared_ptr<PLMTLDevice> createSystemDefaultDevice();
    ~PLMTLDevice() override;

    QString name() const { return renderer_; }   // GL_RENDERER
    QString vendor() const { return vendor_; }
    QString version() const { return version_; }
    QString description() const override { return renderer_; }
    bool isSoftwareRenderer() const;
    int maxTexture2DSize() const { return max2D_; }
    int maxTexture3DSize() const { return max3D_; }
    int maxImageUnits() const { return maxImageUnits_; }
    int maxTextureUnits() const { return maxTextureUnits_; }
    QSurfaceFormat format() const { return format_; }

    // The share context; nullptr once shut down. Make it current only on the main thread
    // (makeShareContextCurrent); other threads use their own context (PLGLThreadContext).
    QOpenGLContext* shareContext() const { return alive_.load() ? shareContext_ : nullptr; }
    bool makeShareContextCurrent();

    // Offscreen surfaces for the contexts of other threads. They must be made on the main
    // thread, so a few are made ahead, and the main thread makes more as they are taken (as many
    // more as threads wait for one). Another thread that finds none left waits up to
    // kSurfaceWaitSeconds for the main thread's refill (many decode threads start at once); null
    // when none came. A thread's surface comes back to the pool when its context goes. Any thread.
    static constexpr double kSurfaceWaitSeconds = 0.5;
    QOffscreenSurface* takeSurface();
    void returnSurface(QOffscreenSurface* surface);
    void reserveSurfaces(int spareCount);   // main thread only
    int spareSurfaceCount() const;

    GLuint linearSampler() const { return linearSampler_; }
    GLuint nearestSampler() const { return nearestSampler_; }

    PLGLDeletionQueue& deletionQueue() { return *deletions_; }
    std::shared_ptr<PLGLDeletionQueue> deletionQueueRef() const { return deletions_; }

    // Linked programs by a key of the caller's (the sources' hash); they live as long as the
    // device. Any thread.
    GLuint cachedProgram(const QByteArray& key) const;
    void cacheProgram(const QByteArray& key, GLuint program);

    // Main thread only: deletes the GL objects of the device and the contexts it made. Late
    // users find no share context and fail their allocations.
    void shutdown();

private:
    PLMTLDevice();
    void refillSurfaces();   // main thread

    QOpenGLContext* shareContext_ = nullptr;
    QOffscreenSurface* mainSurface_ = nullptr;
    std::atomic<bool> alive_{false};
    QSurfaceFormat format_;
    QString renderer_, vendor_, version_;
    int max2D_ = 0;
    int max3D_ = 0;
    int maxImageUnits_ = 8;
    int maxTextureUnits_ = 16;
    GLuint linearSampler_ = 0;
    GLuint nearestSampler_ = 0;
    std::shared_ptr<PLGLDeletionQueue> deletions_;

    mutable std::mutex surfaceLock_;
    std::condition_variable surfaceCame_;
    std::vector<QOffscreenSurface*> spareSurfaces_;
    bool refillQueued_ = false;
    int surfaceWaiters_ = 0;   // threads waiting in takeSurface

    mutable std::mutex programLock_;
    QHash<QByteArray, GLuint> programs_;
};
