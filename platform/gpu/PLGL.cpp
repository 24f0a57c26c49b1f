#include "platform/gpu/PLGL.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/gpu/PLMTLDevice.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QPointer>

namespace PLGL {

QOpenGLFunctions_4_5_Core* functions()
{
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx)
        return nullptr;
    // Qt's lookup builds version profiles on the heap each time, and a render pass asks here
    // dozens of times: the last context's answer is kept per thread. The weak pointer reads null
    // once that context is gone, so a new one at the same address is looked up afresh.
    thread_local QPointer<QOpenGLContext> lastContext;
    thread_local QOpenGLFunctions_4_5_Core* lastFunctions = nullptr;
    if (lastFunctions && lastContext.data() == ctx)
        return lastFunctions;
    const QSurfaceFormat f = ctx->format();
    if (f.version() < qMakePair(4, 5) || f.renderableType() == QSurfaceFormat::OpenGLES)
        return nullptr;
    auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_5_Core>(ctx);
    if (!gl || !gl->initializeOpenGLFunctions())
        return nullptr;
    lastContext = ctx;
    lastFunctions = gl;
    return gl;
}

bool shareGroupIsCurrent()
{
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx)
        return false;
    auto device = RenderProperties::global().device();
    QOpenGLContext* share = device ? device->shareContext() : nullptr;
    return share && (ctx == share || QOpenGLContext::areSharing(ctx, share));
}

bool checkErrors(QOpenGLFunctions_4_5_Core* gl, const char* where)
{
    if (!gl)
        return false;
    bool clean = true;
    for (int guard = 0; guard < 16; ++guard) {
        const GLenum err = gl->glGetError();
        if (err == GL_NO_ERROR)
            break;
        clean = false;
        PLLog("ERR: GL error 0x%X in %s", err, where);
    }
    return clean;
}

void clearErrors(QOpenGLFunctions_4_5_Core* gl)
{
    if (!gl)
        return;
    for (int guard = 0; guard < 16 && gl->glGetError() != GL_NO_ERROR; ++guard) {
    }
}

}
