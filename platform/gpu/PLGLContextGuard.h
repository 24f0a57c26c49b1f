#pragma once
// Makes sure a context of the render device's share group is current for the scope of one
// operation. A share-group context already current is kept; on the main thread the share
// context is made current (and the previous context restored afterwards); on any other thread
// the thread's own context is made current (PLGLThreadContext) and left current.
// Any thread.
class QOpenGLContext;
class QOpenGLFunctions_4_5_Core;
class QSurface;

class PLGLContextGuard {
public:
    // With `keepCurrent` the previous context of the main thread is not restored: for callers
    // whose GL work goes on after the guard (encoders).
    explicit PLGLContextGuard(bool keepCurrent = false);
    ~PLGLContextGuard();
    PLGLContextGuard(const PLGLContextGuard&) = delete;
    PLGLContextGuard& operator=(const PLGLContextGuard&) = delete;

    explicit operator bool() const { return gl_ != nullptr; }
    QOpenGLFunctions_4_5_Core* gl() const { return gl_; }

private:
    QOpenGLFunctions_4_5_Core* gl_ = nullptr;
    QOpenGLContext* restore_ = nullptr;
    QSurface* restoreSurface_ = nullptr;
};
