/*
 * Settles the context once, at construction: a share-group context already current leaves restore_
 * null, so nested guards switch nothing, while one displaced on the main thread is noted with its
 * surface before the switch and put back at destruction.
 */
#include "platform/gpu/PLGLContextGuard.h"

#include "platform/foundation/MainThread.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLThreadContext.h"

#include <QOpenGLContext>

PLGLContextGuard::PLGLContextGuard(bool keepCurrent)
{
    if (PLGL::shareGroupIsCurrent()) {
        gl_ = PLGL::functions();
        return;
    }
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    if (previous && isMainThread() && !keepCurrent) {
        restore_ = previous;
        restoreSurface_ = previous->surface();
    }
    if (PLGLThreadContext::makeCurrentForThisThread())
        gl_ = PLGL::functions();
}

PLGLContextGuard::~PLGLContextGuard()
{
    if (restore_)
        restore_->makeCurrent(restoreSurface_);
}
