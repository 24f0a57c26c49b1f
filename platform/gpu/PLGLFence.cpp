#include "platform/gpu/PLGLFence.h"

#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLDeletionQueue.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/RenderProperties.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>

#include <algorithm>
#include <cmath>

PLGLFence::PLGLFence(GLsync sync, std::shared_ptr<PLGLDeletionQueue> queue, QOpenGLContext* context)
    : sync_(sync), queue_(std::move(queue)), context_(context)
{
}

std::shared_ptr<PLGLFence> PLGLFence::create()
{
    if (!PLGL::shareGroupIsCurrent())
        return nullptr;
    QOpenGLFunctions_4_5_Core* gl = PLGL::functions();
    auto device = RenderProperties::global().device();
    if (!gl || !device)
        return nullptr;
    GLsync s = gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!s)
        return nullptr;
    // Another context can only see the fence once the commands before it are flushed.
    gl->glFlush();
    return std::shared_ptr<PLGLFence>(new PLGLFence(s, device->deletionQueueRef(), QOpenGLContext::currentContext()));
}

PLGLFence::~PLGLFence()
{
    if (PLGL::shareGroupIsCurrent()) {
        if (QOpenGLFunctions_4_5_Core* gl = PLGL::functions()) {
            gl->glDeleteSync(sync_);
            return;
        }
    }
    if (auto q = queue_.lock())
        q->deleteSync(sync_);
}

bool PLGLFence::waitGPU() const
{
    if (!PLGL::shareGroupIsCurrent())
        return false;
    QOpenGLFunctions_4_5_Core* gl = PLGL::functions();
    if (!gl)
        return false;
    if (context_ && context_.data() == QOpenGLContext::currentContext())
        return true;
    gl->glWaitSync(sync_, 0, GL_TIMEOUT_IGNORED);
    return true;
}

bool PLGLFence::waitCPU(double timeoutSeconds) const
{
    if (!PLGL::shareGroupIsCurrent())
        return false;
    QOpenGLFunctions_4_5_Core* gl = PLGL::functions();
    if (!gl)
        return false;
    if (!std::isfinite(timeoutSeconds) || timeoutSeconds < 0)
        timeoutSeconds = 0;
    const double ns = std::min(timeoutSeconds * 1e9, 3600e9);
    const GLenum r = gl->glClientWaitSync(sync_, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(ns));
    return r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED;
}

bool PLGLFence::isSignaled() const
{
    if (!PLGL::shareGroupIsCurrent())
        return false;
    QOpenGLFunctions_4_5_Core* gl = PLGL::functions();
    if (!gl)
        return false;
    GLint value = 0;
    gl->glGetSynciv(sync_, GL_SYNC_STATUS, 1, nullptr, &value);
    return value == GL_SIGNALED;
}
